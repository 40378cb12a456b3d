// Tokens of the Jet SQL dialect and the error a translation reports.
#pragma once

#include <QString>

namespace fo::jet {

enum class TokenKind { End, Identifier, Bracketed, Number, String, Date, Symbol };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;       // identifier, bracketed name, string value (quotes removed), symbol
    double dayNumber = 0; // value of a date literal
    int position = 0;   // 0-based offset in the statement text

    bool isSymbol(QLatin1StringView s) const { return kind == TokenKind::Symbol && text == s; }
    bool isWord(QLatin1StringView w) const
    {
        return kind == TokenKind::Identifier && text.compare(w, Qt::CaseInsensitive) == 0;
    }
};

// Error numbers follow the original engine so callers can branch on them.
struct JetSqlError {
    int number = 0;
    QString message;
    QString token;
    int position = -1;

    bool isError() const { return number != 0; }
};

namespace jeterr {
constexpr int SyntaxError = 3075;       // syntax error in query expression
constexpr int InvalidStatement = 3129;  // expected DELETE, INSERT, PROCEDURE, SELECT or UPDATE
constexpr int UndefinedFunction = 3085; // undefined function in expression
constexpr int NoSuchTable = 3078;       // the engine cannot find the input table or query
constexpr int NotReadOnly = 3129;       // a stored query that is not one SELECT
constexpr int AmbiguousField = 3079;    // a field name that more than one table of the FROM clause has
} // namespace jeterr

} // namespace fo::jet
