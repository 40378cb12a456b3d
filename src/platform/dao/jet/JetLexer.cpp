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

bool JetLexer::parseDateLiteral(const QString& body, double& dayNumber)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,2})[/-](\d{1,2})[/-](\d{2}|\d{4})|(\d{4})-(\d{1,2})-(\d{1,2}))?\s*)"
        R"((?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)?\s*$)"));
    QRegularExpressionMatch m = re.match(body);
    if (!m.hasMatch())
        return false;
    bool hasDate = m.capturedLength(1) > 0 || m.capturedLength(4) > 0;
    bool hasTime = m.capturedLength(7) > 0;
    if (!hasDate && !hasTime)
        return false;
    double days = 0;
    if (hasDate) {
        int month, day, year;
        if (m.capturedLength(1) > 0) {
            month = m.captured(1).toInt();
            day = m.captured(2).toInt();
            year = m.captured(3).toInt();
            if (m.capturedLength(3) == 2)
                year = JetDate::expandYear(year);
        } else {
            year = m.captured(4).toInt();
            month = m.captured(5).toInt();
            day = m.captured(6).toInt();
        }
        if (!QDate::isValid(year, month, day))
            return false;
        days = JetDate::fromYmd(year, month, day);
    }
    if (hasTime) {
        int h = m.captured(7).toInt(), mi = m.captured(8).toInt(), s = m.captured(9).toInt();
        QString ampm = m.captured(10).toUpper();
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
