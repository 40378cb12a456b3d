// The backup planning table "SauveGarde" of the company database and the methods of the
// application profile, as the backup window and the reminder read them.
#pragma once

#include "admin/backup/ScheduledBackup.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace fo::dao {
class Database;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::admin {

// The first row of SauveGarde.
struct BackupDefaults {
    int defaut = 0;  // position of the default method (0 = "Méthode standard")
    QString unite;   // default medium of the standard method
    QStringList days; // Lundi ... Dimanche: the method planned for each weekday
};

class BackupSchedule {
public:
    static QString tableName() { return QStringLiteral("SauveGarde"); }
    static constexpr int MethodSections = 99;

    // Keeps the table in its current shape (created, or made anew from the older layout that
    // had a field "Jour", or given "Dimanche"); errors are ignored.
    static void EnsureBackupScheduleTable(dao::Database& company);

    static std::optional<BackupDefaults> read(dao::Database& company);
    // Writes the first row (a new one only when the table has none, read again under the
    // stations' lock or, without one, in a transaction of the database): Defaut and Unite only.
    static bool writeDefaults(dao::Database& company, int defaut, const QString& unite,
                              core::StationTransactions* lock = nullptr);
    enum class DaysOutcome { Written, Changed, Failed };
    // Writes into the first row (a new one only when the table has none) the days that differ
    // from those read (nullopt: no row was read), under the stations' lock (without one, in a
    // transaction of the database): the row is read again there, the other days keep what is
    // stored, and a day another station changed since it was read gives Changed, nothing written.
    static DaysOutcome writeDays(dao::Database& company, core::StationTransactions* lock,
                                 const std::optional<QStringList>& read, const QStringList& days);

    using ProfileReader = std::function<QString(const QString& section, const QString& key)>;
    // The names of the user methods with their section numbers, in section order.
    static std::vector<std::pair<int, QString>> methods(const ProfileReader& read);
    // The section of the method of that name as the profile holds it now, -1 when there is none:
    // a deletion elsewhere moves the later methods down, so a section read earlier may be another's.
    static int sectionOf(const ProfileReader& read, const QString& name);
    // Today's plan: the method of the weekday, whether today's backup was made (the stamp of
    // the last backup begins with today's date). nullopt: no plan today.
    struct Today {
        int method = -1;
        bool done = false;
    };
    static std::optional<Today> planFor(dao::Database& company, const ProfileReader& read, const QDate& today,
                                        const QString& companyFolder);
};

} // namespace fo::admin
