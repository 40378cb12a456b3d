// What the start-up procedure and the main window take from their surroundings.
#pragma once
#include "app/startup/StartupServices.h"
#include "core/state/ApplicationInit.h"

#include <QSize>
#include <QString>
#include <functional>

namespace fo::core {
class DatabaseTransactions;
class MessageSink;
class StationWaiter;
} // namespace fo::core

namespace fo::win {
class Launcher;
}

namespace fo::app {

class frmMenu;

struct StartupEnvironment {
    // The subsystems' services; the program's own by default.
    StartupServices* services = &startupServices();
    // Outside programs (registration program, calculator); a real launcher when none is given.
    win::Launcher* launcher = nullptr;
    // The database transactions behind the cross-station ones; the engine's default workspace
    // when none is given.
    core::DatabaseTransactions* databaseTransactions = nullptr;
    // The waits for other stations and the station logic's messages; the program's own (the wait
    // dialog, the error services) when none is given.
    core::StationWaiter* stationWaiter = nullptr;
    core::MessageSink* stationMessages = nullptr;
    // The screen size in pixels; the primary screen when empty.
    std::function<QSize()> screenSize;
    // Milliseconds from any fixed origin (the splash's delay); a steady clock when empty.
    std::function<qint64()> clockMs;
    // Folder of the program file; the executable's folder when empty.
    QString programFolder;
    // The plain system message box (failed start, "Erreur Menu (FL) : "); a critical box when empty.
    std::function<void(const QString& text, const QString& title)> systemMessage;
    // Last changes to the initialisation's surroundings (disk space, locking check) before it runs.
    std::function<void(core::InitEnvironment&)> adjustInit;
    // How often the splash checks whether to close itself.
    int splashCheckMs = 250;
    // Called once before the first font is asked for (the splash's or the main window's first
    // measure); the fonts loaded beside the start are waited for there.
    std::function<void()> beforeFirstFont;
    // Told once, when the main window works with the opening done.
    std::function<void(frmMenu&)> working;
};

} // namespace fo::app
