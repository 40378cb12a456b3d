// The readable source of the standard parameter sets shipped with the program, compiled into
// layouts and written into the reference "PrmEdt.mdb" through the same writer as the designer.
#pragma once

#include "report/layouts/LayoutData.h"

#include <QString>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::report {

// One set per "set" line; element coordinates are relative to the top of their block:
//
//   set LECHDC 1 "Echéancier détaillé clients"
//     width 730
//     order "Code"
//     script
//       IMPRIMER Titre
//     end
//     block Titre 60 [foot] [before] [after] [hidden]
//       text 0 10 730 35 "Titre" font=Arial size=14 bold centre
//       rubric 20 600 0 730 16 format="#,##0.00" right euro
//       field Ech MontantDev 0 0 80 16
//       formula "Total" 0 0 80 16
//       frame 0 0 730 20 fill=0xE0E0E0 width=1 rounded
//       line 0 19 730 19 width=2
//
// Options of texts: font=, size=, bold, italic, underline, centre, right, wrap, fill=, ink=,
// format=, overflow, bottom, euro, stat=Som|Cum|Nbr|Moy|Min|Max; a rubric's statistic counts the
// rows of the list named by list=.
struct StandardParamSet {
    QString type;
    int number = 0;
    QString name;
    EditionLayout layout;
};

class StandardParamSource {
public:
    struct Result {
        std::vector<StandardParamSet> sets;
        QString error; // French, with the line number
        bool ok() const { return error.isEmpty(); }
    };
    static Result parse(const QString& text);
    // Every ".txt" file of the folder, in name order.
    static Result readFolder(const QString& folder);
    // Writes the sets into the database's `Param`, replacing sets of the same number; "" when done.
    static QString install(dao::Database& database, const std::vector<StandardParamSet>& sets);
};

} // namespace fo::report
