// What the record classes need from the program: the company database, the station's
// transactions, preferences, rights, messages, the event loop and their entry windows. Each empty
// slot does what the running program does; tests and the automation server fill their own.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace fo::dao {
class Database;
}
namespace fo::core {
class StationTransactions;
}

namespace fo::business {

class RecordWindow;

using RecordWindowFactory = std::function<std::shared_ptr<RecordWindow>(QObject* parent)>;

struct RecordServices {
    // Empty: the company database of the data helpers.
    std::function<std::shared_ptr<dao::Database>()> database;
    // Empty: the transactions of the program's station (none before the main window loads).
    std::function<core::StationTransactions*()> transactions;
    // Empty: the shared utilities' preferences.
    std::function<QString(const QString& id)> getPref;
    std::function<void(const QString& id, const QString& value)> putPref;
    // Empty: the rights of the logged-in user.
    std::function<bool(int option)> optionAccess;
    // Empty: the rights of the logged-in user (no task registered).
    std::function<bool(int right)> rightGranted;
    // Whether no exclusive task of another station stands in the way of the option now, whoever's
    // right it is. Empty: the station's task file.
    std::function<bool(int option)> taskAllowed;
    // Ends the task an operation registered by optionAccess or taskAllowed. Empty: the station's
    // task file.
    std::function<void(int option)> releaseTask;
    // Empty: the program's automation flag.
    std::function<bool()> automationServer;
    // Empty: ShowMessage of the error services (text, title, buttons; the 1-based button chosen).
    std::function<int(const QString& text, const QString& title, const QString& buttons)> showMessage;
    // Empty: one pass of the event loop and a short sleep.
    std::function<void()> yield;
    // Empty: 2 decimals, currency "E" (until the company record's settings are loaded).
    std::function<int()> companyDecimals;
    std::function<QString()> companyCurrency;
    // The refusal of a journal code, "" when it may be written. Empty: the bank and cash journals
    // of the open company (UnknownJournal).
    std::function<QString(const QString& code)> checkJournal;
    // Entry windows by name ("frmjournal", "FrmRglMaj", ...), registered by the window layers.
    std::map<QString, RecordWindowFactory> windows;

    std::shared_ptr<dao::Database> Database() const;
    core::StationTransactions* Transactions() const;
    QString GetPref(const QString& id) const;
    void PutPref(const QString& id, const QString& value) const;
    bool OptionAccess(int option) const;
    // False, with the refusal of a forbidden right shown, when the user may not use the right.
    bool CheckRight(int right) const;
    // The same without a word, for a class whose messages are off.
    bool RightGranted(int right) const;
    bool TaskAllowed(int option) const;
    void ReleaseTask(int option) const;
    static QString forbiddenText();
    bool AutomationServer() const;
    int ShowMessage(const QString& text, const QString& title, const QString& buttons = {}) const;
    void Yield() const;
    int CompanyDecimals() const;
    QString CompanyCurrency() const;
    QString CheckJournal(const QString& code) const;
    std::shared_ptr<RecordWindow> OpenWindow(const QString& name, QObject* parent) const;
};

RecordServices& recordServices();

// While it lives (and is on), the record services show nothing: the helpers a class calls with
// its messages off keep their texts for the class's reason.
class SilentMessages {
public:
    explicit SilentMessages(bool on);
    ~SilentMessages();
    SilentMessages(const SilentMessages&) = delete;
    SilentMessages& operator=(const SilentMessages&) = delete;

private:
    bool m_on;
    std::function<int(const QString&, const QString&, const QString&)> m_kept;
};

// The last error text of the program, which the record classes set when they refuse a write.
QString& lastErrorText();

// Raised while a record class yields to the event loop waiting for its window, so that other
// code can tell that a wait loop is running.
int& recordWaitDepth();

} // namespace fo::business
