// Automatic matching of a new payment over a real company database: the cases as one table, the
// currencies crossing, references holding quotes, and what is never written.
#include "receivables/PointageAuto.h"

#include "ReceivablesFixture.h"
#include "receivables/ClsReg.h"
#include "receivables/Currencies.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include "platform/dao/Connection.h"
#include "platform/dao/EngineFunctions.h"
#include "support/QueryPlans.h"

#include <sqlite3.h>
#include <array>
#include <map>
#include <random>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Every test gets its own temporary folder and a company database created there. Preferences set
// in one test therefore never reach another.
class PointageAutoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    // Sum of the amounts of every due date added through due(). It is a starting figure for the
    // invariants and is reset by tests that clear the tables.
    Currency opening;

    void SetUp() override
    {
        // The services and the default currencies must be in place before any payment. The Franc
        // is created at FrancsPerEuro, under which the tests expect 655.96 francs to settle 100
        // euros.
        InstallReceivablesServices();
        CurrencyTables tables(data.db);
        CreateDefaultCurrencies(tables, FrancsPerEuro);
    }

    // Adds a due date and moves its DateE into February 2026, before the 1 March date every
    // payment carries. Day 5 is padded to "05", giving #2026-02-05#. The returned NumEch is how
    // the tests look up settled amounts.
    qint32 due(const char* amount, int dayOfFebruary, const QString& refdoc = QStringLiteral("F1"),
        const QString& devise = QStringLiteral("E"), const QString& code = QStringLiteral("CLI1"))
    {
        const Currency a = cur(amount);
        opening += a;
        const qint32 n = data.addDueDate(code, a, refdoc, devise);
        data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #2026-02-%1# WHERE NumEch = %2")
                             .arg(dayOfFebruary, 2, 10, QLatin1Char('0'))
                             .arg(n));
        return n;
    }

    // Writes a customer payment with Maj(true) and returns its NumRgl; a later test shows
    // Maj(false) writing no links. EXPECT rather than ASSERT is used because gtest's ASSERT macros
    // only work in functions returning void, so a failed Init still goes on to the write.
    qint32 pay(ClsReg& reg, const char* amount, const QString& refdoc = QStringLiteral("F1"),
        const QString& devise = QStringLiteral("E"))
    {
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVRefDoc(refdoc);
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(devise);
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur(amount));
        EXPECT_EQ(reg.Maj(true), fo::business::MajWritten) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    // "rgl/ech" of each link of the payment, in the order of the due dates.
    QString linksOf(qint32 numRgl)
    {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT MontantRgl, MontantECh FROM Lien WHERE NumRgl = %1 ORDER BY NumEch").arg(numRgl),
            fo::dao::dbOpenSnapshot);
        QStringList out;
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(0).toCurrency().toString() + QLatin1Char('/') + rs->value(1).toCurrency().toString();
        // Commas become dots, so the expected strings read the same whatever decimal separator
        // Currency::toString gives.
        return out.join(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    }
};

} // namespace

TEST_F(PointageAutoTest, CasesOfTheMatching)
{
    struct Due {
        const char* amount;
        int day;
    };
    struct Case {
        const char* name;
        std::vector<Due> dues;
        const char* payment;
        const char* tolerance;
        const char* complete;
        const char* links;
        const char* matched;
        std::vector<const char*> settled;
        const char* typeEcart;
    };
    // Each row gives the due dates as amount and February day, then the payment, the POINTOLE and
    // POINT100 preferences, the links in date order, the amount matched, each due date's settled
    // amount in the order added, and the difference type. Worked for "the tolerance serves the
    // first due date only": 98 lies outside 100 ± 1 and is linked whole, leaving 2. The band then
    // shrinks to exactly 2, so the 3 gets 2/2 and not 2/3.
    const Case cases[] = {
        { "two due dates settle the payment", { { "60", 5 }, { "40", 9 } }, "100", "", "", "60/60 40/40", "100",
            { "60", "40" }, "" },
        { "the earlier due date comes first whatever its number", { { "50", 9 }, { "60", 5 } }, "100", "", "",
            "60/60 40/40", "100", { "40", "60" }, "" },
        { "a partial link alone is rolled back", { { "60", 5 } }, "100", "", "", "", "0", { "0" }, "" },
        { "complete matches only", { { "60", 5 }, { "40", 9 } }, "100", "", "O", "", "0", { "0", "0" }, "" },
        { "within the tolerance", { { "100.50", 5 } }, "100", "1", "", "100/100.5", "100", { "100.5" }, "E" },
        { "a larger due date stays open", { { "150", 5 } }, "100", "", "", "100/100", "100", { "100" }, "" },
        { "the tolerance serves the first due date only", { { "98", 5 }, { "3", 9 } }, "100", "1", "",
            "98/98 2/2", "100", { "98", "2" }, "" },
        { "the tolerance as text with a comma", { { "100.40", 5 } }, "100", "0,5", "O", "100/100.4", "100",
            { "100.4" }, "E" },
        { "a tolerance that is no number counts as 0", { { "100.40", 5 } }, "100", "abc", "O", "", "0", { "0" },
            "" },
        { "a negative tolerance is the same band", { { "99.50", 5 } }, "100", "-1", "O", "100/99.5", "100",
            { "99.5" }, "E" },
        // A negative payment mirrors a positive one: never more than a due date asks.
        { "a negative payment settles its negative due dates in turn", { { "-60", 5 }, { "-40", 9 } }, "-100", "",
            "", "-60/-60 -40/-40", "-100", { "-60", "-40" }, "" },
        { "a larger negative due date stays open", { { "-150", 5 } }, "-100", "", "", "-100/-100", "-100",
            { "-100" }, "" },
        { "a negative partial link alone is rolled back", { { "-60", 5 } }, "-100", "", "", "", "0", { "0" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Links go first since they refer to both payments and due dates. Every case starts from
        // empty tables, while the three preferences below are overwritten each time.
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        data.prefs[QStringLiteral("POINTOLE")] = QString::fromLatin1(c.tolerance);
        data.prefs[QStringLiteral("POINT100")] = QString::fromLatin1(c.complete);
        // "E" is the difference type the tolerance cases expect back in VTypeEcart.
        data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
        std::vector<qint32> numbers;
        for (const Due& d : c.dues)
            numbers.push_back(due(d.amount, d.day));
        ClsReg reg;
        const qint32 num = pay(reg, c.payment);
        // c.settled must hold one amount per due date, taken by index in the order due() added
        // them.
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(data.settled(numbers[i]), cur(c.settled[i])) << i;
        QString ordered;
        {
            // Ordered by the due dates' DateE, not by NumEch as linksOf is. So "the earlier due
            // date comes first" lists the 60 of day 5 before the 40 taken from the 50 of day 9,
            // even though the 50 was added first.
            auto rs = data.db->OpenRecordset(QStringLiteral("SELECT MontantRgl, MontantECh FROM Lien, Echeance "
                                                            "WHERE Lien.NumEch = Echeance.NumEch AND NumRgl = %1 "
                                                            "ORDER BY Echeance.DateE")
                                                 .arg(num),
                fo::dao::dbOpenSnapshot);
            QStringList out;
            for (; !rs->isEOF(); rs->MoveNext())
                out << rs->value(0).toCurrency().toString() + QLatin1Char('/')
                        + rs->value(1).toCurrency().toString();
            ordered = out.join(QLatin1Char(' '));
        }
        EXPECT_EQ(ordered.replace(QLatin1Char(','), QLatin1Char('.')), QString::fromLatin1(c.links));
        EXPECT_EQ(data.matched(num), cur(c.matched));
        // The payment object must report the same matched amount the database holds for it.
        EXPECT_EQ(reg.vMtPointe(), cur(c.matched));
        EXPECT_EQ(reg.VTypeEcart(), QString::fromLatin1(c.typeEcart));
        // No transaction may be left open, including in the cases whose partial links were rolled
        // back.
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

TEST_F(PointageAutoTest, OverpaymentAsThePreferredTypeIsNeverGivenByAMatch)
{
    // "Trop perçu" stands for a refund note only its own choice in the spreading window makes:
    // given by a match, the difference would be booked neither as a profit nor as a refund.
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("T");
    data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("1");
    // Both 100 and 101 lie within 1 of 100.50, one short by 0.50 and one over by 0.50. Each
    // settles the due date whole and gets "P", not the preferred "T".
    for (const char* paid : { "100", "101" }) {
        SCOPED_TRACE(paid);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        const qint32 owed = due("100.50", 5);
        ClsReg reg;
        pay(reg, paid);
        EXPECT_EQ(data.settled(owed), cur("100.5"));
        EXPECT_EQ(reg.VTypeEcart(), QStringLiteral("P"));
    }
}

TEST_F(PointageAutoTest, CandidatesOfTheSameThirdPartyDocumentAndCurrencyOnly)
{
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
    // Each of the first three differs from the payment in one key: third party, document or
    // currency. mine has the latest date of all, so only the key filter can make it the one
    // settled.
    const qint32 other = due("100", 1, QStringLiteral("F1"), QStringLiteral("E"), QStringLiteral("CLI2"));
    const qint32 otherDoc = due("100", 2, QStringLiteral("F2"));
    const qint32 dollars = due("100", 3, QStringLiteral("F1"), QStringLiteral("USD"));
    const qint32 mine = due("100", 4);
    ClsReg reg;
    const qint32 num = pay(reg, "100");
    EXPECT_EQ(linksOf(num), QStringLiteral("100/100"));
    EXPECT_EQ(data.settled(mine), cur("100"));
    for (qint32 n : { other, otherDoc, dollars })
        EXPECT_EQ(data.settled(n), cur("0"));

    // "T": every document of the third party.
    data.prefs[QStringLiteral("POINTOPT")] = QStringLiteral("T");
    ClsReg second;
    // No due date has the document "AUTRE". Across documents the only candidate left is otherDoc,
    // the one open Euro due date of CLI1: mine is settled, dollars is in USD and other belongs to
    // CLI2.
    const qint32 num2 = pay(second, "100", QStringLiteral("AUTRE"));
    EXPECT_EQ(linksOf(num2), QStringLiteral("100/100"));
    EXPECT_EQ(data.settled(otherDoc), cur("100"));
}

TEST_F(PointageAutoTest, AReferenceHoldingAQuoteIsThatReferenceOnly)
{
    const qint32 plain = due("50", 1, QStringLiteral("F"));
    // The reference holds quotes and an OR. If it reached the statement as text rather than as a
    // value, the condition would hold for every row, and plain, the earlier one, would be settled.
    const qint32 quoted = due("50", 2, QStringLiteral("F' OR 'x'='x"));
    ClsReg reg;
    const qint32 num = pay(reg, "50", QStringLiteral("F' OR 'x'='x"));
    EXPECT_EQ(linksOf(num), QStringLiteral("50/50"));
    EXPECT_EQ(data.settled(quoted), cur("50"));
    EXPECT_EQ(data.settled(plain), cur("0"));
}

TEST_F(PointageAutoTest, NothingLeftToMatchLeavesTheMatchedAmount)
{
    due("100", 1);
    ClsReg reg;
    const qint32 num = pay(reg, "100");
    ASSERT_EQ(reg.vMtPointe(), cur("100"));
    // PointageAuto takes the number by reference, hence a copy. The second run finds the only due
    // date already settled and must neither add a link nor change vMtPointe.
    qint32 n = num;
    PointageAuto(reg, n);
    EXPECT_EQ(reg.vMtPointe(), cur("100"));
    EXPECT_EQ(linksOf(num), QStringLiteral("100/100"));
}

TEST_F(PointageAutoTest, LessThanHalfACentOpenNeverMakesAZeroLink)
{
    // 0.004 is open in the table but below half a cent. It has the earlier date, so a matching
    // that did not pass over it would write a zero link before the 30.
    const qint32 crumb = due("0.004", 1);
    const qint32 real = due("30", 2);
    ClsReg reg;
    const qint32 num = pay(reg, "30");
    EXPECT_EQ(linksOf(num), QStringLiteral("30/30"));
    EXPECT_EQ(data.settled(crumb), cur("0"));
    EXPECT_EQ(data.settled(real), cur("30"));
    // Checks the whole Lien table for a zero on either side, not just this payment's rows.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE MontantRgl = 0 OR MontantECh = 0")), 0);
}

TEST_F(PointageAutoTest, FrancAndEuroCrossAtThePaymentDate)
{
    // A Franc payment on a Euro due date.
    const qint32 euro = due("100", 1, QStringLiteral("F1"), QStringLiteral("E"));
    ClsReg francs;
    // At the rate of the default currencies, 655.96 francs are the 100 euros asked. The link
    // carries 655.96 on the payment's side and 100 on the due date's, and the due date is settled
    // whole.
    const qint32 n1 = pay(francs, "655.96", QStringLiteral("F1"), QStringLiteral("F"));
    EXPECT_EQ(linksOf(n1), QStringLiteral("655.96/100"));
    EXPECT_EQ(data.settled(euro), cur("100"));

    // A Euro payment on a Franc due date, partly: the due date's side converted back.
    const qint32 franc = due("1311.91", 2, QStringLiteral("F2"), QStringLiteral("F"));
    ClsReg euros;
    const qint32 n2 = pay(euros, "100", QStringLiteral("F2"), QStringLiteral("E"));
    EXPECT_EQ(linksOf(n2), QStringLiteral("100/655.96"));
    EXPECT_EQ(data.settled(franc), cur("655.96"));
    EXPECT_EQ(data.transactions->depth(), 0);
}

// A payment prepared from one due date settles that one, not the earlier one of its document;
// a payment of an accounting origin looks its due dates up by account, not by code.
TEST_F(PointageAutoTest, TargetDueDateAndAccountChooseTheCandidates)
{
    const qint32 earlier = due("100", 1);
    const qint32 later = due("100", 2);
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    // InitEch fills the payment from the due date; no code or amount is set here, yet 100 ends up
    // settled. targetDueDate holds later as the one to settle, so the earlier due date of the same
    // document is passed over.
    ASSERT_TRUE(reg.InitEch(later));
    ASSERT_EQ(reg.targetDueDate(), later);
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    ASSERT_EQ(reg.Maj(true), fo::business::MajWritten) << reg.Erreur().toStdString();
    EXPECT_EQ(data.settled(later), cur("100"));
    EXPECT_EQ(data.settled(earlier), cur("0"));

    // byAccount has another code, CLI7, but account 411A. otherAccount has the payment's code CLI1
    // but account 411B.
    const qint32 byAccount = due("40", 3, QStringLiteral("F9"), QStringLiteral("E"), QStringLiteral("CLI7"));
    const qint32 otherAccount = due("40", 4, QStringLiteral("F9"), QStringLiteral("E"), QStringLiteral("CLI1"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Compte = '411A' WHERE NumEch = %1").arg(byAccount));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Compte = '411B' WHERE NumEch = %1").arg(otherAccount));
    ClsReg accounting;
    ASSERT_TRUE(accounting.Init(0, keys));
    accounting.setVCode(QStringLiteral("CLI1"));
    accounting.setVCompte(QStringLiteral("411A"));
    // With VProvApp "C" the settled due date is the one on 411A. The code CLI1 the payment also
    // carries decides nothing here.
    accounting.setVProvApp(QStringLiteral("C"));
    accounting.setVRefDoc(QStringLiteral("F9"));
    accounting.setVModeP(QStringLiteral("V"));
    accounting.setVJournal(QStringLiteral("BQ1"));
    accounting.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    accounting.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    accounting.setVMtDev(cur("40"));
    ASSERT_EQ(accounting.Maj(true), fo::business::MajWritten) << accounting.Erreur().toStdString();
    EXPECT_EQ(data.settled(byAccount), cur("40"));
    EXPECT_EQ(data.settled(otherAccount), cur("0"));
}

// Every shape of the candidates' query with a currency of its own: a dollar payment taken from one
// due date settles that one, by code or by account, by document or across documents, and one not
// taken from a due date settles the earliest of its currency.
TEST_F(PointageAutoTest, ADollarPaymentOfEveryShapeSettlesItsOwnDueDate)
{
    qint32 entry = 0;
    for (const char* across : { "", "T" }) {
        for (const char* application : { "G", "C" }) {
            SCOPED_TRACE(std::string(across) + application);
            data.prefs[QStringLiteral("POINTOPT")] = QString::fromLatin1(across);
            // Each of the four runs gets its own code and account, e.g. "CLUTC" and "411CLUTC", so
            // due dates left by earlier runs are never candidates.
            const QString code = QStringLiteral("CLU%1%2").arg(QLatin1String(across), QLatin1String(application));
            const QString account = QStringLiteral("411") + code;
            const qint32 euro = due("70", 1, QStringLiteral("D1"), QStringLiteral("E"), code);
            // earlier and later share document and currency and differ only by date. Taken from
            // later, the payment must pass over earlier.
            const qint32 earlier = due("70", 2, QStringLiteral("D1"), QStringLiteral("USD"), code);
            const qint32 later = due("70", 3, QStringLiteral("D1"), QStringLiteral("USD"), code);
            const qint32 otherDoc = due("70", 4, QStringLiteral("D2"), QStringLiteral("USD"), code);
            data.db->Execute(QStringLiteral("UPDATE Echeance SET Compte = '%1' WHERE Code = '%2'").arg(account, code));
            ClsReg taken;
            taken.SetMessage(false);
            PaymentKeys keys;
            keys.typeTiers = QStringLiteral("C");
            ASSERT_TRUE(taken.Init(0, keys));
            ASSERT_TRUE(taken.InitEch(later));
            // The currency comes from the due date through InitEch, as no currency setter is
            // called for this payment.
            ASSERT_EQ(taken.vCodeDev(), QStringLiteral("USD"));
            taken.setVProvApp(QString::fromLatin1(application));
            // Each payment gets its own entry number, counted across all four runs.
            taken.setVNumEcr(++entry);
            taken.setVModeP(QStringLiteral("V"));
            taken.setVJournal(QStringLiteral("BQ1"));
            taken.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
            taken.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
            ASSERT_EQ(taken.Maj(true), fo::business::MajWritten) << taken.Erreur().toStdString();
            EXPECT_EQ(linksOf(taken.vNumRgl()), QStringLiteral("70/70"));
            EXPECT_EQ(data.settled(later), cur("70"));

            ClsReg plain;
            plain.SetMessage(false);
            ASSERT_TRUE(plain.Init(0, keys));
            plain.setVCode(code);
            plain.setVCompte(account);
            plain.setVProvApp(QString::fromLatin1(application));
            plain.setVNumEcr(++entry);
            plain.setVRefDoc(QStringLiteral("D2"));
            plain.setVModeP(QStringLiteral("V"));
            plain.setVJournal(QStringLiteral("BQ1"));
            plain.setVCodeDev(QStringLiteral("USD"));
            plain.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
            plain.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
            // By now later is settled, so the open dollar candidates are earlier (day 2, D1) and
            // otherDoc (day 4, D2). euro stays out of every shape by its currency.
            plain.setVMtDev(cur("70"));
            ASSERT_EQ(plain.Maj(true), fo::business::MajWritten) << plain.Erreur().toStdString();
            EXPECT_EQ(linksOf(plain.vNumRgl()), QStringLiteral("70/70"));
            // Across documents the earliest dollar due date, else the payment's own document's.
            EXPECT_EQ(data.settled(*across ? earlier : otherDoc), cur("70"));
            EXPECT_EQ(data.settled(*across ? otherDoc : earlier), cur("0"));
            EXPECT_EQ(data.settled(euro), cur("0"));
        }
    }
    // Checked once after all four runs, each of which wrote two payments.
    EXPECT_EQ(data.transactions->depth(), 0);
}

// The plans of what matching prepared: with the third party's few due dates among many others, a
// statement that reads a whole table makes every payment slower as the company grows.
TEST_F(PointageAutoTest, MatchingNeverReadsAWholeTable)
{
    // Each mode writes a payment, so that both shapes of the candidates' statements are prepared
    // on the connection before the plans are read.
    for (const char* mode : { "", "T" }) {
        data.prefs[QStringLiteral("POINTOPT")] = QString::fromLatin1(mode);
        due("100", 1, QStringLiteral("F1"));
        due("100", 2, QStringLiteral("F2"));
        ClsReg reg;
        pay(reg, "150", QStringLiteral("F1"));
    }
    sqlite3* db = data.db->connection().handle();
    int checked = 0;
    // sqlite3_next_stmt walks the statements still prepared on the connection. Only statements
    // kept prepared after the payments are checked.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        const QString sql = QString::fromUtf8(sqlite3_sql(s));
        // A table recordset's first row by rowid reads one row.
        if (!sql.contains(QLatin1String("Echeance"), Qt::CaseInsensitive) || sql.endsWith(QLatin1String("LIMIT 1")))
            continue;
        sqlite3_stmt* plan = nullptr;
        // EXPLAIN QUERY PLAN prepares the same text without running it. Column 3 of each plan row
        // holds the step's detail text.
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).toUtf8().constData(), -1, &plan, nullptr),
            SQLITE_OK)
            << sql.toStdString();
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
            // Narrowed to a kind of third party only is the whole ledger too.
            const bool wholeTable = detail.startsWith(QLatin1String("SCAN"))
                || detail.endsWith(QLatin1String("(TypeTiers=?)"));
            // A step over a constant row reads no table, so it is let through whatever else its
            // text says.
            EXPECT_FALSE(wholeTable && !detail.contains(QLatin1String("CONSTANT ROW")))
                << detail.toStdString() << "\n  in " << sql.toStdString();
        }
        sqlite3_finalize(plan);
        ++checked;
    }
    // At least one statement must have been examined, so the test cannot pass with nothing looked
    // at.
    EXPECT_GT(checked, 0);
}

// Another station changed the file's indexes while this one kept the company open: one whose
// program states the condition otherwise made it again its own way, or one that rebuilt the table
// could not make it again. Trusting what it read at the opening, this station would read every
// customer's due dates for each payment.
TEST_F(PointageAutoTest, IndexesChangedByAnotherStationAreSeenAtTheNextPayment)
{
    data.prefs[QStringLiteral("POINTOPT")] = QStringLiteral("T");
    const qint32 model = due("10", 1, QStringLiteral("M"));
    sqlite3* db = data.db->connection().handle();
    // 2000 copies of the model spread over 40 codes, each copy with its own reference. A plan
    // reading the whole ledger would read far more rows than CLI1's.
    ASSERT_EQ(fotest::AddCopies(db, "Echeance", "NumEch", model, 2000, { "Code", "Refdoc" },
                  { "printf('CLI%d', i % 40)", "printf('D%05d', i)" }),
        QString());
    ASSERT_TRUE(data.db->hasSpeedIndex(QStringLiteral("Echeance"), QStringLiteral("OpenByCode")));
    // The first statement makes the index again under the same name with other columns and its
    // condition written another way. The second drops it. Each runs in turn from another
    // connection.
    const QString otherStations[] = {
        QStringLiteral("DROP INDEX \"__fo_sx_Echeance_OpenByCode\"; CREATE INDEX \"__fo_sx_Echeance_OpenByCode\" ON "
                       "\"Echeance\"(\"TypeTiers\", \"Code\", \"Refdoc\") WHERE (\"MontantDev\" - \"montantRglDev\") <> 0"),
        QStringLiteral("DROP INDEX \"__fo_sx_Echeance_OpenByCode\""),
    };
    for (const QString& other : otherStations) {
        SCOPED_TRACE(other.toStdString());
        {
            sqlite3* station = nullptr;
            // A second connection on the same file stands for the other station. The engine
            // functions are registered on it before the statement runs, as the program does on its
            // own connection.
            ASSERT_EQ(sqlite3_open(data.db->Name().toUtf8().constData(), &station), SQLITE_OK);
            fo::dao::registerEngineFunctions(station);
            EXPECT_EQ(fotest::Exec(station, other), QString());
            sqlite3_close(station);
        }
        ClsReg reg;
        // Records the statements run on this station's connection between here and stop().
        fotest::StatementTrace trace(db);
        pay(reg, "10", QStringLiteral("AUTRE"));
        trace.stop();
        EXPECT_EQ(reg.vMtPointe(), cur("10"));
        int candidates = 0;
        // The candidates' statement is recognised by its selected columns. Exactly one must run
        // per payment, and its plan must read no whole ledger whether the index was changed or
        // dropped.
        for (const QString& sql : trace.order)
            if (sql.contains(QLatin1String("\"Echeance\".\"DateE\", \"Echeance\".\"NumEch\""))) {
                ++candidates;
                EXPECT_EQ(fotest::WholeLedgerReads(db, sql).join(QStringLiteral("; ")).toStdString(), "") << sql.toStdString();
            }
        EXPECT_EQ(candidates, 1);
    }
}

TEST_F(PointageAutoTest, ARestReachedPastTheFirstRowsReadIsMatchedAndTheLaterOnesLeftOpen)
{
    // Candidates are read as the plan needs them, the first rows in one go: the 90th lies past them.
    std::vector<qint32> dues;
    // Five due dates of 1 per day over days 1 to 24, added in date order, so the matching's order
    // is also the order of their numbers.
    for (int i = 0; i < 120; ++i)
        dues.push_back(due("1", 1 + i / 5));
    ClsReg reg;
    const qint32 num = pay(reg, "90");
    EXPECT_EQ(reg.vMtPointe(), cur("90"));
    auto count = data.db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(num), fo::dao::dbOpenSnapshot);
    // 90 links of 1 each. The loop below expects the first 90 due dates settled and the last 30
    // untouched.
    EXPECT_EQ(count->value(0).toLong(), 90);
    for (size_t i = 0; i < dues.size(); ++i)
        EXPECT_EQ(data.settled(dues[i]), cur(i < 90 ? "1" : "0")) << "due date " << i;
}

// A first reading that spreads the payment without reaching its rest is started over whole: the
// rest it left (2) is no bound of the next reading, whose first due date of 2 is no match within
// the tolerance for the payment of 7.
TEST_F(PointageAutoTest, AReadingStartedOverKeepsNoBoundOfTheOneBefore)
{
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
    // Worked: the rest of 7 takes 2, then 1, 1 and 1, leaving 2; the 5 covers that rest and gets
    // 2/2. The 7 matched has no difference, hence no difference type.
    for (const char* amount : { "2", "1", "1", "1", "5" })
        due(amount, 1);
    ClsReg reg;
    const qint32 num = pay(reg, "7");
    EXPECT_EQ(linksOf(num).toStdString(), "2/2 1/1 1/1 1/1 2/2");
    EXPECT_EQ(reg.vMtPointe(), cur("7"));
    EXPECT_TRUE(reg.VTypeEcart().isEmpty());
}

// Only complete matches: the one due date equal to the payment lies past the first candidates read,
// by reference and across documents.
TEST_F(PointageAutoTest, ACompleteMatchPastTheFirstCandidatesIsFound)
{
    // Found among the first few candidates read, among more, or only once all of them are read.
    for (const int before : { 3, 11, 40 })
    for (const char* mode : { "", "T" }) {
        // The 5 has day 28, later than every 1, so it is always the last candidate. With complete
        // matches only, each 1 is passed over. mode is streamed onto each check because the trace
        // names only before.
        SCOPED_TRACE(before);
        data.prefs[QStringLiteral("POINTOPT")] = QString::fromLatin1(mode);
        data.prefs[QStringLiteral("POINT100")] = QStringLiteral("O");
        for (int i = 0; i < before; ++i)
            due("1", 1 + i % 28);
        const qint32 exact = due("5", 28);
        ClsReg reg;
        const qint32 num = pay(reg, "5");
        EXPECT_EQ(reg.vMtPointe(), cur("5")) << mode;
        EXPECT_EQ(linksOf(num), QStringLiteral("5/5")) << mode;
        EXPECT_EQ(data.settled(exact), cur("5")) << mode;
        // Cleared at the end of each pass, so the next one starts from empty tables.
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
    }
}

// Across documents on a company of some thousands of due dates: the third party's open due dates
// are walked in the matching's order, never all of them read and sorted, by code or by account.
TEST_F(PointageAutoTest, AcrossDocumentsTheOpenDueDatesAreWalkedInOrderNotSorted)
{
    data.prefs[QStringLiteral("POINTOPT")] = QStringLiteral("T");
    const qint32 model = due("10", 1, QStringLiteral("M"));
    sqlite3* db = data.db->connection().handle();
    // 4000 copies over 40 codes and 40 accounts, half of them with 10 already settled. Only a few
    // hundred belong to CLI1, out of thousands in the table.
    ASSERT_EQ(fotest::AddCopies(db, "Echeance", "NumEch", model, 4000, { "Code", "Compte", "Refdoc", "montantRglDev" },
                  { "printf('CLI%d', i % 40)", "printf('411%d', i % 40)", "printf('D%05d', i)",
                      "CASE WHEN i % 2 = 0 THEN 10 ELSE 0 END" }),
        QString());
    for (const char* application : { "G", "C" }) {
        SCOPED_TRACE(application);
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        // printf('411%d', i % 40) gives 4111 to the copies with i % 40 = 1, the same copies whose
        // code is CLI1. Both keys therefore select the same due dates.
        reg.setVCompte(QStringLiteral("4111"));
        reg.setVProvApp(QString::fromLatin1(application));
        reg.setVRefDoc(QStringLiteral("AUTRE"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur("15"));
        fotest::StatementTrace trace(db);
        ASSERT_EQ(reg.Maj(true), fo::business::MajWritten) << reg.Erreur().toStdString();
        trace.stop();
        EXPECT_EQ(reg.vMtPointe(), cur("15"));
        QString candidates;
        // The last statement holding these columns is taken as the candidates' one.
        for (const QString& sql : trace.order)
            if (sql.contains(QLatin1String("\"Echeance\".\"Refdoc\", \"Echeance\".\"DateE\"")))
                candidates = sql;
        ASSERT_FALSE(candidates.isEmpty());
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + candidates).toUtf8().constData(), -1, &plan, nullptr), SQLITE_OK);
        QStringList steps;
        while (sqlite3_step(plan) == SQLITE_ROW)
            steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
        // "C" must walk the account index and "G" the code index, each narrowed by the kind of
        // third party and the key.
        const QString walk = *application == 'C' ? QStringLiteral("USING COVERING INDEX __fo_sx_Echeance_OpenByAccount (TypeTiers=? AND Compte=?)")
                                                 : QStringLiteral("USING COVERING INDEX __fo_sx_Echeance_OpenByCode (TypeTiers=? AND Code=?)");
        // A single plan step means the rows come straight from the covering index in its order. A
        // sort for ORDER BY would add a step of its own.
        ASSERT_EQ(steps.size(), 1) << steps.join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(steps[0].endsWith(walk)) << steps[0].toStdString() << "\n  in " << candidates.toStdString();
    }
}

// The walk gives the rows of the sort, in its order: references equal but for their case, none at
// all or empty, equal dates and none, each payment spread over them one after the other, across
// documents and by reference.
TEST_F(PointageAutoTest, TheWalkMakesTheLinksTheSortMade)
{
    struct Due {
        const char* refdoc; // nullptr: Null
        int day; // 0: no date
        const char* amount;
    };
    // References differing only by case, Null and empty references, and some missing dates. due()
    // gets "X" and day 1, and the updates below put the Nulls in.
    const Due dues[] = { { "b", 3, "7" }, { "B", 3, "5" }, { "a", 2, "4" }, { nullptr, 5, "6" }, { "", 1, "3" },
        { "A", 2, "9" }, { "b", 0, "2" }, { "C", 1, "8" }, { "a", 2, "1" }, { "", 0, "4" }, { nullptr, 0, "2.5" },
        { "c", 1, "3" } };
    for (const Due& d : dues) {
        const qint32 n = due(d.amount, d.day ? d.day : 1, d.refdoc ? QString::fromLatin1(d.refdoc) : QStringLiteral("X"));
        if (!d.refdoc)
            data.db->Execute(QStringLiteral("UPDATE Echeance SET Refdoc = Null WHERE NumEch = %1").arg(n));
        if (!d.day)
            data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = Null WHERE NumEch = %1").arg(n));
    }
    // Runs ten payments across documents, then the same ten by reference, the references cycling
    // a, B, "", c. After each mode it removes payments and links and sets every settled amount
    // back to 0, so each mode and each run starts from the same rows.
    auto payments = [&] {
        QStringList links;
        for (const char* mode : { "T", "" }) {
            data.prefs[QStringLiteral("POINTOPT")] = QString::fromLatin1(mode);
            int i = 0;
            for (const char* amount : { "4", "3.5", "6", "0.5", "9", "2", "7.5", "5", "1", "4" }) {
                ClsReg reg;
                links << linksOf(pay(reg, amount, QString::fromLatin1(std::array { "a", "B", "", "c" }[size_t(i++ % 4)])));
            }
            data.db->Execute(QStringLiteral("DELETE FROM Lien"));
            data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
            data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 0"));
        }
        return links;
    };
    ASSERT_TRUE(data.db->hasSpeedIndex(QStringLiteral("Echeance"), QStringLiteral("OpenByCode")));
    const QStringList walked = payments();
    // Dropping the index and refreshing sends the next run to the sort, over the same due dates
    // and the same payments.
    data.db->connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_Echeance_OpenByCode\"").arg(data.db->schema()));
    data.db->refresh();
    ASSERT_FALSE(data.db->hasSpeedIndex(QStringLiteral("Echeance"), QStringLiteral("OpenByCode")));
    const QStringList sorted = payments();
    EXPECT_EQ(walked.join(QStringLiteral(" | ")).toStdString(), sorted.join(QStringLiteral(" | ")).toStdString());
    // Two modes of ten payments each.
    EXPECT_EQ(walked.size(), 20);
}

// The write posts the payment with the difference of the links its matching wrote, each side of
// a link across currencies at its own rate (the balance is kept in euros); a matching that does
// not tell what it wrote has its links read back.
TEST_F(PointageAutoTest, ThePostingCountsTheDifferenceOfTheLinksTheMatchingWrote)
{
    // posted is the balance EuroPosting must hold: the due date's side of the link in euros,
    // negated. That is -100.5 for 100/100.5 and -100 for 656 francs on 100 euros.
    struct Case {
        const char* name;
        const char* due;
        const char* dueDevise;
        const char* payment;
        const char* devise;
        bool untold;
        const char* links;
        const char* posted;
    };
    const Case cases[] = {
        { "within the tolerance", "100.50", "E", "100", "E", false, "100/100.5", "-100.5" },
        { "a Franc payment on a Euro due date", "100", "E", "656", "F", false, "656/100", "-100" },
        { "written by a matching that does not tell", "100.50", "E", "100", "E", true, "100/100.5", "-100.5" },
    };
    data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("1");
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
    fotest::EuroPosting inEuro;
    // inEuro takes the place of data.posting for the rest of this test.
    fotest::ScopedPosting installed(inEuro, data.posting);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        inEuro.balance = {};
        const qint32 numEch = due(c.due, 1, QStringLiteral("F1"), QString::fromLatin1(c.dueDevise));
        if (c.untold) {
            // This replacement writes the link and the settled amount itself and sets the
            // difference type, but leaves the payment's matched amount alone. The write must read
            // the link back to find 100 matched and post -100.5.
            receivablesServices().pointageAuto = [&](ClsReg& payment, qint32 numRgl) {
                data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) "
                                                "VALUES (%1, %2, 100, 100.5)").arg(numRgl).arg(numEch));
                data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 100.5 WHERE NumEch = %1").arg(numEch));
                payment.setVTypeEcart(QStringLiteral("E"));
            };
        }
        ClsReg reg;
        const qint32 num = pay(reg, c.payment, QStringLiteral("F1"), QString::fromLatin1(c.devise));
        // The replacement captures numEch of this pass by reference, so it is cleared before the
        // pass ends.
        receivablesServices().pointageAuto = nullptr;
        EXPECT_EQ(linksOf(num), QString::fromLatin1(c.links));
        EXPECT_EQ(data.matched(num), cur(c.payment));
        EXPECT_EQ(reg.vMtPointe(), cur(c.payment));
        EXPECT_EQ(inEuro.balance, cur(c.posted));
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

// The same walk on a company drawn at random: accented and case-only references, codes and
// accounts, Euro, Franc and other currencies, interest and Null, partly settled due dates, the
// tolerance and complete matches only. A company whose file has the indexes and one whose file
// lacks them must make the same links, payment after payment.
namespace {

QStringList drawnCompanyLinks(bool walked)
{
    // Every call builds its own company in a fresh folder, so the run with indexes and the run
    // without start from the same rows.
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    InstallReceivablesServices();
    {
        CurrencyTables tables(data.db);
        CreateDefaultCurrencies(tables, FrancsPerEuro);
    }
    // Fixed seed, and no draw depends on a result. Both calls therefore make the same due dates
    // and the same payments, and only the links may differ.
    std::mt19937 draw(7);
    auto one = [&](int n) { return int(draw() % unsigned(n)); };
    // nullptr stands for a Null reference. Such due dates are added with "X" and then set to Null
    // below.
    const std::array<const char*, 10> refs { "a", "A", "\xc3\xa9", "\xc3\x89", "e", "", nullptr, "b", "ab", "a b" };
    const std::array<const char*, 4> currencies { "E", "F", "USD", "e" };
    const std::array<const char*, 3> codes { "CLI1", "cli1", "CLI2" };
    for (int i = 0; i < 100; ++i) {
        const char* ref = refs[size_t(one(10))];
        const qint32 n = data.addDueDate(QString::fromLatin1(codes[size_t(one(3))]), Currency::fromUnits(1 + one(50)),
            ref ? QString::fromUtf8(ref) : QStringLiteral("X"), QString::fromLatin1(currencies[size_t(one(4))]));
        const int day = one(6), interest = one(4);
        // A braced list evaluates its elements in order, so the draws come in a fixed order.
        // Interest: a draw of 0 gives Null, 1 gives 1.5, 2 or 3 give 0. montantRglDev is 0 two
        // times in three, otherwise 0, 1 or 2.
        QStringList set { day ? QStringLiteral("DateE = #2026-02-0%1#").arg(day) : QStringLiteral("DateE = Null"),
            QStringLiteral("Compte = '411%1'").arg(one(2)),
            interest ? QStringLiteral("MontantInteret = %1").arg(interest == 1 ? "1.5" : "0") : QStringLiteral("MontantInteret = Null"),
            QStringLiteral("montantRglDev = %1").arg(one(3) ? 0 : one(3)) };
        if (!ref)
            set << QStringLiteral("Refdoc = Null");
        data.db->Execute(QStringLiteral("UPDATE Echeance SET %1 WHERE NumEch = %2").arg(set.join(QStringLiteral(", "))).arg(n));
    }
    if (!walked) {
        // Both indexes go, so every payment in this run takes the sorted reading. refresh makes
        // the database see that, as the check below confirms.
        data.db->connection().exec(QStringLiteral("DROP INDEX %1.\"__fo_sx_Echeance_OpenByCode\"; DROP INDEX %1.\"__fo_sx_Echeance_OpenByAccount\"")
                                       .arg(data.db->schema()));
        data.db->refresh();
    }
    EXPECT_EQ(data.db->hasSpeedIndex(QStringLiteral("Echeance"), QStringLiteral("OpenByCode")), walked);
    QStringList out;
    for (int p = 0; p < 60; ++p) {
        data.prefs[QStringLiteral("POINTOPT")] = one(2) ? QStringLiteral("T") : QString();
        data.prefs[QStringLiteral("POINT100")] = one(3) ? QString() : QStringLiteral("O");
        data.prefs[QStringLiteral("POINTOLE")] = one(3) ? QString() : QStringLiteral("1");
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode(QString::fromLatin1(codes[size_t(one(3))]));
        reg.setVCompte(QStringLiteral("411%1").arg(one(2)));
        reg.setVProvApp(one(3) ? QStringLiteral("G") : QStringLiteral("C"));
        const char* ref = refs[size_t(one(10))];
        reg.setVRefDoc(ref ? QString::fromUtf8(ref) : QString());
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        // Payments use only E or F, while due dates also carry USD and "e".
        reg.setVCodeDev(QString::fromLatin1(currencies[size_t(one(2))]));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(Currency::fromUnits(1 + one(80)));
        EXPECT_EQ(reg.Maj(true), fo::business::MajWritten) << reg.Erreur().toStdString();
        auto links = data.db->OpenRecordset(
            QStringLiteral("SELECT NumEch, MontantRgl, MontantECh FROM Lien WHERE NumRgl = %1 ORDER BY NumEch").arg(reg.vNumRgl()),
            fo::dao::dbOpenSnapshot);
        // Each line is the payment number, then NumEch=rgl/ech for each link. An unmatched payment
        // gives just "n:".
        QString line = QString::number(reg.vNumRgl()) + QLatin1Char(':');
        for (; !links->isEOF(); links->MoveNext())
            line += QStringLiteral(" %1=%2/%3")
                        .arg(links->value(0).toLong())
                        .arg(links->value(1).toCurrency().toString(), links->value(2).toCurrency().toString());
        out << line;
    }
    return out;
}

} // namespace

TEST(PointageAutoWalkTest, ADrawnCompanyGetsTheLinksOfTheSort)
{
    const QStringList walked = drawnCompanyLinks(true);
    EXPECT_EQ(walked.join(QLatin1Char('\n')).toStdString(), drawnCompanyLinks(false).join(QLatin1Char('\n')).toStdString());
    // More than 20 lines hold a link, so the comparison is not made over unmatched payments alone.
    EXPECT_GT(walked.filter(QStringLiteral("=")).size(), 20) << "payments matched";
}

// A cash-desk receipt other than cash is matched after its write: the payment stores what its links
// hold and the balance takes the difference they make, as a payment matched in its own write.
TEST_F(PointageAutoTest, ACashDeskReceiptMatchedAfterItsWriteStoresWhatItsLinksHold)
{
    struct Case {
        const char* name;
        const char* due;
        const char* links;
        const char* matched;
        const char* typeEcart;
        const char* complete;
    };
    // Worked: 100 on 100.50 lies within 1, so even with complete matches only it gets 100/100.5
    // and "E". 150 takes 100 and stays open. 60 with complete matches only is neither equal to 100
    // nor within 1, so no link is made and nothing matched.
    const Case cases[] = {
        { "within the tolerance", "100.50", "100/100.5", "100", "E", "O" },
        { "spread over the due date", "150", "100/100", "100", "", "" },
        { "nothing to match", "60", "", "0", "", "O" },
    };
    data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("1");
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        data.posting.balance = {};
        // The posting's balance and opening start from zero, so the invariants see only this
        // case's due date.
        opening = {};
        data.prefs[QStringLiteral("POINT100")] = QString::fromLatin1(c.complete);
        due(c.due, 1);
        ClsReg reg;
        PaymentKeys keys;
        keys.provApp = QStringLiteral("S");
        keys.provFic = QStringLiteral("X");
        keys.typeTiers = QStringLiteral("C");
        keys.numGest = QStringLiteral("TK12");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVRefDoc(QStringLiteral("F1"));
        reg.setVModeP(QStringLiteral("C"));
        reg.setVJournal(QStringLiteral("CA1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur("100"));
        // Ecrit writes the receipt; the links it has afterwards are checked below.
        ASSERT_TRUE(reg.Ecrit()) << reg.Erreur().toStdString();
        const qint32 num = reg.vNumRgl();
        EXPECT_EQ(linksOf(num), QString::fromLatin1(c.links));
        EXPECT_EQ(data.matched(num), cur(c.matched));
        EXPECT_EQ(reg.vMtPointe(), cur(c.matched));
        auto stored = data.db->OpenRecordset(
            QStringLiteral("SELECT typeecart FROM Reglement WHERE NumRgl = %1").arg(num), fo::dao::dbOpenSnapshot);
        // A Null difference type reads as empty, matching the cases with no difference.
        EXPECT_EQ(stored->value(0).isNull() ? QString() : stored->value(0).toString(), QString::fromLatin1(c.typeEcart));
        // The recordset is released before the invariants read the same tables.
        stored.reset();
        EXPECT_EQ(data.invariants(opening), QString());
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

// The due dates are written from the amounts the candidates' query read: a row changed since then
// is read again and settled from what it holds, or refused, never overwritten nor settled beyond
// what it now asks.
TEST_F(PointageAutoTest, ADueDateChangedSinceItWasReadIsSettledFromWhatItHolds)
{
    // Delegates to EcheanceSettlement. SettleKnown first runs the case's change on the row, so the
    // amounts the matching read no longer agree with the row it settles.
    struct ChangedFirst final : DueDateSettlement {
        fo::dao::Database* db = nullptr;
        const char* change = "";
        DueDateState Load(qint32 numEch) override { return EcheanceSettlement().Load(numEch); }
        bool AddSettled(qint32 numEch, Currency delta, DueDateState* after) override
        {
            return EcheanceSettlement().AddSettled(numEch, delta, after);
        }
        Settled SettleKnown(qint32 numEch, const DueDateState& known, Currency delta) override
        {
            db->Execute(QStringLiteral("UPDATE Echeance SET %1 WHERE NumEch = %2").arg(QLatin1String(change)).arg(numEch));
            return EcheanceSettlement().SettleKnown(numEch, known, delta);
        }
    } changed;
    changed.db = data.db.get();
    // Installed for this test only and removed at its end, since changed lives in this function's
    // frame.
    setDueDateSettlement(&changed);
    struct Case {
        const char* change; // by another hand, after the candidates were read
        const char* interest; // of the due date of 100, before
        const char* payment;
        const char* link;
        const char* settled;
    };
    // Refused, the matching is undone, the change made inside it too.
    const Case cases[] = {
        { "montantRglDev = montantRglDev", "0", "60", "60/60", "60" },
        { "montantRglDev = montantRglDev + 15", "0", "60", "60/60", "75" },
        { "montantRglDev = montantRglDev + 50", "0", "60", "", "0" },
        { "montantRglDev = Null", "0", "60", "60/60", "60" },
        { "MontantDev = 50", "0", "60", "", "0" },
        { "MontantInteret = 0", "20", "110", "", "0" },
        { "MontantInteret = 30", "20", "110", "110/110", "110" },
    };
    // Worked, with what a due date asks taken as MontantDev + MontantInteret − montantRglDev. "+
    // 15" leaves 85 ≥ 60, so 75 is settled. "+ 50" leaves 50 < 60, refused. Interest 20 → 30
    // raises 120 to 130 ≥ 110; 20 → 0 drops it to 100 < 110. A Null settled amount counts as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        changed.change = c.change;
        // One document per case, "K0", "K1" and so on, so due dates of earlier cases are never
        // candidates.
        const QString ref = QStringLiteral("K") + QString::number(&c - cases);
        const qint32 n = due("100", 1, ref);
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantInteret = %1 WHERE NumEch = %2").arg(QLatin1String(c.interest)).arg(n));
        ClsReg reg;
        const qint32 num = pay(reg, c.payment, ref);
        EXPECT_EQ(linksOf(num), QLatin1String(c.link));
        EXPECT_EQ(data.settled(n), cur(c.settled));
        // The matched amount is the whole payment when a link stays, 0 otherwise.
        EXPECT_EQ(data.matched(num), cur(*c.link ? c.payment : "0"));
    }
    setDueDateSettlement(nullptr);
}

// Settling from the amounts read gives what reading the row again gives, refusals included: the
// same rows, one settled each way.
TEST_F(PointageAutoTest, SettlingFromTheAmountsReadEqualsReadingTheRowAgain)
{
    struct Case {
        const char* dev;
        const char* interest; // nullptr: Null
        const char* settled;
        const char* delta;
    };
    const Case cases[] = {
        { "100", "0", "90", "10" },
        { "100", "0", "90", "20" }, // beyond what it asks
        { "100", "10", "90", "20" },
        { "100", nullptr, "0", "60" },
        { "100.0049", "0", "0.0049", "100" },
        { "33.3333", "0", "0", "33.33" },
        { "-100", "0", "-90", "-20" },
        { "-100", "0", "0", "-20" },
    };
    EcheanceSettlement settlement;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dev) + " " + (c.interest ? c.interest : "Null") + " " + c.settled + " " + c.delta);
        // Two rows holding the same amounts, one for each way of settling.
        qint32 rows[2];
        for (qint32& n : rows) {
            n = due("1", 1);
            // PARAMETERS declares typed parameters, bound in order from the list. Interest is
            // bound as Null when the case has none.
            data.db->Execute(QStringLiteral("PARAMETERS [d] Currency, [i] Currency, [s] Currency, [n] Long;\r\n"
                                            "UPDATE Echeance SET MontantDev = [d], MontantInteret = [i], montantRglDev = [s] "
                                            "WHERE NumEch = [n]"),
                { Variant(cur(c.dev)), c.interest ? Variant(cur(c.interest)) : Variant::null(), Variant(cur(c.settled)), Variant(n) });
        }
        // One row is settled from the state read here, the other by SettleIfFound, which reads its
        // row itself. The result and the settled amount must agree.
        const DueDateState known = settlement.Load(rows[0]);
        const auto fromKnown = settlement.SettleKnown(rows[0], known, cur(c.delta));
        const auto fromRow = settlement.SettleIfFound(rows[1], cur(c.delta));
        EXPECT_EQ(int(fromKnown), int(fromRow));
        EXPECT_EQ(data.settled(rows[0]), data.settled(rows[1]));
    }
}

// Called on a payment that already holds a link to one of its candidates: that link stays as it
// is and is not counted again, the others are written.
TEST_F(PointageAutoTest, ALinkThePaymentHoldsAlreadyIsKeptAndNotCounted)
{
    const qint32 held = due("100", 1);
    const qint32 other = due("40", 5);
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVRefDoc(QStringLiteral("F1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur("100"));
    // Maj(false) writes the payment without matching, as the empty links confirm.
    ASSERT_EQ(reg.Maj(false), fo::business::MajWritten) << reg.Erreur().toStdString();
    qint32 num = reg.vNumRgl();
    ASSERT_EQ(linksOf(num), QString());
    // A link of 40 to held, with held's settled amount raised to 40 alongside, as if it had been
    // matched before.
    data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, %2, 40, 40)").arg(num).arg(held));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 40 WHERE NumEch = %1").arg(held));
    PointageAuto(reg, num);
    // held keeps 40/40 and its settled 40, not raised. other gets a new 40/40, and only that link
    // is in vMtPointe.
    EXPECT_EQ(linksOf(num), QStringLiteral("40/40 40/40"));
    EXPECT_EQ(data.settled(held), cur("40"));
    EXPECT_EQ(data.settled(other), cur("40"));
    EXPECT_EQ(reg.vMtPointe(), cur("40"));
}

// The candidates are read a few at a time: the links must be those a reading of all of them in
// the matching's order makes, whether the payment is spread over few due dates or over more than
// any first reading holds, with credit notes, negative payments, the tolerance and complete
// matches only, by reference and across documents.
TEST_F(PointageAutoTest, TheLinksAreThoseOfAReadingOfAllTheCandidates)
{
    std::mt19937 draw(11);
    auto one = [&](int n) { return int(draw() % unsigned(n)); };
    const int decimals = fo::business::recordServices().CompanyDecimals();
    for (int i = 0; i < 500; ++i) {
        // Nine due dates in ten are positive; the tenth is negative, a credit note.
        const int cents = one(10) ? 50 + one(250) : -(50 + one(200));
        // Added at 0 and given its amount by the update. One in five also gets a third of it
        // already settled, the division truncating toward zero.
        const qint32 n = due("0", 1 + one(5), one(4) ? QStringLiteral("F1") : QStringLiteral("F2"));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantDev = %1, montantRglDev = %2 WHERE NumEch = %3")
                             .arg(Currency::fromRaw(cents * 100LL).toDouble())
                             .arg(one(5) ? 0.0 : Currency::fromRaw((cents / 3) * 100LL).toDouble())
                             .arg(n));
    }
    int matched = 0, overMany = 0;
    for (int p = 0; p < 60; ++p) {
        const bool across = one(2);
        const bool completeOnly = !one(4);
        const QString ref = one(4) ? QStringLiteral("F1") : QStringLiteral("F2");
        // The tolerance is 0.3 one time in three, otherwise none.
        const Currency tolerance = one(3) ? Currency() : cur("0.3");
        data.prefs[QStringLiteral("POINTOPT")] = across ? QStringLiteral("T") : QString();
        data.prefs[QStringLiteral("POINT100")] = completeOnly ? QStringLiteral("O") : QString();
        data.prefs[QStringLiteral("POINTOLE")] = tolerance.isZero() ? QString() : QStringLiteral("0.3");
        // Spread over a few due dates or over many; now and then a negative one.
        const int cents = one(8) ? (one(4) ? 100 + one(1400) : 4000 + one(5000)) : -(100 + one(500));
        const Currency amount = Currency::fromRaw(cents * 100LL);

        // The plan of a reading of all the candidates, in the matching's order.
        auto all = data.db->OpenRecordset(
            QStringLiteral("SELECT NumEch, MontantDev, MontantInteret, montantRglDev FROM Echeance WHERE TypeTiers = 'C' "
                           "AND Code = 'CLI1' AND (MontantDev + MontantInteret - montantRglDev) <> 0%1 "
                           "ORDER BY Refdoc, DateE, NumEch")
                .arg(across ? QString() : QStringLiteral(" AND Refdoc = '%1'").arg(ref)),
            fo::dao::dbOpenSnapshot);
        // Read before the payment is written, so this model sees what earlier payments settled.
        // Null amounts count as 0.
        auto money = [&](int field) { return all->value(field).isNull() ? Currency() : all->value(field).toCurrency(); };
        // low and high bound the tolerance band around the whole payment. After the first partial
        // link both collapse to the rest, so the band serves the first due date only.
        Currency rest = amount, low = rest - tolerance, high = rest + tolerance;
        std::map<qint32, QString> expected;
        int candidates = 0;
        for (; !rest.isZero() && !all->isEOF(); all->MoveNext()) {
            ++candidates;
            const Currency remaining = RemainingDue(money(1), money(2), money(3), decimals);
            // A due date asking nothing at the company's decimals gets no link.
            if (remaining.isZero())
                continue;
            const qint32 numEch = all->value(0).toLong();
            auto link = [&](Currency rgl, Currency ech) { expected[numEch] = rgl.toString() + QLatin1Char('/') + ech.toString(); };
            // Equal to the rest or within the band: one link closes the payment. E.g. a rest of 10
            // with tolerance 0.3 takes a due date of 10.20 as 10/10.2.
            if (remaining == rest || (remaining >= low && remaining <= high)) {
                link(rest, remaining);
                rest = {};
            } else if (!completeOnly) {
                // Sign-aware: a due date at least as large as the rest (for a negative payment, at
                // least as negative) takes just the rest.
                if (rest.isNegative() ? remaining <= rest : remaining >= rest) {
                    link(rest, rest);
                    rest = {};
                } else {
                    link(remaining, remaining);
                    rest = rest - remaining;
                    // Worked: a payment of 10 linking 4 leaves a rest of 6, and from then on only
                    // a due date of exactly 6, or one that covers it, closes the payment.
                    low = high = rest;
                }
            }
        }
        // A rest left over means the matching rolls everything back, so no link is expected.
        if (!rest.isZero())
            expected.clear();
        QStringList want;
        for (const auto& [numEch, text] : expected)
            want << QString::number(numEch) + QLatin1Char('=') + text;

        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVRefDoc(ref);
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(amount);
        ASSERT_EQ(reg.Maj(true), fo::business::MajWritten) << reg.Erreur().toStdString();
        auto links = data.db->OpenRecordset(
            QStringLiteral("SELECT NumEch, MontantRgl, MontantECh FROM Lien WHERE NumRgl = %1 ORDER BY NumEch").arg(reg.vNumRgl()),
            fo::dao::dbOpenSnapshot);
        QStringList got;
        for (; !links->isEOF(); links->MoveNext())
            got << QStringLiteral("%1=%2/%3").arg(links->value(0).toLong()).arg(links->value(1).toCurrency().toString(),
                links->value(2).toCurrency().toString());
        EXPECT_EQ(got.join(QLatin1Char(' ')).toStdString(), want.join(QLatin1Char(' ')).toStdString())
            << "payment " << p << " of " << amount.toString().toStdString() << (across ? " across" : " by reference")
            << (completeOnly ? " complete only" : "");
        // All or nothing: either the whole payment is matched or none of it.
        EXPECT_EQ(reg.vMtPointe(), expected.empty() ? Currency() : amount);
        matched += !expected.empty();
        // candidates counts the rows the model read before the rest reached zero.
        overMany += !expected.empty() && candidates > 32;
    }
    EXPECT_GT(matched, 20);
    EXPECT_GT(overMany, 3) << "payments spread past the first readings";
}

// Every column of the payments, links and due dates a seeded run of payments leaves, in both
// matching modes, as SQLite stores them (the moment of the last change left out): a change
// that spares the payment path work must store the same rows, versions and counters included.
namespace {

QString storedRows(fo::dao::Database& db)
{
    sqlite3* handle = db.connection().handle();
    QString out;
    for (const char* table : { "Reglement", "Lien", "Echeance" }) {
        sqlite3_stmt* s = nullptr;
        // Rows in rowid order, so two dumps compare row for row.
        const QByteArray sql = "SELECT * FROM " + db.schema().toUtf8() + ".\"" + table + "\" ORDER BY rowid";
        // On a prepare failure the error message is returned instead, so the hash matches no
        // expected value.
        if (sqlite3_prepare_v2(handle, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(handle));
        out += QLatin1String(table) + QLatin1Char('\n');
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // The balance figure, the cash-desk raise and a bounce's refund came after the rows
                // were taken: the rows are what they were.
                const char* name = sqlite3_column_name(s, c);
                if (qstricmp(name, "datedermodif") == 0 || qstricmp(name, "MontantSolde") == 0
                    || qstricmp(name, "DateSolde") == 0 || qstricmp(name, "MontantHausse") == 0
                    || qstricmp(name, "MontantTropPercu") == 0)
                    continue;
                // A type letter comes before each value, so 1 stored as an integer and 1.0 stored
                // as a real differ. Reals are printed to 17 significant digits, enough to tell any
                // two doubles apart.
                switch (sqlite3_column_type(s, c)) {
                case SQLITE_NULL:
                    out += QLatin1String("N");
                    break;
                case SQLITE_INTEGER:
                    out += QLatin1Char('i') + QString::number(sqlite3_column_int64(s, c));
                    break;
                case SQLITE_FLOAT:
                    out += QLatin1Char('r') + QString::number(sqlite3_column_double(s, c), 'g', 17);
                    break;
                default:
                    out += QLatin1Char('t') + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
                }
                out += QLatin1Char('|');
            }
            out += QLatin1Char('\n');
        }
        sqlite3_finalize(s);
    }
    return out;
}

// mode: 1 matched within the named document, 2 across the customer's documents.
QByteArray seededPaymentsRowsHash(int mode, int* matched)
{
    // A fresh company for each call, so each mode starts from the same rows.
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    InstallReceivablesServices();
    {
        CurrencyTables tables(data.db);
        CreateDefaultCurrencies(tables, FrancsPerEuro);
    }
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");
    data.prefs[QStringLiteral("POINTOPT")] = mode == 2 ? QStringLiteral("T") : QString();
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("E");
    std::mt19937 draw(11);
    auto one = [&](int n) { return int(draw() % unsigned(n)); };
    const std::array<const char*, 3> codes { "CLI1", "CLI2", "CLI3" };
    const std::array<const char*, 3> currencies { "E", "F", "USD" };
    for (int i = 0; i < 120; ++i) {
        // The currency is E two times in three, otherwise F or USD. References are drawn from D0
        // to D24, so payments often meet due dates of their document.
        const qint32 n = data.addDueDate(QString::fromLatin1(codes[size_t(one(3))]), Currency::fromUnits(1 + one(60)),
            QStringLiteral("D%1").arg(one(25)), QString::fromLatin1(currencies[size_t(one(3) ? 0 : 1 + one(2))]));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #2026-02-%1#, MontantInteret = %2, montantRglDev = %3 WHERE NumEch = %4")
                             .arg(1 + one(27), 2, 10, QLatin1Char('0'))
                             .arg(one(4) ? QStringLiteral("0") : QStringLiteral("1.5"))
                             .arg(one(4) ? 0 : one(3))
                             .arg(n));
    }
    *matched = 0;
    for (int p = 0; p < 150; ++p) {
        data.prefs[QStringLiteral("POINT100")] = one(4) ? QString() : QStringLiteral("O");
        data.prefs[QStringLiteral("POINTOLE")] = one(3) ? QString() : QStringLiteral("1");
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode(QString::fromLatin1(codes[size_t(one(3))]));
        reg.setVProvApp(QStringLiteral("G"));
        reg.setVRefDoc(QStringLiteral("D%1").arg(one(25)));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVCodeDev(QString::fromLatin1(currencies[size_t(one(4) ? 0 : 1)]));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(Currency::fromUnits(1 + one(90)));
        // Maj() with its default argument.
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        *matched += !reg.vMtPointe().isZero();
    }
    // The SHA-256 of the whole dump, in hex.
    return QCryptographicHash::hash(storedRows(*data.db).toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(PointageAutoWalkTest, SeededPaymentsStoreTheRowsTheyStoredBefore)
{
    // Taken from the payment path before the statements of a payment were cut.
    const struct {
        int mode;
        const char* rows;
    } runs[] = { { 1, "89c64d51a300efa41a315a34353302225e03dfbf22fa90424e0e0890f984e504" },
        { 2, "899d0a0b45dd5c80ea164525021e40ba6789026356abec280aa39c2a69ef7a5b" } };
    // Any change in a stored value, its type, a row or the row order gives another hash.
    for (const auto& run : runs) {
        int matched = 0;
        EXPECT_EQ(seededPaymentsRowsHash(run.mode, &matched).toStdString(), run.rows) << "mode " << run.mode;
        // More than 30 payments matched in each mode, so the hashes cover written links and
        // settled amounts, not unmatched payments alone.
        EXPECT_GT(matched, 30) << "mode " << run.mode;
    }
}
