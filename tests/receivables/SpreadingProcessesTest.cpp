// Two stations as real processes spreading their payments over the same due dates: a due date
// held by another station stays read-only, and none is ever settled beyond its amount. The
// stations go step by step through handshake files, so every run sees the same interleaving.
#include "ReceivablesFixture.h"
#include "receivables/ClsEch.h"
#include "receivables/ClsReg.h"
#include "receivables/Spreading.h"
#include "support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

QString spreadHeldFile(const QString& folder, qint64 id)
{
    return QDir(folder).filePath(QStringLiteral("held-%1").arg(id));
}

// A due date is reserved by the station that creates its file; creating it again is refused.
// Unlike a table, a file is never refused for a lock another station's write holds a moment.
void useReserveFiles(const QString& folder)
{
    DueDateServices& d = dueDateServices();
    d = {};
    d.reserveRecord = [folder](int, qint64 id, const std::vector<int>&) {
        QFile f(spreadHeldFile(folder, id));
        return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) ? QString()
                                                                 : QStringLiteral("Echéance réservée par un autre poste.");
    };
    d.releaseRecord = [folder](int, qint64 id) { QFile::remove(spreadHeldFile(folder, id)); };
}

void spreadMark(const QString& folder, const QString& name)
{
    QFile f(QDir(folder).filePath(name));
    f.open(QIODevice::WriteOnly);
}

// Waits for the other station's mark; false when it never comes (the other station died).
bool spreadAwait(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    QDeadlineTimer deadline(std::chrono::minutes(5));
    while (!QFile::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Child: args folder, name ("up" or "down"), payment amount, the pieces in the order visited.
// At each step "down" enters its row first, then "up" enters its own; both write and release
// before the next step. Prints the pieces refused.
int spreaderChild(const QStringList& args)
{
    const QString folder = args.at(0);
    const bool down = args.at(1) == QLatin1String("down");
    const QString me = args.at(1);
    const QString peer = down ? QStringLiteral("up") : QStringLiteral("down");
    fotest::ReceivablesDatabase data(folder, false, true);
    fo::business::recordServices().companyDecimals = [] { return 2; };
    fo::business::recordServices().companyCurrency = [] { return QStringLiteral("E"); };
    data.prefs[QStringLiteral("POINTOLE")] = QStringLiteral("0");
    useReserveFiles(folder);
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
    reg.setVMtDev(Currency::fromUnits(args.at(2).toInt()));
    if (reg.Maj() != fo::business::MajWritten)
        return 11;
    QStringList refused;
    {
        SpreadingSession s(reg);
        if (!s.Load())
            return 12;
        const QStringList order = args.at(3).split(QLatin1Char(','));
        for (int k = 0; k < order.size(); ++k) {
            int i = 0;
            while (i < s.rowCount() && s.row(i).piece != order.at(k))
                ++i;
            if (i == s.rowCount())
                return 13;
            const QString step = QString::number(k);
            if (!down && !spreadAwait(folder, peer + QStringLiteral("-in-") + step))
                return 14;
            const bool granted = s.EnterRow(i);
            spreadMark(folder, me + QStringLiteral("-in-") + step);
            if (down && !spreadAwait(folder, peer + QStringLiteral("-in-") + step))
                return 14;
            if (!granted) {
                refused << order.at(k);
            } else {
                const Currency left = s.LeftShown();
                const Currency due = s.row(i).resteDu;
                if (!left.isZero() && !due.isZero()) {
                    AmountEntry e;
                    e.typed = left < due ? left : due;
                    e.stateOnEntry = s.row(i).etat;
                    e.validatedByKey = true;
                    if (!s.AmountLeft(i, e))
                        return 15;
                }
                s.ReleaseRow();
            }
            spreadMark(folder, me + QStringLiteral("-out-") + step);
            if (!spreadAwait(folder, peer + QStringLiteral("-out-") + step))
                return 14;
        }
    }
    std::printf("refused %s\n", qPrintable(refused.join(QLatin1Char(','))));
    std::fflush(stdout);
    dueDateServices() = {};
    return 0;
}
FO_CHILD_MAIN(spreader, spreaderChild);

} // namespace

TEST(SpreadingProcessesTest, TwoStationsNeverOverSettleAndAHeldRowStaysUntouched)
{
    QTemporaryDir dir;
    std::map<QString, qint32> ids;
    const QStringList pieces { QStringLiteral("F0"), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
        QStringLiteral("FH") };
    {
        fotest::ReceivablesDatabase data(dir.path(), true);
        for (const QString& piece : pieces)
            ids[piece] = data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(100), piece);
    }
    // A third station holds this one the whole time.
    spreadMark(dir.path(), QStringLiteral("held-%1").arg(ids[QStringLiteral("FH")]));
    QStringList reversed = pieces;
    std::reverse(reversed.begin(), reversed.end());
    // up: F0 100, F1 50, refused F2 (down holds it), F3 already settled, FH held.
    // down: FH held, F3 100, F2 100, then F1 read again: the 50 up left, never the 100 first shown
    // (typed on a stale row, 100 would be refused and the child would fail).
    QProcess up;
    QProcess down;
    up.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("spreader"), { dir.path(), QStringLiteral("up"), QStringLiteral("150"), pieces.join(QLatin1Char(',')) }));
    down.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("spreader"), { dir.path(), QStringLiteral("down"), QStringLiteral("350"), reversed.join(QLatin1Char(',')) }));
    const std::pair<QProcess*, const char*> expected[] = { { &up, "refused F2,FH" }, { &down, "refused FH" } };
    for (const auto& [p, refusedOut] : expected) {
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        EXPECT_EQ(p->readAllStandardOutput().trimmed().toStdString(), refusedOut);
    }
    fotest::ReceivablesDatabase data(dir.path(), false);
    for (const QString& piece : pieces) {
        const Currency settled = piece == QLatin1String("FH") ? Currency() : Currency::fromUnits(100);
        EXPECT_EQ(data.settled(ids[piece]), settled) << piece.toStdString();
    }
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien WHERE NumEch = %1").arg(ids[QStringLiteral("FH")])), 0);
    // Every link counted once on both sides: 150 and 250 of the payments matched, 100 left.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantRglDev) FROM Echeance")),
        data.sum(QStringLiteral("SELECT Sum(MontantECh) FROM Lien")));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantpointe) FROM Reglement")),
        data.sum(QStringLiteral("SELECT Sum(MontantRgl) FROM Lien")));
    EXPECT_EQ(data.sum(QStringLiteral("SELECT Sum(montantpointe) FROM Reglement")), Currency::fromUnits(400));
}
