// The reminder of today's planned backup when the program is left.
#include "admin/backup/ScheduledBackup.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace fo::admin;

namespace {

TEST(ScheduledBackupTest, AsksOnlyForAPlannedBackupNotYetMade)
{
    struct Case {
        const char* name;
        std::optional<BackupPlanToday> plan;
        int answer;
        bool asked;
        bool ran;
    };
    const Case cases[] = {
        { "no company database", std::nullopt, 1, false, false },
        { "not planned today", BackupPlanToday { false, false }, 1, false, false },
        { "already made", BackupPlanToday { true, true }, 1, false, false },
        { "planned, accepted", BackupPlanToday { true, false }, 1, true, true },
        { "planned, declined", BackupPlanToday { true, false }, 2, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledBackup backup;
        // The plan is captured by reference, so each loop iteration's plan source returns that
        // case's optional; std::nullopt stands for a company with no database.
        backup.setPlanSource([&] { return c.plan; });
        bool ran = false;
        backup.setRunner([&] { ran = true; });
        QStringList asked;
        backup.CheckScheduledBackup([&](const QString& text, const QString&, const QString& buttons) {
            asked << text + "|" + buttons;
            return c.answer;
        });
        EXPECT_EQ(ran, c.ran);
        // An accepted backup leaves one message, the question. A declined one leaves two: the
        // question, then a notice. A case that is not asked leaves none, whatever the answer would
        // have been.
        ASSERT_EQ(asked.size(), c.asked ? (c.ran ? 1 : 2) : 0);
        if (!c.ran && c.asked) {
            // The notice passes empty buttons, so nothing follows the "|" that joins text and
            // buttons.
            EXPECT_EQ(asked[1].toStdString(), "i#Sauvegarde non effectuée.|");
        }
        if (c.asked) {
            // The question offers Oui and Non. An answer of 1 runs the backup and 2 does not, as
            // the accepted and declined cases show.
            EXPECT_EQ(asked[0].toStdString(),
                "?#La sauvegarde programmée aujourd'hui@n'a pas encore été effectuée.@@Souhaitez-vous la "
                "réaliser maintenant ?|+&Oui;-&Non");
        }
    }
}

TEST(ScheduledBackupTest, TheCompanyProfileCanRunThePlannedBackupWithoutAQuestion)
{
    ScheduledBackup backup;
    // The plan's third member is false here. The runner must still be called, while the question
    // callback, which counts its calls, must never be reached.
    backup.setPlanSource([] { return BackupPlanToday { true, false, false }; });
    bool ran = false;
    backup.setRunner([&] { ran = true; });
    int asked = 0;
    backup.CheckScheduledBackup([&](const QString&, const QString&, const QString&) { return ++asked; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(asked, 0);
}

TEST(ScheduledBackupTest, NothingSetUpAsksNothing)
{
    bool asked = false;
    // Neither a plan source nor a runner is set, so the check returns without calling the question
    // callback.
    ScheduledBackup().CheckScheduledBackup([&](const QString&, const QString&, const QString&) {
        asked = true;
        return 1;
    });
    EXPECT_FALSE(asked);
}

} // namespace
