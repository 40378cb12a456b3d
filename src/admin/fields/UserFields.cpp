/*
 * Free functions convert between UserFieldOptions and the FormatSaisie text, choose the key
 * letters of a choice list and fit a stored value to new options. UserFieldStore reads and changes
 * the columns of a table whose property Supplement is True. Create, Delete, Swap and Change each
 * run inside inTransaction, so a thrown error rolls back the workspace and the table definitions
 * are refreshed either way. Change needs the other pieces in order: ColumnFor gives the new
 * column, writeProperties stores BuildFormatSaisie's text, and ConvertUserFieldValue brings each
 * kept value back in. Errors are raised as vb::RuntimeError with the engine's numbers and French
 * messages.
 */
#include "admin/fields/UserFields.h"

#include "platform/dao/TableDef.h"
#include "platform/vb/Conversions.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace fo::admin {

std::optional<UserFieldTable> UserFieldTableOfList(const QString& listCode)
{
    // Trimmed and upper-cased, so " lrglc" finds the payments table; the last member is the most
    // user fields that table may hold, which Create enforces.
    const QString code = listCode.trimmed().toUpper();
    if (code == QLatin1String("LJOURN"))
        return UserFieldTable {code, QStringLiteral("Journaux"), QStringLiteral("Banque, Caisse"), 9};
    if (code == QLatin1String("LRGLC"))
        return UserFieldTable {code, QStringLiteral("Reglement"), QStringLiteral("Règlements"), 8};
    if (code == QLatin1String("LECHC"))
        return UserFieldTable {code, QStringLiteral("Echeance"), QStringLiteral("Echéances"), 10};
    return std::nullopt;
}

namespace {

// Two decimals, then any trailing zeros and a bare point are cut: 999.90 gives "999.9", 5 gives
// "5", 0 gives "0".
QString numberText(double value)
{
    // "." as the decimal separator whatever the regional settings.
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

// Writes the items joined by ";". A text of 30 with first capital, required, gives "30;m;O";
// capitals 3 adds nothing. A number 8.2 from 0 to 999.99, blank when zero, with thousands, gives
// "8.2;<999.99;>0;B". The bounds are written only when maximum is not 0. Any kind other than T, N
// or D is written as a choice list, each choice followed by ";".
QString BuildFormatSaisie(const UserFieldOptions& o)
{
    QStringList items;
    switch (o.kind.toLatin1()) {
    case 'T':
        items << QString::number(o.length);
        if (o.capitals == 1)
            items << QStringLiteral("m");
        else if (o.capitals == 2)
            items << QStringLiteral("M");
        if (o.required)
            items << QStringLiteral("O");
        return items.join(QLatin1Char(';'));
    case 'N':
        items << QStringLiteral("%1.%2").arg(o.digitsBefore).arg(o.digitsAfter);
        if (o.maximum != 0)
            items << QLatin1Char('<') + numberText(o.maximum) << QLatin1Char('>') + numberText(o.minimum);
        if (o.blankWhenZero)
            items << QStringLiteral("B");
        if (o.alignLeft)
            items << QStringLiteral("G");
        if (!o.thousands)
            items << QStringLiteral("M");
        if (o.required)
            items << QStringLiteral("O");
        return items.join(QLatin1Char(';'));
    case 'D':
        return o.required ? QStringLiteral(" ") : QStringLiteral("F");
    default: {
        QString out;
        for (const QString& c : o.choices)
            out += c + QLatin1Char(';');
        return out;
    }
    }
}

// The storage type decides how the items are read, since "M" means all capitals for a text but no
// thousands separator for a number. Items are matched whole, so "Mx" sets nothing.
UserFieldOptions ParseFormatSaisie(const QString& format, int storageType)
{
    UserFieldOptions o;
    const QStringList items = format.split(QLatin1Char(';'));
    auto has = [&](const QString& item) { return items.contains(item); };
    switch (storageType) {
    case dao::dbText:
        // A text whose format holds "&" is a choice list: only items with "&" become choices, so
        // the empty item after the last ";" is dropped.
        if (format.contains(QLatin1Char('&'))) {
            o.kind = QLatin1Char('C');
            for (const QString& item : items)
                if (item.contains(QLatin1Char('&')))
                    o.choices << item;
            return o;
        }
        o.kind = QLatin1Char('T');
        // Neither "m" nor "M" reads as 3, no capitals.
        o.capitals = has(QStringLiteral("m")) ? 1 : has(QStringLiteral("M")) ? 2 : 3;
        o.required = has(QStringLiteral("O"));
        o.length = 0;
        // The first item that reads as an integer is the length: "30;m;O" gives 30; none leaves 0.
        for (const QString& item : items) {
            bool ok = false;
            const int n = item.trimmed().toInt(&ok);
            if (ok) {
                o.length = n;
                break;
            }
        }
        return o;
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        o.kind = QLatin1Char('N');
        o.thousands = !has(QStringLiteral("M"));
        o.blankWhenZero = has(QStringLiteral("B"));
        o.alignLeft = has(QStringLiteral("G"));
        o.required = has(QStringLiteral("O"));
        // "8.2" gives 8 digits before and 2 after; items other than bounds and the digit pair
        // leave the defaults.
        for (const QString& item : items) {
            if (item.startsWith(QLatin1Char('>')))
                o.minimum = item.mid(1).toDouble();
            else if (item.startsWith(QLatin1Char('<')))
                o.maximum = item.mid(1).toDouble();
            else if (item.contains(QLatin1Char('.'))) {
                o.digitsBefore = item.section(QLatin1Char('.'), 0, 0).toInt();
                o.digitsAfter = item.section(QLatin1Char('.'), 1, 1).toInt();
            }
        }
        return o;
    case dao::dbDate:
        o.kind = QLatin1Char('D');
        // "F" marks a date that may be left empty; any other format makes it required.
        o.required = !has(QStringLiteral("F"));
        return o;
    // A Boolean column, or a type not listed, reads as the two choices Oui and Non.
    case dao::dbBoolean:
    default:
        o.kind = QLatin1Char('C');
        o.choices = {QStringLiteral("&Oui"), QStringLiteral("&Non")};
        return o;
    }
}

std::optional<QStringList> AssignKeyLetters(const QStringList& lines, QString* error)
{
    // Stores the message when the caller asked for it and yields nullopt, so each check can return
    // it directly.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QStringList values;
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            values << line.trimmed();
    // The stored list ends each value with ";": one inside a value would cut it in two.
    for (const QString& v : values)
        if (v.contains(QLatin1Char(';')))
            return fail(QStringLiteral("!#La valeur \"%1\" contient le caractère \";\",@qui sépare les valeurs de la liste.").arg(v));
    // Letters the user chose come first, so a value before them cannot take theirs.
    QSet<QChar> used;
    // Position of the "&" each value was given by the user; -1 for values that still need a
    // letter.
    QList<int> explicitKey(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        QString& v = values[i];
        const int amp = v.indexOf(QLatin1Char('&'));
        if (amp < 0)
            continue;
        // A trailing "&" marks the first letter: "Oui&" becomes "&Oui", and "&" alone is refused
        // as an empty value.
        if (amp == v.size() - 1) {
            v.chop(1);
            if (v.isEmpty())
                return fail(QStringLiteral("!#Une valeur de la liste est vide."));
            v.prepend(QLatin1Char('&'));
        }
        const int at = v.indexOf(QLatin1Char('&'));
        // Safe to read after "&": a trailing one was moved to the front above.
        const QChar key = v.at(at + 1);
        // The key is what the field stores: a blank would read back as no choice.
        if (key.isSpace())
            return fail(QStringLiteral("!#Dans la valeur \"%1\", le caractère \"&\" doit précéder la lettre choisie,@pas un espace.").arg(values[i]));
        // Letters are compared as typed, so "O" and "o" are different keys.
        if (used.contains(key))
            return fail(QStringLiteral("!#La lettre \"%1\" est choisie par deux valeurs de la liste.").arg(key));
        used.insert(key);
        explicitKey[i] = at;
    }
    QStringList out;
    // Lines "Oui", "&Non", "Peut-être": N was reserved above, so Oui takes O and the third value
    // takes P, giving "&Oui", "&Non", "&Peut-être".
    for (int i = 0; i < values.size(); ++i) {
        QString v = values[i];
        if (explicitKey[i] < 0) {
            int free = -1;
            // The first character that is neither a blank nor taken; blanks are skipped because a
            // blank key reads back as no choice.
            for (int k = 0; k < v.size() && free < 0; ++k)
                if (!v.at(k).isSpace() && !used.contains(v.at(k)))
                    free = k;
            if (free < 0)
                return fail(QStringLiteral("!#Aucune lettre libre pour la valeur \"%1\".@Placez \"&\" devant la lettre choisie.").arg(v));
            used.insert(v.at(free));
            v.insert(free, QLatin1Char('&'));
        }
        // The entry control ends its list of choices at an item beginning with "#".
        if (v.startsWith(QLatin1Char('#')))
            return fail(QStringLiteral("!#La valeur \"%1\" ne peut pas commencer par \"#\"@quand sa lettre de choix en est une autre.").arg(values[i]));
        out << v;
    }
    return out;
}

// An empty string means the label can be kept.
QString UserFieldLabelRefusal(const QString& label)
{
    if (label.contains(QStringLiteral("}{")) || label.contains(QLatin1Char('\t')))
        return QStringLiteral("!#Le libellé ne peut contenir ni les caractères }{,@ni de tabulation : ils séparent les zones d'un export.");
    return {};
}

// Takes the character after the first "&" of each choice; a choice without one, or ending with it,
// adds nothing, so the result can be shorter than the list.
QString KeyLettersOf(const QStringList& choices)
{
    QString keys;
    for (const QString& c : choices) {
        const int at = c.indexOf(QLatin1Char('&'));
        if (at >= 0 && at + 1 < c.size())
            keys += c.at(at + 1);
    }
    return keys;
}

// isLetter accepts accented and other Unicode letters; digits, blanks and underscores are refused.
bool IsValidColumnName(const QString& name)
{
    if (name.isEmpty() || name.size() > 30)
        return false;
    for (const QChar c : name)
        if (!c.isLetter())
            return false;
    return true;
}

vb::Variant ConvertUserFieldValue(const vb::Variant& value, const UserFieldOptions& o)
{
    // Null or Empty always stay Null, whatever the kind.
    if (value.isNull() || value.isEmpty())
        return vb::Variant::null();
    switch (o.kind.toLatin1()) {
    case 'T': {
        // The text is cut to the new length; capitals 1 raises only the first character and leaves
        // the rest as stored, 3 changes nothing.
        QString text = value.toString().left(o.length);
        if (o.capitals == 2)
            text = text.toUpper();
        else if (o.capitals == 1 && !text.isEmpty())
            text[0] = text.at(0).toUpper();
        return vb::Variant(text);
    }
    case 'N': {
        // Anything but a number or a string, such as a date, becomes Null.
        if (!value.isNumeric() && value.type() != vb::VarType::String)
            return vb::Variant::null();
        double number = 0;
        if (value.isNumeric()) {
            number = value.toDouble();
        } else {
            // Typed text reads as the program reads numbers ("12,5", "1 234,5"); a point is still
            // taken for the decimal separator of a value written without a comma.
            const QString text = value.toString().trimmed();
            std::optional<double> read = vb::parseNumber(text);
            // When the first reading fails and the text has no comma, points become commas and it
            // is read again: "12.5" is then tried as "12,5".
            if (!read && !text.contains(QLatin1Char(','))) {
                QString commaText = text;
                read = vb::parseNumber(commaText.replace(QLatin1Char('.'), QLatin1Char(',')));
            }
            if (!read)
                return vb::Variant::null();
            number = *read;
        }
        if (!std::isfinite(number))
            return vb::Variant::null();
        // Digits are counted on the absolute value written with ten decimals and trailing zeros
        // cut: 1234.5 gives "1234.5", 4 before and 1 after, which fits 8.2; 0.25 counts 0 digits
        // before since a lone "0" is not counted.
        QString digits = QString::number(std::fabs(number), 'f', 10);
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        if (digits.endsWith(QLatin1Char('.')))
            digits.chop(1);
        const QString before = digits.section(QLatin1Char('.'), 0, 0);
        const QString after = digits.section(QLatin1Char('.'), 1, 1);
        const int beforeCount = before == QLatin1String("0") ? 0 : int(before.size());
        if (beforeCount > o.digitsBefore || after.size() > o.digitsAfter)
            return vb::Variant::null();
        // Both bounds at 0 means no range; any other pair is checked inclusively, so with 0 and
        // 999.99 a value of -1 becomes Null.
        if (!(o.minimum == 0 && o.maximum == 0) && (number < o.minimum || number > o.maximum))
            return vb::Variant::null();
        return vb::Variant(number);
    }
    case 'C': {
        // Only a one-character string that is one of the key letters survives; a Boolean from a
        // former check box becomes Null.
        const QString text = value.type() == vb::VarType::String ? value.toString() : QString();
        if (text.size() != 1 || !KeyLettersOf(o.choices).contains(text.at(0)))
            return vb::Variant::null();
        return vb::Variant(text);
    }
    case 'D':
        if (value.isDate())
            return value;
        // A string is converted only when vb::IsDate accepts it, so CDate is not reached with text
        // it cannot read.
        if (value.type() == vb::VarType::String && vb::IsDate(value))
            return vb::Variant(vb::CDate(value));
        return vb::Variant::null();
    default:
        return vb::Variant::null();
    }
}

} // namespace fo::admin

#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/RuntimeError.h"

namespace fo::admin {

namespace {

// A field counts as the user's only when Supplement exists and reads True; a missing property
// means the program's own field.
bool isUserField(const dao::Field& f)
{
    const dao::Property* p = dao::findProperty(f.Properties, QStringLiteral("Supplement"));
    return p && p->Value.toBool();
}

// A missing property and a Null value both read as an empty string.
QString propertyText(const dao::Field& f, const char* name)
{
    const dao::Property* p = dao::findProperty(f.Properties, QString::fromLatin1(name));
    return p && !p->Value.isNull() ? p->Value.toString() : QString();
}

// Runs a change in one transaction of the database's workspace.
template <typename F>
void inTransaction(dao::Database& db, F&& change)
{
    dao::Workspace& ws = db.workspace();
    ws.BeginTrans();
    try {
        change();
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        db.refresh();
        throw;
    }
    db.refresh();
}

// The type is used only when the property is appended; an existing one keeps its type and gets the
// new value.
void setOrAppend(dao::Database& db, const dao::PropertyOwner& owner, const QString& name, int type, const vb::Variant& value)
{
    if (db.findProperty(owner, name))
        db.setProperty(owner, name, value);
    else
        db.appendProperty(owner, dao::Property {name, type, value});
}

} // namespace

// Words for UserField kinds, where C is a check box and M a choice list; any other letter gives an
// empty string.
QString UserFieldStore::KindWord(QChar kind)
{
    switch (kind.toLatin1()) {
    case 'T':
        return QStringLiteral("Texte");
    case 'N':
        return QStringLiteral("Nombre");
    case 'D':
        return QStringLiteral("Date");
    case 'M':
        return QStringLiteral("Multichoix");
    case 'C':
        return QStringLiteral("Coche");
    default:
        return {};
    }
}

namespace {

// Only Boolean, text, double and date columns are listed; a user field of any other type, such as
// Long, is left out even with Supplement True.
std::optional<UserField> userFieldOf(const dao::Field& f)
{
    if (!isUserField(f))
        return std::nullopt;
    QChar kind;
    switch (f.Type) {
    case dao::dbBoolean:
        kind = QLatin1Char('C');
        break;
    case dao::dbText:
        // A one-character text is a choice only when its options list the values.
        kind = f.Size == 1 && propertyText(f, "FormatSaisie").contains(QLatin1Char('&')) ? QLatin1Char('M') : QLatin1Char('T');
        break;
    case dao::dbDouble:
        kind = QLatin1Char('N');
        break;
    case dao::dbDate:
        kind = QLatin1Char('D');
        break;
    default:
        return std::nullopt;
    }
    return UserField {f.Name, propertyText(f, "NomClair"), kind, f.OrdinalPosition, propertyText(f, "FormatSaisie")};
}

} // namespace

// Follows the order of the table's field list, so positions match the table.
std::vector<UserField> UserFieldStore::Fields(const QString& table)
{
    std::vector<UserField> out;
    const dao::TableDef& t = m_db.tableDef(table);
    for (const dao::Field& f : t.Fields)
        if (const std::optional<UserField> u = userFieldOf(f))
            out.push_back(*u);
    return out;
}

// A text is required with an empty-string default, so it is never Null; a number is a double
// defaulting to 0; a date gets no default and may be Null; any other kind is a one-character text,
// which userFieldOf reads back as 'M' when its format holds "&".
dao::Field UserFieldStore::ColumnFor(const QString& name, const UserFieldOptions& o)
{
    dao::Field f(name, dao::dbText);
    switch (o.kind.toLatin1()) {
    case 'T':
        f.Size = o.length;
        f.AllowZeroLength = true;
        f.Required = true;
        f.DefaultValue = QStringLiteral("\"\"");
        break;
    case 'N':
        f.Type = dao::dbDouble;
        f.DefaultValue = QStringLiteral("0");
        break;
    case 'D':
        f.Type = dao::dbDate;
        break;
    default:
        f.Size = 1;
        f.AllowZeroLength = true;
        f.DefaultValue = QStringLiteral("\"\"");
        break;
    }
    return f;
}

void UserFieldStore::writeProperties(const QString& table, const QString& name, const QString& label, const UserFieldOptions& o)
{
    const dao::PropertyOwner owner = dao::PropertyOwner::ofField(table, name);
    setOrAppend(m_db, owner, QStringLiteral("NomClair"), dao::dbText, vb::Variant(label));
    // QelFormat is only added when absent; an existing value is kept as it is.
    if (!m_db.findProperty(owner, QStringLiteral("QelFormat")))
        m_db.appendProperty(owner, dao::Property {QStringLiteral("QelFormat"), dao::dbText, vb::Variant(QStringLiteral(" "))});
    setOrAppend(m_db, owner, QStringLiteral("Supplement"), dao::dbBoolean, vb::Variant(true));
    setOrAppend(m_db, owner, QStringLiteral("FormatSaisie"), dao::dbText, vb::Variant(BuildFormatSaisie(o)));
    // Every user field gets priority 7, whatever its kind.
    setOrAppend(m_db, owner, QStringLiteral("Priorite"), dao::dbInteger, vb::Variant(qint16(7)));
    setOrAppend(m_db, owner, QStringLiteral("Obligatoire"), dao::dbBoolean, vb::Variant(o.required));
    // Monetary is stored True only for numbers, so a text keeps False even if the option was set.
    setOrAppend(m_db, owner, QStringLiteral("Monetaire"), dao::dbBoolean, vb::Variant(o.kind == QLatin1Char('N') && o.monetary));
}

void UserFieldStore::Create(const QString& table, const QString& name, const QString& label, const UserFieldOptions& options)
{
    // Name and duplicate checks come before the transaction, so an error here changes nothing.
    if (!IsValidColumnName(name))
        throw vb::RuntimeError(3125, QStringLiteral("Nom de champ incorrect."));
    if (m_db.tableDef(table).field(name))
        throw vb::RuntimeError(3191, QStringLiteral("Nom de champ déjà utilisé."));
    // The stored name of the table is used from here on, so the casing passed in does not matter.
    const QString tableName = m_db.tableDef(table).Name;
    int maximum = 0;
    // All three codes are known to UserFieldTableOfList, so t always holds a value; a table that
    // is none of the three keeps maximum 0, meaning no limit.
    for (const char* code : {"LJOURN", "LRGLC", "LECHC"})
        if (const auto t = UserFieldTableOfList(QLatin1String(code)); t->table.compare(tableName, Qt::CaseInsensitive) == 0)
            maximum = t->maximum;
    try {
        inTransaction(m_db, [&] {
            // With a maximum of 10 and ten fields already there, the eleventh is appended, counted
            // as 11 and rolled back by the throw.
            m_db.appendField(tableName, ColumnFor(name, options));
            writeProperties(tableName, name, label, options);
            // Counted under the write lock: another station's list may have stood below the
            // maximum too, and made its field since this one's list was read.
            if (maximum > 0 && int(Fields(tableName).size()) > maximum)
                throw vb::RuntimeError(3190, QStringLiteral("Le nombre maximum de rubriques supplémentaires est atteint."));
        });
    } catch (const vb::RuntimeError& e) {
        // Another station gave a field that name since this one read the table.
        if (e.number() == dao::err::ObjectExists)
            throw vb::RuntimeError(3191, QStringLiteral("Nom de champ déjà utilisé."));
        // Any other error reaches the caller unchanged, after the rollback in inTransaction.
        throw;
    }
}

void UserFieldStore::Delete(const QString& table, const QString& name)
{
    const dao::TableDef& t = m_db.tableDef(table);
    const dao::Field* f = t.field(name);
    // The program's own fields cannot be deleted here; they fail as if absent.
    if (!f || !isUserField(*f))
        throw vb::RuntimeError(3265, QStringLiteral("Élément non trouvé dans cette collection."));
    const QString tableName = t.Name, fieldName = f->Name;
    inTransaction(m_db, [&] {
        // The properties are copied first, because each deletion changes the list being walked.
        const std::vector<dao::Property> properties = m_db.tableDef(tableName).field(fieldName)->Properties;
        for (const dao::Property& p : properties)
            m_db.deleteProperty(dao::PropertyOwner::ofField(tableName, fieldName), p.Name);
        // The field goes only after all its properties are gone.
        m_db.deleteField(tableName, fieldName);
    });
}

void UserFieldStore::Swap(const QString& table, const QString& first, const QString& second)
{
    const dao::TableDef& t = m_db.tableDef(table);
    // With a at 4 and b at 9, the field from 9 is rebuilt at 4 and the one from 4 at 9; a name not
    // found gives -1 and raises 3265.
    const int a = t.fieldIndex(first), b = t.fieldIndex(second);
    if (a < 0 || b < 0)
        throw vb::RuntimeError(3265, QStringLiteral("Élément non trouvé dans cette collection."));
    if (a == b)
        return;
    const QString tableName = t.Name;
    // Copies, so both definitions are still whole after the first rebuild changes the table that t
    // refers to.
    const dao::Field low = t.Fields[size_t(std::min(a, b))], high = t.Fields[size_t(std::max(a, b))];
    inTransaction(m_db, [&] {
        m_db.rebuildField(tableName, high.Name, high, std::min(a, b));
        m_db.rebuildField(tableName, low.Name, low, std::max(a, b));
    });
}

void UserFieldStore::Change(const QString& table, const QString& name, const QString& label, const UserFieldOptions& options,
                            const UserField* asRead)
{
    // A copy of the definition, so primary keeps pointing into it after the refresh inside the
    // transaction.
    const dao::TableDef t = m_db.tableDef(table);
    const dao::Field* old = t.field(name);
    if (!old || !isUserField(*old))
        throw vb::RuntimeError(3265, QStringLiteral("Élément non trouvé dans cette collection."));
    // The last index marked Primary wins; its fields are the key by which each row is found again
    // after the column is rebuilt.
    const dao::Index* primary = nullptr;
    for (const dao::Index& x : t.Indexes)
        if (x.Primary)
            primary = &x;
    // Without a usable key of one to three fields the values could not be put back, so nothing is
    // changed.
    if (!primary || primary->Fields.empty() || primary->Fields.size() > 3)
        throw vb::RuntimeError(3000, QStringLiteral("Clé de la table non reconnue : le champ n'est pas modifié."));
    const QString tableName = t.Name, fieldName = old->Name;
    const dao::Field column = ColumnFor(fieldName, options);
    inTransaction(m_db, [&] {
        // Read from the file once no other station can change it: options another station gave the
        // field since the editor read it would be converted away by the editor's older ones.
        if (asRead) {
            // Refreshed inside the transaction, so the comparison sees what other stations have
            // written.
            m_db.refresh();
            const dao::Field* stored = m_db.tableDef(tableName).field(fieldName);
            const std::optional<UserField> now = stored ? userFieldOf(*stored) : std::nullopt;
            // Kind, format and label are compared; a field deleted or no longer the user's also
            // counts as changed.
            if (!now || now->kind != asRead->kind || now->format != asRead->format || now->label != asRead->label)
                throw vb::RuntimeError(3197, QStringLiteral("La rubrique a été modifiée sur un autre poste :@"
                                                            "quittez et reprenez-la pour la modifier."));
        }
        // The values are kept by key while the column is emptied, then converted back in.
        struct Kept {
            std::vector<vb::Variant> key;
            vb::Variant value;
        };
        std::vector<Kept> kept;
        {
            // Every row's key and old value are read before anything is changed.
            auto rs = m_db.OpenRecordset(tableName, dao::dbOpenTable);
            for (; !rs->isEOF(); rs->MoveNext()) {
                Kept k;
                for (const dao::IndexField& f : primary->Fields)
                    k.key.push_back(rs->value(f.Name));
                k.value = rs->value(fieldName);
                kept.push_back(std::move(k));
            }
        }
        // The column is emptied before the rebuild, so the old values never have to fit the new
        // type; a required text takes '' since it may not be Null.
        const QString blank = column.Required ? QStringLiteral("''") : QStringLiteral("Null");
        // dbFailOnError makes a refused update throw, which rolls the whole change back.
        m_db.Execute(QStringLiteral("UPDATE [%1] SET [%2] = %3").arg(tableName, fieldName, blank), dao::dbFailOnError);
        m_db.rebuildField(tableName, fieldName, column);
        writeProperties(tableName, fieldName, label, options);
        auto rs = m_db.OpenRecordset(tableName, dao::dbOpenTable);
        rs->setIndex(primary->Name);
        // A value that does not fit the new options, or a row whose key is no longer found, is
        // skipped and keeps the blank set above.
        for (const Kept& k : kept) {
            const vb::Variant value = ConvertUserFieldValue(k.value, options);
            if (value.isNull())
                continue;
            // Key values are given in the order of the primary index's fields, as they were read.
            rs->Seek(QStringLiteral("="), k.key);
            if (rs->NoMatch())
                continue;
            rs->Edit();
            rs->setValue(fieldName, value);
            rs->Update();
        }
    });
}

} // namespace fo::admin
