// A company whose accounting transfer writes into a folder outside it: backed up, transferred,
// restored, transferred again, the package's files hold each entry once. The restore killed after
// each of its file operations in turn, then the company opened again, leaves the same.
#include "admin/backup/BackupEngine.h"
#include "app/company/CompanyFolders.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"
#include "transfer/TransferFixture.h"
#include "transfer/TransferParameters.h"
#include "transfer/TransferWriter.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QTemporaryDir>
#include <map>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace fo::admin;

namespace {

// Every import file of the package's folder with its bytes, in name order.
QByteArray packageFolderFiles(const QString& folder)
{
    QByteArray all;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ "ECR*.DAT" }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += name.toLatin1() + ':' + f.readAll() + '\n';
    }
    return all;
}

// The company's January transferred into the package's folder, as the transfer window runs it.
int transferOutside(const QString& company, const QString& package)
{
    fotest::TransferDatabase data(company, false);
    data.companyPreferences();
    data.ini["AppClient|Compta"] = package;
    fo::transfer::TransferEnvironment env = data.environment();
    const fo::transfer::TransferParameters p = fo::transfer::ReadTransferParameters(env);
    fo::transfer::TransferCriteria january;
    january.dateFrom = fo::vb::Variant(fotest::day(1));
    january.dateTo = fo::vb::Variant(fotest::day(31));
    return fo::transfer::WriteTransferFiles(env, p, fo::transfer::PrepareAccountingEntries(env, p, january), true).error;
}

BackupEnvironment outsideTransferEnvironment(const QString& root, QStringList* asked = nullptr)
{
    BackupEnvironment env;
    env.dataRoot = root + "/data/";
    env.folderName = "SOC1";
    env.executableName = "fondral";
    env.ask = [asked](const QString& text, const QString&, const QString&) {
        if (asked)
            *asked << text;
        return 1;
    };
    env.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)); };
    env.transferFolder = [root] { return root + "/compta/"; };
    env.companyTransferFolder = [](const QString& company) { return fo::transfer::CompanyTransferFilesFolder(company, "Compta"); };
    return env;
}

// Child: the root of the data, backups and package folders. The restore of SOC1's archive.
int outsideRestoreChild(const QStringList& args)
{
    BackupEngine engine(outsideTransferEnvironment(args.at(0)));
    engine.setTypeSR("2");
    fotest::armKillPoints();
    engine.StandardRestore(args.at(0) + "/backups", true);
    fotest::reportKillPoints();
    return 0;
}

} // namespace

FO_CHILD_MAIN(killpoint_outside_restore, outsideRestoreChild);

namespace {

class RestoreOutsideTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = model.path();
        QDir().mkpath(root + "/data/SOC1");
        QDir().mkpath(root + "/compta");
        {
            fotest::TransferDatabase company(root + "/data/SOC1");
            company.fillCompany();
        }
        QFile::remove(root + "/data/SOC1/Vestrel.ldb");
        // Records of an earlier run the package has not taken yet.
        QFile earlier(root + "/compta/ECRBQ.DAT");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(2 * fo::transfer::DatRecordLength, 'x'));
        earlier.close();
        atBackup = packageFolderFiles(root + "/compta");
        // Its settings name the package's folder, as the transfer reads them; the backups hold them.
        QFile settings(root + "/data/SOC1/Ste.ini");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[AppClient]\r\nCompta=..\\compta\r\n");
        settings.close();
        BackupEngine(outsideTransferEnvironment(root)).StandardBackup(root + "/backups", true);
        BackupEngine(outsideTransferEnvironment(root)).StandardBackup(root + "/copies", false);
        ASSERT_TRUE(QFile::exists(root + "/backups/SOC1.zip"));
        ASSERT_EQ(transferOutside(root + "/data/SOC1", root + "/compta"), 0);
        QFile::remove(root + "/data/SOC1/Vestrel.ldb");
        transferred = packageFolderFiles(root + "/compta");
        ASSERT_NE(transferred, atBackup);
    }

    QTemporaryDir model;
    QString root;
    QByteArray atBackup, transferred;
};

} // namespace

TEST_F(RestoreOutsideTransferTest, TheNextTransferWritesEachEntryOnceAndTheUserIsToldWhereTheLaterFilesAre)
{
    QStringList asked;
    BackupEngine restore(outsideTransferEnvironment(root, &asked));
    restore.setTypeSR("2");
    restore.StandardRestore(root + "/backups", true);
    EXPECT_EQ(packageFolderFiles(root + "/compta"), atBackup);
    const QString aside = root + "/data/SOC1/TransfertsEcartes-20261212-183005/DossierTransfert";
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("La restauration est terminée.")) << asked.join("\n").toStdString();
    EXPECT_TRUE(asked.last().contains("mis de côté dans " + QDir::toNativeSeparators(QFileInfo(aside).absolutePath())))
        << asked.join("\n").toStdString();
    EXPECT_EQ(packageFolderFiles(aside), transferred);

    ASSERT_EQ(transferOutside(root + "/data/SOC1", root + "/compta"), 0);
    EXPECT_EQ(packageFolderFiles(root + "/compta"), transferred) << "entries written twice, or lost";
}

TEST_F(RestoreOutsideTransferTest, KilledAtEveryFileOperationTheReopenedCompanyTransfersEachEntryOnce)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    const auto run = [&](const QTemporaryDir& dir, long k) {
        fotest::copyFolderTree(root, dir.path());
        return fotest::runKilledAt("killpoint_outside_restore", { dir.path() }, k);
    };
    QTemporaryDir whole;
    const fotest::KillPointRun full = run(whole, 0);
    ASSERT_FALSE(full.killed);
    ASSERT_FALSE(full.kinds.isEmpty()) << full.errors.toStdString();
    ASSERT_EQ(packageFolderFiles(whole.filePath("compta")), atBackup);
    for (const long k : fotest::killPointsToRun("restore with an outside transfer folder", full.kinds)) {
        SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
        QTemporaryDir dir;
        const fotest::KillPointRun killed = run(dir, k);
        ASSERT_TRUE(killed.killed) << killed.errors.toStdString();
        // The next opening: the repair, then what a killed restore left to finish.
        const QString data = dir.filePath("data/");
        fo::app::RepairCompanyFolders(data);
        BackupEngine::finishTransferSetAsides(data + "SOC1");
        // Restored or not, the files follow the database: the next run completes them once.
        const QByteArray reopened = packageFolderFiles(dir.filePath("compta"));
        EXPECT_TRUE(reopened == atBackup || reopened == transferred) << reopened.left(200).toStdString();
        ASSERT_EQ(transferOutside(data + "SOC1", dir.filePath("compta")), 0);
        EXPECT_EQ(packageFolderFiles(dir.filePath("compta")), transferred);
    }
}

// The opening after a killed restore finishes it in the folders it sees: a station reaching the
// data by another path (a mount of its own) finishes it in its own, never in a path that is not
// theirs; one that cannot reach the outside folder (a share away) leaves it to the next opening.
TEST_F(RestoreOutsideTransferTest, KilledThenOpenedByAnotherPathOrWithoutTheFolderTheFilesFollowTheDatabase)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    QTemporaryDir whole;
    fotest::copyFolderTree(root, whole.path());
    const fotest::KillPointRun full = fotest::runKilledAt("killpoint_outside_restore", { whole.path() }, 0);
    ASSERT_FALSE(full.killed);
    for (const bool otherPath : { true, false })
        for (const long k : fotest::killPointsToRun("restore reopened by another path or without its folder", full.kinds)) {
            SCOPED_TRACE(fotest::killPointTrace(full.kinds, k) + (otherPath ? " (another path)" : " (folder away)"));
            QTemporaryDir killedAt, other;
            fotest::copyFolderTree(root, killedAt.path());
            ASSERT_TRUE(fotest::runKilledAt("killpoint_outside_restore", { killedAt.path() }, k).killed);
            QString at = killedAt.path();
            if (otherPath) {
                fotest::copyFolderTree(killedAt.path(), other.path());
                QDir().mkpath(other.filePath("compta")); // emptied by the restore, not copied
                ASSERT_TRUE(QDir(killedAt.path()).removeRecursively());
                at = other.path();
            }
            const QString data = at + "/data/";
            fo::app::RepairCompanyFolders(data);
            if (!otherPath) {
                ASSERT_TRUE(QDir().rename(at + "/compta", at + "/compta-away"));
                BackupEngine::finishTransferSetAsides(data + "SOC1");
                ASSERT_TRUE(QDir().rename(at + "/compta-away", at + "/compta"));
            }
            BackupEngine::finishTransferSetAsides(data + "SOC1");
            const QByteArray reopened = packageFolderFiles(at + "/compta");
            EXPECT_TRUE(reopened == atBackup || reopened == transferred) << reopened.left(200).toStdString();
            ASSERT_EQ(transferOutside(data + "SOC1", at + "/compta"), 0);
            EXPECT_EQ(packageFolderFiles(at + "/compta"), transferred);
        }
}

// The folder recorded in the archive is touched only while the settings still name it: a company
// whose transfer now writes elsewhere (or nowhere) leaves the folder it wrote in before as it is,
// another company's entries there included.
TEST_F(RestoreOutsideTransferTest, TheRecordedFolderIsLeftOnceTheSettingsNoLongerNameIt)
{
    for (const QString& now : { root + "/compta2/", QString() }) {
        SCOPED_TRACE(now.toStdString());
        QDir().mkpath(root + "/compta2");
        QStringList asked;
        BackupEnvironment env = outsideTransferEnvironment(root, &asked);
        env.transferFolder = [now] { return now; };
        BackupEngine restore(env);
        restore.setTypeSR("2");
        restore.StandardRestore(root + "/backups", true);
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().contains("La restauration est terminée.")) << asked.join("\n").toStdString();
        EXPECT_EQ(packageFolderFiles(root + "/compta"), transferred) << "a folder the settings no longer name was changed";
    }
}

namespace {

// The package folder's records, each counted, whatever file order or place they lie at.
std::map<QByteArray, int> packageRecords(const QString& folder)
{
    std::map<QByteArray, int> records;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ "ECR*.DAT" }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (qsizetype at = 0; at + fo::transfer::DatRecordLength <= bytes.size(); at += fo::transfer::DatRecordLength)
            ++records[name.toLatin1() + ':' + bytes.mid(at, fo::transfer::DatRecordLength)];
    }
    return records;
}

int recordCount(const std::map<QByteArray, int>& records)
{
    int n = 0;
    for (const auto& [record, count] : records)
        n += count;
    return n;
}

} // namespace

// Two companies name one package folder: the restore of one takes out of it only the entries its
// own transfers wrote since the backup, never the other company's, whether they follow its own in
// a file or lie in a file of their own; its next transfer then writes each of its entries once.
TEST_F(RestoreOutsideTransferTest, TheOtherCompanysEntriesInASharedFolderStay)
{
    QDir().mkpath(root + "/data/SOC2");
    {
        fotest::TransferDatabase other(root + "/data/SOC2");
        other.fillCompany();
    }
    QFile::remove(root + "/data/SOC2/Vestrel.ldb");
    ASSERT_EQ(transferOutside(root + "/data/SOC2", root + "/compta"), 0);
    QFile::remove(root + "/data/SOC2/Vestrel.ldb");
    const std::map<QByteArray, int> both = packageRecords(root + "/compta");

    QStringList asked;
    BackupEngine restore(outsideTransferEnvironment(root, &asked));
    restore.setTypeSR("2");
    restore.StandardRestore(root + "/backups", true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("La restauration est terminée.")) << asked.join("\n").toStdString();
    ASSERT_EQ(transferOutside(root + "/data/SOC1", root + "/compta"), 0);
    EXPECT_TRUE(packageRecords(root + "/compta") == both) << "entries of the other company lost, or entries written twice: "
                                                          << recordCount(packageRecords(root + "/compta")) << " records for "
                                                          << recordCount(both);
}

// Later bytes of a company that has no note of its transfers at all (its transfers made by an
// older version) go as before when no other company of the data folder names the folder: else
// the next transfer writes them a second time. Another company naming it, by whatever path or
// link, keeps them there and the user is told which files hold them.
TEST_F(RestoreOutsideTransferTest, WithoutANoteLaterEntriesGoUnlessAnotherCompanyNamesTheFolder)
{
    const auto writeSettings = [](const QString& company, const QByteArray& folder) {
        QDir().mkpath(company);
        QFile ini(company + "/Ste.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[AppClient]\r\nCompta=" + folder + "\r\n");
    };
    struct Case {
        const char* name;
        QByteArray otherFolder; // "" no other company
        bool othersEntriesStay;
    };
    const Case cases[] = {
        { "alone", {}, false },
        { "another names another folder", "../ailleurs", false },
        { "another names it from the data folder", "..\\compta", true },
        { "another names it by a link", "LINK", true },
    };
    for (const bool compressed : { true, false })
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (compressed ? ", archive" : ", copy"));
        QTemporaryDir copy;
        const QString at = copy.path();
        ASSERT_EQ(::system(qPrintable("cp -a '" + root + "/data' '" + root + "/compta' '" + root + "/backups' '" + root + "/copies' '"
                      + at + "/'")),
            0);
        ASSERT_EQ(::symlink(qPrintable(at + "/compta"), qPrintable(at + "/lien-compta")), 0);
        ASSERT_TRUE(QFile::remove(at + "/data/SOC1/" + fo::transfer::WrittenRangesNoteName));
        if (!c.otherFolder.isEmpty())
            writeSettings(at + "/data/SOC2", c.otherFolder == "LINK" ? (at + "/lien-compta").toUtf8() : c.otherFolder);
        QStringList asked;
        BackupEngine restore(outsideTransferEnvironment(at, &asked));
        restore.setTypeSR("2");
        restore.StandardRestore(at + (compressed ? "/backups" : "/copies"), compressed);
        ASSERT_FALSE(asked.isEmpty());
        const QString told = asked.join("\n");
        EXPECT_TRUE(!compressed || asked.last().contains("La restauration est terminée.")) << told.toStdString();
        if (c.othersEntriesStay) {
            EXPECT_EQ(packageFolderFiles(at + "/compta"), transferred);
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(at + "/compta/ECRBQ.DAT")) && told.contains("laissées")) << told.toStdString();
        } else {
            EXPECT_EQ(packageFolderFiles(at + "/compta"), atBackup);
            EXPECT_FALSE(told.contains("laissées")) << told.toStdString();
            ASSERT_EQ(transferOutside(at + "/data/SOC1", at + "/compta"), 0);
            EXPECT_EQ(packageFolderFiles(at + "/compta"), transferred) << "entries written twice, or lost";
        }
    }
}

// The shared folder made hostile after the backup: a link to another company's file under an
// accounting file's name, a file no run of the company wrote, a case twin of a recorded file. The
// restore reads none of them into the company, removes or rewrites none, and the next transfer
// writes the company's entries once.
TEST_F(RestoreOutsideTransferTest, HostileFilesOfTheSharedFolderAreLeftAsTheyAre)
{
    const QString compta = root + "/compta/";
    QDir().mkpath(root + "/SOC2");
    QFile victim(root + "/SOC2/Vestrel.mdb");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write(QByteArray(2 * fo::transfer::DatRecordLength, 'v'));
    victim.close();
    ASSERT_EQ(::symlink(qPrintable(root + "/SOC2/Vestrel.mdb"), qPrintable(compta + "ECRZZ.DAT")), 0);
    const std::map<QString, QByteArray> others {
        { "ECRXX.DAT", QByteArray(fo::transfer::DatRecordLength, 'u') }, // the user's, unnoted
        { "ecrbq.dat", QByteArray(fo::transfer::DatRecordLength, 't') }, // a twin by case
    };
    for (const auto& [name, bytes] : others) {
        QFile f(compta + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList asked;
    BackupEngine restore(outsideTransferEnvironment(root, &asked));
    restore.setTypeSR("2");
    restore.StandardRestore(root + "/backups", true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("La restauration est terminée.")) << asked.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo(compta + "ECRZZ.DAT").isSymLink());
    QFile read(root + "/SOC2/Vestrel.mdb");
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), QByteArray(2 * fo::transfer::DatRecordLength, 'v'));
    for (const auto& [name, bytes] : others) {
        QFile f(compta + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), bytes) << name.toStdString();
    }
    // Nothing of the victim copied into the company.
    QDirIterator it(root + "/data/SOC1", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            EXPECT_FALSE(f.readAll().contains(QByteArray(64, 'v'))) << it.filePath().toStdString();
    }
}

// The package took the company's later files and another company wrote there since, over the very
// places the company noted: noted places no longer holding the company's bytes are not its own.
TEST_F(RestoreOutsideTransferTest, ANotedPlaceHoldingOtherBytesIsNotTheCompanys)
{
    const QDir compta(root + "/compta");
    for (const QString& name : compta.entryList({ "ECR*.DAT" }, QDir::Files)) {
        QFile f(compta.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 keep = name == "ECRBQ.DAT" ? 2 * fo::transfer::DatRecordLength : 0;
        const qint64 size = f.size();
        ASSERT_TRUE(f.seek(keep));
        f.write(QByteArray(size - keep, 'w'));
    }
    const QByteArray theirs = packageFolderFiles(root + "/compta");
    QStringList asked;
    BackupEngine restore(outsideTransferEnvironment(root, &asked));
    restore.setTypeSR("2");
    restore.StandardRestore(root + "/backups", true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("La restauration est terminée.")) << asked.join("\n").toStdString();
    EXPECT_EQ(packageFolderFiles(root + "/compta"), theirs);
}

// Killed after the swap, before the shared folder was put back: another company writes there
// before the next opening finishes the restore. What it wrote stays; the finish never writes the
// copy of the backup's time over it.
TEST_F(RestoreOutsideTransferTest, WrittenByAnotherCompanyBeforeTheFinishStays)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    QTemporaryDir whole;
    fotest::copyFolderTree(root, whole.path());
    const fotest::KillPointRun full = fotest::runKilledAt("killpoint_outside_restore", { whole.path() }, 0);
    ASSERT_FALSE(full.killed);
    const int transferredRecords = recordCount(packageRecords(root + "/compta"));
    int pending = 0;
    for (const long k : fotest::killPointsToRun("restore finished after another company wrote", full.kinds)) {
        SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
        QTemporaryDir dir;
        fotest::copyFolderTree(root, dir.path());
        ASSERT_TRUE(fotest::runKilledAt("killpoint_outside_restore", { dir.path() }, k).killed);
        const QString data = dir.filePath("data/");
        fo::app::RepairCompanyFolders(data);
        const QStringList asides = QDir(data + "SOC1").entryList({ "TransfertsEcartes-*" }, QDir::Dirs);
        if (asides.isEmpty() || !QFile::exists(data + "SOC1/" + asides.first() + "/~EnAttente"))
            continue;
        ++pending;
        QFile bq(dir.filePath("compta/ECRBQ.DAT"));
        ASSERT_TRUE(bq.open(QIODevice::Append));
        bq.write(QByteArray(fo::transfer::DatRecordLength, 'w'));
        bq.close();
        BackupEngine::finishTransferSetAsides(data + "SOC1");
        EXPECT_TRUE(packageFolderFiles(dir.filePath("compta")).contains(QByteArray(fo::transfer::DatRecordLength, 'w')));
        // The company's later entries went all the same: its next transfer writes each once.
        ASSERT_EQ(transferOutside(data + "SOC1", dir.filePath("compta")), 0);
        EXPECT_EQ(recordCount(packageRecords(dir.filePath("compta"))), transferredRecords + 1);
    }
    EXPECT_GT(pending, 0);
}
