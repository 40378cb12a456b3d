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
#include <set>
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

// A rename never replaces a file already under the new name, by either way of renaming.
TEST_F(FileDoorTest, ARenameNeverReplacesAFile)
{
    const FileDoor door(own);
    write(own + "/LCR.BNQ", "theirs");
    write(own + "/recorded", "mine");
    write(own + "/made", "made");
    for (const IoStatus& status :
        { door.rename(own + "/recorded", own + "/LCR.BNQ", MarkOfBytes("mine")), door.renameOwn(own + "/made", own + "/LCR.BNQ") }) {
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(status.message.contains(QDir::toNativeSeparators(own + "/LCR.BNQ"))) << status.message.toStdString();
    }
    EXPECT_EQ(bytesOf(own + "/LCR.BNQ"), "theirs");
    EXPECT_EQ(bytesOf(own + "/recorded"), "mine");
    EXPECT_EQ(bytesOf(own + "/made"), "made");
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

// A file opened for writing at the door keeps its name, is never opened through a link, and a
// new name beside its case twin is refused; a cut never follows a link either.
TEST_F(FileDoorTest, OpeningForWritingAndCuttingNeverFollowALink)
{
    const FileDoor door(own);
    ASSERT_EQ(::symlink(qPrintable(other + "/Vestrel.mdb"), qPrintable(own + "/Rapide.prn")), 0);
    QFile file;
    const IoStatus linked = door.openForWriting(own + "/Rapide.prn", &file, true);
    EXPECT_FALSE(linked.ok());
    EXPECT_TRUE(linked.message.contains("Rapide.prn") && linked.message.contains("lien")) << linked.message.toStdString();
    EXPECT_FALSE(door.cut(own + "/Rapide.prn", 0).ok());
    write(own + "/EXPORT.TXT", "twin");
    const IoStatus twin = door.openForWriting(own + "/Export.txt", &file);
    EXPECT_TRUE(twin.message.contains("EXPORT.TXT") && twin.message.contains("majuscules")) << twin.message.toStdString();
    EXPECT_FALSE(door.write(own + "/Export.txt", "x").ok());
    EXPECT_FALSE(QFile::exists(own + "/Export.txt"));
    write(own + "/journal", "old bytes");
    ASSERT_TRUE(door.openForWriting(own + "/journal", &file, true).ok());
    EXPECT_EQ(file.fileName(), own + "/journal");
    file.write(" and more");
    file.close();
    EXPECT_EQ(bytesOf(own + "/journal"), "old bytes and more");
    EXPECT_TRUE(door.cut(own + "/journal", 3).ok());
    EXPECT_EQ(bytesOf(own + "/journal"), "old");
    victimsWhole();
}

// A folder inside the door's that is a link out: no operation that writes makes or changes a file
// where it leads, each refused naming the file.
TEST_F(FileDoorTest, NoWritingOperationGoesThroughALinkedFolderOut)
{
    const FileDoor door(own);
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(own + "/sous")), 0);
    const QString through = own + "/sous/secret.txt", fresh = own + "/sous/nouveau.txt";
    write(own + "/mine", "mine");
    QFile file;
    const IoStatus results[] = {
        door.openForWriting(fresh, &file),
        door.openForWriting(through, &file, true),
        door.write(fresh, "x"),
        door.replace(through, "x"),
        door.cut(through, 0),
        door.removeOwn(through),
        door.remove(through, MarkOfBytes("victim outside")),
        door.rename(own + "/mine", fresh, MarkOfBytes("mine")),
        door.copyFrom(door, own + "/mine", fresh),
        door.checkWriting(fresh),
    };
    for (const IoStatus& status : results) {
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(status.message.contains("sous")) << status.message.toStdString();
    }
    file.close();
    victimsWhole();
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList {"secret.txt"});
    EXPECT_EQ(bytesOf(own + "/mine"), "mine");
}

// An injected disk fault meets every writing operation, with the medium's reason naming the file.
TEST_F(FileDoorTest, AnInjectedDiskFaultMeetsEveryWritingOperation)
{
    const FileDoor door(own);
    write(own + "/mine", "mine");
    for (const int error : {ENOSPC, EROFS}) {
        const FileDoorFault fault(error);
        QFile file;
        const IoStatus results[] = {
            door.write(own + "/new", "x"),
            door.replace(own + "/mine", "x"),
            door.openForWriting(own + "/new", &file),
            door.cut(own + "/mine", 0),
            door.remove(own + "/mine", MarkOfBytes("mine")),
            door.removeOwn(own + "/mine"),
            door.rename(own + "/mine", own + "/new", MarkOfBytes("mine")),
            door.checkWriting(own + "/new"),
        };
        for (const IoStatus& status : results) {
            EXPECT_EQ(status.error, error) << status.message.toStdString();
            EXPECT_TRUE(status.message.contains(error == ENOSPC ? "plein" : "protégé")) << status.message.toStdString();
        }
    }
    EXPECT_EQ(bytesOf(own + "/mine"), "mine");
    EXPECT_FALSE(QFile::exists(own + "/new"));
    EXPECT_TRUE(door.write(own + "/new", "x").ok()) << "the fault outlived its guard";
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
    const IoStatus linked = door.removeTree(data + "/DEMO.rst");
    EXPECT_FALSE(linked.ok());
    EXPECT_TRUE(linked.message.contains("DEMO.rst")) << linked.message.toStdString();
    EXPECT_FALSE(door.removeTree(data).ok());
    EXPECT_FALSE(door.removeTree(outside).ok());
    EXPECT_FALSE(door.removeTree(own + "/haut/ailleurs").ok());
    EXPECT_TRUE(door.removeTree(own).ok());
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

// A mark of a digest alone (older notes kept no length) proves the file as well: other bytes, a
// link or a missing file are not it.
TEST_F(FileDoorTest, ADigestAloneProvesTheFileItRecorded)
{
    const FileDoor door(own);
    const QString path = own + "/VIREMENT.BNQ";
    write(path, "0360 transfers");
    const FileMark digestOnly = FileMark::ofDigest(MarkOfBytes("0360 transfers").digest);
    ASSERT_TRUE(digestOnly.recorded());
    ASSERT_FALSE(digestOnly.known());
    EXPECT_FALSE(FileMark::ofDigest("0123").recorded());
    EXPECT_FALSE(door.remove(path, FileMark::ofDigest(MarkOfBytes("0360 transferz").digest)).ok());
    EXPECT_FALSE(door.confirm(path, FileMark::ofDigest(MarkOfBytes("other").digest)).ok());
    EXPECT_FALSE(door.confirm(own + "/absent.BNQ", digestOnly).ok());
    ASSERT_EQ(::symlink(qPrintable(path), qPrintable(own + "/lien.BNQ")), 0);
    EXPECT_FALSE(door.confirm(own + "/lien.BNQ", digestOnly).ok());
    EXPECT_TRUE(door.confirm(path, digestOnly).ok());
    EXPECT_TRUE(door.remove(path, digestOnly).ok());
    EXPECT_FALSE(QFile::exists(path));
}

// A new file is made only inside the door, under a fresh name, never over a file nor through a
// link; renamed by its run without a mark, never onto a case twin nor out of the door.
TEST_F(FileDoorTest, ANewFileIsMadeFreshInsideAndNamedInside)
{
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(own + "/Remises")), 0);
    const FileDoor door(own);
    QFile out;
    QString made;
    const IoStatus refused = door.createNew(own + "/Remises/~Remise-1.LCR.BNQ.XXXXXX", out, &made);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.message.contains("Remises")) << refused.message.toStdString();
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files).filter("Remise").isEmpty());
    std::set<QString> names;
    for (int i = 0; i < 20; ++i) {
        QFile file;
        QString name;
        ASSERT_TRUE(door.createNew(own + "/~Remise-1.LCR.BNQ.XXXXXX", file, &name).ok());
        EXPECT_TRUE(file.isOpen());
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith("~Remise-1.LCR.BNQ."));
        EXPECT_EQ(QFileInfo(name).fileName().size(), QString("~Remise-1.LCR.BNQ.").size() + 6);
        names.insert(name);
        if (i == 0) {
            file.write("bank bytes");
            file.close();
            made = name;
        }
    }
    EXPECT_EQ(names.size(), 20u);
    write(own + "/lcr.bnq", "theirs");
    EXPECT_FALSE(door.renameOwn(made, own + "/LCR.BNQ").ok());
    EXPECT_FALSE(door.renameOwn(made, other + "/LCR.BNQ").ok());
    EXPECT_FALSE(door.renameOwn(made, own + "/Remises/LCR.BNQ").ok());
    EXPECT_TRUE(door.holds(own + "/LCR.BNQ"));
    EXPECT_FALSE(door.holds(own + "/VIREMENT.BNQ"));
    ASSERT_TRUE(QFile::remove(own + "/lcr.bnq"));
    EXPECT_TRUE(door.renameOwn(made, own + "/LCR.BNQ").ok());
    EXPECT_EQ(bytesOf(own + "/LCR.BNQ"), "bank bytes");
    EXPECT_FALSE(QFile::exists(other + "/LCR.BNQ"));
    victimsWhole();
}

// A folder goes only when empty, inside the door, never the door's own folder nor a link.
TEST_F(FileDoorTest, AFolderIsRemovedOnlyEmptyAndInside)
{
    QDir().mkpath(own + "/Remise-1");
    QDir().mkpath(own + "/Remise-2");
    write(own + "/Remise-2/notes.txt", "user's");
    QDir().mkpath(outside + "/Remise-3");
    ASSERT_EQ(::symlink(qPrintable(outside + "/Remise-3"), qPrintable(own + "/Remise-3")), 0);
    ASSERT_EQ(::symlink(qPrintable(outside), qPrintable(own + "/ailleurs")), 0);
    QDir().mkpath(outside + "/Remise-4");
    const FileDoor door(own);
    EXPECT_TRUE(door.removeFolder(own + "/Remise-1").ok());
    EXPECT_FALSE(QFileInfo::exists(own + "/Remise-1"));
    const IoStatus full = door.removeFolder(own + "/Remise-2");
    EXPECT_FALSE(full.ok());
    EXPECT_TRUE(full.message.contains("Remise-2")) << full.message.toStdString();
    EXPECT_FALSE(door.removeFolder(own + "/Remise-3").ok());
    EXPECT_FALSE(door.removeFolder(own + "/ailleurs/Remise-4").ok());
    EXPECT_FALSE(door.removeFolder(own).ok());
    EXPECT_TRUE(QFileInfo(own + "/Remise-3").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/Remise-3"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/Remise-4"));
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(LiesInside(own + "/Remise-2", own));
    EXPECT_FALSE(LiesInside(own + "/ailleurs/Remise-4", own));
}

// A door over a folder holding the data folder (a medium named "/" by a note) still reaches no
// other company: inside the fence, only the kept folder.
TEST_F(FileDoorTest, AFenceKeepsOtherCompaniesOutOfAWideDoor)
{
    FileDoor door(root.path());
    door.fence(root.filePath("data"), {own});
    EXPECT_TRUE(door.admits(own + "/LCR.BNQ"));
    EXPECT_TRUE(door.admits(outside + "/LCR.BNQ"));
    EXPECT_FALSE(door.admits(other + "/Vestrel.mdb"));
    EXPECT_FALSE(door.admits(root.filePath("data/Fondral.ini")));
    EXPECT_FALSE(door.remove(other + "/Vestrel.mdb", MarkOfBytes("victim database")).ok());
    EXPECT_FALSE(door.makeFolder(other + "/Remise-1").ok());
    // The refusal says why: the place is another company's, in the data folder.
    for (const IoStatus& status : { door.check(other + "/Vestrel.mdb"), door.makeFolder(other + "/Remise-1") }) {
        EXPECT_TRUE(status.message.contains(QDir::toNativeSeparators(root.filePath("data")) + " ")) << status.message.toStdString();
        EXPECT_TRUE(status.message.contains("autre société")) << status.message.toStdString();
    }
    ASSERT_EQ(::symlink(qPrintable(other), qPrintable(own + "/lien")), 0);
    EXPECT_FALSE(door.admits(own + "/lien/Vestrel.mdb"));
    victimsWhole();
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
