// The anomaly list seam.
#include "remittance/ui/AnomalyList.h"

#include "core/ui/ShowMessage.h"

namespace fo::remittance {

namespace {
// The one window callback for the whole program, created empty on first use; it stays empty until
// setAnomalyListWindow fills it.
AnomalyListWindow& installed()
{
    static AnomalyListWindow window;
    return window;
}
} // namespace

void setAnomalyListWindow(AnomalyListWindow window)
{
    // A later call replaces the window put in earlier, and an empty function turns the fallback
    // message back on.
    installed() = std::move(window);
}

void ShowAnomalies(QWidget* owner, const QString& caption, const QStringList& lines)
{
    if (installed()) {
        installed()(owner, caption, lines);
        return;
    }
    // No window is installed, so the lines are joined with '@' after a fixed heading and shown as
    // one message under the caption.
    core::ShowMessage(QStringLiteral("!#Liste des anomalies@") + lines.join(QLatin1Char('@')), caption);
}

} // namespace fo::remittance
