// Tokenizer of the Jet dialect: literals, glued tokens, errors with their position.
#include "platform/dao/jet/JetLexer.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace fo::jet;

namespace {

// Renders the tokens as one string: a kind prefix before the text, symbols bare, End left out, and
// dates as their day number with six decimals (46387.75 gives "D:46387.750000"). A failure gives
// "ERROR@position:token", so "a @ b" gives "ERROR@2:@".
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

// Expected strings show string tokens unquoted with doubled quotes collapsed. "1e" with no
// exponent digits is the number 1 followed by the identifier e, and a bad date is reported at the
// position of its opening #.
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

// The plain "mm/dd/yyyy hh:mm:ss" shape is read apart from the other shapes; a tab in front (any
// white space for the general reading, none for the plain one) sends the same literal through the
// general reading, which must find the same day or refuse it alike.
TEST(JetLexer, PlainDatesReadAsTheGeneralReadingDoes)
{
    // Years of wrong length or out of range, and invalid times such as 24:00, 23:59:60 or a
    // trailing colon, make refusals part of the comparison too.
    const QStringList years { "26", "99", "00", "2026", "1929", "0029", "1900", "202", "20260" };
    const QStringList times { "", " 18:00", "  9:05:07", " 0:0", " 24:00", " 23:59:60", " 12:30 PM", " 7:", " 7:05:" };
    int read = 0, compared = 0;
    // Months 0 to 14 and days 0 to 32 run past the valid range at both ends.
    for (int month = 0; month <= 14; ++month)
        for (int day = 0; day <= 32; ++day)
            for (const QString& year : years)
                for (const QString& time : times)
                    for (const QString& form : { QString("%1/%2/%3%4"), QString("%1-%2/%3%4"), QString(" %1/%2/%3%4 ") }) {
                        // Odd months are padded to width 1 and even ones to 2 with zeros. Days
                        // divisible by 3 get width 1 and the others width 2, so month 3, day 5,
                        // year "2026" and no time give "3/05/2026". The second form mixes
                        // separators and the third adds spaces around the literal.
                        const QString body = form.arg(month, month % 2 ? 1 : 2, 10, QChar('0'))
                                                 .arg(day, day % 3 ? 2 : 1, 10, QChar('0'))
                                                 .arg(year, time);
                        double plain = -1, general = -1;
                        const bool plainOk = fo::jet::JetLexer::parseDateLiteral(body, plain);
                        const bool generalOk = fo::jet::JetLexer::parseDateLiteral("\t" + body, general);
                        ASSERT_EQ(plainOk, generalOk) << body.toStdString();
                        if (plainOk) {
                            ASSERT_EQ(plain, general) << body.toStdString();
                            ++read;
                        }
                        ++compared;
                    }
    // Without this, a grid where both readings refuse nearly everything would pass on agreement
    // alone.
    EXPECT_GT(read, compared / 10) << "most of the table are days";
    // The day itself, not only the agreement of the two readings.
    double day = 0;
    // 18:00 is three quarters of a day, hence .75. Both days checked here have four-digit years,
    // so they do not depend on a clock.
    ASSERT_TRUE(fo::jet::JetLexer::parseDateLiteral("12/31/2026 18:00:00", day));
    EXPECT_EQ(day, 46387.75);
    ASSERT_TRUE(fo::jet::JetLexer::parseDateLiteral("13/03/2002", day));
    EXPECT_EQ(day, 37328.0);
}
