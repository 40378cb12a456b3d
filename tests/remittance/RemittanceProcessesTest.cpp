// Stations as real processes remitting overlapping selections at once: distinct numbers, every
// payment in one file only, and the files agree with the stamps.
#include "RemittanceFixture.h"
#include "core/state/ProgramState.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceRun.h"
#include "remittance/UnsentRemittances.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QThread>

#include <QFile>
#include <cstdio>
#include <functional>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace fo::remittance;
using fo::vb::Currency;

namespace {

RemittanceRequest billsRequest(const QString& folder, int first, int last)
{
    return fotest::billsRemittance(folder, first, last);
}

// Child: args company folder, medium folder, first payment, last payment.
int remitterChild(const QStringList& args)
{
    fotest::RemittanceDatabase data(args.at(0), false, true);
    const RemittanceRequest r = billsRequest(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    const RemittanceOutcome out = RunRemittance(r);
    if (!out.done)
        std::fputs(out.message.toUtf8().constData(), stderr);
    return out.done ? 0 : 20;
}
FO_CHILD_MAIN(remitter, remitterChild);

// Child: the same, told when its file is written and its remittance about to commit, and then
// waiting there to be killed.
int stoppedRemitterChild(const QStringList& args)
{
    fotest::RemittanceDatabase data(args.at(0), false, true);
    fo::core::programState().companyProfile = QDir(args.at(0)).filePath(QStringLiteral("Ste.ini"));
    RemittanceRequest r = billsRequest(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    r.logAction = [](const QString&, const QString&) {
        std::puts("written");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    };
    RunRemittance(r);
    return 30;
}
FO_CHILD_MAIN(stopped_remitter, stoppedRemitterChild);

// A station killed once its bank file is written and before its remittance commits leaves no
// file under the bank's name; the next run to that medium removes what it left and remits the
// same bills once.
TEST(RemittanceProcessesTest, AStationKilledBeforeItsCommitLeavesNoBankFile)
{
    QTemporaryDir dir, medium;
    {
        fotest::RemittanceDatabase data(dir.path(), true);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(data.addPayment({}), i + 1);
    }
    QProcess p;
    p.start(fotest::selfExecutable(),
        fotest::childArguments(QStringLiteral("stopped_remitter"), { dir.path(), medium.path(), "1", "3" }));
    ASSERT_TRUE(p.waitForStarted());
    QByteArray said;
    while (!said.contains("written") && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        said += p.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("written")) << p.readAllStandardError().toStdString();
    p.kill();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_FALSE(QFile::exists(medium.filePath(QStringLiteral("LCR.BNQ"))))
        << "a complete file for a remittance that does not exist";

    fotest::RemittanceDatabase data(dir.path(), false);
    const QString profile = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = QDir(dir.path()).filePath(QStringLiteral("Ste.ini"));
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise <> 0")), 0);
    // The opening names only the files of committed remittances.
    SettleCommittedUnfinishedFiles(*data.db);
    EXPECT_FALSE(QFile::exists(medium.filePath(QStringLiteral("LCR.BNQ"))));
    const RemittanceOutcome again = RunRemittance(billsRequest(medium.path(), 1, 3));
    fo::core::programState().companyProfile = profile;
    ASSERT_TRUE(again.done) << again.message.toStdString();
    EXPECT_EQ(QDir(medium.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("LCR.BNQ") });
    QFile f(medium.filePath(QStringLiteral("LCR.BNQ")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().size(), 5 * 160) << "each bill once";
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 1);
}

// Child: a remittance for the bank link, stopped and waiting to be killed at the moment named by
// args 4: "committed" (before its file has its name) or "handing over".
int linkedRemitterChild(const QStringList& args)
{
    fotest::RemittanceDatabase data(args.at(0), false, true);
    fo::core::programState().companyProfile = QDir(args.at(0)).filePath(QStringLiteral("Ste.ini"));
    RemittanceRequest r = billsRequest(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    const auto stop = [] {
        std::puts("stopped");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    };
    struct Link : BankFileHandOver {
        std::function<void()> stop;
        bool handOver(const BankFileDelivery&, QString&) override
        {
            stop();
            return true;
        }
    } link;
    if (args.at(4) == QLatin1String("committed"))
        r.committed = stop;
    else
        link.stop = stop;
    if (args.at(4) == QLatin1String("medium committed")) {
        // A medium: no link, the bank reads the file at its root.
        r.committed = stop;
        RunRemittance(r);
        return 30;
    }
    r.handOver = &link;
    r.subscriber = QStringLiteral("ABONNE0042");
    r.journalCard = QStringLiteral("L").leftJustified(72, QLatin1Char(' '));
    RunRemittance(r);
    return 30;
}
FO_CHILD_MAIN(linked_remitter, linkedRemitterChild);

// A station killed once its remittance for the bank link is committed, before its file has its
// name or while the link has it: the bills are the remittance's, so the next opening says the
// file was never sent, and sending it again hands the bank the whole file once.
TEST(RemittanceProcessesTest, AStationKilledAfterItsCommitLeavesAFileSaidAndSentOnce)
{
    for (const char* moment : { "committed", "handing over" }) {
        SCOPED_TRACE(moment);
        QTemporaryDir dir, base;
        {
            fotest::RemittanceDatabase data(dir.path(), true);
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(data.addPayment({}), i + 1);
        }
        QProcess p;
        p.start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("linked_remitter"), { dir.path(), base.path(), "1", "3", moment }));
        ASSERT_TRUE(p.waitForStarted());
        QByteArray said;
        while (!said.contains("stopped") && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            said += p.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("stopped")) << p.readAllStandardError().toStdString();
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));

        fotest::RemittanceDatabase data(dir.path(), false);
        const QString profile = fo::core::programState().companyProfile;
        fo::core::programState().companyProfile = QDir(dir.path()).filePath(QStringLiteral("Ste.ini"));
        ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 1);
        const std::vector<UnsentRemittance> unsent = UnsentRemittances(*data.db);
        ASSERT_EQ(unsent.size(), 1u) << "a committed remittance whose file nobody is told was never sent";
        EXPECT_EQ(unsent[0].number, 1);
        // Whether the link had it before the station died is unknown: the user checks first.
        const QString path = QDir::toNativeSeparators(unsent[0].delivery.path);
        EXPECT_EQ(UnsentAtOpeningText(unsent),
            QStringLiteral("i#La remise N° 1 est enregistrée, mais l'envoi de son fichier %1 a été interrompu : "
                           "vérifiez auprès de votre banque s'il a été reçu avant de l'envoyer à nouveau.@"
                           "@Vous pouvez l'envoyer par Remises en Banque, Renvoi des fichiers non transmis.")
                .arg(path));
        QStringList asked;
        struct Counting : BankFileHandOver {
            std::vector<QByteArray> files;
            bool handOver(const BankFileDelivery& d, QString&) override
            {
                QFile f(d.path);
                files.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
                return true;
            }
        } bank;
        QStringList shown;
        const auto yes = [&](const QString& t, const QString&) {
            asked << t;
            return 1;
        };
        const auto show = [&](const QString& t) { shown << t; };
        ResendUnsentFiles(*data.db, bank, yes, show);
        EXPECT_EQ(asked,
            QStringList { QStringLiteral("?#L'envoi du fichier %1 de la remise N° 1 a été interrompu.@Vérifiez auprès "
                                         "de votre banque qu'il n'a pas été reçu.@Voulez-vous l'envoyer ?")
                              .arg(path) });
        ResendUnsentFiles(*data.db, bank, yes, show);
        fo::core::programState().companyProfile = profile;
        ASSERT_EQ(bank.files.size(), 1u) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(bank.files[0].size(), 5 * 160) << "the whole file, each bill once";
        EXPECT_EQ(shown.value(1), QStringLiteral("i#Aucune remise n'attend l'envoi de son fichier."));
        EXPECT_TRUE(QDir(base.path()).entryList({ QStringLiteral("~*") }, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A station killed between the commit of a remittance to a medium and the naming of its file:
// the next opening of the company gives the file its name, so the bills of a remittance that
// stands reach the medium, whole and once, before anybody may clear it for another remittance.
TEST(RemittanceProcessesTest, AFileOnAMediumLeftUnnamedByAKilledStationIsNamedAtTheNextOpening)
{
    QTemporaryDir dir, medium;
    {
        fotest::RemittanceDatabase data(dir.path(), true);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(data.addPayment({}), i + 1);
    }
    QProcess p;
    p.start(fotest::selfExecutable(),
        fotest::childArguments(
            QStringLiteral("linked_remitter"), { dir.path(), medium.path(), "1", "3", "medium committed" }));
    ASSERT_TRUE(p.waitForStarted());
    QByteArray said;
    while (!said.contains("stopped") && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        said += p.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("stopped")) << p.readAllStandardError().toStdString();
    p.kill();
    ASSERT_TRUE(p.waitForFinished(30000));

    fotest::RemittanceDatabase data(dir.path(), false);
    const QString profile = fo::core::programState().companyProfile;
    fo::core::programState().companyProfile = QDir(dir.path()).filePath(QStringLiteral("Ste.ini"));
    ASSERT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 1);
    SettleCommittedUnfinishedFiles(*data.db);
    fo::core::programState().companyProfile = profile;
    EXPECT_EQ(QDir(medium.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("LCR.BNQ") });
    QFile f(medium.filePath(QStringLiteral("LCR.BNQ")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().size(), 5 * 160);
}

TEST(RemittanceProcessesTest, StationsRemittingAtOnceNeverShareANumberOrAPayment)
{
    QTemporaryDir dir;
    {
        fotest::RemittanceDatabase data(dir.path(), true);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(data.addPayment({}), i + 1);
    }
    const int ranges[3][2] = { { 1, 12 }, { 8, 22 }, { 18, 30 } };
    std::vector<std::unique_ptr<QTemporaryDir>> media;
    std::vector<std::unique_ptr<QProcess>> children;
    for (const auto& range : ranges) {
        media.push_back(std::make_unique<QTemporaryDir>());
        auto p = std::make_unique<QProcess>();
        p->start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("remitter"),
                { dir.path(), media.back()->path(), QString::number(range[0]), QString::number(range[1]) }));
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }

    fotest::RemittanceDatabase data(dir.path(), false);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise")), 3);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE Numero IN (1, 2, 3)")), 3);
    std::set<qint32> inFiles;
    for (const auto& medium : media) {
        QFile f(medium->path() + QStringLiteral("/LCR.BNQ"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        ASSERT_EQ(file.size() % 160, 0);
        std::set<qint32> numbers;
        for (qsizetype r = 1; r + 1 < file.size() / 160; ++r) {
            const qint32 n = file.mid(r * 160 + 20, 10).toInt();
            EXPECT_TRUE(inFiles.insert(n).second) << "payment " << n << " in two files";
            numbers.insert(data.field(n, "NumRemise").toLong());
        }
        // The payments of one file carry one remittance number.
        EXPECT_EQ(numbers.size(), 1u);
    }
    EXPECT_EQ(inFiles.size(), 30u);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise = 0")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement INNER JOIN Remise ON Reglement.NumRemise = "
                                        "Remise.Numero")),
        30);
}

} // namespace
