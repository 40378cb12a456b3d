// Stations entering payments on the demo company, each payment posting the customer's balance in
// the master application's database in the same transaction, killed at random and started again:
// after every kill the payments and the balance agree, and no acknowledged payment is lost.
#include "../automation/AutomationFixture.h"
#include "DemoStation.h"

#include "business/RecordClass.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

namespace {

using fo::vb::Currency;
using fo::vb::Variant;

// Child: data folder, station name. Pays 3.00 by transfer for DUPONT again and again, printing
// each payment once it is written.
int payerMain(const QStringList& args)
{
    const QString data = args.at(0);
    fotest::ServeDemoToLinkedPrograms(data);
    fo::automation::ClsZodUzu z;
    z.setAppClient("ostral");
    z.setAppClientRepert(data + "OSTRAL");
    z.setUtilisateurMachine(args.at(1));
    if (!z.DossierOuvre("DEMO", false)) {
        std::fprintf(stderr, "%s\n", qPrintable(z.Meserreur()));
        return 2;
    }
    for (;;) {
        qint32 number = 0;
        const QString refused = fotest::PayDupontByTransfer(3, &number);
        if (refused.startsWith("Init"))
            return 3;
        if (refused.isEmpty()) {
            std::printf("%d\n", number);
            std::fflush(stdout);
        }
    }
}
FO_CHILD_MAIN(demo_payer, payerMain);

struct Totals {
    int payments = 0;
    Currency balance;
};

// Both files read in one transaction; the first reader after a kill rolls its journals back.
Totals readTotals(const QString& data)
{
    for (;;) {
        fo::dao::Workspace ws;
        try {
            auto company = ws.OpenDatabase(data + "DEMO/Vestrel.mdb");
            auto master = ws.OpenDatabase(data + "OSTRAL/OSTRAL.MDB");
            ws.BeginTrans();
            Totals t;
            t.payments = company->OpenRecordset("SELECT Count(*) FROM Reglement WHERE Code = 'DUPONT'", fo::dao::dbOpenSnapshot)
                             ->value(0)
                             .toLong();
            t.balance = master->OpenRecordset("SELECT Solde FROM Client WHERE Code = 'DUPONT'", fo::dao::dbOpenSnapshot)
                            ->value(0)
                            .toCurrency();
            ws.Rollback();
            return t;
        } catch (const fo::vb::RuntimeError& e) {
            if (e.number() != 3262 && e.number() != 3211 && e.number() != 3218 && e.number() != 3260)
                throw;
        }
        QThread::msleep(2);
    }
}

void runKills(bool privateTemp)
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data/";
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    const Totals before = readTotals(data);
    const int rounds = qEnvironmentVariableIsSet("FO_KILL_ROUNDS") ? qEnvironmentVariableIntValue("FO_KILL_ROUNDS") : 8;
    constexpr int stations = 3;
    int starts = 0;
    auto start = [&](int station) {
        auto p = std::make_unique<QProcess>();
        const QString temp = privateTemp ? tmp.path() + QString("/tmp-%1").arg(++starts) : tmp.path() + "/tmp";
        QDir().mkpath(temp);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", temp);
        p->setProcessEnvironment(env);
        p->start(fotest::selfExecutable(), fotest::childArguments("demo_payer", { data, QString("POSTE%1").arg(station + 1) }));
        EXPECT_TRUE(p->waitForStarted());
        return std::make_pair(std::move(p), temp);
    };
    std::vector<std::pair<std::unique_ptr<QProcess>, QString>> payers;
    for (int s = 0; s < stations; ++s)
        payers.push_back(start(s));
    int acknowledged = 0;
    auto collect = [&](QProcess& p) {
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                ++acknowledged;
    };
    auto check = [&] {
        const Totals t = readTotals(data);
        const int made = t.payments - before.payments;
        // A customer's transfer lowers the balance the master keeps for it by its amount.
        EXPECT_EQ(t.balance - before.balance, Currency::fromUnits(-3) * int64_t(made)) << made << " payments";
        EXPECT_GE(made, acknowledged) << "an acknowledged payment was lost";
    };
    auto* random = QRandomGenerator::global();
    // The openings take what the machine gives them: the kills start once a payment is acknowledged.
    QElapsedTimer opening;
    opening.start();
    while (acknowledged == 0 && opening.elapsed() < 120000)
        for (auto& p : payers)
            if (p.first->waitForReadyRead(100))
                while (p.first->canReadLine())
                    if (!p.first->readLine().trimmed().isEmpty())
                        ++acknowledged;
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        QThread::msleep(50 + random->bounded(250));
        auto& victim = payers[size_t(random->bounded(stations))];
        victim.first->kill();
        victim.first->waitForFinished();
        EXPECT_EQ(victim.first->exitStatus(), QProcess::CrashExit) << victim.first->readAllStandardError().toStdString();
        collect(*victim.first);
        if (privateTemp)
            QDir(victim.second).removeRecursively();
        check();
        const int station = int(&victim - payers.data());
        victim = start(station);
    }
    for (auto& p : payers) {
        p.first->kill();
        p.first->waitForFinished();
        collect(*p.first);
    }
    check();
    EXPECT_GT(acknowledged, 0) << readTotals(data).payments - before.payments << " payments written";
}

TEST(PaymentKillProcessesTest, StationsKilledWithOneTemporaryFolder) { runKills(false); }

TEST(PaymentKillProcessesTest, StationsKilledEachWithItsOwnTemporaryFolder) { runKills(true); }

} // namespace
