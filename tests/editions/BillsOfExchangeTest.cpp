// Bills of exchange: the due dates selected, their grouping into bills with the minimum, each
// bill's total and due date, and the stamps written all together or not at all.
#include "editions/BillsOfExchange.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace fo::editions;
using fo::vb::Currency;
using fo::vb::Date;
using fo::vb::DateSerial;
using fo::vb::Variant;

class Bills : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("trt.mdb"));
        db->Execute("CREATE TABLE Echeance (NumEch LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), "
                    "Modep TEXT(1), "
                    "DateE DATETIME, DateTraite DATETIME, MontantDev CURRENCY, MontantInteret CURRENCY, "
                    "MontantRglDev CURRENCY, CodeDevise TEXT(1), Provapp TEXT(1))");
        const char* rows[] = {
            "1, 'C', 'DUPONT', '411DUPONT', 'T', #03/10/2026#, Null, 50, 0, 0, 'E', 'E'",
            "2, 'C', 'DUPONT', '411DUPONT', 'T', #03/10/2026#, Null, 30, 0, 0, 'E', 'E'",
            "3, 'C', 'DUPONT', '411DUPONT', 'R', #03/25/2026#, Null, 150, 0, 20, 'E', 'E'",
            "4, 'C', 'MARTIN', '411MARTIN', 'L', #03/12/2026#, Null, 300, 10, 110, 'E', 'E'",
            "5, 'C', 'MARTIN', '411MARTIN', 'L', #03/28/2026#, Null, 90, 0, 0, 'E', 'E'",
            "6, 'C', 'MARTIN', '411MARTIN', 'T', #03/14/2026#, Null, 400, 0, 400, 'E', 'E'", // settled
            "7, 'C', 'MARTIN', '411MARTIN', 'C', #03/14/2026#, Null, 999, 0, 0, 'E', 'E'", // cheque
            "8, 'C', 'DURAND', '411DURAND', 'T', #03/16/2026#, #03/01/2026#, 500, 0, 0, 'E', 'E'", // already
                                                                                                   // drawn
            "9, 'F', 'ACME', '401ACME', 'T', #03/16/2026#, Null, 700, 0, 0, 'E', 'E'",
        };
        for (const char* r : rows)
            db->Execute(QString("INSERT INTO Echeance VALUES (%1)").arg(r));
    }

    std::shared_ptr<fo::dao::Recordset> list(const BillsSelectionInput& in)
    {
        return std::shared_ptr<fo::dao::Recordset>(db->OpenRecordset(
            "SELECT * FROM Echeance WHERE " + BillsSelection(in) + " ORDER BY " + BillsOrder(),
            fo::dao::dbOpenDynaset));
    }
    QString numbers(const BillsSelectionInput& in)
    {
        QStringList out;
        for (auto rs = list(in); !rs->isEOF(); rs->MoveNext())
            out << rs->value("NumEch").toString();
        return out.join(",");
    }

    // The script of the standard set: each bill with its rows, total and due date.
    QStringList bills(BillRun& run, fo::dao::Recordset& rs)
    {
        QStringList out;
        QString key;
        while (true) {
            key = run.positClient(rs, key);
            if (key.isEmpty())
                break;
            QStringList rows { rs.value("NumEch").toString() };
            run.maj(rs);
            while (run.echSuivante(rs, key)) {
                rows << rs.value("NumEch").toString();
                run.maj(rs);
            }
            out << rows.join("+") + "=" + Variant(run.total()).toString() + "@"
                    + fo::vb::Format(run.dueDate(), "dd/mm/yy");
        }
        return out;
    }

    // The workspace keeps a database attached until it is closed: each test leaves none behind.
    void TearDown() override
    {
        if (db)
            db->Close();
    }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(Bills, SelectionKeepsOpenBillsOfTheType)
{
    BillsSelectionInput in;
    // "Tout": bill modes only, never a settled due date, customers only.
    EXPECT_EQ(numbers(in), "1,2,3,8,4,5");
    in.notPrintedOnly = true;
    EXPECT_EQ(numbers(in), "1,2,3,4,5");
    in.mode = "L";
    EXPECT_EQ(numbers(in), "4,5");
    in.mode = "O";
    in.tiers = "MAR*";
    EXPECT_EQ(numbers(in), "4,5");
    in.tiers = "Tout";
    in.compte = "411D";
    in.period = "(Echeance.DateE Between #03/01/2026# And #03/20/2026#)";
    EXPECT_EQ(numbers(in), "1,2");
    in.compte = "O'B";
    EXPECT_EQ(numbers(in), "");
    BillsSelectionInput suppliers;
    suppliers.typeTiers = "F";
    EXPECT_EQ(numbers(suppliers), "9");
}

TEST_F(Bills, GroupingMinimumTotalsAndDueDates)
{
    BillsSelectionInput in;
    in.notPrintedOnly = true;
    struct Case {
        const char* grouping;
        const char* mode;
        double minimum;
        QStringList expected;
    } cases[] = {
        // A due date partly paid (3, 4) is drawn for what is left, whatever its mode.
        { "E", "O", 0,
            { "1=50@10/03/26", "2=30@10/03/26", "3=130@25/03/26", "4=200@12/03/26", "5=90@28/03/26" } },
        // Same day together; a bill of exchange partly paid (3) is drawn for what is left too.
        { "D", "O", 0, { "1+2=80@10/03/26", "3=130@25/03/26", "4=200@12/03/26", "5=90@28/03/26" } },
        // A group of 80 stays under the minimum of 100, the one of 130 makes a bill.
        { "D", "O", 100, { "3=130@25/03/26", "4=200@12/03/26" } },
        { "P", "O", 0, { "1+2+3=210@31/03/26", "4+5=290@31/03/26" } },
        { "E", "R", 0, { "3=130@25/03/26" } },
        // Mode "L": what is left to pay.
        { "P", "L", 0, { "4+5=290@31/03/26" } },
        { "P", "L", 290, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.grouping) + c.mode + QString::number(c.minimum).toStdString());
        in.mode = c.mode;
        BillRun run;
        BillRun::Settings s;
        s.grouping = c.grouping;
        s.mode = c.mode;
        s.minimum = Currency::fromDouble(c.minimum);
        s.periodEnd = DateSerial(2026, 3, 31);
        run.start(s);
        auto rs = list(in);
        EXPECT_EQ(bills(run, *rs), c.expected);
        // On the screen nothing is kept to stamp.
        EXPECT_TRUE(run.stamps().empty());
    }
}

TEST_F(Bills, StampsOfAPrintedRunAreWrittenTogether)
{
    BillsSelectionInput in;
    in.notPrintedOnly = true;
    BillRun run;
    BillRun::Settings s;
    s.grouping = "P";
    s.paper = true;
    s.periodEnd = DateSerial(2026, 3, 31);
    run.start(s);
    auto rs = list(in);
    bills(run, *rs);
    rs.reset();
    ASSERT_EQ(run.stamps().size(), 5u);
    // Nothing is written while the document prints.
    EXPECT_EQ(numbers(in), "1,2,3,4,5");
    EXPECT_EQ(WriteBillStamps(*db, run.stamps(), nullptr), "");
    EXPECT_EQ(numbers(in), "");
    auto one = db->OpenRecordset(
        "SELECT DateE, DateTraite FROM Echeance WHERE NumEch = 4", fo::dao::dbOpenSnapshot);
    // By period on paper: moved to the period's end; without a creation date, stamped with it.
    EXPECT_EQ(fo::vb::Format(one->value("DateE"), "dd/mm/yy"), "31/03/26");
    EXPECT_EQ(fo::vb::Format(one->value("DateTraite"), "dd/mm/yy"), "31/03/26");

    // A due date changed by another station since it printed: nothing is stamped.
    db->Execute("UPDATE Echeance SET DateTraite = Null, DateE = #03/12/2026# WHERE NumEch IN (4, 5)");
    BillRun again;
    s.grouping = "E";
    s.creation = DateSerial(2026, 3, 2);
    again.start(s);
    auto rs2 = list(in);
    EXPECT_EQ(bills(again, *rs2).size(), 2);
    rs2.reset();
    db->Execute("UPDATE Echeance SET MontantRglDev = 200 WHERE NumEch = 5");
    EXPECT_TRUE(WriteBillStamps(*db, again.stamps(), nullptr).contains("mises à jour par une autre tâche"));
    EXPECT_EQ(numbers(in), "4,5");
    // The same rows unchanged: stamped with the creation date, their due dates kept.
    db->Execute("UPDATE Echeance SET MontantRglDev = 0 WHERE NumEch = 5");
    EXPECT_EQ(WriteBillStamps(*db, again.stamps(), nullptr), "");
    auto five = db->OpenRecordset(
        "SELECT DateE, DateTraite FROM Echeance WHERE NumEch = 5", fo::dao::dbOpenSnapshot);
    EXPECT_EQ(fo::vb::Format(five->value("DateE"), "dd/mm/yy"), "12/03/26");
    EXPECT_EQ(fo::vb::Format(five->value("DateTraite"), "dd/mm/yy"), "02/03/26");
}

// Another station changes a due date between the print and the stamps: its amount, its drawee, or
// its own print of the same bill. The bills printed do not match the stored rows (or are doubles),
// so nothing is stamped and the other station's write stays.
TEST_F(Bills, AnotherStationsChangeSinceThePrintLeavesEveryStampUnwritten)
{
    struct Case {
        const char* change;
        const char* message;
    } cases[] = {
        { "MontantDev = 75", "mises à jour par une autre tâche" },
        { "MontantInteret = 5", "mises à jour par une autre tâche" },
        { "Code = 'DURAND'", "mises à jour par une autre tâche" },
        { "CodeDevise = 'F'", "mises à jour par une autre tâche" },
        { "DateTraite = #03/05/2026#", "imprimées entre-temps@par un autre poste" },
    };
    fo::dao::Workspace station;
    auto other = station.OpenDatabase(dir.filePath("trt.mdb"));
    BillsSelectionInput in;
    in.notPrintedOnly = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        BillRun run;
        BillRun::Settings s;
        s.grouping = "D";
        s.paper = true;
        s.creation = DateSerial(2026, 3, 2);
        run.start(s);
        auto rs = list(in);
        EXPECT_EQ(bills(run, *rs).first(), "1+2=80@10/03/26");
        rs.reset();
        other->Execute(QString("UPDATE Echeance SET %1 WHERE NumEch = 2").arg(c.change));
        EXPECT_TRUE(WriteBillStamps(*db, run.stamps(), nullptr).contains(QString::fromUtf8(c.message)));
        EXPECT_EQ(fo::vb::Format(db->OpenRecordset("SELECT DateTraite FROM Echeance WHERE NumEch = 2",
                                     fo::dao::dbOpenSnapshot)->value("DateTraite"), "dd/mm/yy"),
            QString(c.change).startsWith("DateTraite") ? "05/03/26" : "");
        EXPECT_EQ(db->OpenRecordset("SELECT COUNT(*) AS N FROM Echeance WHERE DateTraite = #03/02/2026#",
                      fo::dao::dbOpenSnapshot)->value("N").toLong(), 0);
        other->Execute("UPDATE Echeance SET MontantDev = 30, MontantInteret = 0, Code = 'DUPONT', "
                       "CodeDevise = 'E', DateTraite = Null WHERE NumEch = 2");
    }
    other->Close();
}

// The bill's total is in the company currency: its words name that currency.
TEST_F(Bills, TotalInWordsInTheCompanyCurrency)
{
    struct Case {
        const char* company;
        const char* numbers;
        const char* expected;
    } cases[] = {
        { "F", "1,2", "quatre-vingts francs" },
        { "E", "1,2", "quatre-vingts euros" },
        { "F", "1", "cinquante francs" },
        { "f", "1,2,3", "deux cent dix francs" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + " " + c.numbers);
        BillRun run;
        BillRun::Settings s;
        s.grouping = "P";
        s.companyCurrency = c.company;
        run.start(s);
        auto rs = std::shared_ptr<fo::dao::Recordset>(db->OpenRecordset(
            QString("SELECT * FROM Echeance WHERE NumEch IN (%1) ORDER BY NumEch").arg(c.numbers),
            fo::dao::dbOpenDynaset));
        ASSERT_FALSE(run.positClient(*rs, "").isEmpty());
        while (run.echSuivante(*rs, "DUPONT,411DUPONT,"))
            ;
        EXPECT_EQ(run.totalInWords(), QString::fromUtf8(c.expected));
    }
}

TEST_F(Bills, KeysAsTheScriptComparesThem)
{
    auto rs = db->OpenRecordset("SELECT * FROM Echeance WHERE NumEch = 4", fo::dao::dbOpenSnapshot);
    EXPECT_EQ(BillGroupKey("E", *rs), "MARTIN,411MARTIN,12/03/26, 4");
    EXPECT_EQ(BillGroupKey("D", *rs), "MARTIN,411MARTIN,12/03/26");
    EXPECT_EQ(BillGroupKey("P", *rs), "MARTIN,411MARTIN,");
    // An empty list or a wrong key gives no bill.
    BillRun run;
    run.start({});
    auto empty = std::shared_ptr<fo::dao::Recordset>(
        db->OpenRecordset("SELECT * FROM Echeance WHERE NumEch = 0", fo::dao::dbOpenDynaset));
    EXPECT_EQ(run.positClient(*empty, ""), "");
    EXPECT_FALSE(run.echSuivante(*empty, "X"));
}

} // namespace
