// What the preferences window shows and edits: the rows of a section filter, their state, the
// pending values and their validation. The window draws these rows in its grid.
#pragma once

#include "app/preferences/PreferenceDefinition.h"
#include "platform/win/IoStatus.h"

#include <QString>
#include <functional>
#include <vector>

namespace fo::app {

class PreferenceStore;

struct PreferenceRow {
    PreferenceDefinition definition;
    QString value; // shown, and stored by validate() once changed
    QString readValue; // as read when the window filled; another station may change it since
    bool editable = false;
    bool conditionHolds = true;
    QString format; // of the value cell, coded option lists expanded
    int entryType = 0;
    QString lookup;
    bool perStation = false;

    bool isTitle() const { return !editable && definition.id.isEmpty(); }
    // The value cell takes input only then.
    bool acceptsInput() const { return editable && conditionHolds; }
    QString note() const { return definition.note.left(500); }
    // Only such a row is written back: one left alone keeps whatever another station stored.
    bool changed() const { return editable && !definition.id.isEmpty() && value != readValue; }
};

enum class RowLabelStyle {
    Normal, // black
    Title, // bold
    PerStation, // dark blue
};

class PreferenceSheet {
public:
    // Expands a coded option list such as "{MODEP}" into its choice texts.
    using OptionListTexts = std::function<QString(const QString& key)>;
    // Accepts or refuses a new value of a definition marked Tester (shows its own message).
    using ValueCheck
        = std::function<bool(const QString& id, const QString& oldValue, const QString& newValue)>;

    static constexpr int perStationColour = 8388608;

    // interfaceRight: the user holds right 2 (interface administration); without it only
    // per-workstation preferences can be changed.
    PreferenceSheet(PreferenceStore& store, bool interfaceRight, OptionListTexts optionListTexts = {},
        ValueCheck check = {});

    // Sections separated by "@"; kept in capitals. Empty shows every section.
    void setSection(const QString& filter) { m_section = filter.toUpper(); }
    const QString& section() const { return m_section; }
    static bool sectionMatches(const QString& filter, const QString& section);

    // Reads the definitions and values once; a second call keeps the rows.
    void fill();
    bool filled() const { return m_filled; }
    const std::vector<PreferenceRow>& rows() const { return m_rows; }

    RowLabelStyle labelStyle(int row) const;
    static QString cellFormat(const QString& format, const OptionListTexts& optionListTexts);
    static QString numberText(const QString& value); // "," or "." decimals; 0 when no number

    enum class EditOutcome { Unchanged, Accepted, Refused };
    // Leaving the value cell with a new text: a row the user may not change is refused; a Tester
    // row must pass the check (else the old value stays); then every other editable row's
    // condition is tested again against the pending values.
    EditOutcome setValue(int row, const QString& newValue);
    // "Valeur Défaut": puts the definition's default into the row when the row takes input
    // and the check accepts it; false otherwise.
    bool restoreDefault(int row);
    // "KEY=value;" of the changed row, then of every other row.
    QString pendingValues(int row, const QString& value) const;
    // "&Valider": stores the rows changed here that the user may change, in row order, and stops
    // at the first that does not reach the file. The others are never written back, so that a
    // value another station stored meanwhile stays.
    fo::win::IoStatus validate();

private:
    PreferenceStore& m_store;
    bool m_interfaceRight;
    OptionListTexts m_optionListTexts;
    ValueCheck m_check;
    QString m_section;
    bool m_filled = false;
    std::vector<PreferenceRow> m_rows;
};

} // namespace fo::app
