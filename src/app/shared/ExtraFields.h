// User-defined fields of a table (columns carrying the property "Supplement"): which they are,
// how their entry controls are set up, and the check of the required ones.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
}

namespace fo::app {

// Positions in the recordset's field list of the user-defined fields, in field order. A query's
// column reads its properties from its source table when the database is given.
std::vector<int> ListExtraFields(const dao::Recordset& recordset, dao::Database* database = nullptr);

// What the entry window gives a user-defined field's label and input.
struct ExtraFieldControl {
    int position = 0;      // in the recordset's field list
    QString caption;       // "NomClair" + ":"
    int typeChamp = 0;     // 0 text, 1 number, 2 date, 3 choice list
    QString format;        // entry format
    int width = 0;         // of the input, in twips
    QString tag;           // the position, "//MS" appended for an amount
};

// charWidth: the width of "0" in the window's font, in twips.
std::vector<ExtraFieldControl> ExtraFieldControls(
    const dao::Recordset& recordset, int charWidth, dao::Database* database = nullptr);
// The input's width on a tab control: narrowed so that label, 300 twips and input fit in it.
int FitInputToTab(int labelWidth, int inputWidth, int tabWidth);

// One input of the user-defined fields as the required check sees it.
struct ExtraFieldEntry {
    bool visible = true;
    QString format;
    QString value;
    QString caption; // the label's caption, ending with ":"
};

// The message naming every visible required field left empty ("" when none).
QString RequiredFieldsMessage(const std::vector<ExtraFieldEntry>& entries);
// Shows that message under "Mise à jour"; true when every required field is filled.
bool CheckRequiredFields(const std::vector<ExtraFieldEntry>& entries);

} // namespace fo::app
