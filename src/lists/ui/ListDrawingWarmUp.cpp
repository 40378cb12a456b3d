#include "ListDrawingWarmUp.h"

#include "ListWindows.h"
#include "core/ui/WindowManager.h"
#include "frmQELListe.h"

#include <QAbstractEventDispatcher>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace fo::lists {

namespace {

// Keeps the compiler from dropping a block that is allocated, touched and freed.
void keep(void* block)
{
    asm volatile("" : : "g"(block) : "memory");
}

} // namespace

std::size_t ScreenImageBytes(const QSize& screenSize, double devicePixelRatio)
{
    if (screenSize.isEmpty())
        return 0;
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return std::size_t(std::ceil(screenSize.width() * ratio)) * std::size_t(std::ceil(screenSize.height() * ratio)) * 4;
}

void PrepareListDrawingMemory(std::size_t imageBytes)
{
#if defined(__GLIBC__)
    // glibc maps a block over its mmap threshold afresh and unmaps it when freed, so that every first
    // touch of its pages faults: a list's page and its window's image were mapped so until freeing a
    // larger mapped block had raised the threshold (the lists after the second did not fault). Freeing
    // one such block raises it over the images; the two blocks then come from the heap, which keeps
    // them once freed (below twice the threshold).
    constexpr std::size_t margin = 256 * 1024;
    constexpr std::size_t highestThreshold = 32u * 1024 * 1024;
    if (imageBytes == 0 || imageBytes + margin > highestThreshold)
        return;
    void* mapped = std::malloc(imageBytes + margin);
    keep(mapped);
    std::free(mapped);
    const std::size_t block = imageBytes + margin / 2;
    char* first = static_cast<char*>(std::malloc(block));
    char* second = static_cast<char*>(std::malloc(block));
    for (char* b : { first, second }) {
        if (!b)
            continue;
        for (std::size_t i = 0; i < block; i += 4096)
            b[i] = 0;
        keep(b);
    }
    std::free(second);
    std::free(first);
#else
    (void)imageBytes;
#endif
}

void RenderBareListOnce(const QSize& size)
{
    if (size.isEmpty())
        return;
    frmQELListe list;
    list.resize(size);
    QImage image(size, QImage::Format_RGB32);
    list.render(&image);
}

void PrepareListDrawingWhenIdle()
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // Not inside the start-up: once the main window is shown and the event loop has nothing left to do.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [waiting] {
        QWidget* main = core::WindowManager::instance().mainWindow();
        if (!main || !main->isVisible())
            return;
        QObject::disconnect(*waiting);
        QTimer::singleShot(500, main, [main] {
            const QScreen* screen = main->screen();
            if (!screen)
                return;
            RenderBareListOnce(QSize(640, 480));
            PrepareListDrawingMemory(ScreenImageBytes(screen->size(), screen->devicePixelRatio()));
        });
    });
}

} // namespace fo::lists
