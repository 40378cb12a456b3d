// Reading and writing the rows of SysScroll; every literal goes through the quoting helper.
#include "grid/LayoutStore.h"

#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/jet/JetQuote.h"

#include <algorithm>

using fo::dao::Field;
using fo::dao::Index;
using fo::jet::JetQuote;

namespace fo::grid {

const QString LayoutStore::TableName = QStringLiteral("SysScroll");

namespace {

// The ID goes through a double before becoming a long. Each field is fetched by name through
// FieldValue.
LayoutRow readRow(const fo::dao::Recordset& rs)
{
    LayoutRow r;
    r.id = static_cast<long>(fo::core::FieldValue(rs, QStringLiteral("ID")).toDouble());
    r.typeVue = fo::core::FieldValue(rs, QStringLiteral("TypeVue")).toString();
    r.nom = fo::core::FieldValue(rs, QStringLiteral("Nom")).toString();
    r.defaut = fo::core::FieldValue(rs, QStringLiteral("Défaut")).toBool();
    r.modifiable = fo::core::FieldValue(rs, QStringLiteral("Modifiable")).toBool();
    r.champsScroll = fo::core::FieldValue(rs, QStringLiteral("ChampsScroll")).toString();
    r.champsCompl = fo::core::FieldValue(rs, QStringLiteral("ChampsCompl")).toString();
    r.environnement = fo::core::FieldValue(rs, QStringLiteral("Environnement")).toString();
    return r;
}

// Texts are cut to the sizes ensureTable gives their fields (10, 50 and 50 characters), so a
// longer name is stored shortened instead of being rejected. ID is never written, because the
// database assigns it.
void writeRow(fo::dao::Recordset& rs, const LayoutRow& r)
{
    rs.setValue(QStringLiteral("TypeVue"), r.typeVue.left(10));
    rs.setValue(QStringLiteral("Nom"), r.nom.left(50));
    rs.setValue(QStringLiteral("Défaut"), r.defaut);
    rs.setValue(QStringLiteral("Modifiable"), r.modifiable);
    rs.setValue(QStringLiteral("ChampsScroll"), r.champsScroll);
    rs.setValue(QStringLiteral("ChampsCompl"), r.champsCompl);
    rs.setValue(QStringLiteral("Environnement"), r.environnement.left(50));
}

// Only the primary index is unique. The TypeVue;Nom index therefore allows two rows of one type
// with the same name.
Index makeIndex(const QString& name, const QString& fields, bool primary)
{
    Index i;
    i.Name = name;
    i.Fields = Index::parseFields(fields);
    i.Primary = primary;
    i.Unique = primary;
    return i;
}

} // namespace

LayoutStore::LayoutStore(std::shared_ptr<fo::dao::Database> database)
    : m_database(std::move(database))
{
}

// An existing table is accepted as it is, and its fields are not checked against the definition
// below.
bool LayoutStore::ensureTable()
{
    if (!m_database)
        return false;
    if (m_database->tableExists(TableName))
        return true;
    fo::dao::TableDef t;
    t.Name = TableName;
    t.Fields.emplace_back(QStringLiteral("TypeVue"), fo::dao::dbText, 10);
    Field nom(QStringLiteral("Nom"), fo::dao::dbText, 50);
    nom.Required = true;
    nom.AllowZeroLength = true;
    // Nom is required but may be empty, and the default expression is an empty quoted string. A
    // row added without a name therefore holds an empty string rather than no value.
    nom.DefaultValue = QStringLiteral("\"\"");
    t.Fields.push_back(nom);
    Field id(QStringLiteral("ID"), fo::dao::dbLong);
    // The database numbers the rows itself. addRow reads the number back after writing.
    id.Attributes = fo::dao::dbAutoIncrField;
    t.Fields.push_back(id);
    t.Fields.emplace_back(QStringLiteral("Défaut"), fo::dao::dbBoolean);
    t.Fields.emplace_back(QStringLiteral("Modifiable"), fo::dao::dbBoolean);
    // Memo: the longest column lists of any grid fit.
    Field cols(QStringLiteral("ChampsScroll"), fo::dao::dbMemo);
    cols.AllowZeroLength = true;
    t.Fields.push_back(cols);
    Field complement(QStringLiteral("ChampsCompl"), fo::dao::dbMemo);
    complement.AllowZeroLength = true;
    t.Fields.push_back(complement);
    Field env(QStringLiteral("Environnement"), fo::dao::dbText, 50);
    env.Required = true;
    env.AllowZeroLength = true;
    env.DefaultValue = QStringLiteral("\"\"");
    t.Fields.push_back(env);
    t.Indexes.push_back(makeIndex(QStringLiteral("Primaire"), QStringLiteral("ID"), true));
    // These two indexes serve the lookups by type and name, and by type and default mark, that the
    // queries below make.
    t.Indexes.push_back(makeIndex(QStringLiteral("TypeVue"), QStringLiteral("TypeVue;Nom"), false));
    t.Indexes.push_back(makeIndex(QStringLiteral("Défaut"), QStringLiteral("TypeVue;Défaut"), false));
    m_database->appendTableDef(t);
    return true;
}

// where is pasted into the SQL as it stands, so callers pass only literals built with JetQuote.
// The rows come in ascending ID order, which the stable sorts of the callers keep among equal
// rows.
std::vector<LayoutRow> LayoutStore::query(const QString& where)
{
    std::vector<LayoutRow> rows;
    auto rs = fo::core::OpenRecordset(*m_database,
        QStringLiteral("SELECT * FROM SysScroll WHERE ") + where + QStringLiteral(" ORDER BY ID"),
        fo::dao::dbOpenSnapshot);
    while (!rs->isEOF()) {
        rows.push_back(readRow(*rs));
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}

std::optional<LayoutRow> LayoutStore::row(long id)
{
    // ID is the primary key, so at most one row comes back.
    auto rows = query(QStringLiteral("ID = ") + JetQuote::integer(id));
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<LayoutRow> LayoutStore::rowsOfType(const QString& type)
{
    auto rows = query(QStringLiteral("TypeVue = ") + JetQuote::text(type.left(10)));
    // The standard row sorts ahead of every named row, and names compare without case. Because the
    // sort is stable, rows with equal names stay in ID order.
    std::stable_sort(rows.begin(), rows.end(), [](const LayoutRow& a, const LayoutRow& b) {
        if (a.isStandard() != b.isStandard())
            return a.isStandard();
        return a.nom.compare(b.nom, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

std::vector<LayoutRow> LayoutStore::menuRows(const QString& type)
{
    auto rows = query(QStringLiteral("TypeVue = ") + JetQuote::text(type.left(10)));
    // Only the default mark decides the order, so defaults come first and each group stays in ID
    // order.
    std::stable_sort(rows.begin(), rows.end(),
        [](const LayoutRow& a, const LayoutRow& b) { return a.defaut && !b.defaut; });
    return rows;
}

std::optional<LayoutRow> LayoutStore::defaultRow(const QString& type)
{
    // When several rows of the type are marked default, the one with the lowest ID wins.
    for (const LayoutRow& r : menuRows(type)) {
        if (r.defaut)
            return r;
    }
    return std::nullopt;
}

long LayoutStore::addRow(const LayoutRow& row)
{
    // The whole table is opened, so the new record can be added directly.
    auto rs = fo::core::OpenRecordset(*m_database, TableName, fo::dao::dbOpenTable);
    rs->AddNew();
    writeRow(*rs, row);
    if (fo::core::UpdateRecord(*rs) != fo::core::WriteOk)
        return 0;
    // Making the last modified record current lets the ID the database generated for it be read.
    rs->setBookmark(rs->LastModified());
    const long id = static_cast<long>(fo::core::FieldValue(*rs, QStringLiteral("ID")).toDouble());
    rs->Close();
    return id;
}

bool LayoutStore::updateRow(const LayoutRow& row)
{
    // A dynaset is needed so the one matching record can be edited. No match gives false without
    // writing.
    auto rs = fo::core::OpenRecordset(*m_database,
        QStringLiteral("SELECT * FROM SysScroll WHERE ID = ") + JetQuote::integer(row.id),
        fo::dao::dbOpenDynaset);
    // The row is gone, or it never existed.
    if (rs->isEOF())
        return false;
    rs->Edit();
    writeRow(*rs, row);
    const bool ok = fo::core::UpdateRecord(*rs) == fo::core::WriteOk;
    rs->Close();
    return ok;
}

bool LayoutStore::updateRowWith(long id, const std::function<bool(LayoutRow&)>& change)
{
    auto rs = fo::core::OpenRecordset(*m_database,
        QStringLiteral("SELECT * FROM SysScroll WHERE ID = ") + JetQuote::integer(id), fo::dao::dbOpenDynaset);
    if (rs->isEOF())
        return false;
    // Edit comes before readRow, so change sees the values as stored at the time the record is
    // taken for writing. It does not see a copy read earlier.
    rs->Edit();
    LayoutRow row = readRow(*rs);
    if (!change(row)) {
        // Declining drops the pending edit, so nothing is written.
        rs->CancelUpdate();
        return false;
    }
    writeRow(*rs, row);
    const bool ok = fo::core::UpdateRecord(*rs) == fo::core::WriteOk;
    rs->Close();
    return ok;
}

bool LayoutStore::deleteRow(long id)
{
    auto rs = fo::core::OpenRecordset(*m_database,
        QStringLiteral("SELECT * FROM SysScroll WHERE ID = ") + JetQuote::integer(id),
        fo::dao::dbOpenDynaset);
    if (rs->isEOF())
        return false;
    // Any outcome other than WriteOk, including a failed delete, gives false.
    const bool ok = fo::core::DeleteRecord(*rs) == fo::core::WriteOk;
    rs->Close();
    return ok;
}

// IIf gives keepId True and every other row of the type False in the same statement. If keepId
// does not belong to this type, every row of the type ends with no mark.
void LayoutStore::clearOtherDefaults(const QString& type, long keepId)
{
    // One statement: two stations marking their own layouts at once leave exactly one default,
    // the last one written, never none.
    fo::core::ExecuteWrite(*m_database,
        QStringLiteral("UPDATE SysScroll SET [Défaut] = IIf(ID = %1, True, False) WHERE TypeVue = %2")
            .arg(JetQuote::integer(keepId), JetQuote::text(type.left(10))));
}

} // namespace fo::grid
