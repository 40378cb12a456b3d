// Rights of a window when the window manager shows it and when it closes.
#include "app/rights/ui/RightsWindowHook.h"

#include "app/rights/Rights.h"
#include "app/rights/RightsKeyedWindow.h"
#include "core/ui/WindowManager.h"
#include "platform/forms/StdBout.h"

#include <QDialog>
#include <QWidget>
#include <algorithm>

namespace fo::app {

QString RightsWindowHook::windowKey(const QWidget* window)
{
    // A RightsKeyedWindow's own key takes precedence; any other window is known by its object
    // name.
    if (const auto* keyed = dynamic_cast<const RightsKeyedWindow*>(window))
        return keyed->rightsKey();
    return window->objectName();
}

bool RightsWindowHook::isModalDialog(const QWidget* window)
{
    // Either a QDialog or any window given a modality counts. frmDroitsEss is a QWidget made
    // application-modal before opening, so it counts.
    return qobject_cast<const QDialog*>(window) || window->windowModality() != Qt::NonModal;
}

void RightsWindowHook::GateButtons(QWidget* window, const QString& key)
{
    for (auto* button : window->findChildren<forms::StdBout*>(QStringLiteral("Bouton"))) {
        // A negative index leaves the button alone. Buttons are only ever disabled here, never
        // re-enabled.
        const int index = core::boutonIndex(button);
        if (index >= 0 && !ListButtonAllowed(key, index))
            button->setEnabled(false);
    }
}

void RightsWindowHook::ApplyWindowRights(QWidget* window)
{
    if (!window)
        return;
    // Shown again without having closed: its rights are still applied.
    const auto it = std::find_if(
        m_applied.begin(), m_applied.end(), [window](const Applied& a) { return a.window == window; });
    if (it != m_applied.end())
        return;
    const auto* keyed = dynamic_cast<const RightsKeyedWindow*>(window);
    // child is the reverse of isModalDialog. list is true only for a RightsKeyedWindow that
    // reports itself as a list window.
    Applied applied { window, windowKey(window), !isModalDialog(window), keyed && keyed->isListWindow(), {} };
    // A window deleted without WindowClosed still gives its options back.
    applied.destroyed = QObject::connect(window, &QObject::destroyed, [this, window] { release(window); });
    m_applied.push_back(applied);
    // Recorded before applying, so the destroyed handler and ReleaseWindowRights can always find
    // the window to undo it.
    app::ApplyWindowRights(applied.key, applied.child, true, applied.list);
    GateButtons(window, applied.key);
}

void RightsWindowHook::ReleaseWindowRights(QWidget* window)
{
    release(window);
}

void RightsWindowHook::release(const QObject* window)
{
    const auto it = std::find_if(
        m_applied.begin(), m_applied.end(), [window](const Applied& a) { return a.window == window; });
    if (it == m_applied.end())
        return;
    // Copied before erase, because the iterator is invalid afterwards. The disconnect stops a
    // later destroyed signal from releasing a second time. Closing reuses the opening's key, child
    // and list so the counts stay balanced.
    const Applied applied = *it;
    m_applied.erase(it);
    QObject::disconnect(applied.destroyed);
    app::ApplyWindowRights(applied.key, applied.child, false, applied.list);
}

} // namespace fo::app
