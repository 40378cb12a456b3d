// Rows, state and validation of the preferences window.
#include "app/preferences/PreferenceSheet.h"

#include "app/preferences/PreferenceCondition.h"
#include "app/preferences/PreferenceStore.h"

namespace fo::app {

// The store is held by reference and must outlive the sheet; an empty check lets every Tester
// value through.
PreferenceSheet::PreferenceSheet(
    PreferenceStore& store, bool interfaceRight, OptionListTexts optionListTexts, ValueCheck check)
    : m_store(store)
    , m_interfaceRight(interfaceRight)
    , m_optionListTexts(std::move(optionListTexts))
    , m_check(std::move(check))
{
}

// filter is used as given, in capitals as setSection keeps it. Example: "REMISE@STOCK" takes
// section "Stock" by the list; "REM" takes "Remise" by the prefix test, which uses the whole
// filter, "@" included.
bool PreferenceSheet::sectionMatches(const QString& filter, const QString& section)
{
    if (filter.isEmpty())
        return true;
    const QString upper = section.toUpper();
    // Whole names of the "@" list only, so that "REMISE" does not take a section "ISE".
    if (filter.split(u'@').contains(upper))
        return true;
    return upper.startsWith(filter);
}

// Example: "{MODEP};#F" gives key "{MODEP}", whose texts lose a leading "'" and get ";#F" back;
// with no callback the key stands as its own texts.
QString PreferenceSheet::cellFormat(const QString& format, const OptionListTexts& optionListTexts)
{
    if (!format.startsWith(u'{'))
        return format;
    const QString fixed = QStringLiteral(";#F");
    const qsizetype at = format.indexOf(fixed);
    const QString key = at < 0 ? format : format.left(at);
    QString texts = optionListTexts ? optionListTexts(key) : key;
    if (texts.startsWith(u'\''))
        texts.remove(0, 1);
    if (at >= 0)
        texts += fixed;
    return texts;
}

// Example: " 1,5 " reads as 1.5 and shows as "1,5"; "abc" gives "0"; 15 significant digits in "g"
// form can give "1e+20".
QString PreferenceSheet::numberText(const QString& value)
{
    QString t = value.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok)
        return QStringLiteral("0");
    return QString::number(d, 'g', 15).replace(u'.', u',');
}

void PreferenceSheet::fill()
{
    // A later setSection does not refilter rows already filled.
    if (m_filled)
        return;
    m_filled = true;
    m_rows.clear();
    for (auto& d : m_store.definitions()) {
        if (d.visible == 0 || !sectionMatches(m_section, d.section))
            continue;
        PreferenceRow row;
        row.definition = d;
        row.perStation = d.perStation();
        // Never a row the catalogue marks unchangeable; without right 2 only the workstation's own.
        row.editable = d.modifiable != 0 && (m_interfaceRight || d.perStation());
        row.format = cellFormat(d.format, m_optionListTexts);
        row.entryType = d.entryType();
        row.lookup = d.recherche;
        // A title row reads no value, so it never counts as changed.
        if (!d.id.isEmpty()) {
            // readValue may store the default when nothing is stored, so filling can write the
            // values file; row.readValue is set after numbers are normalised, so normalising alone
            // is no change.
            row.value = m_store.readValue(d.id, d.perStation(), d.defaut);
            if (row.entryType == 1)
                row.value = numberText(row.value);
            row.readValue = row.value;
        }
        row.conditionHolds = m_store.conditionHolds(d.condition);
        m_rows.push_back(std::move(row));
    }
}

RowLabelStyle PreferenceSheet::labelStyle(int row) const
{
    const PreferenceRow& r = m_rows.at(row);
    if (r.isTitle())
        return RowLabelStyle::Title;
    if (r.editable && r.perStation && r.conditionHolds)
        return RowLabelStyle::PerStation;
    return RowLabelStyle::Normal;
}

QString PreferenceSheet::pendingValues(int row, const QString& value) const
{
    // The edited row is listed with the new value and skipped below; title rows are left out.
    QString text = m_rows.at(row).definition.id + u'=' + value + u';';
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (i != row && !m_rows[i].definition.id.isEmpty())
            text += m_rows[i].definition.id + u'=' + m_rows[i].value + u';';
    }
    return text;
}

PreferenceSheet::EditOutcome PreferenceSheet::setValue(int row, const QString& newValue)
{
    PreferenceRow& r = m_rows.at(row);
    if (!r.editable)
        return EditOutcome::Refused;
    if (newValue == r.value)
        return EditOutcome::Unchanged;
    // On refusal the row keeps its old value.
    if (r.definition.tester != 0 && m_check && !m_check(r.definition.id, r.value, newValue))
        return EditOutcome::Refused;
    r.value = newValue;
    const QString pending = pendingValues(row, newValue);
    // Only editable rows are retested; the others keep the result from fill.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (i != row && m_rows[i].editable)
            m_rows[i].conditionHolds = m_store.conditionHolds(m_rows[i].definition.condition, pending);
    }
    return EditOutcome::Accepted;
}

bool PreferenceSheet::restoreDefault(int row)
{
    PreferenceRow& r = m_rows.at(row);
    if (!r.acceptsInput())
        return false;
    QString def = r.definition.defaut;
    // The definitions file as it is now wins over the default read at fill, which serves when the
    // ID is no longer found.
    if (auto d = m_store.definition(r.definition.id))
        def = d->defaut;
    if (r.definition.tester != 0 && m_check && !m_check(r.definition.id, r.value, def))
        return false;
    r.value = r.entryType == 1 ? numberText(def) : def;
    return true;
}

fo::win::IoStatus PreferenceSheet::validate()
{
    // Every changed value checked before the first is stored: never saved by halves.
    for (const PreferenceRow& r : m_rows)
        if (r.changed())
            if (fo::win::IoStatus refused = m_store.checkValue(r.definition.id, r.value); !refused.ok())
                return refused;
    // If a write fails, the rows stored before it already have readValue updated, so a second
    // validate writes only the rest.
    for (PreferenceRow& r : m_rows) {
        if (!r.changed())
            continue;
        m_store.PutPref(r.definition.id, r.value);
        // PutPref gives back a value, so its outcome is read from lastStatus.
        if (!m_store.lastStatus().ok())
            return m_store.lastStatus();
        r.readValue = r.value;
    }
    return {};
}

} // namespace fo::app
