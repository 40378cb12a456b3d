// The program's icon, drawn at its first use, gives the very pictures, sizes and painting of the
// icon drawn at once.
#include "app/startup/ui/ProgramIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

using fo::app::drawnProgramIcon;
using fo::app::programIcon;

// Every mode is paired with both states below, so each of the eight pixmap variants of the two
// icons is compared.
const QIcon::Mode modes[] = { QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected };
const QIcon::State states[] = { QIcon::Off, QIcon::On };
// Its own sizes, between them, under and over them, and shapes that are not square.
const QSize sizes[] = { { 16, 16 }, { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 8, 8 }, { 20, 20 },
    { 40, 40 }, { 17, 17 }, { 100, 100 }, { 256, 256 }, { 16, 48 }, { 50, 20 }, { 1, 1 }, { 0, 0 } };

// Builds the trace label for a failed check; for the empty QSize passed at the availableSizes
// check, the size reads -1x-1, because a default QSize is invalid.
QString where(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return QStringLiteral("%1x%2 mode %3 state %4").arg(size.width()).arg(size.height()).arg(mode).arg(state);
}

TEST(ProgramIconTest, TheLateIconGivesTheDrawnIconsPicturesAndSizes)
{
    const QIcon late = programIcon();
    const QIcon drawn = drawnProgramIcon();
    // Checked first: two null icons would agree on every comparison that follows.
    ASSERT_FALSE(late.isNull());
    for (QIcon::Mode mode : modes)
        for (QIcon::State state : states) {
            EXPECT_EQ(late.availableSizes(mode, state), drawn.availableSizes(mode, state))
                << qPrintable(where({}, mode, state));
            for (const QSize& size : sizes) {
                SCOPED_TRACE(qPrintable(where(size, mode, state)));
                // The sizes are compared before the pixmaps, so that for shapes such as 16x48 or
                // 0x0 a size mismatch is reported apart from a pixel mismatch.
                EXPECT_EQ(late.actualSize(size, mode, state), drawn.actualSize(size, mode, state));
                const QImage a = late.pixmap(size, mode, state).toImage();
                const QImage b = drawn.pixmap(size, mode, state).toImage();
                // QImage equality also covers size and format; this separate check gives a
                // readable message when only the sizes differ.
                EXPECT_EQ(a.size(), b.size());
                EXPECT_TRUE(a == b);
            }
        }
    // The drawn icon has five sizes of its own in the default mode and state.
    EXPECT_EQ(drawn.availableSizes().size(), 5);
}

TEST(ProgramIconTest, TheLateIconPaintsAsTheDrawnIcon)
{
    const QIcon late = programIcon();
    const QIcon drawn = drawnProgramIcon();
    // One rectangle is offset and one is not square; all four lie inside the 100x100 canvas, the
    // last one reaching 74.
    const QRect rects[] = { { 0, 0, 16, 16 }, { 3, 5, 30, 30 }, { 0, 0, 90, 40 }, { 10, 10, 64, 64 } };
    for (const QRect& rect : rects)
        for (QIcon::Mode mode : modes) {
            SCOPED_TRACE(qPrintable(where(rect.size(), mode, QIcon::Off)));
            QImage a(100, 100, QImage::Format_ARGB32_Premultiplied);
            QImage b(a.size(), a.format());
            // Both canvases start with the same format and colour, so pixels left untouched
            // compare equal, and painted ones stand out from the yellow.
            a.fill(Qt::yellow);
            b.fill(Qt::yellow);
            QPainter pa(&a);
            late.paint(&pa, rect, Qt::AlignCenter, mode);
            // end() finishes the painting before the images are read.
            pa.end();
            QPainter pb(&b);
            drawn.paint(&pb, rect, Qt::AlignCenter, mode);
            pb.end();
            EXPECT_TRUE(a == b);
            // For the rectangle {3, 5, 30, 30}, QRect::center() is ((3+32)/2, (5+34)/2) = (17,
            // 19); yellow there would mean both icons painted nothing and matched trivially.
            EXPECT_NE(a.pixel(rect.center()), QColor(Qt::yellow).rgba()); // something was painted
        }
}

} // namespace
