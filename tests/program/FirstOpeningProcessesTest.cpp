// Stations opening a freshly copied company at the same moment: each waits out the others'
// first-opening work and opens it.
#include "../automation/AutomationFixture.h"
#include "DemoStation.h"

#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdio>

namespace {

// Child: data folder, station name, start signal file. Opens DEMO as a linked program does.
int openerMain(const QStringList& args)
{
    const QString data = args.at(0);
    fotest::ServeDemoToLinkedPrograms(data);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(args.at(2)) && waited.elapsed() < 30000)
        QThread::usleep(200);
    fo::automation::ClsZodUzu z;
    z.setAppClient("ostral");
    z.setAppClientRepert(data + "OSTRAL");
    z.setUtilisateurMachine(args.at(1));
    const bool opened = z.DossierOuvre("DEMO", false);
    if (!opened)
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(1)), qPrintable(z.Meserreur()));
    z.DossierFerme();
    fo::automation::AutomationHost::instance().environment = nullptr;
    return opened ? 0 : 1;
}
FO_CHILD_MAIN(first_opener, openerMain);

// Four stations open a fresh copy of the demo at once, several times; with ownPaths each reaches
// the data folder by a path of its own that the others cannot see (its own mount of the share),
// as the installation file lets each station name it.
void openFreshCopiesAtOnce(bool ownPaths, int defaultRounds)
{
    const int rounds = qEnvironmentVariableIsSet("FO_OPENING_ROUNDS") ? qEnvironmentVariableIntValue("FO_OPENING_ROUNDS") : defaultRounds;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir tmp;
        const QString data = tmp.path() + "/data/";
        ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
        const QString go = tmp.path() + "/go";
        std::vector<std::unique_ptr<QProcess>> stations;
        for (int s = 0; s < 4; ++s) {
            const QString station = QString("POSTE%1").arg(s + 1);
            stations.push_back(std::make_unique<QProcess>());
            stations.back()->setProcessChannelMode(QProcess::ForwardedOutputChannel);
            if (ownPaths) {
                const QString own = tmp.path() + "/" + station.toLower();
                ASSERT_TRUE(QDir().mkpath(own));
                QString program;
                QStringList arguments;
                fotest::childWithOwnMount(data, own, "first_opener", { own + "/", station, go }, program, arguments);
                stations.back()->start(program, arguments);
            } else {
                stations.back()->start(fotest::selfExecutable(), fotest::childArguments("first_opener", { data, station, go }));
            }
            ASSERT_TRUE(stations.back()->waitForStarted());
        }
        QThread::msleep(300);
        QFile(go).open(QIODevice::WriteOnly);
        for (auto& p : stations) {
            ASSERT_TRUE(p->waitForFinished(200000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    }
}

TEST(FirstOpeningProcessesTest, FourStationsOpeningAFreshCopyAtOnceAllOpen) { openFreshCopiesAtOnce(false, 3); }

TEST(FirstOpeningProcessesTest, FourStationsEachByItsOwnPathOpeningAFreshCopyAtOnceAllOpen)
{
    if (!fotest::ownMountsAvailable())
        GTEST_SKIP() << "this machine cannot give a process mounts of its own (unshare --user --mount)";
    openFreshCopiesAtOnce(true, 2);
}

} // namespace
