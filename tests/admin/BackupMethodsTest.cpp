// The planning table, today's plan and the user methods: standard ones by their folder, advanced
// ones as programs with their arguments.
#include "admin/backup/BackupEngine.h"
#include "admin/backup/BackupSchedule.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/win/FakeLauncher.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

using namespace fo::admin;

namespace {

// Each test gets an empty database at data/SOC1/Vestrel.mdb in a temporary folder; tests that read
// or write the planning create its table first with EnsureBackupScheduleTable.
class BackupMethodsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // data ends with a slash, so company paths are written as data + "SOC1/..." and the engine
        // tests name "SOC1" as their folder.
        data = tmp.path() + "/data/";
        QDir().mkpath(data + "SOC1");
        db = ws.CreateDatabase(data + "SOC1/Vestrel.mdb");
    }
    void TearDown() override
    {
        // The database is closed before the workspace that created it.
        db->Close();
        ws.Close();
    }
    BackupSchedule::ProfileReader reader()
    {
        // Joins section and key with "/" to look them up in profile, so reader()("Méthode 0",
        // "Nom") returns profile["Méthode 0/Nom"]; an absent key yields an empty QString.
        return [this](const QString& section, const QString& key) { return profile.value(section + "/" + key); };
    }
    QStringList fields()
    {
        // Names come in the table definition's order, so comparing with a list also checks the
        // order of the fields.
        QStringList out;
        for (const auto& f : db->tableDef("SauveGarde").Fields)
            out << f.Name;
        return out;
    }

    QTemporaryDir tmp;
    QString data;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;
    // Method settings keyed "section/key", read through reader().
    QMap<QString, QString> profile;
};

TEST_F(BackupMethodsTest, ThePlanningTableIsKeptInItsCurrentShape)
{
    const QStringList current = {"Defaut", "Unite", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
    BackupSchedule::EnsureBackupScheduleTable(*db);
    EXPECT_EQ(fields(), current);

    // Without Sunday: the field is added, the rows kept.
    db->deleteField("SauveGarde", "Dimanche");
    // This row goes in while Sunday is missing, so the next call must add the field without
    // dropping the row.
    db->Execute("INSERT INTO SauveGarde (Defaut, Unite, Lundi) VALUES (2, '/media/cle', 'Hebdo')");
    BackupSchedule::EnsureBackupScheduleTable(*db);
    EXPECT_EQ(fields(), current);
    // days[0] is Monday's method: the row's Lundi value survived the repair.
    EXPECT_EQ(BackupSchedule::read(*db)->days[0], "Hebdo");

    // The older layout with a field "Jour" is made anew.
    db->appendField("SauveGarde", fo::dao::Field("Jour", fo::dao::dbInteger));
    // An unknown field "Jour" makes the table rebuilt rather than repaired: the fields match
    // again, but read() finds no row, the old one gone.
    BackupSchedule::EnsureBackupScheduleTable(*db);
    EXPECT_EQ(fields(), current);
    EXPECT_FALSE(BackupSchedule::read(*db));
}

TEST_F(BackupMethodsTest, TodaysPlanNamesTheMethodOfTheWeekdayUntilTheBackupIsMade)
{
    BackupSchedule::EnsureBackupScheduleTable(*db);
    // Only Monday and Sunday name a method; the plan's method is the number of the profile section
    // whose Nom matches the day's name.
    db->Execute("INSERT INTO SauveGarde (Defaut, Unite, Lundi, Dimanche) VALUES (0, '', 'Semaine', 'Dimanche soir')");
    profile["Méthode 0/Nom"] = "Semaine";
    profile["Méthode 1/Nom"] = "Dimanche soir";
    const QDate sunday(2026, 12, 13), monday(2026, 12, 14), tuesday(2026, 12, 15);
    // The first date is a Sunday, whose "Dimanche soir" is section 1; Monday's "Semaine" is
    // section 0; Tuesday names nothing, so there is no plan.
    EXPECT_EQ(BackupSchedule::planFor(*db, reader(), sunday, data + "SOC1/")->method, 1);
    EXPECT_EQ(BackupSchedule::planFor(*db, reader(), monday, data + "SOC1/")->method, 0);
    EXPECT_FALSE(BackupSchedule::planFor(*db, reader(), tuesday, data + "SOC1/"));
    EXPECT_FALSE(BackupSchedule::planFor(*db, reader(), sunday, data + "SOC1/")->done);
    // A stamp from that Sunday morning marks Sunday's plan done, while Monday's stays to do.
    BackupEngine::writeBackupStamp(data + "SOC1/", QDateTime(sunday, QTime(8, 5)));
    EXPECT_TRUE(BackupSchedule::planFor(*db, reader(), sunday, data + "SOC1/")->done);
    EXPECT_FALSE(BackupSchedule::planFor(*db, reader(), monday, data + "SOC1/")->done);
}

TEST_F(BackupMethodsTest, EachWeekdayNamesItsOwnMethod)
{
    BackupSchedule::EnsureBackupScheduleTable(*db);
    const QStringList days = {"M0", "M1", "M2", "M3", "M4", "M5", "M6"};
    // The third argument is the days as last read; nullopt says no row was read, and the table is
    // empty here, so the write succeeds.
    ASSERT_EQ(BackupSchedule::writeDays(*db, nullptr, std::nullopt, days), BackupSchedule::DaysOutcome::Written);
    // Sections run against the days, Monday's M0 in section 6 and Sunday's M6 in section 0, so
    // matching by position instead of by name would fail.
    for (int n = 0; n < 7; ++n)
        profile[QString("Méthode %1/Nom").arg(6 - n)] = days[n];
    // 14/12/2026 is a Monday.
    for (int day = 0; day < 7; ++day) {
        // day runs from Monday to the following Sunday; day 2, a Wednesday, names M2 and expects
        // section 4.
        const auto plan = BackupSchedule::planFor(*db, reader(), QDate(2026, 12, 14 + day), data + "SOC1/");
        ASSERT_TRUE(plan) << day;
        EXPECT_EQ(plan->method, 6 - day) << day;
    }
}

// The planning window read the days; another station (its own connection) changes the planning
// before it is saved. Only the days this window changed are written, over what it read: the other
// station's day stays, the same day changed by both is refused, and a row the other station made
// in an empty table is the one written, never a second one.
TEST_F(BackupMethodsTest, ThePlanningWritesOnlyItsOwnDaysOverWhatItRead)
{
    // What the window read: Monday to Friday "Semaine", the weekend empty.
    const QStringList week = {"Semaine", "Semaine", "Semaine", "Semaine", "Semaine", "", ""};
    // Returns a copy of d with entry i set to v; d is taken by value, so week itself never
    // changes.
    auto days = [](QStringList d, int i, const QString& v) {
        d[i] = v;
        return d;
    };
    using O = BackupSchedule::DaysOutcome;
    // typed is what the window saves and stored what read() must give afterwards; an empty other
    // means nothing changed meanwhile.
    struct Case {
        const char* name;
        bool rowBefore; // the window read a row
        const char* other; // the other station's change meanwhile
        QStringList typed;
        O outcome;
        QStringList stored;
    } cases[] = {
        {"another day changed meanwhile", true, "UPDATE SauveGarde SET Mardi = 'Cle'", days(week, 0, "Disque"), O::Written,
         days(days(week, 0, "Disque"), 1, "Cle")},
        {"the same day changed meanwhile", true, "UPDATE SauveGarde SET Lundi = 'Cle'", days(week, 0, "Disque"), O::Changed,
         days(week, 0, "Cle")},
        {"nothing changed meanwhile", true, "", days(week, 6, "Dimanche"), O::Written, days(week, 6, "Dimanche")},
        {"a row made meanwhile", false, "INSERT INTO SauveGarde (Defaut, Unite, Mardi) VALUES (2, 'u', 'Cle')",
         days(QStringList(7, QString()), 0, "Disque"), O::Written, days(days(QStringList(7, QString()), 0, "Disque"), 1, "Cle")},
        {"a row made meanwhile with the same day", false, "INSERT INTO SauveGarde (Defaut, Unite, Lundi) VALUES (2, 'u', 'Cle')",
         days(QStringList(7, QString()), 0, "Disque"), O::Changed, days(QStringList(7, QString()), 0, "Cle")},
    };
    BackupSchedule::EnsureBackupScheduleTable(*db);
    fo::dao::Workspace otherWorkspace;
    // A second workspace opens the same file, so its statements go through a connection of their
    // own.
    auto other = otherWorkspace.OpenDatabase(data + "SOC1/Vestrel.mdb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table.
        other->Execute("DELETE FROM SauveGarde");
        if (c.rowBefore)
            ASSERT_EQ(BackupSchedule::writeDays(*db, nullptr, std::nullopt, week), BackupSchedule::DaysOutcome::Written);
        const auto read = BackupSchedule::read(*db);
        ASSERT_EQ(bool(read), c.rowBefore);
        // Runs between the window's read and its write.
        if (*c.other)
            other->Execute(c.other);
        // The base passed is what read() returned, or nullopt when the table was empty, so a row
        // made meanwhile is updated rather than a second one inserted.
        EXPECT_EQ(BackupSchedule::writeDays(*db, nullptr, read ? std::optional<QStringList>(read->days) : std::nullopt, c.typed),
            c.outcome);
        auto rows = other->OpenRecordset("SELECT Count(*) FROM SauveGarde", fo::dao::dbOpenSnapshot);
        // Counted through the other connection: exactly one row whatever the outcome.
        EXPECT_EQ(rows->value(0).toLong(), 1);
        EXPECT_EQ(BackupSchedule::read(*db)->days, c.stored);
    }
}

// Pieces separated by "<>" run in turn; within a piece quotes group words, the first word is the
// program and the rest are literal arguments, so ";", backticks, "$(...)" and ">" reach the
// program as text.
TEST_F(BackupMethodsTest, AdvancedMethodsRunEachLineAsAProgramWithoutAShell)
{
    fo::win::FakeLauncher launcher;
    BackupEnvironment env;
    env.dataRoot = data;
    env.folderName = "SOC1";
    QStringList calls, asked;
    env.unloadCompany = [&] { calls << "unload"; };
    env.openCompany = [&] { calls << "open"; };
    env.ask = [&](const QString& text, const QString&, const QString&) {
        asked << text;
        return 1;
    };
    env.launcher = &launcher;
    env.now = [] { return QDateTime(QDate(2026, 12, 12), QTime(20, 0)); };
    BackupEngine engine(env);
    // Only the first "$Dossier", the quoted one, is replaced; the second stays as "$Dossier;".
    engine.RunAdvancedMethod("tar -czf \"/sauve/$Dossier.tgz\" $Dossier; rm -rf /<>echo `id` $(id) > /tmp/x");
    ASSERT_EQ(launcher.requests().size(), 2u);
    EXPECT_EQ(launcher.requests()[0].program, "tar");
    EXPECT_EQ(launcher.requests()[0].arguments, QStringList({"-czf", "/sauve/SOC1.tgz", "$Dossier;", "rm", "-rf", "/"}));
    EXPECT_EQ(launcher.requests()[1].program, "echo");
    EXPECT_EQ(launcher.requests()[1].arguments, QStringList({"`id`", "$(id)", ">", "/tmp/x"}));
    // The company is unloaded once before the commands and opened again once after them.
    EXPECT_EQ(calls, QStringList({"unload", "open"}));
    EXPECT_TRUE(asked.isEmpty());
    // The stamp records the moment env.now gives, day first, then the time to the second.
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "SOC1"), "12/12/2026 20:00:00");

    // A failing command is said, and no backup is recorded.
    QFile::remove(data + "SOC1/svg.dat");
    // The program "false" now exits with 1.
    launcher.setExitCode("false", 1);
    engine.RunAdvancedMethod("false<>echo fin");
    // Three requests in all: "false" ran and failed, so "echo fin" was never launched.
    EXPECT_EQ(launcher.requests().size(), 3u);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("!#La commande suivante a échoué :@false"));
    EXPECT_EQ(BackupEngine::readBackupStamp(data + "SOC1"), "");
}

TEST_F(BackupMethodsTest, UserMethodsRunByTheirSection)
{
    profile["Méthode 0/Nom"] = "Zip";
    // Standard "1 (+)" writes an archive named after the folder inside the method's folder, its
    // "$Dossier" replaced by SOC1; "1" below makes a copy.
    profile["Méthode 0/Standard"] = "1 (+)";
    profile["Méthode 0/Sauvegarde"] = tmp.path() + "/zip/$Dossier";
    profile["Méthode 1/Nom"] = "Copie";
    profile["Méthode 1/Standard"] = "1";
    profile["Méthode 1/Sauvegarde"] = tmp.path() + "/copie";
    BackupEnvironment env;
    env.dataRoot = data;
    env.folderName = "SOC1";
    env.readProfile = reader();
    BackupEngine engine(env);
    // The argument is the section number: 0 runs "Méthode 0".
    engine.RunBackupOrRestore(0);
    EXPECT_TRUE(QFile::exists(tmp.path() + "/zip/SOC1/SOC1.zip"));
    engine.RunBackupOrRestore(1);
    EXPECT_TRUE(QFile::exists(tmp.path() + "/copie/SOC1/Vestrel.mdb"));
    // The copy holds the company's files and its manifest SOC1.svg.
    EXPECT_TRUE(QFile::exists(tmp.path() + "/copie/SOC1/SOC1.svg"));
    ASSERT_EQ(BackupSchedule::methods(reader()).size(), 2u);
    // The second member of each pair is the method's name.
    EXPECT_EQ(BackupSchedule::methods(reader())[1].second, "Copie");
}

} // namespace
