// Supplier payment runs over a real company database: the payments of a run with and without
// grouping, the cheque numbers and the journal's counter, what is left out when a due date was
// paid meanwhile or a write fails, the report's host values, and two stations at once.
#include "receivables/SupplierLetters.h"

#include "ReceivablesFixture.h"
#include "receivables/ClsReg.h"
#include "support/ChildProcess.h"

#include <QProcess>
#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Adds a due date through the fixture and rewrites it as a supplier one, returning its number. The
// day goes into both the due date and the reference "FA<day>", so two calls with the same day
// share a reference; the three 401C instalments below rely on this.
qint32 supplierDue(fotest::ReceivablesDatabase& data, const QString& compte, const char* amount, int day)
{
    const qint32 n = data.addDueDate(compte, cur(amount), QStringLiteral("FA%1").arg(day));
    // TypeTiers 'F' makes the row a supplier due date. Every date written here falls before the
    // runs' print date, so the kind 0 candidate query picks each one up.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET TypeTiers = 'F', Compte = '%1', Provapp = 'C', DateE = #03/%2/2026# "
                                    "WHERE NumEch = %3")
                         .arg(compte).arg(day).arg(n));
    return n;
}

// Adds the bank journal BQ1 that every run pays from. Its Cheque column is the counter that
// nextCheque reads back: the tests expect it to end one past the last cheque number a run used.
void addJournal(fotest::ReceivablesDatabase& data, double cheque)
{
    auto rs = data.db->OpenRecordset(QStringLiteral("Journaux"), fo::dao::dbOpenTable);
    rs->AddNew();
    rs->setValue(QStringLiteral("Code"), Variant("BQ1"));
    rs->setValue(QStringLiteral("Nom"), Variant("Banque"));
    rs->setValue(QStringLiteral("Banque"), Variant("30004"));
    rs->setValue(QStringLiteral("Guichet"), Variant("00123"));
    rs->setValue(QStringLiteral("Cheque"), Variant(cheque));
    rs->Update();
}

// Builds a cheque letter run (typeEdition 0) that generates payments from BQ1, numbering cheques
// from first, with every candidate line selected. The supplier lookup it installs finds any
// account, naming it "Fournisseur <compte>" with domiciliation "BANQUE <code>". It stays installed
// until TearDown clears letterServices.
SupplierLetterRun makeRun(fotest::ReceivablesDatabase& data, bool grouping, const QString& first)
{
    letterServices().supplier = [](const QString&, const QString& code, const QString& compte) {
        SupplierValues v;
        v.found = true;
        v.nom = QStringLiteral("Fournisseur ") + compte;
        v.domiciliation = QStringLiteral("BANQUE ") + code;
        return v;
    };
    SupplierLetterRun run;
    run.settings.typeEdition = 0;
    run.settings.grouping = grouping;
    run.settings.generate = true;
    run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
    run.settings.bank = QStringLiteral("BQ1");
    run.settings.firstCheque = first;
    // Kind 0 asks for cheque due dates due by the print date, with no extra criteria, as
    // SupplierLetterSql checks.
    run.ReadCandidates(*data.db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
    for (LetterLine& l : run.lines)
        l.selected = true;
    return run;
}

// Each test gets a new database in its own temporary directory, holding two 401A due dates, one
// 401B due date and journal BQ1 with its counter at 100.
class SupplierLettersTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so the directory exists before the database is created in it.
    fotest::ReceivablesDatabase data { dir.path(), true };
    Currency opening;
    qint32 a1 = 0, a2 = 0, b1 = 0;

    void SetUp() override
    {
        a1 = supplierDue(data, QStringLiteral("401A"), "100.10", 1);
        a2 = supplierDue(data, QStringLiteral("401A"), "50.25", 2);
        b1 = supplierDue(data, QStringLiteral("401B"), "30", 3);
        // 100.10 + 50.25 + 30 = 180.35, the total of the three due dates, which invariants is
        // checked against.
        opening = cur("180.35");
        addJournal(data, 100);
    }
    // Clears the supplier lookup so that no later test sees one installed by makeRun.
    void TearDown() override { letterServices() = {}; }

    // Lists the payments in number order as "Compte Cheque MontantDev/montantpointe ModeP
    // Journal", joined by "; ". Amounts print with a comma and no trailing zeros, for example
    // 100,1. With no payment the result is an empty string.
    QString payments()
    {
        QStringList out;
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT Compte, Cheque, MontantDev, montantpointe, ModeP, Journal, Libelle FROM Reglement ORDER BY NumRgl"),
            fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << QStringLiteral("%1 %2 %3/%4 %5 %6")
                       .arg(rs->value(0).toString(), rs->value(1).toString(), rs->value(2).toCurrency().toString(),
                           rs->value(3).toCurrency().toString(), rs->value(4).toString(), rs->value(5).toString());
        return out.join(QStringLiteral("; "));
    }
    double nextCheque() { return data.sum(QStringLiteral("SELECT Cheque FROM Journaux WHERE Code = 'BQ1'")).toDouble(); }
};

} // namespace

// With grouping, 401A gets one payment of 100.10 + 50.25 = 150.35 on cheque 000120 and 401B gets
// 30 on 000121. There is still one link per due date, three in all, and the counter moves on to
// 122.
TEST_F(SupplierLettersTest, GroupedRunPaysEachSupplierOnceForWhatItsLetterPrinted)
{
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("000120"));
    ASSERT_EQ(run.lines.size(), 3u);
    const Currency printedA = run.GetTotal(QStringLiteral("401A"), 16);
    EXPECT_EQ(printedA, cur("150.35"));
    // Cheques go to suppliers in order, counting up from the typed number and keeping its six
    // digits with leading zeros.
    EXPECT_EQ(run.GetNumCheque(QStringLiteral("401A")), QStringLiteral("000120"));
    EXPECT_EQ(run.GetNumCheque(QStringLiteral("401B")), QStringLiteral("000121"));

    const GenerationReport report = run.GenereReglement();
    EXPECT_TRUE(report.leftOut.isEmpty()) << report.leftOut.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.payments, 2);
    EXPECT_EQ(payments(), QStringLiteral("401A 000120 150,35/150,35 C BQ1; 401B 000121 30/30 C BQ1"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 3);
    EXPECT_EQ(data.settled(a1), cur("100.10"));
    EXPECT_EQ(data.settled(a2), cur("50.25"));
    EXPECT_EQ(nextCheque(), 122);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(MontantRgl) FROM Lien WHERE NumRgl IN (SELECT NumRgl FROM Reglement WHERE Compte = '401A')")),
        printedA);
    // An empty string means invariants found nothing wrong; depth 0 means the run left no
    // transaction open.
    EXPECT_EQ(data.invariants(opening), QString());
    EXPECT_EQ(data.transactions->depth(), 0);
}

// The letters make supplier payments: without their updating right the run is refused before
// anything is printed, and no payment, link or cheque number is written.
TEST_F(SupplierLettersTest, WithoutTheSupplierPaymentsRightNothingIsPrintedOrPaid)
{
    // Grants every right but 62, the one this test denies.
    fo::business::recordServices().rightGranted = [](int right) { return right != 62; };
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("000120"));
    // The refusal also queues exactly one message through the fixture.
    EXPECT_FALSE(run.CheckPaymentRight());
    EXPECT_EQ(data.messages, QStringList { QStringLiteral("!#L'accès à cette option ne@vous est pas autorisé.|Droit d'accès") });
    // Generating anyway writes nothing: both suppliers are reported left out, and the counter
    // stays at 100.
    const GenerationReport report = run.GenereReglement();
    EXPECT_EQ(report.payments, 0);
    EXPECT_EQ(report.leftOut.size(), 2);
    EXPECT_EQ(payments(), QString());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(nextCheque(), 100);

    // Letters that make no payment need no payment right.
    run.settings.generate = false;
    EXPECT_TRUE(run.CheckPaymentRight());
}

// Each kind of letter has its right: cheques 21, bills 22, transfer notices 23.
TEST_F(SupplierLettersTest, EachKindOfLetterAsksItsOwnRight)
{
    // Each letter kind is tried with each of the rights 21 to 23 denied in turn. Only the kind's
    // own right, 21 + kind, must refuse, with one message. The trace value encodes both numbers:
    // 122 is kind 1 with right 22 denied.
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("000120"));
    for (int kind = 0; kind <= 2; ++kind) {
        for (int forbidden = 21; forbidden <= 23; ++forbidden) {
            SCOPED_TRACE(kind * 10 + forbidden);
            fo::business::recordServices().rightGranted = [forbidden](int right) { return right != forbidden; };
            data.messages.clear();
            run.settings.typeEdition = kind;
            const bool refused = forbidden == 21 + kind;
            EXPECT_EQ(run.CheckLetterRight(), !refused);
            EXPECT_EQ(data.messages.size(), refused ? 1 : 0);
        }
    }
}

// Without grouping there is one payment per due date, but the cheque number belongs to the
// supplier: both 401A payments carry 000120. The counter still ends at 122.
TEST_F(SupplierLettersTest, UngroupedRunPaysEachDueDateWithTheSupplierCheque)
{
    SupplierLetterRun run = makeRun(data, false, QStringLiteral("000120"));
    const GenerationReport report = run.GenereReglement();
    EXPECT_EQ(report.payments, 3);
    EXPECT_EQ(payments(),
        QStringLiteral("401A 000120 100,1/100,1 C BQ1; 401A 000120 50,25/50,25 C BQ1; 401B 000121 30/30 C BQ1"));
    EXPECT_EQ(nextCheque(), 122);
    EXPECT_EQ(data.invariants(opening), QString());
}

TEST_F(SupplierLettersTest, OnlyTheChosenDueDatesAreSettledWhateverTheMatchingPreference)
{
    // One invoice in three instalments; the automatic matching is on.
    data.prefs[QStringLiteral("POINT")] = QStringLiteral("A");
    // The same day gives all three instalments the reference FA9.
    const qint32 first = supplierDue(data, QStringLiteral("401C"), "50", 9);
    const qint32 second = supplierDue(data, QStringLiteral("401C"), "50", 9);
    const qint32 third = supplierDue(data, QStringLiteral("401C"), "100", 9);
    // The new due dates total 200, which raises the amount invariants expects.
    opening += cur("200");
    for (bool grouping : { false, true }) {
        SCOPED_TRACE(grouping ? "grouped" : "one payment per due date");
        // The two rounds start from different cheque numbers, so the second never reuses a number
        // written by the first.
        SupplierLetterRun run = makeRun(data, grouping, grouping ? QStringLiteral("300") : QStringLiteral("200"));
        for (LetterLine& l : run.lines)
            l.selected = l.numEch == second || (grouping && l.numEch == third);
        const GenerationReport report = run.GenereReglement();
        EXPECT_TRUE(report.leftOut.isEmpty()) << report.leftOut.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(data.settled(first), Currency());
        EXPECT_EQ(data.settled(second), cur("50"));
        EXPECT_EQ(data.settled(third), grouping ? cur("100") : Currency());
        EXPECT_EQ(data.invariants(opening), QString());
        // Undone for the next case.
        for (qint32 n : { first, second, third }) {
            data.db->Execute(QStringLiteral("DELETE FROM Lien WHERE NumEch = %1").arg(n));
            data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 0 WHERE NumEch = %1").arg(n));
        }
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.posting.balance = {};
    }
}

TEST_F(SupplierLettersTest, SupplierPaidMeanwhileOrFailingIsLeftOutWhole)
{
    // Another station settles part of A's second due date after the letters were printed.
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("120"));
    {
        // A payment by transfer ('V') of 10 on 401A in BQ1, made after the run has read its lines
        // and linked to A's second due date. It stands in for the other station's write.
        ClsReg other;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("F");
        ASSERT_TRUE(other.Init(0, keys));
        other.setVCode(QStringLiteral("401A"));
        other.setVModeP(QStringLiteral("V"));
        other.setVJournal(QStringLiteral("BQ1"));
        other.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 5)));
        other.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 5)));
        other.setVMtDev(cur("10"));
        ASSERT_EQ(other.Maj(), fo::business::MajWritten);
        ASSERT_TRUE(other.MajLien(a2, cur("10"), cur("10")));
    }
    // Because a2 changed under the run, A is left out as a whole: a1 is not paid either. B is
    // still paid, and the counter still moves past B's cheque 121.
    const GenerationReport report = run.GenereReglement();
    ASSERT_EQ(report.leftOut.size(), 1);
    EXPECT_TRUE(report.leftOut[0].contains(QStringLiteral("réglée entre-temps")));
    EXPECT_EQ(report.payments, 1);
    EXPECT_EQ(data.settled(a1), cur("0")) << "nothing of A was paid";
    EXPECT_EQ(data.settled(a2), cur("10"));
    EXPECT_EQ(data.settled(b1), cur("30"));
    EXPECT_EQ(nextCheque(), 122);

    // A refused write in the middle of a supplier undoes its payment and its counter.
    SupplierLetterRun again = makeRun(data, false, QStringLiteral("200"));
    const long before = data.count(QStringLiteral("SELECT Count(*) FROM Reglement"));
    int writes = 0;
    data.posting.during = [&] {
        if (++writes == 2)
            data.posting.refuse = true;
    };
    // Only one supplier is attempted and left out, and everything it wrote is rolled back: no new
    // payment, a1 still unpaid, counter unchanged at 122, no transaction left open.
    const GenerationReport failed = again.GenereReglement();
    // Clears the hooks so that later writes in this test are accepted.
    data.posting.during = {};
    data.posting.refuse = false;
    EXPECT_EQ(failed.payments, 0);
    EXPECT_EQ(failed.leftOut.size(), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), before);
    EXPECT_EQ(data.settled(a1), cur("0"));
    EXPECT_EQ(nextCheque(), 122);
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(SupplierLettersTest, ChequeNumberAlreadyUsedIsNeverGivenAgain)
{
    // The first run uses cheques 000120 and 000121 and moves the counter to 122.
    makeRun(data, true, QStringLiteral("000120")).GenereReglement();
    // The same first number typed again: both suppliers are refused, the counter stays.
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("000120"));
    // Undoes the settlement but keeps the two payments and their cheque numbers. The due dates
    // become candidates again, so they are read anew and reselected below.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 0"));
    data.db->Execute(QStringLiteral("DELETE FROM Lien"));
    data.db->Execute(QStringLiteral("UPDATE Reglement SET montantpointe = 0"));
    run.ReadCandidates(*data.db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
    for (LetterLine& l : run.lines)
        l.selected = true;
    // Typed again from 000120, both suppliers would get numbers already used, so both are refused
    // and nothing is added.
    const GenerationReport report = run.GenereReglement();
    EXPECT_EQ(report.payments, 0);
    EXPECT_EQ(report.leftOut.size(), 2);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 2);
    EXPECT_EQ(nextCheque(), 122);
}

TEST_F(SupplierLettersTest, HostValuesAndSelection)
{
    SupplierLetterRun run = makeRun(data, true, QStringLiteral("000120"));
    // Unselects the second line, a2, so only a1 and b1 count as selected.
    run.lines[1].selected = false;
    std::vector<Variant> none;
    // After this call, SelectionCondition joins the selected due numbers with OR.
    run.FROMQELIMPR(0, none);
    EXPECT_EQ(run.SelectionCondition(),
        QStringLiteral("(Echeance.Numech = %1)  OR (Echeance.Numech = %2)").arg(a1).arg(b1));
    std::vector<Variant> tester { Variant("TESTER"), Variant("401A") };
    // Mode 2 with "TESTER" and an account makes that account the current supplier for the mode 3
    // queries that follow.
    run.FROMQELIMPR(2, tester);
    std::vector<Variant> f12 { Variant(qint16(12)), Variant(a1) };
    // Before FLAGIMPR, field 12 returns a string of X. After it, field 12 returns the selected
    // total of 401A, which is only a1's 100.10 since a2 is unselected.
    EXPECT_EQ(run.FROMQELIMPR(3, f12).toString(), QStringLiteral("XXXXXXXXXXXXX"));
    std::vector<Variant> flag { Variant("FLAGIMPR"), Variant(qint16(0)) };
    run.FROMQELIMPR(2, flag);
    EXPECT_EQ(run.FROMQELIMPR(3, f12).toCurrency(), cur("100.10")) << "only the selected lines count";
    std::vector<Variant> f11 { Variant(qint16(11)), Variant(a1) };
    // Fields 11, 32 and 73 return the current supplier's cheque number, the name from makeRun's
    // lookup and the journal's bank code. After switching to 401B, field 11 gives 000121.
    EXPECT_EQ(run.FROMQELIMPR(3, f11).toString(), QStringLiteral("000120"));
    std::vector<Variant> f32 { Variant(qint16(32)), Variant(b1) };
    EXPECT_EQ(run.FROMQELIMPR(3, f32).toString(), QStringLiteral("Fournisseur 401B"));
    std::vector<Variant> f73 { Variant(qint16(73)), Variant(a1) };
    EXPECT_EQ(run.FROMQELIMPR(3, f73).toString(), QStringLiteral("30004"));
    std::vector<Variant> tb { Variant("TESTER"), Variant("401B") };
    run.FROMQELIMPR(2, tb);
    EXPECT_EQ(run.FROMQELIMPR(3, f11).toString(), QStringLiteral("000121"));
    std::vector<Variant> nonImpr { Variant("FLAGNONIMPR"), Variant(qint16(0)) };
    run.FROMQELIMPR(2, nonImpr);
    std::vector<Variant> f10 { Variant(qint16(10)), Variant(a1) };
    // After FLAGNONIMPR, field 10 also returns a string of X.
    EXPECT_EQ(run.FROMQELIMPR(3, f10).toString(), QStringLiteral("XXXXXXXXXX"));
}

TEST(SupplierLetterSql, KindsAndCriteria)
{
    const fo::vb::Date d = fo::vb::DateSerial(2026, 3, 31);
    const QString cheques = LetterCandidateSql(0, {}, d, {}, {}, {});
    // The print date appears in the query as #month/day/year#.
    EXPECT_TRUE(cheques.contains(QStringLiteral("Echeance.Modep = \"C\"")));
    EXPECT_TRUE(cheques.contains(QStringLiteral("(echeance.datee <= #03/31/2026#)")));
    EXPECT_TRUE(LetterCandidateSql(1, {}, d, {}, {}, {}).contains(QStringLiteral("(Echeance.Modep = \"T\" or Echeance.Modep = \"R\")")));
    // Kind 2 puts the base condition X before the date test and adds the criterion C1 after it
    // with AND.
    EXPECT_TRUE(LetterCandidateSql(2, QStringLiteral("X"), d, QStringLiteral("C1"), {}, {}).contains(
        QStringLiteral("(X and echeance.datee <= #03/31/2026#) AND (C1)")));
    EXPECT_EQ(LetterKindOf(2).reportType, QStringLiteral("ORDREVIR"));
    EXPECT_EQ(LetterKindOf(1).bankPrefKey, QStringLiteral("BQUEFT"));
}

// --- Two stations ------------------------------------------------------------------------------

namespace {

// The body of each child process: it opens the database found in args[0], runs a grouped cheque
// run numbered from args[1], and prints its payment count.
int letterChild(const QStringList& args)
{
    fotest::ReceivablesDatabase data(args.at(0), false, true);
    SupplierLetterRun run = makeRun(data, true, args.at(1));
    const GenerationReport report = run.GenereReglement();
    std::printf("%d\n", report.payments);
    return 0;
}
// Registers the child under the name "letters", which childArguments passes back to this
// executable.
FO_CHILD_MAIN(letters, letterChild);

} // namespace

TEST(SupplierLetterStations, TwoStationsNeverPayADueDateTwice)
{
    QTemporaryDir dir;
    {
        // Each due date gets account "401" + i % 3, so 4011, 4012, 4010, 4011, 4012, 4010: three
        // suppliers with two due dates of 10 each.
        fotest::ReceivablesDatabase data(dir.path(), true);
        for (int i = 1; i <= 6; ++i)
            supplierDue(data, QStringLiteral("401%1").arg(i % 3), "10", i);
        addJournal(data, 0);
    }
    QProcess one, two;
    // Both children start together with separate cheque ranges, 100 and 500, and each may take up
    // to two minutes.
    one.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("letters"), { dir.path(), QStringLiteral("100") }));
    two.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("letters"), { dir.path(), QStringLiteral("500") }));
    for (QProcess* p : { &one, &two }) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    fotest::ReceivablesDatabase data(dir.path(), false);
    // However the two runs interleave, each supplier is paid once and each due date settled once:
    // three payments of 20, 60 settled in all, and no due date settled beyond its amount.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 3) << "one payment per supplier in all";
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance")), cur("60"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE montantRglDev > MontantDev")), 0);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(MontantDev) FROM Reglement")), cur("60"));
}

// The due dates offered past the first fifty, while another station pays or deletes one already
// read: every other due date is offered, once.
TEST(SupplierLettersPastABatchTest, EveryUntouchedDueDateIsOfferedOnceWhatAnotherStationWrites)
{
    for (const bool deletes : { false, true }) {
        SCOPED_TRACE(deletes ? "deleted there" : "paid there");
        QTemporaryDir dir;
        fotest::ReceivablesDatabase data { dir.path(), true };
        std::vector<qint32> dues;
        for (int i = 0; i < 60; ++i)
            dues.push_back(supplierDue(data, QStringLiteral("401%1").arg(i, 2, 10, QLatin1Char('0')), "10", 1 + i % 28));
        // In dollars: each due date read is converted, where the other station writes.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET CodeDevise = 'USD'"));
        // A second workspace opens the same database file, acting as the other station.
        fo::dao::Workspace otherWorkspace;
        auto other = otherWorkspace.OpenDatabase(QDir(dir.path()).filePath(QStringLiteral("Vestrel.mdb")));
        // dues[3] is read well before the fiftieth conversion, so it changes only after the run
        // has already read it.
        const qint32 touched = dues[3];
        int conversions = 0;
        receivablesServices().convertAmount = [&](Currency amount, fo::vb::Date, const QString&, const QString&) {
            // The fiftieth conversion falls at the end of the first fifty due dates read. Each
            // conversion returns the amount unchanged.
            if (++conversions == 50)
                other->Execute((deletes ? QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1")
                                        : QStringLiteral("UPDATE Echeance SET montantRglDev = MontantDev WHERE NumEch = %1"))
                                   .arg(touched));
            return amount;
        };
        SupplierLetterRun run;
        run.settings.printDate = fo::vb::DateSerial(2026, 3, 31);
        run.ReadCandidates(*data.db, LetterCandidateSql(0, {}, run.settings.printDate, {}, {}, {}));
        // Cleared before the checks so that nothing read later goes through the counting hook.
        receivablesServices().convertAmount = {};
        // All sixty due dates are converted, less the touched one if the reader no longer sees it.
        EXPECT_GE(conversions, 59);
        std::map<qint32, int> offered;
        for (const LetterLine& l : run.lines)
            ++offered[l.numEch];
        for (qint32 due : dues)
            if (due != touched)
                EXPECT_EQ(offered[due], 1) << due;
        // The touched due date may have been offered once, read before the change, or not at all;
        // never twice.
        EXPECT_LE(offered[touched], 1);
    }
}
