// What a killed process of this machine leaves behind goes at the next start; a live process's
// files and another machine's stay.
#include "platform/win/StaleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using namespace fo::win;

namespace {

TEST(StaleFilesTest, ProfileRewritesOfDeadProcessesOfThisMachineGo)
{
    QTemporaryDir dir;
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const QString dead = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    ASSERT_FALSE(ProcessAlive(dead.toLongLong()));
    ASSERT_TRUE(ProcessAlive(::getpid()));
    const QString me = QString::number(::getpid());
    const QString host = MachineTag();
    struct Case {
        QString name;
        bool goesWithoutLegacy;
        bool goesWithLegacy;
    };
    const Case cases[] = {
        {".Ste.ini." + host + "-" + dead + ".0.tmp", true, true},
        {".Ste.ini." + host + "-" + me + ".0.tmp", false, false},
        {".Ste.ini.autreposte-" + dead + ".0.tmp", false, false},
        {".OLEERR.INI." + dead + ".3.tmp", false, true},
        {".OLEERR.INI." + me + ".3.tmp", false, false},
        {"Ste.ini", false, false},
        // Only hidden ".tmp" files of that shape, the suffix in lower case.
        {".Ste.ini." + host + "-" + dead + ".0.TMP", false, false},
        {".OLEERR.INI." + dead + ".3.Tmp", false, false},
        {"Ste.ini." + host + "-" + dead + ".0.tmp", false, false},
        {".Ste.ini." + host + "-" + dead + ".0.tmp.bak", false, false},
    };
    for (bool legacy : {false, true}) {
        for (const Case& c : cases) {
            QFile f(dir.filePath(c.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // A folder of such a name is no file of a dead process.
        const QString folder = ".Ste.ini." + host + "-" + dead + ".1.tmp";
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const int expected = int(std::count_if(std::begin(cases), std::end(cases),
            [&](const Case& c) { return legacy ? c.goesWithLegacy : c.goesWithoutLegacy; }));
        EXPECT_EQ(RemoveDeadTempFiles(dir.path(), legacy), expected) << (legacy ? "legacy" : "");
        EXPECT_TRUE(QFileInfo(dir.filePath(folder)).isDir());
        for (const Case& c : cases)
            EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !(legacy ? c.goesWithLegacy : c.goesWithoutLegacy))
                << c.name.toStdString() << (legacy ? " (legacy)" : "");
    }
}

} // namespace
