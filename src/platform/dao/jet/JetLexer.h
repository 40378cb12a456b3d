// Tokenizer of the Jet SQL dialect.
#pragma once

#include "JetToken.h"

#include <vector>

namespace fo::jet {

class JetLexer {
public:
    // Cuts the whole text into tokens ending with an End token; on failure returns false and
    // fills error with the offending text and its position.
    static bool tokenize(const QString& sql, std::vector<Token>& tokens, JetSqlError& error);

    // Reads the inside of a date literal (between the '#'): mm/dd/yyyy, mm/dd/yy, yyyy-mm-dd,
    // each optionally followed by hh:mm[:ss] [AM|PM], or a time alone.
    static bool parseDateLiteral(const QString& body, double& dayNumber);
};

} // namespace fo::jet
