// Colour rules of a list: the first rule that matches a row gives the colour of its text.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <vector>

namespace fo::dao {
class Database;
struct Field;
} // namespace fo::dao

namespace fo::lists {

struct ColourRule {
    QString field; // "F" or "[T].[F]"
    QString relation; // "=", "<", ">", "<=", ">=", "<>", "Entre", "Dans", "Comme"
    QString value;
    long colour = 0; // RGB as stored (&HBBGGRR)
    // Set by PrepareColourRules.
    int column = -1;
    int type = 0;
    int size = 0; // the field's size, for "Comme" as the filter reads it
    vb::Variant converted;
};

// Resolves each rule's column among the recordset's fields (by source table and field) and
// converts its value to the field's type.
void PrepareColourRules(std::vector<ColourRule>& rules, dao::Database* database,
    const std::vector<dao::Field>& fields, const QString& baseTable);

bool RuleMatches(const ColourRule& rule, const vb::Variant& value);

// The colour of a row (values by column), or -1 when no rule matches.
long RowColour(const std::vector<ColourRule>& rules, const std::vector<vb::Variant>& row);

// "field LF relation LF value LF colour TAB" per rule, as views store them.
std::vector<ColourRule> ParseColourRules(const QString& stored);

} // namespace fo::lists
