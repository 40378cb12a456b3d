// A backup or a restore killed after each of its file operations in turn, then the program started
// again: the company is whole, as it was or as restored, and a backup archive in place is whole.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/ZipArchive.h"
#include "app/company/CompanyFolders.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

using namespace fo::admin;

namespace {

// Every file of the folder and below, with its bytes.
std::map<QString, QByteArray> killedCompanyFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A database's lock companion holds no data: its locks die with the killed process.
        if (f.fileName().endsWith(QLatin1String(".ldb"), Qt::CaseInsensitive))
            continue;
        if (f.open(QIODevice::ReadOnly))
            files[QDir(folder).relativeFilePath(f.fileName())] = f.readAll();
    }
    return files;
}

BackupEnvironment killedEnvironment(const QString& dataRoot)
{
    BackupEnvironment env;
    env.dataRoot = dataRoot;
    env.folderName = QStringLiteral("SOC1");
    env.executableName = QStringLiteral("fondral");
    env.ask = [](const QString&, const QString&, const QString&) { return 1; };
    env.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)); };
    return env;
}

// Child: "backup" or "restore", the data root, the backups' folder.
int backupChild(const QStringList& args)
{
    BackupEngine engine(killedEnvironment(args.at(1)));
    if (args.at(0) == QLatin1String("restore"))
        engine.setTypeSR(QStringLiteral("2"));
    fotest::armKillPoints();
    if (args.at(0) == QLatin1String("restore"))
        engine.StandardRestore(args.at(2), true);
    else
        engine.StandardBackup(args.at(2), true);
    fotest::reportKillPoints();
    return 0;
}
FO_CHILD_MAIN(killpoint_backup, backupChild);


void killedDatabase(const QString& path, const QString& text)
{
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(path);
    fo::dao::TableDef table;
    table.Name = QStringLiteral("Texte");
    table.Fields.push_back(fo::dao::Field(QStringLiteral("Valeur"), fo::dao::dbMemo));
    db->appendTableDef(table);
    db->Execute(QStringLiteral("INSERT INTO Texte (Valeur) VALUES ('") + text + QStringLiteral("')"));
}

} // namespace

TEST(BackupKillPointsTest, BackupAndRestoreKilledAtEveryFileOperationLeaveTheCompanyWhole)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    // The company as saved, then changed: a restore puts back the first, a backup saves the second.
    QTemporaryDir model;
    const QString data = model.filePath(QStringLiteral("data/"));
    const QString backups = model.filePath(QStringLiteral("backups"));
    QDir().mkpath(data + QStringLiteral("SOC1/Remises/Remise-2"));
    killedDatabase(data + QStringLiteral("SOC1/Vestrel.mdb"), QStringLiteral("saved"));
    QFile steDat(data + QStringLiteral("SOC1/Ste.Dat"));
    ASSERT_TRUE(steDat.open(QIODevice::WriteOnly));
    steDat.write("Société 1\r\n");
    steDat.close();
    BackupEngine(killedEnvironment(data)).StandardBackup(backups, true);
    ASSERT_TRUE(QFile::exists(backups + QStringLiteral("/SOC1.zip")));
    QFile::remove(data + QStringLiteral("SOC1/Vestrel.mdb"));
    QFile::remove(data + QStringLiteral("SOC1/Vestrel.ldb"));
    killedDatabase(data + QStringLiteral("SOC1/Vestrel.mdb"), QStringLiteral("changed since"));
    QFile::remove(data + QStringLiteral("SOC1/Vestrel.ldb"));
    QFile kept(data + QStringLiteral("SOC1/Remises/Remise-2/LCR.BNQ"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("0360kept");
    kept.close();
    // A transfer's file written after the backup: never beside the restored database.
    QFile later(data + QStringLiteral("SOC1/ECRVT.DAT"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.write("later records");
    later.close();
    const auto current = killedCompanyFiles(data + QStringLiteral("SOC1"));

    for (const char* what : { "backup", "restore" }) {
        SCOPED_TRACE(what);
        const auto run = [&](const QTemporaryDir& dir, long k) {
            fotest::copyFolderTree(model.path(), dir.path());
            return fotest::runKilledAt(QStringLiteral("killpoint_backup"),
                { QLatin1String(what), dir.filePath(QStringLiteral("data/")), dir.filePath(QStringLiteral("backups")) }, k);
        };
        QTemporaryDir whole;
        const fotest::KillPointRun full = run(whole, 0);
        ASSERT_FALSE(full.killed);
        ASSERT_FALSE(full.kinds.isEmpty()) << full.errors.toStdString();
        const auto restored = killedCompanyFiles(whole.filePath(QStringLiteral("data/SOC1")));
        // The archive's bytes are written through stdio: each file it holds is at least one write
        // the backup is killed at, not only the rename that puts the archive in place.
        if (QLatin1String(what) == QLatin1String("backup")) {
            EXPECT_GT(full.kinds.count('w'), qsizetype(current.size())) << full.kinds.toStdString();
        }
        const std::vector<long> points = fotest::killPointsToRun(what, full.kinds);
        for (const long k : points) {
            SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
            QTemporaryDir dir;
            const fotest::KillPointRun killed = run(dir, k);
            ASSERT_TRUE(killed.killed) << killed.errors.toStdString();
            // The next start.
            const QString dataRoot = dir.filePath(QStringLiteral("data/"));
            fo::app::RepairCompanyFolders(dataRoot);
            BackupEngine::finishTransferSetAsides(dataRoot + QStringLiteral("SOC1"));
            const auto company = killedCompanyFiles(dataRoot + QStringLiteral("SOC1"));
            // Each file whole, as it was or as restored.
            for (const auto& [name, bytes] : company) {
                const auto was = current.find(name);
                const auto now = restored.find(name);
                EXPECT_TRUE((was != current.end() && was->second == bytes) || (now != restored.end() && now->second == bytes))
                    << name.toStdString();
            }
            // The databases all of one side. A file the backup did not hold may still wait in the
            // folder set aside when the restore was killed between its renames, never lost.
            const bool old = company.at(QStringLiteral("Vestrel.mdb")) == current.at(QStringLiteral("Vestrel.mdb"));
            EXPECT_TRUE(old || !company.count(QStringLiteral("ECRVT.DAT"))) << "a later transfer's file beside the restored database";
            for (const auto& [name, bytes] : old ? current : restored) {
                if (company.count(name))
                    continue;
                bool aside = false;
                for (const QString& folder : QDir(dataRoot).entryList({ QStringLiteral("SOC1.old*") }, QDir::Dirs))
                    aside = aside || QFile::exists(dataRoot + folder + QLatin1Char('/') + name);
                EXPECT_TRUE(aside) << name.toStdString() << " lost";
                if (aside)
                    std::printf("%s: killed after %ld, %s waits in the folder set aside\n", what, k, qPrintable(name));
            }
            EXPECT_TRUE(BackupEngine::databasesSound(dataRoot + QStringLiteral("SOC1")));
            // The killed restore's copy beside the company goes at the start, never to stay.
            EXPECT_EQ(QDir(dataRoot).entryList({ QStringLiteral("SOC1.rst*") }, QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
            const QString archive = dir.filePath(QStringLiteral("backups/SOC1.zip"));
            EXPECT_TRUE(ZipArchive::list(archive).contains(QStringLiteral("Vestrel.mdb")))
                << "an archive in place that is not whole";
            // What the killed backup left beside the archive goes with the next one.
            if (QLatin1String(what) == QLatin1String("backup")) {
                BackupEngine(killedEnvironment(dataRoot)).StandardBackup(dir.filePath(QStringLiteral("backups")), true);
                EXPECT_EQ(QDir(dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files | QDir::Hidden),
                    QStringList { QStringLiteral("SOC1.zip") });
            }
        }
    }
}
