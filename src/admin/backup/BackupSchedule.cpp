// The backup planning table and the methods of the application profile.
#include "admin/backup/BackupSchedule.h"

#include "admin/backup/BackupEngine.h"
#include "business/RecordTransaction.h"
#include "platform/dao/TransactionScope.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace fo::admin {

namespace {

// Field names of the weekdays in the order QDate::dayOfWeek() counts them from 1 (Monday) to 7:
// planFor reads index dayOfWeek() - 1, and writeDays uses the index i for both the typed list and
// the field.
const char* const dayFields[] = {"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};

// Required but allowed to be empty, with a default expression for new rows, so a day field holds
// text and is never null.
dao::Field textField(const QString& name, int size)
{
    dao::Field f(name, dao::dbText, size);
    f.Required = true;
    f.AllowZeroLength = true;
    f.DefaultValue = QStringLiteral("\"\"");
    return f;
}

// Defaut defaults to 0, the standard method. Each day field is 30 characters long, which matches
// the left(30) cut in writeDays and NameLength in the method store.
dao::TableDef scheduleTable()
{
    dao::TableDef t;
    t.Name = BackupSchedule::tableName();
    dao::Field defaut(QStringLiteral("Defaut"), dao::dbInteger);
    defaut.Required = true;
    defaut.DefaultValue = QStringLiteral("0");
    t.Fields.push_back(defaut);
    t.Fields.push_back(textField(QStringLiteral("Unite"), 50));
    for (const char* day : dayFields)
        t.Fields.push_back(textField(QLatin1String(day), 30));
    dao::Index jour;
    jour.Name = QStringLiteral("Jour");
    jour.Fields = {{QStringLiteral("Defaut"), false}};
    t.Indexes.push_back(jour);
    return t;
}

} // namespace

// A table that has a field "Jour" is deleted with its rows and then made anew by the
// appendTableDef below. Any other table only gets "Dimanche" when it lacks it. Exceptions are
// swallowed, so a failure here leaves the table as it was.
void BackupSchedule::EnsureBackupScheduleTable(dao::Database& company)
{
    try {
        if (company.tableExists(tableName())) {
            const dao::TableDef& t = company.tableDef(tableName());
            if (t.field(QStringLiteral("Jour"))) {
                company.deleteTableDef(tableName());
            } else {
                if (!t.field(QStringLiteral("Dimanche")))
                    company.appendField(tableName(), textField(QStringLiteral("Dimanche"), 30));
                return;
            }
        }
        company.appendTableDef(scheduleTable());
    } catch (const std::exception&) {
    }
}

std::optional<BackupDefaults> BackupSchedule::read(dao::Database& company)
{
    if (!company.tableExists(tableName()))
        return std::nullopt;
    // Only the first row counts. A missing table or an empty table both give nullopt.
    auto rs = company.OpenRecordset(tableName(), dao::dbOpenSnapshot);
    if (rs->isEOF())
        return std::nullopt;
    BackupDefaults d;
    d.defaut = int(rs->value(QStringLiteral("Defaut")).toLong());
    d.unite = rs->value(QStringLiteral("Unite")).toString();
    for (const char* day : dayFields)
        d.days << rs->value(QLatin1String(day)).toString();
    return d;
}

bool BackupSchedule::writeDefaults(dao::Database& company, int defaut, const QString& unite,
                                   core::StationTransactions* lock)
{
    try {
        // The table is read again under the lock: two stations never both add the first row.
        std::optional<business::RecordTransaction> station;
        std::optional<dao::TransactionScope> local;
        // With a station lock, a transaction that fails to begin returns false before the table is
        // opened. Without a lock, the writes go through a scope on the database's workspace.
        if (lock) {
            station.emplace(lock);
            if (!station->begun())
                return false;
        } else {
            local.emplace(company.workspace());
        }
        auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
        if (rs->isEOF())
            rs->AddNew();
        else
            rs->Edit();
        // Defaut is stored as a 16-bit integer, and Unite is cut to the 50 characters of its
        // field.
        rs->setValue(QStringLiteral("Defaut"), vb::Variant(int16_t(defaut)));
        rs->setValue(QStringLiteral("Unite"), vb::Variant(unite.left(50)));
        rs->Update();
        // The local scope's commit gives no result, so success here only means it did not throw.
        if (!station) {
            local->commit();
            return true;
        }
        return station->commit();
    } catch (const std::exception&) {
        return false;
    }
}

// Each day is merged three ways: the value read earlier, the value typed and the value stored now.
// For example, if Monday was read as "A", is typed as "B" and is now stored as "C", the result is
// Changed and nothing is written. If it is stored as "B", "B" is written again.
BackupSchedule::DaysOutcome BackupSchedule::writeDays(dao::Database& company, core::StationTransactions* lock,
                                                      const std::optional<QStringList>& read, const QStringList& days)
{
    try {
        std::optional<business::RecordTransaction> station;
        std::optional<dao::TransactionScope> local;
        if (lock) {
            station.emplace(lock);
            if (!station->begun())
                return DaysOutcome::Failed;
        } else {
            local.emplace(company.workspace());
        }
        auto rs = company.OpenRecordset(tableName(), dao::dbOpenTable);
        const bool noRow = rs->isEOF();
        std::vector<std::pair<int, QString>> changes;
        for (int i = 0; i < 7; ++i) {
            const QString typed = days.value(i).trimmed().left(30);
            // With no row read, before is empty, so every non-empty typed day counts as a change.
            // With no row stored, stored is empty as well and equals before.
            const QString before = read ? read->value(i).trimmed() : QString();
            // An untouched day is skipped even when another station has changed it, so its stored
            // value stays.
            if (typed == before)
                continue;
            const QString stored = noRow ? QString() : rs->value(QLatin1String(dayFields[i])).toString().trimmed();
            if (stored != before && stored != typed)
                return DaysOutcome::Changed;
            changes.emplace_back(i, typed);
        }
        // Nothing differs: the result is Written although nothing was written or committed.
        if (changes.empty())
            return DaysOutcome::Written;
        if (noRow)
            rs->AddNew();
        else
            rs->Edit();
        for (const auto& [i, typed] : changes)
            rs->setValue(QLatin1String(dayFields[i]), vb::Variant(typed));
        rs->Update();
        if (!station) {
            local->commit();
            return DaysOutcome::Written;
        }
        return station->commit() ? DaysOutcome::Written : DaysOutcome::Failed;
    } catch (const std::exception&) {
        return DaysOutcome::Failed;
    }
}

// An empty reader gives an empty list. All 99 sections are read, and a section with an empty "Nom"
// is skipped without ending the scan.
std::vector<std::pair<int, QString>> BackupSchedule::methods(const ProfileReader& read)
{
    std::vector<std::pair<int, QString>> out;
    if (!read)
        return out;
    for (int n = 0; n < MethodSections; ++n) {
        const QString name = read(QStringLiteral("Méthode ") + QString::number(n), QStringLiteral("Nom"));
        if (!name.isEmpty())
            out.emplace_back(n, name);
    }
    return out;
}

// Names are compared exactly, without trimming, and the first match wins.
int BackupSchedule::sectionOf(const ProfileReader& read, const QString& name)
{
    for (const auto& [n, stored] : methods(read))
        if (stored == name)
            return n;
    return -1;
}

std::optional<BackupSchedule::Today> BackupSchedule::planFor(dao::Database& company, const ProfileReader& read, const QDate& today,
                                                             const QString& companyFolder)
{
    // Without a reader, the database is not read at all.
    const std::optional<BackupDefaults> d = read ? BackupSchedule::read(company) : std::nullopt;
    if (!d || d->days.size() != 7)
        return std::nullopt;
    const QString planned = d->days[today.dayOfWeek() - 1].trimmed();
    if (planned.isEmpty())
        return std::nullopt;
    // Both names are compared trimmed. A planned name that matches no method gives nullopt.
    for (const auto& [n, name] : methods(read))
        if (name.trimmed() == planned) {
            Today t;
            t.method = n;
            // Today counts as done when the stamp starts with today's date written as
            // day/month/four-digit year.
            t.done = BackupEngine::readBackupStamp(companyFolder).startsWith(today.toString(QStringLiteral("dd/MM/yyyy")));
            return t;
        }
    return std::nullopt;
}

} // namespace fo::admin
