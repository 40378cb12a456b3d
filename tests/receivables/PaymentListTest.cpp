// The payment list's owner driven through a list that stands in for the list window: the check
// boxes' filter on real rows, unpaid marking of one or several rows, deletion of marked rows.
#include "receivables/PaymentList.h"

#include "ReceivablesFixture.h"
#include "business/LookupLists.h"
#include "core/state/ProgramState.h"
#include "core/data/Profiles.h"
#include "receivables/ClsEch.h"
#include "receivables/PaymentNavigation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

// Rows by key; marks; the current position. Only what the owner calls does something.
class FakeList final : public fo::core::ListWindow {
public:
    // Keys of the list's rows in display order; marks holds one flag per row at the same index,
    // and payment() and Delete keep the two vectors the same length.
    std::vector<qint32> rows;
    std::vector<bool> marks;
    // Index of the current row; a value equal to rows.size() means past the last row, which isEOF
    // reports and GetID answers with an empty Variant.
    size_t at = 0;
    // The last clauses the owner handed to AddWherePrincipal and AddWhere; filtered() rebuilds the
    // list's query from them.
    QString principal, where;

    Variant GetID(bool = false) override { return at < rows.size() ? Variant(rows[at]) : Variant(); }
    // Only the current row's key is returned, whatever the marks say.
    std::vector<Variant> GetIDs(bool = false) override { return { GetID() }; }
    // Counts the marked rows; at zero the moves below stop skipping and walk every row.
    long NbrSelect() const override { return long(std::count(marks.begin(), marks.end(), true)); }
    long NbrTotal() override { return long(rows.size()); }
    QByteArray GetSelection(int, int = 3) override { return {}; }
    // With any row marked, it lands on the first marked one, e.g. marks {false, true, true} gives
    // at = 1; with none marked it stays on row 0.
    Variant MoveFirst() override
    {
        at = 0;
        while (NbrSelect() > 0 && at < rows.size() && !marks[at])
            ++at;
        return GetID();
    }
    // Past the last marked row at reaches rows.size(), so isEOF turns true and GetID returns an
    // empty Variant.
    Variant MoveNext() override
    {
        ++at;
        while (NbrSelect() > 0 && at < rows.size() && !marks[at])
            ++at;
        return GetID();
    }
    Variant MovePrevious() override { return GetID(); }
    Variant MoveLast() override { return GetID(); }
    bool isEOF() const override { return at >= rows.size(); }
    bool isBOF() const override { return false; }
    void setAbsolutePosition(long p) override { at = size_t(p); }
    // A non-zero value is returned by Delete unchanged, with no row removed, so a test can make
    // the list's own deletion fail.
    int failDelete = 0;
    // Removes the current row and its mark, then steps to the next marked row; e.g. rows {a, b, c}
    // all marked, at = 1: b goes, at stays 1 and now points at c.
    int Delete() override
    {
        if (failDelete)
            return failDelete;
        rows.erase(rows.begin() + long(at));
        marks.erase(marks.begin() + long(at));
        while (at < rows.size() && !marks[at])
            ++at;
        return 0;
    }
    int DeleteSelect() override { return 0; }
    void SynchroAff(bool) override { }
    void MajListe() override { }
    void MajLigne() override { }
    // Keeps only the latest clause, so a filter the owner clears shows up as an empty string.
    void AddWhere(const QString& clause, bool = false) override { where = clause; }
    void AddWherePrincipal(const QString& clause) override { principal = clause; }
    bool IsMarque(const QByteArray&) const override { return false; }
    void Selectionne(bool = true, bool = false) override { }
    int DeselectionGlobale(bool) override { return 0; }
    fo::dao::Recordset* GetRcs() const override { return nullptr; }
    std::shared_ptr<fo::dao::Database> GetDb() const override { return nullptr; }
    QString GetType() const override { return QStringLiteral("LRGLC"); }
    QString GetTable() const override { return QStringLiteral("Reglement"); }
    QString GetTitre() const override { return {}; }
    QString GetBoutons() const override { return {}; }
    fo::core::ListOwner* GetFeuille() const override { return nullptr; }
    QString GetNomFeuille() const override { return {}; }
    QString GetRequete() const override { return {}; }
    QString OrderBy() const override { return {}; }
    // Recorded so a test can see whether the owner asked to keep the list from closing.
    void setNoUnload(bool refuse) override { noUnload = refuse; }
    bool noUnload = false;
    void setEditionEnCours(bool) override { }
    void setFlagModif(bool) override { }
};

// Each test gets its own temporary database and company profile, a fresh fake list and a fresh
// list owner.
class PaymentListTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    FakeList list;
    std::shared_ptr<PaymentListOwner> owner = std::make_shared<PaymentListOwner>();
    // Payment numbers, as text, that the reservation hook set in SetUp refuses.
    QStringList reserved;

    void SetUp() override
    {
        // The owner stores its check boxes in the company profile; pointing it into the temporary
        // directory keeps one test's saved boxes from reaching another.
        fo::core::programState().companyProfile = dir.filePath(QStringLiteral("Ste.ini"));
        // Clears every hook first, so nothing set by an earlier test survives.
        dueDateServices() = {};
        // A non-empty text is the refusal: it carries the record type, which the deletion test
        // finds as 61 in its message; any other payment gets an empty string.
        dueDateServices().reserveRecord = [this](int type, qint64 id, const std::vector<int>&) {
            return reserved.contains(QString::number(id)) ? QStringLiteral("Travail en cours (%1)").arg(type) : QString();
        };
        // Does nothing by default; the deletion test replaces it to record each release.
        dueDateServices().releaseRecord = [](int, qint64) {};
        fo::business::lookupListServices() = {};
    }
    // Clears the profile and the hooks so later tests in the same process start without them.
    void TearDown() override
    {
        fo::core::programState().companyProfile.clear();
        dueDateServices() = {};
    }

    // Returns the number through EXPECT checks rather than ASSERT, since gtest's ASSERT macros can
    // only be used in functions returning void.
    qint32 payment(const char* amount, bool unpaid = false, bool avoir = false, bool acompte = false)
    {
        ClsReg reg;
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("C"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVMtDev(cur(amount));
        reg.setVFlAvoir(avoir);
        reg.setVFlAcompte(acompte);
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        // An unpaid payment is first written as a plain one, then flagged and written a second
        // time.
        if (unpaid) {
            reg.setException(QStringLiteral("*"));
            reg.setVFlImpaye(true);
            EXPECT_EQ(reg.Maj(), fo::business::MajWritten);
        }
        // Every new payment is appended as an unmarked row, so rows keep creation order.
        list.rows.push_back(reg.vNumRgl());
        list.marks.push_back(false);
        return reg.vNumRgl();
    }

    // The rows the owner's filter keeps.
    QList<qint32> filtered()
    {
        // Joins the principal clause and the check-box clause the same way, principal AND (where);
        // ordering by NumRgl makes the result comparable with lists built in creation order.
        QString sql = QStringLiteral("SELECT NumRgl FROM Reglement WHERE ") + list.principal;
        if (!list.where.isEmpty())
            sql += QStringLiteral(" AND (") + list.where + QLatin1Char(')');
        auto rs = data.db->OpenRecordset(sql + QStringLiteral(" ORDER BY NumRgl"), fo::dao::dbOpenSnapshot);
        QList<qint32> ids;
        for (; !rs->isEOF(); rs->MoveNext())
            ids << rs->value(0).toLong();
        return ids;
    }
};

} // namespace

TEST_F(PaymentListTest, CheckBoxesFilterThePayments)
{
    // Three customer payments: an open one, an unpaid one and a credit note.
    const qint32 open = payment("100");
    const qint32 unpaid = payment("40", true);
    const qint32 avoir = payment("10", false, true);
    // Untick every box but "Impayé": only the unpaid customer payment is left.
    for (int box : { 10, 11, 13, 14 })
        owner->FromQELListe(list, QStringLiteral("LRGLC"), box);
    // The principal clause only restricts the list to customers; the boxes only act on the second
    // clause.
    EXPECT_EQ(list.principal, QStringLiteral("(reglement.TypeTiers = 'C')"));
    EXPECT_EQ(filtered(), QList<qint32> { unpaid });
    // Every box ticked again: no filter, every payment.
    for (int box : { 10, 11, 13, 14 })
        owner->FromQELListe(list, QStringLiteral("LRGLC"), box);
    EXPECT_TRUE(list.where.isEmpty());
    EXPECT_EQ(filtered(), (QList<qint32> { open, unpaid, avoir }));
    // The boxes are kept for the next opening.
    owner->FromQELListe(list, QStringLiteral("LRGLC"), 12);
    // The call with 1 comes after box 12 is unticked; reading the boxes back then shows 12 saved
    // as unticked.
    owner->FromQELListe(list, QStringLiteral("LRGLC"), 1);
    EXPECT_FALSE(fo::business::LoadListBoxes(QStringLiteral("LRGLC")).at(12));
}

TEST_F(PaymentListTest, MarkingUnpaidPassesOverThoseAlreadyUnpaid)
{
    const qint32 open = payment("100");
    const qint32 unpaid = payment("40", true);
    const Currency before = data.posting.balance;
    // One row already unpaid: said so, nothing changes.
    list.at = 1;
    data.answers = { 1 };
    owner->MarqueImpayes(list);
    // Two messages are expected, the notice about the row being already unpaid being the second.
    ASSERT_EQ(data.messages.size(), 2);
    EXPECT_EQ(data.messages[1], QStringLiteral("!#Ce règlement est déjà un règlement impayé.|Impayé"));
    // Two rows, one already unpaid: the other is marked, without a message.
    list.marks = { true, true };
    data.messages.clear();
    data.answers = { 1 };
    owner->MarqueImpayes(list);
    EXPECT_EQ(data.messages.size(), 1);
    // Two unpaid payments now: the one made unpaid at creation and the newly marked one.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0")), 2);
    // Marking the open payment unpaid moves the balance by its 100.
    EXPECT_EQ(data.posting.balance, before + cur("100"));
    EXPECT_EQ(data.invariants({}), QString());
    (void)open;
    (void)unpaid;
}

TEST_F(PaymentListTest, DeletingMarkedPaymentsPassesOverOneReservedElsewhere)
{
    const qint32 first = payment("10");
    const qint32 held = payment("20");
    const qint32 last = payment("30");
    list.marks = { true, true, true };
    // The middle payment is reserved elsewhere, so its reservation is refused.
    reserved << QString::number(held);
    // A reservation goes once its deletion is committed: before, another station could take the
    // payment while its deletion may still be undone.
    std::vector<std::pair<qint64, int>> released;
    // Each release is stored with the transaction depth at that moment; depth 0 means the deletion
    // had already been committed.
    dueDateServices().releaseRecord = [&](int, qint64 id) { released.push_back({ id, data.transactions->depth() }); };
    owner->SupprimeSelection(list);
    // The held payment is never released because it was never reserved.
    EXPECT_EQ(released, (std::vector<std::pair<qint64, int>> { { first, 0 }, { last, 0 } }));
    // The fake's Delete only edits its vectors, so all three rows stay in the database.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 3) << "the list deletes its rows";
    // Only the refused row stays in the list.
    EXPECT_EQ(list.rows, std::vector<qint32> { held });
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_EQ(data.messages[0],
        QStringLiteral("!#Travail en cours (61)|Accès refusé - Suppression Règlement %1").arg(held));
}

TEST_F(PaymentListTest, AutomationWalksAThirdPartysPaymentsAndMovesADocumentsPayments)
{
    const qint32 a = payment("10");
    const qint32 b = payment("20");
    ClsReg reg;
    // Walks the payments of customer CLI1 in order: a first, then b, then nothing more.
    ASSERT_TRUE(LitFirst(reg, QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("CLI1")));
    EXPECT_EQ(reg.vNumRgl(), a);
    qint32 current = a;
    ASSERT_TRUE(LitSuivant(reg, QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("CLI1"), current));
    EXPECT_EQ(current, b);
    EXPECT_EQ(reg.vNumRgl(), b);
    EXPECT_FALSE(LitSuivant(reg, QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("CLI1"), current));
    // An unknown third party has no first payment.
    EXPECT_FALSE(LitFirst(reg, QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("NOBODY")));

    // Puts both payments on document FA1 so BasculeVersAutrePiece has something to move.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET ProvApp = 'G', provFic = 'F', NumGest = 'FA1', Refdoc = 'FA1'"));
    ASSERT_TRUE(BasculeVersAutrePiece(reg, QStringLiteral("G"), QStringLiteral("CLI1"), QStringLiteral("C"),
        QStringLiteral("F"), QStringLiteral("A"), QStringLiteral("FA1"), QStringLiteral("AV9")));
    // Both payments now belong to document AV9 of file A, in both NumGest and Refdoc.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE provFic = 'A' AND NumGest = 'AV9' AND "
                                        "Refdoc = 'AV9'")),
        2);
    ASSERT_TRUE(LitFirstDranvel(reg, QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("AV9")));
    current = reg.vNumRgl();
    // From the first payment of AV9 the walk reaches b.
    EXPECT_TRUE(LitSuivantDranvel(reg, QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("AV9"), current));
    EXPECT_EQ(current, b);
    EXPECT_EQ(data.invariants({}), QString());
}

TEST_F(PaymentListTest, ADueDateListStaysOpenWhileADocumentDoesNotAddUp)
{
    // Every document read answers with an amount of 1000.
    dueDateServices().readDocument = [](const QString&, const QString&, const QString&, const QString&, qint32,
                                         const QString&, bool) {
        SourceDocument d;
        d.found = true;
        d.amount = Currency::fromUnits(1000);
        return d;
    };
    auto owner = std::make_shared<DueDateListOwner>();
    // A due date created through the list records its document.
    ClsEch& ech = owner->record();
    ech.setList(nullptr);
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA1");
    // Creates a due date of 990 against document FA1; set against the document's 1000, this leaves
    // the 10,00 named in the message.
    ASSERT_TRUE(ech.Init(0, keys));
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur("990"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    data.answers = { 1 };
    // With answer 1 the owner keeps the list open while the document does not add up.
    owner->FromQELListe(list, QStringLiteral("LECHC"), 1);
    EXPECT_TRUE(list.noUnload);
    EXPECT_TRUE(data.messages.value(0).contains(QStringLiteral("un montant de 10,00.")));
    // Quitting without the check lets it close, with the boxes saved.
    list.noUnload = false;
    // Answer 3 quits without the check: the list may close and the boxes are written to the
    // profile.
    data.answers = { 3 };
    owner->FromQELListe(list, QStringLiteral("LECHC"), 1);
    EXPECT_FALSE(list.noUnload);
    EXPECT_FALSE(fo::core::ReadCompanyIni(QStringLiteral("COCHESLECHC"), QStringLiteral("ValeurCoches")).isEmpty());
}

TEST_F(PaymentListTest, ADeletionTheListCannotFinishLeavesThePaymentWhole)
{
    // A due date of 100 fully settled by a payment of 100 through one link.
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("100"));
    const qint32 num = payment("100");
    ClsReg reg;
    ASSERT_TRUE(reg.Init(num));
    ASSERT_TRUE(reg.MajLien(due, cur("100"), cur("100")));
    // (The recording posting stands outside the database: only the database is checked here.)
    list.failDelete = 3260;
    owner->SupprimeSelection(list);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 1);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 1);
    EXPECT_EQ(data.matched(num), cur("100"));
    EXPECT_EQ(data.settled(due), cur("100"));
    EXPECT_EQ(data.transactions->depth(), 0);
    // The list able to delete its row: all of it goes.
    list.failDelete = 0;
    // Points the list at the payment again before the second attempt.
    list.at = 0;
    owner->SupprimeSelection(list);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    // Once the deletion completes, the link goes and the due date's settled amount returns to
    // zero.
    EXPECT_EQ(data.settled(due), Currency());
}

// The list's unpaid marking writes through the payment record: a payment stored with a journal or
// mode of no list (written before they were checked) is refused with the reason, left as it was.
TEST_F(PaymentListTest, MarkingUnpaidMeetsTheRecordsCodeChecks)
{
    fo::business::recordServices().checkJournal = {};
    const struct {
        const char* change;
        const char* reason;
    } cases[] = {
        { "Journal = 'ZZJ'", "!#La banque (la caisse) 'ZZJ' n'existe pas.|Mise à jour" },
        { "ModeP = 'Q'", "!#Le mode de paiement 'Q' n'existe pas.|Mise à jour" },
    };
    // Each case starts a fresh list holding a single new payment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        list.rows.clear();
        list.marks.clear();
        const qint32 n = payment("100");
        // The bad code is written by plain SQL, past the record's checks, so only the marking can
        // meet it.
        data.db->Execute(QStringLiteral("UPDATE Reglement SET %1 WHERE NumRgl = %2").arg(QLatin1String(c.change)).arg(n));
        const Currency before = data.posting.balance;
        list.at = 0;
        data.messages.clear();
        data.answers = { 1 };
        owner->MarqueImpayes(list);
        EXPECT_TRUE(data.messages.contains(QString::fromUtf8(c.reason))) << data.messages.join("\n").toStdString();
        // A refused marking leaves no unpaid payment and the balance as it was.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlImpaye <> 0")), 0);
        EXPECT_EQ(data.posting.balance, before);
    }
}
