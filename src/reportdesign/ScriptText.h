// The script editor's rules: "*" written outside quoted strings becomes "×", line ends kept as
// CR LF, and the standard wording of a script clause found again by its origin tag.
#pragma once

#include <QString>

namespace fo::reportdesign {

class ScriptText {
public:
    static constexpr QChar Times = QChar(0x00D7); // ×, the script's multiplication sign

    // True when the caret stands inside a quoted string: an odd number of double quotes between
    // the start of its line and the caret.
    static bool InsideQuotes(const QString& text, int caret);
    // What a typed "*" enters at the caret.
    static QChar TypedAsterisk(const QString& text, int caret);
    // Pasted text: each "*" outside quotes becomes "×", the quotes counted from the start of the
    // caret's line and through the pasted lines.
    static QString PastedText(const QString& text, int caret, const QString& pasted);

    // The editor works with "\n"; the script keeps CR LF whatever line ends it came with.
    static QString ToEditor(const QString& script);
    static QString FromEditor(const QString& edited);

    // The standard wording of the script's clause: the first line carrying an origin tag (even
    // commented out) gives the tag; the type's default script when it carries the same tag,
    // else the first set of the type in the reference parameter database whose script does;
    // "" when none. referenceDatabase: path of that database, "" or missing: not searched.
    static QString ScriptClauseOrigine(const QString& txt, const QString& typParam, const QString& scriptDef,
        const QString& referenceDatabase);
    // The reference "PrmEdt.mdb" of the folder of the standard files; "" when there is none.
    static QString ReferenceParamDatabase();
};

} // namespace fo::reportdesign
