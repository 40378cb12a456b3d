// Wires the journals, usual banks, calendar and periods into the services of the lower
// subsystems and the program's set-up.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace fo::app {
struct StartupServices;
}

namespace fo::business {

class RecordClass;

// Fills the shared utilities' journal-code check (InitIdSaisi of a journal object), makes
// ClsJournal the owner of "LJOURN", registers the lookup lists the main menu opens by code
// (LBQEUSU, LJOURN, REMI, LECHC, LECHF, LRGLC, LRGLF, EXPORT), the preferences window's macros
// and F4 lookups, and the icon of the linked program (Icone 13).
void InstallBusinessServices();

// How the set-up registers a main-window item: menu array name and index ("Icone", 14), and its
// handler (MenuOptions::setItem of the program's set-up).
using MenuItemRegistrar = std::function<void(const QString& menu, int index, std::function<void()> handler)>;

// The entry windows of the record classes ("frmjournal", "FrmFiches"), the date picker on F4 of
// every date field, the calendar's opening, closing and alarms with the company, the period
// lists hidden with the main window, and the calendar icon (Icone 14) through setItem.
void InstallBusinessWindows(app::StartupServices& services, const MenuItemRegistrar& setItem = {});

// The record class that owns a business list's buttons ("LJOURN" journals, "LBQEUSU" usual
// banks); none for another type. The list window calls its FromQELListe.
std::unique_ptr<RecordClass> CreateListOwner(const QString& listType);

} // namespace fo::business
