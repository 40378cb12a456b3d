// What the parameter-set list shows and answers: the report type tree of "ParamRub.Dat", the
// sets of a type as list entries, and the choice made.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::report {
struct ReportDirectoryEntry;
}

namespace fo::reportdesign {

// The modes, as the caller's menu index: "&Ouvrir" 0, the library's import 2, "Su&pprimer" 3.
enum class ParamListMode { Open = 0, Import = 2, Delete = 3 };

// The name of the entry that starts a new set: "Nouveau Paramétrage" between double quotes.
QString NewParamSetName();

// The list's answer. The parts are kept apart, so a name holding ";" comes back whole.
struct ParamSetChoice {
    QString type;
    int number = 0;
    QString name;

    // An empty type or name: nothing was chosen.
    bool chosen() const { return !type.isEmpty() && !name.isEmpty(); }
    bool isNew() const { return chosen() && name == NewParamSetName(); }
    // The window's tag: type, number and name separated by ";" (";;" when cancelled).
    QString tag() const;
};

// A row of a `Param` table, without its `Data`.
struct ParamSetRow {
    QString type; // upper case
    int number = 0;
    QString name;
    bool modifiable = true;
};

// An item of the report type tree.
struct ReportTypeNode {
    int level = 1; // leading blanks plus one
    QString text; // the group title or the type's title
    QString code; // the type code; empty for a group
    bool expanded = false; // the group was marked "+"
    bool isType() const { return !code.isEmpty(); }
};

// An entry of the set list.
struct ParamSetEntry {
    QString text; // " 3. Name"
    int number = 0;
    QString name;
    bool modifiable = true;
};

class ParamSetList {
public:
    // Items from the catalogue's menu; a type's title from the directory (its code when absent).
    static std::vector<ReportTypeNode> ReportTypeTree(
        const QStringList& menu, const std::vector<report::ReportDirectoryEntry>& directory);
    // Read from a catalogue file; empty when it cannot be read.
    static std::vector<ReportTypeNode> ReadReportTypeTree(const QString& cataloguePath);
    // Only the types of the set and the groups that keep at least one of them.
    static std::vector<ReportTypeNode> KeepTypes(
        const std::vector<ReportTypeNode>& tree, const QSet<QString>& types);

    // The rows of table `Param` ordered by type and number; raises the engine's error when the
    // table or one of its fields TypParam, NumParam, NomParam is missing.
    static std::vector<ParamSetRow> ReadRows(dao::Database& db);
    static QSet<QString> TypesOf(const std::vector<ParamSetRow>& rows);
    static int CountOfType(const std::vector<ParamSetRow>& rows, const QString& type);

    // The list of a type: in open mode a "Nouveau Paramétrage" entry (number 0) first while the
    // type holds fewer sets than its maximum.
    static std::vector<ParamSetEntry> Entries(
        const std::vector<ParamSetRow>& rows, const QString& type, ParamListMode mode, int maximum);
    static QString EntryText(int number, const QString& name);
    // The name in an entry's text: what follows its number and ". " (or ") ").
    static QString NameOfEntryText(const QString& text);
};

} // namespace fo::reportdesign
