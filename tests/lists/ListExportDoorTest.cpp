// A list's export to the file the user names, text and workbook, over the hostile table: nothing
// outside the folder is touched, each refusal names the file and its reason, no temporary file
// stays.
#include "lists/ListExport.h"
#include "platform/dao/Database.h"
#include "support/HostilePlaces.h"

#include <gtest/gtest.h>

using namespace fo::lists;
using fotest::Hostile;

namespace {

TEST(ListExportDoorTest, TextAndWorkbookExportsOverTheHostileTable)
{
    ExportTable table;
    table.columns = { { "Tiers", "Tiers", "", fo::dao::dbText, 6, 60 } };
    table.rows = { { fo::vb::Variant("DUPONT") } };
    const struct {
        const char* name;
        const char* file;
        std::function<QString(const QString&)> write;
    } doors[] = {
        { "text", "liste.txt", [](const QString& path) { return WriteExportTextFile(path, "DUPONT\r\n"); } },
        { "workbook", "liste.xlsx", [&](const QString& path) { return WriteExportWorkbook(path, table, ExportExcel97); } },
    };
    for (const auto& door : doors)
        for (const fotest::HostileRow& row : fotest::kHostileRows) {
            SCOPED_TRACE(std::string(door.name) + ", " + row.name);
            const fotest::HostilePlaces places;
            const QString file = places.own + "/" + door.file;
            QString message;
            {
                const auto fault = places.lay(row.kind, file);
                message = door.write(file);
            }
            QString why;
            EXPECT_TRUE(places.victimsWhole(row.kind, file, &why)) << why.toStdString();
            const QStringList left = QDir(places.own).entryList(QDir::Files | QDir::Hidden).filter(".tmp");
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
            if (row.kind == Hostile::NameNotWritten) {
                // The file the user named and confirmed is replaced whole.
                EXPECT_EQ(message, QString());
                EXPECT_NE(fotest::HostilePlaces::bytesOf(file), "the user's own file");
                continue;
            }
            EXPECT_TRUE(message.contains(QString::fromUtf8(row.reason))) << message.toStdString();
            EXPECT_TRUE(message.contains(door.file, Qt::CaseInsensitive)) << message.toStdString();
            if (row.kind != Hostile::LinkToOtherCompanysFile && row.kind != Hostile::LinkToFolderOutside)
                EXPECT_FALSE(QFileInfo::exists(file)) << "a file made under the name";
        }
}

} // namespace
