// The user's Option menu: entries read in order, saved all or nothing, programs started from an
// argument list, free reports only when allowed.
#include "reportdesign/OptionMenu.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/win/FakeLauncher.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using fo::reportdesign::OptionMenu;
using fo::reportdesign::OptionMenuHost;
using fo::reportdesign::OptionMenuItem;
using fo::reportdesign::OptionMenuList;

namespace {

// Tests the Option menu against a throwaway company database built from this structure text. Rows
// go straight into the OptionMenu table, are read back through OptionMenu::read, turned into tags
// and run with OptionMenu::analyse through a recording host. The host stands in for the launcher,
// the right check, the report opener and the message box, and logs each call so the assertions can
// inspect what analyse asked for. Saving goes through OptionMenuList edits and then
// OptionMenu::save, and the fixture's rows() reads the table back as one string per row.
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

// Host whose answers are set by its public fields: rightGranted, reportAllowed and runningId let
// each step of a test choose refusal or success without building a new host.
class RecordingHost final : public OptionMenuHost {
public:
    fo::win::Launcher& launcher() override { return fake; }
    bool optionRightGranted() override
    {
        // A refusal is logged as the bare word "refused", so the test can tell it apart from
        // messages, which are logged as title|text.
        if (!rightGranted)
            messages << "refused";
        return rightGranted;
    }
    bool openFreeReport(const QString& type, int number) override
    {
        // Each report request is logged as type:number, for example LIBRE:12, whether or not
        // reportAllowed then lets it through.
        reports << type + ":" + QString::number(number);
        return reportAllowed;
    }
    void showMessage(const QString& text, const QString& title) override { messages << title + "|" + text; }
    // Only the one id held in runningId counts as alive, so -1 makes every earlier launch count as
    // finished.
    bool running(qint64 processId) override { return processId == runningId; }

    fo::win::FakeLauncher fake;
    bool rightGranted = true;
    bool reportAllowed = true;
    qint64 runningId = -1;
    QStringList reports;
    QStringList messages;
};

struct CompanyFixture {
    // The .mdb is created inside the temporary directory, so each test starts from empty tables
    // that disappear with tmp.
    CompanyFixture()
    {
        auto& ws = fo::dao::DBEngine::instance().Workspaces();
        db = fo::dao::StructureBuilder::create(
            ws, tmp.path() + "/Vestrel.mdb", *fo::dao::StructureReader::read(structure));
    }
    // The body runs before the members are destroyed, so the database is closed while its file in
    // tmp still exists.
    ~CompanyFixture() { db->Close(); }
    QStringList rows()
    {
        QStringList seen;
        for (const OptionMenuItem& item : OptionMenu::read(*db))
            seen << QString::number(item.order) + " " + item.name + " " + item.type + " " + item.action;
        return seen;
    }
    QTemporaryDir tmp;
    std::shared_ptr<fo::dao::Database> db;
};

TEST(OptionMenuTest, EntriesReadInOrderAndRunByTheirType)
{
    CompanyFixture company;
    {
        auto rows = company.db->OpenRecordset("OptionMenu", fo::dao::dbOpenTable);
        // The rows are inserted out of order and with a lower-case type, so the read can be
        // checked for NumOrdre order. The calculator's action holds quotes, a semicolon and a
        // command substitution to show they reach the program as plain words.
        const char* const data[][4] = {
            { "3", "Etat des chantiers", "L", "12" },
            { "1", "Calculatrice", "a", "\"/opt/my calc/calc\" --mode 'sci' ; rm -rf / $(id)" },
            { "2", "-", "S", "" },
            { "4", "Vide", "A", "  " },
            { "5", "Etendu", "E", "7" },
        };
        for (const auto& row : data) {
            rows->AddNew();
            // NumOrdre is an Integer field, so the value is given as a 16-bit integer.
            rows->setValue("NumOrdre", fo::vb::Variant(int16_t(QString(row[0]).toInt())));
            rows->setValue("NomOption", row[1]);
            rows->setValue("TypeOption", row[2]);
            rows->setValue("Action", row[3]);
            rows->Update();
        }
    }
    const std::vector<OptionMenuItem> items = OptionMenu::read(*company.db);
    ASSERT_EQ(items.size(), 5u);
    QStringList names;
    for (const OptionMenuItem& item : items)
        names << item.name;
    // The names come back sorted by NumOrdre, 1 to 5, not in insertion order.
    EXPECT_EQ(names, QStringList({ "Calculatrice", "-", "Etat des chantiers", "Vide", "Etendu" }));
    EXPECT_TRUE(items[1].separator());
    // The row stored with type "a" still yields a tag beginning "A#", so the tag carries the type
    // in capitals followed by #.
    EXPECT_EQ(items[0].tag().left(2), "A#");

    RecordingHost host;
    OptionMenu menu;
    // The command line's words become arguments, double quotes grouping: nothing reaches a shell.
    EXPECT_TRUE(menu.analyse(items[0].tag(), host));
    ASSERT_EQ(host.fake.requests().size(), 1u);
    EXPECT_EQ(host.fake.last().program, "/opt/my calc/calc");
    // Only double quotes group words: the single quotes around sci stay inside that argument, and
    // each shell symbol is an argument of its own.
    EXPECT_EQ(host.fake.last().arguments, QStringList({ "--mode", "'sci'", ";", "rm", "-rf", "/", "$(id)" }));
    // The launch is not waited for, so the menu returns while the program runs.
    EXPECT_FALSE(host.fake.last().wait);

    // Picked again while it runs: no second copy.
    host.runningId = 4242;
    EXPECT_TRUE(menu.analyse(items[0].tag(), host));
    // The request count stays at 1: the running check stops the second launch, yet analyse still
    // answers true.
    EXPECT_EQ(host.fake.requests().size(), 1u);
    host.runningId = -1;
    EXPECT_TRUE(menu.analyse(items[0].tag(), host));
    EXPECT_EQ(host.fake.requests().size(), 2u);

    // Without the right nothing starts and the answer is a failure.
    host.rightGranted = false;
    EXPECT_FALSE(menu.analyse("A#/bin/true", host));
    EXPECT_EQ(host.fake.requests().size(), 2u);
    EXPECT_EQ(host.messages.takeLast(), "refused");
    host.rightGranted = true;

    // An empty or unstartable command line is reported with the line, and fails.
    EXPECT_FALSE(menu.analyse(items[3].tag(), host));
    host.fake.setMissing("/opt/absent");
    EXPECT_FALSE(menu.analyse("A#/opt/absent -x", host));
    EXPECT_EQ(host.messages.takeLast(),
        "Attention|!#La ligne de commande est invalide.@/opt/absent -x@Veuillez redéfinir le lien,@ou bien "
        "contactez votre distributeur.");

    // Free reports of both kinds; a refusal (right or task) is a failure.
    EXPECT_TRUE(menu.analyse(items[2].tag(), host));
    EXPECT_TRUE(menu.analyse(items[4].tag(), host));
    host.reportAllowed = false;
    EXPECT_FALSE(menu.analyse(items[2].tag(), host));
    // Type L opens a LIBRE report and type E a LIBREET one. The third request is logged even
    // though reportAllowed made it fail.
    EXPECT_EQ(host.reports, QStringList({ "LIBRE:12", "LIBREET:7", "LIBRE:12" }));

    // A separator or an unknown type runs nothing.
    EXPECT_FALSE(menu.analyse(items[1].tag(), host));
    // An unknown type letter and an empty tag both fail without calling the host.
    EXPECT_FALSE(menu.analyse("Z#12", host));
    EXPECT_FALSE(menu.analyse("", host));

    company.db->Execute("DROP TABLE OptionMenu");
    // Reading a database that lacks the table gives an empty list rather than an error.
    EXPECT_TRUE(OptionMenu::read(*company.db).empty());
}

TEST(OptionMenuTest, SavingReplacesEveryRowOrNone)
{
    CompanyFixture company;
    OptionMenuList list;
    ASSERT_TRUE(list.add(0, "Calculatrice", "A", "/usr/bin/calc"));
    // A separator keeps neither its title nor its action: it is stored as "-" with an empty
    // action.
    ASSERT_TRUE(list.add(1, "ignored", "S", "x"));
    // NomOption is Text(30), so this title is stored cut to its first 30 characters, "Un titre
    // bien plus long que tr".
    ASSERT_TRUE(list.add(2, "Un titre bien plus long que trente caractères", "L", "3"));
    // save returns an empty string on success and a non-empty message when it fails.
    ASSERT_EQ(OptionMenu::save(*company.db, list.entries()), "");
    const QStringList saved
        = { "0 Calculatrice A /usr/bin/calc", "1 - S ", "2 Un titre bien plus long que tr L 3" };
    EXPECT_EQ(company.rows(), saved);

    // A row the table refuses (an action longer than its field) leaves the earlier menu whole.
    list.setCurrent(0);
    // This moves Calculatrice below the separator, so a successful save would store a new order.
    ASSERT_TRUE(list.moveCurrent(1));
    // 300 characters exceed the 255 of the Action field, so the table refuses this row and the
    // whole save fails.
    ASSERT_TRUE(list.add(3, "Trop long", "A", QString(300, 'x')));
    EXPECT_NE(OptionMenu::save(*company.db, list.entries()), "");
    EXPECT_EQ(company.rows(), saved);

    // Saved again without the faulty entry: the new order is stored.
    list.setCurrent(3);
    ASSERT_TRUE(list.removeCurrent());
    ASSERT_EQ(OptionMenu::save(*company.db, list.entries()), "");
    // The rows are numbered again from 0 in the list's new order.
    EXPECT_EQ(company.rows(),
        QStringList({ "0 - S ", "1 Calculatrice A /usr/bin/calc", "2 Un titre bien plus long que tr L 3" }));
}

TEST(OptionMenuTest, EditingListHoldsTenEntries)
{
    OptionMenuList list;
    QString refusal;
    // Each add goes just after the current entry, which then becomes current, so ten adds fill
    // positions 0 to 9.
    for (int i = 0; i < OptionMenu::MaxEntries; ++i)
        ASSERT_TRUE(list.add(list.current() + 1, QString::number(i), "A", "p"));
    // An eleventh entry is refused whatever its position, and the reason is written through the
    // optional pointer.
    EXPECT_FALSE(list.add(0, "onze", "A", "p", &refusal));
    EXPECT_EQ(refusal, "!#Nombre maximun d'options atteint.@");
    EXPECT_EQ(list.count(), 10);
    EXPECT_EQ(list.current(), 9);

    // Moves stop at either end; a separator's title is its dashes.
    EXPECT_FALSE(list.moveCurrent(1));
    list.setCurrent(0);
    EXPECT_FALSE(list.moveCurrent(-1));
    OptionMenuItem separator;
    separator.type = "S";
    // Replacing with a bare separator gives it a title of 21 dashes.
    list.replaceCurrent(separator);
    EXPECT_EQ(list.entries()[0].name, "---------------------");

    // Inserting after the current entry moves the later ones down.
    list.clear();
    list.add(0, "a", "A", "1");
    list.add(1, "c", "A", "3");
    // Adding at position 1 pushes c down to position 2, and the new entry b becomes current.
    list.add(1, "b", "A", "2");
    QStringList names;
    for (const OptionMenuItem& item : list.entries())
        names << item.name;
    EXPECT_EQ(names, QStringList({ "a", "b", "c" }));
    EXPECT_EQ(list.current(), 1);
    // A fresh list has no current entry, so there is nothing to remove.
    EXPECT_FALSE(OptionMenuList().removeCurrent());
}

} // namespace
