// French amounts in words.
#include "report/script/AmountInWords.h"

#include "platform/vb/Currency.h"

#include <QStringList>

namespace fo::report {

namespace {

// Entries are read by their own number, from 1 to 16. Index 0 is never reached, because every
// caller passes a non-zero count.
const char* const Small[] = { "", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix",
                              "onze", "douze", "treize", "quatorze", "quinze", "seize" };
// The entries are indexed by the tens digit from 2 to 6. Tens of 7, 8 and 9 return before reaching
// this table.
const char* const Tens[] = { "", "dix", "vingt", "trente", "quarante", "cinquante", "soixante" };

// 1..99; plural is whether "quatre-vingt" may take its "s" when nothing follows.
QString belowHundred(int n, bool plural)
{
    if (n <= 16)
        return QString::fromUtf8(Small[n]);
    // 17 to 19 are written as "dix-sept", "dix-huit" and "dix-neuf".
    if (n < 20)
        return QStringLiteral("dix-") + QString::fromUtf8(Small[n - 10]);
    int ten = n / 10;
    int unit = n % 10;
    QString head;
    // For 71, rest is 11 and the result is "soixante et onze". For 75, rest is 15 and the result
    // is "soixante-quinze". For 91, the result is "quatre-vingt-onze", with no "et". For 97, the
    // recursion on 17 gives "quatre-vingt-dix-sept".
    if (ten == 7 || ten == 9) {
        // soixante-dix, quatre-vingt-dix: the units count from ten.
        head = ten == 7 ? QStringLiteral("soixante") : QStringLiteral("quatre-vingt");
        const int rest = 10 + unit;
        if (ten == 7 && unit == 1)
            return head + QStringLiteral(" et onze");
        return head + QLatin1Char('-') + belowHundred(rest, false);
    }
    // 80 gives "quatre-vingts" only when plural. 81 gives "quatre-vingt-un", with no "et".
    if (ten == 8) {
        head = QStringLiteral("quatre-vingt");
        if (unit == 0)
            return plural ? head + QLatin1Char('s') : head;
        return head + QLatin1Char('-') + QString::fromUtf8(Small[unit]);
    }
    head = QString::fromUtf8(Tens[ten]);
    if (unit == 0)
        return head;
    // 21 gives "vingt et un". 22 gives "vingt-deux".
    if (unit == 1)
        return head + QStringLiteral(" et un");
    return head + QLatin1Char('-') + QString::fromUtf8(Small[unit]);
}

// 1..999; beforeThousand: the group multiplies "mille", where "cent" and "quatre-vingt" stay singular.
QString belowThousand(int n, bool beforeThousand)
{
    const int hundreds = n / 100;
    const int rest = n % 100;
    QStringList words;
    // 100 to 199 start with a bare "cent". 200 gives "deux cents". 250 gives "deux cent
    // cinquante". 200 000 gives "deux cent mille", because beforeThousand keeps the word singular.
    if (hundreds == 1)
        words << QStringLiteral("cent");
    else if (hundreds > 1)
        words << QString::fromUtf8(Small[hundreds]) + QStringLiteral(" cent")
                + (rest == 0 && !beforeThousand ? QStringLiteral("s") : QString());
    // 80 000 reaches this call with plural false, so the result is "quatre-vingt mille".
    if (rest > 0)
        words << belowHundred(rest, !beforeThousand);
    return words.join(QLatin1Char(' '));
}

// The number is split into groups of three digits. For 2 001 080, millions is 2 ("deux millions"),
// thousands is 1 (a lone "mille") and units is 80 ("quatre-vingts"). An input of 0 gives an empty
// string.
QString wordsOf(qint64 number)
{
    QStringList words;
    const qint64 milliards = number / 1000000000;
    const int millions = int(number / 1000000 % 1000);
    const int thousands = int(number / 1000 % 1000);
    const int units = int(number % 1000);
    if (milliards > 0) {
        // A milliard count of a thousand or more is written by recursing on the count itself.
        words << (milliards >= 1000 ? wordsOf(milliards) : belowThousand(int(milliards), false));
        words << (milliards > 1 ? QStringLiteral("milliards") : QStringLiteral("milliard"));
    }
    if (millions > 0) {
        words << belowThousand(millions, false);
        words << (millions > 1 ? QStringLiteral("millions") : QStringLiteral("million"));
    }
    if (thousands > 0) {
        // One thousand is a bare "mille", never "un mille".
        if (thousands > 1)
            words << belowThousand(thousands, true);
        words << QStringLiteral("mille");
    }
    if (units > 0)
        words << belowThousand(units, false);
    return words.join(QLatin1Char(' '));
}

} // namespace

QString NumberInWords(qint64 number)
{
    // Zero is handled here because wordsOf returns an empty text for it.
    if (number == 0)
        return QStringLiteral("zéro");
    if (number < 0)
        return QStringLiteral("moins ") + wordsOf(-number);
    return wordsOf(number);
}

QString AmountInWords(const vb::Variant& amount, bool euro)
{
    // Null, empty or non-numeric values keep the default-constructed Currency. A text that does
    // not parse falls back to that same default.
    vb::Currency value;
    if (amount.isString()) {
        value = vb::Currency::parse(amount.stringValue()).value_or(vb::Currency());
    } else if (!amount.isNull() && !amount.isEmpty()) {
        value = amount.toCurrency();
    }
    // Rounding to the cent comes first. Then whole takes the integer units and cents takes the
    // hundredths of the remaining fraction.
    value = value.round(2);
    const bool negative = value.isNegative();
    const qint64 raw = negative ? -value.raw() : value.raw();
    const qint64 whole = raw / vb::Currency::Scale;
    const int cents = int(raw % vb::Currency::Scale / 100);

    QStringList words;
    if (negative)
        words << QStringLiteral("moins");
    // Below one unit only the cents are written: "cinquante cents", never "zéro euro et ...".
    const bool integerPart = whole > 0 || cents == 0;
    if (integerPart) {
        const QString integerWords = NumberInWords(whole);
        const QString currency
            = (euro ? QStringLiteral("euro") : QStringLiteral("franc")) + (whole > 1 ? QStringLiteral("s") : QString());
        QString last = integerWords;
        // 2 000 000 euros gives "deux millions d'euros". 1 000 001 ends with "un", so it takes the
        // plain " euros" ending.
        if (last.endsWith(QLatin1String("million")) || last.endsWith(QLatin1String("millions"))
            || last.endsWith(QLatin1String("milliard")) || last.endsWith(QLatin1String("milliards")))
            // Elided before a vowel: "un million d'euros", "un million de francs".
            last += euro ? QStringLiteral(" d'") + currency : QStringLiteral(" de ") + currency;
        else
            last += QLatin1Char(' ') + currency;
        words << last;
    }
    if (cents > 0) {
        // The "et" is written only after an integer part, as in "vingt et un euros et cinquante
        // cents".
        if (integerPart)
            words << QStringLiteral("et");
        words << NumberInWords(cents);
        words << (euro ? QStringLiteral("cent") : QStringLiteral("centime")) + (cents > 1 ? QStringLiteral("s") : QString());
    }
    return words.join(QLatin1Char(' '));
}

} // namespace fo::report
