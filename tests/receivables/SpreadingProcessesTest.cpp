// Two stations as real processes spreading their payments over the same due dates: a due date
// held by another station stays read-only, and none is ever settled beyond its amount.
#include "ReceivablesFixture.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "support/ChildProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// A due date is reserved by the station that adds its row to "Reserve"; the key refuses a second.
void useReserveTable(std::shared_ptr<fo::dao::Database> db)
{
    DueDateServices& d = dueDateServices();
    d = {};
    d.reserveRecord = [db](int, qint64 id, const std::vector<int>&) {
        try {
            db->Execute(QStringLiteral("INSERT INTO Reserve (NumEch) VALUES (%1)").arg(id));
            return QString();
        } catch (const fo::vb::RuntimeError&) {
            return QStringLiteral("Echéance réservée par un autre poste.");
        }
    };
    d.releaseRecord = [db](int, qint64 id) {
        try {
            db->Execute(QStringLiteral("DELETE FROM Reserve WHERE NumEch = %1").arg(id));
        } catch (const fo::vb::RuntimeError&) {
        }
    };
}

// Child: args folder, order ("up" or "down"). Spreads a payment of 150 over the open due dates,
// holding each row a moment; prints the rows refused.
int spreaderChild(const QStringList& args)
{
    fotest::ReceivablesDatabase data(args.at(0), false, true);
    fo::business::recordServices().companyDecimals = [] { return 2; };
    fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
    data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("0");
    useReserveTable(data.db);
    ClsReg reg;
    reg.SetMessage(false);
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    if (!reg.Init(0, keys))
        return 10;
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(QStringLiteral("E"));
    reg.setVMtDev(Currency::fromUnits(150));
    if (reg.Maj() != fo::business::MajWritten)
        return 11;
    int refused = 0;
    {
        SpreadingSession s(reg);
        if (!s.Load())
            return 12;
        const bool down = args.value(1) == QLatin1String("down");
        for (int k = 0; k < s.rowCount(); ++k) {
            const int i = down ? s.rowCount() - 1 - k : k;
            if (!s.EnterRow(i)) {
                ++refused;
                continue;
            }
            ::usleep(30000);
            const Currency left = s.LeftShown();
            const Currency due = s.row(i).resteDu;
            if (!left.isZero() && !due.isZero()) {
                AmountEntry e;
                e.typed = left < due ? left : due;
                e.stateOnEntry = s.row(i).etat;
                e.validatedByKey = true;
                s.AmountLeft(i, e);
            }
            s.ReleaseRow();
        }
    }
    std::printf("refused %d\n", refused);
    std::fflush(stdout);
    dueDateServices() = {};
    return 0;
}
FO_CHILD_MAIN(spreader, spreaderChild);

} // namespace

TEST(SpreadingProcessesTest, TwoStationsNeverOverSettleAndAHeldRowStaysUntouched)
{
    QTemporaryDir dir;
    qint32 held = 0;
    {
        fotest::ReceivablesDatabase data(dir.path(), true);
        fo::dao::TableDef t;
        t.Name = QStringLiteral("Reserve");
        t.Fields = { fo::dao::Field(QStringLiteral("NumEch"), fo::dao::dbLong) };
        fo::dao::Index pk;
        pk.Name = QStringLiteral("NumEch");
        pk.Fields = fo::dao::Index::parseFields(QStringLiteral("NumEch"));
        pk.Primary = pk.Unique = true;
        t.Indexes.push_back(pk);
        data.db->appendTableDef(t);
        for (int i = 0; i < 3; ++i)
            data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(100), QStringLiteral("F%1").arg(i));
        held = data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(100), QStringLiteral("FH"));
        // A third station holds this one the whole time.
        data.db->Execute(QStringLiteral("INSERT INTO Reserve (NumEch) VALUES (%1)").arg(held));
    }
    QProcess up;
    QProcess down;
    up.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("spreader"), { dir.path(), QStringLiteral("up") }));
    down.start(
        fotest::selfExecutable(), fotest::childArguments(QStringLiteral("spreader"), { dir.path(), QStringLiteral("down") }));
    for (QProcess* p : { &up, &down }) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QByteArray out = p->readAllStandardOutput();
        EXPECT_TRUE(out.startsWith("refused ")) << out.toStdString();
        EXPECT_GE(out.mid(8).trimmed().toInt(), 1) << "the held due date is refused to each station";
    }
    fotest::ReceivablesDatabase data(dir.path(), false);
    EXPECT_EQ(data.settled(held), Currency());
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(held)), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE montantRglDev > MontantDev + MontantInteret")), 0);
    // Every link counted once on both sides.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance")),
        data.sum(QStringLiteral("SELECT Sum(MontantECh) FROM Lien")));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantpointe) FROM Reglement")),
        data.sum(QStringLiteral("SELECT Sum(MontantRgl) FROM Lien")));
    EXPECT_GE(data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance")), Currency::fromUnits(150));
}
