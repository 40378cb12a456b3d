// The fax database put off at the start: what the closing and the reorganisation agreed to stop
// stays stopped when the start's late opening comes after them.
#include "dunning/FaxService.h"

#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::dunning;

namespace {

int keepMailing(const QString&, const QString&, const QString&)
{
    return 2;
}

} // namespace

// "Yes" to the stop lets the reorganisation take "FAX.MDB" for itself and the program end: the
// start's timer firing afterwards (a dialog of the closing, a step of the reorganisation) must
// neither open the file nor start the server, as with the database opened before the stop.
TEST(FaxServicePutOffTest, StopAgreedBeforeTheLateOpeningKeepsTheDatabaseClosed)
{
    struct Case {
        const char* name;
        bool openedBeforeStop; // the start's timer fired before the stop
    };
    const Case cases[] = {
        { "opened, then stopped", true },
        { "stopped while put off", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        FaxService service;
        service.setMailingProbe([] { return MailingInProgress {}; });
        service.InitFaxDatabaseAtFirstUse(dir.path() + "/");
        if (c.openedBeforeStop)
            service.OpenPendingFaxDatabase();
        ASSERT_TRUE(service.StopMailing(keepMailing));

        service.OpenPendingFaxDatabase(); // the start's timer
        EXPECT_EQ(service.database(), nullptr);
        EXPECT_FALSE(service.available());
        EXPECT_EQ(QFile::exists(service.databasePath()), c.openedBeforeStop);
        if (auto* server = dynamic_cast<QueueFaxServer*>(service.server())) {
            EXPECT_FALSE(server->awake());
        }

        // Back from a menu option the database opens again, the server staying stopped.
        service.OpenFaxDatabase();
        EXPECT_TRUE(service.available());
        EXPECT_TRUE(QFile::exists(service.databasePath()));

        // The reorganisation starts the service again once it is done with the file.
        service.InitFaxDatabaseAtFirstUse(dir.path() + "/");
        EXPECT_TRUE(service.available());
        ASSERT_NE(service.server(), nullptr);
    }
}

// Put off, the stop still asks whenever a mailing runs: this station's own, or another
// station's sent through this modem; only the opening for its question is new.
TEST(FaxServicePutOffTest, StopWhilePutOffAsksForEveryRunningMailing)
{
    struct Case {
        const char* name;
        bool ownMailing;
        const char* requester; // "Demande" of section "Mailing"
        bool asked;
    };
    const Case cases[] = {
        { "none", false, "", false },
        { "a station this modem does not serve", false, "P9", false },
        { "another station through this modem", false, "P2", true },
        { "this station's own", true, "", true },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ini(dir.filePath("Qel.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[QELFAX]\r\nPORT=1\r\nUTIL=/P1/P2/\r\n");
    ini.close();
    fo::core::ProgramState& state = fo::core::programState();
    const QString before = state.applicationProfile;
    state.applicationProfile = dir.filePath("app.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        fo::core::WriteIni("Mailing", "Demande", c.requester);
        FaxService service;
        service.setTransport(std::make_shared<FakeFaxTransport>());
        service.setStation("P1", dir.filePath("Qel.ini"));
        service.InitFaxDatabaseAtFirstUse(data.path() + "/");
        service.mailingRequested = c.ownMailing;
        QStringList asked;
        const bool agreed = service.StopMailing([&](const QString& text, const QString&, const QString&) {
            asked << text;
            return 2; // keep the mailing
        });
        EXPECT_EQ(agreed, !c.asked);
        ASSERT_EQ(asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(asked[0], FaxService::stopMailingText(c.ownMailing ? QString() : QString(c.requester)));
            // Kept, the mailing goes on: the database is open and the modem's server awake.
            EXPECT_TRUE(service.available());
            auto* server = dynamic_cast<QueueFaxServer*>(service.server());
            ASSERT_NE(server, nullptr);
            EXPECT_TRUE(server->awake());
        } else {
            EXPECT_FALSE(QFile::exists(service.databasePath()));
        }
    }
    fo::core::WriteIni("Mailing", "Demande", "");
    state.applicationProfile = before;
}
