// The business subsystem's part of the program's set-up.
#include "BusinessInstall.h"

#include "FrmFiches.h"
#include "PeriodFields.h"
#include "RecordWindowHandle.h"
#include "frmCalendrier.h"
#include "frmjournal.h"
#include "app/company/CompanyHooks.h"
#include "app/preferences/ui/FrmPreference.h"
#include "app/preferences/ui/PreferenceWindowContext.h"
#include "app/rights/Rights.h"
#include "app/shared/SharedUtilityServices.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/MenuOptions.h"
#include "business/BusinessHelpers.h"
#include "link/LinkedAppAccess.h"
#include "business/ClsGroupe.h"
#include "business/ClsJournal.h"
#include "business/CompanyCalendar.h"
#include "business/LookupLists.h"
#include "business/RecordServices.h"
#include "core/state/ProgramState.h"
#include "core/ui/ShowMessage.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdSais.h"

#include <QPointer>

namespace fo::business {

namespace {

// Creates W without a parent and opens it from the parent when that is a widget, otherwise from
// the main window. A failed open whose window never became visible deletes the window later and
// returns no handle; a failed open that still showed the window gets a handle like a successful
// one.
template <typename W> std::shared_ptr<RecordWindow> openRecordWindow(QObject* parent)
{
    auto* window = new W(nullptr);
    auto* opener = qobject_cast<QWidget*>(parent);
    if (!core::OpenWindow(opener ? opener : core::WindowManager::instance().mainWindow(), window)) {
        if (!window->isVisible()) {
            window->deleteLater();
            return nullptr;
        }
    }
    // OpenWindow may leave the window hidden, so it is shown here before the handle wraps it.
    if (!window->isVisible())
        window->show();
    return std::make_shared<RecordWindowHandle<W>>(window);
}

// Opens the company calendar from the program state's company and data folders; on failure the
// error text returned by Ouvre follows the fixed message.
void openCalendar()
{
    const core::ProgramState& state = core::programState();
    QString error;
    if (!companyCalendar().Ouvre(state.companyFolder, state.dataFolder, &error))
        core::ShowMessage(QStringLiteral("!#Le calendrier de la société ne peut pas être ouvert.@") + error,
            QStringLiteral("Calendrier"));
}

// The calendar window is closed before the calendar itself is shut.
void closeCalendar()
{
    CloseCalendarWindow();
    companyCalendar().Ferme();
}

} // namespace

void InstallBusinessServices()
{
    // Each check builds a fresh ClsJournal and hands InitIdSaisi a copy of the code, the window
    // and the cash-journal flag; its result is the check's answer.
    app::sharedUtilityServices().checkJournalCode
        = [](const QString& code, bool cashJournal, QObject* window) {
              ClsJournal journal;
              QString typed = code;
              return journal.InitIdSaisi(typed, window, {}, cashJournal);
          };
    RegisterListOwner(QStringLiteral("LJOURN"), [] { return std::make_shared<RecordListOwner<ClsJournal>>(); });
    // Usual-bank lists are owned by a group record switched with SetTypeClsBu before the owner is
    // handed out.
    RegisterListOwner(QStringLiteral("LBQEUSU"), [] {
        auto owner = std::make_shared<RecordListOwner<ClsGroupe>>();
        owner->record().SetTypeClsBu();
        return owner;
    });
    RegisterLookupListDefinitions();
    // Lookup lists open only while app::CheckTaskAllowed(-2) holds.
    lookupListServices().lookupAllowed = [] { return app::CheckTaskAllowed(-2); };
    app::PreferenceWindowContext& preferences = app::preferenceWindowContext();
    preferences.optionListTexts = [](const QString& key) { return OptionListTexts(key); };
    preferences.showPreferenceLookup = [](const QString& lookup, app::FrmPreference* window) {
        // The guarded pointer drops the lookup's choice when the preferences window is gone by the
        // time the lookup answers.
        QPointer<app::FrmPreference> target(window);
        ShowPreferenceLookup(lookup, window, [target](const vb::Variant& id) {
            if (target)
                target->SetLookupChoice(id.toString());
        });
    };
    // The scripts' currency conversion takes the company's currency tables, as the reports' rubrics do.
    link::linkServices().convertAmount = [](vb::Currency amount, const vb::Variant& date, const QString& from,
                                             const QString& to, const QString& letter) {
        // Always gives an amount, never an empty optional; the fifth argument of ConvertAmount is
        // passed as std::nullopt.
        return std::optional(ConvertAmount(amount, date, from, to, std::nullopt, letter));
    };
    // Outside programs start through the window manager's launcher (tests put a recording one).
    businessHelperServices().launcher = [] { return core::WindowManager::instance().launcher(); };
    app::MenuOptions::instance().setItem({ QStringLiteral("Icone"), 13 }, [] { LaunchLinkedProgram(); });
    app::startupServices().linkedApplicationName = [] {
        const BusinessHelperServices& s = businessHelperServices();
        // The hook of the helper services wins when set; otherwise the linked-app state's
        // CodeAppMaitre is used, and an empty code gives an empty name rather than a title.
        const QString code
            = s.linkedApplicationCode ? s.linkedApplicationCode() : link::linkedAppState().CodeAppMaitre;
        return code.isEmpty() ? QString() : LinkedProgramTitle(code);
    };
}

// Registers the two factories under the names the record classes open them by; a later install
// under the same name replaces the earlier factory.
void InstallBusinessWindows(app::StartupServices& services, const MenuItemRegistrar& setItem)
{
    RecordServices& records = recordServices();
    records.windows[QStringLiteral("frmjournal")] = &openRecordWindow<frmjournal>;
    records.windows[QStringLiteral("FrmFiches")] = &openRecordWindow<FrmFiches>;

    // When the field belongs to a from/to pair, the calendar fills both ends; otherwise it fills
    // only this field.
    forms::StdSais::setDatePicker([](forms::StdSais* field) {
        const PeriodFieldSet set = PeriodFieldsOf(field);
        if (set.from && set.to)
            PopupCalendrier(field->window(), set.from, set.to);
        else
            PopupCalendrier(field->window(), field, nullptr);
    });

    app::CompanyHooks& hooks = app::companyHooks();
    hooks.openCalendar = &openCalendar;
    hooks.closeCalendar = &closeCalendar;
    hooks.showCalendarAlarms = &AfficheAlarmes;
    services.hidePeriodWindow = [] { ShowPeriodForm(true); };

    // With the default empty registrar the calendar icon is not registered at all.
    if (setItem)
        setItem(QStringLiteral("Icone"), 14, [] { PopupCalendrier(nullptr, nullptr, nullptr); });
}

// Names compare case-insensitively, so "ljourn" also gives a journal; any other type gives
// nullptr. The usual-bank owner is switched with SetTypeClsBu, as in the list-owner registration
// above.
std::unique_ptr<RecordClass> CreateListOwner(const QString& listType)
{
    if (listType.compare(QLatin1String("LJOURN"), Qt::CaseInsensitive) == 0)
        return std::make_unique<ClsJournal>();
    if (listType.compare(QLatin1String("LBQEUSU"), Qt::CaseInsensitive) == 0) {
        auto bank = std::make_unique<ClsGroupe>();
        bank->SetTypeClsBu();
        return bank;
    }
    return nullptr;
}

} // namespace fo::business
