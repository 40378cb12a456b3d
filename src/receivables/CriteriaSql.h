// The SQL condition of a criteria field ("Tout", items separated by ",", "*" and "[A-C]"
// patterns, ranges "low>high"); every value goes through the quoting helper.
#pragma once

#include <QString>

namespace fo::receivables {

struct CriteriaField {
    QString table; // empty: the field name alone
    QString field;
    bool prefixMatch = false;
    bool numeric = false;
    int length = 255;
};

// "" for "Tout" or an empty text; otherwise "(term OR term ...)".
QString CriteriaToSql(const QString& text, const CriteriaField& field);

} // namespace fo::receivables
