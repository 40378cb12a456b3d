// A station killed after each file operation of a remittance (to a medium, through the bank link)
// or of a cancellation, in turn, then the company opened again: the bank file follows the commit.
// A committed remittance has its whole file and its bills; one not committed, or cancelled, has
// neither, and no note sends or names a file of it.
#include "RemittanceFixture.h"
#include "core/state/ProgramState.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceFiles.h"
#include "remittance/RemittanceNotes.h"
#include "remittance/RemittanceRun.h"
#include "remittance/UnsentRemittances.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace fo::remittance;

namespace {

// The bank receives each file the link hands over at the end of its log.
struct LoggingBank : BankFileHandOver {
    QString log;
    bool handOver(const BankFileDelivery& d, QString&) override
    {
        QFile in(d.path), out(log);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::Append))
            return false;
        out.write(in.readAll());
        return true;
    }
};

QString bankLog(const QString& company)
{
    return QDir(company).filePath(QStringLiteral("bank.log"));
}

// Child: company folder, folder of the files, "medium", "link" or "cancel" (of remittance 1).
int killPointRemittanceChild(const QStringList& args)
{
    fotest::RemittanceDatabase data(args.at(0), false, true);
    fo::core::programState().companyProfile = QDir(args.at(0)).filePath(QStringLiteral("Ste.ini"));
    const QString what = args.at(2);
    LoggingBank bank;
    bank.log = bankLog(args.at(0));
    RemittanceRequest r = fotest::billsRemittance(args.at(1), 1, 3);
    if (what == QLatin1String("link")) {
        r.handOver = &bank;
        r.subscriber = QStringLiteral("ABONNE0042");
        r.journalCard = QStringLiteral("L").leftJustified(72, QLatin1Char(' '));
    }
    CancellationRequest cancel;
    cancel.number = 1;
    fotest::armKillPoints();
    if (what == QLatin1String("cancel"))
        CancelRemittance(cancel);
    else
        RunRemittance(r);
    fotest::reportKillPoints();
    return 0;
}
FO_CHILD_MAIN(killpoint_remittance, killPointRemittanceChild);


// Every file under the folder, by relative path, with its size.
QMap<QString, qint64> filesUnder(const QString& folder)
{
    QMap<QString, qint64> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = QFileInfo(path).size();
    }
    return files;
}

TEST(RemittanceKillPointsTest, KilledAtEveryFileOperationTheFileFollowsTheCommit)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    const qint64 wholeFile = 5 * 160;
    for (const char* what : { "medium", "link", "cancel" }) {
        SCOPED_TRACE(what);
        const bool link = QLatin1String(what) == QLatin1String("link");
        // A company of three bills; for the cancellation, remitted to the medium.
        // The files' folder inside the company, which notes it by a path relative to it: the
        // copies below never reach the model's.
        QTemporaryDir model;
        const QString modelCompany = model.filePath(QStringLiteral("company"));
        const QString modelFiles = model.filePath(QStringLiteral("company/Support"));
        QDir().mkpath(modelCompany);
        QDir().mkpath(modelFiles);
        {
            fotest::RemittanceDatabase data(modelCompany, true);
            for (int i = 0; i < 3; ++i)
                data.addPayment({});
            if (QLatin1String(what) == QLatin1String("cancel")) {
                fo::core::programState().companyProfile = QDir(modelCompany).filePath(QStringLiteral("Ste.ini"));
                ASSERT_TRUE(RunRemittance(fotest::billsRemittance(modelFiles, 1, 3)).done);
            }
        }
        const auto run = [&](const QTemporaryDir& dir, long k) {
            fotest::copyFolderTree(model.path(), dir.path());
            QDir().mkpath(dir.filePath(QStringLiteral("company/Support")));
            return fotest::runKilledAt(QStringLiteral("killpoint_remittance"),
                { dir.filePath(QStringLiteral("company")), dir.filePath(QStringLiteral("company/Support")), QLatin1String(what) }, k);
        };
        QTemporaryDir whole;
        const fotest::KillPointRun full = run(whole, 0);
        ASSERT_FALSE(full.killed);
        ASSERT_FALSE(full.kinds.isEmpty()) << full.errors.toStdString();
        const std::vector<long> points = fotest::killPointsToRun(what, full.kinds);
        for (const long k : points) {
            SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
            QTemporaryDir dir;
            const QString company = dir.filePath(QStringLiteral("company"));
            const QString files = dir.filePath(QStringLiteral("company/Support"));
            const fotest::KillPointRun killed = run(dir, k);
            ASSERT_TRUE(killed.killed) << killed.errors.toStdString();

            // The company opens, and settles what the station left.
            fotest::RemittanceDatabase data(company, false);
            const QString profile = fo::core::programState().companyProfile;
            fo::core::programState().companyProfile = QDir(company).filePath(QStringLiteral("Ste.ini"));
            TidyRemittanceFilesAtOpening();
            const bool committed = data.count(QStringLiteral("SELECT Count(*) FROM Remise")) == 1;
            const long stamped = data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE NumRemise <> 0"));
            const QMap<QString, qint64> left = filesUnder(files);
            const qint64 sent = QFileInfo(bankLog(company)).size();
            const QString file = link ? QStringLiteral("Remise-1/LCR.BNQ") : QStringLiteral("LCR.BNQ");
            if (committed) {
                EXPECT_EQ(stamped, 3);
                EXPECT_EQ(left, (QMap<QString, qint64> { { file, wholeFile } })) << "a committed remittance without its whole file";
                EXPECT_TRUE(sent == 0 || sent == wholeFile);
                if (link && sent == 0)
                    EXPECT_EQ(UnsentRemittances(*data.db).size(), 1u) << "a file never sent that nobody is told of";
                // Cancelled now, the file goes with it.
                CancellationRequest cancel;
                cancel.number = 1;
                EXPECT_TRUE(CancelRemittance(cancel).done);
                EXPECT_TRUE(filesUnder(files).isEmpty()) << "a cancelled remittance's file stays";
            } else {
                EXPECT_EQ(stamped, 0);
                EXPECT_TRUE(left.isEmpty()) << "a bank file without its remittance: " << left.firstKey().toStdString();
                EXPECT_EQ(sent, 0) << "the bank has a file whose bills are free";
            }
            EXPECT_TRUE(UnsentNoteKeys().isEmpty()) << "a note left for a file that is no remittance's";
            EXPECT_TRUE(RemittanceNoteKeys(QStringLiteral("DossiersRemise")).filter(QStringLiteral("EnCours")).isEmpty())
                << "a file noted as being written once the opening settled it";
            fo::core::programState().companyProfile = profile;
        }
    }
}

} // namespace
