// The door of files named from outside, over a hostile table: links to another company's file, a
// link to a folder outside, a name the program did not write, a case twin, a full and a read-only
// disk. Victims are files of the test's own temporary folder.
#include "platform/win/FileDoor.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fo::win;

namespace {

class FileDoorTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString own, other, outside;

    void SetUp() override
    {
        own = root.filePath("data/DEMO");
        other = root.filePath("data/DEMO2");
        outside = root.filePath("ailleurs");
        for (const QString& folder : {own, other, outside})
            QDir().mkpath(folder);
        write(other + "/Vestrel.mdb", "victim database");
        write(outside + "/secret.txt", "victim outside");
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void victimsWhole() const
    {
        EXPECT_EQ(bytesOf(other + "/Vestrel.mdb"), "victim database");
        EXPECT_EQ(bytesOf(outside + "/secret.txt"), "victim outside");
    }
};

// Every operation of the door over each hostile place: refused, the file named, the victims whole.
TEST_F(FileDoorTest, HostilePlacesAreRefusedByEveryOperation)
{
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(own + "/svg.dat")), 0);
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(own + "/Remises")), 0);
    ASSERT_EQ(::symlink(qPrintable(other + "/absent.txt"), qPrintable(own + "/dangling.txt")), 0);
    const FileDoor door(own);
    const QStringList hostile = {
        own + "/svg.dat", // a link to another company's file
        own + "/Remises/secret.txt", // through a link to a folder outside
        own + "/Remises/nouveau.txt", // a new file there
        own + "/dangling.txt", // a link to a file still to be made elsewhere
        own + "/../DEMO2/Vestrel.mdb", // ".." out of it
        other + "/Vestrel.mdb", // plainly outside
    };
    const FileMark mark = MarkOfBytes("victim database");
    for (const QString& path : hostile) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(door.admits(path));
        QByteArray bytes;
        const IoStatus read = door.read(path, &bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(bytes.isEmpty());
        const IoStatus written = door.write(path, "hostile");
        EXPECT_FALSE(written.ok());
        EXPECT_TRUE(written.message.contains(QDir::toNativeSeparators(QDir::cleanPath(path)))
            || written.message.contains(QDir::toNativeSeparators(path)))
            << written.message.toStdString();
        EXPECT_FALSE(door.replace(path, "hostile").ok());
        // A missing file is no removal to refuse.
        const bool there = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
        EXPECT_EQ(door.remove(path, mark).ok(), !there);
        EXPECT_EQ(door.removeOwn(path).ok(), !there);
        EXPECT_FALSE(door.rename(path, own + "/pris.txt", mark).ok());
        write(own + "/mine.txt", "mine");
        EXPECT_FALSE(door.rename(own + "/mine.txt", path, MarkOfBytes("mine")).ok());
    }
    EXPECT_FALSE(QFile::exists(other + "/absent.txt"));
    EXPECT_FALSE(QFile::exists(outside + "/nouveau.txt"));
    EXPECT_FALSE(QFile::exists(own + "/pris.txt"));
    victimsWhole();
}

// The folder itself reached through a link the user set up is the folder: a file in it is admitted.
TEST_F(FileDoorTest, AFolderReachedThroughALinkIsItsOwnPlace)
{
    ASSERT_EQ(::symlink(qPrintable(own), qPrintable(root.filePath("raccourci"))), 0);
    const FileDoor door(root.filePath("raccourci"));
    EXPECT_TRUE(door.write(root.filePath("raccourci/Ste.ini"), "ok").ok());
    EXPECT_EQ(bytesOf(own + "/Ste.ini"), "ok");
    EXPECT_TRUE(FileDoor(own).admits(root.filePath("raccourci/Ste.ini")));
    EXPECT_FALSE(FileDoor(other).admits(root.filePath("raccourci/Ste.ini")));
}

// A file is removed, renamed or read in only while it is the one recorded: same length other
// bytes, other length, or no record at all leave it in place.
TEST_F(FileDoorTest, OnlyTheRecordedFileIsRemovedRenamedOrRead)
{
    const FileDoor door(own);
    const QString path = own + "/LCR.BNQ";
    write(path, "0360 written");
    const FileMark mark = MarkOfFile(path);
    ASSERT_TRUE(mark.known());
    EXPECT_EQ(FileMark::fromText(mark.text()), mark);
    const FileMark sameLength = MarkOfBytes("0360 writteN");
    ASSERT_EQ(sameLength.size, mark.size);
    for (const FileMark& wrong : {FileMark {}, sameLength, MarkOfBytes("0360")}) {
        EXPECT_FALSE(door.remove(path, wrong).ok());
        EXPECT_FALSE(door.rename(path, own + "/autre", wrong).ok());
        QByteArray bytes;
        if (wrong.known())
            EXPECT_FALSE(door.read(path, &bytes, wrong).ok());
        EXPECT_TRUE(bytes.isEmpty());
    }
    EXPECT_EQ(bytesOf(path), "0360 written");
    QByteArray bytes;
    EXPECT_TRUE(door.read(path, &bytes, mark).ok());
    EXPECT_EQ(bytes, "0360 written");
    EXPECT_TRUE(door.remove(path, mark).ok());
    EXPECT_FALSE(QFile::exists(path));
}

// Names equal but for case are one name: a rename never makes a twin beside a file.
TEST_F(FileDoorTest, ARenameNeverMakesACaseTwin)
{
    const FileDoor door(own);
    write(own + "/VESTREL.MDB", "theirs");
    write(own + "/nouveau", "mine");
    const IoStatus status = door.rename(own + "/nouveau", own + "/Vestrel.mdb", MarkOfBytes("mine"));
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.message.contains("VESTREL.MDB")) << status.message.toStdString();
    EXPECT_EQ(bytesOf(own + "/VESTREL.MDB"), "theirs");
    EXPECT_TRUE(SameFileName("Vestrel.mdb", "VESTREL.MDB"));
}

// A full disk gives its reason, naming the file; the file is not left half written by replace.
TEST_F(FileDoorTest, AFullDiskGivesItsReasonNamingTheFile)
{
    const FileDoor door(own);
    write(own + "/EtatTransfert.txt", "old");
    fotest::ScopedFileSizeLimit limit(8);
    ASSERT_TRUE(limit.ok());
    const IoStatus written = door.write(own + "/svg.dat", QByteArray(64, 'x'));
    const IoStatus replaced = door.replace(own + "/EtatTransfert.txt", QByteArray(64, 'x'));
    limit.release();
    for (const IoStatus& status : {written, replaced}) {
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(IsDiskFullError(status.error)) << status.error;
        EXPECT_TRUE(status.message.startsWith("Le disque est plein")) << status.message.toStdString();
    }
    EXPECT_TRUE(written.message.contains("svg.dat"));
    EXPECT_EQ(bytesOf(own + "/EtatTransfert.txt"), "old");
    EXPECT_EQ(QDir(own).entryList(QDir::Files | QDir::Hidden).size(), 2) << "a temporary file left";
}

// The reasons a system gives, each one sentence naming the file.
TEST_F(FileDoorTest, TheSystemsReasonsAreOneFrenchSentenceNamingTheFile)
{
    const struct {
        int error;
        const char* start;
    } reasons[] = {
        {ENOSPC, "Le disque est plein"},
        {EDQUOT, "Le disque est plein"},
        {EROFS, "Le disque est protégé en écriture"},
        {EACCES, "Vous n'avez pas les droits"},
        {ELOOP, "Le fichier"},
        {EIO, "Le fichier"},
    };
    for (const auto& r : reasons) {
        const QString text = FileReasonText(r.error, "/media/cle/DEMO.zip");
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(r.start))) << text.toStdString();
        EXPECT_TRUE(text.contains("DEMO.zip")) << text.toStdString();
    }
}

// Folders moved aside and removed, entries moved, bytes patched: a link is moved or removed as a
// link and never followed, nothing outside is reached, a case twin is never made, the door's own
// folder never goes.
TEST_F(FileDoorTest, MovesAndRemovalsOfFoldersNeverLeaveTheFolder)
{
    const QString data = root.filePath("data");
    const FileDoor door(data);
    QDir().mkpath(own + "/Remises");
    write(own + "/Remises/LCR.BNQ", "bank");
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(own + "/lien-dossier")), 0);
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(own + "/lien-fichier")), 0);
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(data + "/DEMO.rst")), 0);
    ASSERT_EQ(::symlink(qPrintable(root.path()), qPrintable(own + "/haut")), 0);

    // Moves: a link goes as a link; never out of the folder, never onto a name taken but for case.
    EXPECT_TRUE(door.moveEntry(own + "/lien-fichier", own + "/Remises/lien-fichier").ok());
    EXPECT_TRUE(QFileInfo(own + "/Remises/lien-fichier").isSymLink());
    EXPECT_FALSE(door.moveEntry(own + "/Remises", outside + "/Remises").ok());
    EXPECT_FALSE(door.moveEntry(own + "/Remises", own + "/lien-dossier/Remises").ok());
    EXPECT_FALSE(door.moveEntry(outside + "/secret.txt", own + "/secret.txt").ok());
    EXPECT_FALSE(door.moveEntry(own, root.filePath("DEMO")).ok());
    EXPECT_FALSE(door.moveEntry(data, root.filePath("data2")).ok());
    QDir().mkpath(data + "/demo.OLD");
    const IoStatus twin = door.moveEntry(own, data + "/DEMO.old");
    EXPECT_FALSE(twin.ok());
    EXPECT_TRUE(twin.message.contains("demo.OLD")) << twin.message.toStdString();
    EXPECT_TRUE(door.moveEntry(own, data + "/DEMO.old1").ok());
    EXPECT_TRUE(door.moveEntry(data + "/DEMO.old1", own).ok());

    // Removals: a link under the folder's name refused; links inside removed as links.
    const IoStatus linked = door.removeFolder(data + "/DEMO.rst");
    EXPECT_FALSE(linked.ok());
    EXPECT_TRUE(linked.message.contains("DEMO.rst")) << linked.message.toStdString();
    EXPECT_FALSE(door.removeFolder(data).ok());
    EXPECT_FALSE(door.removeFolder(outside).ok());
    EXPECT_FALSE(door.removeFolder(own + "/haut/ailleurs").ok());
    EXPECT_TRUE(door.removeFolder(own).ok());
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo(data + "/DEMO.rst").isSymLink());
    // A leftover link goes itself, never what it leads to; one outside the folder stays.
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(data + "/Ste.Dat.Lk0001")), 0);
    EXPECT_TRUE(door.removeLeftover(data + "/Ste.Dat.Lk0001").ok());
    EXPECT_FALSE(QFileInfo(data + "/Ste.Dat.Lk0001").isSymLink());
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(outside + "/Ste.Dat.Lk0002")), 0);
    EXPECT_FALSE(door.removeLeftover(outside + "/Ste.Dat.Lk0002").ok());
    EXPECT_FALSE(door.removeLeftover(other).ok());

    // Bytes patched in place, never through a link.
    QDir().mkpath(own);
    write(own + "/Vestrel.mdb", "0123456789");
    EXPECT_TRUE(FileDoor(own).writeAt(own + "/Vestrel.mdb", 2, "ab").ok());
    EXPECT_EQ(bytesOf(own + "/Vestrel.mdb"), "01ab456789");
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(own + "/Date.mdb")), 0);
    const IoStatus patched = FileDoor(own).writeAt(own + "/Date.mdb", 0, "ab");
    EXPECT_FALSE(patched.ok());
    EXPECT_TRUE(patched.message.contains("Date.mdb")) << patched.message.toStdString();
    {
        fotest::ScopedFileSizeLimit limit(8);
        ASSERT_TRUE(limit.ok());
        const IoStatus full = FileDoor(own).writeAt(own + "/Vestrel.mdb", 6, "abcdef");
        limit.release();
        EXPECT_TRUE(IsDiskFullError(full.error)) << full.message.toStdString();
        EXPECT_TRUE(full.message.contains("Vestrel.mdb")) << full.message.toStdString();
    }
    victimsWhole();
}

// A held file is held by one holder at a time, inside one process as between two; never through a
// link or outside the folder; released, it is free again.
TEST_F(FileDoorTest, AHeldFileIsHeldByOneHolderAtATime)
{
    const FileDoor door(own);
    write(own + "/mark", "station-1");
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(own + "/lien")), 0);
    FileHold first, second;
    ASSERT_TRUE(door.hold(own + "/mark", &first).ok());
    const IoStatus refused = door.hold(own + "/mark", &second);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, EWOULDBLOCK);
    EXPECT_TRUE(refused.message.contains("mark")) << refused.message.toStdString();
    EXPECT_FALSE(second.held());
    // Another process meets the same lock.
    const pid_t child = ::fork();
    if (child == 0) {
        FileHold theirs;
        ::_exit(door.hold(own + "/mark", &theirs).error == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.release();
    EXPECT_TRUE(door.hold(own + "/mark", &second).ok());
    FileHold hostile;
    EXPECT_FALSE(door.hold(own + "/lien", &hostile).ok());
    EXPECT_FALSE(door.hold(other + "/Vestrel.mdb", &hostile).ok());
    EXPECT_FALSE(hostile.held());
    victimsWhole();
}

// A read-only medium (a small file system mounted read-only, where this machine lets the test mount one).
TEST_F(FileDoorTest, AReadOnlyDiskGivesItsReason)
{
    const QString medium = root.filePath("medium");
    QDir().mkpath(medium);
    if (::mount("tmpfs", qPrintable(medium), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "no right to mount a file system here";
    const IoStatus status = FileDoor(medium).write(medium + "/DEMO.zip", "archive");
    ::umount(qPrintable(medium));
    EXPECT_TRUE(IsReadOnlyError(status.error)) << status.message.toStdString();
    EXPECT_TRUE(status.message.contains("protégé en écriture")) << status.message.toStdString();
}

} // namespace

// A new folder only under a free name: taken (a folder, a file, a link, a case twin) is EEXIST,
// nothing made or followed; never outside the folder.
TEST_F(FileDoorTest, ANewFolderIsMadeOnlyUnderAFreeName)
{
    const QString data = root.filePath("data");
    const FileDoor door(data);
    EXPECT_TRUE(door.makeNewFolder(data + "/DEMO.rst").ok());
    EXPECT_TRUE(QFileInfo(data + "/DEMO.rst").isDir());
    EXPECT_EQ(door.makeNewFolder(data + "/DEMO.rst").error, EEXIST);
    EXPECT_EQ(door.makeNewFolder(data + "/demo.RST").error, EEXIST);
    write(data + "/DEMO.rst1", "a file");
    EXPECT_EQ(door.makeNewFolder(data + "/DEMO.rst1").error, EEXIST);
    ASSERT_EQ(::symlink(qPrintable(outside + "/nouveau"), qPrintable(data + "/DEMO.rst2")), 0);
    const IoStatus linked = door.makeNewFolder(data + "/DEMO.rst2");
    EXPECT_EQ(linked.error, EEXIST);
    EXPECT_TRUE(linked.message.contains("DEMO.rst2")) << linked.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(outside + "/nouveau"));
    EXPECT_FALSE(door.makeNewFolder(outside + "/DEMO.rst3").ok());
    EXPECT_FALSE(QFileInfo::exists(outside + "/DEMO.rst3"));
    victimsWhole();
}

// A move onto a name taken (a file, a folder, an empty folder, a link) is refused with EEXIST and
// both entries stay whole: the rename itself refuses a name taken, not only the check before it.
TEST_F(FileDoorTest, AMoveOntoANameTakenLeavesBothEntries)
{
    const QString data = root.filePath("data");
    const FileDoor door(data);
    write(own + "/LCR.BNQ", "moved");
    write(own + "/pris.BNQ", "taken");
    QDir().mkpath(own + "/vide");
    QDir().mkpath(own + "/plein");
    write(own + "/plein/f.txt", "inside");
    ASSERT_EQ(::symlink(qPrintable(outside + "/secret.txt"), qPrintable(own + "/lien")), 0);
    QDir().mkpath(own + "/Remises");
    for (const QString& taken : {own + "/pris.BNQ", own + "/lien"}) {
        const IoStatus status = door.moveEntry(own + "/LCR.BNQ", taken);
        EXPECT_EQ(status.error, EEXIST) << taken.toStdString();
        EXPECT_TRUE(status.message.contains(QFileInfo(taken).fileName())) << status.message.toStdString();
    }
    for (const QString& taken : {own + "/vide", own + "/plein"})
        EXPECT_EQ(door.moveEntry(own + "/Remises", taken).error, EEXIST) << taken.toStdString();
    EXPECT_EQ(bytesOf(own + "/LCR.BNQ"), "moved");
    EXPECT_EQ(bytesOf(own + "/pris.BNQ"), "taken");
    EXPECT_TRUE(QFileInfo(own + "/lien").isSymLink());
    EXPECT_TRUE(QFileInfo(own + "/vide").isDir());
    EXPECT_EQ(bytesOf(own + "/plein/f.txt"), "inside");
    EXPECT_TRUE(QFileInfo(own + "/Remises").isDir());
    victimsWhole();
}
