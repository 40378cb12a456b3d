// A backup and a restore touch only their own files: the user's files beside an archive, links
// placed in the company folder, linked databases, databases in another journal mode, leftovers of
// killed restores and case twins of a copy. Victims are files of the test's own temporary folder.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/ZipArchive.h"
#include "app/company/CompanyFolders.h"
#include "platform/dao/Database.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "platform/win/FileDoor.h"
#include "support/ChildProcess.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fo::admin;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void makeDatabase(const QString& path, const QString& text)
{
    {
        fo::dao::Workspace ws;
        auto db = ws.CreateDatabase(path);
        fo::dao::TableDef table;
        table.Name = "Texte";
        table.Fields.push_back(fo::dao::Field("Valeur", fo::dao::dbMemo));
        db->appendTableDef(table);
        db->Execute("INSERT INTO Texte (Valeur) VALUES ('" + text + "')");
    }
    QFile::remove(QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() + ".ldb");
}

class BackupDoorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        data = tmp.path() + "/data/";
        target = tmp.path() + "/backups";
        QDir().mkpath(data + "SOC1");
        QDir().mkpath(data + "SOC2");
        makeDatabase(data + "SOC1/Vestrel.mdb", "société 1");
        makeDatabase(data + "SOC1/PrmEdt.mdb", "paramètres");
        writeFile(data + "SOC1/Ste.Dat", "Société 1\r\n");
        // Another company beside it: its files are the victims.
        makeDatabase(data + "SOC2/Vestrel.mdb", "société 2");
        victim = bytesOf(data + "SOC2/Vestrel.mdb");
    }

    BackupEnvironment environment()
    {
        BackupEnvironment env;
        env.dataRoot = data;
        env.folderName = "SOC1";
        env.executableName = "fondral";
        env.ask = [this](const QString& text, const QString& title, const QString&) {
            asked << title + "|" + text;
            return 1;
        };
        env.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(18, 30, 5)); };
        env.transferFolder = [this] { return transferFolder; };
        return env;
    }

    void backup(bool compressed)
    {
        BackupEngine engine(environment());
        engine.createMarker();
        engine.StandardBackup(target, compressed);
        engine.deleteMarker();
    }
    void restore(bool compressed)
    {
        BackupEngine engine(environment());
        engine.setTypeSR("2");
        engine.StandardRestore(target, compressed);
    }
    void link(const QString& to, const QString& at) { ASSERT_EQ(::symlink(qPrintable(to), qPrintable(at)), 0) << at.toStdString(); }

    QTemporaryDir tmp;
    QString data, target, transferFolder;
    QByteArray victim;
    QStringList asked;
};

// Files of the user named like the archive and six letters or digits are no partial archive of
// the program: a backup leaves them.
TEST_F(BackupDoorsTest, TheUsersFilesBesideTheArchiveStay)
{
    const QStringList mine = {"SOC1.zip.backup", "SOC1.zip.161226", "SOC1.zip.copie1", "SOC1.zip.a1B2c3", "SOC1.zip.ZZZZZZ"};
    for (const QString& name : mine)
        writeFile(target + "/" + name, "the user's copy");
    backup(true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    for (const QString& name : mine)
        EXPECT_EQ(bytesOf(target + "/" + name), "the user's copy") << name.toStdString();
    // Nothing of the run stays beside the archive.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), mine.size() + 1);
}

// A link in the company folder named like a file the backup writes (its marker, the transfer
// record, the stamp) or a database: never written through, never a backup said done without it.
TEST_F(BackupDoorsTest, ALinkInTheCompanyFolderIsNeverWrittenThroughNorLeftOut)
{
    const char* names[] = {"fondral.sgf", "EtatTransfert.txt", "svg.dat", "Date.mdb", "Vestrel.mdb"};
    for (const char* name : names) {
        for (const bool compressed : {true, false}) {
            SCOPED_TRACE(std::string(name) + (compressed ? " zip" : " copy"));
            QDir(target).removeRecursively();
            const QString at = data + "SOC1/" + name;
            const QString kept = at + ".mien";
            if (QFile::exists(at))
                ASSERT_TRUE(QFile::rename(at, kept));
            link(data + "SOC2/Vestrel.mdb", at);
            asked.clear();
            // A transfer folder outside: the backup records its files in the company folder.
            transferFolder = tmp.path() + "/transfert";
            QDir().mkpath(transferFolder);
            BackupEngine engine(environment());
            engine.createMarker();
            engine.StandardBackup(target, compressed);
            engine.deleteMarker();
            EXPECT_EQ(bytesOf(data + "SOC2/Vestrel.mdb"), victim);
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_TRUE(asked.last().contains(name) && asked.last().contains("La sauvegarde est annulée"))
                << asked.last().toStdString();
            QFile::remove(at);
            if (QFile::exists(kept))
                ASSERT_TRUE(QFile::rename(kept, at));
        }
    }
}

// A database of the archive in WAL mode (its header says so, no "-wal" beside it) is brought back
// to the journal mode the opening uses: the company opens and takes writes after the restore.
TEST_F(BackupDoorsTest, ARestoredDatabaseInWalModeIsBroughtBackToTheOpeningsMode)
{
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    // The archive again, its database flagged for WAL.
    QByteArray flagged = bytesOf(data + "SOC1/Vestrel.mdb");
    flagged[18] = 2;
    flagged[19] = 2;
    const QString other = tmp.path() + "/wal/SOC1";
    QDir().mkpath(other);
    for (const QString& name : QDir(data + "SOC1").entryList(QDir::Files))
        writeFile(other + "/" + name, name == "Vestrel.mdb" ? flagged : bytesOf(data + "SOC1/" + name));
    QFile::remove(target + "/SOC1.zip");
    ASSERT_EQ(ZipArchive::create(other, target + "/SOC1.zip", {}), zipresult::Ok);
    asked.clear();
    restore(true);
    ASSERT_FALSE(asked.isEmpty());
    const QByteArray restored = bytesOf(data + "SOC1/Vestrel.mdb");
    if (asked.last() == "Restauration|i#La restauration est terminée.") {
        EXPECT_EQ(int(restored[18]), 1);
        EXPECT_EQ(int(restored[19]), 1);
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(data + "SOC1/Vestrel.mdb");
        EXPECT_NO_THROW(db->Execute("INSERT INTO Texte (Valeur) VALUES ('après')"));
    } else {
        EXPECT_TRUE(asked.last().contains("Vestrel.mdb")) << asked.last().toStdString();
    }
    EXPECT_FALSE(QFile::exists(data + "SOC1/Vestrel.mdb-wal"));
}

// A restore killed while its copy waits beside the company leaves "<company>.rst<n>": the next
// restore, backup or start removes the ones the program made, never a folder of the user.
TEST_F(BackupDoorsTest, TheStagingFoldersOfKilledRestoresGoAndTheUsersStay)
{
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    // As a killed restore left them: a dead process of this machine made them.
    const auto leftover = [&](const QString& name) {
        QDir().mkpath(data + name);
        writeFile(data + name + "/Vestrel.mdb", "partial");
        writeFile(data + name + "/" + fo::app::StagingMarkName(), fo::app::StagingMarkText(999999999));
    };
    for (const auto& run : {std::function<void()>([&] { restore(true); }), std::function<void()>([&] { backup(true); }),
             std::function<void()>([&] { fo::app::RepairCompanyFolders(data); })}) {
        leftover("SOC1.rst");
        leftover("SOC1.rst1");
        writeFile(data + "SOC1.rst2/mes notes.txt", "the user's");
        // A live restore's copy, and another machine's: they may be at work.
        writeFile(data + "SOC1.rst3/" + fo::app::StagingMarkName(), fo::app::StagingMarkText(::getpid()));
        writeFile(data + "SOC1.rst4/" + fo::app::StagingMarkName(), "autreposte-999999999");
        run();
        EXPECT_TRUE(QFileInfo::exists(data + "SOC1.rst3/" + fo::app::StagingMarkName()));
        EXPECT_TRUE(QFileInfo::exists(data + "SOC1.rst4/" + fo::app::StagingMarkName()));
        EXPECT_FALSE(QFileInfo::exists(data + "SOC1.rst"));
        EXPECT_FALSE(QFileInfo::exists(data + "SOC1.rst1"));
        EXPECT_EQ(bytesOf(data + "SOC1.rst2/mes notes.txt"), "the user's");
    }
}

// A backup killed while the archive library writes "<archive>.XXXXXX": the next backup removes
// that file, and a file of the user of the same shape made after the killed run stays.
TEST_F(BackupDoorsTest, AfterAKilledBackupOnlyItsPartialArchiveGoes)
{
    QDir().mkpath(target);
    writeFile(target + "/SOC1.zip.backup", "the user's, before");
    // The state the killed run leaves: its note and its partial archive, taken while it writes.
    const QString kept = tmp.path() + "/kept";
    QDir().mkpath(kept);
    const QString note = BackupEngine::partialArchivesNoteName(target + "/SOC1.zip");
    QString partial;
    BackupEnvironment env = environment();
    env.doProgress = [&](int percent, const QString&) {
        for (const QString& name : QDir(target).entryList({"SOC1.zip.??????"}, QDir::Files))
            if (name != "SOC1.zip.backup" && partial.isEmpty() && percent > 0) {
                partial = name;
                ASSERT_TRUE(QFile::copy(target + "/" + name, kept + "/" + name));
                ASSERT_TRUE(QFile::copy(note, kept + "/note"));
            }
    };
    {
        BackupEngine engine(env);
        engine.createMarker();
        engine.StandardBackup(target, true);
        engine.deleteMarker();
    }
    ASSERT_FALSE(partial.isEmpty());
    ASSERT_TRUE(QFile::copy(kept + "/" + partial, target + "/" + partial));
    ASSERT_TRUE(QFile::copy(kept + "/note", note));
    // Meanwhile the user keeps a copy of the last archive beside it.
    writeFile(target + "/SOC1.zip.copie1", "the user's, after");
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    EXPECT_FALSE(QFileInfo::exists(target + "/" + partial));
    EXPECT_EQ(bytesOf(target + "/SOC1.zip.backup"), "the user's, before");
    EXPECT_EQ(bytesOf(target + "/SOC1.zip.copie1"), "the user's, after");
    EXPECT_FALSE(QFileInfo::exists(note));
}

// Two stations under one machine name: the other's restore copy names a process that is dead
// here, yet its restore holds the mark's lock all along: the copy stays while it is held, and
// goes once its process is gone. A restore of this station holds its own copy's mark meanwhile.
TEST_F(BackupDoorsTest, AStationOfTheSameMachineNameNeverRemovesALiveRestoreCopy)
{
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    const QString copy = data + "SOC1.rst7";
    writeFile(copy + "/Vestrel.mdb", "the other station's restore");
    writeFile(copy + "/" + fo::app::StagingMarkName(), fo::app::StagingMarkText(999999999));
    fo::win::FileHold theirs;
    ASSERT_TRUE(fo::win::FileDoor(copy).hold(copy + "/" + fo::app::StagingMarkName(), &theirs).ok());
    for (const auto& run : {std::function<void()>([&] { restore(true); }), std::function<void()>([&] { backup(true); }),
             std::function<void()>([&] { fo::app::RepairCompanyFolders(data); })}) {
        run();
        EXPECT_EQ(bytesOf(copy + "/Vestrel.mdb"), "the other station's restore");
    }
    theirs.release();
    fo::app::RemoveDeadStagingFolders(data);
    EXPECT_FALSE(QFileInfo::exists(copy));

    // This station's restore holds its copy's mark while it works.
    int seen = 0, held = 0;
    BackupEnvironment env = environment();
    env.doProgress = [&](int, const QString&) {
        for (const QString& name : QDir(data).entryList({"SOC1.rst*"}, QDir::Dirs)) {
            ++seen;
            fo::win::FileHold probe;
            const QString mark = data + name + "/" + fo::app::StagingMarkName();
            held += fo::win::FileDoor(data + name).hold(mark, &probe).error == EWOULDBLOCK ? 1 : 0;
        }
    };
    BackupEngine engine(env);
    engine.setTypeSR("2");
    engine.StandardRestore(target, true);
    ASSERT_EQ(asked.last(), "Restauration|i#La restauration est terminée.");
    EXPECT_GT(seen, 0);
    EXPECT_EQ(held, seen);
}

// What a killed restore leaves for the opening's repair, each made hostile: the folder set aside
// ("<company>.old"), the restore copy, the restore-moves note and a file of the folder set aside
// are links to another company's folder, to a folder outside or to another company's file. The
// repair puts back or moves only real folders and files of the data folder; nothing it reaches
// through a link is moved, removed or written.
TEST_F(BackupDoorsTest, TheRepairOfAKilledRestoreNeverFollowsALink)
{
    const QString outside = tmp.path() + "/ailleurs";
    writeFile(outside + "/secret.txt", "victim outside");
    writeFile(data + "SOC2/Remises/LCR.BNQ", "victim bank file");
    const auto victimsWhole = [&] {
        EXPECT_EQ(bytesOf(data + "SOC2/Vestrel.mdb"), victim);
        EXPECT_EQ(bytesOf(data + "SOC2/Remises/LCR.BNQ"), "victim bank file");
        EXPECT_EQ(bytesOf(outside + "/secret.txt"), "victim outside");
        EXPECT_FALSE(QFileInfo(data + "SOC1").isSymLink()) << "the company became a link";
    };
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the folder set aside is a link to another company, its note names it",
            [&] {
                writeFile(data + "SOC1/" + fo::app::RestoreMovesFileName(), "SOC1.old");
                link(data + "SOC2", data + "SOC1.old");
            }},
        {"the folder set aside is a link to a folder outside, its note names it",
            [&] {
                writeFile(data + "SOC1/" + fo::app::RestoreMovesFileName(), "SOC1.old");
                link(outside, data + "SOC1.old");
            }},
        {"the company missing, a link set aside to another company",
            [&] {
                ASSERT_TRUE(QDir(data + "SOC1").removeRecursively());
                link(data + "SOC2", data + "SOC1.old");
                writeFile(data + "SOC1.rst/Vestrel.mdb", "restored");
            }},
        {"the note is a link to another company's file",
            [&] {
                QDir().mkpath(data + "SOC1.old");
                link(data + "SOC2/Remises/LCR.BNQ", data + "SOC1/" + fo::app::RestoreMovesFileName());
            }},
        {"a file of the folder set aside is a link to another company's file",
            [&] {
                writeFile(data + "SOC1/" + fo::app::RestoreMovesFileName(), "SOC1.old");
                QDir().mkpath(data + "SOC1.old");
                link(data + "SOC2/Vestrel.mdb", data + "SOC1.old/Date.mdb");
            }},
        {"the restore copy is a link to another company",
            [&] {
                link(data + "SOC2", data + "SOC1.rst");
                writeFile(data + "SOC2/" + fo::app::StagingMarkName(), fo::app::StagingMarkText(999999999));
            }},
    };
    const QString pristine = tmp.path() + "/pristine";
    ASSERT_TRUE(QDir().rename(data + "SOC2", pristine));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a whole victim.
        if (QFileInfo(data + "SOC2").isSymLink())
            QFile::remove(data + "SOC2");
        QDir(data + "SOC2").removeRecursively();
        QDir().mkpath(data + "SOC2/Remises");
        for (const QString& file : {QString("Vestrel.mdb"), QString("Remises/LCR.BNQ")})
            ASSERT_TRUE(QFile::copy(pristine + "/" + file, data + "SOC2/" + file));
        QDir(outside).removeRecursively();
        writeFile(outside + "/secret.txt", "victim outside");
        c.make();
        fo::app::RepairCompanyFolders(data);
        victimsWhole();
        // The next case starts from the company alone.
        for (const QString& name : QDir(data).entryList({"SOC1.*"}, QDir::AllEntries | QDir::System | QDir::Hidden)) {
            if (QFileInfo(data + name).isSymLink())
                QFile::remove(data + name);
            else
                QDir(data + name).removeRecursively();
        }
        if (QFileInfo(data + "SOC1").isSymLink())
            QFile::remove(data + "SOC1");
        QFile::remove(data + "SOC1/" + fo::app::RestoreMovesFileName());
        QFile::remove(data + "SOC2/" + fo::app::StagingMarkName());
        QDir().mkpath(data + "SOC1");
    }
}

// The copy restore's folder listing made hostile after a sound copy backup: a link to another
// company's file, a link to a folder outside, a manifest that is a pipe, a full disk. The restore
// is refused naming the file and its reason; the company and the victims stay as they were, and no
// restore copy is left beside the company.
TEST_F(BackupDoorsTest, AHostileCopyFolderIsRefusedNamingTheFile)
{
    const QString outside = tmp.path() + "/ailleurs";
    writeFile(outside + "/LCR.BNQ", "victim outside");
    writeFile(data + "SOC1/Remises/LCR.BNQ", "own bank file");
    backup(false);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    const QString copy = target + "/SOC1/";
    const QString pristine = tmp.path() + "/copie-saine";
    ASSERT_TRUE(QDir().rename(target + "/SOC1", pristine));
    const QByteArray company = bytesOf(data + "SOC1/Vestrel.mdb");
    const struct {
        const char* what;
        QString named;
        std::function<void()> make;
        rlim_t sizeLimit;
    } cases[] = {
        {"a database of the copy is a link to another company's", "PrmEdt.mdb",
            [&] {
                QFile::remove(copy + "PrmEdt.mdb");
                link(data + "SOC2/Vestrel.mdb", copy + "PrmEdt.mdb");
            },
            0},
        {"the bank files' folder of the copy is a link to a folder outside", "Remises",
            [&] {
                QDir(copy + "Remises").removeRecursively();
                link(outside, copy + "Remises");
            },
            0},
        {"the manifest is a pipe", "SOC1.svg",
            [&] {
                QFile::remove(copy + "SOC1.svg");
                ASSERT_EQ(::mkfifo(qPrintable(copy + "SOC1.svg"), 0600), 0);
            },
            0},
        {"the disk is full", "Le disque est plein", [] {}, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(target + "/SOC1").removeRecursively();
        QProcess::execute("cp", {"-a", pristine, target + "/SOC1"});
        c.make();
        asked.clear();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([this, done, limit = c.sizeLimit] {
            std::unique_ptr<fotest::ScopedFileSizeLimit> capped;
            if (limit)
                capped = std::make_unique<fotest::ScopedFileSizeLimit>(limit);
            restore(false);
            *done = true;
        }).detach();
        for (int i = 0; i < 100 && !*done; ++i)
            ::usleep(100000);
        if (!*done) {
            // Lets a reader waiting on the pipe go before the test's folder goes.
            const int fd = ::open(qPrintable(copy + "SOC1.svg"), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            for (int i = 0; i < 50 && !*done; ++i)
                ::usleep(100000);
            ADD_FAILURE() << "the restore waited on the copy";
            continue;
        }
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().startsWith("Restauration|!#")) << asked.last().toStdString();
        EXPECT_TRUE(asked.last().contains(c.named)) << asked.last().toStdString();
        EXPECT_TRUE(asked.last().contains("La restauration est annulée.")) << asked.last().toStdString();
        EXPECT_EQ(bytesOf(data + "SOC1/Vestrel.mdb"), company);
        EXPECT_EQ(bytesOf(data + "SOC1/Remises/LCR.BNQ"), "own bank file");
        EXPECT_EQ(bytesOf(data + "SOC2/Vestrel.mdb"), victim);
        EXPECT_EQ(bytesOf(outside + "/LCR.BNQ"), "victim outside");
        EXPECT_EQ(QDir(data).entryList({"SOC1.*"}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList());
    }
}

// An archive restored onto a nearly full disk: refused with the disk's reason naming the file it
// could not write; the company stays as it was and no restore copy is left.
TEST_F(BackupDoorsTest, AnArchiveRestoredOntoAFullDiskSaysSoNamingTheFile)
{
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    const QByteArray company = bytesOf(data + "SOC1/Vestrel.mdb");
    asked.clear();
    {
        fotest::ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        restore(true);
    }
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().startsWith("Restauration|!#Le disque est plein")) << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains(".mdb")) << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains("La restauration est annulée.")) << asked.last().toStdString();
    EXPECT_EQ(bytesOf(data + "SOC1/Vestrel.mdb"), company);
    EXPECT_EQ(QDir(data).entryList({"SOC1.*"}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList());
}

// A special file under the mark's name (a pipe no one writes) is no mark: the clean-up passes over
// it at once instead of waiting on it for good.
TEST_F(BackupDoorsTest, AStagingMarkThatIsAPipeNeverHoldsTheCleanUp)
{
    QDir().mkpath(data + "SOC1.rst");
    const QString mark = data + "SOC1.rst/" + fo::app::StagingMarkName();
    ASSERT_EQ(::mkfifo(qPrintable(mark), 0600), 0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const QString root = data;
    std::thread([root, done] {
        fo::app::RemoveDeadStagingFolders(root);
        *done = true;
    }).detach();
    for (int i = 0; i < 50 && !*done; ++i)
        ::usleep(100000);
    const bool finished = *done;
    if (!finished) {
        // Lets the waiting reader go before the test's folder goes.
        const int fd = ::open(qPrintable(mark), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        for (int i = 0; i < 50 && !*done; ++i)
            ::usleep(100000);
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(QFileInfo::exists(data + "SOC1.rst"));
}

// A special file under the restore-moves note's name is no note: the opening's repair passes over
// it at once instead of waiting on it for good.
TEST_F(BackupDoorsTest, ARestoreMovesNoteThatIsAPipeNeverHoldsTheRepair)
{
    QDir().mkpath(data + "SOC1");
    const QString note = data + "SOC1/" + fo::app::RestoreMovesFileName();
    ASSERT_EQ(::mkfifo(qPrintable(note), 0600), 0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const QString root = data;
    std::thread([root, done] {
        fo::app::RepairCompanyFolders(root);
        *done = true;
    }).detach();
    for (int i = 0; i < 50 && !*done; ++i)
        ::usleep(100000);
    const bool finished = *done;
    if (!finished) {
        // Lets the waiting reader go before the test's folder goes.
        const int fd = ::open(qPrintable(note), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        for (int i = 0; i < 50 && !*done; ++i)
            ::usleep(100000);
    }
    EXPECT_TRUE(finished);
}

// A restore of another company killed between its two renames: that company's folder is set
// aside and its restored copy waits beside it. A backup of this machine meanwhile leaves the copy,
// by which the next start knows to put the company back.
TEST_F(BackupDoorsTest, AKilledRestoreOfAnotherCompanyIsStillPutBackAfterABackup)
{
    ASSERT_TRUE(QDir().rename(data + "SOC2", data + "SOC2.old"));
    writeFile(data + "SOC2.rst/Vestrel.mdb", "restored");
    writeFile(data + "SOC2.rst/" + fo::app::StagingMarkName(), fo::app::StagingMarkText(999999999));
    backup(true);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    fo::app::RepairCompanyFolders(data);
    EXPECT_EQ(bytesOf(data + "SOC2/Vestrel.mdb"), victim);
    EXPECT_FALSE(QFileInfo::exists(data + "SOC2.old"));
    EXPECT_FALSE(QFileInfo::exists(data + "SOC2.rst"));
}

// A company database of the program (it holds the company's settings) without its payments table
// is no company: the restore refuses it, naming the table, and the company stays as it was; with
// the table the same archive comes back.
TEST_F(BackupDoorsTest, ARestoredCompanyDatabaseWithoutItsPaymentsIsRefused)
{
    const auto tables = [](const QString& path, const QStringList& names) {
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(path, false, false);
        for (const QString& name : names) {
            fo::dao::TableDef table;
            table.Name = name;
            table.Fields.push_back(fo::dao::Field("Valeur", fo::dao::dbLong));
            db->appendTableDef(table);
        }
    };
    const QString source = tmp.path() + "/source/SOC1";
    const QByteArray company = bytesOf(data + "SOC1/Vestrel.mdb");
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "zip" : "copy");
        for (const bool withPayments : {false, true}) {
            QDir(source).removeRecursively();
            QDir(target).removeRecursively();
            QDir().mkpath(source);
            for (const QString& name : QDir(data + "SOC1").entryList(QDir::Files))
                writeFile(source + "/" + name, bytesOf(data + "SOC1/" + name));
            writeFile(source + "/Vestrel.mdb", company);
            tables(source + "/Vestrel.mdb", withPayments ? QStringList {"DefSte", "Reglement", "Echeance", "Lien"} : QStringList {"DefSte", "Echeance", "Lien"});
            QFile::remove(source + "/Vestrel.ldb");
            QDir().mkpath(target);
            writeFile(data + "SOC1/Vestrel.mdb", company);
            if (compressed) {
                ASSERT_EQ(ZipArchive::create(source, target + "/SOC1.zip", {}), zipresult::Ok);
            } else {
                backup(false);
                writeFile(target + "/SOC1/Vestrel.mdb", bytesOf(source + "/Vestrel.mdb"));
            }
            const QByteArray before = company;
            asked.clear();
            restore(compressed);
            ASSERT_FALSE(asked.isEmpty());
            if (withPayments) {
                EXPECT_FALSE(asked.last().contains("annulée")) << asked.last().toStdString();
                EXPECT_EQ(bytesOf(data + "SOC1/Vestrel.mdb"), bytesOf(source + "/Vestrel.mdb"));
            } else {
                EXPECT_TRUE(asked.last().contains("Reglement") && asked.last().contains("La restauration est annulée"))
                    << asked.last().toStdString();
                EXPECT_EQ(bytesOf(data + "SOC1/Vestrel.mdb"), before);
            }
        }
    }
}

// Names equal but for case in a copy to restore: refused, as the archive's are, naming them.
TEST_F(BackupDoorsTest, ACopyRestoreRefusesCaseTwins)
{
    backup(false);
    ASSERT_EQ(asked.last(), "Sauvegarde|i#La sauvegarde est terminée");
    writeFile(target + "/SOC1/VESTREL.MDB", bytesOf(target + "/SOC1/Vestrel.mdb"));
    const QByteArray before = bytesOf(data + "SOC1/Vestrel.mdb");
    asked.clear();
    restore(false);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("VESTREL.MDB") && asked.last().contains("La restauration est annulée"))
        << asked.last().toStdString();
    EXPECT_FALSE(QFile::exists(data + "SOC1/VESTREL.MDB"));
    EXPECT_EQ(bytesOf(data + "SOC1/Vestrel.mdb"), before);
}

// An archive holding two entries equal but for case is refused by the restore.
TEST_F(BackupDoorsTest, AnArchiveWithCaseTwinsIsRefused)
{
    const QString other = tmp.path() + "/twins/SOC1";
    QDir().mkpath(other);
    for (const QString& name : QDir(data + "SOC1").entryList(QDir::Files))
        writeFile(other + "/" + name, bytesOf(data + "SOC1/" + name));
    writeFile(other + "/STE.DAT", "twin");
    QDir().mkpath(target);
    ASSERT_EQ(ZipArchive::create(other, target + "/SOC1.zip", {}), zipresult::Ok);
    const QByteArray before = bytesOf(data + "SOC1/Ste.Dat");
    restore(true);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().contains("La restauration est annulée")) << asked.last().toStdString();
    EXPECT_FALSE(QFile::exists(data + "SOC1/STE.DAT"));
    EXPECT_EQ(bytesOf(data + "SOC1/Ste.Dat"), before);
}

} // namespace

namespace {

// A full medium gives its reason and the archive's name, never a bare write error; the copy too.
TEST_F(BackupDoorsTest, AFullMediumGivesItsReason)
{
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "zip" : "copy");
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        asked.clear();
        BackupEngine engine(environment());
        int result = -1;
        {
            fotest::ScopedFileSizeLimit limit(300);
            ASSERT_TRUE(limit.ok());
            if (compressed)
                result = engine.SetZip(data + "SOC1/", target + "/");
            else
                engine.StandardBackup(target, false);
        }
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.last().contains("Le disque est plein") && asked.last().contains("La sauvegarde est annulée"))
            << asked.last().toStdString();
        if (compressed) {
            EXPECT_EQ(result, zipresult::DiskFull);
            EXPECT_TRUE(asked.last().contains("SOC1.zip")) << asked.last().toStdString();
            EXPECT_FALSE(QFile::exists(target + "/SOC1.zip"));
        }
        EXPECT_EQ(bytesOf(data + "SOC2/Vestrel.mdb"), victim);
    }
}

} // namespace

namespace {

// A read-only medium (a small file system mounted read-only, where this machine lets the test
// mount one): the backup says so, naming the archive or the copy's file.
TEST_F(BackupDoorsTest, AReadOnlyMediumGivesItsReason)
{
    QDir().mkpath(target);
    if (::mount("tmpfs", qPrintable(target), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "no right to mount a file system here";
    QStringList said;
    for (const bool compressed : {true, false}) {
        asked.clear();
        backup(compressed);
        said << (asked.isEmpty() ? QString() : asked.last());
    }
    ::umount(qPrintable(target));
    for (const QString& text : said)
        EXPECT_TRUE(text.contains("protégé en écriture") && text.contains("La sauvegarde est annulée")) << text.toStdString();
    EXPECT_TRUE(said.value(0).contains("SOC1.zip")) << said.value(0).toStdString();
}

} // namespace

namespace {

// Child: the rounds' root, the number of rounds, this station's letter. Each round both stations
// meet, make a restore copy beside the same company at once, put a file of their own in it, meet
// again and check their copy is still theirs; the rounds that failed, as exit code.
int twoRestoreCopiesChild(const QStringList& args)
{
    const QString root = args.at(0), me = args.at(2), other = me == "a" ? "b" : "a";
    const auto meet = [&](const QString& folder, const QString& step) {
        QFile(folder + step + "-" + me).open(QIODevice::WriteOnly);
        for (int wait = 0; wait < 20000000 && !QFileInfo::exists(folder + step + "-" + other); ++wait) {
        }
    };
    int failed = 0;
    for (int round = 0; round < args.at(1).toInt(); ++round) {
        const QString folder = root + "/" + QString::number(round) + "/";
        meet(folder, "ready");
        const QString staging = BackupEngine::makeStaging(folder + "SOC1/");
        if (!staging.isEmpty())
            QFile(staging + "/own-" + me).open(QIODevice::WriteOnly);
        meet(folder, "made");
        if (staging.isEmpty() || !QFileInfo::exists(staging + "/own-" + me) || QFileInfo::exists(staging + "/own-" + other)) {
            ++failed;
            fprintf(stderr, "round %d: copy '%s' lost or shared\n", round, staging.toUtf8().constData());
        }
        meet(folder, "checked");
        fo::app::ReleaseStagingMark(staging);
    }
    return failed;
}

} // namespace

FO_CHILD_MAIN(two_restore_copies, twoRestoreCopiesChild);

// Two stations restoring beside the same company at one moment: each works in a copy of its own,
// neither removes nor shares the other's.
TEST(RestoreCopies, TwoStationsMakingARestoreCopyAtOnceEachKeepItsOwn)
{
    QTemporaryDir tmp;
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round)
        QDir().mkpath(tmp.path() + "/" + QString::number(round) + "/SOC1");
    QProcess a, b;
    a.start(fotest::selfExecutable(), fotest::childArguments("two_restore_copies", {tmp.path(), QString::number(rounds), "a"}));
    b.start(fotest::selfExecutable(), fotest::childArguments("two_restore_copies", {tmp.path(), QString::number(rounds), "b"}));
    ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode() + b.exitCode(), 0) << a.readAllStandardError().toStdString() << b.readAllStandardError().toStdString();
}

// A company whose folder the user reached by a link to a folder beside it in the data folder: a
// restore would put a new folder in the link's place and leave the later files (later bank files)
// behind it, said done. Refused, naming the link, by either restore; the company stays as it is.
TEST_F(BackupDoorsTest, ARestoreOverALinkedCompanyFolderIsRefusedNamingTheLink)
{
    ASSERT_TRUE(QDir(data).rename("SOC1", "SOC1-disque"));
    link(data + "SOC1-disque", data + "SOC1");
    writeFile(data + "SOC1/Remises/LCR.BNQ", "a bank file");
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "zip" : "copy");
        backup(compressed);
        ASSERT_TRUE(asked.last().startsWith("Sauvegarde|i#La sauvegarde est terminée")) << asked.last().toStdString();
        writeFile(data + "SOC1/Remises2/LCR.BNQ", "a later bank file");
        writeFile(data + "SOC1/notes.txt", "a later file");
        restore(compressed);
        EXPECT_TRUE(asked.last().contains("La restauration est annulée.")) << asked.last().toStdString();
        EXPECT_TRUE(asked.last().contains(QDir::toNativeSeparators(data + "SOC1") + " de la société est un lien"))
            << asked.last().toStdString();
        EXPECT_TRUE(QFileInfo(data + "SOC1").isSymLink());
        EXPECT_EQ(bytesOf(data + "SOC1/Remises2/LCR.BNQ"), "a later bank file");
        EXPECT_EQ(bytesOf(data + "SOC1/notes.txt"), "a later file");
        EXPECT_EQ(QDir(data).entryList({"SOC1.*"}, QDir::AllEntries | QDir::System | QDir::Hidden), QStringList());
    }
}
