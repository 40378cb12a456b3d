// Opening list windows: by their definition, by a lookup code, as selection lists; the question
// that confirms an action on a list; the program's wiring of these services.
#pragma once

#include "core/windows/ListWindowProtocol.h"
#include "lists/ListQueryServices.h"

#include <QString>
#include <functional>

class QWidget;

namespace fo::lists {

class frmQELListe;

// The open list of the same type, table, buttons and owner (or owner name), if any.
frmQELListe* FindOpenList(const core::DefListe& list);

// Opens a new list window over parent; when the same list is open, asks whether to load another
// (or reuses it without asking with SansQuestion) and brings it forward: false then.
bool OpenListWindow(QWidget* parent, core::DefListe& list, int forcedView = -1);

// Fills the company opening's hook that tells whether the user may change list views, and makes
// the open lists follow each opening of a company (ListsFollowCompanyOpened) and close with a
// company replaced (ListsCloseWithCompany).
void InstallListViewHooks();
// The lists of the company's database read it again when the same company was opened again (a
// restore, a backup's check of the folder); they close when another company was opened.
void ListsFollowCompanyOpened();
// The lists of the company's database close: the company was replaced under them.
void ListsCloseWithCompany();

// Opens the list of a code (core::RegisterListDefinition) as the main menu does: false when no
// subsystem defined the code.
bool OpenListByCode(QWidget* parent, const QString& code);
// A selection list: buttons "&Fermer" (Escape) and "&Valider" (Enter) in a row, the caller as owner.
bool OpenSelectionList(
    QWidget* caller, core::ListOwner* owner, const QString& code, bool singleSelection = false);

// "?#Confirmez-vous la ..." with "&Oui;-+&Non"; with execute and an action beginning with
// "suppr", deletes the marked rows (or the current one) once confirmed.
bool ConfirmListAction(frmQELListe& list, const QString& action, const QString& object, bool feminine,
    const QString& extra = {}, bool allRows = false, bool execute = false, int helpTopic = 0);

// Asks each parameter's value in the input box, one after another.
ParameterAsker InputBoxParameterAsker();

// Fills the list window services that lower subsystems call.
void InstallListServices();

// Once the main window is shown and the program waits for the user, makes the first list's drawing
// ready (ListDrawingWarmUp.h).
void PrepareListDrawingWhenIdle();

} // namespace fo::lists
