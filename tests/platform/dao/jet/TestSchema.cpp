// Fixture tables with the columns the program's statements read and write.
#include "TestSchema.h"

#include "platform/dao/jet/JetSqlFunctions.h"

#include <sqlite3.h>

namespace fotest {

namespace {

// Maps a column type code to the storage written into the CREATE TABLE statement: codes 1 to 4
// give INTEGER, 5 to 8 REAL, 9 and 11 BLOB, and every other code (10, 12 or an unknown one) falls
// to text with the JETTEXT collation.
QString storage(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: return QStringLiteral("INTEGER");
    case 5: case 6: case 7: case 8: return QStringLiteral("REAL");
    case 9: case 11: return QStringLiteral("BLOB");
    default: return QStringLiteral("TEXT COLLATE JETTEXT");
    }
}

} // namespace

// Records each column's type under the upper-cased table and column names, so the JetSchema
// lookups ignore case, while the CREATE statement keeps the names as given, quoted. Unlike setType
// it leaves the generation unchanged.
void TestSchema::addTable(const QString& name, const QList<QPair<QString, int>>& columns)
{
    QStringList defs;
    for (const auto& c : columns) {
        // operator[] creates the table's inner map on its first column, so tableExists answers
        // true once any column is added.
        m_tables[name.toUpper()][c.first.toUpper()] = c.second;
        defs << QStringLiteral("\"%1\" %2").arg(c.first, storage(c.second));
    }
    // Statements are kept in call order, which is the order openFixture runs them.
    m_creates << QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(name, defs.join(QStringLiteral(", ")));
}

TestSchema::TestSchema()
{
    // The same codes storage() reads: for example C=5, D=7 and DT=8 give REAL columns, while T=10
    // and M=12 take the text default.
    const int B = 1, I = 3, L = 4, C = 5, D = 7, DT = 8, T = 10, M = 12;
    addTable(QStringLiteral("Echeance"), { { "NumEch", L }, { "TypeTiers", T }, { "Code", T }, { "Compte", T },
        { "RefDoc", T }, { "Libelle", T }, { "DateE", DT }, { "DateP", DT }, { "MontantDev", C }, { "MontantInteret", C },
        { "MontantRglDev", C }, { "ProvApp", T }, { "ProvFic", T }, { "NumGest", T }, { "CodeDevise", T }, { "NumRela", I },
        { "Modep", T }, { "Cours", D }, { "Suppr", T }, { "Journal", T }, { "NumEcr", L } });
    addTable(QStringLiteral("Reglement"), { { "NumRgl", L }, { "TypeTiers", T }, { "Code", T }, { "Compte", T },
        { "RefDoc", T }, { "Libelle", T }, { "DateR", DT }, { "DateE", DT }, { "MontantDev", C }, { "MontantPointe", C },
        { "Modep", T }, { "NumRemise", L }, { "Journal", T }, { "FlAvoir", B }, { "FlAcompte", B }, { "FlImpaye", B },
        { "FlRembourse", B }, { "FlTransfert", B }, { "FlTransfertAnnexe", B }, { "ProvApp", T }, { "ProvFic", T },
        { "NumGest", T }, { "TypeEcart", T }, { "CodeDevise", T }, { "NumEcr", L }, { "TypeRemise", T },
        { "FlPurge", B }, { "Hsplace", T } });
    addTable(QStringLiteral("Lien"), { { "NumLien", L }, { "NumEch", L }, { "NumRgl", L }, { "MontantEch", C },
        { "MontantRgl", C }, { "DateLien", DT } });
    addTable(QStringLiteral("Tiers"), { { "Code", T }, { "Nom", T }, { "Ville", T }, { "Note", M } });
    addTable(QStringLiteral("Client"), { { "Code", T }, { "Nom", T }, { "FacNom", T }, { "Civilite", T }, { "Adresse", T },
        { "AdresseSuite", T }, { "CP", T }, { "Ville", T }, { "Pays", T }, { "Telephone", T }, { "Remarque", M },
        { "ChampTempo", M } });
    addTable(QStringLiteral("Remise"), { { "Numero", L }, { "Date", DT }, { "ModeP", T }, { "Montant", C }, { "Banque", T },
        { "FlTransfert", B }, { "Option", T } });
    addTable(QStringLiteral("PlanCp"), { { "Compte", T }, { "Nom", T } });
    addTable(QStringLiteral("HUtil"), { { "Utilisateur", T }, { "Option", T }, { "Action", T }, { "DateAction", DT } });
}

// Each call opens a separate in-memory database; the returned handle belongs to the caller, who
// must close it.
sqlite3* openFixture(const TestSchema& schema)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // Registered before any table is created, since every text column's definition names the
    // JETTEXT collation.
    fo::jet::JetSqlFunctions::registerAll(db);
    for (const QString& create : schema.createStatements())
        sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr);
    return db;
}

} // namespace fotest
