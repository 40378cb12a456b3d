// Tokenizer of the Jet dialect: literals, glued tokens, errors with their position.
#include "platform/dao/jet/JetLexer.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace fo::jet;

namespace {

QString kinds(const QString& sql)
{
    std::vector<Token> tokens;
    JetSqlError err;
    if (!JetLexer::tokenize(sql, tokens, err))
        return QStringLiteral("ERROR@%1:%2").arg(err.position).arg(err.token);
    QStringList out;
    for (const Token& t : tokens) {
        switch (t.kind) {
        case TokenKind::End: break;
        case TokenKind::Identifier: out << "I:" + t.text; break;
        case TokenKind::Bracketed: out << "B:" + t.text; break;
        case TokenKind::Number: out << "N:" + t.text; break;
        case TokenKind::String: out << "S:" + t.text; break;
        case TokenKind::Date: out << "D:" + QString::number(t.dayNumber, 'f', 6); break;
        case TokenKind::Symbol: out << t.text; break;
        }
    }
    return out.join(u' ');
}

struct LexCase {
    const char* id;
    const char* sql;
    const char* expected;
};

const LexCase kCases[] = {
    { "glued_string_and", "x='C'AND y", "I:x = S:C I:AND I:y" },
    { "glued_number_and", "a=0AND b", "I:a = N:0 I:AND I:b" },
    { "double_quoted", "\"it\"\"s\"", "S:it\"s" },
    { "single_doubled", "'l''été'", "S:l'été" },
    { "brackets_blank_accent", "[Date début].[Échéance n°]", "B:Date début . B:Échéance n°" },
    { "dollar_suffix", "Left$(a,2)", "I:Left$ ( I:a , N:2 )" },
    { "accented_identifier", "Libellé<>''", "I:Libellé <> S:" },
    { "operators", "a<=b>=c<>d&e", "I:a <= I:b >= I:c <> I:d & I:e" },
    { "decimal_number", "60.10+.5", "N:60.10 + N:.5" },
    { "dotted_name", "Echeance.MontantDev", "I:Echeance . I:MontantDev" },
    { "date_4", "#12/31/2026#", "D:46387.000000" },
    { "date_2_digit_year", "#01/02/26#", "D:46024.000000" },
    { "date_with_time", "#12/31/2026 18:00#", "D:46387.750000" },
    { "date_glued", "between#01/01/2026#AND", "I:between D:46023.000000 I:AND" },
    { "date_no_13th_month", "#13/03/2002#", "D:37328.000000" },
    { "date_month_name", "#1-Mar-2002#", "D:37316.000000" },
    { "date_french_month", "#1 mars 2002#", "D:37316.000000" },
    { "date_4_digit_year_as_written", "#01/01/1929#", "D:10594.000000" },
    { "date_year_out_of_range", "#01/01/0029#", "ERROR@0:#01/01/0029#" },
    { "semicolon", "SELECT 1;", "I:SELECT N:1 ;" },
    { "exponent", "1E3+1e", "N:1E3 + N:1 I:e" },
    { "bad_date", "x = #13/45/2026#", "ERROR@4:#13/45/2026#" },
    { "unclosed_string", "x = 'abc", "ERROR@4:'abc" },
    { "unclosed_bracket", "[abc", "ERROR@0:[abc" },
    { "stray_char", "a @ b", "ERROR@2:@" },
};

} // namespace

TEST(JetLexer, Cases)
{
    for (const LexCase& c : kCases)
        EXPECT_EQ(kinds(QString::fromUtf8(c.sql)).toStdString(), std::string(c.expected)) << c.id;
}
