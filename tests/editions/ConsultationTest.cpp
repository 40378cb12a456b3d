// The account statement on a small company: its query, the balance brought forward and the
// row amounts add up to the balance at the end date, with and without a filter.
#include "editions/Consultation.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace fo::editions;
using fo::vb::Currency;
using fo::vb::DateSerial;
using fo::vb::Variant;

Currency money(double units)
{
    return Currency::fromDouble(units);
}

class ConsultationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("cons.mdb"));
        db->Execute("CREATE TABLE Echeance (NumEch LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), Provapp TEXT(1), "
                    "provFic TEXT(1), Refdoc TEXT(20), Libelle TEXT(50), CodeDevise TEXT(3), DateE DATETIME, DateP DATETIME, "
                    "Journal TEXT(5), Modep TEXT(1), MontantDev CURRENCY, MontantInteret CURRENCY, MontantRglDev CURRENCY)");
        db->Execute("CREATE TABLE Reglement (NumRgl LONG, TypeTiers TEXT(1), Code TEXT(8), Compte TEXT(9), Provapp TEXT(1), "
                    "provFic TEXT(1), Refdoc TEXT(20), Libelle TEXT(60), CodeDevise TEXT(3), DateE DATETIME, DateR DATETIME, "
                    "Journal TEXT(5), Modep TEXT(1), MontantDev CURRENCY, MontantPointe CURRENCY, typeecart TEXT(1), "
                    "Cheque TEXT(20), FlAcompte BIT, FlRembourse BIT, FlImpaye BIT)");
        db->Execute("CREATE TABLE Lien (NumRgl LONG, NumEch LONG, MontantRgl CURRENCY, MontantEch CURRENCY)");
        // NumEch, type, code, currency, DateE, DateP, amount, interest, settled
        const char* ech[] = {
            "1, 'C', 'DUPONT', '411DUP', 'E', #02/10/2026#, #02/10/2026#, 1000, 0, 1000", // before the period
            "2, 'C', 'DUPONT', '411DUP', 'E', #03/05/2026#, #03/05/2026#, 500, 20, 300",
            "3, 'C', 'DUPONT', '411DUP', 'E', #04/15/2026#, #04/15/2026#, 200, 0, 0", // after it
            "4, 'C', 'DUPONT', '411DUP', 'USD', #03/20/2026#, #03/20/2026#, 100, 0, 100", // in dollars
            "5, 'F', 'ACME', '401ACME', 'E', #03/12/2026#, #03/12/2026#, 700, 0, 0",
        };
        for (const char* row : ech)
            db->Execute(QString("INSERT INTO Echeance (NumEch, TypeTiers, Code, Compte, CodeDevise, DateE, DateP, MontantDev, "
                                "MontantInteret, MontantRglDev) VALUES (%1)")
                            .arg(row));
        db->Execute("UPDATE Echeance SET Provapp = '', provFic = 'F', Refdoc = 'FA' & NumEch, Libelle = 'Facture', "
                    "Journal = 'VT', Modep = 'C'");
        // NumRgl, type, code, DateE, DateR, amount, difference kind, cheque, down payment, unpaid
        const char* rgl[] = {
            "1, 'C', 'DUPONT', '411DUP', #02/20/2026#, #02/20/2026#, 1000, '', '', 0, 0",
            "2, 'C', 'DUPONT', '411DUP', #03/10/2026#, #03/10/2026#, 290, 'E', '', 0, 0", // 10 of discount
            "3, 'C', 'DUPONT', '411DUP', #03/12/2026#, #03/12/2026#, 150, '', 'X1', 0, 0", // not matched
            "4, 'C', 'DUPONT', '411DUP', #03/15/2026#, #03/15/2026#, 400, '', '', -1, 0", // down payment
            "5, 'C', 'DUPONT', '411DUP', #03/25/2026#, #03/25/2026#, 95, '', '', 0, 0", // the dollars, rate moved
            "6, 'C', 'DUPONT', '411DUP', #03/18/2026#, #03/18/2026#, 250, '', '', 0, -1", // unpaid
            "7, 'C', 'DUPONT', '411DUP', #02/05/2026#, #02/05/2026#, 100, '', '', 0, 0",
            "8, 'F', 'ACME', '401ACME', #02/25/2026#, #02/25/2026#, 200, '', '', 0, 0",
            "9, 'C', 'DUPONT', '411DUP', #04/10/2026#, #04/10/2026#, 500, '', '', 0, 0", // after the period, partly linked
        };
        for (const char* row : rgl)
            db->Execute(QString("INSERT INTO Reglement (NumRgl, TypeTiers, Code, Compte, DateE, DateR, MontantDev, typeecart, "
                                "Cheque, FlAcompte, FlImpaye) VALUES (%1)")
                            .arg(row));
        db->Execute("UPDATE Reglement SET Provapp = '', provFic = 'R', Refdoc = 'RG' & NumRgl, Libelle = 'Règlement', "
                    "CodeDevise = 'E', Journal = 'BQ', Modep = 'C', MontantPointe = 0, FlRembourse = 0");
        db->Execute("INSERT INTO Lien VALUES (1, 1, 1000, 1000)");
        db->Execute("INSERT INTO Lien VALUES (2, 2, 290, 300)");
        db->Execute("INSERT INTO Lien VALUES (5, 4, 95, 100)");
        db->Execute("INSERT INTO Lien VALUES (9, 3, 200, 200)");

        ConsultationServices s;
        s.database = db;
        s.companyCurrency = "E";
        // A dollar is worth 0,90 until 21/03/2026 and 1 afterwards.
        s.convert = [](Currency amount, const Variant& date, const QString& from, const QString& to, const QString&) {
            const double dollar = date.toDate() < DateSerial(2026, 3, 22) ? 0.9 : 1.0;
            if (from == "USD" && to == "E")
                return (amount * dollar).round(2);
            if (from == "E" && to == "USD")
                return (amount / dollar).round(2);
            return amount;
        };
        s.today = [] { return DateSerial(2026, 6, 1); };
        s.listField = [this](const QString& list, const QString& field) -> std::optional<Variant> {
            if (list.compare("Mvt", Qt::CaseInsensitive) != 0)
                return std::nullopt;
            auto it = scriptRow.find(field.toUpper());
            return it == scriptRow.end() ? std::nullopt : std::optional(it->second);
        };
        cons = std::make_unique<Consultation>(s);
        criteria.from = DateSerial(2026, 3, 1);
        criteria.to = DateSerial(2026, 3, 31);
    }

    struct Row {
        QString key, code, compte;
        Currency debit, credit;
    };
    std::vector<Row> statement(bool separate)
    {
        cons->setCriteria(criteria);
        std::vector<Row> rows;
        auto rs = db->OpenRecordset(StatementQuery(criteria, separate, "Code, DateP, NumEch"), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            rows.push_back({ rs->value("NumEch").toString(), rs->value("Code").toString(), rs->value("Compte").toString(),
                             rs->value("Debit").toCurrency(), rs->value("Credit").toCurrency() });
        return rows;
    }
    QString keys(const std::vector<Row>& rows)
    {
        QStringList out;
        for (const Row& r : rows)
            out << r.key.simplified();
        return out.join(',');
    }

    // The workspace keeps a database attached until it is closed: each test leaves none behind.
    void TearDown() override
    {
        if (db)
            db->Close();
    }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
    std::unique_ptr<Consultation> cons;
    ConsultationCriteria criteria;
    std::map<QString, Variant> scriptRow;
};

TEST_F(ConsultationTest, TheStatementQueryListsThePeriodWithItsAmounts)
{
    const std::vector<Row> rows = statement(false);
    // Down payment and unpaid payment come twice; the due dates outside the period not at all.
    EXPECT_EQ(keys(rows), "E 2,R 2,R 3,A 4,R 4,A 6,R 6,E 4,R 5");
    std::map<QString, std::pair<Currency, Currency>> amounts;
    for (const Row& r : rows)
        amounts[r.key.simplified()] = { r.debit, r.credit };
    EXPECT_EQ(amounts["E 2"], std::pair(money(520), Currency()));
    // The settlement difference is part of the payment's credit; an unmatched payment keeps its amount.
    EXPECT_EQ(amounts["R 2"], std::pair(Currency(), money(300)));
    EXPECT_EQ(amounts["R 3"], std::pair(Currency(), money(150)));
    EXPECT_EQ(amounts["A 4"], std::pair(money(400), Currency()));
    EXPECT_EQ(amounts["R 4"], std::pair(Currency(), money(400)));

    // Differences apart: the payment at face value and a line for its difference.
    const std::vector<Row> separate = statement(true);
    EXPECT_EQ(keys(separate), "E 2,C 2,R 2,R 3,A 4,R 4,A 6,R 6,E 4,R 5");
    for (const Row& r : separate) {
        if (r.key.simplified() == "R 2") {
            EXPECT_EQ(r.credit, money(290));
        }
        if (r.key.simplified() == "C 2") {
            EXPECT_EQ(r.credit, money(10));
        }
    }

    // Criteria reach the query quoted; a sort text is optional.
    criteria.tiers = "O'BRIEN";
    EXPECT_TRUE(statement(false).empty());
    EXPECT_FALSE(StatementQuery(criteria, false).contains("ORDER BY"));
    EXPECT_TRUE(StatementQuery(criteria, false, "Code").endsWith(" ORDER BY Code"));
    criteria.tiers = "Tout";
    criteria.mode = "V";
    EXPECT_TRUE(statement(false).empty());
}

TEST_F(ConsultationTest, BroughtForwardPlusMovementsIsTheBalanceAtTheEndDate)
{
    struct Case {
        const char* name;
        bool separate;
        const char* filter;
        const char* type;
        double broughtForward, debits, credits, balance;
    } cases[] = {
        { "ledger", false, "", "C", -100, 1260, 1190, -30 },
        { "differences apart", true, "", "C", -100, 1260, 1190, -30 },
        // The filtered-out payment is neither in the period nor in the balances.
        { "filter", false, "Reglement.Cheque <> 'X1'", "C", -100, 1260, 1040, 120 },
        { "filter, differences apart", true, "Reglement.Cheque <> 'X1'", "C", -100, 1260, 1040, 120 },
        { "supplier", false, "", "F", 200, 0, 700, -500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        criteria.filterWhere = c.filter;
        criteria.typeTiers = c.type;
        cons->setCriteria(criteria);
        cons->beginRun();
        std::vector<fo::vb::Variant> args { Variant(c.separate ? "GDLBM" : "GDL") };
        cons->command(args);
        const std::vector<Row> rows = statement(c.separate);
        ASSERT_FALSE(rows.empty());
        scriptRow = { { "CODE", Variant(rows.front().code) }, { "COMPTE", Variant(rows.front().compte) } };
        args = { Variant("SOLDEANTERIEUR"), Variant("Mvt") };
        const Currency before = cons->command(args).toCurrency();
        EXPECT_TRUE(cons->ledgerMode());
        Currency debits, credits;
        for (const Row& r : rows) {
            scriptRow["NUMECH"] = Variant(r.key);
            debits += cons->rubric(44, cons->rowKey(Variant())).value().toCurrency();
            credits += cons->rubric(45, cons->rowKey(Variant())).value().toCurrency();
        }
        args = { Variant("SOLDETOTAL") };
        const Currency total = cons->command(args).toCurrency();
        EXPECT_EQ(before, money(c.broughtForward));
        EXPECT_EQ(debits, money(c.debits));
        EXPECT_EQ(credits, money(c.credits));
        EXPECT_EQ(total, money(c.balance));
        EXPECT_EQ(before + debits - credits, total);
    }
}

// A payment with a settlement difference that came back unpaid, or a down payment with one: its
// second line takes back what its payment line and its difference line gave, as the query's own
// columns say, so the statement still adds up to the balance with the differences apart.
TEST_F(ConsultationTest, TheSecondLineOfAPaymentWithADifferenceTakesItAllBack)
{
    for (const char* flag : { "FlImpaye", "FlAcompte" }) {
        SCOPED_TRACE(flag);
        db->Execute("DELETE FROM Reglement WHERE NumRgl = 10");
        db->Execute("DELETE FROM Lien WHERE NumRgl = 10");
        db->Execute(QString("INSERT INTO Reglement (NumRgl, TypeTiers, Code, Compte, Provapp, provFic, Refdoc, Libelle, "
                            "CodeDevise, DateE, DateR, Journal, Modep, MontantDev, MontantPointe, typeecart, Cheque, "
                            "FlAcompte, FlRembourse, FlImpaye) VALUES (10, 'C', 'DUPONT', '411DUP', '', 'R', 'RG10', "
                            "'Règlement', 'E', #03/22/2026#, #03/22/2026#, 'BQ', 'C', 250, 0, 'E', '', 0, 0, 0)"));
        db->Execute(QString("UPDATE Reglement SET %1 = -1 WHERE NumRgl = 10").arg(flag));
        db->Execute("INSERT INTO Lien VALUES (10, 3, 250, 260)");
        cons->setCriteria(criteria);
        cons->beginRun();
        std::vector<fo::vb::Variant> args { Variant("GDLBM") };
        cons->command(args);
        scriptRow = { { "CODE", Variant("DUPONT") }, { "COMPTE", Variant("411DUP") } };
        args = { Variant("SOLDEANTERIEUR"), Variant("Mvt") };
        const Currency before = cons->command(args).toCurrency();
        Currency debits, credits;
        std::map<QString, std::pair<Currency, Currency>> stored, printed;
        for (const Row& r : statement(true)) {
            if (r.code != "DUPONT")
                continue;
            const QString key = r.key.simplified();
            stored[key] = { r.debit, r.credit };
            printed[key] = { cons->rubric(44, r.key).value().toCurrency(), cons->rubric(45, r.key).value().toCurrency() };
            debits += printed[key].first;
            credits += printed[key].second;
        }
        args = { Variant("SOLDETOTAL") };
        EXPECT_EQ(before + debits - credits, cons->command(args).toCurrency());
        EXPECT_EQ(printed["R 10"], std::pair(Currency(), money(250)));
        EXPECT_EQ(printed["C 10"], std::pair(Currency(), money(10)));
        EXPECT_EQ(printed["A 10"], std::pair(money(260), Currency()));
        EXPECT_EQ(printed["A 10"], stored["A 10"]);
    }
}

// With the differences apart, rubrics 46 and 47 give what the debit and credit columns printed
// since they were last read, customers and suppliers alike.
TEST_F(ConsultationTest, RunningTotalsAreThoseOfTheirColumns)
{
    for (const char* type : { "C", "F" }) {
        SCOPED_TRACE(type);
        criteria.typeTiers = type;
        cons->setCriteria(criteria);
        cons->beginRun();
        std::vector<fo::vb::Variant> args { Variant("GDLBM") };
        cons->command(args);
        const std::vector<Row> rows = statement(true);
        ASSERT_FALSE(rows.empty());
        cons->SoldeAnterieur(rows.front().code, rows.front().compte);
        Currency debits, credits;
        for (const Row& r : rows) {
            debits += cons->rubric(44, r.key).value().toCurrency();
            credits += cons->rubric(45, r.key).value().toCurrency();
        }
        EXPECT_FALSE(debits.isZero() && credits.isZero());
        EXPECT_EQ(cons->rubric(46, "").value().toCurrency(), debits);
        EXPECT_EQ(cons->rubric(47, "").value().toCurrency(), credits);
        EXPECT_EQ(cons->rubric(46, "").value().toCurrency(), Currency());
    }
}

TEST_F(ConsultationTest, LedgerValuesOfEachKindOfRow)
{
    cons->setCriteria(criteria);
    std::vector<fo::vb::Variant> gdl { Variant("GDL") };
    cons->command(gdl);
    struct Case {
        const char* key;
        double debit, credit;
    } cases[] = {
        { "E 2", 520, 0 }, // with its interest
        { "E 4", 90, 0 }, // dollars at the due date's rate
        { "R 5", 0, 90 }, // the conversion difference clears the due date
        { "R 2", 0, 300 }, // the discount with the payment
        { "A 4", 400, 0 },
        { "E 999", 0, 0 }, // a row no longer there
        { "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cons->rubric(44, c.key).value().toCurrency(), money(c.debit));
        EXPECT_EQ(cons->rubric(45, c.key).value().toCurrency(), money(c.credit));
    }
    EXPECT_FALSE(cons->rubric(32, "E 2").has_value());
    EXPECT_EQ(ParseRowKey("R 12")->number, 12);
    EXPECT_FALSE(ParseRowKey("X 1"));
}

TEST_F(ConsultationTest, GroupsOfEstok)
{
    cons->setCriteria(criteria);
    cons->beginRun();
    scriptRow["NUMECH"] = Variant("E 2");
    // The first row starts the first group.
    EXPECT_FALSE(cons->Estok("DUPONT", money(520), Currency(), "E", "", false));
    scriptRow["NUMECH"] = Variant("R 3");
    EXPECT_FALSE(cons->Estok("DUPONT", Currency(), money(150), "E", "", false));
    scriptRow["NUMECH"] = Variant("R 2");
    // A linked payment counts by its links: the due date's 300, discount included.
    EXPECT_FALSE(cons->Estok("DUPONT", Currency(), money(300), "E", "", false));
    EXPECT_EQ(cons->groupDebit(), money(520));
    EXPECT_EQ(cons->groupCredit(), money(450));
    EXPECT_EQ(cons->debitBalance(), money(70));
    EXPECT_EQ(cons->creditBalance(), Currency());
    EXPECT_EQ(cons->rubric(44, "").value().toCurrency(), money(520));
    EXPECT_EQ(cons->rubric(46, "").value().toCurrency(), money(70));

    // A new third party: True without counting, then its group starts on the same row.
    scriptRow["NUMECH"] = Variant("E 5");
    EXPECT_TRUE(cons->Estok("MARTIN", Currency(), money(80), "E", "", false));
    EXPECT_EQ(cons->groupDebit(), money(520));
    EXPECT_FALSE(cons->Estok("MARTIN", Currency(), money(80), "E", "", false));
    EXPECT_EQ(cons->groupDebit(), Currency());
    EXPECT_EQ(cons->creditBalance(), money(80));
    EXPECT_EQ(cons->debitBalance(), Currency());

    // By currency: the group key holds the currency, amounts stay as given.
    std::vector<fo::vb::Variant> args { Variant("ESTOKDEVISE"), Variant("MARTIN"), Variant(money(10)), Variant(Currency()), Variant("USD") };
    EXPECT_TRUE(cons->command(args).toBool());
    EXPECT_FALSE(cons->command(args).toBool());
    EXPECT_EQ(cons->groupDebit(), money(10));

    // A payment linked for part of it counts whole.
    scriptRow["NUMECH"] = Variant("R 9");
    EXPECT_TRUE(cons->Estok("DUPONT", Currency(), money(500), "E", "", false));
    EXPECT_FALSE(cons->Estok("DUPONT", Currency(), money(500), "E", "", false));
    EXPECT_EQ(cons->groupCredit(), money(500));
}

TEST_F(ConsultationTest, ModesAndTheirEnd)
{
    std::vector<fo::vb::Variant> args { Variant("GDLBM") };
    cons->command(args);
    EXPECT_TRUE(cons->separateDifferences());
    EXPECT_FALSE(cons->ledgerMode());
    args = { Variant("MYSQL") };
    cons->setCriteria(criteria);
    EXPECT_TRUE(cons->command(args).toString().contains("'C' & Str(Reglement.NumRgl)"));
    cons->documentEnd();
    EXPECT_FALSE(cons->separateDifferences());
    args = { Variant("GDL") };
    cons->command(args);
    EXPECT_TRUE(cons->ledgerMode());
    cons->beginRun();
    EXPECT_FALSE(cons->ledgerMode());
    args = { Variant("INCONNU") };
    EXPECT_TRUE(cons->command(args).isEmpty());
    // A code or an account with a quote stays a value.
    EXPECT_EQ(cons->SoldeAnterieur("O'BRIEN", "411'X"), Currency());
    EXPECT_EQ(cons->soldeTotal(), Currency());
}

} // namespace
