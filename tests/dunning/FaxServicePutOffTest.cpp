// The fax database put off at the start: what the closing and the reorganisation agreed to stop
// stays stopped when the start's late opening comes after them.
#include "dunning/FaxService.h"

#include <QFile>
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
        if (auto* server = dynamic_cast<QueueFaxServer*>(service.server()))
            EXPECT_FALSE(server->awake());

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
