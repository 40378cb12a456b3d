// Window positions in table `SysPositFiches` of the company database.
#include "DaoWindowPositionStore.h"

#include "core/data/DataAccess.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"

using fo::vb::Variant;

namespace fo::core {

namespace {
// Keeps one rectangle per station and window name in a table keyed by both. ensureTable creates
// the table and its primary unique index on the first save. load seeks the row through that index,
// and save adds or edits it. Every runtime error is caught and becomes an empty result or false,
// so a position that cannot be read or kept never stops the caller. The same table and index names
// serve creating, seeking and writing.
const QString tableName = QStringLiteral("SysPositFiches");
const QString indexName = QStringLiteral("PosteFiche");
} // namespace

DaoWindowPositionStore::DaoWindowPositionStore(std::shared_ptr<fo::dao::Database> database)
    : m_database(std::move(database))
{
}

// Returns true without change when the table exists. Poste holds up to 2 characters, Fiche up to
// 30, and the four bounds are long integers.
bool DaoWindowPositionStore::ensureTable(fo::dao::Database& database)
{
    using namespace fo::dao;
    try {
        if (database.tableExists(tableName))
            return true;
        TableDef t;
        t.Name = tableName;
        t.Fields.push_back(Field(QStringLiteral("Poste"), dbText, 2));
        t.Fields.push_back(Field(QStringLiteral("Fiche"), dbText, 30));
        for (const char* name : { "Left", "Top", "Width", "Height" })
            t.Fields.push_back(Field(QString::fromLatin1(name), dbLong));
        Index index;
        index.Name = indexName;
        // Seek relies on this field order: station first, then window name.
        index.Fields = Index::parseFields(QStringLiteral("Poste;Fiche"));
        index.Primary = true;
        index.Unique = true;
        t.Indexes.push_back(index);
        database.appendTableDef(t);
        return true;
    } catch (const fo::vb::RuntimeError&) {
        return false;
    }
}

// load never creates the table. No database, no table, no row or any runtime error all give
// nullopt.
std::optional<QRect> DaoWindowPositionStore::load(const QString& station, const QString& windowName)
{
    if (!m_database)
        return std::nullopt;
    try {
        if (!m_database->tableExists(tableName))
            return std::nullopt;
        auto rs = m_database->OpenRecordset(tableName, fo::dao::dbOpenTable);
        rs->setIndex(indexName);
        // Exact match on both index fields, using the same positionName form of the window name
        // that save writes.
        rs->Seek(QStringLiteral("="), station, positionName(windowName));
        if (rs->NoMatch())
            return std::nullopt;
        const auto number = [&](const char* field) { return rs->value(QString::fromLatin1(field)).toLong(); };
        return QRect(number("Left"), number("Top"), number("Width"), number("Height"));
    } catch (const fo::vb::RuntimeError&) {
        return std::nullopt;
    }
}

bool DaoWindowPositionStore::save(const QString& station, const QString& windowName, const QRect& twips)
{
    // The table is created here on the first save when needed, and a failure to create it gives
    // false.
    if (!m_database || !ensureTable(*m_database))
        return false;
    try {
        auto rs = m_database->OpenRecordset(tableName, fo::dao::dbOpenTable);
        rs->setIndex(indexName);
        const QString name = positionName(windowName);
        rs->Seek(QStringLiteral("="), station, name);
        // An existing row is edited in place, so each station and window keeps a single row.
        if (rs->NoMatch())
            rs->AddNew();
        else
            rs->Edit();
        rs->setValue(QStringLiteral("Poste"), Variant(station));
        rs->setValue(QStringLiteral("Fiche"), Variant(name));
        // Values are written as 32-bit integers to match the long fields.
        rs->setValue(QStringLiteral("Left"), Variant(int32_t(twips.x())));
        rs->setValue(QStringLiteral("Top"), Variant(int32_t(twips.y())));
        rs->setValue(QStringLiteral("Width"), Variant(int32_t(twips.width())));
        rs->setValue(QStringLiteral("Height"), Variant(int32_t(twips.height())));
        // Lock waits and conflicts as for every write, without a message: a position is not worth one.
        return UpdateRecord(*rs, true) == WriteOk;
    } catch (const fo::vb::RuntimeError&) {
        // A row another station holds or changed: the position is simply not kept this time.
        return false;
    }
}

} // namespace fo::core
