// Checks made before an option starts: the user's right, the windows that block it, and the
// exclusive tasks and record reservations of the shared task file; refusals in French words.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace fo::core {
class MessageSink;
class TaskFile;
} // namespace fo::core

namespace fo::app {

class RightsTable;

class RightsTasks {
public:
    // Task numbers that are not rights.
    static constexpr int CompanyOpenTask = -1;
    static constexpr int LookupListTask = -2;

    RightsTasks(RightsTable& table, core::MessageSink& messages);

    // None: no coordination between stations (every task is granted).
    void setTaskFile(core::TaskFile* taskFile) { m_taskFile = taskFile; }
    core::TaskFile* taskFile() const { return m_taskFile; }
    // The Nom of a right in SysGroupe; "" when unknown.
    void setRightNames(std::function<QString(int right)> names) { m_names = std::move(names); }

    // Shows why the option may not start ("Droit d'accès" or "Accès refusé") and returns false.
    // conflicts: tab-separated patterns, "X " when empty.
    bool CheckOptionAccess(int n, const QString& conflicts = {});
    bool CheckTaskAllowed(int n, const QString& conflicts = {});
    // Shows the refusal of a forbidden right ("Droit d'accès") and returns false; registers no task.
    bool CheckRightGranted(int n);
    bool CheckTaskAllowed(int n, int conflict) { return CheckTaskAllowed(n, QString::number(conflict)); }
    void ReleaseTask(int n);

    // "" when the record is reserved for this station, else the refusal text (not shown).
    QString ReserveRecordTask(int type, qint64 id, const std::vector<int>& relatedTypes = {});
    void ReleaseRecordTask(int type, qint64 id);

    // The French explanation of a conflicting task entry.
    QString CheckProductSessions(const QString& entry) const;

    // "X " + n for an exclusive right, else n.
    QString taskText(int n) const;

    static QString forbiddenText();
    static QString notNowText();

private:
    void reportError(const std::exception& error, const QString& tag) const;

    RightsTable& m_table;
    core::MessageSink& m_messages;
    core::TaskFile* m_taskFile = nullptr;
    std::function<QString(int)> m_names;
};

} // namespace fo::app
