// Criteria texts into SQL: lists, patterns, ranges, accounts matched by prefix, and values that
// never become SQL.
#include "core/data/CriteriaSql.h"

#include <gtest/gtest.h>

using fo::core::CriteriaToSql;

namespace {

struct CriteriaField {
    QString table;
    QString field;
    bool prefixMatch = false;
    bool numeric = false;
    int length = 255;
};

QString sqlOf(const QString& text, const CriteriaField& f)
{
    return CriteriaToSql(text, f.table, f.field, f.prefixMatch, f.numeric, f.length);
}

} // namespace

TEST(CriteriaSql, Items)
{
    const CriteriaField code { QStringLiteral("Echeance"), QStringLiteral("Code") };
    CriteriaField account { QStringLiteral("Echeance"), QStringLiteral("Compte"), true, false, 9 };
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
    for (const auto& c : cases)
        EXPECT_EQ(sqlOf(QString::fromUtf8(c.text), c.field), QString::fromUtf8(c.sql)) << c.text;
    // The low bound stays as typed (it is the lowest text starting with it); the high one is
    // padded above every letter, so "402ZZ" is inside.
    const QString range = sqlOf(QStringLiteral("401>402"), account);
    EXPECT_TRUE(range.startsWith(QStringLiteral("((Echeance.Compte BetWeen '401' AND '402\uFFFD"))) << range.toStdString();
    EXPECT_EQ(sqlOf(QStringLiteral("A,,B"), code), QStringLiteral("((Echeance.Code = 'A') OR (Echeance.Code = 'B'))"));
    CriteriaField number { {}, QStringLiteral("Numero"), false, true };
    EXPECT_EQ(sqlOf(QStringLiteral("12,abc"), number), QStringLiteral("((Numero = 12) OR (Numero = 'abc'))"));
}
