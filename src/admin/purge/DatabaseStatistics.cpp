/*
 * Lists the company database's tables with their record counts and fills the structure report's
 * work table from that list. Tables skips system names and, outside debug, any name VerifRacine
 * rejects against the prefixes ParsePrefixes built. FillStructure takes that list and writes a "C"
 * row per field, described by TypeText, and an "I" row per index into the table named by
 * WorkTableName and shaped by WorkTableDef. The work table is emptied or created first, so each
 * fill replaces the station's previous one.
 */
#include "admin/purge/DatabaseStatistics.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

namespace fo::admin {

// Splits on "//" and keeps each non-blank piece, trimmed and upper-cased, so the empty pieces from
// a trailing or doubled separator vanish. For example " tmp// sav//" gives TMP and SAV, and an
// empty text gives no prefixes at all.
QStringList DatabaseStatistics::ParsePrefixes(const QString& text)
{
    QStringList out;
    for (const QString& p : text.split(QStringLiteral("//")))
        if (!p.trimmed().isEmpty())
            out << p.trimmed().toUpper();
    return out;
}

// Upper-casing the name matches the upper-case prefixes from ParsePrefixes whatever the name's
// case. An empty prefix list lets every table through.
bool DatabaseStatistics::VerifRacine(const QString& table, const QStringList& prefixes)
{
    const QString upper = table.toUpper();
    for (const QString& p : prefixes)
        if (upper.startsWith(p))
            return false;
    return true;
}

QString DatabaseStatistics::TypeText(const dao::Field& f)
{
    // A text field shows its effective size, so a 50-character field reads "Texte de 50". Any type
    // not listed here reads "Inconnu".
    switch (f.Type) {
    case dao::dbDate:
        return QStringLiteral("Date");
    case dao::dbText:
        return QStringLiteral("Texte") + QStringLiteral(" de ") + QString::number(f.effectiveSize());
    case dao::dbMemo:
        return QStringLiteral("Mémo");
    case dao::dbBoolean:
        return QStringLiteral("oui/non");
    case dao::dbInteger:
        return QStringLiteral("Entier");
    case dao::dbLong:
        return QStringLiteral("Entier long");
    case dao::dbCurrency:
        return QStringLiteral("Réel monétaire");
    case dao::dbSingle:
        return QStringLiteral("Réel simple");
    case dao::dbDouble:
        return QStringLiteral("Réel double");
    case dao::dbByte:
        return QStringLiteral("Octet");
    case dao::dbLongBinary:
        return QStringLiteral("Binaire long");
    default:
        return QStringLiteral("Inconnu");
    }
}

QString DatabaseStatistics::WorkTableName(const QString& station)
{
    // The station is trimmed, so " 3 " and "3" both give SysStructureTmp3.
    return QStringLiteral("SysStructureTmp") + station.trimmed();
}

std::vector<TableStatistic> DatabaseStatistics::Tables(dao::Database& db, const QStringList& prefixes, bool debug)
{
    std::vector<TableStatistic> out;
    for (const QString& name : db.tableNames()) {
        // MSys and __fo tables are skipped even in debug; debug only lifts the prefix filter.
        if (name.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("__fo"), Qt::CaseInsensitive))
            continue;
        if (!debug && !VerifRacine(name, prefixes))
            continue;
        const dao::TableDef& t = db.tableDef(name);
        const dao::Property* label = dao::findProperty(t.Properties, QStringLiteral("NomClair"));
        // A missing or blank NomClair falls back to unnamedText. The count starts at 0, so a table
        // whose count fails is still listed.
        TableStatistic s {t.Name, label && !label->Value.toString().trimmed().isEmpty() ? label->Value.toString() : unnamedText(), 0};
        try {
            // The name is bracketed so table names with spaces still count; the single row is read
            // back through the alias N.
            auto rs = db.OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM [%1]").arg(t.Name), dao::dbOpenSnapshot);
            s.count = rs->value(QStringLiteral("N")).toLong();
        } catch (...) {
            // A table that cannot be read (attached file missing) is listed empty.
        }
        out.push_back(s);
    }
    return out;
}

dao::TableDef DatabaseStatistics::WorkTableDef(const QString& name)
{
    dao::TableDef t;
    t.Name = name;
    // Every column is text and accepts zero-length strings, so rows with an empty index field list
    // or an empty complement can be stored.
    auto text = [&](const char* field, int size) {
        dao::Field f(QString::fromLatin1(field), dao::dbText, size);
        f.AllowZeroLength = true;
        t.Fields.push_back(f);
    };
    text("NomTable", 64);
    text("NomClairTable", 255);
    text("Type", 1);
    text("Nom", 64);
    text("NomClair", 255);
    text("COMPLEMENT", 50);
    return t;
}

int DatabaseStatistics::FillStructure(dao::Database& db, const QString& workTable, const std::vector<TableStatistic>& tables)
{
    // Deleting the rows keeps an existing table's definition; a missing table is created from
    // WorkTableDef.
    if (db.tableExists(workTable))
        db.Execute(QStringLiteral("DELETE * FROM [%1]").arg(workTable), dao::dbFailOnError);
    else
        db.appendTableDef(WorkTableDef(workTable));
    int written = 0;
    auto rs = db.OpenRecordset(workTable, dao::dbOpenTable);
    // Labels and names are cut to their column sizes (255 and 64) before storing, and every stored
    // row adds one to the returned count.
    auto add = [&](const TableStatistic& s, const char* type, const QString& name, const QString& label, const QString& complement) {
        rs->AddNew();
        rs->setValue(QStringLiteral("NomTable"), vb::Variant(s.table));
        rs->setValue(QStringLiteral("NomClairTable"), vb::Variant(s.label.left(255)));
        rs->setValue(QStringLiteral("Type"), vb::Variant(QString::fromLatin1(type)));
        rs->setValue(QStringLiteral("Nom"), vb::Variant(name.left(64)));
        rs->setValue(QStringLiteral("NomClair"), vb::Variant(label.left(255)));
        rs->setValue(QStringLiteral("COMPLEMENT"), vb::Variant(complement));
        rs->Update();
        ++written;
    };
    dao::Workspace& ws = db.workspace();
    for (const TableStatistic& s : tables) {
        // A listed table that no longer exists is skipped instead of failing the whole report.
        if (!db.tableExists(s.table))
            continue;
        const dao::TableDef t = db.tableDef(s.table);
        // Each table writes its field rows and its index rows in two separate transactions, fields
        // first.
        ws.BeginTrans();
        for (const dao::Field& f : t.Fields) {
            const dao::Property* label = dao::findProperty(f.Properties, QStringLiteral("NomClair"));
            add(s, "C", f.Name, label && !label->Value.toString().trimmed().isEmpty() ? label->Value.toString() : unnamedText(), TypeText(f));
        }
        ws.CommitTrans();
        ws.BeginTrans();
        // An index row puts the index's field text in NomClair and its kind in COMPLEMENT:
        // "Primaire et Unique" for a primary index, "Unique" for a unique one, else empty.
        for (const dao::Index& x : t.Indexes)
            add(s, "I", x.Name, x.fieldsText(),
                x.Primary ? QStringLiteral("Primaire et Unique") : x.Unique ? QStringLiteral("Unique") : QString());
        ws.CommitTrans();
    }
    return written;
}

} // namespace fo::admin
