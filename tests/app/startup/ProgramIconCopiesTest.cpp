// The program's icon handed on as any icon is: streamed, given more pictures, asked at a higher
// pixel ratio or from another thread; each gives what the icon drawn at once gives.
#include "app/startup/ui/ProgramIcon.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using fo::app::drawnProgramIcon;
using fo::app::programIcon;

// Every mode and size samePictures compares.
const QIcon::Mode iconModes[] = { QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected };
const QSize iconSizes[] = { { 16, 16 }, { 24, 24 }, { 32, 32 }, { 40, 40 }, { 64, 64 }, { 128, 128 } };

// Fails when a's pixmap is null, or when the pixel ratio or the pixels differ at any mode and
// size. Last, the sizes each icon lists must match.
bool samePictures(const QIcon& a, const QIcon& b, qreal ratio = 1.0)
{
    for (QIcon::Mode mode : iconModes)
        for (const QSize& size : iconSizes) {
            const QPixmap pa = a.pixmap(size, ratio, mode);
            const QPixmap pb = b.pixmap(size, ratio, mode);
            if (pa.isNull() || pa.devicePixelRatio() != pb.devicePixelRatio() || pa.toImage() != pb.toImage())
                return false;
        }
    return a.availableSizes() == b.availableSizes();
}

// The inner scope ends the writer before the bytes are read back into a fresh icon.
QIcon streamedBack(const QIcon& icon)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << icon;
    }
    QDataStream in(bytes);
    QIcon back;
    in >> back;
    return back;
}

TEST(ProgramIconCopiesTest, AStreamedIconReadsBackWithItsPictures)
{
    // drawnProgramIcon serves as the reference; programIcon is the icon checked against it,
    // streamed here before any picture is asked of it.
    const QIcon drawn = drawnProgramIcon();
    ASSERT_TRUE(samePictures(streamedBack(drawn), drawn));
    // Streamed before and after its first picture.
    const QIcon late = programIcon();
    const QIcon before = streamedBack(late);
    ASSERT_FALSE(before.isNull());
    EXPECT_TRUE(samePictures(before, drawn));
    // Asking for one picture, then streaming again, must still give the drawn pictures.
    late.pixmap(32);
    EXPECT_TRUE(samePictures(streamedBack(late), drawn));
}

TEST(ProgramIconCopiesTest, PicturesAddedToACopyAreKept)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QIcon drawn = drawnProgramIcon();
    const QIcon late = programIcon();
    QIcon copy = late;
    drawn.addPixmap(red, QIcon::Selected);
    // The same red picture is added to both. Afterwards the copy must show it at Selected, match
    // the drawn icon with its own addition, and leave `late` unchanged.
    copy.addPixmap(red, QIcon::Selected);
    EXPECT_EQ(copy.pixmap(16, QIcon::Selected).toImage(), red.toImage());
    EXPECT_TRUE(samePictures(copy, drawn));
    EXPECT_EQ(copy.availableSizes(QIcon::Selected), drawn.availableSizes(QIcon::Selected));
    // The copy's picture is its own.
    EXPECT_TRUE(samePictures(late, drawnProgramIcon()));
}

TEST(ProgramIconCopiesTest, HigherPixelRatiosGiveTheDrawnPictures)
{
    const QIcon late = programIcon();
    const QIcon drawn = drawnProgramIcon();
    // Ratios above 1, fractional ones included, must give the same pictures as the drawn icon.
    for (qreal ratio : { 1.25, 1.5, 2.0, 3.0 }) {
        SCOPED_TRACE(ratio);
        EXPECT_TRUE(samePictures(late, drawn, ratio));
        for (QIcon::Mode mode : iconModes) {
            // Two images with the same ratio and a yellow ground. Each icon is painted into the
            // same rectangle, and the pixels are compared.
            QImage a(100, 100, QImage::Format_ARGB32_Premultiplied);
            a.setDevicePixelRatio(ratio);
            QImage b(a);
            a.fill(Qt::yellow);
            b.fill(Qt::yellow);
            QPainter pa(&a);
            late.paint(&pa, QRect(2, 3, 32, 32), Qt::AlignCenter, mode);
            pa.end();
            QPainter pb(&b);
            drawn.paint(&pb, QRect(2, 3, 32, 32), Qt::AlignCenter, mode);
            pb.end();
            EXPECT_TRUE(a == b) << mode;
        }
    }
}

TEST(ProgramIconCopiesTest, TheFirstPictureAskedFromAnotherThread)
{
    const QIcon late = programIcon();
    QImage fromThread;
    // The first picture of this icon is asked from a worker thread. The ten-second wait stops a
    // hang from blocking the run.
    QThread* worker = QThread::create([&] { fromThread = late.pixmap(32).toImage(); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(fromThread, drawnProgramIcon().pixmap(32).toImage());
    // After the thread's request, the icon must still give the drawn pictures on this thread.
    EXPECT_TRUE(samePictures(late, drawnProgramIcon()));
}

TEST(ProgramIconCopiesTest, WindowsShowTheApplicationsIcon)
{
    // The application icon is global, so it is saved here and restored at the end.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(programIcon()); // as the main window does, before any is shown
    {
        const QIcon drawn = drawnProgramIcon();
        QWidget main;
        QMdiArea area(&main);
        auto* frame = new QMdiSubWindow;
        frame->setWidget(new QWidget);
        frame->setWindowIcon(frame->widget()->windowIcon()); // as the hosting frame copies it
        area.addSubWindow(frame);
        main.show();
        ASSERT_NE(main.windowHandle(), nullptr);
        EXPECT_TRUE(samePictures(main.windowIcon(), drawn));
        EXPECT_TRUE(samePictures(main.windowHandle()->icon(), drawn));
        // The frame copied its widget's icon, which it expects to come from the application icon,
        // so it must show the drawn pictures too.
        EXPECT_TRUE(samePictures(frame->windowIcon(), drawn));
    }
    QApplication::setWindowIcon(before);
}

} // namespace
