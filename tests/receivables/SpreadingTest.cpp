// Spreading a payment over its third party's due dates: the state and difference of a row, the
// amount rule with its questions, the links written, the credit note of an overpayment, the
// reservations and what another station did meanwhile.
#include "receivables/Spreading.h"

#include "ReceivablesFixture.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Due dates held by "another station".
struct FakeReservations {
    QSet<qint64> heldElsewhere;
    QList<qint64> reserved;
    QList<qint64> released;
};

class SpreadingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    FakeReservations reservations;
    Currency opening;
    int decimals = 2;

    void SetUp() override
    {
        fo::business::recordServices().companyDecimals = [this] { return decimals; };
        fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
        DueDateServices& d = dueDateServices();
        d = {};
        d.reserveRecord = [this](int, qint64 id, const std::vector<int>&) {
            if (reservations.heldElsewhere.contains(id))
                return QStringLiteral("Echéance en cours de modification@sur le poste 02.");
            reservations.reserved << id;
            return QString();
        };
        d.releaseRecord = [this](int, qint64 id) { reservations.released << id; };
        data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("5");
        data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("P");
    }
    void TearDown() override { dueDateServices() = {}; }

    qint32 dueDate(const char* amount, const QString& type = QStringLiteral("C"), const QString& devise = QStringLiteral("E"),
        const QString& refdoc = QStringLiteral("F1"))
    {
        const qint32 n = data.addDueDate(type == QLatin1String("F") ? QStringLiteral("FOU1") : QStringLiteral("CLI1"),
            cur(amount), refdoc, devise);
        if (type == QLatin1String("F"))
            data.db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F' WHERE NumEch = %1").arg(n));
        if (devise == QLatin1String("E"))
            opening += cur(amount);
        return n;
    }

    void newPayment(ClsReg& reg, const char* amount, const QString& type = QStringLiteral("C"))
    {
        PaymentKeys keys;
        keys.typeTiers = type;
        ASSERT_TRUE(reg.Init(0, keys));
        reg.setVCode(type == QLatin1String("F") ? QStringLiteral("FOU1") : QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVRefDoc(QStringLiteral("R1"));
        reg.setVLibelle(QStringLiteral("Virement"));
        reg.setVCodeDev(QStringLiteral("E"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur(amount));
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    }

    Currency linkRgl(qint32 numRgl, qint32 numEch)
    {
        return data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(numRgl).arg(numEch));
    }
    Currency linkEch(qint32 numRgl, qint32 numEch)
    {
        return data.sum(QStringLiteral("SELECT MontantECh FROM Lien WHERE NumRgl = %1 AND NumEch = %2").arg(numRgl).arg(numEch));
    }
    QString rules() { return data.invariants(opening); }
    int rowOf(SpreadingSession& s, qint32 numEch)
    {
        for (int i = 0; i < s.rowCount(); ++i)
            if (s.row(i).numEch == numEch)
                return i;
        return -1;
    }
    // F3 on a row whose amount is written.
    bool solder(SpreadingSession& s, int index)
    {
        AmountEntry e;
        e.typed = s.row(index).pointe;
        e.valueOnEntry = s.row(index).pointe;
        e.stateOnEntry = s.row(index).etat;
        e.solder = true;
        return s.AmountLeft(index, e);
    }
    // Types an amount in a row and leaves the cell, as the window does.
    bool type(SpreadingSession& s, int index, const char* amount, bool solder = false)
    {
        EXPECT_TRUE(s.EnterRow(index));
        AmountEntry e;
        e.typed = cur(amount);
        e.valueOnEntry = s.row(index).pointe;
        e.stateOnEntry = s.row(index).etat;
        e.solder = solder;
        return s.AmountLeft(index, e);
    }
};

} // namespace

// One due date, one payment; the amount typed (or F3), the answer to the tolerance question.
struct RuleCase {
    const char* name;
    const char* typeTiers;
    int decimals;
    const char* tolerance;
    const char* due;
    const char* payment;
    const char* typed;
    bool solderAfter; // F3 pressed after the amount was written
    int answer;       // to the question, 0 when none is expected
    // Expected.
    int etat;
    const char* boni;
    const char* mali;
    const char* linkRgl;
    const char* linkEch;
    const char* left;
};

class SpreadingRuleTest : public SpreadingTest, public ::testing::WithParamInterface<RuleCase> { };

TEST_P(SpreadingRuleTest, StateDifferenceLinkAndTotals)
{
    const RuleCase& c = GetParam();
    decimals = c.decimals;
    data.prefs[QStringLiteral("POINTOLE")] = QString::fromLatin1(c.tolerance);
    const qint32 due = dueDate(c.due, QString::fromLatin1(c.typeTiers));
    ClsReg reg;
    newPayment(reg, c.payment, QString::fromLatin1(c.typeTiers));
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.row(0).etat, spreadstate::Open);
    if (c.answer)
        data.answers << c.answer;
    const bool accepted = type(s, 0, c.typed);
    if (c.solderAfter) {
        EXPECT_TRUE(accepted);
        EXPECT_TRUE(solder(s, 0));
    } else {
        EXPECT_EQ(accepted, c.answer != 2);
    }
    EXPECT_EQ(data.messages.size(), c.answer ? 1 : 0) << data.messages.join(QLatin1Char('\n')).toStdString();
    if (c.answer) {
        EXPECT_TRUE(data.messages.value(0).contains(QStringLiteral("|Solder échéance|&Confirmer;-+&Annuler")));
        EXPECT_TRUE(data.messages.value(0).contains(QStringLiteral("L'écart toléré est de ")));
    }
    const SpreadRow& r = s.row(0);
    EXPECT_EQ(r.etat, c.etat);
    EXPECT_EQ(r.boni, cur(c.boni));
    EXPECT_EQ(r.mali, cur(c.mali));
    EXPECT_EQ(linkRgl(reg.vNumRgl(), due), cur(c.linkRgl));
    EXPECT_EQ(linkEch(reg.vNumRgl(), due), cur(c.linkEch));
    EXPECT_EQ(data.settled(due), cur(c.linkEch));
    EXPECT_EQ(data.matched(reg.vNumRgl()), cur(c.linkRgl));
    EXPECT_EQ(reg.vMtPointe(), cur(c.linkRgl));
    EXPECT_EQ(s.LeftShown(), cur(c.left));
    EXPECT_EQ(data.transactions->depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SpreadingRuleTest,
    ::testing::Values(
        // Exactly the remaining due: settled, no difference.
        RuleCase { "CustomerExact", "C", 2, "5", "100", "100", "100", false, 0, 3, "0", "0", "100", "100", "0" },
        RuleCase { "SupplierExact", "F", 2, "5", "100", "100", "100", false, 0, 3, "0", "0", "100", "100", "0" },
        // Less: a partial payment, nothing settled beyond it.
        RuleCase { "CustomerPartial", "C", 2, "5", "100", "100", "60", false, 0, 2, "0", "0", "60", "60", "40" },
        // 98 then F3: settled with a loss for a customer, a gain for a supplier, within tolerance.
        RuleCase { "CustomerUnderThenSolder", "C", 2, "5", "100", "98", "98", true, 0, 3, "0", "2", "98", "100", "0" },
        RuleCase { "SupplierUnderThenSolder", "F", 2, "5", "100", "98", "98", true, 0, 3, "2", "0", "98", "100", "0" },
        // Partly spread row settled by F3 beyond the tolerance: asked, confirmed.
        RuleCase { "SolderPartlySpreadAsked", "C", 2, "5", "100", "60", "60", true, 1, 3, "0", "40", "60", "100", "0" },
        // More than due within the tolerance: settled with a gain (customer), no question.
        RuleCase { "CustomerOverWithinTolerance", "C", 2, "5", "100", "102", "102", false, 0, 3, "2", "0", "102", "100", "0" },
        RuleCase { "SupplierOverWithinTolerance", "F", 2, "5", "100", "102", "102", false, 0, 3, "0", "2", "102", "100", "0" },
        // The boundary: exactly the tolerance asks nothing; a cent more asks.
        RuleCase { "AtToleranceNotAsked", "C", 2, "5", "100", "105", "105", false, 0, 3, "5", "0", "105", "100", "0" },
        RuleCase { "BeyondToleranceConfirmed", "C", 2, "5", "100", "105.01", "105.01", false, 1, 3, "5.01", "0", "105.01",
            "100", "0" },
        RuleCase { "BeyondToleranceCancelled", "C", 2, "5", "100", "110", "110", false, 2, 1, "0", "0", "0", "0", "110" },
        // No decimals.
        RuleCase { "NoDecimalsUnder", "C", 0, "1", "100", "99", "99", true, 0, 3, "0", "1", "99", "100", "0" },
        RuleCase { "NoDecimalsOverAsked", "F", 0, "1", "100", "103", "103", false, 1, 3, "0", "3", "103", "100", "0" }),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(SpreadingTest, OtherCurrencyRowsShowBothRemainingAmountsAndKeepTheLargerDifference)
{
    // 656 Francs are 100.01 Euros: paying 100 leaves a cent whichever way it is counted.
    const qint32 due = dueDate("656", QStringLiteral("C"), QStringLiteral("F"));
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    EXPECT_EQ(s.row(0).resteDuDev, cur("656"));
    EXPECT_EQ(s.row(0).resteDu, cur("100.01"));
    ASSERT_TRUE(type(s, 0, "100", true));
    EXPECT_EQ(s.row(0).etat, spreadstate::Settled);
    EXPECT_EQ(linkEch(reg.vNumRgl(), due), cur("656"));
    EXPECT_EQ(linkRgl(reg.vNumRgl(), due), cur("100"));
    // A: 656 - 655.96 = 0.04 F = 0.01 E; B: 100.01 - 100 = 0.01 E: a loss of one cent.
    EXPECT_EQ(s.row(0).mali, cur("0.01"));
    EXPECT_EQ(s.row(0).boni, Currency());
}

TEST_F(SpreadingTest, LeftToSpreadCountsEveryRowsDifferenceWhicheverRowIsCurrent)
{
    const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
    dueDate("50", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
    ClsReg reg;
    newPayment(reg, "150");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.rowCount(), 2);
    const int ia = rowOf(s, a);
    ASSERT_TRUE(type(s, ia, "97"));
    ASSERT_TRUE(solder(s, ia));
    EXPECT_EQ(s.row(ia).mali, cur("3"));
    const Currency left = s.LeftToSpread();
    EXPECT_EQ(left, cur("50"));
    EXPECT_TRUE(s.EnterRow(1 - ia));
    EXPECT_EQ(s.LeftToSpread(), left);
}

TEST_F(SpreadingTest, RowsAreLinksFirstThenOpenDueDatesSortedOnTheDueDate)
{
    const qint32 settled = dueDate("10");
    const qint32 later = dueDate("20");
    const qint32 earlier = dueDate("30");
    dueDate("40", QStringLiteral("F"));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #03/05/2026# WHERE NumEch = %1").arg(later));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET DateE = #01/05/2026# WHERE NumEch = %1").arg(earlier));
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 10 WHERE NumEch = %1").arg(settled));
    ClsReg reg;
    newPayment(reg, "25");
    ASSERT_TRUE(reg.MajLien(later, cur("5"), cur("5")));
    {
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        ASSERT_EQ(s.rowCount(), 2) << "the settled due date and the supplier's are left out";
        EXPECT_EQ(s.row(0).numEch, earlier);
        EXPECT_EQ(s.row(1).numEch, later);
        EXPECT_EQ(s.row(1).pointe, cur("5"));
        EXPECT_EQ(s.row(1).dejaPointe, Currency());
        EXPECT_EQ(s.row(1).resteDuDev, cur("20"));
        EXPECT_EQ(s.row(1).etat, spreadstate::Partly);
        EXPECT_EQ(s.LeftShown(), cur("20"));
    }
    data.prefs[QStringLiteral("ECHPOINT")] = QStringLiteral("C");
    SpreadingSession descending(reg);
    ASSERT_TRUE(descending.Load());
    EXPECT_EQ(descending.row(0).numEch, later);
}

// The statements run on a connection while it lives, a trigger's own not counted apart.
struct StatementRuns {
    sqlite3* db;
    long count = 0;
    explicit StatementRuns(sqlite3* h) : db(h) { sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traced, this); }
    ~StatementRuns() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
    static int traced(unsigned, void* self, void*, void* sql)
    {
        const char* text = static_cast<const char*>(sql);
        if (!(text && text[0] == '-' && text[1] == '-'))
            ++static_cast<StatementRuns*>(self)->count;
        return 0;
    }
};

// Opening the spreading on a customer with many due dates runs as many statements as on one with
// a few: a statement per row made the window take seconds to open on thousands of due dates.
TEST_F(SpreadingTest, RowsAreReadByAsManyStatementsWhateverTheirNumber)
{
    ClsReg reg;
    newPayment(reg, "25");
    const auto addRows = [&](int open, int linked) {
        data.ws.BeginTrans();
        for (int i = 0; i < open; ++i)
            dueDate("10");
        for (int i = 0; i < linked; ++i)
            data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, %2, 1, 1)")
                                 .arg(reg.vNumRgl())
                                 .arg(dueDate("10")));
        data.ws.CommitTrans();
    };
    const auto statementsOfALoad = [&](int rows) {
        SpreadingSession s(reg);
        StatementRuns runs(data.db->connection().handle());
        EXPECT_TRUE(s.Load());
        EXPECT_EQ(s.rowCount(), rows);
        return runs.count;
    };
    // Past a batch of the snapshots (51 rows), then 1,000 open due dates and a hundred links.
    addRows(53, 53);
    const long past = statementsOfALoad(106);
    addRows(947, 47);
    EXPECT_EQ(statementsOfALoad(1100), past);
}

TEST_F(SpreadingTest, CashDifferenceRowAndNoRowMessage)
{
    ClsReg reg;
    newPayment(reg, "20");
    SpreadingSession none(reg);
    EXPECT_FALSE(none.Load());
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_EQ(data.messages[0],
        QStringLiteral("!#Aucune échéance non soldée correspondant@aux critères de ce règlement n'a été trouvée.|Pointage"));

    data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (%1, -1, 20, 22)")
                         .arg(reg.vNumRgl()));
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.row(0).piece, QStringLiteral("Ecart de Caisse"));
    EXPECT_EQ(s.row(0).libelle, QStringLiteral("Ecart règlement Espèces"));
    EXPECT_EQ(s.row(0).pointe, cur("20"));
    EXPECT_EQ(s.row(0).pointeEch, cur("22"));
    EXPECT_TRUE(s.row(0).readOnly);
}

TEST_F(SpreadingTest, RefusedReservationMakesTheRowReadOnlyAndNothingIsWritten)
{
    const qint32 a = dueDate("100");
    const qint32 b = dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    EXPECT_TRUE(s.EnterRow(rowOf(s, a)));
    EXPECT_EQ(s.reservedDueDate(), a);
    reservations.heldElsewhere.insert(b);
    QString refusal;
    EXPECT_FALSE(s.EnterRow(rowOf(s, b), &refusal));
    EXPECT_EQ(refusal,
        QStringLiteral("Echéance en cours de modification sur le poste 02. Aucune modification n'est possible sur cette ligne."));
    EXPECT_TRUE(s.row(rowOf(s, b)).readOnly);
    EXPECT_TRUE(reservations.released.contains(a)) << "the previous reservation goes";
    EXPECT_EQ(s.reservedDueDate(), -1);
    AmountEntry e;
    e.typed = cur("100");
    e.validatedByKey = true;
    EXPECT_TRUE(s.AmountLeft(rowOf(s, b), e));
    EXPECT_EQ(data.settled(b), Currency());
    EXPECT_EQ(reg.vMtPointe(), Currency());
}

// A row whose due date another station gave to another customer since the window listed it: it
// is not entered, its reservation goes, and nothing typed on it is written.
TEST_F(SpreadingTest, ARowGivenToAnotherCustomerMeanwhileIsNotEntered)
{
    const qint32 a = dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'CLI2' WHERE NumEch = %1").arg(a));
    QString refusal;
    EXPECT_FALSE(s.EnterRow(rowOf(s, a), &refusal));
    EXPECT_EQ(refusal, OtherThirdPartyRefusal().replace(QLatin1Char('@'), QLatin1Char(' ')));
    EXPECT_TRUE(s.row(rowOf(s, a)).readOnly);
    EXPECT_TRUE(reservations.released.contains(a));
    AmountEntry e;
    e.typed = cur("100");
    e.validatedByKey = true;
    EXPECT_TRUE(s.AmountLeft(rowOf(s, a), e));
    EXPECT_EQ(data.settled(a), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
}

TEST_F(SpreadingTest, GrantedRowIsReadAgainSoNothingIsOverSettled)
{
    const qint32 a = dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(s.row(0).resteDu, cur("100"));

    // Another station pays 70 of it while this one looks at the list.
    ClsReg other;
    newPayment(other, "70");
    ASSERT_TRUE(other.MajLien(a, cur("70"), cur("70")));

    data.answers << 1;
    ASSERT_TRUE(type(s, 0, "100"));
    EXPECT_EQ(s.row(0).resteDu, cur("30"));
    EXPECT_EQ(s.row(0).dejaPointe, cur("70"));
    // 100 against 30 left: a gain of 70 asked beyond the tolerance, the due date settled exactly.
    EXPECT_EQ(data.messages.size(), 1);
    EXPECT_EQ(data.settled(a), cur("100"));
    EXPECT_EQ(data.invariants(opening), QString());
}

TEST_F(SpreadingTest, ChangeMeanwhileWithoutReservationIsRefusedAndReported)
{
    const qint32 a = dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(s.EnterRow(0));
    // Another program settles part of it though the row is reserved here.
    ClsReg other;
    newPayment(other, "40");
    ASSERT_TRUE(other.MajLien(a, cur("40"), cur("40")));
    AmountEntry e;
    e.typed = cur("100");
    e.stateOnEntry = s.row(0).etat;
    EXPECT_FALSE(s.AmountLeft(0, e));
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_TRUE(data.messages[0].startsWith(QStringLiteral("!#Le pointage de l'échéance F1 n'a pas pu être enregistré.")));
    EXPECT_EQ(s.row(0).pointe, Currency()) << "not shown as spread";
    EXPECT_EQ(s.row(0).resteDu, cur("60")) << "the row shows what the database holds";
    EXPECT_EQ(data.settled(a), cur("40"));
    EXPECT_EQ(reg.vMtDev(), cur("100"));
    EXPECT_EQ(data.invariants(opening), QString());
}

TEST_F(SpreadingTest, OverpaymentCreditNoteIsCreatedOncePerDifference)
{
    const qint32 a = dueDate("100");
    ClsReg reg;
    newPayment(reg, "103");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "103"));
    ASSERT_EQ(s.row(0).boni, cur("3"));
    // "Trop perçu" is refused on a row with a loss only; here it is a gain: confirmed.
    EXPECT_TRUE(s.TypeTyped(0, QStringLiteral("T")));
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_FALSE(s.typeChanged()) << "written with its note";
    EXPECT_TRUE(s.WriteRow(0, s.row(0).pointe));
    const QString notes = QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0");
    EXPECT_EQ(data.count(notes), 1);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0")), cur("3"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND Libelle = 'Trop perçu Virement' "
                                        "AND ModeP = 'C' AND NumGest = 'R1'")),
        1);
    // Chosen again: no second note.
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_EQ(data.count(notes), 1);
    // The difference changes (104 typed): the note follows it, never a second refund beside it.
    reg.setVMtDev(cur("104"));
    ASSERT_TRUE(reg.Maj() != fo::business::MajFailed);
    AmountEntry e;
    e.typed = cur("104");
    e.valueOnEntry = cur("103");
    e.stateOnEntry = s.row(0).etat;
    ASSERT_TRUE(s.AmountLeft(0, e));
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_EQ(data.count(notes), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND MontantDev = 4 "
                                        "AND montantpointe = 4")),
        1);
    EXPECT_EQ(data.transactions->depth(), 0);
    (void)a;
}

// The refund is stored with the type it stands for: a note whose payment still carries a profit
// would have the overpayment booked twice, as a profit and as refunded.
TEST_F(SpreadingTest, OverpaymentTypeIsStoredWithItsCreditNote)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "103");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "103"));
    const QString typeP = QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'P'").arg(reg.vNumRgl());
    ASSERT_EQ(data.count(typeP), 1);
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    // The window is then left by "&Quitter", which writes nothing more.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'T'").arg(reg.vNumRgl())), 1);
    EXPECT_EQ(data.transactions->depth(), 0);
    EXPECT_EQ(data.invariants(opening), QString());
}

// A row with a loss has nothing to refund: "Trop perçu" is refused however the cell was filled,
// and the due date's loss stays a loss.
TEST_F(SpreadingTest, OverpaymentTypeLeftOnALossIsRefused)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "97");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    data.answers << 1;
    ASSERT_TRUE(type(s, 0, "97", true));
    ASSERT_EQ(s.row(0).mali, cur("3"));
    data.answers << 1;
    EXPECT_FALSE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_EQ(s.row(0).typeEcart, QStringLiteral("P"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'P'").arg(reg.vNumRgl())), 1);
    EXPECT_EQ(reg.VTypeEcart(), QStringLiteral("P"));
}

// "Trop perçu" chosen over a discount excluding tax: the discount's rows go and the refund comes,
// with the type, in one write.
TEST_F(SpreadingTest, OverpaymentChosenOverADiscountIsRefunded)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "103");
    data.db->Execute(QStringLiteral("INSERT INTO ecartescompte (NumRgl, TauxTva, MontantHT) VALUES (%1, 20, 2.5)").arg(reg.vNumRgl()));
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "103"));
    data.answers << 1 << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("H"), QStringLiteral("T")));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND MontantDev = 3")), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'T'").arg(reg.vNumRgl())), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM ecartescompte")), 0);
    EXPECT_EQ(data.transactions->depth(), 0);
}

// A payment another station changed after the window read it: neither the refund nor the type
// is written, and the window says so.
TEST_F(SpreadingTest, OverpaymentOfAPaymentChangedMeanwhileWritesNothing)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "103");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "103"));
    data.db->Execute(QStringLiteral("UPDATE Reglement SET MontantDev = 110 WHERE NumRgl = %1").arg(reg.vNumRgl()));
    data.messages.clear();
    data.answers << 1;
    EXPECT_FALSE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'P' AND MontantDev = 110").arg(reg.vNumRgl())), 1);
    ASSERT_FALSE(data.messages.isEmpty());
    EXPECT_TRUE(data.messages.last().startsWith(QStringLiteral("!#"))) << data.messages.last().toStdString();
    EXPECT_EQ(s.row(0).typeEcart, QStringLiteral("P"));
    EXPECT_EQ(data.transactions->depth(), 0);
}

// Refunded credit notes near the one an overpayment of 2 asks for: each is someone else's, or
// of another amount, so a new note of 2 is added and none of them is touched.
TEST_F(SpreadingTest, OverpaymentCreditNoteNeverRewritesAnotherRefund)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "102");
    reg.setVCompte(QStringLiteral("411CLI1"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten);
    struct Near {
        const char* why;
        const char* code;
        const char* compte;
        const char* numGest;
        const char* amount;
        int numRemise;
        bool transferred;
    };
    const Near near[] = {
        { "same invoice, remitted and transferred", "CLI1", "411CLI1", "R1", "50", 12, true },
        { "another third party of the same code, by its account", "CLI1", "411CLI2", "R1", "2", 0, false },
        { "another third party, same account", "CLI2", "411CLI1", "R1", "2", 0, false },
        { "another customer without code", "", "411CLI3", "R1", "2", 0, false },
        { "another invoice", "CLI1", "411CLI1", "R2", "2", 0, false },
    };
    const QString rowsSql = QStringLiteral("SELECT NumRgl, Code, Compte, NumGest, MontantDev, montantpointe, Numremise, "
                                           "FlTransfert, Libelle FROM Reglement WHERE FlAvoir <> 0 ORDER BY NumRgl");
    auto rows = [&] {
        QStringList all;
        auto rs = data.db->OpenRecordset(rowsSql, fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            QStringList fields;
            for (int i = 0; i < int(rs->Fields().size()); ++i)
                fields << rs->value(i).toString();
            all << fields.join(QLatin1Char('|'));
        }
        return all;
    };
    for (const Near& n : near) {
        auto rs = data.db->OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("TypeTiers"), Variant(QStringLiteral("C")));
        rs->setValue(QStringLiteral("Provapp"), Variant(reg.vProvApp()));
        rs->setValue(QStringLiteral("provFic"), Variant(reg.vProvFic()));
        rs->setValue(QStringLiteral("Code"), Variant(QString::fromUtf8(n.code)));
        rs->setValue(QStringLiteral("Compte"), Variant(QString::fromUtf8(n.compte)));
        rs->setValue(QStringLiteral("NumGest"), Variant(QString::fromUtf8(n.numGest)));
        rs->setValue(QStringLiteral("Refdoc"), Variant(QString::fromUtf8(n.numGest)));
        rs->setValue(QStringLiteral("CodeDevise"), Variant(QStringLiteral("E")));
        rs->setValue(QStringLiteral("ModeP"), Variant(QStringLiteral("C")));
        rs->setValue(QStringLiteral("Libelle"), Variant(QString::fromUtf8(n.why)));
        rs->setValue(QStringLiteral("MontantDev"), Variant(cur(n.amount)));
        rs->setValue(QStringLiteral("montantpointe"), Variant(cur(n.amount)));
        rs->setValue(QStringLiteral("Numremise"), Variant(n.numRemise));
        rs->setValue(QStringLiteral("FlTransfert"), Variant(n.transferred));
        rs->setValue(QStringLiteral("FlAvoir"), Variant(true));
        rs->setValue(QStringLiteral("flrembourse"), Variant(true));
        rs->Update();
    }
    const QStringList before = rows();
    ASSERT_EQ(before.size(), int(std::size(near)));

    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "102"));
    ASSERT_EQ(s.row(0).boni, cur("2"));
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));

    QStringList after = rows();
    ASSERT_EQ(after.size(), before.size() + 1) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 "
                                        "AND Code = 'CLI1' AND Compte = '411CLI1' AND NumGest = 'R1' AND MontantDev = 2 "
                                        "AND montantpointe = 2 AND Numremise = 0 AND FlTransfert = 0")),
        1);

    // The note of this third party, invoice and amount now exists: chosen again, it is found.
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    EXPECT_EQ(rows(), after);
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(SpreadingTest, TypeRulesOnTheDifferenceCell)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "97");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "97", true));
    ASSERT_EQ(s.row(0).mali, cur("3"));
    // A loss cannot be refunded.
    EXPECT_FALSE(s.TypeTyped(0, QStringLiteral("T")));
    EXPECT_EQ(s.row(0).typeEcart, QStringLiteral("P"));
    EXPECT_EQ(data.messages.last(), QStringLiteral("!#Ce type d'écart ne peut pas être affecté à un Mali Client !|"));
    // Leaving a refund asks first; cancelled keeps it.
    data.answers << 2;
    EXPECT_FALSE(s.TypeLeft(0, QStringLiteral("T"), QStringLiteral("A")));
    EXPECT_EQ(s.row(0).typeEcart, QStringLiteral("T"));
    EXPECT_TRUE(data.messages.last().startsWith(QStringLiteral("!#L'écart de type 'Trop Perçu' a généré un avoir remboursé.")));
}

TEST_F(SpreadingTest, DiscountRowsGoWithTheChangeOfTypeInOneWrite)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "97");
    data.db->Execute(QStringLiteral("INSERT INTO ecartescompte (NumRgl, TauxTva, MontantHT) VALUES (%1, 20, 2.5)").arg(reg.vNumRgl()));
    data.db->Execute(QStringLiteral("INSERT INTO ecartescompte (NumRgl, TauxTva, MontantHT) VALUES (%1, 20, 9)").arg(reg.vNumRgl() + 1));
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "97", true));
    data.answers << 1;
    ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("H"), QStringLiteral("E")));
    // Nothing goes before the change is written.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM ecartescompte")), 2);
    ASSERT_TRUE(s.WriteRow(0, s.row(0).pointe));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM ecartescompte")), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM ecartescompte WHERE NumRgl = %1").arg(reg.vNumRgl())), 0);
}

TEST_F(SpreadingTest, FailedLinkIsReportedAndTheRowNotShownAsSpread)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    // The due date refuses its new settled amount.
    struct Refusing final : DueDateSettlement {
        DueDateState Load(qint32 numEch) override { return EcheanceSettlement().Load(numEch); }
        bool AddSettled(qint32, Currency, DueDateState*) override { return false; }
    } refusing;
    setDueDateSettlement(&refusing);
    AmountEntry e;
    e.typed = cur("60");
    ASSERT_TRUE(s.EnterRow(0));
    EXPECT_FALSE(s.AmountLeft(0, e));
    ASSERT_FALSE(data.messages.isEmpty());
    EXPECT_TRUE(data.messages.last().contains(QStringLiteral("n'a pas pu être enregistré")));
    EXPECT_EQ(s.row(0).pointe, Currency());
    EXPECT_EQ(s.row(0).etat, spreadstate::Open);
    EXPECT_EQ(s.LeftShown(), cur("100"));
    EXPECT_EQ(reg.vMtPointe(), Currency());
    EXPECT_EQ(data.matched(reg.vNumRgl()), Currency());
    EXPECT_EQ(data.transactions->depth(), 0);
    setDueDateSettlement(nullptr);
}

TEST_F(SpreadingTest, LeavingWithSomethingLeftAsks)
{
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    SpreadingSession s(reg);
    ASSERT_TRUE(s.Load());
    ASSERT_TRUE(type(s, 0, "40"));
    data.answers << 2;
    EXPECT_FALSE(s.MayLeave(QStringLiteral("T")));
    ASSERT_FALSE(data.messages.isEmpty());
    EXPECT_TRUE(data.messages.last().startsWith(
        QStringLiteral("!Le montant du règlement n'a pas fait l'objet d'un pointage complet.@Il reste 60")))
        << data.messages.last().toStdString();
    EXPECT_TRUE(data.messages.last().endsWith(QStringLiteral("|T|&Oui;+-&Non")));
    ASSERT_TRUE(type(s, 0, "100"));
    data.messages.clear();
    EXPECT_TRUE(s.MayLeave(QStringLiteral("T")));
    EXPECT_TRUE(data.messages.isEmpty());
}

TEST_F(SpreadingTest, ASessionSpreadsOnlyThePaymentItLoadedAndItsOwnerCanCloseIt)
{
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("M");
    dueDate("100");
    ClsReg other;
    newPayment(other, "70");
    ClsReg reg;
    newPayment(reg, "100");
    const qint32 spread = reg.vNumRgl();
    int closed = 0;
    {
        SpreadingSession s(reg);
        s.setCloser([&] { ++closed; });
        ASSERT_TRUE(s.Load());
        EXPECT_TRUE(SpreadingSession::OpenOn(reg));
        EXPECT_FALSE(SpreadingSession::OpenOn(other));
        EXPECT_FALSE(SpreadingSession::CloseOn(other));
        EXPECT_EQ(closed, 0);
        EXPECT_TRUE(SpreadingSession::CloseOn(reg));
        EXPECT_EQ(closed, 1);
        // The object shown elsewhere is loaded with another payment under the session.
        ASSERT_TRUE(reg.Init(other.vNumRgl()));
        EXPECT_FALSE(type(s, 0, "60"));
        EXPECT_EQ(data.matched(other.vNumRgl()), Currency());
        EXPECT_EQ(data.matched(spread), Currency());
        EXPECT_EQ(s.LeftShown(), cur("100"));
    }
    EXPECT_FALSE(SpreadingSession::OpenOn(reg));
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(SpreadingTest, ClearingTheDifferenceTypeNeverLeavesTheDifferenceOnTheBalance)
{
    // The window's closing write stores the type without posting: the balance must not depend on it.
    struct Case {
        const char* name;
        const char* payment;
        const char* typed;
        bool solder;
        bool rowWrittenBeforeClosing;
    };
    const Case cases[] = {
        { "gain, closed at once", "104", "104", false, false },
        { "gain, row left first", "104", "104", false, true },
        { "loss by F3, closed at once", "97", "97", true, false },
        { "loss by F3, row left first", "97", "97", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 ech = dueDate("100");
        const Currency start = data.posting.balance;
        ClsReg reg;
        newPayment(reg, c.payment);
        const qint32 num = reg.vNumRgl();
        {
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            const int row = rowOf(s, ech);
            ASSERT_TRUE(type(s, row, c.typed, c.solder));
            ASSERT_TRUE(s.row(row).hasDifference());
            ASSERT_EQ(s.row(row).typeEcart, QStringLiteral("P"));
            ASSERT_EQ(rules(), QString());
            ASSERT_TRUE(s.TypeLeft(row, QStringLiteral("P"), QString()));
            if (c.rowWrittenBeforeClosing) {
                ASSERT_TRUE(s.WriteRow(row, s.row(row).pointe));
            }
            ASSERT_TRUE(s.WritePayment());
        }
        EXPECT_EQ(rules(), QString());
        ClsReg changed;
        ASSERT_TRUE(changed.Init(num));
        changed.setVNote(QStringLiteral("relu"));
        ASSERT_EQ(changed.Maj(), fo::business::MajWritten) << changed.Erreur().toStdString();
        EXPECT_EQ(rules(), QString());
        ClsReg del;
        ASSERT_TRUE(del.Supprime(num));
        EXPECT_EQ(data.posting.balance, start);
        EXPECT_EQ(data.settled(ech), Currency());
        EXPECT_EQ(rules(), QString());
        data.db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(ech));
        opening -= cur("100");
    }
}

// Spreading a payment over its due dates writes the payment's links and totals: without the
// payments' updating right the spreading does not open and a link is never written, whichever
// window reached the payment (an entry window a linked program opened, the matching window).
TEST_F(SpreadingTest, WithoutThePaymentsRightNothingIsSpreadOrLinked)
{
    for (const char* typeTiers : { "C", "F" }) {
        SCOPED_TRACE(typeTiers);
        const QString type = QString::fromLatin1(typeTiers);
        const qint32 due = dueDate("100", type);
        ClsReg reg;
        newPayment(reg, "100", type);
        const int right = type == QLatin1String("F") ? 62 : 59;
        fo::business::recordServices().rightGranted = [right](int r) { return r != right; };
        data.messages.clear();
        SpreadingSession s(reg);
        EXPECT_FALSE(s.Load());
        EXPECT_EQ(data.messages, QStringList { QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.|Droit d'accès") });
        reg.SetMessage(false);
        EXPECT_FALSE(reg.MajLien(due, cur("100"), cur("100")));
        EXPECT_EQ(reg.Meserreur(), QStringLiteral("Droit d'accès refusé"));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(due)), 0);
        EXPECT_EQ(data.settled(due), Currency());
        // Nor the due date's side of a link alone, which leaves the payment's totals as they are.
        fo::business::recordServices().rightGranted = nullptr;
        ASSERT_TRUE(reg.MajLien(due, cur("100"), cur("100")));
        fo::business::recordServices().rightGranted = [right](int r) { return r != right; };
        EXPECT_FALSE(reg.MajLien(due, cur("100"), cur("90")));
        EXPECT_EQ(data.settled(due), cur("100"));
        EXPECT_EQ(linkEch(reg.vNumRgl(), due), cur("100"));
        fo::business::recordServices().rightGranted = nullptr;
        // A linked program's payment: its user's right counts, not the keyboard user's.
        dueDate("100", type);
        ClsReg linked;
        newPayment(linked, "100", type);
        fo::business::recordServices().rightGranted = [](int) { return true; };
        {
            SpreadingSession forKeyboard(reg);
            EXPECT_TRUE(forKeyboard.Load());
        }
        linked.setRightsCheck([right](int r) { return r != right; });
        data.messages.clear();
        SpreadingSession forLinked(linked);
        EXPECT_FALSE(forLinked.Load());
        EXPECT_EQ(data.messages, QStringList { QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.|Droit d'accès") });
        fo::business::recordServices().rightGranted = nullptr;
    }
}

// The spreading's payment refused at its write (its right taken away meanwhile) leaves no line in
// the user's history; written, it leaves one.
TEST_F(SpreadingTest, TheHistoryHoldsTheSpreadPaymentOnlyOnceWritten)
{
    data.db->Execute(QStringLiteral("CREATE TABLE HUtil (Utilisateur TEXT(50), [Option] TEXT(50), Action TEXT(200), DateAction DATETIME)"));
    fo::core::dataAccessSettings().companyDatabase = data.db;
    fo::core::programState().currentUser = QStringLiteral("ANNE");
    dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    {
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        reg.setVNote(QStringLiteral("relu"));
        reg.SetMessage(false);
        fo::business::recordServices().rightGranted = [](int r) { return r != 59; };
        EXPECT_FALSE(s.WritePayment());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil")), 0);
        fo::business::recordServices().rightGranted = nullptr;
        EXPECT_TRUE(s.WritePayment());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil WHERE Action LIKE 'Pointage règlement N°*'")), 1);
    }
    fo::core::programState().currentUser.clear();
    fo::core::dataAccessSettings().companyDatabase.reset();
}

// Rows pointed before the payment's own write is refused stay written: the history keeps the
// pointing, once.
TEST_F(SpreadingTest, RowsPointedBeforeARefusedPaymentWriteStayInTheHistory)
{
    data.db->Execute(QStringLiteral("CREATE TABLE HUtil (Utilisateur TEXT(50), [Option] TEXT(50), Action TEXT(200), DateAction DATETIME)"));
    fo::core::dataAccessSettings().companyDatabase = data.db;
    fo::core::programState().currentUser = QStringLiteral("ANNE");
    const qint32 a = dueDate("100");
    ClsReg reg;
    newPayment(reg, "100");
    {
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        ASSERT_TRUE(type(s, 0, "100"));
        ASSERT_EQ(data.settled(a), cur("100"));
        reg.setVNote(QStringLiteral("relu"));
        reg.SetMessage(false);
        fo::business::recordServices().rightGranted = [](int r) { return r != 59; };
        EXPECT_FALSE(s.WritePayment());
        fo::business::recordServices().rightGranted = nullptr;
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil WHERE Action LIKE 'Pointage règlement N°*'")), 1);
        EXPECT_TRUE(s.WritePayment());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM HUtil")), 2);
    }
    fo::core::programState().currentUser.clear();
    fo::core::dataAccessSettings().companyDatabase.reset();
}

// Two payments of one customer without a reference, each paying 3 over: the second one's refund
// is its own, not the first one's note of the same amount.
TEST_F(SpreadingTest, OverpaymentsOfTwoPaymentsWithoutReferenceAreEachRefunded)
{
    dueDate("100");
    dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
    const QString notes = QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND MontantDev = 3");
    for (int i = 1; i <= 2; ++i) {
        ClsReg reg;
        newPayment(reg, "103");
        reg.setVRefDoc(QString());
        ASSERT_TRUE(reg.Maj() != fo::business::MajFailed);
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        ASSERT_TRUE(type(s, 0, "103"));
        ASSERT_EQ(s.row(0).boni, cur("3"));
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
        EXPECT_EQ(data.count(notes), i);
        // Chosen again on the same payment: still one note for it.
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
        EXPECT_EQ(data.count(notes), i);
    }
    EXPECT_EQ(data.transactions->depth(), 0);
}

// "Trop perçu" as the preferred type: a settlement takes "P", never a refund type with no refund
// (nothing to refund on a loss; on an overpayment the refund comes when "T" is chosen).
TEST_F(SpreadingTest, PreferredOverpaymentTypeIsNeverStoredWithoutItsRefund)
{
    data.prefs[QStringLiteral("ECARTYPE")] = QStringLiteral("T");
    {
        const qint32 due = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F9"));
        ClsReg reg;
        newPayment(reg, "102.45");
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        const int row = rowOf(s, due);
        ASSERT_TRUE(type(s, row, "102.45"));
        EXPECT_EQ(s.row(row).boni, cur("2.45"));
        EXPECT_EQ(s.row(row).typeEcart, QStringLiteral("P"));
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(row, QStringLiteral("P"), QStringLiteral("T")));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND MontantDev = 2.45")), 1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE typeecart = 'T'")), 1);
        data.db->Execute(QStringLiteral("DELETE FROM Reglement WHERE FlAvoir <> 0 OR NumRgl = %1").arg(reg.vNumRgl()));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
    }
    for (const char* typeTiers : { "C", "F" }) {
        const qint32 due = dueDate("100", QLatin1String(typeTiers));
        ClsReg reg;
        newPayment(reg, "97.55", QLatin1String(typeTiers));
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        const int row = rowOf(s, due);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(type(s, row, "97.55", true));
        EXPECT_EQ((*typeTiers == 'C' ? s.row(row).mali : s.row(row).boni), cur("2.45")) << typeTiers;
        EXPECT_EQ(s.row(row).typeEcart, QStringLiteral("P")) << typeTiers;
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'P'").arg(reg.vNumRgl())), 1)
            << typeTiers;
    }
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE typeecart = 'T'")), 0);
}

// A payment has one difference type: once "Trop perçu" stands with its refunded credit note,
// every later row keeps it, and the note refunds what the payment's due dates leave over, never
// a profit booked beside it (the transfer would book the overpayment twice).
TEST_F(SpreadingTest, OverpaymentStandsForTheWholePaymentWhenAnotherRowIsSettled)
{
    struct Case {
        const char* name;
        const char* payment;
        const char* typedA; // gives row A its gain, then "Trop perçu"
        const char* typedB;
        bool solderB;
        bool accepted;
        const char* note; // the one refunded note's amount
        const char* linkB;
    };
    const Case cases[] = {
        { "a gain on B too", "207", "103", "104", false, true, "7", "104" },
        { "B settled exactly", "203", "103", "100", false, true, "3", "100" },
        { "B partly paid", "163", "103", "60", false, true, "3", "60" },
        { "a smaller loss on B", "203", "105", "98", true, true, "3", "98" },
        { "a loss on B taking the whole gain", "200", "103", "97", true, false, "3", "0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
        const qint32 b = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
        ClsReg reg;
        newPayment(reg, c.payment);
        {
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            ASSERT_TRUE(type(s, rowOf(s, a), c.typedA));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(rowOf(s, a), QStringLiteral("P"), QStringLiteral("T")));
            data.messages.clear();
            data.answers = { 1 };
            EXPECT_EQ(type(s, rowOf(s, b), c.typedB, c.solderB), c.accepted);
            data.answers.clear();
            EXPECT_EQ(data.messages.isEmpty(), c.accepted) << data.messages.join(QLatin1Char('\n')).toStdString();
            if (!c.accepted && !data.messages.isEmpty())
                EXPECT_TRUE(data.messages.last().contains(QStringLiteral("Trop perçu"))) << data.messages.last().toStdString();
            EXPECT_EQ(s.row(rowOf(s, b)).pointe, cur(c.linkB));
            ASSERT_TRUE(s.WritePayment());
        }
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'T'").arg(reg.vNumRgl())), 1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), 1);
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND montantpointe = MontantDev")),
            cur(c.note));
        EXPECT_EQ(linkRgl(reg.vNumRgl(), b), cur(c.linkB));
        EXPECT_EQ(data.transactions->depth(), 0);
        // The fixture's posting is not taken back with a refused write.
        if (c.accepted)
            EXPECT_EQ(rules(), QString());
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// Leaving "Trop perçu" for another letter takes its refunded credit note back with the type, in
// one write; a note already transferred or remitted stays, and so does the type.
TEST_F(SpreadingTest, OverpaymentLeftForAnotherTypeTakesItsCreditNoteBack)
{
    struct Case {
        const char* name;
        int answer;        // to "Confirmer-vous cette modification ?"
        const char* stamp; // on the note meanwhile
        const char* stored; // the payment's type afterwards
        int notes;
    };
    const Case cases[] = {
        { "confirmed", 1, "", "P", 0 },
        { "cancelled", 2, "", "T", 1 },
        { "note transferred", 1, "FlTransfert = -1", "T", 1 },
        { "note remitted", 1, "Numremise = 7", "T", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
        const qint32 b = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
        ClsReg reg;
        newPayment(reg, "207");
        {
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            ASSERT_TRUE(type(s, rowOf(s, a), "103"));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(rowOf(s, a), QStringLiteral("P"), QStringLiteral("T")));
            ASSERT_TRUE(type(s, rowOf(s, b), "104"));
            if (*c.stamp)
                data.db->Execute(QStringLiteral("UPDATE Reglement SET %1 WHERE FlAvoir <> 0").arg(QLatin1String(c.stamp)));
            // Row B shows the payment's type: changed there, then the row is left.
            ASSERT_EQ(s.row(rowOf(s, b)).typeEcart, QStringLiteral("T"));
            data.answers = { c.answer };
            const bool left = s.TypeLeft(rowOf(s, b), QStringLiteral("T"), QStringLiteral("P"));
            EXPECT_EQ(left, c.answer == 1);
            if (s.typeChanged())
                s.WriteRow(rowOf(s, b), s.row(rowOf(s, b)).pointe);
            data.answers.clear();
            EXPECT_EQ(s.row(rowOf(s, b)).typeEcart, QString::fromLatin1(c.stored));
        }
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = '%2'")
                                 .arg(reg.vNumRgl())
                                 .arg(QLatin1String(c.stored))),
            1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 AND MontantDev = 7")),
            c.notes);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), c.notes);
        EXPECT_EQ(data.transactions->depth(), 0);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// "Trop perçu" refused on a row with only a loss: the cell shows the type the payment keeps.
TEST_F(SpreadingTest, RefusedOverpaymentShowsTheStoredType)
{
    for (const char* stored : { "E", "H" }) {
        SCOPED_TRACE(stored);
        data.prefs[QStringLiteral("ECARTYPE")] = QLatin1String(stored);
        dueDate("100");
        ClsReg reg;
        newPayment(reg, "97");
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        data.answers << 1;
        ASSERT_TRUE(type(s, 0, "97", true));
        ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = '%2'")
                                 .arg(reg.vNumRgl())
                                 .arg(QLatin1String(stored))),
            1);
        EXPECT_FALSE(s.TypeTyped(0, QStringLiteral("T")));
        EXPECT_EQ(s.row(0).typeEcart, QLatin1String(stored));
        data.answers << 1;
        EXPECT_FALSE(s.TypeLeft(0, QLatin1String(stored), QStringLiteral("T")));
        EXPECT_EQ(s.row(0).typeEcart, QLatin1String(stored));
        EXPECT_EQ(reg.VTypeEcart(), QLatin1String(stored));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
    }
}

// Another station refunds the overpayment while this one spreads the same payment: the row this
// one settles next never takes the refund or its type away (the payment's write is refused).
TEST_F(SpreadingTest, OverpaymentRefundedByAnotherStationStaysWithTheNextRow)
{
    const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
    const qint32 b = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
    ClsReg reg;
    newPayment(reg, "207");
    SpreadingSession here(reg);
    ASSERT_TRUE(here.Load());
    ASSERT_TRUE(type(here, rowOf(here, a), "103"));
    {
        ClsReg there;
        ASSERT_TRUE(there.Init(reg.vNumRgl()));
        SpreadingSession s(there);
        ASSERT_TRUE(s.Load());
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(rowOf(s, a), QStringLiteral("P"), QStringLiteral("T")));
    }
    for (const char* typed : { "100", "104" }) {
        SCOPED_TRACE(typed);
        data.messages.clear();
        type(here, rowOf(here, b), typed);
        here.WritePayment();
        const bool refused = !data.messages.isEmpty();
        EXPECT_TRUE(refused);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'T'").arg(reg.vNumRgl())), 1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), 1);
        const Currency over = data.sum(QStringLiteral("SELECT Sum(MontantRgl - MontantECh) FROM Lien WHERE NumRgl = %1").arg(reg.vNumRgl()));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), over)
            << (refused ? data.messages.join(QLatin1Char('\n')).toStdString() : "");
    }
    EXPECT_EQ(data.transactions->depth(), 0);
}

// "Trop perçu" chosen once both rows are settled: the note refunds what the whole payment pays
// over, and a payment whose other row's loss takes its gain back has nothing to refund.
TEST_F(SpreadingTest, OverpaymentChosenAfterBothRowsRefundsTheWholePayment)
{
    struct Case {
        const char* name;
        const char* payment;
        const char* typedB;
        bool accepted;
        const char* note; // "" when none
    };
    const Case cases[] = {
        { "gains on both rows", "207", "104", true, "7" },
        { "a loss on B as large as A's gain", "200", "97", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
        const qint32 b = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
        ClsReg reg;
        newPayment(reg, c.payment);
        {
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            ASSERT_TRUE(type(s, rowOf(s, a), "103"));
            // F3 settles a short row; a row paid over is settled as typed.
            ASSERT_TRUE(type(s, rowOf(s, b), c.typedB, cur(c.typedB) < cur("100")));
            data.messages.clear();
            data.answers << 1;
            EXPECT_EQ(s.TypeLeft(rowOf(s, a), QStringLiteral("P"), QStringLiteral("T")), c.accepted);
            EXPECT_EQ(s.row(rowOf(s, a)).typeEcart, c.accepted ? QStringLiteral("T") : QStringLiteral("P"));
            if (!c.accepted)
                EXPECT_EQ(data.messages.last(),
                    QStringLiteral("!#Les échéances de ce règlement ne laissent aucun trop perçu à rembourser.|Attention"));
        }
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = '%2'")
                                 .arg(reg.vNumRgl())
                                 .arg(c.accepted ? QLatin1String("T") : QLatin1String("P"))),
            1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), *c.note ? 1 : 0);
        if (*c.note)
            EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0 "
                                              "AND montantpointe = MontantDev")),
                cur(c.note));
        EXPECT_EQ(data.transactions->depth(), 0);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// A refunded payment deleted, set to 0, moved or given another amount in its own window: its note
// refunds what its links pay over, and goes with them unless already paid out. Marked unpaid, it
// keeps its note, remitted or not: the refund did go out to the customer.
TEST_F(SpreadingTest, RefundNoteFollowsItsPaymentOutsideTheSpreading)
{
    struct Case {
        const char* name;
        const char* stamp; // on the note before the change
        // 0 deleted, 1 set to 0, 2 another customer, 3 unpaid, 4 raised to 110, 5 the note's amount
        // changed, 6 the note deleted, 7 unpaid then deleted
        int how;
        bool written;
        const char* note; // what the note refunds afterwards, "" when gone
    };
    const Case cases[] = {
        { "deleted", "", 0, true, "" },
        { "set to 0", "", 1, true, "" },
        { "another customer", "", 2, true, "" },
        { "unpaid", "", 3, true, "3" },
        { "raised to 110", "", 4, true, "3" },
        { "deleted, note unpaid", "FlImpaye = -1, montantpointe = 0", 0, true, "" },
        { "deleted, note remitted", "Numremise = 7", 0, false, "3" },
        { "set to 0, note transferred", "FlTransfert = -1", 1, false, "3" },
        { "unpaid, note remitted", "Numremise = 7", 3, true, "3" },
        { "unpaid, note transferred", "FlTransfert = -1", 3, true, "3" },
        { "the note's amount changed", "", 5, false, "3" },
        { "the note deleted", "", 6, false, "3" },
        { "the note deleted once unpaid", "FlImpaye = -1, montantpointe = 0", 6, false, "3" },
        // The bounced payment is the only record of what its note paid out.
        { "unpaid then deleted", "", 7, false, "3" },
        { "unpaid then deleted, note transferred", "FlTransfert = -1", 7, false, "3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dueDate("100");
        qint32 num = 0;
        {
            ClsReg reg;
            newPayment(reg, "103");
            num = reg.vNumRgl();
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            ASSERT_TRUE(type(s, 0, "103"));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
        }
        ASSERT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), cur("3"));
        if (*c.stamp)
            data.db->Execute(QStringLiteral("UPDATE Reglement SET %1 WHERE FlAvoir <> 0").arg(QLatin1String(c.stamp)));
        data.messages.clear();
        ClsReg reg;
        if (c.how == 5 || c.how == 6)
            num = data.count(QStringLiteral("SELECT NumRgl FROM Reglement WHERE FlAvoir <> 0"));
        ASSERT_TRUE(reg.Init(num));
        bool written = false;
        if (c.how == 7) {
            reg.setException(QStringLiteral("*"));
            reg.setVFlImpaye(true);
            reg.setChanged(true);
            ASSERT_NE(reg.Maj(), fo::business::MajFailed);
            ClsReg bounced;
            ASSERT_TRUE(bounced.Init(num));
            written = bounced.Supprime();
        } else if (c.how == 0 || c.how == 6) {
            written = reg.Supprime();
        } else {
            if (c.how == 1)
                reg.setVMtDev(Currency());
            else if (c.how == 2)
                reg.setVCode(QStringLiteral("CLI2"));
            else if (c.how == 4)
                reg.setVMtDev(cur("110"));
            else if (c.how == 5)
                reg.setVMtDev(cur("104"));
            if (c.how == 3) {
                reg.setException(QStringLiteral("*"));
                reg.setVFlImpaye(true);
                reg.setChanged(true);
            }
            written = reg.Maj() != fo::business::MajFailed;
        }
        EXPECT_EQ(written, c.written) << data.messages.join(QLatin1Char('\n')).toStdString();
        if (!c.written)
            EXPECT_TRUE(data.messages.join(QLatin1Char('\n')).contains(QStringLiteral("'Trop perçu'")))
                << data.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0")), *c.note ? 1 : 0);
        if (*c.note)
            EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND (montantpointe = MontantDev OR FlImpaye <> 0)")),
                cur(c.note));
        const bool linksGone = (c.written && c.how < 4) || c.how == 7;
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), linksGone ? 0 : 1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir = 0 AND typeecart = 'T'")),
            linksGone ? 0 : 1);
        if (c.how == 7)
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir = 0 AND FlImpaye <> 0")), 1);
        EXPECT_EQ(data.transactions->depth(), 0);
        if (c.how != 2) {
            EXPECT_EQ(rules(), QString());
        }
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// A supplier paid over, or a customer paying in Francs a due date in Euros: the payment's deletion
// finds its refund note to the cent, counted as the spreading counted it.
TEST_F(SpreadingTest, RefundNoteOfASupplierOrInAnotherCurrencyGoesWithItsPayment)
{
    struct Case {
        const char* name;
        const char* type;
        const char* currency;
        const char* paid;
        const char* note;
    };
    const Case cases[] = {
        { "supplier", "F", "E", "103", "3" },
        // 676 F less the 655.96 F of 100 E is 20.04 F; counted in Euros first, 3.06 E are 20.07 F.
        { "customer in Francs", "C", "F", "676", "20.07" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dueDate("100", QLatin1String(c.type));
        qint32 num = 0;
        {
            ClsReg reg;
            newPayment(reg, c.paid, QLatin1String(c.type));
            reg.setVCodeDev(QLatin1String(c.currency));
            ASSERT_NE(reg.Maj(), fo::business::MajFailed);
            num = reg.vNumRgl();
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            data.answers << 1;
            ASSERT_TRUE(type(s, 0, c.paid));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
        }
        ASSERT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), cur(c.note));
        ClsReg reg;
        ASSERT_TRUE(reg.Init(num));
        EXPECT_TRUE(reg.Supprime()) << data.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(data.transactions->depth(), 0);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// A refunded payment over two due dates, one of them deleted: the note refunds what the other
// still pays over, unless it was remitted meanwhile.
TEST_F(SpreadingTest, RefundNoteFollowsTheDueDateDeletedUnderItsPayment)
{
    for (const bool remitted : { false, true }) {
        SCOPED_TRACE(remitted ? "note remitted" : "note standing");
        const qint32 a = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F1"));
        const qint32 b = dueDate("100", QStringLiteral("C"), QStringLiteral("E"), QStringLiteral("F2"));
        {
            ClsReg reg;
            newPayment(reg, "207");
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            ASSERT_TRUE(type(s, rowOf(s, a), "103"));
            ASSERT_TRUE(type(s, rowOf(s, b), "104"));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(rowOf(s, a), QStringLiteral("P"), QStringLiteral("T")));
        }
        ASSERT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0")), cur("7"));
        if (remitted)
            data.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 7 WHERE FlAvoir <> 0"));
        ClsEch due;
        due.SetMessage(false);
        EXPECT_EQ(due.SupprimeLiens(a), !remitted);
        const char* note = remitted ? "7" : "4";
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE FlAvoir <> 0 AND montantpointe = MontantDev")),
            cur(note));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), remitted ? 2 : 1);
        EXPECT_EQ(data.transactions->depth(), 0);
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// Two refunded payments of one document paying the same over: each has its note, and deleting
// one takes one note only, the other's staying for the payment that stands.
TEST_F(SpreadingTest, EqualOverpaymentsOfOneDocumentKeepOneNoteEach)
{
    // Shared: one note left for both, as written before each payment had its own.
    for (const bool shared : { false, true }) {
        SCOPED_TRACE(shared ? "shared" : "one each");
        qint32 nums[2] = {};
        for (qint32& num : nums) {
            dueDate("100");
            ClsReg reg;
            newPayment(reg, "103");
            num = reg.vNumRgl();
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            const int row = rowOf(s, data.count(QStringLiteral("SELECT Max(NumEch) FROM Echeance")));
            ASSERT_GE(row, 0);
            ASSERT_TRUE(type(s, row, "103"));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(row, QStringLiteral("P"), QStringLiteral("T")));
        }
        const QString notes = QStringLiteral("SELECT Sum(MontantDev) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0");
        EXPECT_EQ(data.sum(notes), cur("6"));
        if (shared)
            data.db->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = (SELECT Max(NumRgl) FROM Reglement WHERE FlAvoir <> 0)"));
        for (int i = 0; i < 2; ++i) {
            ClsReg reg;
            ASSERT_TRUE(reg.Init(nums[i]));
            EXPECT_TRUE(reg.Supprime()) << data.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(data.sum(notes), i == 0 ? cur("3") : Currency()) << i;
        }
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}

// A note beyond what the document's refunded payments pay over stands for none: deleted by hand
// it goes, the last one refused while its payment stands "T".
TEST_F(SpreadingTest, SurplusRefundNoteMayBeDeletedByHand)
{
    dueDate("100");
    {
        ClsReg reg;
        newPayment(reg, "103");
        SpreadingSession s(reg);
        ASSERT_TRUE(s.Load());
        ASSERT_TRUE(type(s, 0, "103"));
        data.answers << 1;
        ASSERT_TRUE(s.TypeLeft(0, QStringLiteral("P"), QStringLiteral("T")));
    }
    // A second note of that amount, left by an earlier version.
    data.db->Execute(QStringLiteral("INSERT INTO Reglement (Journal, Refdoc, NumGest, Code, Compte, FlAvoir, flrembourse, "
                                    "Libelle, CodeDevise, ModeP, TypeTiers, Provapp, provFic, MontantDev, montantpointe) "
                                    "SELECT Journal, Refdoc, NumGest, Code, Compte, FlAvoir, flrembourse, Libelle, CodeDevise, "
                                    "ModeP, TypeTiers, Provapp, provFic, MontantDev, montantpointe FROM Reglement WHERE FlAvoir <> 0"));
    const QString notes = QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0");
    ASSERT_EQ(data.count(notes), 2);
    for (const bool deleted : { true, false }) {
        ClsReg reg;
        ASSERT_TRUE(reg.Init(data.count(QStringLiteral("SELECT Max(NumRgl) FROM Reglement WHERE FlAvoir <> 0"))));
        data.messages.clear();
        EXPECT_EQ(reg.Supprime(), deleted) << data.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data.count(notes), 1);
        if (!deleted)
            EXPECT_TRUE(data.messages.join(QLatin1Char('\n')).contains(QStringLiteral("Changez d'abord le type d'écart")));
    }
}

// Two refunded payments of one document paying the same over, one of them moved off "Trop perçu"
// in the spreading: it takes its own note back, never the one the other payment stands on.
TEST_F(SpreadingTest, EqualOverpaymentLeftForAnotherTypeKeepsTheOtherPaymentsNote)
{
    // Shared: one note left for both, as written before each payment had its own.
    for (const bool shared : { false, true }) {
        SCOPED_TRACE(shared ? "shared" : "one each");
        qint32 nums[2] = {};
        qint32 dues[2] = {};
        for (int i = 0; i < 2; ++i) {
            dueDate("100");
            dues[i] = data.count(QStringLiteral("SELECT Max(NumEch) FROM Echeance"));
            ClsReg reg;
            newPayment(reg, "103");
            nums[i] = reg.vNumRgl();
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            const int row = rowOf(s, dues[i]);
            ASSERT_GE(row, 0);
            ASSERT_TRUE(type(s, row, "103"));
            data.answers << 1;
            ASSERT_TRUE(s.TypeLeft(row, QStringLiteral("P"), QStringLiteral("T")));
        }
        if (shared)
            data.db->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = (SELECT Max(NumRgl) FROM Reglement WHERE FlAvoir <> 0)"));
        {
            ClsReg reg;
            ASSERT_TRUE(reg.Init(nums[0]));
            SpreadingSession s(reg);
            ASSERT_TRUE(s.Load());
            const int row = rowOf(s, dues[0]);
            ASSERT_GE(row, 0);
            data.answers = { 1 };
            ASSERT_TRUE(s.TypeLeft(row, QStringLiteral("T"), QStringLiteral("P")));
            ASSERT_TRUE(s.typeChanged());
            EXPECT_TRUE(s.WriteRow(row, s.row(row).pointe)) << data.messages.join(QLatin1Char('\n')).toStdString();
            data.answers.clear();
        }
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'P'").arg(nums[0])), 1);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1 AND typeecart = 'T'").arg(nums[1])), 1);
        EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(MontantDev) FROM Reglement WHERE FlAvoir <> 0 AND flrembourse <> 0")), cur("3"));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        opening = Currency();
        data.posting.balance = Currency();
    }
}
