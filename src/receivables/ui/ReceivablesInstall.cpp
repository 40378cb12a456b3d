// Wiring of the receivables windows.
#include "ReceivablesInstall.h"

#include "FrmEchMaj.h"
#include "FrmRglMaj.h"
#include "FrmRglPEch.h"
#include "app/company/CompanyHooks.h"
#include "business/RecordServices.h"
#include "core/ui/WindowManager.h"
#include "link/LinkedAppAccess.h"
#include "link/ThirdParties.h"
#include "platform/vb/RuntimeError.h"
#include "receivables/ClsReg.h"
#include "receivables/PointageAuto.h"
#include "receivables/ReceivablesRules.h"
#include "receivables/Spreading.h"

#include <QApplication>

namespace fo::receivables {

namespace {

// The third party in the linked application of its letter. A letter without a map, or whose
// database is not open, cannot say: the code is then taken as typed.
bool findThirdParty(const QString& letter, const QString& typeTiers, const QString& code, const QString& account,
    ThirdPartyFound& found)
{
    link::DescTiers map;
    link::ReadThirdPartyRecord(letter, typeTiers, map);
    if (map.TableTiers.isEmpty())
        return true;
    try {
        if (!link::OpenSourceAppRecordset(letter, map.TableTiers))
            return true;
        std::unique_ptr<dao::Recordset> tiers;
        std::unique_ptr<dao::Recordset> adresse;
        if (!link::FindThirdParty(letter, typeTiers, code, account, map, tiers, adresse))
            return false;
        link::CopyThirdPartyValues(tiers.get(), adresse.get(), map);
    } catch (const vb::RuntimeError&) {
        return true;
    }
    const link::ValeursTiers& v = map.Valeurs;
    found.name = v.ValNom;
    found.compte = v.ValCompte;
    found.domi = v.ValDomiciliation;
    found.rib = { v.ValBanque, v.ValGuichet, v.ValCompteBqe, v.ValCleRib };
    return true;
}

// A payment prepared from a due date takes the bank details of its third party.
bool copyThirdPartyBankDetails(ClsReg& payment)
{
    const bool accounting = payment.vProvApp() == QLatin1String("C")
        || (payment.vCode().isEmpty() && !payment.vCompte().isEmpty());
    ThirdPartyFound party;
    if (!findThirdParty(accounting ? QStringLiteral("C") : payment.vProvApp(), payment.VTypeTiers(), payment.vCode(),
            payment.vCompte(), party)
        || party.name.isEmpty())
        return false;
    payment.setVDomi(party.domi);
    payment.setVRib(0, party.domi);
    for (int i = 0; i < 4; ++i)
        payment.setVRib(i + 1, party.rib[size_t(i)]);
    return true;
}

// A spreading or payment window still open when the company closes (the program quits) would
// write into its closed databases: they close first.
void closePaymentWindows()
{
    SpreadingSession::CloseAll();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* payment = qobject_cast<FrmRglMaj*>(w); payment && payment->isLoaded())
            payment->close();
}

} // namespace

void InstallReceivablesWindows()
{
    static const bool hooked = [] {
        app::CompanyHooks& hooks = app::companyHooks();
        auto unloaded = hooks.companyUnloaded;
        hooks.companyUnloaded = [unloaded] {
            closePaymentWindows();
            if (unloaded)
                unloaded();
        };
        return true;
    }();
    (void)hooked;
    InstallReceivablesServices();
    paymentEntryServices().findThirdParty = findThirdParty;
    receivablesServices().copyThirdPartyBankDetails = copyThirdPartyBankDetails;
    InstallSpreadingWindow();
    InstallDueDateWindow();
    business::recordServices().windows[QStringLiteral("FrmRglMaj")] = [](QObject* parent) {
        QWidget* opener = qobject_cast<QWidget*>(parent);
        auto* window = new FrmRglMaj(nullptr);
        if (!window->isLoaded()) {
            window->deleteLater();
            return std::shared_ptr<business::RecordWindow>();
        }
        core::OpenWindow(opener, window);
        return std::shared_ptr<business::RecordWindow>(
            window, [](business::RecordWindow* w) { static_cast<FrmRglMaj*>(w)->deleteLater(); });
    };
}

} // namespace fo::receivables
