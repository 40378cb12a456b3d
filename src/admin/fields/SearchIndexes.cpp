/*
 * Manages the search indexes a user may add to the company database: it lists the tables and
 * labelled fields offered, lists the indexes marked with a true "Supplement" property, and saves
 * or deletes such indexes. Save marks each index it creates, so Indexes and Delete only ever see
 * or remove indexes made this way. Save returns an empty string on success and otherwise the
 * message text for the window to show.
 */
#include "admin/fields/SearchIndexes.h"

#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

namespace fo::admin {

namespace {

bool flagged(const std::vector<dao::Property>& properties)
{
    // A missing or false "Supplement" property means the table or index was not added for
    // searching.
    const dao::Property* p = dao::findProperty(properties, QStringLiteral("Supplement"));
    return p && p->Value.toBool();
}

QString labelOf(const std::vector<dao::Property>& properties)
{
    const dao::Property* p = dao::findProperty(properties, QStringLiteral("NomClair"));
    // An absent or null label gives an empty string, which hides a field in Fields and makes
    // Tables fall back to the table's own name.
    return p && !p->Value.isNull() ? p->Value.toString().trimmed() : QString();
}

// Same fields in the same order and direction, with names compared ignoring case: (Nom asc, Ville
// desc) matches (nom asc, Ville desc) but not (Ville desc, Nom asc).
bool sameSignature(const std::vector<dao::IndexField>& a, const std::vector<dao::IndexField>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Name.compare(b[i].Name, Qt::CaseInsensitive) != 0 || a[i].Descending != b[i].Descending)
            return false;
    return true;
}

} // namespace

std::vector<OfferedTable> SearchIndexes::Tables()
{
    std::vector<OfferedTable> out;
    for (const QString& name : m_db.tableNames()) {
        // System and internal tables are skipped by prefix, ignoring case.
        if (name.startsWith(QLatin1String("SYS"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive)
            || name.startsWith(QLatin1String("__fo"), Qt::CaseInsensitive))
            continue;
        const dao::TableDef& t = m_db.tableDef(name);
        if (t.isAttached())
            continue;
        // These two tables are offered even without the "Supplement" flag.
        const bool always = name.compare(QLatin1String("Echeance"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Reglement"), Qt::CaseInsensitive) == 0;
        if (!always && !flagged(t.Properties))
            continue;
        const QString label = labelOf(t.Properties);
        out.push_back({t.Name, label.isEmpty() ? t.Name : label});
    }
    return out;
}

std::vector<OfferedField> SearchIndexes::Fields(const QString& table)
{
    std::vector<OfferedField> out;
    for (const dao::Field& f : m_db.tableDef(table).Fields) {
        const QString label = labelOf(f.Properties);
        // Memo fields are left out even when they have a label.
        if (!label.isEmpty() && f.Type != dao::dbMemo)
            out.push_back({f.Name, label});
    }
    return out;
}

std::vector<dao::Index> SearchIndexes::Indexes(const QString& table)
{
    std::vector<dao::Index> out;
    for (const dao::Index& x : m_db.tableDef(table).Indexes)
        if (flagged(x.Properties))
            out.push_back(x);
    return out;
}

bool SearchIndexes::IsValidName(const QString& name)
{
    // At most 10 characters of letters, digits and spaces: "Par ville" passes, "Ville-2" fails on
    // its hyphen.
    if (name.trimmed().isEmpty() || name.size() > 10)
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char(' '))
            return false;
    return true;
}

QString SearchIndexes::Save(const QString& table, const QString& name, const std::vector<dao::IndexField>& fields,
                            const QString& replacing)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("!#Le nom de l'index doit être renseigné.");
    // An invalid name or an empty field list gets the same message as a duplicate name.
    if (!IsValidName(trimmed) || fields.empty())
        return QStringLiteral("!#Index déjà existant.@Veuillez saisir un autre nom.");
    const dao::TableDef t = m_db.tableDef(table);
    if (!replacing.isEmpty()) {
        const dao::Index* old = t.index(replacing);
        if (!old || !flagged(old->Properties))
            return QStringLiteral("!#Index inexistant.");
    }
    // The index being replaced is excluded, so re-saving its own fields under a new name is not
    // refused as equivalent.
    for (const dao::Index& x : t.Indexes)
        if (x.Name.compare(replacing, Qt::CaseInsensitive) != 0 && sameSignature(x.Fields, fields))
            return QStringLiteral("i#Un index équivalent intitulé '") + x.Name + QStringLiteral("' existe@déjà pour ce type de recherche.");
    // One name per database, whatever its table.
    const bool sameName = trimmed.compare(replacing, Qt::CaseInsensitive) == 0;
    // Only the replaced index itself, with the same name on this table, is exempt from the
    // database-wide name check.
    for (const QString& other : m_db.tableNames())
        for (const dao::Index& x : m_db.tableDef(other).Indexes)
            if (x.Name.compare(trimmed, Qt::CaseInsensitive) == 0 && !(sameName && other.compare(t.Name, Qt::CaseInsensitive) == 0))
                return QStringLiteral("!#Index déjà existant.@Veuillez saisir un autre nom.");
    dao::Index index;
    index.Name = trimmed;
    index.Fields = fields;
    index.Properties.push_back(dao::Property {QStringLiteral("Supplement"), dao::dbBoolean, vb::Variant(true)});
    dao::Workspace& ws = m_db.workspace();
    // If either step fails, the rollback leaves the old index in place.
    ws.BeginTrans();
    try {
        // The new index is made before the old one goes; under the same name it can only follow.
        if (sameName)
            m_db.deleteIndex(t.Name, replacing);
        m_db.appendIndex(t.Name, index);
        if (!replacing.isEmpty() && !sameName)
            m_db.deleteIndex(t.Name, replacing);
        ws.CommitTrans();
    } catch (const vb::RuntimeError&) {
        // Whatever the file's refusal (a name another station took, a field it dropped), the
        // window asks for another name; nothing is made.
        ws.Rollback();
        // The definitions are reloaded after the rollback so that later calls see the file's
        // actual state.
        m_db.refresh();
        return QStringLiteral("!#Index déjà existant.@Veuillez saisir un autre nom.");
    }
    m_db.refresh();
    return {};
}

bool SearchIndexes::Delete(const QString& table, const QString& name)
{
    const dao::Index* x = m_db.tableDef(table).index(name);
    if (!x || !flagged(x->Properties))
        return false;
    // The stored spelling of the name is used, since the caller's spelling may differ in case.
    m_db.deleteIndex(table, x->Name);
    return true;
}

} // namespace fo::admin
