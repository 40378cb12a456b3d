// Wiring of the receivables windows.
#include "ReceivablesInstall.h"

#include "FrmRglMaj.h"
#include "business/RecordServices.h"
#include "core/ui/WindowManager.h"
#include "receivables/PointageAuto.h"

namespace fo::receivables {

void InstallReceivablesWindows()
{
    InstallReceivablesServices();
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
