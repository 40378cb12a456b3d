// A company opened only by a linked program after a station was killed ends as the program's own
// opening leaves it: what the dead runs left beside the commits is settled first.
#include "../automation/AutomationFixture.h"
#include "DemoStation.h"

#include "admin/installation/DemoData.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

namespace {

// Child: the data folder. Opens DEMO as a linked program does, and closes it.
int linkedOpenerMain(const QStringList& args)
{
    const QString data = args.at(0);
    fotest::ServeDemoToLinkedPrograms(data);
    fo::automation::ClsZodUzu z;
    const bool opened = fotest::OpenAsLinkedProgram(z, data, "DEMO", "POSTE1");
    z.DossierFerme();
    return opened ? 0 : 1;
}
FO_CHILD_MAIN(linked_opener, linkedOpenerMain);

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(LinkedOpeningRepairsTest, TheLinkedProgramsOpeningSettlesWhatKilledRunsLeft)
{
    QTemporaryDir tmp;
    const QString data = tmp.path() + "/data/";
    ASSERT_EQ(fo::admin::DemoData::write(FO_SOURCE_DIR, data), "");
    const QDir demo(data + "DEMO");
    // A restore killed after its swap: a later transfer's file copied aside, not yet removed.
    const QByteArray later = "entries written after the backup\r\n";
    ASSERT_TRUE(writeFile(demo.filePath("ECRVT.DAT"), later));
    ASSERT_TRUE(demo.mkpath("TransfertsEcartes-20260101-120000"));
    ASSERT_TRUE(writeFile(demo.filePath("TransfertsEcartes-20260101-120000/~EnAttente"), ""));
    ASSERT_TRUE(writeFile(demo.filePath("TransfertsEcartes-20260101-120000/ECRVT.DAT"), later));
    // A compaction killed before its copy took the database's place.
    ASSERT_TRUE(QFile::copy(demo.filePath("Vestrel.mdb"), demo.filePath("~Vestrel.mdb.compact")));

    QProcess p;
    p.start(fotest::selfExecutable(), fotest::childArguments("linked_opener", { data }));
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    EXPECT_FALSE(demo.exists("ECRVT.DAT")) << "the file the restore set aside stays for the package";
    EXPECT_FALSE(demo.exists("TransfertsEcartes-20260101-120000/~EnAttente"));
    EXPECT_TRUE(demo.exists("TransfertsEcartes-20260101-120000/ECRVT.DAT"));
    EXPECT_FALSE(demo.exists("~Vestrel.mdb.compact")) << "the dead compaction's copy stays";
}

} // namespace
