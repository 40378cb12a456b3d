// Criteria texts into SQL: lists, patterns, ranges, accounts matched by prefix, and values that
// never become SQL.
#include "receivables/CriteriaSql.h"

#include <gtest/gtest.h>

using namespace fo::receivables;

TEST(CriteriaSql, Items)
{
    const CriteriaField code { QStringLiteral("Echeance"), QStringLiteral("Code") };
    // The cases below match a short text such as "401" as a prefix with Like, but match a full
    // nine-character text such as "401123456" with =.
    CriteriaField account { QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9 };
    // The field members are references, so they bind to the two local fields above, which outlive
    // the array.
    const struct {
        const char* text;
        const CriteriaField& field;
        const char* sql;
    } cases[] = {
        { "Tout", code, "" },
        { " ", code, "" },
        { "DUPONT", code, "((Echeance.Code = 'DUPONT'))" },
        { "A*,B*", code, "((Echeance.Code Like 'A*') OR (Echeance.Code Like 'B*'))" },
        { "A>C", code, "((Echeance.Code BetWeen 'A' AND 'C'))" },
        { ">C", code, "((Echeance.Code <= 'C'))" },
        { "O'BRIEN", code, "((Echeance.Code = 'O''BRIEN'))" },
        { "X') OR (1=1", code, "((Echeance.Code = 'X'') OR (1=1'))" },
        { "401", account, "((Echeance.Compte Like '401*'))" },
        { "401123456", account, "((Echeance.Compte = '401123456'))" },
    };
    // Each text must give exactly its SQL. An empty result stands for no condition at all, as for
    // "Tout" or a blank. Streaming the text names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(CriteriaToSql(QString::fromUtf8(c.text), c.field), QString::fromUtf8(c.sql)) << c.text;
    const QString range = CriteriaToSql(QStringLiteral("401>402"), account);
    // Only the start is pinned here. The lower bound "401" is padded with six spaces to nine
    // characters, and the padding of the upper bound is left unchecked.
    EXPECT_TRUE(range.startsWith(QStringLiteral("((Echeance.Compte BetWeen '401      ' AND '402"))) << range.toStdString();
    CriteriaField number { {}, QStringLiteral("Numero"), false, true };
    // In a numeric field values go unquoted, and a piece that is not a number, here "abc", becomes
    // Null instead of a literal.
    EXPECT_EQ(CriteriaToSql(QStringLiteral("12,abc"), number), QStringLiteral("((Numero = 12) OR (Numero = Null))"));
}
