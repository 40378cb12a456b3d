// A due date or payment held on one screen while another station changes its row, by the paths
// the first round of checks left open: the direct debit written with its payment, the user
// fields, the deletion from the screen, a letter given to a write that wrote nothing.
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"

#include "ReceivablesFixture.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

const char* const kConflict = "Les données ont été mises à jour par une autre tâche.";

class AuditTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    void SetUp() override
    {
        dueDateServices() = {};
        fotest::grantEveryReservation();
        // The bank of the payments written with a direct debit or bill due date.
        for (const char* mode : { "BQUECL", "BQUECP" })
            data.prefs[QLatin1String(mode)] = QStringLiteral("BQ1");
    }
    void TearDown() override { dueDateServices() = {}; }

    // A due date written through its class, so that its amount is posted.
    qint32 dueDate(const char* amount, const QString& doc, const QString& mode = QStringLiteral("C"))
    {
        ClsEch ech;
        DueDateKeys keys;
        keys.provApp = QStringLiteral("G");
        keys.provFic = QStringLiteral("F");
        keys.typeTiers = QStringLiteral("C");
        keys.numGest = doc;
        EXPECT_TRUE(ech.Init(0, keys));
        ech.SetMessage(false);
        ech.setVCode(QStringLiteral("CLI1"));
        ech.setVRefDoc(doc);
        ech.setVModeP(mode);
        ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
        ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
        ech.setVMtDev(cur(amount));
        EXPECT_EQ(ech.Maj(), fo::business::MajWritten) << ech.Meserreur().toStdString();
        return ech.vNumEch();
    }

    qint32 newPayment(ClsReg& reg, const char* amount)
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
        EXPECT_EQ(reg.Maj(), fo::business::MajWritten) << reg.Meserreur().toStdString();
        return reg.vNumRgl();
    }

    Currency dueField(qint32 num, const char* field)
    {
        return data.sum(QStringLiteral("SELECT %1 FROM Echeance WHERE NumEch = %2").arg(QLatin1String(field)).arg(num));
    }

    void addUserField(const char* table)
    {
        fo::dao::Field f(QStringLiteral("Banquier"), fo::dao::dbText, 20);
        f.Properties.push_back({ QStringLiteral("Supplement"), fo::dao::dbBoolean, Variant(true) });
        data.db->appendField(QLatin1String(table), f);
    }
    QString userField(const char* table, const char* key, qint32 num)
    {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT Banquier FROM %1 WHERE %2 = %3").arg(QLatin1String(table), QLatin1String(key)).arg(num),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() || rs->value(0).isNull() ? QString() : rs->value(0).toString();
    }
};

} // namespace

// A due date turned to a direct debit is written with its payment: the screen read before
// another station's change does not write its old amount back with it.
TEST_F(AuditTest, AStaleDueDateTurnedToADirectDebitKeepsAnotherStationsChange)
{
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    const qint32 num = dueDate("100", QStringLiteral("FA1"));
    ClsEch held;
    ASSERT_TRUE(held.Init(num));
    held.SetMessage(false);

    ClsEch other;
    ASSERT_TRUE(other.Init(num));
    other.SetMessage(false);
    other.setVMtDev(cur("200"));
    ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
    const Currency balance = data.posting.balance;

    held.setVModeP(QStringLiteral("P"));
    EXPECT_EQ(held.Maj(), fo::business::MajFailed);
    EXPECT_EQ(held.Meserreur(), QString::fromUtf8(kConflict));
    EXPECT_EQ(dueField(num, "MontantDev"), cur("200"));
    EXPECT_EQ(dueField(num, "montantRglDev"), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(data.posting.balance, balance);
    EXPECT_EQ(data.transactions->depth(), 0);
}

// A user field another station filled is not emptied by a screen that read it empty.
TEST_F(AuditTest, AUserFieldAnotherStationChangedIsNotWrittenOver)
{
    addUserField("Reglement");
    addUserField("Echeance");
    {
        SCOPED_TRACE("payment");
        ClsReg first;
        const qint32 num = newPayment(first, "100");
        ClsReg held;
        ASSERT_TRUE(held.Init(num));
        held.SetMessage(false);
        ClsReg other;
        ASSERT_TRUE(other.Init(num));
        other.SetMessage(false);
        ASSERT_EQ(other.vRubSupMax(), 1);
        other.setVRubSup(0, Variant("M. Martin"));
        ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();

        held.setVLibelle(QStringLiteral("écran ancien"));
        EXPECT_EQ(held.Maj(), fo::business::MajFailed);
        EXPECT_EQ(held.Meserreur(), QString::fromUtf8(kConflict) + QStringLiteral("@Vous ne pouvez pas le modifier."));
        EXPECT_EQ(userField("Reglement", "NumRgl", num), QStringLiteral("M. Martin"));
    }
    {
        SCOPED_TRACE("due date");
        const qint32 num = dueDate("100", QStringLiteral("FA2"));
        ClsEch held;
        ASSERT_TRUE(held.Init(num));
        held.SetMessage(false);
        ClsEch other;
        ASSERT_TRUE(other.Init(num));
        other.SetMessage(false);
        ASSERT_EQ(other.vRubSupMax(), 1);
        other.setVRubSup(0, Variant("M. Martin"));
        ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();

        held.setVLibelle(QStringLiteral("écran ancien"));
        EXPECT_EQ(held.Maj(), fo::business::MajFailed);
        EXPECT_EQ(held.Meserreur(), QString::fromUtf8(kConflict));
        EXPECT_EQ(userField("Echeance", "NumEch", num), QStringLiteral("M. Martin"));
    }
}

// Deleted from a screen read before another station changed it: refused as for a payment, by
// the window and by an automation client's write of 0.
TEST_F(AuditTest, AStaleDueDateIsNotDeletedOverAnotherStationsChange)
{
    const struct {
        const char* name;
        std::function<bool(ClsEch&)> remove;
    } cases[] = {
        { "deleted", [](ClsEch& e) { return e.Supprime(); } },
        { "written as 0",
            [](ClsEch& e) {
                e.setVMtDev(Currency());
                return e.Ecrit();
            } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 num = dueDate("100", QStringLiteral("FA%1").arg(++n));
        ClsEch held;
        ASSERT_TRUE(held.Init(num));
        held.SetMessage(false);
        ClsEch other;
        ASSERT_TRUE(other.Init(num));
        other.SetMessage(false);
        other.setVCode(QStringLiteral("CLI2"));
        ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
        const Currency balance = data.posting.balance;

        EXPECT_FALSE(c.remove(held));
        EXPECT_EQ(held.Meserreur(), QString::fromUtf8(kConflict));
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE NumEch = %1").arg(num)), 1);
        EXPECT_EQ(data.posting.balance, balance);
        EXPECT_EQ(data.transactions->depth(), 0);
    }
}

// A letter given to a write that wrote nothing, or that was refused before writing, lifts no
// check of the next write: a remitted payment's bank journal stays the remittance's.
TEST_F(AuditTest, ALetterOfAWriteThatWroteNothingLiftsNoLaterCheck)
{
    const struct {
        const char* name;
        std::function<void(ClsReg&)> before; // what the first, letter-carrying call is given
    } cases[] = {
        { "nothing to write", [](ClsReg&) {} },
        { "refused before writing", [](ClsReg& r) { r.setVDateE(Variant()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClsReg first;
        const qint32 num = newPayment(first, "100");
        data.db->Execute(QStringLiteral("UPDATE Reglement SET Numremise = 4 WHERE NumRgl = %1").arg(num));
        ClsReg reg;
        ASSERT_TRUE(reg.Init(num));
        reg.SetMessage(false);
        // The window's "Pointer" writes the payment under the matching's letter first.
        reg.setException(QStringLiteral("R"));
        c.before(reg);
        reg.Maj();
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVJournal(QStringLiteral("BQ2"));
        EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
        EXPECT_EQ(reg.Meserreur(),
            QStringLiteral("Ce règlement à fait l'objet d'une remise en banque (N°4)@Vous ne pouvez pas le modifier."));
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT Journal FROM Reglement WHERE NumRgl = %1").arg(num), fo::dao::dbOpenSnapshot);
        EXPECT_EQ(rs->value(0).toString(), QStringLiteral("BQ1"));
    }
}

// An automation client writes the due date it created again without reading it: its own
// payment and link are no other station's change.
TEST_F(AuditTest, AnAutomationClientWritesWhatItCreatedTwice)
{
    data.prefs[QStringLiteral("ECHRPL")] = QStringLiteral("O");
    ClsEch ech;
    DueDateKeys keys;
    keys.provApp = QStringLiteral("G");
    keys.provFic = QStringLiteral("F");
    keys.typeTiers = QStringLiteral("C");
    keys.numGest = QStringLiteral("FA1");
    ASSERT_TRUE(ech.Init(0, keys));
    ech.setVCode(QStringLiteral("CLI1"));
    ech.setVRefDoc(QStringLiteral("FA1"));
    ech.setVModeP(QStringLiteral("L"));
    ech.setVDateP(Variant(fo::vb::DateSerial(2026, 1, 10)));
    ech.setVDateE(Variant(fo::vb::DateSerial(2026, 2, 10)));
    ech.setVMtDev(cur("120"));
    ASSERT_TRUE(ech.Ecrit()) << ech.Meserreur().toStdString();
    ech.setVLibelle(QStringLiteral("deuxième écriture"));
    EXPECT_TRUE(ech.Ecrit()) << ech.Meserreur().toStdString();
    EXPECT_EQ(dueField(ech.vNumEch(), "montantRglDev"), cur("120"));

    ClsReg reg;
    const qint32 num = newPayment(reg, "100");
    reg.setVLibelle(QStringLiteral("deuxième écriture"));
    EXPECT_TRUE(reg.Ecrit()) << reg.Meserreur().toStdString();
    reg.setVNote(QStringLiteral("troisième"));
    EXPECT_TRUE(reg.Ecrit()) << reg.Meserreur().toStdString();
    auto rs = data.db->OpenRecordset(
        QStringLiteral("SELECT note FROM Reglement WHERE NumRgl = %1").arg(num), fo::dao::dbOpenSnapshot);
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("troisième"));
}
