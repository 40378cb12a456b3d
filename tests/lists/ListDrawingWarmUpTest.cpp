// A list's first drawing made ready: a bare list drawn off-screen leaves nothing behind, and its page
// and window image then take pages already touched instead of faulting fresh ones in.
#include "lists/ui/ListDrawingWarmUp.h"
#include "lists/ui/PageRows.h"
#include "lists/ui/frmQELListe.h"

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace fo::lists;

namespace {

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Touches every page of two blocks of the given size, as a list's page and its window's image are
// filled before their first paint, and gives the faults that took.
long faultsOfTwoImages(std::size_t bytes)
{
    const long before = minorFaults();
    auto* page = static_cast<volatile char*>(std::malloc(bytes));
    auto* window = static_cast<volatile char*>(std::malloc(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096) {
        page[i] = 1;
        window[i] = 1;
    }
    const long faults = minorFaults() - before;
    std::free(const_cast<char*>(window));
    std::free(const_cast<char*>(page));
    return faults;
}

} // namespace

TEST(ListDrawingWarmUp, AScreenImageIsFourBytesAPixelAtTheScreensRatio)
{
    EXPECT_EQ(ScreenImageBytes(QSize(1920, 1080), 1.0), std::size_t(1920 * 1080 * 4));
    EXPECT_EQ(ScreenImageBytes(QSize(1280, 800), 1.5), std::size_t(1920 * 1200 * 4));
    EXPECT_EQ(ScreenImageBytes(QSize(1366, 768), 1.25), std::size_t(1708 * 960 * 4));
    EXPECT_EQ(ScreenImageBytes(QSize(), 2.0), std::size_t(0));
}

TEST(ListDrawingWarmUp, TheFirstListsImagesFaultNoFreshPagesIn)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator's thresholds are glibc's";
#else
    // A full-HD screen: larger than any block this process freed before, so that without the
    // preparation both images would be mapped afresh (about 4,000 faults).
    const std::size_t bytes = ScreenImageBytes(QSize(1920, 1080), 1.0);
    PrepareListDrawingMemory(bytes);
    EXPECT_LT(faultsOfTwoImages(bytes), long(2 * bytes / 4096 / 20));
#endif
}

TEST(ListDrawingWarmUp, ALargeScreensImagesAreNotKept)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator's thresholds are glibc's";
#else
    // A 4K screen at ratio 2: two such blocks kept for good would be 63 MB.
    const std::size_t bytes = ScreenImageBytes(QSize(1920, 1080), 2.0);
    const struct mallinfo2 before = mallinfo2();
    PrepareListDrawingMemory(bytes);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_LT(after.arena, before.arena + bytes);
#endif
}

TEST(ListDrawingWarmUp, ABareListDrawnOffScreenLeavesNoWindowBehind)
{
    const qsizetype before = QApplication::topLevelWidgets().size();
    RenderBareListOnce(QSize(640, 480));
    // A first activation the drawing had queued would run here.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    for (const QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST(ListDrawingWarmUp, TheUsualCharactersInkIsKnownBeforeTheFirstList)
{
    const frmQELListe bare;
    const QFont font = bare.font();
    const int height = bare.recordHeight();
    // The table holds one font at a time: another font's check leaves the list's unknown.
    PageRows::staysInRow({ QStringLiteral("1") }, QFont(font.family(), 31), height + 20);
    ASSERT_EQ(0, PageRows::knownCharacters(font, height));
    RenderBareListOnce(QSize(640, 480));
    EXPECT_GE(PageRows::knownCharacters(font, height), 2 * 26 + 10);
    EXPECT_TRUE(PageRows::staysInRow({ QStringLiteral("Règlement 12,50") }, font, height));
}
