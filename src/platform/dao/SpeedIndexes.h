// Indexes that only make some of the program's own queries fast, kept outside the catalogue.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {

// An SQLite index that no structure holds: the structure checks, the comparison with the reference
// and the administration's windows never see it, and a file without it works the same, only
// slower. A table made or rebuilt gets the declared ones at once; a file that lacks them gets them
// once, from the reorganisation (Database::ensureSpeedIndexes) or from the loading after an opening
// (Database::buildMissingSpeedIndexes, behind a progress window); an opening that finds them all
// builds nothing.
struct SpeedIndex {
    QString table;
    QString name;
    QStringList fields;
    // A condition in the original dialect making the index partial. SQLite uses such an index only
    // for a query whose WHERE holds this very term, so the query writes it the same way.
    QString condition;

    QString sqlName() const; // "__fo_sx_<table>_<name>"
};

// Declares an index for every database opened from now on; one of the same table and name is
// replaced.
void DeclareSpeedIndex(const SpeedIndex& index);
// The declared indexes of a table (any case); all of them when no table is named.
std::vector<SpeedIndex> DeclaredSpeedIndexes(const QString& table = {});

} // namespace fo::dao
