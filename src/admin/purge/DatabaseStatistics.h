// The statistics of the company database: its tables with their record counts, and the
// structure report's work table (one row per field and per index).
#pragma once

#include "platform/dao/TableDef.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::admin {

struct TableStatistic {
    QString table;
    QString label; // NomClair, or "<Non renseigné>"
    long count = 0;
};

class DatabaseStatistics {
public:
    static QString unnamedText() { return QStringLiteral("<Non renseigné>"); }
    // "TMP//SAV" (a final "//" optional): the upper-case prefixes.
    static QStringList ParsePrefixes(const QString& text);
    // True when the name begins with none of the prefixes (any case).
    static bool VerifRacine(const QString& table, const QStringList& prefixes);
    static QString TypeText(const dao::Field& field);
    // The work table of the structure report; one per station, so two stations printing at once
    // never empty each other's ("SysStructureTmp" followed by the station number).
    static QString WorkTableName(const QString& station);

    // The listed tables; debug lists them all.
    static std::vector<TableStatistic> Tables(dao::Database& db, const QStringList& prefixes, bool debug = false);
    // Empties (or creates) the work table and fills it for the tables given; each table's fields
    // then its indexes in one transaction each. The number of rows written.
    static int FillStructure(dao::Database& db, const QString& workTable, const std::vector<TableStatistic>& tables);
    static dao::TableDef WorkTableDef(const QString& name);
};

} // namespace fo::admin
