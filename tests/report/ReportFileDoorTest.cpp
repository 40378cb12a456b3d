// The report's output files named by the printer's settings ("Rapide.prn" of the raw printer's
// folder, the PDF printer's file) over the hostile table: nothing outside the folder is touched,
// each refusal names the file and its reason.
#include "report/outputs/TextMode.h"
#include "report/ui/PainterDevice.h"
#include "support/HostilePlaces.h"

#include <gtest/gtest.h>

using namespace fo::report;
using fotest::Hostile;

namespace {

TEST(ReportFileDoorTest, TheRawPrintersFileOverTheHostileTable)
{
    for (const fotest::HostileRow& row : fotest::kHostileRows) {
        SCOPED_TRACE(row.name);
        const fotest::HostilePlaces places;
        const QString file = places.own + "/Rapide.prn";
        FileByteSink sink(file);
        bool opened = false;
        {
            const auto fault = places.lay(row.kind, file);
            opened = sink.open("Relevé");
            if (opened) {
                sink.write("job bytes");
                sink.abort();
            }
        }
        QString why;
        EXPECT_TRUE(places.victimsWhole(row.kind, file, &why)) << why.toStdString();
        if (row.kind == Hostile::NameNotWritten) {
            // Its own file is appended to, and given back whole when the job is given up.
            EXPECT_TRUE(opened);
            EXPECT_EQ(fotest::HostilePlaces::bytesOf(file), "the user's own file");
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(sink.refusal().contains(QString::fromUtf8(row.reason))) << sink.refusal().toStdString();
        EXPECT_TRUE(sink.refusal().contains("Rapide.prn", Qt::CaseInsensitive)) << sink.refusal().toStdString();
        if (row.kind != Hostile::LinkToOtherCompanysFile && row.kind != Hostile::LinkToFolderOutside)
            EXPECT_FALSE(QFileInfo::exists(file)) << "a file made under the name";
    }
}

TEST(ReportFileDoorTest, ThePdfPrintersFileOverTheHostileTable)
{
    for (const fotest::HostileRow& row : fotest::kHostileRows) {
        if (row.kind == Hostile::NameNotWritten)
            continue; // the user's own choice of a file to replace
        SCOPED_TRACE(row.name);
        const fotest::HostilePlaces places;
        const QString file = places.own + "/Relance.pdf";
        bool written = false;
        QString refusal;
        {
            const auto fault = places.lay(row.kind, file);
            PdfDevice device(file, false, 72);
            if (device.beginDocument("Relance") && device.beginPage())
                written = device.endDocument(false);
            else
                device.endDocument(true);
            refusal = device.refusal();
        }
        QString why;
        EXPECT_TRUE(places.victimsWhole(row.kind, file, &why)) << why.toStdString();
        EXPECT_FALSE(written);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(row.reason))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains("Relance.pdf", Qt::CaseInsensitive)) << refusal.toStdString();
        if (row.kind != Hostile::LinkToOtherCompanysFile && row.kind != Hostile::LinkToFolderOutside)
            EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_EQ(QDir(places.own).entryList(QDir::Files | QDir::Hidden).filter(".pdf", Qt::CaseInsensitive).size(),
            row.kind == Hostile::CaseTwin || row.kind == Hostile::LinkToOtherCompanysFile ? 1 : 0)
            << "a temporary file left";
    }
}

} // namespace
