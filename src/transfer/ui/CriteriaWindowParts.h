// What the transfer window and the journal edition window share: the dates and bank/cash rows of
// their criteria, the guard of their actions and their closing.
#pragma once

#include "core/ui/FormGrid.h"

#include <functional>

namespace fo::report {
struct EditionFilterContext;
}

namespace fo::transfer {

// Rows 0 and 1: the entry dates (fields 0 and 1, period name 2) and the bank/cash criterion
// (field 3, "Tout" at first), with their captions 0 and 3.
void AddDateAndBankRows(QWidget* window, QGridLayout* form, forms::StdLabel** texte, forms::StdSais** saisie,
    const QString& bankCaption);
// The dates as a period pair; typing a date forgets the period's name.
void ConnectPeriodFields(QWidget* window, forms::StdSais** saisie);
// The dates and the bank/cash criterion as the run will read them: a field whose text it cannot
// read (F2 pressed without leaving it) is reported, takes the focus, and the run does not start,
// since an unreadable date or criterion would be read as no bound at all.
bool CriteriaFieldsReadable(forms::StdSais** saisie);
// Runs an action; a trapped error is reported and, on its answer, closes the window.
void RunGuarded(QWidget* window, const std::function<void()>& action);
// The closing: position, filter, period window and status line.
void ReleaseCriteriaWindow(QWidget* window, report::EditionFilterContext& context);

} // namespace fo::transfer
