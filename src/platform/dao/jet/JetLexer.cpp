// Tokenizer of the Jet SQL dialect: glued tokens such as 'C'AND or =0AND are cut apart.
#include "JetLexer.h"

#include "JetDate.h"

#include <QRegularExpression>

namespace fo::jet {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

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

bool JetLexer::parseDateLiteral(const QString& body, double& dayNumber)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(?<m>\d{1,2})[/-](?<d>\d{1,2})[/-](?<y>\d{2}|\d{4})|(?<iy>\d{4})-(?<im>\d{1,2})-(?<id>\d{1,2}))"
        R"(|(?<nd>\d{1,2})[- ](?<nm>\p{L}{3,9})\.?[- ](?<ny>\d{2}|\d{4}))?\s*)"
        R"((?:(?<h>\d{1,2}):(?<mi>\d{1,2})(?::(?<s>\d{1,2}))?\s*(?<ap>[AaPp][Mm])?)?\s*$)"));
    QRegularExpressionMatch m = re.match(body);
    if (!m.hasMatch())
        return false;
    const bool numeric = m.capturedLength(u"m") > 0, iso = m.capturedLength(u"iy") > 0, named = m.capturedLength(u"nd") > 0;
    bool hasDate = numeric || iso || named;
    bool hasTime = m.capturedLength(u"h") > 0;
    if (!hasDate && !hasTime)
        return false;
    double days = 0;
    if (hasDate) {
        int month, day, year;
        QString yearText;
        if (numeric) {
            month = m.captured(u"m").toInt();
            day = m.captured(u"d").toInt();
            yearText = m.captured(u"y");
            // There is no thirteenth month: such a literal is read day first, as the engine does.
            if (month > 12 && day <= 12)
                std::swap(month, day);
        } else if (iso) {
            yearText = m.captured(u"iy");
            month = m.captured(u"im").toInt();
            day = m.captured(u"id").toInt();
        } else {
            day = m.captured(u"nd").toInt();
            month = monthOfName(m.captured(u"nm"));
            yearText = m.captured(u"ny");
        }
        year = yearText.toInt();
        // Only a two-digit year is a year of the window; four digits stand as written.
        if (yearText.size() == 2)
            year = JetDate::expandYear(year);
        if (year < 100 || !QDate::isValid(year, month, day))
            return false;
        days = JetDate::fromYmd(year, month, day);
    }
    if (hasTime) {
        int h = m.captured(u"h").toInt(), mi = m.captured(u"mi").toInt(), s = m.captured(u"s").toInt();
        QString ampm = m.captured(u"ap").toUpper();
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
        double frac = (h * 3600 + mi * 60 + s) / 86400.0;
        days = days >= 0 ? days + frac : days - frac;
    }
    dayNumber = days;
    return true;
}

bool JetLexer::tokenize(const QString& sql, std::vector<Token>& tokens, JetSqlError& error)
{
    tokens.clear();
    const int n = int(sql.size());
    int i = 0;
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
            if (!closed) {
                error = lexError(QStringLiteral("texte sans guillemet de fin"), sql.mid(i, 20), i);
                return false;
            }
            t.kind = TokenKind::String;
            t.text = value;
            i = j + 1;
        } else if (c == u'[') {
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
            if (j < n && sql[j] == u'$')
                ++j;
            t.kind = TokenKind::Identifier;
            t.text = sql.mid(i, j - i);
            i = j;
        } else {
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
    Token end;
    end.position = n;
    tokens.push_back(end);
    return true;
}

} // namespace fo::jet
