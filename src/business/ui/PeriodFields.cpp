// Registry of period field sets.
#include "PeriodFields.h"

#include "FrmPeriode.h"
#include "business/DatePeriods.h"
#include "business/RecordServices.h"
#include "core/data/ValueHelpers.h"
#include "core/ui/ShowMessage.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"

#include <QApplication>
#include <QLineEdit>
#include <vector>

namespace fo::business {

namespace {

// One window's period list; both members are QPointers, so they turn null when the window or the
// list is destroyed, which is how forgetDead and ShowPeriodList tell a live entry from a gone one.
struct WindowEntry {
    QPointer<QWidget> window;
    QPointer<FrmPeriode> list;
};

// Function-local static, built on first use; RegisterPeriodFields adds two entries per pair, one
// keyed by each date field in `from`, and the order of entries matters to EvalDateFormula.
std::vector<PeriodFieldSet>& fieldEntries()
{
    static std::vector<PeriodFieldSet> entries;
    return entries;
}

// At most one entry per window, added only by windowEntry with create set.
std::vector<WindowEntry>& windowEntries()
{
    static std::vector<WindowEntry> entries;
    return entries;
}

// Only a StdSais whose date parts are "MA" (any case) counts as a month field; a plain QLineEdit
// never does.
bool isMonthField(const QLineEdit* field)
{
    const auto* sais = qobject_cast<const forms::StdSais*>(field);
    return sais && sais->entryFormat().dateParts.compare(QLatin1String("MA"), Qt::CaseInsensitive) == 0;
}

// The end may stay open when the field is not a StdSais or its entry format does not require a
// value; EvalFormula receives this flag.
bool openEndAllowed(const QLineEdit* field)
{
    const auto* sais = qobject_cast<const forms::StdSais*>(field);
    return !sais || !sais->entryFormat().required;
}

// An invalid date gives empty text, which clears the field. For 5 March 2024 a month field gets
// "03/24" and any other field "05/03/24".
QString dateText(const QLineEdit* field, const QDate& d)
{
    if (!d.isValid())
        return {};
    return d.toString(isMonthField(field) ? QStringLiteral("MM/yy") : QStringLiteral("dd/MM/yy"));
}

// Removes entries whose key field or window was destroyed; every lookup calls it first, so the
// pointers it hands out refer to live widgets.
void forgetDead()
{
    auto& f = fieldEntries();
    f.erase(std::remove_if(f.begin(), f.end(), [](const PeriodFieldSet& s) { return !s.from; }), f.end());
    auto& w = windowEntries();
    w.erase(std::remove_if(w.begin(), w.end(), [](const WindowEntry& e) { return !e.window; }), w.end());
}

// The returned pointer points into the vector and stays valid only until the next push_back or
// erase on it, so callers use it at once.
WindowEntry* windowEntry(QWidget* window, bool create)
{
    forgetDead();
    for (WindowEntry& e : windowEntries())
        if (e.window == window)
            return &e;
    if (!create)
        return nullptr;
    windowEntries().push_back({ window, nullptr });
    return &windowEntries().back();
}

} // namespace

// A new store on each call, over the record services' database and transactions.
PeriodStore companyPeriodStore()
{
    return PeriodStore(recordServices().Database(), recordServices().Transactions());
}

void RegisterPeriodFields(const QString& code, QLineEdit* from, QLineEdit* to, QLineEdit* period)
{
    // A set without its first field is never registered.
    if (!from)
        return;
    forgetDead();
    PeriodStore store = companyPeriodStore();
    // A failure to create the period table does not stop registration; later lookups that throw
    // are then treated as "no such period".
    try {
        store.EnsurePeriodTable();
    } catch (...) {
    }
    // The reversed second entry lets PeriodFieldsOf find the set from either field; from and to
    // are swapped in it.
    fieldEntries().push_back({ from, to, period, code });
    if (to)
        fieldEntries().push_back({ to, from, period, code });
    // The period field only displays the name; a name already present fills the dates right away.
    if (period) {
        period->setReadOnly(true);
        period->setEnabled(false);
        if (!period->text().trimmed().isEmpty())
            EvalDateFormula(from, period->text().trimmed());
    }
}

PeriodFieldSet PeriodFieldsOf(const QLineEdit* dateField)
{
    forgetDead();
    for (const PeriodFieldSet& s : fieldEntries())
        if (s.from == dateField)
            return s;
    return {};
}

bool EvalDateFormula(QLineEdit* dateField, const QString& name)
{
    const PeriodFieldSet set = PeriodFieldsOf(dateField);
    if (!set.from || name.trimmed().isEmpty())
        return false;
    std::optional<PeriodStore::Period> period;
    try {
        period = companyPeriodStore().find(set.code, name.trimmed());
    } catch (...) {
        period.reset(); // an unreadable list holds no period either
    }
    // The default period name resolves even when the store does not hold it, using the default
    // formula with order 0.
    if (!period && name.trimmed().compare(DefaultPeriodName, Qt::CaseInsensitive) == 0)
        period = PeriodStore::Period { DefaultPeriodName, DefaultPeriodFormula, 0 };
    if (!period) {
        // Empty dates would select every date without a word.
        if (set.period)
            set.period->clear();
        core::ShowMessage(MissingPeriodText(name.trimmed()), QStringLiteral("Date"));
        return false;
    }
    // An empty formula gives false silently: dates and period text stay as they were.
    if (period->formula.trimmed().isEmpty())
        return false;
    // The formula is evaluated against today's date from vb::currentClock.
    const FormulaDates dates = EvalFormula(period->formula, vb::currentClock().now().date(), openEndAllowed(set.from));
    if (!dates.ok) {
        if (!dates.message.isEmpty())
            core::ShowMessage(dates.message, dates.title);
        return false;
    }
    // The field registered first (the "from" field of the pair) receives the start.
    QLineEdit* first = set.from;
    QLineEdit* second = set.to;
    // Registering (A, B) stores [A→B, B→A]. Called with B: first is B, second is A; the loop meets
    // A→B, whose from equals second, so they swap and A gets the start. Called with A: the same
    // entry matches first and the loop stops without swapping.
    if (second) {
        for (const PeriodFieldSet& s : fieldEntries()) {
            if (s.from == second) {
                std::swap(first, second);
                break;
            }
            if (s.from == first)
                break;
        }
    }
    SetFieldDate(first, dates.start);
    if (second)
        SetFieldDate(second, dates.end);
    // The period field receives the name returned by the store, or the default name.
    if (set.period)
        set.period->setText(period->name);
    return true;
}

void ClearPeriodOnDateChange(QLineEdit* dateField, bool fromCalendar)
{
    const PeriodFieldSet set = PeriodFieldsOf(dateField);
    // A set without a period field has nothing to clear.
    if (!set.period)
        return;
    // The field is its window's active control: the change is the user's.
    if (fromCalendar || dateField->window()->focusWidget() == dateField)
        set.period->clear();
}

void ShowPeriodList(QWidget* window)
{
    if (!window)
        return;
    // The entry is created here if needed, so the new list can be recorded in it.
    WindowEntry* entry = windowEntry(window, true);
    // F4 again closes the list it opened; one closed by the user is opened again.
    if (entry->list && entry->list->isVisible()) {
        entry->list->close();
        entry->list = nullptr;
        return;
    }
    // A focus widget that is no QLineEdit gives null, and no live entry has a null field, so the
    // fallback search below runs.
    auto* active = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    PeriodFieldSet set = PeriodFieldsOf(active);
    if (!set.from) {
        // The window's first registered set when the focus is elsewhere.
        for (const PeriodFieldSet& s : fieldEntries())
            if (s.from && (s.from->window() == window || window->isAncestorOf(s.from))) {
                set = s;
                break;
            }
    }
    if (!set.from)
        return;
    // The list is parented to the window and remembered in its entry, so the next call closes it
    // instead of opening another.
    auto* list = new FrmPeriode(window);
    entry->list = list;
    list->Affiche(set.from, set.to, set.period, set.code);
}

void ClosePeriodListOnDeactivate(QWidget* window, QWidget* nowActive)
{
    WindowEntry* entry = windowEntry(window, false);
    // Nothing to close when the window has no list, or when the focus moved into the list itself.
    if (!entry || !entry->list || nowActive == entry->list)
        return;
    // The formula editor, found by its object name, and a message box opened from the list both
    // leave it open.
    if (nowActive && (nowActive->objectName() == QLatin1String("FrmPeriodeParam") || core::IsMessageShowing()))
        return;
    entry->list->close();
    entry->list = nullptr;
}

void ReleasePeriodWindow(QWidget* window)
{
    // Clearing the window pointer lets forgetDead drop the entry.
    if (WindowEntry* entry = windowEntry(window, false)) {
        if (entry->list)
            entry->list->close();
        entry->window = nullptr;
    }
    auto& f = fieldEntries();
    // Removes both entries of every pair whose first field lies in the window, together with the
    // dead ones.
    f.erase(std::remove_if(f.begin(), f.end(), [window](const PeriodFieldSet& s) { return !s.from || s.from->window() == window; }),
        f.end());
    forgetDead();
}

// Every open list of every window is hidden or shown together.
void ShowPeriodForm(bool minimised)
{
    forgetDead();
    for (WindowEntry& e : windowEntries())
        if (e.list)
            e.list->setVisible(!minimised);
}

void SetFieldDate(QLineEdit* field, const QDate& date)
{
    if (!field)
        return;
    // A date-typed StdSais receives a Variant date, keeping the full year, or a null Variant for
    // an invalid date; any other field receives text from dateText.
    auto* sais = qobject_cast<forms::StdSais*>(field);
    if (sais && sais->entryFormat().type == forms::EntryType::Date)
        sais->setValue(date.isValid() ? vb::Variant(vb::fromQDate(date)) : vb::Variant::null());
    else
        field->setText(dateText(field, date));
}

QDate FieldDate(const QLineEdit* field)
{
    // An empty field gives an invalid date before any parsing.
    if (!field || field->text().trimmed().isEmpty())
        return {};
    const auto* sais = qobject_cast<const forms::StdSais*>(field);
    if (sais && sais->entryFormat().type == forms::EntryType::Date) {
        const vb::Variant v = sais->value();
        if (!v.isDate())
            return {};
        const QDate d = vb::toQDate(v.dateValue());
        // Month fields are brought to the first day: 17/03/2024 becomes 01/03/2024.
        return isMonthField(field) ? QDate(d.year(), d.month(), 1) : d;
    }
    const QString text = field->text().trimmed();
    // For text fields a month text "03/24" is prefixed to "01/03/24" before FixDateCentury; a text
    // that does not parse gives an invalid date.
    const vb::Variant v = core::FixDateCentury(vb::Variant(isMonthField(field) ? QStringLiteral("01/") + text : text));
    return v.isDate() ? vb::toQDate(v.dateValue()) : QDate();
}

QString PeriodSqlClause(QLineEdit* from, QLineEdit* to, const QString& table, const QString& field)
{
    // The dates go over with their century: the fields show only two digits of it.
    auto fullText = [](const QLineEdit* f) {
        if (!f)
            return QString();
        const QDate d = FieldDate(f);
        if (!d.isValid())
            return f->text();
        return d.toString(isMonthField(f) ? QStringLiteral("MM/yyyy") : QStringLiteral("dd/MM/yyyy"));
    };
    // Dates are sent with four-digit years; a field whose date is invalid passes its raw text.
    const QString fromBefore = fullText(from);
    const QString toBefore = fullText(to);
    QString fromText = fromBefore;
    QString toText = toBefore;
    const QString column = table.isEmpty() ? field : table + QLatin1Char('.') + field;
    const QString clause = PeriodSqlClause(fromText, isMonthField(from), toText, isMonthField(to), column);
    // A fromText changed by the overload is handled as swapped dates: the two fields exchange
    // their contents.
    if (from && to && fromText != fromBefore) {
        const QDate start = FieldDate(to);
        const QDate end = FieldDate(from);
        const QString startText = to->text();
        const QString endText = from->text();
        // With both dates valid each field is rewritten in its own format through SetFieldDate;
        // otherwise the raw texts are exchanged as they are.
        if (start.isValid() && end.isValid()) {
            SetFieldDate(from, start);
            SetFieldDate(to, end);
        } else {
            from->setText(startText);
            to->setText(endText);
        }
    }
    return clause;
}

} // namespace fo::business
