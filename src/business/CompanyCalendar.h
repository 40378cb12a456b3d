// The company calendar as a service: legal and company holidays, weekly rest days, reminders,
// and the day counts of a period, for the calendar window, the date picker, due dates and bank files.
#pragma once

#include "platform/vb/Variant.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <memory>

namespace fo::dao {
class Database;
class Workspace;
}

namespace fo::business {

// A period and its counts (PeriodDayCounts).
struct PeriodeCalendrier {
    vb::Variant start;
    vb::Variant end;
    // A weekday left out of the "ouvré" count: 1 Sunday to 7 Saturday.
    int jourChome = 7;
    int days = 0;
    int ouvrables = 0; // days that are not non-working days
    int ouvres = 0;    // those that do not fall on jourChome either
    int chomes = 0;    // non-working days
    QDate lastOuvre;
    QDate lastOuvrable;
    QDate lastChome;
};

// A date out of a value: a date, or a text the regional settings read as one.
std::optional<QDate> CalendarDate(const vb::Variant& value);

class CompanyCalendar {
public:
    CompanyCalendar();
    ~CompanyCalendar();

    // Opens "Date.mdb" of the company folder (copied from the data folder's template when the
    // company has none) and the shared "Calend.ini" of the data folder's parent (copied from the
    // data folder's when missing). False with the reason when the database cannot be opened.
    bool Ouvre(const QString& companyFolder, const QString& dataFolder, QString* error = nullptr);
    void Ferme();
    bool isOpen() const { return static_cast<bool>(m_db); }
    QString calendIniPath() const { return m_iniPath; }
    QString companyFolder() const { return m_companyFolder; }
    QString dataFolder() const { return m_dataFolder; }

    bool EstceUnJourFerieLegal(const QDate& date) const;
    bool EstceUnJourFerieSociete(const QDate& date) const;
    // False for a value that is not a date.
    bool EstCeUnJourHebdo(const vb::Variant& date) const;
    bool IsNonWorkingDay(const vb::Variant& date) const;
    bool isFixedLegalHoliday(const QDate& date) const;
    bool hasAlarm(const QDate& date) const;

    // The extra weekday of the program's period record (1 Sunday to 7 Saturday).
    void setJourChome(int weekday) { m_jourChome = weekday; }
    int jourChome() const { return m_jourChome; }
    void PeriodDayCounts(PeriodeCalendrier& period) const;

    // Weekly rest days, 0 Monday to 6 Sunday. Changes stay in memory until SaveRestDays, or are
    // dropped by ReloadRestDays.
    bool restDay(int day) const { return day >= 0 && day < 7 && m_rest[size_t(day)]; }
    void setRestDay(int day, bool rest);
    bool restDaysChanged() const { return m_restChanged; }
    bool SaveRestDays();
    void ReloadRestDays();

    // Menu "Jour férié Légal" and "Jour férié Société" on one day; false when nothing was stored.
    bool ToggleLegalHoliday(const QDate& date);
    bool ToggleCompanyHoliday(const QDate& date);

    // Reminders: one per day. An empty text (or only line breaks) deletes the day's reminder.
    QString alarmText(const QDate& date) const;
    bool SetAlarm(const QDate& date, const QString& text);
    struct Alarm {
        QDate date;
        QString text;
    };
    // The reminders to show today, latest first: never shown ones are marked read today, those
    // first shown today come again, older ones are deleted.
    QList<Alarm> TakeDueAlarms(const QDate& today);

    // Copies the holidays and rest days into another company's "Date.mdb", all or nothing.
    // "" when done, else the reason.
    QString ExportTo(const QString& otherCompanyFolder) const;

    // The texts the window shows.
    static QString InformationText(const PeriodeCalendrier& period);
    static QString AlarmMessageText(const QString& text);

    // The last error of a write.
    QString lastError() const { return m_error; }

private:
    void load();
    // Another station may have changed the shared legal holidays or this company's days since
    // they were loaded: read again when the profile's lists or the database file changed.
    void refreshIfChanged() const;
    QString changeStamp() const;
    // The lists as loaded, without looking for changes.
    bool legalHoliday(const QDate& date) const;
    bool nonWorkingDay(const QDate& date) const;
    void loadForced();
    void loadAlarms();
    QString readIni(const QString& key) const;
    bool writeIni(const QString& key, const QString& value);
    bool setForcedRow(const QDate& date, std::optional<bool> ferie);
    bool toggleDatedLegal(const QDate& date, std::optional<bool> wanted);
    static void writeRestRows(dao::Database& db, const std::array<bool, 7>& rest);

    std::unique_ptr<dao::Workspace> m_workspace;
    std::shared_ptr<dao::Database> m_db;
    QString m_companyFolder;
    QString m_dataFolder;
    QString m_iniPath;
    QSet<QString> m_fixedLegal;  // DDMM
    QSet<QString> m_datedLegal;  // DDMMYYYY
    QSet<QString> m_workedLegal; // DDMMYYYY
    QSet<QString> m_companyHolidays;
    QSet<QString> m_alarmDays;
    mutable QString m_stamp;
    std::array<bool, 7> m_rest {};
    bool m_restChanged = false;
    int m_jourChome = 7;
    QString m_error;
};

// The program's one calendar, opened with the company.
CompanyCalendar& companyCalendar();

} // namespace fo::business
