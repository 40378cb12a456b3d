// The user's Option menu: items read in order, programs started from an argument list.
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/win/FakeLauncher.h"
#include "reportdesign/OptionMenu.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

static void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(" | ").toStdString() << '}';
}

using fo::reportdesign::OptionMenu;
using fo::reportdesign::OptionMenuItem;

namespace {

const char* const structure = R"(database Vestrel
table OptionMenu
  field NumOrdre Integer default=0
  field NomOption Text(30) zerolength
  field TypeOption Text(1) zerolength
  field Action Text(255) zerolength
  index NumOrdre: NumOrdre
table Autre
  field Code Text(5)
)";

TEST(OptionMenuTest, ItemsInOrderAndWhatEachRuns)
{
    QTemporaryDir tmp;
    auto& ws = fo::dao::DBEngine::instance().Workspaces();
    auto db = fo::dao::StructureBuilder::create(ws, tmp.path() + "/Vestrel.mdb", *fo::dao::StructureReader::read(structure));
    {
        auto rows = db->OpenRecordset("OptionMenu", fo::dao::dbOpenTable);
        const char* const data[][4] = {
            { "3", "Etat des chantiers", "L", "12" },
            { "1", "Calculatrice", "a", "\"/opt/my calc/calc\" --mode 'sci' ; rm -rf / $(id)" },
            { "2", "-", "S", "" },
            { "4", "Vide", "A", "  " },
        };
        for (const auto& row : data) {
            rows->AddNew();
            rows->setValue("NumOrdre", fo::vb::Variant(int16_t(QString(row[0]).toInt())));
            rows->setValue("NomOption", row[1]);
            rows->setValue("TypeOption", row[2]);
            rows->setValue("Action", row[3]);
            rows->Update();
        }
    }
    const std::vector<OptionMenuItem> items = OptionMenu::read(*db);
    ASSERT_EQ(items.size(), 4u);
    QStringList names;
    for (const OptionMenuItem& item : items)
        names << item.name;
    EXPECT_EQ(names, QStringList({ "Calculatrice", "-", "Etat des chantiers", "Vide" }));
    EXPECT_TRUE(items[1].separator());

    fo::win::FakeLauncher launcher;
    QString report;
    auto freeReport = [&](const QString& set) { report = set; };
    // The command line's words become arguments, double quotes grouping as on the original
    // platform: nothing reaches a shell.
    EXPECT_EQ(OptionMenu::run(items[0], launcher, freeReport), OptionMenu::Outcome::Started);
    ASSERT_EQ(launcher.requests().size(), 1u);
    EXPECT_EQ(launcher.last().program, "/opt/my calc/calc");
    EXPECT_EQ(launcher.last().arguments, QStringList({ "--mode", "'sci'", ";", "rm", "-rf", "/", "$(id)" }));
    EXPECT_FALSE(launcher.last().wait);

    EXPECT_EQ(OptionMenu::run(items[1], launcher, freeReport), OptionMenu::Outcome::Nothing);
    EXPECT_EQ(OptionMenu::run(items[2], launcher, freeReport), OptionMenu::Outcome::FreeReport);
    EXPECT_EQ(report, "12");
    QString error;
    EXPECT_EQ(OptionMenu::run(items[3], launcher, freeReport, &error), OptionMenu::Outcome::NotStarted);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(launcher.requests().size(), 1u);

    launcher.setMissing("/opt/my calc/calc");
    EXPECT_EQ(OptionMenu::run(items[0], launcher, freeReport, &error), OptionMenu::Outcome::NotStarted);

    db->Execute("DROP TABLE OptionMenu");
    EXPECT_TRUE(OptionMenu::read(*db).empty());
    db->Close();
}

} // namespace
