// The operations of higher subsystems that the shared utilities call, filled in by their owners at
// start-up. Each empty slot does what the program does with nothing configured.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace fo::app {

struct SharedUtilityServices {
    // Report runtime: does the parameter database hold this set of the report type?
    // Empty: no parameter database, no set exists.
    std::function<bool(const QString& reportType, qint64 number)> editionParamExists;
    // Journals: InitIdSaisi of a new journal object over the window, cash or bank journal.
    // Empty: no journal can be read, the code is refused with the journal's own message.
    std::function<bool(const QString& code, bool cashJournal, QObject* window)> checkJournalCode;
    // Company record: the number of decimals of amounts. Empty: 0 (no company settings loaded).
    std::function<int()> companyDecimals;
    // Company record: drop the attached work tables and the list views over them. Empty: nothing.
    std::function<void(bool all)> dropLinkedWorkTables;
    // Preferences of the open company. Empty: read through the start-up services, writes dropped.
    std::function<QString(const QString& id)> getPref;
    std::function<void(const QString& id, const QString& value)> putPref;
    // Windows: the hourglass pointer on or off. Empty: the error services' wait cursor when on,
    // nothing when off (no windows).
    std::function<void(bool on)> waitPointer;

    bool EditionParamExists(const QString& reportType, qint64 number) const;
    bool CheckJournalCode(const QString& code, bool cashJournal, QObject* window) const;
    int CompanyDecimals() const;
    void DropLinkedWorkTables(bool all) const;
    QString GetPref(const QString& id) const;
    void PutPref(const QString& id, const QString& value) const;
    void WaitPointer(bool on) const;
};

SharedUtilityServices& sharedUtilityServices();

} // namespace fo::app
