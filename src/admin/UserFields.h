// User-defined fields of the journals, payments and due dates: their entry options in the short
// form of the entry control ("FormatSaisie"), the key letters of a choice list and the
// conversion of stored values when a field changes.
#pragma once

#include "platform/vb/Variant.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace fo::admin {

struct UserFieldTable {
    QString listCode; // "LJOURN", "LRGLC", "LECHC"
    QString table;
    QString label;
    int maximum = 0;
};
// The table of a list code; nullopt for any other code.
std::optional<UserFieldTable> UserFieldTableOfList(const QString& listCode);

struct UserFieldOptions {
    QChar kind = QLatin1Char('T'); // T text, N number, C choice, D date
    int length = 30;
    int capitals = 1; // 1 first letter, 2 all letters, 3 none
    bool required = false;
    int digitsBefore = 8;
    int digitsAfter = 2;
    double minimum = 0;
    double maximum = 0;
    bool thousands = true;
    bool blankWhenZero = true;
    bool alignLeft = false;
    bool monetary = false;
    QStringList choices; // with their "&" key letters
};

// The short form: text "30;m;O", number "8.2;<999.99;>0;B;G;M;O", date "F" or " ",
// choice "&Oui;&Non;".
QString BuildFormatSaisie(const UserFieldOptions& options);
// Options read back from the short form and the column's storage type (dao type code).
UserFieldOptions ParseFormatSaisie(const QString& format, int storageType);

// Key letters of the choice lines (trimmed, empty ones skipped): letters marked "&" are kept and
// reserved first; a value without one gets "&" before its first character not yet taken.
// nullopt with a French message when two values claim one letter or a value finds none free.
std::optional<QStringList> AssignKeyLetters(const QStringList& lines, QString* error = nullptr);
// The key letters of choices ("&Oui", "N&on"): "Oo".
QString KeyLettersOf(const QStringList& choices);

// A column name: letters only, 1 to 30 of them.
bool IsValidColumnName(const QString& name);

// The stored value converted to the new options; Null when it does not fit.
vb::Variant ConvertUserFieldValue(const vb::Variant& value, const UserFieldOptions& options);

} // namespace fo::admin
