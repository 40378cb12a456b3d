// Reading dates and times typed under the regional settings, as CDate and DateValue do.
#include "DateTime.h"

#include "Regional.h"
#include "RuntimeError.h"

#include <QList>
#include <QRegularExpression>

namespace fo::vb {

namespace {

// For a Number the value holds the digits; for a Word it holds the month 1..12, or 0 when the word
// is no month. The text length tells a year from a day.
struct Token {
    enum Kind { Number, Word } kind;
    QString text;
    int value = 0;
};

int monthFromWord(const QString& word, const Regional& r)
{
    const QString w = word.toLower();
    if (w.isEmpty())
        return 0;
    for (int i = 0; i < 12; ++i) {
        const QString full = r.monthNames.value(i).toLower();
        QString abbr = r.monthAbbreviations.value(i).toLower();
        if (abbr.endsWith(QLatin1Char('.')))
            abbr.chop(1);
        // A word matches the full name, the abbreviation without its trailing dot, or the start of
        // the full name when it has three letters or more.
        if (w == full || w == abbr || (w.size() >= 3 && full.startsWith(w)))
            return i + 1;
    }
    // English month names are tried after the regional ones.
    static const char* english[] = {"january", "february", "march", "april", "may", "june", "july",
                                    "august", "september", "october", "november", "december"};
    for (int i = 0; i < 12; ++i) {
        const QString e = QLatin1String(english[i]);
        if (w == e || (w.size() >= 3 && e.startsWith(w)))
            return i + 1;
    }
    return 0;
}

// Day names are left out of the tokens, so "lundi 25 décembre" reads as "25 décembre".
bool isDayName(const QString& word, const Regional& r)
{
    const QString w = word.toLower();
    for (int i = 0; i < 7; ++i) {
        QString abbr = r.dayAbbreviations.value(i).toLower();
        if (abbr.endsWith(QLatin1Char('.')))
            abbr.chop(1);
        if (w == r.dayNames.value(i).toLower() || w == abbr)
            return true;
    }
    return false;
}

int expandYear(const Token& t, const Regional&)
{
    // Text of one or two digits goes through FullYear; longer text such as "0099" is taken as
    // written.
    if (t.text.size() <= 2)
        return FullYear(t.value);
    return t.value;
}

std::optional<qint64> makeDate(int y, int m, int d)
{
    // Years below 100 are rejected, so short years must be expanded before this call. QDate
    // rejects impossible days such as 31/04.
    if (y < 100 || y > 9999 || m < 1 || m > 12)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    // Subtracting 2415019 from the Julian day gives the day number whose day 0 is 30/12/1899.
    return date.toJulianDay() - 2415019;
}

} // namespace

std::optional<Date> parseDate(QStringView text, const Regional& r)
{
    QString s = text.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;

    // Time part: "hh:mm[:ss]" with an optional AM/PM, anywhere after the date.
    int timeSeconds = 0;
    bool hasTime = false;
    // The regional time separator is preferred; ':' is used only when that separator does not
    // appear.
    const int colon = s.indexOf(r.timeSeparator) >= 0 ? s.indexOf(r.timeSeparator) : s.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // The scan walks back over the hour digits, so "25/12/2001 14:30" splits into "25/12/2001"
        // and "14:30".
        int start = colon;
        while (start > 0 && s[start - 1].isDigit())
            --start;
        QString timeText = s.mid(start).trimmed();
        s = s.left(start).trimmed();
        bool pm = false, am = false;
        const QString upper = timeText.toUpper();
        if (upper.endsWith(QLatin1String("PM")) || upper.endsWith(QLatin1String("AM"))) {
            pm = upper.endsWith(QLatin1String("PM"));
            am = !pm;
            timeText.chop(2);
            timeText = timeText.trimmed();
        }
        const QStringList parts = timeText.split(QRegularExpression(QStringLiteral("[:.]")));
        if (parts.size() < 2 || parts.size() > 3)
            return std::nullopt;
        int v[3] = {0, 0, 0};
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            v[i] = parts[i].trimmed().toInt(&ok);
            if (!ok || parts[i].trimmed().isEmpty())
                return std::nullopt;
        }
        // With AM or PM the hour must be 1..12: 12 PM stays 12, 12 AM becomes 0, 3 PM becomes 15.
        if ((am || pm) && (v[0] < 1 || v[0] > 12))
            return std::nullopt;
        if (pm && v[0] != 12)
            v[0] += 12;
        if (am && v[0] == 12)
            v[0] = 0;
        if (v[0] > 23 || v[1] > 59 || v[2] > 59)
            return std::nullopt;
        timeSeconds = v[0] * 3600 + v[1] * 60 + v[2];
        hasTime = true;
    }

    QList<Token> tokens;
    bool commaSeen = false;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isDigit()) {
            int j = i;
            while (j < s.size() && s[j].isDigit())
                ++j;
            // A run of five digits or more, such as "20011225", is not a date.
            if (j - i > 4)
                return std::nullopt;
            tokens.append({Token::Number, s.mid(i, j - i), s.mid(i, j - i).toInt()});
            i = j;
        } else if (c.isLetter()) {
            int j = i;
            while (j < s.size() && s[j].isLetter())
                ++j;
            const QString word = s.mid(i, j - i);
            if (!isDayName(word, r))
                tokens.append({Token::Word, word, monthFromWord(word, r)});
            i = j;
            // The dot after an abbreviation such as "déc." is consumed with the word.
            if (i < s.size() && s[i] == QLatin1Char('.'))
                ++i;
        } else if (c == r.dateSeparator || c == QLatin1Char('/') || c == QLatin1Char('-') ||
                   c == QLatin1Char('.') || c == QLatin1Char(',') || c.isSpace()) {
            commaSeen = commaSeen || c == QLatin1Char(',');
            ++i;
        } else {
            return std::nullopt;
        }
    }

    if (tokens.isEmpty())
        return hasTime ? std::optional<Date>(TimeSerial(0, 0, timeSeconds)) : std::nullopt;

    std::optional<qint64> days;
    const int currentYear = Year(Today());
    int words = 0;
    for (const Token& t : tokens)
        if (t.kind == Token::Word) {
            // Any word that is neither a day name nor a month rejects the whole text.
            if (t.value == 0)
                return std::nullopt;
            ++words;
        }
    // "12,5" is a number, not a date; commas only separate a written month ("25 décembre, 2001").
    if (words > 1 || (words == 0 && commaSeen))
        return std::nullopt;

    if (words == 1) {
        // "25 décembre 2001", "décembre 2001", "25 déc"
        QList<Token> numbers;
        int month = 0, wordPos = 0;
        for (int k = 0; k < tokens.size(); ++k) {
            if (tokens[k].kind == Token::Word) {
                month = tokens[k].value;
                wordPos = k;
            } else {
                numbers.append(tokens[k]);
            }
        }
        // "25 décembre 2001" gives day 25 and year 2001.
        if (numbers.size() == 2)
            days = makeDate(expandYear(numbers[1], r), month, numbers[0].value);
        else if (numbers.size() == 1) {
            // With the word first, a number above 31 is a year: "décembre 2001" gives 1/12/2001. A
            // long number is also a year. Otherwise the number is a day in the current year.
            if (wordPos == 0 && numbers[0].value > 31)
                days = makeDate(expandYear(numbers[0], r), month, 1);
            else if (numbers[0].text.size() > 2)
                days = makeDate(numbers[0].value, month, 1);
            else
                days = makeDate(currentYear, month, numbers[0].value);
        }
    } else if (tokens.size() == 3) {
        const Token &a = tokens[0], &b = tokens[1], &c = tokens[2];
        // A first token of more than two digits is the year.
        if (a.text.size() > 2)
            days = makeDate(a.value, b.value, c.value); // yyyy-mm-dd
        else {
            // Day-month-year is tried first: "12/25/01" fails as month 25 and is then read month
            // first as 25/12/2001.
            days = makeDate(expandYear(c, r), b.value, a.value);
            if (!days) // the original falls back to month first when the day order cannot be right
                days = makeDate(expandYear(c, r), a.value, b.value);
        }
    } else if (tokens.size() == 2) {
        const Token &a = tokens[0], &b = tokens[1];
        // "12/2001" reads as month and year, giving day 1. "25/12" reads as a day and month in the
        // current year.
        if (b.text.size() > 2 || b.value > 31)
            days = makeDate(expandYear(b, r), a.value, 1); // mm/yyyy
        else {
            days = makeDate(currentYear, b.value, a.value);
            if (!days)
                days = makeDate(currentYear, a.value, b.value);
        }
    }
    // One number alone, or four numbers or more, leaves days unset and is rejected.
    if (!days)
        return std::nullopt;
    const double time = static_cast<double>(timeSeconds) / 86400;
    // For a negative day number the time is subtracted, so the fraction carries the day's sign:
    // day -1 at 06:00 gives -1.25.
    return Date(*days >= 0 ? *days + time : *days - time);
}

std::optional<Date> parseDate(QStringView text)
{
    return parseDate(text, Regional::current());
}

Date DateValue(const QString& text)
{
    const auto d = parseDate(text);
    if (!d)
        throw RuntimeError(err::TypeMismatch, QStringLiteral("Type incompatible"));
    // Any time in the text is dropped.
    return d->datePart();
}

Date TimeValue(const QString& text)
{
    const auto d = parseDate(text);
    if (!d)
        throw RuntimeError(err::TypeMismatch, QStringLiteral("Type incompatible"));
    // Any date in the text is dropped.
    return d->timePart();
}

} // namespace fo::vb
