// Brings a company database into line with the reference database of the installation: missing
// tables, fields and indexes created, characteristics and field metadata copied, relations
// replaced, and a table whose fields changed rebuilt through a work table.
#pragma once

#include "platform/dao/Structure.h"

#include <QString>
#include <functional>

namespace fo::dao {
class Database;
}

namespace fo::admin {

struct StructureCheckHooks {
    // ShowMessage; empty: nothing shown, the default answer.
    std::function<int(const QString& text, const QString& title, const QString& buttons)> ask;
    // One field or index checked (the progress bar).
    std::function<void()> step;
    // Between tables: let events run.
    std::function<void()> processEvents;
};

class StructureAlignment {
public:
    explicit StructureAlignment(StructureCheckHooks hooks = {});

    // The reference as a structure: every table of the reference database, its relations.
    static dao::Structure readStructure(dao::Database& reference);

    // The check of one database against its reference; failures on one item leave it for the
    // next check. Asks once per run before converting fields whose type changed.
    void CheckStructure(dao::Database& target, const dao::Structure& reference);

    // Every relation of the target replaced by the reference's.
    static void CopyRelations(const dao::Structure& reference, dao::Database& target);
    // Fields plus indexes of the database's tables (the progress maximum).
    static int CountStructure(dao::Database& database);
    // Priorite of a field: the mask of the given levels (0 to 2), 7 when none.
    static void AssignFieldPriorities(dao::Database& database, const QString& table, const QString& field,
                                      const std::vector<int>& levels = {},
                                      const std::function<void(const QString&)>& report = {});
    // Drops the company's work tables ("TMP...") that the reference does not hold.
    static void EffaceTablesTemporaires(dao::Database& company, const dao::Structure& reference);

    // The reference of a database file: the same name in the folder above its own.
    static QString referencePath(const QString& targetPath);

    bool conversionAsked() const { return m_asked; }

private:
    void checkTable(dao::Database& target, const dao::TableDef& reference);
    bool rebuild(dao::Database& target, const dao::TableDef& reference, const std::vector<dao::Field>& asked);
    void alignMetadata(dao::Database& target, const dao::TableDef& reference);
    void alignIndexes(dao::Database& target, const dao::TableDef& reference);
    void alignIndex(dao::Database& target, const dao::TableDef& reference, const dao::Index& index);
    bool convertNow();
    int ask(const QString& text, const QString& title, const QString& buttons = {}) const;
    void step() const;

    StructureCheckHooks m_hooks;
    bool m_asked = false;
    bool m_convert = false;
};

} // namespace fo::admin
