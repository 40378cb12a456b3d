// Tokenizer of the Jet SQL dialect: glued tokens such as 'C'AND or =0AND are cut apart.
#include "JetLexer.h"

#include "JetDate.h"

#include <QRegularExpression>

namespace fo::jet {

namespace {

// Only a letter or underscore can start a name, so a leading digit always goes to the number
// branch and "0AND" splits into 0 and AND.
bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The message shows the position 1-based for the user, while the error keeps the 0-based index.
JetSqlError lexError(const QString& message, const QString& token, int pos)
{
    return JetSqlError { jeterr::SyntaxError,
        QStringLiteral("Erreur de syntaxe : %1 « %2 » à la position %3.").arg(message, token).arg(pos + 1),
        token, pos };
}

} // namespace

namespace {

// Month names a date literal may spell, English as the engine reads them, French as users write.
int monthOfName(const QString& name)
{
    // Each index is tried against all four spellings, so "Sept", "sep" and "September" all give 9;
    // a name that matches none gives 0, and QDate::isValid later rejects that month.
    static const char* const english[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    static const char* const french[] = {"janv", "févr", "mars", "avr", "mai", "juin", "juil", "août", "sept", "oct", "nov", "déc"};
    static const char* const frenchFull[] = {"janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"};
    static const char* const englishFull[] = {"january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"};
    const QString n = name.toLower();
    for (int i = 0; i < 12; ++i)
        if (n == QLatin1String(english[i]) || n == QString::fromUtf8(french[i]) || n == QString::fromUtf8(frenchFull[i])
            || n == QLatin1String(englishFull[i]))
            return i + 1;
    return 0;
}

} // namespace

namespace {

// A date literal's parts as the pattern captures them.
struct DateParts {
    // The fields stay zero or empty when not read. The year is kept as text so that its digit
    // count can decide whether it gets expanded.
    int month = 0, day = 0;
    QString yearText;
    bool hasDate = false;
    QString hour, minute, second, ampm;
};

// The shape the program writes itself, "mm/dd/yyyy" and " hh:mm:ss" in ASCII digits and spaces,
// read without the pattern: its first use (compiling it) cost more than the rest of a statement's
// translation. Anything else is left to the pattern, which reads these the same.
bool readPlainDate(const QString& body, DateParts& p)
{
    const qsizetype n = body.size();
    qsizetype i = 0;
    // All three lambdas share the cursor i and move it forward. spaces returns how many blanks it
    // skipped.
    auto spaces = [&] {
        const qsizetype from = i;
        while (i < n && body[i] == u' ')
            ++i;
        return i - from;
    };
    // The whole digit run is consumed before its length is checked, so "123/4/2000" fails at once
    // instead of being read as 12.
    auto digits = [&](int least, int most, QString& out) {
        const qsizetype from = i;
        while (i < n && body[i] >= u'0' && body[i] <= u'9')
            ++i;
        if (i - from < least || i - from > most)
            return false;
        out = body.mid(from, i - from);
        return true;
    };
    auto separator = [&](char16_t a, char16_t b) {
        if (i < n && (body[i] == a || body[i] == b)) {
            ++i;
            return true;
        }
        return false;
    };
    // For example, "12/31/1999 23:59" gives month 12, day 31, yearText "1999", hour 23, minute 59
    // and an empty second.
    QString month, day;
    spaces();
    // digits(2, 4) would allow three digits, so a three-digit year is refused here explicitly.
    if (!digits(1, 2, month) || !separator(u'/', u'-') || !digits(1, 2, day) || !separator(u'/', u'-')
        || !digits(2, 4, p.yearText) || p.yearText.size() == 3)
        return false;
    p.month = month.toInt();
    p.day = day.toInt();
    p.hasDate = true;
    // A time is read only after at least one space and only if something follows it, so trailing
    // blanks alone are accepted. A time glued to the year leaves i short of n and fails.
    if (spaces() > 0 && i < n) {
        if (!digits(1, 2, p.hour) || !separator(u':', u':') || !digits(1, 2, p.minute))
            return false;
        if (separator(u':', u':') && !digits(1, 2, p.second))
            return false;
        spaces();
    }
    // Unless every character was consumed, the caller falls back to the pattern.
    return i == n;
}

bool readDateByPattern(const QString& body, DateParts& p)
{
    // Compiled once on first use. It accepts m/d/y, ISO y-m-d, or day-monthname-year, each
    // optional, followed by an optional h:mi[:s] with AM/PM.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(?<m>\d{1,2})[/-](?<d>\d{1,2})[/-](?<y>\d{2}|\d{4})|(?<iy>\d{4})-(?<im>\d{1,2})-(?<id>\d{1,2}))"
        R"(|(?<nd>\d{1,2})[- ](?<nm>\p{L}{3,9})\.?[- ](?<ny>\d{2}|\d{4}))?\s*)"
        R"((?:(?<h>\d{1,2}):(?<mi>\d{1,2})(?::(?<s>\d{1,2}))?\s*(?<ap>[AaPp][Mm])?)?\s*$)"));
    QRegularExpressionMatch m = re.match(body);
    if (!m.hasMatch())
        return false;
    // Only one date alternative can match, so the captured length of its first group tells which
    // one did.
    const bool numeric = m.capturedLength(u"m") > 0, iso = m.capturedLength(u"iy") > 0, named = m.capturedLength(u"nd") > 0;
    p.hasDate = numeric || iso || named;
    if (numeric) {
        p.month = m.captured(u"m").toInt();
        p.day = m.captured(u"d").toInt();
        p.yearText = m.captured(u"y");
    } else if (iso) {
        p.yearText = m.captured(u"iy");
        p.month = m.captured(u"im").toInt();
        p.day = m.captured(u"id").toInt();
    } else if (named) {
        p.day = m.captured(u"nd").toInt();
        p.month = monthOfName(m.captured(u"nm"));
        p.yearText = m.captured(u"ny");
    }
    // There is no thirteenth month: such a literal is read day first, as the engine does.
    if (numeric && p.month > 12 && p.day <= 12)
        std::swap(p.month, p.day);
    p.hour = m.captured(u"h");
    p.minute = m.captured(u"mi");
    p.second = m.captured(u"s");
    p.ampm = m.captured(u"ap");
    return true;
}

} // namespace

// Returns false for any shape or value it cannot read; dayNumber is written only on success.
bool JetLexer::parseDateLiteral(const QString& body, double& dayNumber)
{
    DateParts p;
    // readPlainDate does not swap a thirteenth month itself, so the swap is done here to match the
    // pattern path.
    if (readPlainDate(body, p)) {
        // Day first for a thirteenth month, as the pattern's reading does.
        if (p.month > 12 && p.day <= 12)
            std::swap(p.month, p.day);
    } else if (!readDateByPattern(body, p)) {
        return false;
    }
    const bool hasTime = !p.hour.isEmpty();
    // A body that is empty or only blanks matches the pattern with neither part and is refused
    // here.
    if (!p.hasDate && !hasTime)
        return false;
    double days = 0;
    if (p.hasDate) {
        int year = p.yearText.toInt();
        // Only a two-digit year is a year of the window; four digits stand as written.
        if (p.yearText.size() == 2)
            year = JetDate::expandYear(year);
        // A four-digit year below 100, such as "0099", is refused, as are impossible dates such as
        // 2/30.
        if (year < 100 || !QDate::isValid(year, p.month, p.day))
            return false;
        days = JetDate::fromYmd(year, p.month, p.day);
    }
    if (hasTime) {
        int h = p.hour.toInt(), mi = p.minute.toInt(), s = p.second.toInt();
        const QString ampm = p.ampm.toUpper();
        // With AM/PM the hour must be 1 to 12: "12:30 AM" becomes 0:30 and "1:00 PM" becomes
        // 13:00.
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12)
                return false;
            if (ampm == u"PM" && h != 12)
                h += 12;
            if (ampm == u"AM" && h == 12)
                h = 0;
        }
        if (h > 23 || mi > 59 || s > 59)
            return false;
        // The time is a fraction of a day: 6:00:00 gives 21600 / 86400 = 0.25.
        double frac = (h * 3600 + mi * 60 + s) / 86400.0;
        // For a negative day number the fraction is subtracted, so the time always lies away from
        // zero: -1 at 6:00 gives -1.25.
        days = days >= 0 ? days + frac : days - frac;
    }
    dayNumber = days;
    return true;
}

// On failure it returns false with error set, and tokens holds what was read so far. On success
// the list ends with a default token placed at the end of the text.
bool JetLexer::tokenize(const QString& sql, std::vector<Token>& tokens, JetSqlError& error)
{
    tokens.clear();
    const int n = int(sql.size());
    int i = 0;
    // After a name, a bracketed name or ")", a dot is member access, so ".5" there is the symbol
    // "." followed by 5, not the number 0.5.
    auto prevAllowsMember = [&tokens] {
        if (tokens.empty())
            return false;
        const Token& t = tokens.back();
        return t.kind == TokenKind::Identifier || t.kind == TokenKind::Bracketed || t.isSymbol(QLatin1StringView(")"));
    };
    while (i < n) {
        QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.position = i;
        // Single and double quotes both delimit text, and a doubled quote inside stands for one:
        // 'It''s' gives It's.
        if (c == u'\'' || c == u'"') {
            QString value;
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += sql[j++];
            }
            // An unclosed string reports up to 20 characters from its opening quote.
            if (!closed) {
                error = lexError(QStringLiteral("texte sans guillemet de fin"), sql.mid(i, 20), i);
                return false;
            }
            t.kind = TokenKind::String;
            t.text = value;
            i = j + 1;
        } else if (c == u'[') {
            // Brackets have no escape: the first ']' ends the name, and a name that is blank after
            // trimming is refused.
            int j = sql.indexOf(u']', i + 1);
            if (j < 0) {
                error = lexError(QStringLiteral("nom sans crochet de fin"), sql.mid(i, 20), i);
                return false;
            }
            t.kind = TokenKind::Bracketed;
            t.text = sql.mid(i + 1, j - i - 1);
            if (t.text.trimmed().isEmpty()) {
                error = lexError(QStringLiteral("nom vide"), sql.mid(i, j - i + 1), i);
                return false;
            }
            i = j + 1;
        } else if (c == u'#') {
            int j = sql.indexOf(u'#', i + 1);
            // The token text keeps both '#' signs, while the parsed value goes to dayNumber.
            if (j < 0 || !parseDateLiteral(sql.mid(i + 1, j - i - 1), t.dayNumber)) {
                error = lexError(QStringLiteral("date incorrecte"), j < 0 ? sql.mid(i, 20) : sql.mid(i, j - i + 1), i);
                return false;
            }
            t.kind = TokenKind::Date;
            t.text = sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit() && !prevAllowsMember())) {
            int j = i;
            while (j < n && sql[j].isDigit())
                ++j;
            // At most one decimal point is taken, so "1." is the number "1." and "1.2.3" splits
            // after "1.2".
            if (j < n && sql[j] == u'.') {
                ++j;
                while (j < n && sql[j].isDigit())
                    ++j;
            }
            // An exponent only when digits follow, so that "=1Else" or "0AND" stay two tokens.
            if (j < n && (sql[j] == u'E' || sql[j] == u'e')) {
                int k = j + 1;
                if (k < n && (sql[k] == u'+' || sql[k] == u'-'))
                    ++k;
                if (k < n && sql[k].isDigit()) {
                    while (k < n && sql[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            t.kind = TokenKind::Number;
            t.text = sql.mid(i, j - i);
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentPart(sql[j]))
                ++j;
            // A single trailing '$' stays part of the name, as in Left$.
            if (j < n && sql[j] == u'$')
                ++j;
            t.kind = TokenKind::Identifier;
            t.text = sql.mid(i, j - i);
            i = j;
        } else {
            // The two-character operators are tried first, so "<>" is not read as "<" and then
            // ">".
            static const QString twoChar[] = { QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=") };
            t.kind = TokenKind::Symbol;
            bool matched = false;
            for (const QString& op : twoChar) {
                if (QStringView(sql).mid(i, 2) == op) {
                    t.text = op;
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // Any character outside this set and outside the other branches stops tokenizing
                // with an error.
                static const QString single = QStringLiteral("=<>+-*/\\^&(),;.!?");
                if (!single.contains(c)) {
                    error = lexError(QStringLiteral("caractère inattendu"), QString(c), i);
                    return false;
                }
                t.text = QString(c);
                ++i;
            }
        }
        tokens.push_back(std::move(t));
    }
    // The closing token marks the end of input at position n, so readers can stop without checking
    // the size.
    Token end;
    end.position = n;
    tokens.push_back(end);
    return true;
}

} // namespace fo::jet
