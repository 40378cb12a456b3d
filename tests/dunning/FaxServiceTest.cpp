// Closing the program while a fax mailing is sent.
#include "dunning/FaxService.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace fo::dunning;

namespace {

TEST(FaxServiceTest, StopMailingAgreesUnlessTheUserKeepsARunningMailing)
{
    struct Case {
        const char* name;
        bool off;
        bool running;
        const char* otherUser;
        int answer;
        bool agrees;
        bool asked;
        bool stopped;
    };
    const Case cases[] = {
        { "service off", true, true, "", 1, true, false, false },
        { "no mailing", false, false, "", 1, true, false, false },
        { "confirmed", false, true, "", 1, true, true, true },
        { "kept", false, true, "", 2, false, true, false },
        { "nothing shown", false, true, "", 0, false, true, false },
        { "another user's, confirmed", false, true, "MARIE", 1, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaxService service;
        service.setSwitchedOff(c.off);
        service.setMailingProbe([&] { return MailingInProgress { c.running, c.otherUser }; });
        bool stopped = false;
        service.setStopPending([&] { stopped = true; });
        QStringList asked;
        const bool agrees
            = service.StopMailing([&](const QString& text, const QString& title, const QString& buttons) {
                  asked << text + "|" + title + "|" + buttons;
                  return c.answer;
              });
        EXPECT_EQ(agrees, c.agrees);
        EXPECT_EQ(stopped, c.stopped);
        ASSERT_EQ(asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(asked[0].toStdString(),
                (FaxService::stopMailingText(c.otherUser) + "|Télécopie|&Oui;-+&Non").toStdString());
        }
    }
    EXPECT_EQ(FaxService::stopMailingText().toStdString(),
        "i#Vous avez demandé l'envoi d'un mailing.@Ce traitement va être interrompu.@@Confirmez vous  "
        "l'interruption ?");
}

TEST(FaxServiceTest, DefaultServiceIsOffAndKnowsItsDatabase)
{
    FaxService service;
    EXPECT_TRUE(service.switchedOff());
    EXPECT_TRUE(service.StopMailing([](const QString&, const QString&, const QString&) { return 2; }));
    service.InitFaxDatabase("/srv/data/");
    EXPECT_EQ(service.databasePath().toStdString(), "/srv/data/FAX.MDB");
}

} // namespace

// The program starts the service again at each reorganisation: it must not run out of the
// databases its workspace may hold open.
TEST(FaxServiceTest, StartedAgainAndAgainTheServiceStaysAvailable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FaxService service;
    for (int i = 0; i < 15; ++i) {
        service.InitFaxDatabase(dir.path() + "/");
        ASSERT_TRUE(service.available()) << "start " << i + 1;
    }
}

// The program's start puts the fax database off: whatever first asks the service anything that
// needs the database opens it then, as the start would have, and finds what it would have found.
TEST(FaxServiceTest, PutOffFaxDatabaseOpensAtTheFirstEntryThatNeedsIt)
{
    const auto never = [](const QString&, const QString&, const QString&) { return 2; };
    struct Entry {
        const char* name;
        std::function<void(FaxService&)> call;
        bool openAfter; // the database stays open after the entry
    };
    const Entry entries[] = {
        { "database", [](FaxService& s) { s.database(); }, true },
        { "available", [](FaxService& s) { s.available(); }, true },
        { "switchedOff", [](FaxService& s) { s.switchedOff(); }, true },
        { "server", [](FaxService& s) { s.server(); }, true },
        { "OpenFaxDatabase", [](FaxService& s) { s.OpenFaxDatabase(); }, true },
        { "queue", [](FaxService& s) { s.queue({}); }, true },
        { "CloseFaxDatabase", [](FaxService& s) { s.CloseFaxDatabase(); }, false },
        { "StopMailing", [&](FaxService& s) { s.StopMailing(never); }, false },
        { "OpenPendingFaxDatabase", [](FaxService& s) { s.OpenPendingFaxDatabase(); }, true },
    };
    QTemporaryDir reference;
    ASSERT_TRUE(reference.isValid());
    FaxService atOnce;
    atOnce.InitFaxDatabase(reference.path() + "/");
    ASSERT_TRUE(atOnce.available());
    const QStringList tables = atOnce.database()->tableNames();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        FaxService service;
        service.mailingMode = true;
        service.InitFaxDatabaseAtFirstUse(dir.path() + "/");
        EXPECT_FALSE(service.mailingMode); // reset at once, as the opening at once does
        EXPECT_EQ(service.databasePath(), dir.path() + "/FAX.MDB");
        EXPECT_FALSE(QFile::exists(service.databasePath()));
        EXPECT_TRUE(service.faxDatabasePending());
        // Set after the start, before the opening: the opening must not take it back.
        service.mailingRequested = true;
        e.call(service);
        EXPECT_FALSE(service.faxDatabasePending());
        EXPECT_TRUE(QFile::exists(service.databasePath()));
        EXPECT_TRUE(service.mailingRequested);
        EXPECT_FALSE(service.switchedOff());
        ASSERT_NE(service.server(), nullptr);
        if (e.openAfter) {
            ASSERT_TRUE(service.available());
            EXPECT_EQ(service.database()->tableNames(), tables);
        }
    }
    // Closing the program with no mailing running needs no database: it is not opened, and
    // stopped, it stays closed as an opened one would.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FaxService service;
    service.InitFaxDatabaseAtFirstUse(dir.path() + "/");
    service.setMailingProbe([] { return MailingInProgress {}; });
    EXPECT_TRUE(service.StopMailing(never));
    EXPECT_FALSE(service.faxDatabasePending());
    EXPECT_FALSE(QFile::exists(service.databasePath()));
    EXPECT_FALSE(service.available());
}
