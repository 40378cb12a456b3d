// The company record DefSte copied from the master application, and the master's tables
// attached to the company database.
#pragma once

#include <QString>
#include <QStringList>

namespace fo::link {

// Refreshes DefSte from the master's "Defste" (a default record when there is none at all) and
// sets the company settings and line 1 of "Ste.Dat" from it. Errors reach the caller.
void LoadCompanyFromLinkedApp();

// Attaches the master's tables with their relations to Echeance and Reglement; with firstLink
// the attached work tables and the saved views of the due-date and payment lists go first.
void LoadComplementaryNames(bool firstLink, bool all = false);
void LinkTableWithRelation(const QString& table, const QString& field, const QString& foreignTable,
    const QString& databaseFile);
// A table of the file, attached to the company database under its own name; one already
// attached is left as it is. Raises when the file cannot be reached.
void AttachLinkedTable(const QString& databasePath, const QString& table);

// Drops the attached tables of the previous master (with all: every one of them) and, unless
// keepViews, the saved views of the lists built on them. Errors trapped into MessageLien.
void DropLinkedWorkTables(bool all, bool keepViews = false);
// An attached table's source could not be reached: the attached tables go, the saved views stay,
// and the next opening that reaches the master attaches them again.
void RepairLinkedWorkTables();

// The last step of the link check: attach again when the master changed since the company was
// last closed, or when attaching is still owed; owed while the master's database is closed.
void RefreshAttachedTables();

// Attached tables of a master letter, in the order they are attached, and their join field.
QStringList AttachedTablesOf(const QString& letter);
QString AttachedJoinFieldOf(const QString& letter);
// The kind of third party an attached table holds: "C" customers, "F" suppliers, "" either.
QString AttachedThirdPartyType(const QString& table);
// Lists whose saved views name the attached tables' fields.
QStringList LinkedListTypes();

// Company profile: section "RELATION", the previous master's letter, and the key that records
// an attaching still owed.
QString PreviousMasterKey();
QString AttachPendingKey();

} // namespace fo::link
