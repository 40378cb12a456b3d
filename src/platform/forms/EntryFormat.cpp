// The entry format of an input field, and the check of a typed text against it, without a widget.
#include "EntryFormat.h"

#include "ButtonKey.h"
#include "platform/vb/DateTime.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace fo::forms {

using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// Used for an empty required Text field, and as the fallback of errorText for Text.
const QString requiredText = QStringLiteral("La saisie est obligatoire.");

// A bound left blank, as in "0->", stays unset rather than becoming zero.
std::optional<Currency> readNumber(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return Currency::parse(text);
}

// "n.d", "n." or "n": digits before and after the decimal point.
bool readSize(const QString& item, int& size, int& decimals)
{
    // "9.2" gives size 9 and decimals 2. "9." and "9" give decimals 0. Anything else, signs
    // included, fails.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d*))?$"));
    const auto m = re.match(item.trimmed());
    if (!m.hasMatch())
        return false;
    // A size no field can have (a typing slip, a damaged file) is refused, not allocated.
    constexpr int kLargestSize = 32767;
    bool sizeOk = false, decimalsOk = true;
    // toInt reports failure on a digit run too long for int, so such a size is refused as well.
    const int s = m.captured(1).toInt(&sizeOk);
    const int d = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt(&decimalsOk);
    if (!sizeOk || !decimalsOk || s > kLargestSize || d > kLargestSize)
        return false;
    size = s;
    decimals = d;
    return true;
}

// "1->255", "0->", "->100", "0.00->": the bounds of a number.
void readRange(const QString& value, EntryFormat& f)
{
    const qsizetype arrow = value.indexOf(QStringLiteral("->"));
    // Without "->" nothing is bounded, and the item is kept in unknown under its "Plg=" name.
    if (arrow < 0) {
        f.unknown << QStringLiteral("Plg=") + value;
        return;
    }
    f.minimum = readNumber(value.left(arrow));
    f.maximum = readNumber(value.mid(arrow + 2));
}

// Example with 3 digits and 2 decimals: raw is 10^7 ten-thousandths (1000), step is 10^2 (0.01),
// and the result is 999.99. The guard stops the multiplying before int64 overflows. Decimals of 4
// or more give step 1.
Currency nines(int digits, int decimals)
{
    // 10^digits - 10^-decimals, in ten-thousandths.
    int64_t raw = 1;
    for (int i = 0; i < digits + 4 && raw < INT64_MAX / 10; ++i)
        raw *= 10;
    int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    return Currency::fromRaw(raw - step);
}

// A separator goes before each digit (other than the first) that has a multiple of three digits
// from there to the end. "1234567" becomes "1 234 567".
QString groupThousands(const QString& digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// French number text of a money value: blank thousands, "," decimal, 'decimals' places.
QString frenchNumber(Currency value, int decimals, bool thousands)
{
    QString fixed = value.toFixed(decimals);
    // The sign is taken off before grouping, so it is not counted as a digit: "-1234,50" becomes
    // "-1 234,50".
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    const qsizetype comma = fixed.indexOf(QLatin1Char(','));
    QString whole = comma < 0 ? fixed : fixed.left(comma);
    const QString rest = comma < 0 ? QString() : fixed.mid(comma);
    if (thousands)
        whole = groupThousands(whole, QLatin1Char(' '));
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

int yearFromTyped(const QString& y)
{
    // One- or two-digit years go through FullYear. Longer ones are taken as typed.
    const int v = y.toInt();
    if (y.size() <= 2)
        return fo::vb::FullYear(v);
    return v;
}

// Day, month and year from "dd/mm/yy", "d/m/yyyy", "ddmmyy", "ddmmyyyy" ("." and "-" as "/").
std::optional<QDate> readDate(const QString& text, bool withDay)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
    QStringList parts = t.split(QLatin1Char('/'));
    const int wanted = withDay ? 3 : 2;
    // Example with a day: head is 4, so "010324" splits to "01","03","24" and "01032024" to
    // "01","03","2024". Without a day, "0324" splits to "03","24".
    if (parts.size() == 1) {
        // Digits only: two per part, the year last with two or four digits.
        const QString d = parts[0];
        const int head = (wanted - 1) * 2;
        if (d.size() != head + 2 && d.size() != head + 4)
            return std::nullopt;
        parts.clear();
        for (int i = 0; i < wanted - 1; ++i)
            parts << d.mid(i * 2, 2);
        parts << d.mid(head);
    }
    if (parts.size() != wanted)
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    for (const QString& p : parts)
        if (!digits.match(p).hasMatch())
            return std::nullopt;
    const QString& y = parts.last();
    if (y.size() != 2 && y.size() != 4)
        return std::nullopt;
    // This checks the day (or the month when there is no day) and, with a day, the month. Each may
    // have at most two digits.
    if (parts[0].size() > 2 || (withDay && parts[1].size() > 2))
        return std::nullopt;
    const int day = withDay ? parts[0].toInt() : 1;
    const int month = parts[wanted - 2].toInt();
    const QDate date(yearFromTyped(y), month, day);
    // QDate rejects dates such as 31/02. A four-digit year below 100, such as "0050", is also
    // refused.
    if (!date.isValid() || date.year() < 100)
        return std::nullopt;
    return date;
}

std::optional<QTime> readTime(const QString& text)
{
    // The regex backtracks, so "930" reads 9:30 and "1230" reads 12:30. "14h05" and "14.05" are
    // accepted too. A lone hour gets minute 0.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})(?:[:hH.]?(\\d{2}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Out-of-range values such as "25" or "10:75" make QTime invalid and are refused.
    const QTime t(m.captured(1).toInt(), m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

void readChoiceItem(const QString& item, EntryFormat& f)
{
    if (item.isEmpty())
        return;
    // The key is the access letter or, failing that, the first non-blank character. A blank item
    // adds no choice.
    QChar key = accessLetter(item);
    if (key.isNull())
        key = item.trimmed().isEmpty() ? QChar() : item.trimmed()[0];
    if (key.isNull())
        return;
    // The key keeps the case written after "&": it is the value stored.
    const qsizetype amp = item.indexOf(QLatin1Char('&'));
    // accessLetter upper-cases its result, so the letter is read again from the item. This applies
    // only when the first "&" is a single one.
    if (amp >= 0 && amp + 1 < item.size() && item[amp + 1] != QLatin1Char('&'))
        key = item[amp + 1];
    // The caption keeps its "&" marks; display and findChoice strip them.
    f.choices << EntryChoice { item, key };
}

} // namespace

EntryFormat EntryFormat::parse(int typeChamp, const QString& format, const QString& param)
{
    // A non-blank param replaces the short format entirely; the two are never combined.
    if (!param.trimmed().isEmpty())
        return parseParam(param, typeChamp);
    return parseShort(typeChamp, format);
}

EntryFormat EntryFormat::parseParam(const QString& param, int typeChamp)
{
    EntryFormat f;
    // The code is clamped to 0..5 before the cast, so an out-of-range type code becomes 0 or 5.
    f.type = static_cast<EntryType>(std::clamp(typeChamp, 0, 5));
    const QStringList tokens = param.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool first = true;
    for (QString token : tokens) {
        // An "@role" token may stand anywhere. It does not use up the single chance of the head
        // token.
        if (token.startsWith(QLatin1Char('@'))) {
            f.role = token.mid(1).toUpper();
            continue;
        }
        // Only the first other token may be the head, such as "A30", "N9.2" or "D@ECHEANCE".
        // Otherwise it is read as NAME=value like the rest. The regex admits A, N or D, so the
        // default case is D.
        if (first) {
            first = false;
            static const QRegularExpression head(
                QStringLiteral("^([ANDand])(\\d*(?:\\.\\d*)?)(?:@(\\w+))?$"));
            const auto m = head.match(token);
            if (m.hasMatch()) {
                switch (m.captured(1).toUpper()[0].unicode()) {
                case 'A':
                    f.type = EntryType::Text;
                    break;
                case 'N':
                    f.type = EntryType::Number;
                    break;
                default:
                    f.type = EntryType::Date;
                    // A date is required unless "Obl=N" says otherwise.
                    f.required = true;
                    break;
                }
                // A size that readSize refuses is kept in unknown and parsing goes on with the old
                // size.
                if (!m.captured(2).isEmpty() && !readSize(m.captured(2), f.size, f.decimals))
                    f.unknown << token;
                // Currency works in ten-thousandths (see nines), so more places cannot be held.
                // The excess is recorded, then cut to 4.
                if (f.decimals > 4) {
                    f.unknown << QStringLiteral("decimals>4");
                    f.decimals = 4;
                }
                if (!m.captured(3).isEmpty())
                    f.role = m.captured(3).toUpper();
                continue;
            }
        }
        const qsizetype eq = token.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? token : token.left(eq)).toUpper();
        const QString value = eq < 0 ? QString() : token.mid(eq + 1);
        // "RCH" turns on lookup only when written without "=".
        if (eq < 0 && name == QLatin1String("RCH")) {
            f.lookup = true;
        } else if (eq < 0 && (f.type == EntryType::Date || f.type == EntryType::Time)
            && QRegularExpression(QStringLiteral("^[JMAH]+$")).match(name).hasMatch()) {
            f.dateParts = name;
            if (name == QLatin1String("HM"))
                f.type = EntryType::Time;
        } else if (name == QLatin1String("CAR")) {
            // Values are case-sensitive: "M" gives upper case, "m" gives first letter upper.
            if (value == QLatin1String("M"))
                f.letterCase = LetterCase::Upper;
            else if (value == QLatin1String("m"))
                f.letterCase = LetterCase::FirstUpper;
            else if (value == QLatin1String("*")) {
                // Passwords are stored in capitals: one typed in small letters must still match.
                f.masked = true;
                f.letterCase = LetterCase::Upper;
            } else
                f.unknown << token;
        } else if (name == QLatin1String("OBL")) {
            // Only "O", in any case, makes the field required. Any other value, including "N",
            // clears it, even for a Date.
            f.required = value.toUpper() == QLatin1String("O");
        } else if (name == QLatin1String("CAD")) {
            const QString v = value.toUpper();
            f.alignment = v == QLatin1String("G") ? Alignment::Left
                : v == QLatin1String("D")         ? Alignment::Right
                                                  : Alignment::Default;
        } else if (name == QLatin1String("PLG")) {
            readRange(value, f);
        } else if (name == QLatin1String("SEL")) {
            // Any non-blank value other than "0" turns selectAll on.
            f.selectAll = value.trimmed() != QLatin1String("0") && !value.trimmed().isEmpty();
        } else if (name == QLatin1String("AFF")) {
            // "AFF=0:" : zero is shown as the (empty) text after the colon.
            if (value.startsWith(QLatin1String("0:")) && value.mid(2).isEmpty())
                f.blankWhenZero = true;
            else
                f.unknown << token;
        } else {
            f.unknown << token;
        }
    }
    return f;
}

EntryFormat EntryFormat::parseShort(int typeChamp, const QString& format)
{
    EntryFormat f;
    f.type = static_cast<EntryType>(std::clamp(typeChamp, 0, 5));
    // Items separated by ";" are read in order, and later items override earlier ones.
    const QStringList items = format.split(QLatin1Char(';'));
    if (f.type == EntryType::Choice) {
        for (const QString& item : items) {
            // An item starting with "#" ends the list of choices. Items after it are ignored.
            if (item.startsWith(QLatin1Char('#')))
                break;
            readChoiceItem(item, f);
        }
        return f;
    }
    // A Date is required unless an "F" item clears it.
    if (f.type == EntryType::Date)
        f.required = true;
    bool sized = false;
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        int size = 0;
        int decimals = 0;
        // For Account, an all-digit item is a root, tested before the size, so digits never set an
        // Account size.
        if (f.type == EntryType::Account
            && QRegularExpression(QStringLiteral("^\\d+$")).match(item).hasMatch()) {
            f.accountRoots << item;
            continue;
        }
        // Only the first size-like item sets the size. A Date never takes one, so its numeric
        // items end in unknown.
        if (!sized && f.type != EntryType::Date && readSize(item, size, decimals)) {
            f.size = size;
            f.decimals = decimals;
            sized = true;
            continue;
        }
        // "<1000" sets the maximum and ">0" the minimum. An unreadable bound is kept in unknown.
        if (f.type == EntryType::Number && (item[0] == QLatin1Char('<') || item[0] == QLatin1Char('>'))) {
            const auto bound = readNumber(item.mid(1));
            if (!bound)
                f.unknown << item;
            else if (item[0] == QLatin1Char('<'))
                f.maximum = bound;
            else
                f.minimum = bound;
            continue;
        }
        if (f.type == EntryType::Date
            && QRegularExpression(QStringLiteral("^[JMAH]+$")).match(item).hasMatch()) {
            f.dateParts = item;
            continue;
        }
        if (item == QLatin1String("R")) {
            f.lookup = true;
        } else if (item == QLatin1String("S")) {
            f.selectAll = true;
        } else if (item == QLatin1String("O")) {
            f.required = true;
        } else if (item == QLatin1String("F")) {
            f.required = false;
        } else if (f.type == EntryType::Number && item == QLatin1String("M")) {
            f.thousands = false;
        } else if (f.type == EntryType::Number && item == QLatin1String("B")) {
            f.blankWhenZero = true;
        } else if (f.type == EntryType::Number && item == QLatin1String("G")) {
            f.alignment = Alignment::Left;
        } else if (item == QLatin1String("M")) {
            f.letterCase = LetterCase::Upper;
        } else if (item == QLatin1String("m")) {
            f.letterCase = LetterCase::FirstUpper;
        } else {
            f.unknown << item;
        }
    }
    // Nine characters is the length of the two-digits-plus-seven shape that check requires.
    if (f.type == EntryType::Account && f.size == 0)
        f.size = 9;
    if (f.decimals > 4) {
        f.unknown << QStringLiteral("decimals>4");
        f.decimals = 4;
    }
    return f;
}

Currency EntryFormat::lowerBound() const
{
    // Bounds start at plus and minus 10 to the power 14, then the size and the written bounds.
    Currency lower = -nines(14, 4) - Currency::fromRaw(1);
    if (size > 0)
        lower = std::max(lower, -nines(size, decimals));
    if (minimum)
        lower = std::max(lower, *minimum);
    return lower;
}

Currency EntryFormat::upperBound() const
{
    // This mirrors lowerBound: +10^14, then the size, then the written maximum.
    Currency upper = nines(14, 4) + Currency::fromRaw(1);
    if (size > 0)
        upper = std::min(upper, nines(size, decimals));
    if (maximum)
        upper = std::min(upper, *maximum);
    return upper;
}

QString EntryFormat::errorText() const
{
    switch (type) {
    case EntryType::Number:
        // The bounds are rounded to the field's decimals so that the message shows the same places
        // as the entry.
        return QStringLiteral("Vous devez saisir une valeur@comprise entre %1 et %2")
            .arg(frenchNumber(lowerBound().round(decimals), decimals, true),
                frenchNumber(upperBound().round(decimals), decimals, true));
    case EntryType::Date:
        return QStringLiteral("La date saisie est invalide !");
    case EntryType::Time:
        return QStringLiteral("L'heure saisie est invalide !");
    case EntryType::Account: {
        QString text
            = QStringLiteral("Le compte saisi est invalide.@@Un compte doit être constitué de 2 chiffres@"
                             "suivis de 7 caractères alphanumériques.");
        if (!accountRoots.isEmpty()) {
            // The roots are joined as "40, 41 ou 44"; a single root is shown alone.
            QString roots = accountRoots.last();
            if (accountRoots.size() > 1)
                roots = accountRoots.mid(0, accountRoots.size() - 1).join(QStringLiteral(", "))
                    + QStringLiteral(" ou ") + roots;
            text += QStringLiteral("@@Le compte attendu ici doit être de@racine ") + roots
                + QStringLiteral(".");
        }
        return text;
    }
    case EntryType::Choice:
        return QStringLiteral("La valeur saisie n'est pas dans la liste.");
    case EntryType::Text:
        break;
    }
    return requiredText;
}

EntryCheck EntryFormat::check(const QString& typed) const
{
    EntryCheck r;
    const QString trimmed = typed.trimmed();
    auto fail = [&](const QString& error) {
        r.ok = false;
        r.error = error;
        return r;
    };
    // After trimming, blank input is refused when required. Otherwise it is accepted as Null,
    // whatever the type.
    if (trimmed.isEmpty()) {
        if (required)
            return fail(type == EntryType::Text ? requiredText : errorText());
        r.ok = true;
        r.value = Variant::null();
        return r;
    }
    switch (type) {
    case EntryType::Text: {
        // The length limit and the stored value use the untrimmed text, so spaces typed around it
        // count and are kept.
        if (size > 0 && typed.size() > size)
            return fail(QStringLiteral("La saisie ne peut dépasser %1 caractères.").arg(size));
        r.value = Variant(applyCase(typed));
        break;
    }
    case EntryType::Number: {
        QString t = trimmed;
        // Ordinary, no-break (U+00A0) and narrow no-break (U+202F) spaces are removed, so grouped
        // text such as "1 234,50" is read back. A "." is read as the decimal comma.
        t.remove(QLatin1Char(' ')).remove(QChar(0x00A0)).remove(QChar(0x202F));
        t.replace(QLatin1Char('.'), QLatin1Char(','));
        static const QRegularExpression shape(QStringLiteral("^-?(\\d*)(?:,(\\d*))?$"));
        const auto m = shape.match(t);
        // This refuses "-", "," and "-," alone, where both digit groups are empty.
        if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
            return fail(errorText());
        QString whole = m.captured(1);
        // Leading zeros are dropped before counting, so "007" counts as one digit; a lone "0" is
        // kept.
        while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
            whole.remove(0, 1);
        // Example with size 3 and decimals 2: "1234" fails on the whole part and "12,345" on the
        // decimals, before any parsing. Over 14 whole digits always fails.
        if ((size > 0 && whole.size() > size) || m.captured(2).size() > decimals || whole.size() > 14)
            return fail(errorText());
        const auto value = Currency::parse(t);
        if (!value || *value < lowerBound() || *value > upperBound())
            return fail(errorText());
        r.value = Variant(*value);
        break;
    }
    case EntryType::Date: {
        // Without 'J' in dateParts only month and year are read, and the day is set to 1.
        const auto date = readDate(trimmed, dateParts.contains(QLatin1Char('J')));
        if (!date)
            return fail(errorText());
        r.value = Variant(fo::vb::fromQDate(*date));
        break;
    }
    case EntryType::Time: {
        const auto time = readTime(trimmed);
        if (!time)
            return fail(errorText());
        r.value = Variant(fo::vb::TimeSerial(time->hour(), time->minute(), 0));
        break;
    }
    case EntryType::Choice: {
        const int i = findChoice(trimmed);
        if (i < 0)
            return fail(errorText());
        // The stored value is the choice's key, not its caption.
        r.value = Variant(QString(choices[i].key));
        break;
    }
    case EntryType::Account: {
        // The shape is checked on the upper-cased text, and the roots are compared as prefixes of
        // it. An empty root list accepts any account.
        static const QRegularExpression shape(QStringLiteral("^\\d{2}[0-9A-Za-z]{7}$"));
        const QString upper = trimmed.toUpper();
        if (!shape.match(upper).hasMatch())
            return fail(errorText());
        bool rooted = accountRoots.isEmpty();
        for (const QString& root : accountRoots)
            rooted = rooted || upper.startsWith(root);
        if (!rooted)
            return fail(errorText());
        r.value = Variant(upper);
        break;
    }
    }
    r.ok = true;
    return r;
}

QString EntryFormat::display(const Variant& value) const
{
    if (value.isNull() || value.isEmpty())
        return {};
    switch (type) {
    case EntryType::Number: {
        const Currency c = value.toCurrency();
        // Zero is shown blank only when blankWhenZero is set; other values use the field's
        // decimals and grouping.
        if (c.isZero() && blankWhenZero)
            return {};
        return frenchNumber(c, decimals, thousands);
    }
    case EntryType::Date: {
        const QDate d = fo::vb::toQDate(value.toDate());
        // With 'J' the date is shown as "dd/MM/yy", otherwise as "MM/yy".
        return dateParts.contains(QLatin1Char('J')) ? d.toString(QStringLiteral("dd/MM/yy"))
                                                    : d.toString(QStringLiteral("MM/yy"));
    }
    case EntryType::Time: {
        const fo::vb::Date t = value.toDate();
        return QStringLiteral("%1:%2")
            .arg(fo::vb::Hour(t), 2, 10, QLatin1Char('0'))
            .arg(fo::vb::Minute(t), 2, 10, QLatin1Char('0'));
    }
    case EntryType::Choice: {
        const int i = findChoice(value.toString());
        // A value that matches no choice shows as empty text.
        return i < 0 ? QString() : stripAccessMarks(choices[i].caption);
    }
    default:
        return value.toString();
    }
}

// Returns the character to insert, possibly changed, or a null QChar to refuse the keystroke.
QChar EntryFormat::acceptChar(QChar typed, const QString& current, int position) const
{
    switch (type) {
    case EntryType::Text:
    case EntryType::Account:
        if (letterCase == LetterCase::Upper || type == EntryType::Account)
            return typed.toUpper();
        if (letterCase == LetterCase::FirstUpper && position == 0)
            return typed.toUpper();
        return typed;
    case EntryType::Number:
        if (typed.isDigit() || typed == QLatin1Char(' '))
            return typed;
        if (typed == QLatin1Char(',') || typed == QLatin1Char('.'))
            return (decimals > 0 && !current.contains(QLatin1Char(','))) ? QLatin1Char(',') : QChar();
        if (typed == QLatin1Char('-'))
            return (position == 0 && !current.contains(QLatin1Char('-')) && lowerBound().isNegative())
                ? typed
                : QChar();
        return {};
    case EntryType::Date:
        if (typed.isDigit() || typed == QLatin1Char('/'))
            return typed;
        if (typed == QLatin1Char('.') || typed == QLatin1Char('-'))
            return QLatin1Char('/');
        return {};
    case EntryType::Time:
        if (typed.isDigit() || typed == QLatin1Char(':'))
            return typed;
        if (typed == QLatin1Char('.') || typed.toUpper() == QLatin1Char('H'))
            return QLatin1Char(':');
        return {};
    case EntryType::Choice:
        return typed;
    }
    return {};
}

QString EntryFormat::applyCase(const QString& text) const
{
    switch (letterCase) {
    case LetterCase::Upper:
        return text.toUpper();
    case LetterCase::FirstUpper:
        // Only the first character is raised; the rest is left as typed.
        return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
    case LetterCase::AsTyped:
        break;
    }
    return text;
}

int EntryFormat::maxLength() const
{
    switch (type) {
    case EntryType::Text:
        return size;
    case EntryType::Account:
        return std::max(size, 9);
    case EntryType::Number: {
        const int digits = size > 0 ? size : 14;
        // Room for a sign, the digits, a separator per three digits and the decimal part. Size 9
        // with decimals 2 gives 1+9+2+3 = 15; the unsized default gives 1+14+4 = 19.
        return 1 + digits + (digits - 1) / 3 + (decimals > 0 ? 1 + decimals : 0);
    }
    case EntryType::Date:
        // This fits "dd/mm/yyyy" (10) or "mm/yyyy" (7).
        return dateParts.contains(QLatin1Char('J')) ? 10 : 7;
    case EntryType::Time:
        return 5;
    case EntryType::Choice:
        return 0;
    }
    return 0;
}

int EntryFormat::findChoice(const QString& typed) const
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return -1;
    // A single character is matched first against the keys, case-insensitively. So "O" picks the
    // choice keyed 'O' even when another caption reads "O". Only then is the whole text compared
    // with the captions without their marks.
    for (int i = 0; i < choices.size(); ++i)
        if (t.size() == 1 && QString::compare(QString(choices[i].key), t, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < choices.size(); ++i)
        if (QString::compare(stripAccessMarks(choices[i].caption).trimmed(), t, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace fo::forms
