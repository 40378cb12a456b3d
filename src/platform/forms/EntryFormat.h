// The entry format of an input field, and the check of a typed text against it, without a widget.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace fo::forms {

// The field's type code (`TypeChamp`): 0 text, 1 number, 2 date, 3 choice list, 4 account, 5 time.
enum class EntryType { Text = 0, Number = 1, Date = 2, Choice = 3, Account = 4, Time = 5 };

enum class LetterCase { AsTyped, Upper, FirstUpper };
enum class Alignment { Default, Left, Right };

struct EntryChoice {
    QString caption; // as written, "&" included
    QChar key; // the value stored for it
};

// The result of checking a typed text: the value (Null for an empty field) or the field's error.
struct EntryCheck {
    bool ok = false;
    fo::vb::Variant value;
    QString error; // without the "!#" of the message
};

// See docs/entry-formats.md for the language. Both forms are read: the entry format string
// ("A8 Car=M RCH", "N10.2 Plg=0->", "D JMA RCH Obl=N") and the short format of a type code
// ("9;M;R;S", "14.2;>0", "JMA;R", "&Oui;&Non;#F").
class EntryFormat {
public:
    EntryType type = EntryType::Text;
    int size = 0; // characters of a text (0: no limit); digits before the decimal point
    int decimals = 0; // digits after it (numbers, at most 4: the exact money type's precision)
    LetterCase letterCase = LetterCase::AsTyped;
    bool masked = false;
    bool lookup = false;
    bool required = false;
    bool selectAll = false;
    bool blankWhenZero = false;
    bool thousands = true;
    Alignment alignment = Alignment::Default;
    std::optional<fo::vb::Currency> minimum; // as written in the format
    std::optional<fo::vb::Currency> maximum;
    QString dateParts = QStringLiteral("JMA"); // "JMA" day month year, "MA" month year, "HM" time
    QString role; // "CODE", "FILTRE" after "@"
    QList<EntryChoice> choices;
    QStringList accountRoots;
    QStringList unknown; // options read but without effect here

    // The format a field gets: with a non-empty entry format string that one, else the short
    // format read for the type code.
    static EntryFormat parse(int typeChamp, const QString& format, const QString& param = {});
    static EntryFormat parseParam(const QString& param, int typeChamp = 0);
    static EntryFormat parseShort(int typeChamp, const QString& format);

    // The bounds a number must keep, from the size and the written bounds.
    fo::vb::Currency lowerBound() const;
    fo::vb::Currency upperBound() const;

    // The field's own error text for its type (the text GetMessageErreur gives).
    QString errorText() const;

    // Checks a typed text and gives its value.
    EntryCheck check(const QString& typed) const;

    // The text shown for a value (Null or Empty: "").
    QString display(const fo::vb::Variant& value) const;

    // A typed character as the field takes it: converted ("." -> "," in numbers, capitals), or
    // a null QChar when the field refuses it. 'position' is where it goes in 'current'.
    QChar acceptChar(QChar typed, const QString& current, int position) const;

    // The letter case applied to a whole text.
    QString applyCase(const QString& text) const;

    // The most characters the field takes (0: no limit).
    int maxLength() const;

    // The choice whose key or caption matches, -1 when none.
    int findChoice(const QString& typed) const;
};

} // namespace fo::forms
