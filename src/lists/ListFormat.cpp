// Cell texts of a list.
#include "ListFormat.h"

#include "platform/dao/TableDef.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/Regional.h"
#include "platform/vb/RuntimeError.h"

#include <QStringList>

namespace fo::lists {

// Used for a column's shown format and by isDefaultFormat to spot a format equal to the default.
// An empty result makes FormatListValue fall back to the value's plain text.
QString DefaultFieldFormat(int type)
{
    switch (type) {
    case dao::dbCurrency:
        return QStringLiteral("#,##0.00");
    case dao::dbDate:
        return QStringLiteral("dd/mm/yy");
    case dao::dbBoolean:
        return QStringLiteral("{OUI/NON}");
    default:
        return {};
    }
}

namespace {

// "'0,N:Non;:Oui": the first entry whose keys hold the value (or has no keys) gives its label.
QString listFormat(const vb::Variant& value, const QString& entries)
{
    const QString text = vb::CStr(value);
    // Entries are tried in order, so a catch-all entry with empty keys hides every entry after it.
    // An entry without a colon is a label with an accelerator: "&Oui" answers a one-character
    // value "o" or "O" with "Oui".
    for (const QString& entry : entries.split(QLatin1Char(';'))) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            const int amp = entry.indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < entry.size() && entry[amp + 1].toUpper() == text.toUpper().left(1)
                && text.size() == 1)
                return QString(entry).remove(amp, 1);
            continue;
        }
        const QString keys = entry.left(colon);
        if (keys.isEmpty())
            return entry.mid(colon + 1);
        for (const QString& k : keys.split(QLatin1Char(','))) {
            bool same = false;
            // Keys are compared as numbers when the value is numeric or boolean, so "0" matches a
            // value of 0. A key that is not a number, such as "N", is still compared as text with
            // case ignored.
            if (value.isNumeric() || value.type() == vb::VarType::Boolean) {
                if (auto n = vb::parseNumber(k.trimmed()))
                    same = *n == value.toDouble();
                else
                    same = k.trimmed().compare(text, Qt::CaseInsensitive) == 0;
            } else {
                same = k.trimmed().compare(text, Qt::CaseInsensitive) == 0;
            }
            if (same)
                return entry.mid(colon + 1);
        }
    }
    // No entry matched, so the value's own text is shown.
    return text;
}

// An amount in the default "#,##0.00", written as the general formatting writes it (half away
// from zero, the minus kept for an amount that rounds to zero, groups of three) without its
// pattern's parsing: most cells of a page are amounts.
QString defaultAmount(vb::Currency amount)
{
    // raw counts ten-thousandths, and the cents are raw/100 rounded half away from zero. For
    // example, raw -12345 gives (12345+50)/100 = 123 cents, written "-1,23" with a comma as
    // decimal separator.
    const int64_t raw = amount.raw();
    // The magnitude of INT64_MIN cannot be negated in 64 bits, so that one value takes the general
    // formatting instead.
    if (raw == INT64_MIN)
        return vb::Format(vb::Variant(amount), DefaultFieldFormat(dao::dbCurrency));
    const uint64_t cents = (uint64_t(raw < 0 ? -raw : raw) + 50) / 100;
    const vb::Regional& r = vb::Regional::current();
    // The buffer is filled from its end backwards: two decimals, the separator, then the units in
    // groups of three. 40 places hold the 20 digits of any uint64 with their separators and a
    // sign.
    char16_t buffer[40];
    char16_t* end = buffer + 40;
    char16_t* at = end;
    *--at = char16_t(u'0' + cents % 10);
    *--at = char16_t(u'0' + cents / 10 % 10);
    *--at = r.decimalSeparator.unicode();
    uint64_t units = cents / 100;
    int written = 0;
    do {
        // A separator goes before every third digit already written, so 1234567 units give "1 234
        // 567" with a blank separator. A null separator means no grouping.
        if (written > 0 && written % 3 == 0 && !r.thousandsSeparator.isNull())
            *--at = r.thousandsSeparator.unicode();
        *--at = char16_t(u'0' + units % 10);
        units /= 10;
        ++written;
    } while (units > 0);
    if (raw < 0)
        *--at = u'-';
    return QString(reinterpret_cast<const QChar*>(at), end - at);
}

// A date in the default "dd/mm/yy", with the program's date separator.
QString defaultDate(vb::Date date)
{
    // Only the last two digits of the year are kept, and day and month always take two digits. So
    // 5 March 2024 gives "05/03/24" with '/' as separator.
    const int day = vb::Day(date), month = vb::Month(date), year = vb::Year(date) % 100;
    const QChar separator = vb::Regional::current().dateSeparator;
    const QChar text[8] = { QChar(u'0' + day / 10), QChar(u'0' + day % 10), separator, QChar(u'0' + month / 10),
        QChar(u'0' + month % 10), separator, QChar(u'0' + year / 10), QChar(u'0' + year % 10) };
    return QString(text, 8);
}

// True when the general formatting would draw the type's default, which lets FormatListValue take
// the fast writers. The exact default pattern is checked before any trimming, as the common case.
bool isDefaultFormat(const QString& format, int type)
{
    if (format.isEmpty())
        return true;
    if ((type == dao::dbCurrency && format == QLatin1String("#,##0.00"))
        || (type == dao::dbDate && format == QLatin1String("dd/mm/yy")))
        return true;
    const QString f = format.trimmed();
    return f.isEmpty() || f.compare(QStringLiteral("Défaut"), Qt::CaseInsensitive) == 0
        || f == DefaultFieldFormat(type);
}

} // namespace

// A format other than "" or "Défaut" is returned trimmed but otherwise unchanged.
QString ShownColumnFormat(const QString& format, int type)
{
    const QString f = format.trimmed();
    return f.isEmpty() || f.compare(QStringLiteral("Défaut"), Qt::CaseInsensitive) == 0 ? DefaultFieldFormat(type) : f;
}

QString FormatListValue(const vb::Variant& value, int type, const QString& format)
{
    if (value.isNull() || value.isEmpty())
        return {};
    // The fast paths are taken only when both the field type and the value's own type agree. A
    // number read for an amount field still goes through CCur below.
    if (type == dao::dbCurrency && value.type() == vb::VarType::Currency && isDefaultFormat(format, type))
        return defaultAmount(value.currencyValue());
    // A date that Day, Month or Year reject raises a runtime error, and the date is then shown as
    // its plain text.
    if (type == dao::dbDate && value.type() == vb::VarType::Date && isDefaultFormat(format, type)) {
        try {
            return defaultDate(value.dateValue());
        } catch (const vb::RuntimeError&) {
            return vb::CStr(value);
        }
    }
    const QString f = ShownColumnFormat(format, type);
    try {
        vb::Variant v = value;
        // A value read without its type (a computed column) is shown by the field's type.
        if (type == dao::dbDate && !v.isDate() && v.isNumeric())
            v = vb::Variant(vb::CDate(v));
        else if (type == dao::dbCurrency && !v.isString())
            v = vb::Variant(vb::CCur(v));
        // The named yes/no formats are fixed key lists: 0 or "N" gives the first label and
        // anything else the second. For example, {COCHE} shows a blank for 0 and × otherwise.
        const QString upper = f.toUpper();
        if (upper == QLatin1String("{OUI/NON}"))
            return listFormat(v, QStringLiteral("0,N:Non;:Oui"));
        if (upper == QLatin1String("{VRAI/FAUX}"))
            return listFormat(v, QStringLiteral("0,N:Faux;:Vrai"));
        if (upper == QLatin1String("{COCHE}"))
            return listFormat(v, QStringLiteral("0,N: ;:×"));
        // Any other brace format is not understood and shows the plain text.
        if (f.startsWith(QLatin1Char('{')))
            return vb::CStr(v);
        if (f.startsWith(QLatin1Char('\'')))
            return listFormat(v, f.mid(1));
        // With no format, the plain text is shown. A memo has its line breaks and tabs turned into
        // blanks so the cell stays on one line.
        if (f.isEmpty()) {
            QString s = vb::CStr(v);
            if (type == dao::dbMemo)
                s.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                    .replace(QLatin1Char('\r'), QLatin1Char(' '))
                    .replace(QLatin1Char('\t'), QLatin1Char(' '))
                    .replace(QLatin1Char('\n'), QLatin1Char(' '));
            return s;
        }
        return vb::Format(v, f);
    } catch (const vb::RuntimeError&) {
        // A conversion or picture that fails shows the original value's text, not the converted
        // one.
        return vb::CStr(value);
    }
}

bool IsRightAligned(int type)
{
    switch (type) {
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
        return true;
    default:
        return false;
    }
}

// Text samples use the field size clamped to 1..30 characters, so a 50-character field is sized as
// 30 and a size of 0 as 1.
QString DefaultWidthSample(int type, int size)
{
    switch (type) {
    case dao::dbByte:
        return QStringLiteral("255");
    case dao::dbBoolean:
        return QStringLiteral("Non");
    case dao::dbInteger:
        return QStringLiteral("-32768");
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbDouble:
        return QStringLiteral("999 999 999.99");
    case dao::dbSingle:
        return QStringLiteral("999 999.99");
    case dao::dbMemo:
        return QString(30, QLatin1Char('A'));
    case dao::dbText:
        return QString(std::clamp(size, 1, 30), QLatin1Char('A'));
    default:
        return QString(10, QLatin1Char('A'));
    }
}

} // namespace fo::lists
