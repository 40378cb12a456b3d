// The registry of date-field pairs of the report windows and their period fields: a named period
// fills both dates, the pair gives its SQL condition, and each window has at most one period list.
#pragma once

#include <QPointer>
#include <QString>

class QLineEdit;
class QWidget;

namespace fo::business {

class PeriodStore;

struct PeriodFieldSet {
    QPointer<QLineEdit> from;
    QPointer<QLineEdit> to;
    QPointer<QLineEdit> period;
    QString code; // "DATEJMA" or "MA"
};

// Registers a pair of date fields (to may be none) with their period field (may be none), which
// becomes read-only and whose current name is evaluated at once.
void RegisterPeriodFields(const QString& code, QLineEdit* from, QLineEdit* to, QLineEdit* period);
// The set a date field belongs to; an empty set when none.
PeriodFieldSet PeriodFieldsOf(const QLineEdit* dateField);
// Fills the pair of the field from the named period; false when the name, its formula or its
// evaluation gives nothing (the dates stay).
bool EvalDateFormula(QLineEdit* dateField, const QString& name);
// A date changed by the user (the field has the focus, or the calendar wrote it) empties the
// period field of its set.
void ClearPeriodOnDateChange(QLineEdit* dateField, bool fromCalendar = false);
// Opens the period list of the window's active date field, or closes the one already open.
void ShowPeriodList(QWidget* window);
// The window lost the focus to another: its period list goes unless that one is the list, the
// formula editor or a message.
void ClosePeriodListOnDeactivate(QWidget* window, QWidget* nowActive);
// At unload: the window's period list and every entry of its fields are released.
void ReleasePeriodWindow(QWidget* window);
// The main window was minimised (true) or restored: the period lists hide and come back.
void ShowPeriodForm(bool minimised);
// The SQL condition of a pair of fields on Table.Field; swapped dates are written back.
QString PeriodSqlClause(QLineEdit* from, QLineEdit* to, const QString& table = {}, const QString& field = {});

// Writes a date into a field as it shows it ("mm/yy" for month fields, "dd/mm/yy" otherwise); an
// entry field keeps the date's century while its text is not retyped. Invalid: empty.
void SetFieldDate(QLineEdit* field, const QDate& date);
// The date a field holds (the first day of its month for month fields), invalid when none.
QDate FieldDate(const QLineEdit* field);

// The periods of the company database.
PeriodStore companyPeriodStore();

} // namespace fo::business
