// The company calendar: holidays, rest days, day counts of a period, reminders and the export.
#include "business/CalendarRules.h"
#include "business/CompanyCalendar.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "platform/win/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::business;
using fo::vb::Variant;

namespace {

// Wraps a QDate in a Variant, for the cases below whose bounds may also be non-dates.
Variant day(int y, int m, int d) { return Variant(fo::vb::fromQDate(QDate(y, m, d))); }

// Each test gets a data folder holding the template Date.mdb and an empty company folder CO1. The
// calendar is not opened in SetUp, so a test can write Calend.ini before it calls open().
class CalendarTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString data;
    QString company;
    CompanyCalendar calendar;

    void SetUp() override
    {
        data = root.filePath(QStringLiteral("data/"));
        company = data + QStringLiteral("CO1/");
        QDir().mkpath(company);
        QString error;
        auto s = fo::dao::StructureReader::readFiles({ QStringLiteral(FO_SOURCE_DIR "/data/structure/Date.struct") }, &error);
        ASSERT_TRUE(s) << error.toStdString();
        // A local workspace; the database is closed before the workspace goes.
        fo::dao::Workspace ws;
        fo::dao::StructureBuilder::create(ws, data + QStringLiteral("Date.mdb"), *s)->Close();
    }
    void open()
    {
        QString error;
        ASSERT_TRUE(calendar.Ouvre(company, data, &error)) << error.toStdString();
    }
    // setIni and ini read and write the Calendrier section of data/Calend.ini, which every company
    // of the data folder reads.
    void setIni(const QString& key, const QString& value)
    {
        fo::win::PrivateProfile(data + QStringLiteral("Calend.ini")).write(QStringLiteral("Calendrier"), key, value);
    }
    QString ini(const QString& key)
    {
        return fo::win::PrivateProfile(data + QStringLiteral("Calend.ini")).read(QStringLiteral("Calendrier"), key);
    }
    // Clears all seven days before setting the given ones, so one case's rest days never carry
    // over to the next.
    void restDays(std::initializer_list<int> days)
    {
        for (int d = 0; d < 7; ++d)
            calendar.setRestDay(d, false);
        for (int d : days)
            calendar.setRestDay(d, true);
    }
};

// The three holidays after Easter fall on days 1, 39 and 50. In 2024 Easter is 31 March, giving 1
// April, 9 May and 20 May. The text form is ddMMyyyy joined by '@'.
TEST(CalendarRulesTest, EasterAndTheHolidaysThatFollowIt)
{
    const struct {
        int year;
        QDate easter;
    } known[] = { { 2000, { 2000, 4, 23 } }, { 2002, { 2002, 3, 31 } }, { 2008, { 2008, 3, 23 } },
        { 2011, { 2011, 4, 24 } }, { 2019, { 2019, 4, 21 } }, { 2024, { 2024, 3, 31 } }, { 2025, { 2025, 4, 20 } },
        { 2038, { 2038, 4, 25 } } };
    for (const auto& k : known)
        EXPECT_EQ(EasterSunday(k.year), k.easter) << k.year;
    const QList<QDate> h2024 = EasterHolidays(2024);
    ASSERT_EQ(h2024.size(), 3);
    EXPECT_EQ(h2024[0], QDate(2024, 4, 1));  // Easter Monday
    EXPECT_EQ(h2024[1], QDate(2024, 5, 9));  // Ascension
    EXPECT_EQ(h2024[2], QDate(2024, 5, 20)); // Whit Monday
    EXPECT_EQ(DatedHolidaysText(2025, 2025), QStringLiteral("21042025@29052025@09062025"));
}

TEST_F(CalendarTest, OpeningCopiesTheTemplatesAndReadsTheDefaultHolidays)
{
    // The installed list is written before opening, which is when the calendar reads it.
    fo::win::PrivateProfile(data + QStringLiteral("Calend.ini"))
        .write(QStringLiteral("Calendrier"), QStringLiteral("JoursFeriesLV"), DatedHolidaysText(2024, 2026));
    open();
    // Opening places a Date.mdb in the company folder.
    EXPECT_TRUE(QFile::exists(company + QStringLiteral("Date.mdb")));
    // The data folder's own profile: nothing is written beside the data folder.
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("Calend.ini"))));
    // 14 July counts as a holiday in any year, including years outside the installed list.
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2031, 7, 14)));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2025, 4, 21))); // Easter Monday of the installed list
    EXPECT_FALSE(calendar.EstceUnJourFerieLegal(QDate(2025, 4, 22)));
}

TEST_F(CalendarTest, WorkedLegalHolidayAndNonDates)
{
    open();
    // Working 14 July in 2001 affects that year only; 2002 stays a holiday.
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2001, 7, 14)));
    ASSERT_TRUE(calendar.ToggleLegalHoliday(QDate(2001, 7, 14)));
    EXPECT_FALSE(calendar.EstceUnJourFerieLegal(QDate(2001, 7, 14)));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2002, 7, 14)));
    // A value that is not a date is neither a weekly rest day nor a non-working day.
    EXPECT_FALSE(calendar.EstCeUnJourHebdo(Variant(QStringLiteral("pas une date"))));
    EXPECT_FALSE(calendar.IsNonWorkingDay(Variant(QStringLiteral("pas une date"))));
}

// Only Sunday a rest day: Saturday is ouvrable but not ouvré (6 against 5). Saturday 9 February, a
// company holiday on a rest day, is counted once. Reversed bounds give the forward counts, and a
// non-date bound gives zeros.
TEST_F(CalendarTest, PeriodDayCounts)
{
    open();
    calendar.ToggleCompanyHoliday(QDate(2002, 2, 9));  // a Saturday: counted once
    calendar.ToggleLegalHoliday(QDate(2002, 5, 8));    // 8 May 2002 worked
    calendar.ToggleLegalHoliday(QDate(2002, 6, 3));    // a dated holiday (Monday)
    const struct {
        const char* name;
        Variant start, end;
        std::initializer_list<int> rest;
        int days, ouvrables, ouvres, chomes;
    } cases[] = {
        { "week, Saturday and Sunday", day(2002, 1, 7), day(2002, 1, 13), { 5, 6 }, 7, 5, 5, 2 },
        { "week, Sunday only", day(2002, 1, 7), day(2002, 1, 13), { 6 }, 7, 6, 5, 1 },
        { "reversed bounds", day(2002, 1, 13), day(2002, 1, 7), { 5, 6 }, 7, 5, 5, 2 },
        { "company holiday on a rest day", day(2002, 2, 4), day(2002, 2, 10), { 5, 6 }, 7, 5, 5, 2 },
        { "legal holiday worked", day(2002, 5, 6), day(2002, 5, 10), { 5, 6 }, 5, 5, 5, 0 },
        { "legal holiday", day(2002, 5, 1), day(2002, 5, 1), { 5, 6 }, 1, 0, 0, 1 },
        { "dated holiday", day(2002, 6, 3), day(2002, 6, 7), { 5, 6 }, 5, 4, 4, 1 },
        { "not a date", Variant(QStringLiteral("x")), day(2002, 6, 7), { 5, 6 }, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        restDays(c.rest);
        PeriodeCalendrier p;
        p.start = c.start;
        p.end = c.end;
        calendar.PeriodDayCounts(p);
        EXPECT_EQ(p.days, c.days) << c.name;
        EXPECT_EQ(p.ouvrables, c.ouvrables) << c.name;
        EXPECT_EQ(p.ouvres, c.ouvres) << c.name;
        EXPECT_EQ(p.chomes, c.chomes) << c.name;
    }
    restDays({ 5, 6 });
    PeriodeCalendrier p;
    p.start = day(2002, 1, 7);
    p.end = day(2002, 1, 13);
    calendar.PeriodDayCounts(p);
    // Over 7–13 January with Saturday and Sunday as rest days, the last day worked is Friday the
    // 11th and the last day off is Sunday the 13th.
    EXPECT_EQ(p.lastOuvre, QDate(2002, 1, 11));
    EXPECT_EQ(p.lastChome, QDate(2002, 1, 13));
    // An "i#" prefix, then lines split by '@'. The heading uses four-digit years and the closing
    // lines two-digit ones.
    EXPECT_EQ(CompanyCalendar::InformationText(p),
        QStringLiteral("i#Informations sur la période du 07/01/2002 au 13/01/2002@@ Nombre de jours : 7@"
                       "5 jours ouvrables @5 jours ouvrés@2 jours chômés@@ Dernier jour ouvré : 11/01/02"
                       "@ Dernier jour ouvrable : 11/01/02@ Dernier jour non travaillé : 13/01/02"));
}

TEST_F(CalendarTest, SharedListIsReadAgainBeforeItIsWritten)
{
    open();
    // Another station adds a dated holiday after this one loaded the list.
    setIni(QStringLiteral("JoursFeriesLV"), QStringLiteral("01032030"));
    // The shared list is read again before the toggle writes it, so the other station's 01032030
    // is kept beside the new day.
    ASSERT_TRUE(calendar.ToggleLegalHoliday(QDate(2030, 3, 2)));
    EXPECT_EQ(ini(QStringLiteral("JoursFeriesLV")), QStringLiteral("01032030@02032030"));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2030, 3, 1)));
    // A day made a dated legal holiday stops being a company holiday.
    ASSERT_TRUE(calendar.ToggleCompanyHoliday(QDate(2030, 3, 4)));
    EXPECT_TRUE(calendar.EstceUnJourFerieSociete(QDate(2030, 3, 4)));
    ASSERT_TRUE(calendar.ToggleLegalHoliday(QDate(2030, 3, 4)));
    EXPECT_FALSE(calendar.EstceUnJourFerieSociete(QDate(2030, 3, 4)));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(QDate(2030, 3, 4)));
    EXPECT_FALSE(calendar.ToggleCompanyHoliday(QDate(2030, 12, 25))); // fixed legal holiday
}

// The legal holidays are shared by every company of the data folder: one company's own day, set
// or undone, leaves them and the other company's calendar as they were.
TEST_F(CalendarTest, OneCompanysHolidayLeavesTheLegalHolidaysOfEveryCompany)
{
    // A company holiday on Easter Monday leaves Calend.ini unchanged. After reopening, the other
    // company sees the day only as a legal holiday; undoing the company holiday keeps the legal
    // one.
    setIni(QStringLiteral("JoursFeriesLV"), QStringLiteral("06042026@25052026"));
    open();
    const QString other = data + QStringLiteral("CO2/");
    QDir().mkpath(other);
    CompanyCalendar second;
    ASSERT_TRUE(second.Ouvre(other, data));
    const QDate easterMonday(2026, 4, 6);
    ASSERT_TRUE(calendar.ToggleCompanyHoliday(easterMonday));
    EXPECT_TRUE(calendar.EstceUnJourFerieSociete(easterMonday));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(easterMonday));
    EXPECT_EQ(ini(QStringLiteral("JoursFeriesLV")), QStringLiteral("06042026@25052026"));
    second.Ferme();
    ASSERT_TRUE(second.Ouvre(other, data));
    EXPECT_TRUE(second.IsNonWorkingDay(day(2026, 4, 6))) << "a legal holiday in the other company too";
    EXPECT_FALSE(second.EstceUnJourFerieSociete(easterMonday));

    ASSERT_TRUE(calendar.ToggleCompanyHoliday(easterMonday));
    EXPECT_FALSE(calendar.EstceUnJourFerieSociete(easterMonday));
    EXPECT_TRUE(calendar.IsNonWorkingDay(day(2026, 4, 6))) << "undone, it stays a legal holiday";
    EXPECT_EQ(ini(QStringLiteral("JoursFeriesLV")), QStringLiteral("06042026@25052026"));
}

// Only SaveRestDays stores rest days. ReloadRestDays drops the unsaved day 0, and a reopen reads
// back the saved 5 and 6.
TEST_F(CalendarTest, RestDaysAreSavedOrDroppedWhole)
{
    open();
    calendar.setRestDay(5, true);
    calendar.setRestDay(6, true);
    ASSERT_TRUE(calendar.SaveRestDays());
    calendar.setRestDay(0, true);
    calendar.ReloadRestDays();
    EXPECT_FALSE(calendar.restDay(0));
    calendar.Ferme();
    open();
    EXPECT_TRUE(calendar.restDay(5));
    EXPECT_TRUE(calendar.restDay(6));
    EXPECT_FALSE(calendar.restDay(0));
}

// Alarms dated up to the given day come back latest first, and again on a second call that same
// day. The next day they are gone, while 9 March stays. Text of only "\r\n" removes an alarm, and
// 85 characters wrap as 80, '@', 5.
TEST_F(CalendarTest, AlarmsShownOnceThenDeletedTheNextDay)
{
    open();
    ASSERT_TRUE(calendar.SetAlarm(QDate(2026, 3, 2), QStringLiteral("Relancer la banque")));
    ASSERT_TRUE(calendar.SetAlarm(QDate(2026, 3, 4), QStringLiteral("Clôture")));
    ASSERT_TRUE(calendar.SetAlarm(QDate(2026, 3, 9), QStringLiteral("Plus tard")));
    EXPECT_TRUE(calendar.hasAlarm(QDate(2026, 3, 4)));
    auto due = calendar.TakeDueAlarms(QDate(2026, 3, 5));
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[0].date, QDate(2026, 3, 4)); // latest first
    EXPECT_EQ(calendar.TakeDueAlarms(QDate(2026, 3, 5)).size(), 2);
    EXPECT_EQ(calendar.TakeDueAlarms(QDate(2026, 3, 6)).size(), 0);
    EXPECT_FALSE(calendar.hasAlarm(QDate(2026, 3, 2)));
    EXPECT_TRUE(calendar.hasAlarm(QDate(2026, 3, 9)));
    ASSERT_TRUE(calendar.SetAlarm(QDate(2026, 3, 9), QStringLiteral("\r\n")));
    EXPECT_FALSE(calendar.hasAlarm(QDate(2026, 3, 9)));
    EXPECT_EQ(CompanyCalendar::AlarmMessageText(QString(85, QLatin1Char('a'))),
        QStringLiteral("i#") + QString(80, QLatin1Char('a')) + QStringLiteral("@aaaaa"));
}

// An empty return means success. The other company gets exactly this company's rest days (6, not
// 5) and company holiday; a file that is not a database yields an error text.
TEST_F(CalendarTest, ExportReplacesTheOtherCompanysHolidaysAndRestDays)
{
    open();
    calendar.setRestDay(6, true);
    calendar.ToggleCompanyHoliday(QDate(2026, 8, 14));
    const QString other = data + QStringLiteral("CO2/");
    QDir().mkpath(other);
    ASSERT_EQ(calendar.ExportTo(other), QString());
    CompanyCalendar second;
    ASSERT_TRUE(second.Ouvre(other, data));
    EXPECT_TRUE(second.EstceUnJourFerieSociete(QDate(2026, 8, 14)));
    EXPECT_TRUE(second.restDay(6));
    EXPECT_FALSE(second.restDay(5));
    // A target that is no database leaves nothing half-written and says why.
    const QString broken = data + QStringLiteral("CO3/");
    QDir().mkpath(broken);
    QFile bad(broken + QStringLiteral("Date.mdb"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a database");
    bad.close();
    EXPECT_FALSE(calendar.ExportTo(broken).isEmpty());
}

} // namespace

// A station sees the legal holidays another station changed since its company was opened.
TEST_F(CalendarTest, AnotherStationsLegalHolidayIsSeenWithoutReopening)
{
    // A second calendar on the same company stands in for another station. Its toggle is seen by
    // the first one at the next query, without reopening.
    open();
    CompanyCalendar otherStation;
    ASSERT_TRUE(otherStation.Ouvre(company, data));
    const QDate pentecostMonday(2026, 5, 25);
    EXPECT_FALSE(calendar.IsNonWorkingDay(day(2026, 5, 25)));
    ASSERT_TRUE(otherStation.ToggleLegalHoliday(pentecostMonday));
    EXPECT_TRUE(calendar.IsNonWorkingDay(day(2026, 5, 25)));
    EXPECT_TRUE(calendar.EstceUnJourFerieLegal(pentecostMonday));
}

// Another station's company holiday written within the same instant as the file's last change, the
// file keeping its size: seen all the same.
TEST_F(CalendarTest, AnotherStationsCompanyHolidayIsSeenWhateverTheFilesTimeAndSize)
{
    // The file's modification time is forced to one fixed instant after every write, and its size
    // is checked unchanged. The change is still seen, so neither time nor size decides a reload. A
    // failed ASSERT inside the lambda returns only from the lambda.
    open();
    CompanyCalendar otherStation;
    ASSERT_TRUE(otherStation.Ouvre(company, data));
    const QDate bridge(2026, 5, 15);
    QFile file(company + QStringLiteral("Date.mdb"));
    // Every write lands at the same instant of the file's clock.
    const QDateTime instant = QFileInfo(file).lastModified().addSecs(60);
    const auto sameInstant = [&] {
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(instant, QFileDevice::FileModificationTime));
        file.close();
    };
    ASSERT_TRUE(otherStation.ToggleCompanyHoliday(QDate(2026, 5, 14)));
    sameInstant();
    EXPECT_TRUE(calendar.EstceUnJourFerieSociete(QDate(2026, 5, 14)));
    EXPECT_FALSE(calendar.EstceUnJourFerieSociete(bridge));
    sameInstant();
    const qint64 size = QFileInfo(file).size();
    ASSERT_TRUE(otherStation.ToggleCompanyHoliday(bridge));
    sameInstant();
    ASSERT_EQ(QFileInfo(file).size(), size);
    EXPECT_TRUE(calendar.EstceUnJourFerieSociete(bridge));
    EXPECT_TRUE(calendar.IsNonWorkingDay(day(2026, 5, 15)));
}
