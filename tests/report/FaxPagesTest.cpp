// Fax pages as 1-bit PCX files, gathered by ten.
#include "ReportTestSupport.h"

#include "report/outputs/FaxPages.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace fo::report;
using namespace fo::report::testing;

namespace {

// Decodes the run-length rows of a 1-bit PCX back into black bits.
MonoPage decodePcx(const QByteArray& pcx)
{
    MonoPage page;
    // PCX keeps the last column and row index at offsets 8 and 10, so one is added to get the
    // size. Offset 66 gives the stored bytes of each line, and the run-length data starts at byte
    // 128, after the header.
    page.width = qFromLittleEndian<qint16>(pcx.constData() + 8) + 1;
    page.height = qFromLittleEndian<qint16>(pcx.constData() + 10) + 1;
    const int bytesPerLine = qFromLittleEndian<qint16>(pcx.constData() + 66);
    QByteArray plain;
    for (int i = 128; i < pcx.size(); ++i) {
        const quint8 b = quint8(pcx.at(i));
        // A byte with both top bits set is a run: its low six bits count copies of the next byte,
        // so 0xC3 0x00 gives three zero bytes. Any literal byte of 0xC0 or more must therefore be
        // written as a run of one for the rows to round-trip.
        if ((b & 0xC0) == 0xC0)
            plain.append(QByteArray(b & 0x3F, pcx.at(++i)));
        else
            plain.append(char(b));
    }
    for (int y = 0; y < page.height; ++y) {
        // Only (width + 7) / 8 bytes of each stored line are kept, 3 for a width of 20, which
        // drops any padding. The bits are then inverted, since the round trip shows the encoder
        // stores each one opposite to the page.
        QByteArray row = plain.mid(y * bytesPerLine, (page.width + 7) / 8);
        for (char& c : row)
            c = char(~quint8(c));
        page.rows.push_back(row);
    }
    return page;
}

TEST(FaxPagesTest, PcxRowsDecodeToTheDrawnBits)
{
    MonoPage page;
    page.width = 20;
    page.height = 3;
    page.rows = { QByteArray("\xFF\x00\xF0", 3), QByteArray(3, '\0'), QByteArray("\xC1\xC1\x10", 3) };
    const QByteArray pcx = EncodePcx(page);
    EXPECT_EQ(quint8(pcx.at(0)), 10);
    EXPECT_EQ(quint8(pcx.at(3)), 1);
    EXPECT_EQ(quint8(pcx.at(65)), 1);
    const MonoPage back = decodePcx(pcx);
    EXPECT_EQ(back.width, 20);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rows, page.rows);
}

TEST(FaxPagesTest, PagesThatCannotBeWrittenAreAFailure)
{
    QTemporaryDir dir;
    // A file where the "FIC" folder should be.
    QFile blocker(dir.filePath(QStringLiteral("FIC")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FakeFax fax;
    FaxPageGatherer pages(fax, dir.path(), FaxQueueRow());
    MonoPage page;
    page.width = 8;
    page.height = 1;
    page.rows = { QByteArray(1, '\x0F') };
    // The page is accepted into memory, but flush cannot create its folder where the blocking file
    // stands, so it fails, sets an error and queues no fax row.
    EXPECT_TRUE(pages.addPage(page));
    EXPECT_FALSE(pages.flush());
    EXPECT_FALSE(pages.error().isEmpty());
    EXPECT_TRUE(fax.rows.empty());
}

} // namespace
