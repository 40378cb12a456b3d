// A payment or due date read on one screen while another station changes its row: the write
// takes its refusals from the stored row and never undoes the other station's change; the
// exception letters lift a check for one write only; due dates keep what their links settle.
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include "ReceivablesFixture.h"
#include "business/RecordList.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class StaleRecordTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    Currency opening;

    void SetUp() override
    {
        dueDateServices() = {};
        fotest::grantEveryReservation();
    }
    void TearDown() override { dueDateServices() = {}; }

    // A due date of an invoice of the management application, as its entry window writes it.
    qint32 dueDate(const char* amount, const QString& refdoc = QStringLiteral("F1"))
    {
        opening += cur(amount);
        const qint32 num = data.addDueDate(QStringLiteral("CLI1"), cur(amount), refdoc);
        data.db->Execute(QStringLiteral("UPDATE Echeance SET Provapp = 'G', provFic = 'F', NumGest = Refdoc, "
                                        "Numero = 1 WHERE NumEch = %1")
                             .arg(num));
        return num;
    }

    qint32 newPayment(ClsReg& reg, const char* amount, bool creditNote = false)
    {
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        EXPECT_TRUE(reg.Init(0, keys));
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur(amount));
        reg.setVFlAvoir(creditNote);
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Erreur().toStdString();
        return reg.vNumRgl();
    }

    QString stored(qint32 numRgl, const char* field)
    {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT %1 FROM Reglement WHERE NumRgl = %2").arg(QLatin1String(field)).arg(numRgl),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>") : rs->value(0).toString();
    }

    QString rules() { return data.invariants(opening); }
};

// What another station does to the payment while the first one holds it.
struct OtherStation {
    const char* name;
    std::function<void(ClsReg& fresh)> change;
    const char* field;
    const char* message;
};

} // namespace

TEST_F(StaleRecordTest, AStalePaymentNeverUndoesAnotherStationsChange)
{
    const OtherStation cases[] = {
        { "remitted",
            [](ClsReg& r) {
                r.setException(QStringLiteral("R"));
                r.setVNumRemise(7);
                r.setVTypeRemise(QStringLiteral("C"));
            },
            "Numremise",
            "Ce règlement à fait l'objet d'une remise en banque (N°7)@Vous ne pouvez pas le modifier." },
        { "transferred", [](ClsReg& r) { r.setVFlTransfert(true); }, "FlTransfert",
            "Les données ont été mises à jour par une autre tâche.@Vous ne pouvez pas le modifier." },
        { "unpaid",
            [](ClsReg& r) {
                r.setException(QStringLiteral("*"));
                r.setVFlImpaye(true);
            },
            "FlImpaye", "Ce règlement est un impayé.@Vous ne pouvez pas le modifier." },
        { "new amount", [](ClsReg& r) { r.setVMtDev(cur("80")); }, "MontantDev",
            "Les données ont été mises à jour par une autre tâche.@Vous ne pouvez pas le modifier." },
    };
    for (const OtherStation& c : cases) {
        SCOPED_TRACE(c.name);
        ClsReg first;
        const qint32 num = newPayment(first, "100");
        ClsReg held;
        ASSERT_TRUE(held.Init(num));
        held.SetMessage(false);

        ClsReg other;
        ASSERT_TRUE(other.Init(num));
        other.SetMessage(false);
        c.change(other);
        ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
        const QString after = stored(num, c.field);
        const Currency balance = data.posting.balance;

        held.setVLibelle(QStringLiteral("changé sur un écran ancien"));
        EXPECT_EQ(held.Maj(), fo::business::MajFailed);
        EXPECT_EQ(held.Meserreur(), QString::fromUtf8(c.message));
        EXPECT_EQ(stored(num, c.field), after);
        EXPECT_EQ(stored(num, "Libelle"), QString());
        EXPECT_EQ(data.posting.balance, balance);
        // Nor deleted from that screen.
        EXPECT_FALSE(held.Supprime());
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRgl = %1").arg(num)), 1);

        // Read again, the payment shows the change and takes a new label (where it may).
        ClsReg fresh;
        ASSERT_TRUE(fresh.Init(num));
        fresh.SetMessage(false);
        fresh.setException(QStringLiteral("*"));
        fresh.setVLibelle(QStringLiteral("relu"));
        EXPECT_EQ(fresh.Maj(), fo::business::MajWritten) << fresh.Meserreur().toStdString();
        EXPECT_EQ(stored(num, c.field), after);
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

TEST_F(StaleRecordTest, ALetterLiftsACheckForOneWriteOnTheRowItWasGivenOn)
{
    ClsReg a;
    const qint32 first = newPayment(a, "100");
    ClsReg b;
    const qint32 second = newPayment(b, "200");
    data.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 4 WHERE NumRgl IN (%1, %2)").arg(first).arg(second));

    ClsReg reg;
    ASSERT_TRUE(reg.Init(first));
    reg.SetMessage(false);
    // The matching's letter: a remitted payment's label and links may change...
    reg.setException(QStringLiteral("R"));
    reg.setVLibelle(QStringLiteral("pointé"));
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Meserreur().toStdString();
    // ...on that row (the spreading and the window write it again and again)...
    reg.setVNote(QStringLiteral("plus tard"));
    EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Meserreur().toStdString();
    // ...never its amount, neither by a later write nor under the letter itself.
    reg.setVMtDev(cur("150"));
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    reg.setException(QStringLiteral("R"));
    reg.setChanged(true);
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    EXPECT_EQ(reg.Meserreur(),
        QStringLiteral("Ce règlement à fait l'objet d'une remise en banque (N°4)@Vous ne pouvez pas le modifier."));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(first)), cur("100"));

    // Moved to another payment, the object holds no letter of the first.
    reg.setException(QStringLiteral("R"));
    ASSERT_TRUE(reg.Init(second));
    EXPECT_EQ(reg.Exception(), QString());
    reg.setVMtDev(cur("300"));
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Reglement WHERE NumRgl = %1").arg(second)), cur("200"));
    EXPECT_EQ(data.posting.balance, cur("-300"));
}

TEST_F(StaleRecordTest, ARefundedCreditNoteGivesItsDueDatesBack)
{
    const qint32 ech = dueDate("100");
    ClsReg note;
    const qint32 num = newPayment(note, "100", true);
    ASSERT_TRUE(note.MajLien(ech, cur("100"), cur("100")));
    EXPECT_EQ(rules(), QString());
    note.setVFlRembourse(true);
    ASSERT_EQ(note.Maj(), fo::business::MajWritten) << note.Meserreur().toStdString();
    EXPECT_EQ(data.settled(ech), Currency());
    EXPECT_EQ(data.matched(num), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(data.posting.balance, Currency()); // the due date is open again, all of it
    EXPECT_EQ(rules(), QString());
    EXPECT_FALSE(note.CauseNonPointageOk().isEmpty());
}

namespace {

// The linked application's balance kept in the company database, so that it rolls back with the
// write that posted it.
class StaleTablePosting final : public LinkedBalancePosting {
public:
    std::shared_ptr<fo::dao::Database> db;

    explicit StaleTablePosting(std::shared_ptr<fo::dao::Database> database) : db(std::move(database))
    {
        fo::dao::TableDef t;
        t.Name = QStringLiteral("SoldeTest");
        t.Fields = { fo::dao::Field(QStringLiteral("Solde"), fo::dao::dbCurrency) };
        db->appendTableDef(t);
        db->Execute(QStringLiteral("INSERT INTO SoldeTest (Solde) VALUES (0)"));
    }
    bool AddToLinkedBalance(const LinkedBalanceEntry& entry) override
    {
        auto rs = db->OpenRecordset(QStringLiteral("SoldeTest"), fo::dao::dbOpenTable);
        rs->Edit();
        rs->setValue(QStringLiteral("Solde"), Variant(rs->value(QStringLiteral("Solde")).toCurrency() + entry.amount));
        return fo::core::UpdateRecord(*rs, true) == fo::core::WriteOk;
    }
    Currency balance() const
    {
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Solde FROM SoldeTest"), fo::dao::dbOpenSnapshot);
        return rs->value(0).toCurrency();
    }
};

// A due-date list that deletes its row itself, as the list window does; told to, it fails as on a
// row another station holds.
class DueDateList final : public fo::business::RecordList {
public:
    std::shared_ptr<fo::dao::Database> db;
    qint32 id = 0;
    bool failDelete = false;
    Variant GetID() override { return Variant(id); }
    int Delete() override
    {
        if (failDelete)
            return 1;
        db->Execute(QStringLiteral("DELETE FROM Echeance WHERE NumEch = %1").arg(id));
        return 0;
    }
};

} // namespace

TEST_F(StaleRecordTest, ADueDateKeepsWhatItsLinksSettleWhateverTheScreenRead)
{
    struct Case {
        const char* name;
        std::function<void(ClsEch&)> change;
        const char* message;
    };
    const Case cases[] = {
        { "lowered below the settled amount", [](ClsEch& e) { e.setVMtDev(cur("60")); },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@pour un montant de "
            "100,00@Vous ne pouvez pas la modifier." },
        { "turned into a credit instalment", [](ClsEch& e) { e.setVMtDev(cur("-30")); },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@pour un montant de "
            "100,00@Vous ne pouvez pas la modifier." },
        { "another currency", [](ClsEch& e) { e.setVCodeDev(QStringLiteral("F")); },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@Vous ne pouvez pas "
            "modifier sa devise." },
        { "another third party", [](ClsEch& e) { e.setVCode(QStringLiteral("CLI2")); },
            "Cette échéance est pointée par un ou plusieurs règlements@<Montant réglé=100,00>@Vous ne pouvez pas "
            "la rattacher à un autre tiers." },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 ech = dueDate("100", QStringLiteral("F%1").arg(++n));
        ClsEch held;
        ASSERT_TRUE(held.Init(ech));
        held.SetMessage(false);
        // Another station settles it meanwhile.
        ClsReg payment;
        newPayment(payment, "100");
        ASSERT_TRUE(payment.MajLien(ech, cur("100"), cur("100")));
        c.change(held);
        EXPECT_EQ(held.Maj(), fo::business::MajFailed);
        EXPECT_EQ(held.Meserreur(), QString::fromUtf8(c.message));
        EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(ech)), cur("100"));
        EXPECT_EQ(data.settled(ech), cur("100"));
        EXPECT_EQ(rules(), QString());
    }

    // Dunned by another station: the screen read before does not take its level back.
    const qint32 ech = dueDate("50", QStringLiteral("F9"));
    ClsEch held;
    ASSERT_TRUE(held.Init(ech));
    held.SetMessage(false);
    data.db->Execute(QStringLiteral("UPDATE Echeance SET NumRela = 2 WHERE NumEch = %1").arg(ech));
    held.setVLibelle(QStringLiteral("écran ancien"));
    EXPECT_EQ(held.Maj(), fo::business::MajFailed);
    EXPECT_EQ(held.Meserreur(), QStringLiteral("Les données ont été mises à jour par une autre tâche."));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT NumRela FROM Echeance WHERE NumEch = %1").arg(ech)), cur("2"));
}

TEST_F(StaleRecordTest, ADeletedDueDateTakesBackWhatItsRowHolds)
{
    StaleTablePosting posting(data.db);
    fotest::ScopedPosting scoped(posting, data.posting);
    // Written through the class so that its amount is posted.
    ClsEch ech;
    fotest::prepareDueDate(ech, "100");
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Erreur().toStdString();
    const qint32 num = ech.vNumEch();
    EXPECT_EQ(posting.balance(), cur("100"));

    // From the list, the row the list could not delete keeps its amount on the balance.
    DueDateList list;
    list.db = data.db;
    list.id = num;
    list.failDelete = true;
    ClsEch fromList;
    ASSERT_TRUE(fromList.Init(num));
    fromList.SupprimeFromQelListe(&list);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 1);
    EXPECT_EQ(posting.balance(), cur("100"));

    // The automation's write of 0 deletes it and gives back what its row held.
    ASSERT_TRUE(ech.Init(num));
    ech.setVMtDev(Currency());
    EXPECT_TRUE(ech.Ecrit());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance")), 0);
    EXPECT_EQ(posting.balance(), Currency());
    EXPECT_EQ(data.transactions->depth(), 0);
}

TEST_F(StaleRecordTest, ACreditInstalmentIsWrittenAndKeptWithinWhatItsLinksSettle)
{
    ClsEch ech;
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("AV1");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.SetMessage(false);
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("AV1"));
    ech.setVModeP(QStringLiteral("C"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur("-30"));
    ASSERT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Meserreur().toStdString();
    ClsReg refund;
    newPayment(refund, "-30");
    ASSERT_TRUE(refund.MajLien(ech.vNumEch(), cur("-30"), cur("-30")));
    ASSERT_TRUE(ech.Init(ech.vNumEch()));
    ech.SetMessage(false);
    ech.setVMtDev(cur("-20"));
    EXPECT_EQ(ech.Maj(), fo::business::MajFailed);
    EXPECT_EQ(data.sum(QStringLiteral("SELECT MontantDev FROM Echeance WHERE NumEch = %1").arg(ech.vNumEch())), cur("-30"));
}

// A payment loaded writes its own row only: given another payment's number (or one no payment
// has), the write is refused and the other row keeps what it holds, whoever calls the class.
TEST_F(StaleRecordTest, APaymentGivenAnotherNumberNeverWritesOverThatPayment)
{
    ClsReg first;
    const qint32 loadedNumber = newPayment(first, "100");
    ClsReg second;
    const qint32 otherNumber = newPayment(second, "200");
    for (const qint32 given : { otherNumber, otherNumber + 1000 }) {
        SCOPED_TRACE(given);
        const Currency balance = data.posting.balance;
        ClsReg held;
        ASSERT_TRUE(held.Init(loadedNumber));
        held.SetMessage(false);
        held.setVNumRgl(given);
        held.setVLibelle(QStringLiteral("Ecrit par-dessus"));
        EXPECT_EQ(held.Maj(), fo::business::MajFailed);
        EXPECT_FALSE(held.Meserreur().isEmpty());
        EXPECT_EQ(stored(otherNumber, "Libelle"), QString());
        EXPECT_EQ(stored(otherNumber, "MontantDev"), QStringLiteral("200"));
        EXPECT_EQ(stored(loadedNumber, "Libelle"), QString());
        EXPECT_EQ(stored(given, "NumRgl"), given == otherNumber ? QString::number(given) : QStringLiteral("<none>"));
        EXPECT_EQ(data.posting.balance, balance);
        EXPECT_EQ(data.transactions->depth(), 0);
    }
    EXPECT_EQ(rules(), QString());
}
