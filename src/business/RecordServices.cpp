// Defaults of the record classes' services.
#include "RecordServices.h"

#include "RecordCodes.h"
#include "RecordWindow.h"
#include "app/rights/Rights.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/state/AppState.h"
#include "core/data/DataAccess.h"
#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationServices.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace fo::business {

// One instance serves the whole program. Each member function uses its std::function when one is
// set, else the program's default.
RecordServices& recordServices()
{
    static RecordServices services;
    return services;
}

// Swaps in a message function that shows nothing and returns 0 for every call, keeping the
// previous one. The destructor puts it back, so nested objects restore in reverse order. Under it
// confirmReplace gets 0, not 1, and refuses the replace.
SilentMessages::SilentMessages(bool on)
    : m_on(on)
{
    if (m_on)
        m_kept = std::exchange(recordServices().showMessage, [](const QString&, const QString&, const QString&) { return 0; });
}

SilentMessages::~SilentMessages()
{
    if (m_on)
        recordServices().showMessage = std::move(m_kept);
}

// Shared by every record class: keepRefusedWriteReason copies its reason here.
QString& lastErrorText()
{
    static QString text;
    return text;
}

// Raised by Affiche only around its Yield, so it counts the entry windows waiting at once.
int& recordWaitDepth()
{
    static int depth = 0;
    return depth;
}

std::shared_ptr<dao::Database> RecordServices::Database() const
{
    return database ? database() : core::dataAccessSettings().companyDatabase;
}

core::StationTransactions* RecordServices::Transactions() const
{
    if (transactions)
        return transactions();
    core::StationServices* station = core::programState().stationServices;
    return station ? &station->transactions() : nullptr;
}

QString RecordServices::GetPref(const QString& id) const
{
    return getPref ? getPref(id) : app::sharedUtilityServices().GetPref(id);
}

void RecordServices::PutPref(const QString& id, const QString& value) const
{
    if (putPref)
        putPref(id, value);
    else
        app::sharedUtilityServices().PutPref(id, value);
}

bool RecordServices::OptionAccess(int option) const
{
    return optionAccess ? optionAccess(option) : app::CheckOptionAccess(option);
}

// Unlike RightGranted, a refusal shows the forbidden text titled "Droit d'accès".
bool RecordServices::CheckRight(int right) const
{
    if (RightGranted(right))
        return true;
    ShowMessage(forbiddenText(), QStringLiteral("Droit d'accès"));
    return false;
}

bool RecordServices::RightGranted(int right) const
{
    return rightGranted ? rightGranted(right) : app::RightGranted(right);
}

bool RecordServices::TaskAllowed(int option) const
{
    return taskAllowed ? taskAllowed(option) : app::CheckTaskAllowed(option);
}

void RecordServices::ReleaseTask(int option) const
{
    if (releaseTask)
        releaseTask(option);
    else
        app::ReleaseTask(option);
}

QString RecordServices::forbiddenText()
{
    return app::RightsTasks::forbiddenText();
}

bool RecordServices::AutomationServer() const
{
    return automationServer ? automationServer() : core::appState().automationServer;
}

int RecordServices::ShowMessage(const QString& text, const QString& title, const QString& buttons) const
{
    return showMessage ? showMessage(text, title, buttons)
                       : core::errorServices().ShowMessage(text, title, buttons);
}

void RecordServices::Yield() const
{
    if (yield) {
        yield();
        return;
    }
    // The default handles events for at most 20 ms, then sleeps 5 ms, so the wait loop in Affiche
    // does not run continuously.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
}

int RecordServices::CompanyDecimals() const
{
    // Without a setting, 2 decimals and currency "E".
    return companyDecimals ? companyDecimals() : 2;
}

QString RecordServices::CompanyCurrency() const
{
    return companyCurrency ? companyCurrency() : QStringLiteral("E");
}

QString RecordServices::CheckJournal(const QString& code) const
{
    return checkJournal ? checkJournal(code) : UnknownJournal(code);
}

std::shared_ptr<RecordWindow> RecordServices::OpenWindow(const QString& name, QObject* parent) const
{
    auto it = windows.find(name);
    // An unregistered name, or a name with an empty factory, gives null, which makes Affiche
    // return without a window.
    return it == windows.end() || !it->second ? nullptr : it->second(parent);
}

} // namespace fo::business
