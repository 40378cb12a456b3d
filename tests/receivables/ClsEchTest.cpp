// The due-date record class over a real company database: numbering, checks against linked
// payments, automatic payments, deletion with every link, the document-total check; each
// operation and refusal followed by the amount rules.
#include "receivables/ClsEch.h"

#include "ReceivablesFixture.h"
#include "business/RecordList.h"
#include "business/ClsJournal.h"
#include "receivables/ClsReg.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;
using fotest::EuroPosting;
using fotest::PerThirdPartyPosting;
using fotest::ScopedPosting;

namespace {

// Fixture for the ClsEch tests. Each test gets its own temporary directory holding a company
// database built by ReceivablesDatabase. The due-date hooks changed in SetUp are emptied again in
// TearDown, so no test inherits another's services.
class ClsEchTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The database is built from dir.path(), so dir must stay declared before data: members are
    // initialised in declaration order, and swapping them would pass the path of a directory not
    // yet made.
    fotest::ReceivablesDatabase data { dir.path(), true };
    // Filled by the trace hook installed in SetUp. DeletingADueDateHandlesEveryLink reads it back
    // to see that the deletion reported its end.
    QStringList traces;

    void SetUp() override
    {
        // Emptied before the trace hook is set, so that a hook installed by an earlier test
        // (readDocument, for instance) cannot leak into this one.
        dueDateServices() = {};
        // Each trace is kept as key, '=' and value. A key "Supprime" with the value "Fin L_Err="
        // is therefore stored as "Supprime=Fin L_Err=", the entry the deletion test looks for.
        dueDateServices().trace = [this](const QString& k, const QString& v) { traces << k + QLatin1Char('=') + v; };
        fotest::grantEveryReservation();
        // Both preferences name BQ1, the same journal the payments of these tests are written to.
        data.prefs[QStringLiteral("BQUECL")] = QStringLiteral("BQ1");
        data.prefs[QStringLiteral("BQUEFL")] = QStringLiteral("BQ1");
    }
    // Emptying the services here also drops the trace lambda. It captures this, so left installed
    // it would point at a destroyed fixture once the next test runs.
    void TearDown() override { dueDateServices() = {}; }

    // A new due date of a document, written; its number.
    qint32 newDueDate(ClsEch& ech, const char* amount, const QString& mode = QStringLiteral("C"),
        const QString& type = QStringLiteral("C"), const QString& doc = QStringLiteral("FA1"))
    {
        // Every due date made here shares the keys G, F, the type and the document. Due dates of
        // one document are thus numbered one after another within it, as
        // NewDueDatesAreNumberedWithinTheirDocumentAndPosted shows.
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = type;
        keys.numGest = doc;
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function,
        // which they can only do in a function returning void, and this helper returns the number.
        EXPECT_TRUE(ech.Init(0, keys));
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(doc);
        ech.setVModeP(mode);
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
        ech.setVMtDev(cur(amount));
        EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
        // The record's own key (vNumEch) is returned, not its rank within the document (vNumero).
        // Callers pass it to Init, Supprime and the SQL checks.
        return ech.vNumEch();
    }

    // A payment of the customer matched on a due date for an amount.
    qint32 matchedPayment(qint32 numEch, const char* amount)
    {
        ClsReg reg;
        fotest::preparePayment(reg, cur(amount));
        // The payment must be written before MajLien, since the link needs the payment's number to
        // exist.
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        // The same amount is passed twice, so the link carries no difference. Compare the deletion
        // test, where 100 and 102 are passed with a difference type set.
        EXPECT_TRUE(reg.MajLien(numEch, cur(amount), cur(amount))) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    // An empty string means every rule held. The empty argument is the opening offset; the
    // settlement test passes a non-zero one when it changes amounts behind the posting's back.
    QString rules() { return data.invariants({}); }
};

using fotest::MarkedRows;
using fotest::prepareDueDate;

} // namespace

TEST_F(ClsEchTest, NewDueDatesAreNumberedWithinTheirDocumentAndPosted)
{
    // Two separate objects on the same document FA1 get positions 1 and 2. The balance posted is
    // 100 + 50 = 150.
    ClsEch a;
    ClsEch b;
    const qint32 first = newDueDate(a, "100");
    const qint32 second = newDueDate(b, "50");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(a.vNumero(), 1);
    EXPECT_EQ(b.vNumero(), 2);
    EXPECT_EQ(data.posting.balance, cur("150"));
    EXPECT_EQ(rules(), QString());
    // A change posts the difference only.
    ASSERT_TRUE(a.Init(first));
    a.setVMtDev(cur("80"));
    EXPECT_EQ(a.Maj(), fo::business::MajWritten);
    EXPECT_EQ(data.posting.balance, cur("130"));
    EXPECT_EQ(rules(), QString());
    // The one changed document is FA1, the document both due dates belong to.
    EXPECT_TRUE(a.changedDocuments().size() == 1);
}

TEST_F(ClsEchTest, ADocumentHoldsAtMost9999DueDates)
{
    ClsEch ech;
    newDueDate(ech, "10");
    ASSERT_TRUE(ech.Init(ech.vNumEch()));
    // The number is set directly to 9999, so the document's only due date sits at the highest
    // position allowed.
    ech.setVNumero(9999);
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    ClsEch other;
    // With messages off, the refusal is kept for Meserreur instead of being shown.
    // CodesOfNoListAreRefusedWithTheirReason checks both ways.
    other.SetMessage(false);
    // Given 9998, the search finds no free number up to 9999 and answers 0 with the "maximum"
    // message. Given 9997, it answers 9998, which is free because the only row holds 9999.
    EXPECT_EQ(other.NextFreeCode("G", "F", "C", "FA1", 0, 9998), 0);
    EXPECT_TRUE(other.Meserreur().startsWith(QStringLiteral("Le nombre maximum d'échéances@")));
    EXPECT_EQ(other.NextFreeCode("G", "F", "C", "FA1", 0, 9997), 9998);
}

TEST_F(ClsEchTest, NumberingAndWalksWithoutAnOpenCompanyFail)
{
    // The database hook returns an empty pointer: every call below meets no company. The refusals
    // carry the "Erreur :3420" prefix.
    fo::business::recordServices().database = [] { return std::shared_ptr<fo::dao::Database>(); };
    ClsEch ech;
    ech.SetMessage(false);
    EXPECT_EQ(ech.NextFreeCode("G", "F", "C", "FA1", 0), 0);
    EXPECT_TRUE(ech.Meserreur().startsWith(QStringLiteral("ClsEch (NextFreeCode)@@Erreur :3420@")));
    // The reads of automation clients answer "not found".
    qint32 number = 0;
    // Each read answers false rather than failing loudly, so automation clients see a plain "not
    // found".
    EXPECT_FALSE(ech.LitFirst("G", "C", "CLI1"));
    EXPECT_FALSE(ech.SUIVANT("G", "C", "CLI1", number));
    EXPECT_FALSE(ech.PositFirst("G", "F", "C", "FA1"));
    EXPECT_FALSE(ech.Precedent());
    // Removing a due date's links refuses rather than reaching for a database that is not there.
    EXPECT_FALSE(ech.SupprimeLiens(1));
    EXPECT_TRUE(ech.Meserreur().startsWith(QStringLiteral("ClsEch (SupprimeLiens)@@Erreur :3420@")));
}

TEST_F(ClsEchTest, MatchedDueDatesRefuseAnLcrModeAndAnAmountBelowTheSettled)
{
    ClsEch ech;
    const qint32 num = newDueDate(ech, "100");
    matchedPayment(num, "60");
    ASSERT_TRUE(ech.Init(num));
    ech.SetMessage(false);
    // A payment of 60 is already matched, so switching to mode L is refused with the LCR message.
    ech.setVModeP(QStringLiteral("L"));
    EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
    EXPECT_TRUE(ech.Meserreur().endsWith(QStringLiteral("@Vous ne pouvez pas modifier le paiement en mode LCR.")));
    // Read again so the refused mode change is dropped. Without this, the amount check below would
    // meet the mode refusal first.
    ASSERT_TRUE(ech.Init(num));
    ech.SetMessage(false);
    // 50 is below the 60 already settled. The refusal names 60,00, the stored settled amount.
    ech.setVMtDev(cur("50"));
    EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
    EXPECT_TRUE(ech.Meserreur().contains(QStringLiteral("@pour un montant de 60,00@Vous ne pouvez pas la modifier.")));
    EXPECT_EQ(rules(), QString());
    // A settled due date is not deleted while checks are on.
    EXPECT_FALSE(ech.Supprime(num));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 1);
}

TEST_F(ClsEchTest, MissingItemsAreNamed)
{
    ClsEch ech;
    // Neither provFic nor numGest is set, and nothing but the label is filled. The write is
    // refused with one message naming the four missing items, joined by commas in a fixed order.
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.SetMessage(false);
    ech.setVLibelle(QStringLiteral("x"));
    EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
    EXPECT_EQ(ech.Meserreur(), QStringLiteral("Veuillez renseigner le code du tiers,la pièce (Numéro de facture,...),"
                                              "la date de l'échéance,le montant."));
}

TEST_F(ClsEchTest, SupplierBillWithoutItsDateTakesTheDueDate)
{
    ClsEch ech;
    // Mode T, third-party type F: a supplier due date written without a bill date.
    const qint32 num = newDueDate(ech, "70", QStringLiteral("T"), QStringLiteral("F"));
    auto rs = data.db->OpenRecordset(QStringLiteral("SELECT DateTraite, DateE FROM Echeance WHERE NumEch = %1").arg(num),
        fo::dao::dbOpenSnapshot);
    ASSERT_FALSE(rs->isEOF());
    // The two columns are compared as text, which is enough to show that DateTraite took DateE's
    // value.
    EXPECT_EQ(rs->value(0).toString(), rs->value(1).toString());
}

TEST_F(ClsEchTest, AnLcrDueDateIsPaidOnceAndOnlyWithItsPayment)
{
    // With ECHRPL set to O, an L due date is written with its own payment and link. The second
    // part of this test clears it to show the contrary for P.
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    // The bill's own payment is part of the due date's write: the payments' right is not asked.
    fo::business::recordServices().rightGranted = [](int right) { return right < 59 || right > 63; };
    ClsEch ech;
    const qint32 num = newDueDate(ech, "120", QStringLiteral("L"));
    // The due date of 120 is settled in full by exactly one payment and one link.
    EXPECT_EQ(data.settled(num), cur("120"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(num)), 1);
    EXPECT_EQ(rules(), QString());
    // Saving it again never adds a second payment.
    ASSERT_TRUE(ech.Init(num));
    ech.setVLibelle(QStringLiteral("changed"));
    EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    EXPECT_EQ(rules(), QString());
    // Without the preference an existing direct debit is not marked settled without a payment.
    data.prefs[QStringLiteral("ECHRPL")] = QString();
    // Written as mode C first and switched to P on a second write, so the case is an existing due
    // date turned to a direct debit.
    ClsEch debit;
    const qint32 other = newDueDate(debit, "30", QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("FA2"));
    ASSERT_TRUE(debit.Init(other));
    debit.setVModeP(QStringLiteral("P"));
    EXPECT_EQ(debit.Maj(), fo::business::MajWritten);
    // With the preference cleared, the switch leaves the settled amount at zero and creates no
    // payment.
    EXPECT_EQ(data.settled(other), Currency());
    EXPECT_EQ(rules(), QString());
    // Deleting the LCR due date deletes its payment.
    ClsEch gone;
    // The count of 0 below shows the due date's payment went with it. These arguments are the same
    // ones the other deletions that remove links use.
    EXPECT_TRUE(gone.Supprime(num, {}, false, true, false)) << gone.Erreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(rules(), QString());
}

TEST_F(ClsEchTest, AnLcrDueDateWhoseLinkCannotBeWrittenIsRefusedWithItsReason)
{
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    // A link row the table refuses: a required field nobody fills.
    fo::dao::Field refused(QStringLiteral("Obligatoire"), fo::dao::dbLong);
    refused.Required = true;
    data.db->appendField(QStringLiteral("Lien"), refused);
    ClsEch ech;
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA1");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.SetMessage(false);
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("FA1"));
    ech.setVModeP(QStringLiteral("L"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur("120"));
    // The refusal comes from the link insert, yet neither the due date nor the payment stays. The
    // transaction depth of 0 shows the whole write was rolled back and closed.
    EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
    EXPECT_EQ(ech.Meserreur(), QStringLiteral("Erreur Update"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(ClsEchTest, DeletingADueDateHandlesEveryLink)
{
    ClsEch ech;
    const qint32 num = newDueDate(ech, "100");
    // Two payments, 30 and 20, settle 50 of the 100. The deletion has to unmatch both.
    const qint32 p1 = matchedPayment(num, "30");
    const qint32 p2 = matchedPayment(num, "20");
    EXPECT_EQ(rules(), QString());
    ClsEch del;
    EXPECT_TRUE(del.Supprime(num, {}, false, true, false)) << del.Erreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    // Each payment's matched amount goes back to zero once its link is gone.
    EXPECT_EQ(data.matched(p1), Currency());
    EXPECT_EQ(data.matched(p2), Currency());
    EXPECT_EQ(rules(), QString());
    // The trace ends with an empty error part, meaning the deletion ran to its end without an
    // error.
    EXPECT_TRUE(traces.contains(QStringLiteral("Supprime=Fin L_Err=")));

    // A due date settled with a difference: its payment no longer settles anything, so the
    // difference leaves the balance with the link.
    ClsEch again;
    const qint32 due = newDueDate(again, "102", QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("FA2"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur("100"));
    ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
    // Difference type P is set before the link, so the 2 between 100 paid and 102 settled is
    // recorded as a difference.
    reg.setVTypeEcart(QStringLiteral("P"));
    ASSERT_TRUE(reg.MajLien(due, cur("100"), cur("102"))) << reg.Erreur().toStdString();
    ASSERT_EQ(rules(), QString());
    ClsEch withDifference;
    EXPECT_TRUE(withDifference.Supprime(due, {}, false, true, false)) << withDifference.Erreur().toStdString();
    // Once the due date is gone the payment matches nothing. Its difference has to leave the
    // balance too, which the rules check below confirms.
    EXPECT_EQ(data.matched(reg.vNumRgl()), Currency());
    EXPECT_EQ(rules(), QString());
}

TEST_F(ClsEchTest, DocumentTotalsAreCheckedWhenTheListCloses)
{
    // Every document read answers a total of 1000, whatever is asked.
    dueDateServices().readDocument = [](const QString&, const QString&, const QString&, const QString&, qint32,
                                         const QString&, bool) {
        SourceDocument d;
        d.found = true;
        d.amount = Currency::fromUnits(1000);
        d.reference = QStringLiteral("FA1");
        d.date = Variant(fo::vb::DateSerial(2026, 1, 10));
        return d;
    };
    ClsEch ech;
    const qint32 a = newDueDate(ech, "600");
    ClsEch ech2;
    newDueDate(ech2, "400");
    ASSERT_TRUE(ech.Init(a));
    ech.setVMtDev(cur("590"));
    // 600 + 400 matched the total. Lowering 600 to 590 leaves 990, a gap of 10, which the message
    // names as "10,00".
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten);
    // The message box is answered 1: the check answers false and the document stays among the
    // changed ones.
    data.answers = { 1 };
    EXPECT_FALSE(ech.VerifieRepartition());
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_TRUE(data.messages[0].contains(QStringLiteral("un montant de 10,00.")));
    EXPECT_TRUE(data.messages[0].endsWith(QStringLiteral("|Répartition des échéances|+-&Modifier;&Poursuivre;&Quitter")));
    // Answered 3, the check answers true and clears the list of changed documents.
    data.answers = { 3 };
    EXPECT_TRUE(ech.VerifieRepartition());
    EXPECT_TRUE(ech.changedDocuments().isEmpty());
}

TEST_F(ClsEchTest, AutomationReadsAndWalksTheDueDates)
{
    ClsEch a;
    ClsEch b;
    const qint32 first = newDueDate(a, "10");
    const qint32 second = newDueDate(b, "20");
    ClsEch reader;
    // Existe looks up by document keys and position. Position 2 is the second due date; position 3
    // does not exist.
    EXPECT_TRUE(reader.Existe("G", "F", "C", "FA1", 2));
    EXPECT_EQ(reader.vNumEch(), second);
    EXPECT_FALSE(reader.Existe("G", "F", "C", "FA1", 3));
    ASSERT_TRUE(reader.LitFirst("G", "C", "CLI1"));
    qint32 current = reader.vNumEch();
    EXPECT_EQ(current, first);
    // current is updated by the call. Passed again, it now stands on the second due date, after
    // which nothing follows, hence the false below.
    ASSERT_TRUE(reader.LitSuivante("G", "C", "CLI1", current));
    EXPECT_EQ(reader.vNumEch(), second);
    EXPECT_FALSE(reader.LitSuivante("G", "C", "CLI1", current));
    ASSERT_TRUE(reader.PositFirst("G", "F", "C", "FA1"));
    EXPECT_EQ(reader.vNumEch(), first);
}

// One object read on a due date, then made a new one of another document: nothing of the first
// stays; empty columns read as nothing, the same on a payment.
TEST_F(ClsEchTest, AReusedObjectKeepsNothingOfTheRowItReadAndEmptyColumnsReadAsNothing)
{
    ClsEch writer;
    const qint32 num = newDueDate(writer, "10", QStringLiteral("V"));
    const qint32 rgl = matchedPayment(num, "10");
    // No WHERE clause: every due date row is changed, which here is the only one.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET note = 'vue', Journal = 'BQ1', Compte = '411', "
                                    "MontantInteret = Null, montantRglDev = Null, NumRela = Null, flrg = Null"));
    ClsEch ech;
    ASSERT_TRUE(ech.Init(num));
    EXPECT_EQ(ech.vNote(), QStringLiteral("vue"));
    // Null amounts read as a zero Currency, a Null number as 0, and a Null flag as false.
    EXPECT_EQ(ech.vMtIDev(), Currency());
    EXPECT_EQ(ech.vMtRglDev(), Currency());
    EXPECT_EQ(ech.vNumRela(), 0);
    EXPECT_FALSE(ech.vflRg());
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA2");
    // The same object, taken to a new record of FA2. Every field below must be empty, the currency
    // excepted.
    ASSERT_TRUE(ech.Init(0, keys));
    EXPECT_EQ(ech.vNumEch(), 0);
    EXPECT_EQ(ech.vNumGest(), QStringLiteral("FA2"));
    for (const QString& v : { ech.vCode(), ech.vCompte(), ech.vRefDoc(), ech.vJournal(), ech.vNote() })
        EXPECT_EQ(v, QString());
    EXPECT_TRUE(ech.vDateE().isEmpty());
    // A new due date takes the company currency rather than keeping the one of the row read
    // before.
    EXPECT_EQ(ech.vCodeDev(), fo::business::recordServices().CompanyCurrency());
    EXPECT_EQ(ech.vMtDev(), Currency());

    // The same check on the payment side: nulls read as 0, false and a zero amount.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET note = 'lue', Numremise = Null, FlAvoir = Null, "
                                    "montantpointe = Null"));
    ClsReg reg;
    ASSERT_TRUE(reg.Init(rgl));
    EXPECT_EQ(reg.vNote(), QStringLiteral("lue"));
    EXPECT_EQ(reg.vNumRemise(), 0);
    EXPECT_FALSE(reg.vFlAvoir());
    EXPECT_EQ(reg.vMtPointe(), Currency());
    PaymentKeys again;
    again.typeTiers = QStringLiteral("C");
    // ModeNew is given so that Init(0, ...) starts a new payment on this object that held a row.
    again.flagInit = ClsReg::ModeNew;
    ASSERT_TRUE(reg.Init(0, again));
    EXPECT_EQ(reg.vNumRgl(), 0);
    for (const QString& v : { reg.vCode(), reg.vRefDoc(), reg.vNote() })
        EXPECT_EQ(v, QString());
    // A new payment's DateE equals its DateR, both compared as text.
    EXPECT_EQ(reg.vDateE().toString(), reg.vDateR().toString());
    EXPECT_EQ(reg.vCodeDev(), fo::business::recordServices().CompanyCurrency());
}

// A due date given to another third party takes its amount off the first one's balance.
TEST_F(ClsEchTest, ADueDateMovedToAnotherThirdPartyMovesItsAmountBetweenTheirBalances)
{
    PerThirdPartyPosting perParty;
    // For this scope ScopedPosting puts perParty in data.posting's place, so balances are kept per
    // third party. It is restored when installed is destroyed.
    ScopedPosting installed(perParty, data.posting);
    ClsEch ech;
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA9");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("FA9"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur("100"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    const qint32 num = ech.vNumEch();
    EXPECT_EQ(perParty.of(QStringLiteral("CLI1")), cur("100"));
    {
        ClsEch edit;
        ASSERT_TRUE(edit.Init(num));
        // Both the third party and the amount change in one write.
        edit.setVCode(QStringLiteral("CLI2"));
        edit.setVMtDev(cur("120"));
        ASSERT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
    }
    // CLI1 gives back its whole 100 and CLI2 receives the new 120. Neither gets the 20 difference
    // alone.
    EXPECT_EQ(perParty.of(QStringLiteral("CLI1")), Currency());
    EXPECT_EQ(perParty.of(QStringLiteral("CLI2")), cur("120"));
    ClsEch del;
    ASSERT_TRUE(del.Supprime(num));
    // Deletion takes the amount off the current owner CLI2.
    EXPECT_EQ(perParty.of(QStringLiteral("CLI2")), Currency());
}

TEST_F(ClsEchTest, AFrancDueDateChangedAgainAndAgainKeepsItsEuroBalanceToTheCent)
{
    // The linked application keeps the balance in euros and converts each posting on its own.
    EuroPosting inEuro;
    ScopedPosting installed(inEuro, data.posting);
    // Every expected balance is the fresh conversion of the current franc amount, at the January
    // date and with two decimals.
    auto euros = [](const char* francs) {
        return receivablesServices().ConvertAmount(
            cur(francs), fo::vb::DateSerial(2026, 1, 10), QStringLiteral("F"), QStringLiteral("E"), 2);
    };
    ClsEch ech;
    prepareDueDate(ech, "100");
    ech.setVCodeDev(QStringLiteral("F"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    const qint32 num = ech.vNumEch();
    EXPECT_EQ(inEuro.balance, euros("100"));
    // Each change must leave the euro balance equal to one conversion of the new amount. If the
    // rounding of each posted difference were carried from change to change, the balance could
    // drift by a cent.
    for (const char* francs : { "200", "300", "100", "300" }) {
        SCOPED_TRACE(francs);
        ClsEch edit;
        ASSERT_TRUE(edit.Init(num));
        edit.setVMtDev(cur(francs));
        ASSERT_EQ(edit.Maj(), fo::business::MajWritten) << edit.Erreur().toStdString();
        EXPECT_EQ(inEuro.balance, euros(francs));
    }
    ClsEch del;
    // After the deletion the euro balance is back to exactly zero.
    ASSERT_TRUE(del.Supprime(num));
    EXPECT_EQ(inEuro.balance, Currency());
}

// A due date open in its window while a payment is matched on it: saving the window keeps the
// settlement; a settled amount told otherwise (by automation) is refused, never stored.
TEST_F(ClsEchTest, SavingADueDateKeepsASettlementMadeSinceItWasRead)
{
    ClsEch ech;
    const qint32 num = newDueDate(ech, "100");
    struct Case {
        // "" means the window sets no settled amount; any other text is set through setVMtRglDev.
        const char* told; // empty: nothing told
        bool readAfter; // read once the payment was matched
    };
    // Two cases read the row before the payment of 30 is matched and two after; told 45 and 0
    // disagree with 30 and are refused.
    for (const Case& c : { Case { "", false }, Case { "45", false }, Case { "30", false }, Case { "0", true }, Case { "30", true } }) {
        const char* told = c.told;
        SCOPED_TRACE(told);
        ClsEch open;
        open.SetMessage(false);
        if (!c.readAfter)
            ASSERT_TRUE(open.Init(num, {}));
        matchedPayment(num, "30");
        if (c.readAfter)
            ASSERT_TRUE(open.Init(num, {}));
        if (*told)
            open.setVMtRglDev(cur(told));
        open.setVLibelle(QStringLiteral("Relu"));
        // An empty told never disagrees. "30" agrees whether the row was read before or after the
        // match.
        const bool disagrees = *told && cur(told) != cur("30");
        ASSERT_EQ(open.Maj(), disagrees ? fo::business::MajFailed : fo::business::MajWritten) << open.Erreur().toStdString();
        if (disagrees) {
            EXPECT_EQ(open.Meserreur(),
                QStringLiteral("Le montant réglé d'une échéance est celui de ses règlements (30,00).@Vous ne pouvez pas le modifier."));
        }
        // Whether written or refused, the stored settled amount stays at the 30 of the links.
        EXPECT_EQ(data.settled(num), cur("30"));
        if (!disagrees) {
            // After a successful write the object holds the stored 30, not the 0 it read before
            // the match.
            EXPECT_EQ(open.vMtRglDev(), data.settled(num));
        }
        // Links are removed and the settled amount is reset so the next case starts from zero.
        // Otherwise the next matched 30 would bring the total to 60. Payments are left in place;
        // nothing below counts them.
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET montantRglDev = 0"));
    }
}

// "&Régler" on marked due dates, a credit one among them: the payment of their total settles each
// for what it owes; an amount lowered in the window takes the credit ones whole, then the others
// in the order they were marked.
TEST_F(ClsEchTest, SettlingMarkedDueDatesSettlesExactlyThem)
{
    struct Case {
        const char* name;
        // Ids are pushed in this order, which is the order the settlement walks them.
        std::vector<const char*> amounts; // in the order marked
        const char* paid; // nullptr: the total proposed
        std::vector<const char*> settled;
    };
    // Case three: 100 and -30 paid 50. The credit -30 is taken whole, which leaves 50 - (-30) = 80
    // for the 100. Cases four and five: 120 settles the first marked whole and gives the rest to
    // the second, 40 + 80 or 100 + 20.
    const Case cases[] = {
        { "an instalment and a credit one, their total", { "100", "-30" }, nullptr, { "100", "-30" } },
        { "the credit one marked first", { "-30", "100" }, nullptr, { "-30", "100" } },
        { "lowered: the credit one whole, the rest to the other", { "100", "-30" }, "50", { "80", "-30" } },
        { "lowered: in the order marked", { "40", "100" }, "120", { "40", "80" } },
        { "lowered: the other order", { "100", "40" }, "120", { "100", "20" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedRows list;
        Currency total;
        Currency opening;
        for (size_t i = 0; i < c.amounts.size(); ++i) {
            // A credit instalment is written as one of the customer's, then turned negative.
            const Currency amount = cur(c.amounts[i]);
            // A negative amount is written without its '-' by skipping the first character, so
            // "-30" is written as 30.
            const char* written = c.amounts[i][0] == '-' ? c.amounts[i] + 1 : c.amounts[i];
            ClsEch due;
            const qint32 numEch = newDueDate(due, written, QStringLiteral("C"), QStringLiteral("C"),
                QStringLiteral("FA%1").arg(i + 1));
            if (amount.isNegative()) {
                // The sign is flipped in SQL, after the posting already saw +30.
                data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantDev = -MontantDev WHERE NumEch = %1").arg(numEch));
                // The posting saw +30 but the row now holds -30, so the opening offset becomes -30
                // - 30 = -60. It is handed to invariants below.
                opening += amount - cur(written);
            }
            list.ids.push_back(numEch);
            total += amount;
        }
        ClsEch ech;
        qint32 first = 0;
        // An empty string means the payment was prepared. first receives the first marked due
        // date's number.
        ASSERT_EQ(ech.PrepareSettlement(&list, first), QString());
        ASSERT_EQ(first, list.ids.front());
        ASSERT_TRUE(ech.payment());
        ClsReg& reg = *ech.payment();
        // The amount proposed is the total of the marked ones, 100 + (-30) = 70 in the first case.
        EXPECT_EQ(reg.vMtDev(), total);
        reg.setVJournal(QStringLiteral("BQ1"));
        // DateE is set equal to DateR before writing.
        reg.setVDateE(reg.vDateR());
        if (c.paid)
            reg.setVMtDev(cur(c.paid));
        // Only the payment's own write settles the marked due dates: the links are checked after
        // it.
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        const qint32 numRgl = reg.vNumRgl();
        Currency linked;
        for (size_t i = 0; i < list.ids.size(); ++i) {
            EXPECT_EQ(data.settled(list.ids[i]), cur(c.settled[i])) << i;
            EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantRgl FROM Lien WHERE NumRgl = %1 AND NumEch = %2")
                                   .arg(numRgl)
                                   .arg(list.ids[i])),
                cur(c.settled[i]))
                << i;
            linked += cur(c.settled[i]);
        }
        // One link per marked due date: none is skipped, even at an amount of zero.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumRgl = %1").arg(numRgl)), long(list.ids.size()));
        EXPECT_EQ(data.matched(numRgl), linked);
        // The whole payment is matched, including in the lowered cases.
        EXPECT_EQ(data.matched(numRgl), reg.vMtDev()) << "nothing left unmatched";
        EXPECT_EQ(data.invariants(opening), QString());
        // Every table and the balance are cleared, since each case writes its due dates from FA1
        // again and posts into the same balance.
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        data.posting.balance = {};
    }
}

// Marked due dates of two third parties are refused, whichever of type, code or account tells
// them apart, an empty account included; nothing is prepared or written.
TEST_F(ClsEchTest, SettlingMarkedDueDatesOfTwoThirdPartiesIsRefused)
{
    struct Case {
        const char* name;
        // A SQL SET clause applied to the second due date after it is written, so only that column
        // differs.
        const char* set; // applied to the second due date
    };
    const Case cases[] = {
        { "two customers without account", "Code = 'CLI2'" },
        { "same code, another account", "Compte = '411CLI2'" },
        { "a supplier of the same code", "TypeTiers = 'F'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedRows list;
        ClsEch a;
        list.ids.push_back(newDueDate(a, "100", QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("FA1")));
        ClsEch b;
        list.ids.push_back(newDueDate(b, "40", QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("FA2")));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET %1 WHERE NumEch = %2").arg(QLatin1String(c.set)).arg(list.ids[1]));
        ClsEch ech;
        qint32 first = 0;
        EXPECT_EQ(ech.PrepareSettlement(&list, first),
            QStringLiteral("Règlement automatique impossible : @Les échéances sélectionnées ne @concernent pas toutes le "
                           "même tiers."));
        // first stays 0 on a refusal, and neither a payment nor a link is written.
        EXPECT_EQ(first, 0);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
        // The balance is reset too: the due dates were posted when written, and the next case
        // posts its own.
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        data.posting.balance = {};
    }
}

// A list with one due date marked and its cursor standing on another row.
class OneMarkedRow final : public fo::business::RecordList {
public:
    qint32 marked = 0;
    qint32 current = 0;
    // Until MoveFirst is called, the id is the cursor's row, not the marked one. Code that read
    // the id without going to the first marked row would get the wrong due date.
    Variant GetID() override { return Variant(onMarked ? marked : current); }
    void MoveFirst() override { onMarked = true; }
    // Always one row marked, whatever is asked.
    int NbrSelect() override { return 1; }

private:
    bool onMarked = false;
};

// CLI1 is known to the linked application with its bank details, CLI2 is not.
struct BankDetailsHook {
    // The previous hook is kept so the destructor can put it back when the test ends.
    BankDetailsHook() : kept(receivablesServices().copyThirdPartyBankDetails)
    {
        receivablesServices().copyThirdPartyBankDetails = [](ClsReg& reg) {
            // For any code but CLI1 the hook answers false and leaves the payment's details
            // untouched.
            if (reg.vCode() != QLatin1String("CLI1"))
                return false;
            reg.setVDomi(QStringLiteral("CIC PARIS"));
            reg.setVRib(0, QStringLiteral("CIC PARIS"));
            reg.setVRib(1, QStringLiteral("30066"));
            reg.setVRib(2, QStringLiteral("10021"));
            reg.setVRib(3, QStringLiteral("00010203040"));
            reg.setVRib(4, QStringLiteral("45"));
            return true;
        };
    }
    ~BankDetailsHook() { receivablesServices().copyThirdPartyBankDetails = kept; }
    std::function<bool(ClsReg&)> kept;
    // The bank domicile and the five RIB parts, joined by '|'. An empty payment gives five bars,
    // the value of none().
    static QString of(const ClsReg& reg)
    {
        QStringList v { reg.vDomi() };
        for (int i = 0; i <= 4; ++i)
            v << reg.vRib(i);
        return v.join(QLatin1Char('|'));
    }
    static QString cli1() { return QStringLiteral("CIC PARIS|CIC PARIS|30066|10021|00010203040|45"); }
    static QString none() { return QStringLiteral("|||||"); }
};

// "&Régler" prepares the payment of the marked due date's own customer, with that customer's bank
// details; the same payment prepared again from another customer's due date never keeps the first
// one's details.
TEST_F(ClsEchTest, ASettlementCarriesTheBankDetailsOfItsOwnCustomerOnly)
{
    BankDetailsHook hook;
    ClsEch a;
    const qint32 first = newDueDate(a, "100", QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("FA1"));
    ClsEch b;
    const qint32 second = newDueDate(b, "40", QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("FA2"));
    // The second due date is moved to CLI2 with its own account through SQL, after it was written
    // for CLI1.
    data.db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'CLI2', Compte = '411CLI2' WHERE NumEch = %1").arg(second));
    const auto bankDetails = &BankDetailsHook::of;
    const QString cli1 = BankDetailsHook::cli1();
    const QString none = BankDetailsHook::none();
    const struct {
        qint32 marked;
        qint32 current;
        const char* code;
        QString details;
    } cases[] = { { second, first, "CLI2", none }, { first, second, "CLI1", cli1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        OneMarkedRow list;
        list.marked = c.marked;
        list.current = c.current;
        ClsEch ech;
        qint32 settled = 0;
        ASSERT_EQ(ech.PrepareSettlement(&list, settled), QString());
        EXPECT_EQ(settled, c.marked);
        ASSERT_TRUE(ech.payment());
        EXPECT_EQ(ech.payment()->vCode(), QLatin1String(c.code));
        EXPECT_EQ(bankDetails(*ech.payment()), c.details);
    }
    // The window's payment taken again from the other customer's due date.
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    ASSERT_TRUE(reg.Init(0, keys));
    // Taken first from CLI1's due date: the payment gets CLI1's details from the hook.
    ASSERT_TRUE(reg.InitEch(first));
    EXPECT_EQ(bankDetails(reg), cli1);
    // The same payment object taken again from CLI2's due date. The hook leaves it untouched for
    // CLI2, so the empty details show CLI1's were cleared.
    ASSERT_TRUE(reg.InitEch(second));
    EXPECT_EQ(reg.vCode(), QStringLiteral("CLI2"));
    EXPECT_EQ(bankDetails(reg), none);
    // Preparing a payment writes none.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
}

// The entry window takes the typed code or account into the payment, then looks for that third
// party's open due date: the payment it prepares keeps no bank details of the customer typed before,
// also when both customers share the collective account.
TEST_F(ClsEchTest, ATypedThirdPartyPreparesItsPaymentWithoutThePreviousOnesBankDetails)
{
    BankDetailsHook hook;
    const struct {
        bool byAccount;
        const char* secondAccount;
    } cases[] = { { false, "411000" }, { true, "411CLI2" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondAccount);
        ClsEch a;
        const qint32 first = newDueDate(a, "100", QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("FA1"));
        ClsEch b;
        const qint32 second = newDueDate(b, "40", QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("FA2"));
        // The first due date is set to 411000 for both cases. In the first case both customers
        // then share one account.
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Compte = '411000' WHERE NumEch = %1").arg(first));
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Code = 'CLI2', Compte = '%1' WHERE NumEch = %2")
                             .arg(QLatin1String(c.secondAccount))
                             .arg(second));
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        ASSERT_TRUE(reg.InitEch(first));
        ASSERT_EQ(BankDetailsHook::of(reg), BankDetailsHook::cli1());
        if (c.byAccount) {
            reg.setVCompte(QLatin1String(c.secondAccount));
            // The account is set on the payment before InitEch is asked to find that account's due
            // date.
            ASSERT_TRUE(reg.InitEch(0, std::nullopt, std::nullopt, QLatin1String(c.secondAccount)));
        } else {
            reg.setVCode(QStringLiteral("CLI2"));
            ASSERT_TRUE(reg.InitEch(0, std::nullopt, QStringLiteral("CLI2")));
        }
        EXPECT_EQ(reg.vCode(), QStringLiteral("CLI2"));
        EXPECT_EQ(BankDetailsHook::of(reg), BankDetailsHook::none());
        // Bank details typed for the third party itself stay when its due date is taken again.
        reg.setVRib(1, QStringLiteral("10278"));
        ASSERT_TRUE(reg.InitEch(second));
        EXPECT_EQ(reg.vRib(1), QStringLiteral("10278"));
        // Deleting every due date lets the next case write FA1 and FA2 again from a clean table.
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
    }
}

// The due dates' rights hold at the record itself: a linked program, a key or another window
// writing or deleting a due date meets the same check as the list's buttons.
TEST_F(ClsEchTest, UpdatingAndDeletionRightsAreCheckedAtTheRecord)
{
    struct Case {
        const char* type;
        int forbidden;
        bool deletion;
    };
    // 13 and 16 are refused for an update of a customer and a supplier due date, 14 and 17 for a
    // deletion.
    for (const Case& c : { Case { "C", 13, false }, Case { "F", 16, false }, Case { "C", 14, true }, Case { "F", 17, true } }) {
        SCOPED_TRACE(c.forbidden);
        // Set to nullptr before the due date is written, so the previous case's refusing lambda
        // cannot block this case's newDueDate.
        fo::business::recordServices().rightGranted = nullptr;
        ClsEch ech;
        const qint32 num = newDueDate(ech, "100", QStringLiteral("C"), QString::fromLatin1(c.type),
            QStringLiteral("D") + QString::number(c.forbidden));
        const int forbidden = c.forbidden;
        fo::business::recordServices().rightGranted = [forbidden](int right) { return right != forbidden; };
        ClsEch again;
        again.SetMessage(false);
        ASSERT_TRUE(again.Init(num));
        if (c.deletion) {
            EXPECT_FALSE(again.Supprime(num));
            // The automation's write of an amount of 0 deletes: the same right.
            ASSERT_TRUE(again.Init(num));
            // An amount of 0 written through Ecrit counts as a deletion, so it meets the deletion
            // right.
            again.setVMtDev(Currency());
            EXPECT_FALSE(again.Ecrit());
        } else {
            again.setVMtDev(cur("70"));
            EXPECT_EQ(again.Maj(), fo::business::MajFailed);
        }
        EXPECT_FALSE(again.Meserreur().isEmpty());
        // The row must still exist with its original 100, whether a change or a deletion was
        // refused.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1 AND MontantDev = 100").arg(num)), 1);
    }
    // Put back so later tests do not run under the last case's refusal.
    fo::business::recordServices().rightGranted = nullptr;
}

// A linked program deleting a bill or direct-debit due date takes its payment with it, never one
// the bank or the accounting holds: the payment's own refusal, nothing deleted or posted.
TEST_F(ClsEchTest, ABillDueDateKeepsItsPaymentOnceRemittedOrTransferred)
{
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    data.prefs[QStringLiteral("SUPRGL")] = QStringLiteral("O");
    data.prefs[QStringLiteral("BQUECP")] = QStringLiteral("BQ1");
    struct Case {
        const char* mode;
        const char* stamp;
        const char* refusal;
    };
    // Payments with a positive Numremise or FlTransfert -1 refuse with their own message.
    // Numremise 5 with flpurge -1, and Numremise -3, let the due date and its payment go.
    const Case cases[] = {
        { "L", "Numremise = 12", "Ce règlement a fait l'objet d'une remise en banque (N°12)" },
        { "P", "Numremise = 7", "Ce règlement a fait l'objet d'une remise en banque (N°7)" },
        { "L", "FlTransfert = -1", "Ce règlement est transféré en comptabilité.@Vous ne pouvez pas le supprimer." },
        { "P", "Numremise = 5, flpurge = -1", nullptr },
        { "L", "Numremise = -3", nullptr },
    };
    int document = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.stamp);
        ClsEch ech;
        const qint32 num = newDueDate(ech, "120", QLatin1String(c.mode), QStringLiteral("C"),
            QStringLiteral("FB%1").arg(++document));
        // count returns the query's first value, here the payment's number taken from the link.
        const qint32 numRgl = qint32(data.count(QStringLiteral("SELECT NumRgl FROM Lien WHERE NumEch = %1").arg(num)));
        ASSERT_NE(numRgl, 0);
        // The stamp is written on the payment directly, after the due date and its payment were
        // written.
        data.db->Execute(QStringLiteral("UPDATE Reglement SET %1 WHERE NumRgl = %2").arg(QLatin1String(c.stamp)).arg(numRgl));
        data.messages.clear();
        ClsEch gone;
        // The same deletion arguments as elsewhere, which take the payment along.
        const bool deleted = gone.Supprime(num, {}, false, true, false);
        const int payments = data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(numRgl));
        const int dueDates = data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num));
        if (c.refusal) {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(payments, 1);
            EXPECT_EQ(dueDates, 1);
            // A refused deletion leaves the due date fully settled at 120.
            EXPECT_EQ(data.settled(num), cur("120"));
            EXPECT_EQ(data.messages.size(), 1);
            // Exactly one message is shown, carrying the payment's refusal after the "!#" prefix.
            EXPECT_TRUE(!data.messages.isEmpty() && data.messages[0].startsWith(QStringLiteral("!#") + QString::fromUtf8(c.refusal)))
                << data.messages.join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_TRUE(deleted) << gone.Erreur().toStdString();
            EXPECT_EQ(payments, 0);
            EXPECT_EQ(dueDates, 0);
        }
        // In every case, refused or not, no transaction is left open.
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

// The deletion of a due date read before another station paid part of it is refused from the
// stored settled amount: the row and the link stay, and the message names what is settled now.
TEST_F(ClsEchTest, DeletionChecksTheSettledAmountStoredNotTheOneRead)
{
    ClsEch ech;
    const qint32 num = newDueDate(ech, "100");
    ClsEch screen;
    // Read with settled 0, before another station matches 40 on it.
    ASSERT_TRUE(screen.Init(num));
    matchedPayment(num, "40");
    // The stored 40 refuses the deletion, although the screen holds 0. The message names 40,00.
    EXPECT_FALSE(screen.Supprime());
    ASSERT_FALSE(data.messages.isEmpty());
    EXPECT_TRUE(data.messages.last().contains(QStringLiteral("<Montant réglé=40,00>@Vous ne pouvez pas la supprimer.")))
        << data.messages.last().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num)), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(num)), 1);
    EXPECT_EQ(rules(), QString());
    // Read settled, then the payment's link removed by another station: deleted.
    ClsEch settledOnScreen;
    ASSERT_TRUE(settledOnScreen.Init(num));
    ClsReg other;
    // The payment's number is read through count from the link row.
    ASSERT_TRUE(other.Init(data.count(QStringLiteral("SELECT NumRgl FROM Lien WHERE NumEch = %1").arg(num))));
    // Both amounts empty remove the link, so the stored settled amount goes back to zero while
    // this screen still holds 40.
    ASSERT_TRUE(other.MajLien(num, {}, {}));
    // Deleted: the check follows the stored amount, not the 40 read.
    EXPECT_TRUE(settledOnScreen.Supprime()) << settledOnScreen.Erreur().toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num)), 0);
    EXPECT_EQ(rules(), QString());
}

// What a due date posts is its amount and its interest, at its write, change and deletion.
TEST_F(ClsEchTest, ADueDatePostsItsInterestWithItsAmount)
{
    ClsEch ech;
    prepareDueDate(ech, "100");
    // Interest is set on top of the amount: 100 + 5.5 = 105.5 is posted.
    ech.setVMtIDev(cur("5.5"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    EXPECT_EQ(data.posting.balance, cur("105.5"));
    // The object is written again without another Init. Only the difference 7 - 5.5 = 1.5 is
    // posted, giving 107.
    ech.setVMtIDev(cur("7"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    EXPECT_EQ(data.posting.balance, cur("107"));
    EXPECT_EQ(rules(), QString());
    ClsEch del;
    ASSERT_TRUE(del.Supprime(ech.vNumEch()));
    // The deletion takes back both the amount and the interest.
    EXPECT_EQ(data.posting.balance, Currency());
}

// A foreign due date whose date and amount change: its old amount goes back at the old date's
// rate and the new one is taken at the new date's, so that the euro balance is the new amount's.
TEST_F(ClsEchTest, ADueDateMovedInTimeGivesItsOldAmountBackAtItsOldRate)
{
    EuroPosting inEuro;
    ScopedPosting installed(inEuro, data.posting);
    // Francs suisses per euro: 0.8 until June 2026, 0.7 after.
    receivablesServices().convertAmount = [](Currency a, fo::vb::Date date, const QString& from, const QString& to) {
        // Same currency: the amount is returned unchanged.
        if (from == to)
            return a;
        const double rate = date < fo::vb::DateSerial(2026, 6, 1) ? 0.8 : 0.7;
        // From CHF the amount is divided by the rate, otherwise multiplied, then rounded to the
        // cent.
        return Currency::fromDouble(std::round((from == QLatin1String("CHF") ? a.toDouble() / rate : a.toDouble() * rate) * 100) / 100);
    };
    struct Forget {
        // Empties the hook when the test leaves by any path, an ASSERT's early return included,
        // since the destructor still runs.
        ~Forget() { receivablesServices().convertAmount = nullptr; }
    } forget;
    ClsEch ech;
    prepareDueDate(ech, "100");
    ech.setVCodeDev(QStringLiteral("CHF"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    // 100 CHF on 10 January at 0.8 gives 100 / 0.8 = 125 euros.
    EXPECT_EQ(inEuro.balance, cur("125"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 7, 10)));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 8, 10)));
    ech.setVMtDev(cur("120"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    // The old 125 is given back at its January rate, and 120 CHF at July's 0.7 gives 171.428...,
    // rounded to 171.43. The balance is 125 - 125 + 171.43. Converting the 20 difference at one
    // rate would give another figure.
    EXPECT_EQ(inEuro.balance, cur("171.43"));
}

// A user text field is created required with the empty text as default: every record class saves
// with it empty (new, or an old row written again) or filled.
TEST_F(ClsEchTest, UserTextFieldsLeftEmptyAreSavedByEveryRecordClass)
{
    // The same field is added to due dates, payments and journals, so the three record classes are
    // each checked.
    for (const char* table : { "Echeance", "Reglement", "Journaux" }) {
        fo::dao::Field f(QStringLiteral("Chantier"), fo::dao::dbText, 30);
        f.Required = true;
        f.AllowZeroLength = true;
        f.DefaultValue = QStringLiteral("\"\"");
        // The Supplement property set to true, as addUserField does in the audit tests.
        f.Properties.push_back({ QStringLiteral("Supplement"), fo::dao::dbBoolean, Variant(true) });
        data.db->appendField(QLatin1String(table), f);
    }
    // Tells a missing row, a Null and a text apart, so an empty string stored is not taken for a
    // Null.
    auto stored = [&](const char* table, const QString& where) {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT Chantier FROM %1 WHERE %2").arg(QLatin1String(table), where), fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>") : rs->value(0).isNull() ? QStringLiteral("<null>") : rs->value(0).toString();
    };
    // New ones with the field left empty.
    ClsEch ech;
    const qint32 numEch = newDueDate(ech, "100");
    EXPECT_EQ(stored("Echeance", QStringLiteral("NumEch = %1").arg(numEch)), QString());
    const qint32 numRgl = matchedPayment(numEch, "40");
    EXPECT_EQ(stored("Reglement", QStringLiteral("NumRgl = %1").arg(numRgl)), QString());
    fo::business::ClsJournal journal;
    ASSERT_TRUE(journal.Init(QStringLiteral("BQ9"), 1));
    journal.setVNom(QStringLiteral("Banque"));
    journal.setVCmpt(QStringLiteral("512"));
    // The journal class's Maj is compared with the literal 2, not with MajWritten.
    ASSERT_EQ(journal.Maj(), 2) << journal.Erreur().toStdString();
    EXPECT_EQ(stored("Journaux", QStringLiteral("Code = 'BQ9'")), QString());

    // Written again, left empty then filled.
    for (const QString& chantier : { QString(), QStringLiteral("Lot 4") }) {
        SCOPED_TRACE(chantier.toStdString());
        ClsEch due;
        ASSERT_TRUE(due.Init(numEch));
        // The added field is the only user field, at index 0.
        ASSERT_EQ(due.vRubSupMax(), 1);
        due.setVRubSup(0, Variant(chantier));
        due.setVLibelle(QStringLiteral("Situation ") + chantier);
        ASSERT_EQ(due.Maj(), fo::business::MajWritten) << due.Erreur().toStdString();
        EXPECT_EQ(stored("Echeance", QStringLiteral("NumEch = %1").arg(numEch)), chantier);
        ClsReg reg;
        ASSERT_TRUE(reg.Init(numRgl));
        reg.setVRubSup(0, Variant(chantier));
        reg.setVLibelle(QStringLiteral("Acompte ") + chantier);
        ASSERT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        EXPECT_EQ(stored("Reglement", QStringLiteral("NumRgl = %1").arg(numRgl)), chantier);
        fo::business::ClsJournal j;
        ASSERT_TRUE(j.Init(QStringLiteral("BQ9")));
        j.setVRubSup(0, Variant(chantier));
        j.setVNom(QStringLiteral("Banque ") + chantier);
        ASSERT_EQ(j.Maj(), 2) << j.Erreur().toStdString();
        EXPECT_EQ(stored("Journaux", QStringLiteral("Code = 'BQ9'")), chantier);
    }
}

// A due date of a type of third party, payment mode or journal of no list is refused with its
// reason, shown or kept for Meserreur, and not written.
TEST_F(ClsEchTest, CodesOfNoListAreRefusedWithTheirReason)
{
    // The journal hook is emptied and BQ1 is inserted, so ZZJ, which has no row, is refused while
    // BQ1 is accepted at the end.
    fo::business::recordServices().checkJournal = {};
    data.db->Execute(QStringLiteral("INSERT INTO Journaux (Code, Nom, flcaisse) VALUES ('BQ1', 'Banque un', 0)"));
    struct Case {
        const char* typeTiers;
        const char* modeP;
        const char* journal;
        QString reason;
    };
    const Case cases[] = {
        { "X", "C", "", QStringLiteral("Le type de tiers 'X' n'existe pas :@C (client) ou F (fournisseur).") },
        { "C", "Q", "", QStringLiteral("Le mode de paiement 'Q' n'existe pas.") },
        { "F", "V", "ZZJ", QStringLiteral("La banque (la caisse) 'ZZJ' n'existe pas.") },
    };
    // Each refusal is checked with messages shown and with messages kept for Meserreur.
    for (const bool messages : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.typeTiers) + c.modeP + c.journal + (messages ? " messages on" : " messages off"));
            data.messages.clear();
            ClsEch ech;
            prepareDueDate(ech, "50");
            ech.SetMessage(messages);
            ech.setVTypeTiers(QString::fromLatin1(c.typeTiers));
            ech.setVModeP(QString::fromLatin1(c.modeP));
            ech.setVJournal(QString::fromLatin1(c.journal));
            EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
            if (messages)
                EXPECT_EQ(data.messages, QStringList(QStringLiteral("!#") + c.reason + QStringLiteral("|Mise à jour")));
            else
                EXPECT_EQ(ech.Meserreur(), c.reason);
            // Whatever the mode, nothing is written.
            EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 0);
        }
    }
    // The same due date with a journal that exists is written, so the refusals above come from the
    // codes alone.
    ClsEch ech;
    prepareDueDate(ech, "50");
    ech.setVJournal(QStringLiteral("BQ1"));
    EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
}
