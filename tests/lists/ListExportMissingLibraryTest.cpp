// A list exported to a workbook on a station without the workbook library: the user is told so,
// and the file already there stays as it was.
#include "lists/ListExport.h"
#include "platform/dao/TableDef.h"
#include "support/MissingLibraries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::lists;

namespace {

using fotest::MissingLibraries;

TEST(ListExportMissingLibrary, WorkbookRefusedWithAMessageAndTheOldFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("classeur.xlsx");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("ancien");
    }
    ExportTable table;
    table.columns = { { "Tiers", "Tiers", "", fo::dao::dbText, 6, 60 } };
    table.rows = { { fo::vb::Variant("DUPONT") } };
    for (const ExportType type : { ExportExcel97, ExportExcel5 }) {
        QString message;
        {
            MissingLibraries missing;
            EXPECT_NO_THROW(message = WriteExportWorkbook(path, table, type)) << type;
        }
        const QString link = type == ExportExcel5 ? "Excel 5" : "Excel 97";
        EXPECT_TRUE(message.startsWith("!#Le lien avec " + link + " ne peut pas être réalisé.@La bibliothèque des classeurs (libxlsxwriter.so."))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(") est introuvable sur ce poste.")) << message.toStdString();
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "ancien");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "classeur.xlsx" });
    }
    // Back on a station that has it, the same call writes the workbook.
    EXPECT_EQ(WriteExportWorkbook(path, table, ExportExcel97), QString());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(2) == "PK");
}

} // namespace
