// The rights applied by the window manager: blocking counts, locked menus and gated buttons.
#pragma once

#include "core/ui/WindowServices.h"

#include <QObject>
#include <QString>
#include <vector>

namespace fo::app {

class RightsWindowHook final : public core::WindowRightsHook {
public:
    void ApplyWindowRights(QWidget* window) override;
    void ReleaseWindowRights(QWidget* window) override;

    // Its name, or the key a RightsKeyedWindow gives.
    static QString windowKey(const QWidget* window);
    // A modal dialog only locks the main menus; every other window is a child of the main window.
    static bool isModalDialog(const QWidget* window);
    // Disables the window's "Bouton" buttons whose list-button right is forbidden.
    static void GateButtons(QWidget* window, const QString& key);

private:
    struct Applied {
        const QObject* window = nullptr; // identity only: it may be gone
        QString key;
        bool child = true;
        bool list = false;
        QMetaObject::Connection destroyed;
    };
    void release(const QObject* window);
    std::vector<Applied> m_applied;
};

} // namespace fo::app
