// Pages drawn on a second thread look as if the run had drawn them itself.
#include "report/outputs/BackgroundDevice.h"
#include "report/ui/PainterDevice.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// An image page whose drawing starts only once the run has gone on.
class HeldImageDevice : public ImagePageDevice {
public:
    explicit HeldImageDevice(std::shared_future<void> go)
        : ImagePageDevice(40, 40)
        , m_go(std::move(go))
    {
    }
    bool beginPage() override
    {
        m_go.wait();
        return ImagePageDevice::beginPage();
    }

private:
    std::shared_future<void> m_go;
};

QImage filled(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An image is the file as it was when the run drew it: a file the run rewrites or removes for
// its next record leaves the pages already laid out as they were.
TEST(BackgroundDrawingTest, AnImageIsTheFileAsTheRunDrewIt)
{
    struct Case {
        const char* name;
        bool removed; // else rewritten
    } const cases[] = { { "rewritten", false }, { "removed", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.png"));
        ASSERT_TRUE(filled(Qt::red).save(file));
        std::promise<void> go;
        auto device = std::make_unique<HeldImageDevice>(go.get_future().share());
        HeldImageDevice* pages = device.get();
        BackgroundDevice background(std::move(device));
        ASSERT_TRUE(background.beginDocument(QStringLiteral("Lettre")));
        ASSERT_TRUE(background.beginPage());
        background.drawImage(QRect(0, 0, 40, 40), file);
        EXPECT_TRUE(background.endPage());
        if (c.removed)
            QFile::remove(file);
        else
            ASSERT_TRUE(filled(Qt::blue).save(file));
        go.set_value();
        EXPECT_TRUE(background.endDocument(false));
        ASSERT_EQ(pages->pages().size(), 1u);
        EXPECT_EQ(pages->pages()[0].pixelColor(20, 20), QColor(Qt::red));
    }
}

} // namespace
