// The applications of the family: their codes, source letters, titles and database files.
#pragma once

#include <QString>

namespace fo::link {

// The source letter of an application code, case ignored; "" for an unknown or empty code.
QString SourceAppLetter(const QString& code);
// With wantTitle the application's title, otherwise the code given back; "" when the letter has none.
QString SourceAppTitle(const QString& letter, bool wantTitle = false);
// The file name of the letter's database; "" for the cash desk and unknown letters.
QString SourceAppDatabase(const QString& letter);
// The letter whose database handle serves this one ("G" for "S", "P" for "O", ...); "" when none.
QString SourceAppHandleLetter(const QString& letter);

// The letters whose databases are opened at company opening, in that order.
inline const char* const OpenedSourceLetters = "CET";

} // namespace fo::link
