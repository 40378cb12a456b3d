// One record of the preference definitions file "Preferen.Dat" and its delimited text form.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace fo::app {

struct PreferenceDefinition {
    QString id; // empty for a title line
    QString section;
    int niv = 0; // -1 keeps the line out of the section tree
    QString nom;
    QString defaut;
    QString format;
    QString type;
    QString condition;
    int modifiable = 0;
    int visible = 0;
    QString note;
    QString recherche;
    int parPoste = 0;
    int tester = 0;

    bool perStation() const { return parPoste != 0; }

    // Grid entry type of the value cell: T 0, N 1, D 2, M 3, C 4, H 5, anything else 0.
    int entryType() const;

    // Fourteen fields: texts between double quotes, numbers bare, "," between them, no line end.
    // A double quote cannot be written inside a text (the reader has no escape); it becomes "'".
    QString toRecordLine() const;

    // Parses one line of the file; nothing when it does not hold fourteen readable fields.
    static std::optional<PreferenceDefinition> fromRecordLine(QStringView line);
};

} // namespace fo::app
