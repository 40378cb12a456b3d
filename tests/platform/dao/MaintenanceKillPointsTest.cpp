// A compaction or a repair killed after each of its file operations in turn: the database opens
// whole, with every row, and its copy goes at the next opening.
#include "DaoFixture.h"

#include "platform/dao/DatabaseMaintenance.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace daotest {

namespace {

// Child: "compact" or "repair", the database's path.
int maintenanceChild(const QStringList& args)
{
    // Arms the kill points before the maintenance call and reports them after it, so a parent can
    // learn which file operations the call passed through.
    fotest::armKillPoints();
    if (args.at(0) == QLatin1String("repair"))
        DatabaseMaintenance::RepairDatabase(args.at(1));
    else
        DatabaseMaintenance::compactInPlace(args.at(1));
    fotest::reportKillPoints();
    return 0;
}
FO_CHILD_MAIN(killpoint_maintenance, maintenanceChild);

} // namespace

TEST_F(DaoTest, CompactionAndRepairKilledAtEveryFileOperationLeaveTheDatabaseWhole)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    for (int n = 1; n <= 200; ++n)
        addDueDate(QStringLiteral("C"), QStringLiteral("CLI%1").arg(n % 7), n, QStringLiteral("12.5"));
    db->Execute("DELETE FROM Echeance WHERE Numero > 150");
    // The database is closed first because a compaction of a file still open is refused as in use.
    db->Close();
    const QString model = path("Vestrel.mdb");
    for (const char* what : { "compact", "repair" }) {
        SCOPED_TRACE(what);
        QTemporaryDir whole;
        QFile::copy(model, whole.filePath(QStringLiteral("Vestrel.mdb")));
        // A run at point 0 is not killed; it goes to the end and reports the kinds of file
        // operations passed, from which the points to kill at are chosen.
        const fotest::KillPointRun full = fotest::runKilledAt(
            QStringLiteral("killpoint_maintenance"), { QLatin1String(what), whole.filePath(QStringLiteral("Vestrel.mdb")) }, 0);
        ASSERT_FALSE(full.killed);
        ASSERT_FALSE(full.kinds.isEmpty()) << full.errors.toStdString();
        const std::vector<long> points = fotest::killPointsToRun(what, full.kinds);
        for (const long k : points) {
            SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("Vestrel.mdb"));
            // Each kill starts from a fresh copy of the same model, so no run sees what an earlier
            // one left.
            QFile::copy(model, file);
            const fotest::KillPointRun run
                = fotest::runKilledAt(QStringLiteral("killpoint_maintenance"), { QLatin1String(what), file }, k);
            ASSERT_TRUE(run.killed) << run.errors.toStdString();
            // Does what the next opening does: the copy left by the killed child goes, and no "~"
            // file may remain.
            DatabaseMaintenance::removeCompactionLeftovers(dir.path());
            EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("~*") }, QDir::Files | QDir::Hidden), QStringList());
            EXPECT_EQ(DatabaseMaintenance::checkIntegrity(file), QStringList());
            Workspace again;
            auto opened = again.OpenDatabase(file);
            auto rs = opened->OpenRecordset("SELECT Count(*) AS N, Sum(MontantDev) AS Total FROM Echeance", dbOpenSnapshot);
            // Of the 200 rows at 12.5, deletion keeps 150, so the total must be 150 × 12.5 = 1875
            // whatever point the child died at.
            EXPECT_EQ(rs->value("N").toLong(), 150);
            EXPECT_EQ(rs->value("Total").toCurrency(), *Currency::parse(u"1875"));
        }
    }
}

} // namespace daotest
