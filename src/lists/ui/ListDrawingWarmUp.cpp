#include "ListDrawingWarmUp.h"

#include "ListWindows.h"
#include "PageRows.h"
#include "core/state/AppState.h"
#include "core/ui/WindowManager.h"
#include "frmQELListe.h"
#include "platform/forms/ModalWait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QThread>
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

// The program's own loop waits for the user: no message, dialog, menu or other wait runs under it.
bool WaitingForUser()
{
    return forms::ModalWait::depth() == 0 && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()
        && QThread::currentThread()->loopLevel() <= 1;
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
    // The heap keeps both blocks for good: past a 2560 x 1440 screen that memory outweighs the
    // first list's few milliseconds.
    constexpr std::size_t largestKept = 16u * 1024 * 1024;
    if (imageBytes == 0 || imageBytes > largestKept || imageBytes + margin > highestThreshold)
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
    // In the font the user chose for the lists: the one the first list draws with.
    list.ChangePolice(true);
    list.resize(size);
    QImage image(size, QImage::Format_RGB32);
    list.render(&image);
    // The characters most cells hold: their ink checked before the first list's page needs it.
    PageRows::staysInRow({ QStringLiteral("0123456789 ,.;:-+*/%()'&_#@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "abcdefghijklmnopqrstuvwxyzàâäçéèêëîïôöùûüÀÂÇÉÈÊÎÔÙÛ") },
        list.font(), list.recordHeight());
}

void PrepareListDrawingWhenIdle()
{
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // Not inside the start-up's work nor under a window the user answers: half a second after the
    // main window was shown, at a moment the program's own loop has nothing left to do. A timer
    // would fire in any loop, a message's or a yield's among them.
    struct Watch {
        QMetaObject::Connection connection;
        QPointer<QWidget> main;
        bool seen = false;
        bool due = false;
    };
    auto watch = std::make_shared<Watch>();
    watch->connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [watch] {
        // The automation server shows no window: no watch left on its loop.
        if (core::appState().automationServer) {
            QObject::disconnect(watch->connection);
            return;
        }
        if (!watch->seen) {
            QWidget* main = core::WindowManager::instance().mainWindow();
            if (!main || !main->isVisible())
                return;
            watch->seen = true;
            watch->main = main;
            QTimer::singleShot(500, main, [watch] { watch->due = true; });
            return;
        }
        // Closed meanwhile: the program is ending.
        if (!watch->main || !watch->main->isVisible()) {
            QObject::disconnect(watch->connection);
            return;
        }
        if (!watch->due || !WaitingForUser())
            return;
        QObject::disconnect(watch->connection);
        const QScreen* screen = watch->main->screen();
        if (!screen)
            return;
        RenderBareListOnce(QSize(640, 480));
        PrepareListDrawingMemory(ScreenImageBytes(screen->size(), screen->devicePixelRatio()));
    });
}

} // namespace fo::lists
