// User-defined fields of the journals, payments and due dates: their entry options in the short
// form of the entry control ("FormatSaisie"), the key letters of a choice list and the
// conversion of stored values when a field changes.
#pragma once

#include "platform/dao/TableDef.h"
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
// nullopt with a French message when two values claim one letter or a value finds none free, or
// when a value could not be read back (a ";", "&" before a blank, a stored value beginning "#").
std::optional<QStringList> AssignKeyLetters(const QStringList& lines, QString* error = nullptr);
// Why a label cannot be kept (empty when it can): an export keeps a field as its label, a tab and
// its length, and joins the fields it stores with "}{".
QString UserFieldLabelRefusal(const QString& label);
// The key letters of choices ("&Oui", "N&on"): "Oo".
QString KeyLettersOf(const QStringList& choices);

// A column name: letters only, 1 to 30 of them.
bool IsValidColumnName(const QString& name);

// The stored value converted to the new options; Null when it does not fit.
vb::Variant ConvertUserFieldValue(const vb::Variant& value, const UserFieldOptions& options);

} // namespace fo::admin

namespace fo::dao {
class Database;
}

namespace fo::admin {

struct UserField {
    QString name;
    QString label; // NomClair
    QChar kind; // T, N, M (choice), D, C (check box)
    int position = 0; // in the table's fields
    QString format; // FormatSaisie
};

// The user-defined fields of a table and their changes, each done whole or not at all.
class UserFieldStore {
public:
    explicit UserFieldStore(dao::Database& database) : m_db(database) {}

    // Fields whose property Supplement is True, in table order.
    std::vector<UserField> Fields(const QString& table);
    static QString KindWord(QChar kind); // "Texte", "Nombre", "Date", "Multichoix", "Coche"

    // Raise the engine's error (3191 name taken, 3125 bad name, 3190 the table's maximum
    // reached, ...) with nothing changed.
    void Create(const QString& table, const QString& name, const QString& label, const UserFieldOptions& options);
    void Delete(const QString& table, const QString& name);
    // Exchanges the places of two fields in the table.
    void Swap(const QString& table, const QString& first, const QString& second);
    // New label and options: the column rebuilt in place and its values converted by row; a key
    // of more than three fields or any failure keeps the old column and its values. asRead: the
    // field as the editor read it; another station's definition since then is refused (3197).
    void Change(const QString& table, const QString& name, const QString& label, const UserFieldOptions& options,
                const UserField* asRead = nullptr);

    static dao::Field ColumnFor(const QString& name, const UserFieldOptions& options);

private:
    void writeProperties(const QString& table, const QString& name, const QString& label, const UserFieldOptions& options);
    dao::Database& m_db;
};

} // namespace fo::admin
