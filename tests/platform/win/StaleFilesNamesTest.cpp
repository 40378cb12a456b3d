// Which names of a folder are a dead process's temporary files: those that only resemble one stay,
// whatever the thread that looks.
#include "platform/win/StaleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace fo::win;

namespace {

struct NameCase {
    QString name;
    bool goesWithoutLegacy;
    bool goesWithLegacy;
};

QString deadPid()
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ended.waitForStarted();
    const QString pid = QString::number(ended.processId());
    ended.waitForFinished();
    return pid;
}

TEST(StaleFilesNames, OnlyTheExactShapesOfThisMachineGo)
{
    const QString dead = deadPid();
    ASSERT_FALSE(ProcessAlive(dead.toLongLong()));
    const QString host = MachineTag();
    QList<NameCase> cases = {
        {QString::fromUtf8(".Société.ini.") + host + "-" + dead + ".0.tmp", true, true},
        {"..Ste.ini." + host + "-" + dead + ".0.tmp", true, true},
        // Other machines whose names resemble this one's.
        {".Ste.ini.x" + host + "-" + dead + ".0.tmp", false, false},
        {".Ste.ini." + host + "x-" + dead + ".0.tmp", false, false},
        {".Ste.ini." + host.left(host.size() - 1) + "-" + dead + ".0.tmp", false, false},
        // Not the shape: edges of the pattern.
        {".tmp", false, false},
        {"..tmp", false, false},
        {"." + host + "-" + dead + ".0.tmp", false, false},
        {".Ste.ini." + host + "-" + dead + ".tmp", false, false},
        {".Ste.ini." + host + "-" + dead + ".0.tmp\n", false, false},
        {".Ste.ini." + host + "-" + dead + ".0.tmp ", false, false},
        {".Ste.ini." + host + "-" + dead + ".0.tm", false, false},
        {".Ste.ini." + host + "-" + dead + "x.0.tmp", false, false},
        {".Ste\nini." + host + "-" + dead + ".0.tmp", false, false},
        {" .Ste.ini." + host + "-" + dead + ".0.tmp", false, false},
        {".OLEERR.INI." + dead + ".3.tmp\n", false, false},
        {".OLEERR.INI." + dead + ".tmp", false, false},
    };
    for (const QString& other : {host.toUpper(), host.toLower()})
        if (other != host)
            cases.append({".Ste.ini." + other + "-" + dead + ".0.tmp", false, false});
    for (const bool legacy : {false, true}) {
        QTemporaryDir dir;
        int expected = 0;
        for (const NameCase& c : cases) {
            QFile f(dir.filePath(c.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
            expected += legacy ? c.goesWithLegacy : c.goesWithoutLegacy;
        }
        EXPECT_EQ(RemoveDeadTempFiles(dir.path(), legacy), expected);
        for (const NameCase& c : cases)
            EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !(legacy ? c.goesWithLegacy : c.goesWithoutLegacy))
                << c.name.toStdString() << (legacy ? " (legacy)" : "");
    }
}

// A link of that name goes, never the user's file it points to.
TEST(StaleFilesNames, ALinkGoesNotItsTarget)
{
    QTemporaryDir dir;
    const QString dead = deadPid();
    const QString mine = dir.filePath("Relevé.xls");
    const QString link = dir.filePath(".Ste.ini." + MachineTag() + "-" + dead + ".0.tmp");
    const QString broken = dir.filePath(".Ste.ini." + MachineTag() + "-" + dead + ".1.tmp");
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QFile::link(mine, link));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), broken));
    EXPECT_EQ(RemoveDeadTempFiles(dir.path(), false), 2);
    EXPECT_TRUE(QFile::exists(mine));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo(broken).isSymLink());
}

// The pattern is kept per thread: another thread finds the same files.
TEST(StaleFilesNames, AnotherThreadFindsTheSameFiles)
{
    QTemporaryDir dir;
    const QString dead = deadPid();
    const QString gone = dir.filePath(".Ste.ini." + MachineTag() + "-" + dead + ".0.tmp");
    const QString kept = dir.filePath(".Ste.ini.autreposte-" + dead + ".0.tmp");
    for (const QString& name : {gone, kept}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(RemoveDeadTempFiles(dir.path(), false), 1);
    QFile again(gone);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    int removed = -1;
    std::thread([&] { removed = RemoveDeadTempFiles(dir.path(), false); }).join();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(kept));
}

// Renamed, the machine is another one: its former name's files belong to that other machine now.
// The rename happens in a child process of its own host name (when the system allows one).
TEST(StaleFilesNames, AfterTheMachinesRenameItsFormerNamesFilesStay)
{
    QTemporaryDir dir;
    const QString dead = deadPid();
    RemoveDeadTempFiles(dir.path(), false); // the pattern of the real name, already made
    const QString ofA = dir.filePath(".Ste.ini.fo_a-" + dead + ".0.tmp");
    const QString ofB = dir.filePath(".Ste.ini.fo_b-" + dead + ".0.tmp");
    auto create = [](const QString& name) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 10: no host name of its own; 20: A's file kept under A; 30: B's gone under B; 40: A's gone.
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("fo-a", 4) != 0 || MachineTag() != "fo_a")
            ::_exit(10);
        if (!create(ofB) || RemoveDeadTempFiles(dir.path(), false) != 0 || !QFile::exists(ofB))
            ::_exit(20);
        if (::sethostname("fo-b", 4) != 0 || !create(ofA) || RemoveDeadTempFiles(dir.path(), false) != 1
            || QFile::exists(ofB))
            ::_exit(30);
        ::_exit(QFile::exists(ofA) ? 0 : 40);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "no host name of its own for a child process here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
