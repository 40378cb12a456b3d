/*
 * Builds the entries of a field chooser from three sources: a table and every table related to it,
 * the fields of an open recordset, or the ParamDef rows of a folder's parameter database. For
 * tables, addTable puts a heading entry (empty qualified name) followed by one indented entry per
 * field, leaving out long-binary fields and, when a priority bit is given, fields without that
 * bit. Captions come from the "NomClair" property, then from a fixed name table for attached
 * tables, then from the raw name. Database runtime errors are caught at each level, so a partial
 * list comes back rather than none.
 */
#include "FieldChoices.h"

#include "ListQueryServices.h"
#include "SqlText.h"
#include "core/data/DataAccess.h"
#include "core/data/DataFolderFile.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"

#include <QFileInfo>

namespace fo::lists {

namespace {

// The table's "NomClair" property when it has one; a missing property or a runtime error while
// reading it leaves the table's own name.
QString tableCaption(dao::Database& db, const QString& table)
{
    try {
        if (auto p = db.findProperty(dao::PropertyOwner::ofTable(table), QStringLiteral("NomClair")))
            return p->Value.toString();
    } catch (const vb::RuntimeError&) {
    }
    return table;
}

// The linked applications' third parties carry no captions: their usual fields are named here.
QString linkedFieldCaption(const QString& field)
{
    // Field names are compared case-insensitively, so "cp" or "CP" gets the caption paired with
    // "Cp"; a field not listed keeps its own name.
    static const char* const names[][2] = { { "Adr", "Adresse" }, { "SuiteAdr", "Suite adresse" },
        { "Cp", "Code postal" }, { "Civilite", "Civilité" }, { "Interloc", "Interlocuteur" },
        { "Tel", "Téléphone" }, { "CodeBanque", "Code banque" }, { "CompteBanque", "Compte bancaire" },
        { "CleRib", "Clé RIB" }, { "CalculEuro", "Calcul en euros" }, { "Portable", "Portable" },
        { "EMail", "E-mail" } };
    for (const auto& n : names)
        if (field.compare(QLatin1String(n[0]), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(n[1]);
    return field;
}

// Lookup order: the field's own "NomClair" property, then the fixed names only for a table that
// exists and is attached; a local field without a caption, or an error, gives the field's name.
QString fieldCaption(dao::Database& db, const QString& table, const QString& field)
{
    try {
        if (auto p = db.findProperty(dao::PropertyOwner::ofField(table, field), QStringLiteral("NomClair")))
            return p->Value.toString();
        if (db.tableExists(table) && db.tableDef(table).isAttached())
            return linkedFieldCaption(field);
    } catch (const vb::RuntimeError&) {
    }
    return field;
}

// A table attached from the linked application carries none of the company's priorities:
// every field of it is offered.
bool hasPriorities(dao::Database& db, const dao::TableDef& def)
{
    // A local table always counts as having priorities, so the bit filters its fields; an attached
    // one counts only when at least one of its fields carries a "Priorite" property, and an error
    // on one field's lookup just moves on to the next.
    if (!def.isAttached())
        return true;
    for (const dao::Field& f : def.Fields) {
        try {
            if (db.findProperty(dao::PropertyOwner::ofField(def.Name, f.Name), QStringLiteral("Priorite")))
                return true;
        } catch (const vb::RuntimeError&) {
        }
    }
    return false;
}

void addTable(dao::Database& db, const QString& table, int bit, std::vector<FieldChoice>& out)
{
    const dao::TableDef& def = db.tableDef(table);
    // The heading comes first and has type 0; the field entries after it are told apart by their
    // four-space indent and their non-empty qualified name.
    out.push_back({ QString(), tableCaption(db, table), 0 });
    // A negative bit, or an attached table with no priorities, offers every field that is not long
    // binary.
    const bool byPriority = bit >= 0 && hasPriorities(db, def);
    for (const dao::Field& f : def.Fields) {
        if (f.Type == dao::dbLongBinary)
            continue;
        if (byPriority && !GetFieldPriority(db, table, f.Name, bit))
            continue;
        // Table "Clients" and field "Nom" give "[Clients].[Nom]", the form RecordsetFieldChoices
        // also builds.
        out.push_back({ QLatin1Char('[') + table + QStringLiteral("].[") + f.Name + QLatin1Char(']'),
            QStringLiteral("    ") + fieldCaption(db, table, f.Name), f.Type });
    }
}

} // namespace

std::vector<FieldChoice> TableFieldChoices(dao::Database& db, const QString& table, int bit)
{
    std::vector<FieldChoice> out;
    // An error on the base table or on the relations list ends the work, and whatever out already
    // holds is returned.
    try {
        addTable(db, table, bit, out);
        QStringList related;
        // A relation counts whichever side the table is on; the other side is kept once
        // (case-insensitive), and a relation of the table to itself adds nothing.
        for (const dao::Relation& r : db.relations()) {
            QString other;
            if (r.Table.compare(table, Qt::CaseInsensitive) == 0)
                other = r.ForeignTable;
            else if (r.ForeignTable.compare(table, Qt::CaseInsensitive) == 0)
                other = r.Table;
            if (!other.isEmpty() && other.compare(table, Qt::CaseInsensitive) != 0
                && !related.contains(other, Qt::CaseInsensitive))
                related << other;
        }
        for (const QString& t : related) {
            // An attached table whose file is out of reach leaves the others offered.
            try {
                // Filled separately so that a table failing after its heading adds no entries at
                // all.
                std::vector<FieldChoice> more;
                addTable(db, t, bit, more);
                out.insert(out.end(), more.begin(), more.end());
            } catch (const vb::RuntimeError&) {
            }
        }
    } catch (const vb::RuntimeError&) {
    }
    return out;
}

std::vector<FieldChoice> RecordsetFieldChoices(
    dao::Database& db, const std::vector<dao::Field>& fields, const QString& baseTable, int bit)
{
    std::vector<FieldChoice> out;
    for (const dao::Field& f : fields) {
        if (f.Type == dao::dbLongBinary)
            continue;
        // A column with no source field, such as a calculated one, is offered under its own
        // bracketed name with that name as caption, and is never filtered by priority.
        if (f.SourceField.isEmpty()) {
            out.push_back({ QLatin1Char('[') + f.Name + QLatin1Char(']'), f.Name, f.Type });
            continue;
        }
        // Source columns are filtered by the priority of their source table and field, and
        // captioned through GetFieldCaption relative to the base table.
        if (bit >= 0 && !GetFieldPriority(db, f.SourceTable, f.SourceField, bit))
            continue;
        const QString q
            = QLatin1Char('[') + f.SourceTable + QStringLiteral("].[") + f.SourceField + QLatin1Char(']');
        out.push_back({ q, GetFieldCaption(db, baseTable, q), f.Type });
    }
    return out;
}

std::vector<FieldChoice> PredefinedParameterChoices(const QString& folder)
{
    std::vector<FieldChoice> out;
    const QString path = core::DataFolderFile(folder, QStringLiteral("PARAMDEF.MDB"));
    // With no path, or no file at it, the list is empty and nothing is opened.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return out;
    std::shared_ptr<dao::Database> db;
    try {
        db = core::OpenDatabase(path, false, true);
        if (!db)
            return out;
        {
            auto rs = db->OpenRecordset(
                QStringLiteral("SELECT Code, Nom FROM ParamDef ORDER BY Code"), dao::dbOpenSnapshot);
            while (!rs->isEOF()) {
                // A Null column becomes an empty string; each entry's qualified value is the code
                // alone, and rows read before an error are kept.
                const QString code = rs->value(0).isNull() ? QString() : rs->value(0).toString();
                const QString name = rs->value(1).isNull() ? QString() : rs->value(1).toString();
                out.push_back({ code, code + QLatin1Char('\t') + name, 0 });
                rs->MoveNext();
            }
        }
    } catch (const vb::RuntimeError&) {
    }
    // Closed whatever the file held: a file left open stays in use until the program ends.
    if (db)
        core::CloseDatabase(db);
    return out;
}

} // namespace fo::lists
