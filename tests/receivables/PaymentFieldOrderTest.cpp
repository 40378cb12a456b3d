// A payment written, read back and checked for another station's change after a rebuild of its
// table moved its fields: every value lands in its own column, the balance follows the amount,
// and a screen read before the rebuild still sees another station's change.
#include "receivables/ClsReg.h"

#include "ReceivablesFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;
using fotest::cur;

namespace {

class PaymentFieldOrderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };

    // Moves fields of the payments' table to the front, each in one rebuild, as a structure
    // change of a reorganisation does.
    void moveFirst(std::initializer_list<const char*> fields)
    {
        for (const char* name : fields) {
            const fo::dao::Field* f = data.db->tableDef(QStringLiteral("Reglement")).field(QLatin1String(name));
            ASSERT_NE(f, nullptr) << name;
            const fo::dao::Field copy = *f;
            data.db->rebuildField(QStringLiteral("Reglement"), copy.Name, copy, 0);
        }
    }
    int place(const char* field)
    {
        const fo::dao::TableDef& t = data.db->tableDef(QStringLiteral("Reglement"));
        for (size_t i = 0; i < t.Fields.size(); ++i)
            if (t.Fields[i].Name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    QString stored(qint32 numRgl, const char* field)
    {
        auto rs = data.db->OpenRecordset(
            QStringLiteral("SELECT %1 FROM Reglement WHERE NumRgl = %2").arg(QLatin1String(field)).arg(numRgl),
            fo::dao::dbOpenSnapshot);
        return rs->isEOF() ? QStringLiteral("<none>") : rs->value(0).toString();
    }
    void fill(ClsReg& reg, const char* amount, const QString& tag)
    {
        PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        ASSERT_TRUE(reg.Init(0, keys));
        reg.SetMessage(false);
        reg.setVCode(QStringLiteral("CLI1"));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(Variant(fo::vb::DateSerial(2026, 3, 1)));
        reg.setVDateE(Variant(fo::vb::DateSerial(2026, 3, 2)));
        reg.setVMtDev(cur(amount));
        reg.setVCheque(QStringLiteral("CH") + tag);
        reg.setVLibelle(QStringLiteral("Lib") + tag);
        reg.setVNote(QStringLiteral("No") + tag);
        reg.setVRefbqe(QStringLiteral("RB") + tag);
        reg.setVDomi(QStringLiteral("DO") + tag);
        reg.setVAccept(QStringLiteral("A"));
        reg.setVHsplace(QStringLiteral("H"));
        const QStringList r = rib(tag);
        for (int i = 1; i <= 4; ++i)
            reg.setVRib(i, r[i - 1]);
    }
    // A bank, branch, account and key that agree, one set for each tag.
    static QStringList rib(const QString& tag)
    {
        return tag == QLatin1String("a")
            ? QStringList { QStringLiteral("10001"), QStringLiteral("20001"), QStringLiteral("30000000001"), QStringLiteral("30") }
            : QStringList { QStringLiteral("10002"), QStringLiteral("20002"), QStringLiteral("30000000002"), QStringLiteral("20") };
    }
    // Each field's stored value as the write was told it.
    void expectStored(qint32 num, const char* amount, const QString& tag)
    {
        const struct {
            const char* field;
            QString value;
        } expected[] = {
            { "Code", QStringLiteral("CLI1") },
            { "TypeTiers", QStringLiteral("C") },
            { "ModeP", QStringLiteral("V") },
            { "Journal", QStringLiteral("BQ1") },
            { "MontantDev", cur(amount).toString() },
            { "Cheque", QStringLiteral("CH") + tag },
            { "Libelle", QStringLiteral("Lib") + tag },
            { "note", QStringLiteral("No") + tag },
            { "Refbancaire", QStringLiteral("RB") + tag },
            { "Domi", QStringLiteral("DO") + tag },
            { "Accept", QStringLiteral("A") },
            { "HsPlace", QStringLiteral("H") },
            { "Rib1", rib(tag)[0] },
            { "Rib2", rib(tag)[1] },
            { "Rib3", rib(tag)[2] },
            { "Rib4", rib(tag)[3] },
            { "DateR", Variant(fo::vb::DateSerial(2026, 3, 1)).toString() },
            { "DateE", Variant(fo::vb::DateSerial(2026, 3, 2)).toString() },
            { "montantpointe", Currency().toString() },
            { "NumRgl", QString::number(num) },
        };
        for (const auto& e : expected)
            EXPECT_EQ(stored(num, e.field), e.value) << e.field << " of " << tag.toStdString();
    }
};

} // namespace

// One object writes before and after the rebuild, another read before it writes after it: the
// places found before the rebuild are never used for the new order.
TEST_F(PaymentFieldOrderTest, EveryValueLandsInItsOwnColumnAfterARebuildMovedThem)
{
    ClsReg writer;
    fill(writer, "100", QStringLiteral("a"));
    ASSERT_EQ(writer.Maj(), fo::business::MajWritten) << writer.Meserreur().toStdString();
    const qint32 first = writer.vNumRgl();
    ClsReg held;
    ASSERT_TRUE(held.Init(first));
    held.SetMessage(false);
    const Currency balanceBefore = data.posting.balance;

    const int amountWas = place("MontantDev");
    moveFirst({ "Cheque", "Libelle", "MontantDev" });
    ASSERT_NE(place("MontantDev"), amountWas);
    ASSERT_EQ(place("MontantDev"), 0);

    fill(writer, "250.5", QStringLiteral("b"));
    ASSERT_EQ(writer.Maj(), fo::business::MajWritten) << writer.Meserreur().toStdString();
    const qint32 second = writer.vNumRgl();
    ASSERT_NE(second, first);
    expectStored(first, "100", QStringLiteral("a"));
    expectStored(second, "250.5", QStringLiteral("b"));

    // Read before the rebuild, changed after it: its new amount, nothing else moved.
    held.setVMtDev(cur("120"));
    ASSERT_EQ(held.Maj(), fo::business::MajWritten) << held.Meserreur().toStdString();
    expectStored(first, "120", QStringLiteral("a"));
    // The balance moved by the second payment and by the first one's 20 more, in the same sense.
    const Currency moved = data.posting.balance - balanceBefore;
    EXPECT_EQ(moved.isNegative() ? -moved : moved, cur("270.5"));
    EXPECT_EQ(data.invariants({}), QString());
}

// Read before the rebuild, changed by another screen after it: the write under the lock still
// sees the change and refuses with its message, leaving the other's amount.
TEST_F(PaymentFieldOrderTest, AChangeMadeAfterARebuildIsRefusedToAScreenReadBeforeIt)
{
    ClsReg writer;
    fill(writer, "100", QStringLiteral("a"));
    ASSERT_EQ(writer.Maj(), fo::business::MajWritten) << writer.Meserreur().toStdString();
    const qint32 num = writer.vNumRgl();
    ClsReg held;
    ASSERT_TRUE(held.Init(num));
    held.SetMessage(false);

    moveFirst({ "MontantDev", "Code" });
    ClsReg other;
    ASSERT_TRUE(other.Init(num));
    other.SetMessage(false);
    other.setVMtDev(cur("80"));
    ASSERT_EQ(other.Maj(), fo::business::MajWritten) << other.Meserreur().toStdString();
    const Currency balance = data.posting.balance;

    held.setVLibelle(QStringLiteral("changé sur un écran ancien"));
    EXPECT_EQ(held.Maj(), fo::business::MajFailed);
    EXPECT_EQ(held.Meserreur(),
        QString::fromUtf8("Les données ont été mises à jour par une autre tâche.@Vous ne pouvez pas le modifier."));
    EXPECT_EQ(stored(num, "MontantDev"), cur("80").toString());
    EXPECT_EQ(stored(num, "Libelle"), QStringLiteral("Liba"));
    EXPECT_EQ(data.posting.balance, balance);
}

// Another station rebuilds the table with the fields in another order while this one holds a
// payment read and an object that wrote before: both write after it into the right columns.
TEST_F(PaymentFieldOrderTest, AnotherStationsRebuildLeavesEveryValueInItsColumn)
{
    ClsReg writer;
    fill(writer, "100", QStringLiteral("a"));
    ASSERT_EQ(writer.Maj(), fo::business::MajWritten) << writer.Meserreur().toStdString();
    const qint32 first = writer.vNumRgl();
    ClsReg held;
    ASSERT_TRUE(held.Init(first));
    held.SetMessage(false);
    {
        fotest::ReceivablesDatabase station2 { dir.path(), false };
        for (const char* name : { "Cheque", "Libelle", "MontantDev" }) {
            const fo::dao::Field f = *station2.db->tableDef(QStringLiteral("Reglement")).field(QLatin1String(name));
            station2.db->rebuildField(QStringLiteral("Reglement"), f.Name, f, 0);
        }
    }
    data.install();

    fill(writer, "250.5", QStringLiteral("b"));
    ASSERT_EQ(writer.Maj(), fo::business::MajWritten) << writer.Meserreur().toStdString();
    held.setVMtDev(cur("120"));
    ASSERT_EQ(held.Maj(), fo::business::MajWritten) << held.Meserreur().toStdString();
    expectStored(first, "120", QStringLiteral("a"));
    expectStored(writer.vNumRgl(), "250.5", QStringLiteral("b"));
    EXPECT_EQ(data.invariants({}), QString());
}
