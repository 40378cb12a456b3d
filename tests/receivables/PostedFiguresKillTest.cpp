// A file made before the balance figures were kept, its upgrade killed after each of its file
// operations in turn, then opened again: every posted row holds its figure once the opening is
// through, never a column left without the figures a later rate correction needs.
#include "ReceivablesFixture.h"
#include "business/BusinessHelpers.h"
#include "receivables/PostedFigures.h"
#include "support/ChildProcess.h"
#include "support/KillPoints.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using fo::vb::Currency;
using fotest::ReceivablesDatabase;

namespace {

int upgraderChild(const QStringList& args)
{
    ReceivablesDatabase data(args.at(0), false);
    fotest::armKillPoints();
    fo::receivables::UpgradePostedFigures(*data.db);
    fotest::reportKillPoints();
    return 0;
}
FO_CHILD_MAIN(figures_upgrader, upgraderChild);

} // namespace

TEST(PostedFiguresKillTest, AnUpgradeKilledAnywhereIsWholeAfterTheNextOpening)
{
    if (!fotest::killPointsAvailable())
        GTEST_SKIP() << "no kill-point library";
    // A file older than every column, and one that has all but the bounced refund's.
    for (const bool figuresKept : { false, true }) {
        SCOPED_TRACE(figuresKept ? "only the bounced refund's column missing" : "every column missing");
        QTemporaryDir model;
        {
            ReceivablesDatabase data(model.path(), true);
            if (!figuresKept) {
                for (const char* table : { "Echeance", "Reglement" })
                    data.db->deleteField(QLatin1String(table), fo::receivables::PostedFigureColumn());
                data.db->deleteField(QStringLiteral("Lien"), fo::receivables::CashDeskRaiseColumn());
            }
            data.db->deleteField(QStringLiteral("Reglement"), fo::business::BouncedRefundColumn());
            data.addDueDate(QStringLiteral("CLI1"), Currency::fromUnits(100));
            data.addDueDate(QStringLiteral("CLI2"), Currency::fromUnits(-40), QStringLiteral("A1"));
            if (figuresKept)
                data.db->Execute(QStringLiteral("UPDATE Echeance SET MontantSolde = MontantDev"));
        }
        const auto run = [&](const QTemporaryDir& dir, long k) {
            fotest::copyFolderTree(model.path(), dir.path());
            return fotest::runKilledAt("figures_upgrader", { dir.path() }, k);
        };
        QTemporaryDir whole;
        const fotest::KillPointRun full = run(whole, 0);
        ASSERT_FALSE(full.killed) << full.errors.toStdString();
        ASSERT_EQ(full.exitCode, 0) << full.errors.toStdString();
        for (const long k : fotest::killPointsToRun("upgrade of the posted figures", full.kinds, 1)) {
            SCOPED_TRACE(fotest::killPointTrace(full.kinds, k));
            QTemporaryDir dir;
            ASSERT_TRUE(run(dir, k).killed);
            ReceivablesDatabase reopened(dir.path(), false);
            fo::receivables::UpgradePostedFigures(*reopened.db);
            EXPECT_EQ(reopened.count(QStringLiteral("SELECT Count(*) FROM Echeance WHERE MontantSolde IS NULL")), 0);
            EXPECT_EQ(reopened.sum(QStringLiteral("SELECT Sum(MontantSolde) FROM Echeance")), Currency::fromUnits(60));
            EXPECT_TRUE(reopened.db->tableDef(QStringLiteral("Lien")).field(fo::receivables::CashDeskRaiseColumn()));
            EXPECT_TRUE(reopened.db->tableDef(QStringLiteral("Reglement")).field(fo::business::BouncedRefundColumn()));
        }
    }
}
