// A small company database for the list tests: due dates, customers and their relation.
#pragma once

#include "core/data/DataAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <ostream>
#include "support/QtPrinters.h"

namespace liststest {

using namespace fo::dao;

// Builds an index that is both primary and unique over the given fields; the field text is split
// by Index::parseFields.
inline Index primaryIndex(const QString& name, const QString& fields)
{
    Index pk;
    pk.Name = name;
    pk.Fields = Index::parseFields(fields);
    pk.Primary = true;
    pk.Unique = true;
    return pk;
}

// Echeance (NumEch, Tiers, DateEch, Montant, Notes, Libelle, TypeTiers) and Client (Code, Nom), related
// by Client.Code = Echeance.Tiers.
inline void createCompanyTables(Database& db)
{
    TableDef e;
    e.Name = QStringLiteral("Echeance");
    Field num(QStringLiteral("NumEch"), dbLong);
    // NumEch is auto-incremented, so inserts that name only other columns, as the row tests do,
    // still get a key.
    num.Attributes = dbAutoIncrField;
    e.Fields = { num, Field(QStringLiteral("Tiers"), dbText, 30), Field(QStringLiteral("DateEch"), dbDate),
        Field(QStringLiteral("Montant"), dbCurrency), Field(QStringLiteral("Notes"), dbMemo),
        Field(QStringLiteral("Libelle"), dbText, 30), Field(QStringLiteral("TypeTiers"), dbText, 1) };
    e.Indexes = { primaryIndex(QStringLiteral("NumEch"), QStringLiteral("NumEch")) };
    e.Properties.push_back(
        { QStringLiteral("NomClair"), dbText, fo::vb::Variant(QStringLiteral("Echéances")) });
    db.appendTableDef(e);
    TableDef c;
    c.Name = QStringLiteral("Client");
    c.Fields = { Field(QStringLiteral("Code"), dbText, 10), Field(QStringLiteral("Nom"), dbText, 30) };
    c.Indexes = { primaryIndex(QStringLiteral("Code"), QStringLiteral("Code")) };
    db.appendTableDef(c);
    Relation r;
    r.Name = QStringLiteral("ClientEcheance");
    r.Table = QStringLiteral("Client");
    r.ForeignTable = QStringLiteral("Echeance");
    r.Fields = { { QStringLiteral("Code"), QStringLiteral("Tiers") } };
    // The relation is not enforced: due dates may name a Tiers with no Client row, as most of the
    // C1 to C10 rows of the row tests do.
    r.Attributes = dbRelationDontEnforce;
    db.appendRelation(r);
}

// Holds one test's company database in a temporary directory and installs it, with its workspace,
// as the process-wide company database. Members are destroyed in reverse order: db, then ws, then
// dir.
class CompanyDatabase {
public:
    CompanyDatabase()
    {
        // The file is created in dir, so it goes when the temporary directory is removed.
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        createCompanyTables(*db);
        fo::core::dataAccessSettings().workspace = &ws;
        fo::core::dataAccessSettings().companyDatabase = db;
    }
    ~CompanyDatabase()
    {
        // The destructor body runs before the members are destroyed, so no global setting still
        // points at the workspace or database once they go.
        fo::core::dataAccessSettings().companyDatabase.reset();
        fo::core::dataAccessSettings().workspace = nullptr;
    }
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db;
};

} // namespace liststest
