// The differences of the eight report-selection windows and the selections they give their
// reports, run on a due-date and payment table.
#include "editions/EditionSelection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace fo::editions;
using fo::vb::DateSerial;

// Each case pairs a window kind, a third-party type ("C", "F" or empty) and an option with its
// report code and its caption; the same kind gives different codes for different types and
// options, e.g. Effet "C" 0 gives LEFFCNE and Effet "F" 2 gives LEFFFR.
TEST(EditionSelection, CodesAndCaptionsPerWindowTypeAndOption)
{
    // One row of the table: the setup fields, then the expected report code and caption.
    struct Case {
        EditionKind kind;
        const char* type;
        int option;
        const char* code;
        const char* caption;
    } cases[] = {
        { EditionKind::Ech, "C", 0, "LECHDC", "Echéancier détaillé client" },
        { EditionKind::Mens, "", 0, "LECHM", "Echéancier Mensuel" },
        { EditionKind::Rgl, "F", 0, "LRGLDF", "Edition des règlements fournisseur" },
        { EditionKind::Effet, "C", 0, "LEFFCNE", "Edition des effets clients non envoyés" },
        { EditionKind::Effet, "F", 2, "LEFFFR", "Edition des effets fournisseurs à relancer" },
        { EditionKind::EffetR, "C", 1, "LEFFRCR", "Edition des effets clients remis en banque" },
        { EditionKind::EffetR, "F", 2, "LEFFRFI", "Edition des impayés fournisseurs" },
        { EditionKind::Trt, "C", 0, "LECHTC", "Edition des Traites clients" },
        { EditionKind::Cons, "F", 0, "LCONSF", "Consultation fournisseur" },
        { EditionKind::Agee, "", 0, "LBAGEE", "Balance Agée" },
    };
    // The caption is asked with "fournisseur" for type "F" and "client" for any other type; the
    // expected literal is read as UTF-8 so its accents compare equal.
    for (const Case& c : cases) {
        const EditionSetup s { c.kind, c.type, c.option };
        EXPECT_EQ(ReportTypeCode(s), c.code);
        EXPECT_EQ(WindowCaption(s, QString(c.type) == "F" ? "fournisseur" : "client"), QString::fromUtf8(c.caption));
    }
    // Window names match whatever their case; an unknown window name gives a result that tests
    // false.
    EXPECT_EQ(KindOfWindow("FRMEDITECH"), EditionKind::Ech);
    EXPECT_EQ(KindOfWindow("frmeditagee"), EditionKind::Agee);
    EXPECT_FALSE(KindOfWindow("frmEditLibre"));
}

// The lists are semicolon-separated, with "&" marking each entry's access key; each window keeps a
// tail of the customer list, ending on "T&out".
TEST(EditionSelection, PaymentModeLists)
{
    const QString customers = "&Chèque;&Espèces;&L.C.R.;L.C.&R. papier;&Traite;T&out";
    EXPECT_EQ(PaymentModeChoices({ EditionKind::Ech, "C", 0 }, customers, ""),
              "&Chèque;&Espèces;&L.C.R.;L.C.&R. papier;&Traite;T&out");
    // Bills keep only the entries from "L.C.&R. papier" on, while EffetR and Trt start one entry
    // earlier, at "&L.C.R.".
    EXPECT_EQ(PaymentModeChoices({ EditionKind::Effet, "C", 0 }, customers, ""), "L.C.&R. papier;&Traite;T&out");
    EXPECT_EQ(PaymentModeChoices({ EditionKind::EffetR, "C", 0 }, customers, ""),
              "&L.C.R.;L.C.&R. papier;&Traite;T&out");
    // Unpaid items: everything after the cash entry.
    EXPECT_EQ(PaymentModeChoices({ EditionKind::EffetR, "C", 2 }, "&Espèces;&Chèque;&Traite", ""), "&Chèque;&Traite;T&out");
    // The "T&out" entry appears even when the given list lacks it, as the unpaid case above shows:
    // "&Espèces;&Chèque;&Traite" gives "&Chèque;&Traite;T&out".
    EXPECT_EQ(PaymentModeChoices({ EditionKind::Trt, "C", 0 }, customers, ""), "&L.C.R.;L.C.&R. papier;&Traite;T&out");
}

// Each test gets a fresh .mdb in its own temporary directory, with a due-date table (Echeance) and
// a payment table (Reglement) filled with a few known rows.
class SelectionOnTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("sel.mdb"));
        db->Execute("CREATE TABLE Echeance (NumEch LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), Journal TEXT(5), "
                    "Modep TEXT(1), DateE DATETIME, DateTraite DATETIME, MontantDev CURRENCY, MontantInteret CURRENCY, "
                    "MontantRglDev CURRENCY)");
        db->Execute("CREATE TABLE Reglement (NumRgl LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), Modep TEXT(1), "
                    "DateR DATETIME, DateE DATETIME, NumRemise LONG, FlImpaye BIT)");
        // Row 1 is fully paid (100 of 100) and the others are unpaid. Row 4 is the only supplier.
        // Row 5's code holds a quote, doubled for SQL. Row 3 alone has a DateTraite. Dates use the
        // #MM/DD/YYYY# form.
        const char* ech[] = {
            "1, 'C', 'DUPONT', '411DUPONT', 'BQ1', 'C', #03/10/2026#, Null, 100, 0, 100",
            "2, 'C', 'DUPONT', '411DUPONT', 'BQ1', 'T', #03/20/2026#, Null, 200, 0, 0",
            "3, 'C', 'MARTIN', '411MARTIN', 'BQ2', 'R', #04/05/2026#, #04/20/2026#, 300, 0, 0",
            "4, 'F', 'ACME', '401ACME', 'BQ1', 'T', #03/15/2026#, Null, 400, 0, 0",
            "5, 'C', 'O''BRIEN', '411OBRIEN', 'BQ1', 'V', #03/25/2026#, Null, 50, 0, 0",
        };
        for (const char* row : ech)
            db->Execute(QString("INSERT INTO Echeance (NumEch, TypeTiers, Code, Compte, Journal, Modep, DateE, DateTraite, "
                                "MontantDev, MontantInteret, MontantRglDev) VALUES (%1)").arg(row));
        // Row 2 is the only payment with a NumRemise (7), and row 3 the only one flagged unpaid
        // (BIT -1 is true).
        const char* rgl[] = {
            "1, 'C', 'DUPONT', '411DUPONT', 'C', #03/10/2026#, #03/10/2026#, 0, 0",
            "2, 'C', 'MARTIN', '411MARTIN', 'T', #03/12/2026#, #03/30/2026#, 7, 0",
            "3, 'C', 'MARTIN', '411MARTIN', 'R', #03/14/2026#, #03/30/2026#, 0, -1",
        };
        for (const char* row : rgl)
            db->Execute(QString("INSERT INTO Reglement (NumRgl, TypeTiers, Code, Compte, Modep, DateR, DateE, NumRemise, "
                                "FlImpaye) VALUES (%1)").arg(row));
    }

    // Runs the window's own table, key field and condition as a query, sorted by key, so that each
    // expectation is a fixed comma-joined list such as "1,2,3,5".
    QString keys(const EditionSetup& s, const SelectionInput& in)
    {
        const QString table = MainTable(s);
        const QString key = RowKeyField(s);
        const QString where = SelectionCondition(s, in);
        QStringList out;
        auto rs = db->OpenRecordset("SELECT " + key + " FROM " + table + (where.isEmpty() ? "" : " WHERE " + where)
                                        + " ORDER BY " + key,
                                    fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(0).toString();
        return out.join(",");
    }

    // The workspace keeps a database attached until it is closed: each test leaves none behind.
    void TearDown() override
    {
        if (db)
            db->Close();
    }

    // The directory is declared before the database, so it is destroyed after it, once TearDown
    // has closed the file.
    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
};

// The default input keeps every customer row (1, 2, 3 and 5) and leaves out row 4, the only
// supplier row; the later inputs each clear one flag or set one criterion on top of the defaults.
TEST_F(SelectionOnTables, TheRowsEachWindowSelects)
{
    const EditionSetup ech { EditionKind::Ech, "C", 0 };
    SelectionInput all;
    EXPECT_EQ(keys(ech, all), "1,2,3,5");
    SelectionInput settled;
    settled.coche1 = false;
    // With coche1 cleared only row 1 remains, the one row whose MontantRglDev equals its
    // MontantDev (100 of 100).
    EXPECT_EQ(keys(ech, settled), "1");
    SelectionInput open;
    open.coche0 = false;
    // With coche0 cleared, rows 2, 3 and 5 remain, the rows whose MontantRglDev is still 0.
    EXPECT_EQ(keys(ech, open), "2,3,5");
    SelectionInput criteria;
    // Tiers takes a comma-separated list whose second code holds a quote; with mode "T" only row 2
    // (DUPONT, mode T) is left, because row 5 has mode V.
    criteria.tiers = "DUPONT,O'BRIEN";
    criteria.mode = "T";
    EXPECT_EQ(keys(ech, criteria), "2");
    SelectionInput account;
    // Row 3 is the only row on journal BQ2 and the only account starting "411M", so it alone comes
    // out.
    account.compte = "411M";
    account.journal = "BQ2";
    EXPECT_EQ(keys(ech, account), "3");
    SelectionInput quoted;
    // The quote in O'BRIEN must reach the SQL escaped, or the statement fails instead of returning
    // row 5.
    quoted.tiers = "O'BRIEN";
    EXPECT_EQ(keys(ech, quoted), "5");

    // The monthly schedule: no type; with nothing set, no condition at all.
    const EditionSetup mens { EditionKind::Mens, "", 0 };
    // An empty condition makes keys() drop the WHERE clause entirely.
    EXPECT_EQ(SelectionCondition(mens, all), "");
    SelectionInput period;
    period.period = "(Echeance.DateE Between #03/01/2026# And #03/31/2026#)";
    // The period text is used as given, only padded with one space on each side.
    EXPECT_EQ(SelectionCondition(mens, period), " (Echeance.DateE Between #03/01/2026# And #03/31/2026#) ");
    // With no type the supplier row 4 is kept, and row 3 is left out because it falls due in
    // April.
    EXPECT_EQ(keys(mens, period), "1,2,4,5");

    // Bills: "all" modes means bills only.
    EXPECT_EQ(keys({ EditionKind::Effet, "C", 0 }, all), "2");
    // Option 0 gave row 2 (mode T); option 1 gives row 3 instead, the only row with mode R and a
    // DateTraite.
    EXPECT_EQ(keys({ EditionKind::Effet, "C", 1 }, all), "3");

    // The payment window reads Reglement rather than Echeance, with its own key field.
    const EditionSetup rgl { EditionKind::Rgl, "C", 0 };
    SelectionInput remitted;
    remitted.coche1 = false;
    // Only row 2 carries a NumRemise (7); clearing coche1 keeps it alone, and clearing coche0
    // keeps rows 1 and 3, whose NumRemise is 0.
    EXPECT_EQ(keys(rgl, remitted), "2");
    SelectionInput notRemitted;
    notRemitted.coche0 = false;
    EXPECT_EQ(keys(rgl, notRemitted), "1,3");
    // Option 0 gives the mode R row 3, option 1 the remitted row 2, and option 2 row 3 again, the
    // only row with FlImpaye set (-1).
    EXPECT_EQ(keys({ EditionKind::EffetR, "C", 0 }, all), "3");
    EXPECT_EQ(keys({ EditionKind::EffetR, "C", 1 }, all), "2");
    EXPECT_EQ(keys({ EditionKind::EffetR, "C", 2 }, all), "3");
}

TEST_F(SelectionOnTables, BillsToFollowUpByReturnDate)
{
    // With neither bound the condition is empty whatever the day count.
    EXPECT_EQ(ReturnDateCondition("E.D", std::nullopt, std::nullopt, false, 10), "");
    // The day count is taken off the given date: 30/04 minus 10 days gives 20/04.
    EXPECT_EQ(ReturnDateCondition("E.D", DateSerial(2026, 4, 30), std::nullopt, false, 10), "(E.D >= #04/20/2026#)");
    // With 0 days the date stays as given, and a lone upper bound gives "<=".
    EXPECT_EQ(ReturnDateCondition("E.D", std::nullopt, DateSerial(2026, 4, 30), false, 0), "(E.D <= #04/30/2026#)");
    // Equal bounds collapse to "=" after both are shifted: 30/04 - 10 = 20/04.
    EXPECT_EQ(ReturnDateCondition("E.D", DateSerial(2026, 4, 30), DateSerial(2026, 4, 30), false, 10), "(E.D = #04/20/2026#)");
    // Month dates cover their months; swapped dates are put in order.
    EXPECT_EQ(ReturnDateCondition("E.D", DateSerial(2026, 5, 1), DateSerial(2026, 4, 1), true, 0),
              "(E.D between #04/01/2026# AND #05/31/2026#)");

    // Shifted back 10 days, 25/04 to 30/04 becomes 15/04 to 20/04; among the customer rows with
    // option 2, only row 3 comes out.
    SelectionInput in;
    in.from = DateSerial(2026, 4, 25);
    in.to = DateSerial(2026, 4, 30);
    in.returnDays = 10;
    EXPECT_EQ(keys({ EditionKind::Effet, "C", 2 }, in), "3");
}

} // namespace
