// Cutting and rewriting Jet SQL text.
#include "SqlText.h"

namespace fo::lists {

namespace {

// Characters that may continue an identifier. Used on both sides of a keyword to require
// whole-word matches.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Length matched by the keyword at pos (blanks inside the keyword match any run), 0 when none.
int matchKeyword(QStringView text, int pos, QStringView keyword)
{
    int t = pos;
    int k = 0;
    while (k < keyword.size()) {
        // A blank in the keyword needs at least one blank in the text and then swallows every
        // blank on both sides, so "GROUP BY" matches "group   by".
        if (keyword[k].isSpace()) {
            if (t >= text.size() || !text[t].isSpace())
                return 0;
            while (t < text.size() && text[t].isSpace())
                ++t;
            while (k < keyword.size() && keyword[k].isSpace())
                ++k;
            continue;
        }
        if (t >= text.size() || text[t].toUpper() != keyword[k].toUpper())
            return 0;
        ++t;
        ++k;
    }
    // A following identifier character means only a prefix matched: "FROM" does not match
    // "FROMAGE". ScanSqlToken checks the character before the keyword.
    if (t < text.size() && isWordChar(text[t]))
        return 0;
    return t - pos;
}

// Index after a quoted or bracketed run that starts at i.
int skipEnclosed(QStringView text, int i)
{
    const QChar open = text[i];
    // A bracket closes with "]"; a quote closes with the same quote. Doubling applies only to
    // quotes.
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    int j = i + 1;
    while (j < text.size()) {
        if (text[j] == close) {
            // A doubled quote stays inside the literal.
            if (close != QLatin1Char(']') && j + 1 < text.size() && text[j + 1] == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // An unterminated run ends at the end of the text, so callers simply stop scanning.
    return j;
}

bool opensEnclosed(QChar c)
{
    return c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// First ";" outside quotes and brackets, -1 when none.
int statementEnd(QStringView text, int from)
{
    for (int i = from; i < text.size();) {
        if (opensEnclosed(text[i])) {
            i = skipEnclosed(text, i);
            continue;
        }
        if (text[i] == QLatin1Char(';'))
            return i;
        ++i;
    }
    return -1;
}

} // namespace

// Scans left to right, jumping over bracketed and quoted runs and counting parentheses. With
// balanced set, only depth 0 counts, so in "SELECT (SELECT x FROM y) FROM z" the FROM after the
// closing ")" is found. An empty keyword never matches.
int ScanSqlToken(QStringView text, QStringView keyword, int start, bool balanced)
{
    if (keyword.isEmpty())
        return -1;
    int depth = 0;
    // A negative start is taken as 0.
    for (int i = std::max(0, start); i < text.size();) {
        const QChar c = text[i];
        if (opensEnclosed(c)) {
            i = skipEnclosed(text, i);
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if ((!balanced || depth == 0) && (i == 0 || !isWordChar(text[i - 1]))
            && matchKeyword(text, i, keyword) > 0) {
            return i;
        }
        ++i;
    }
    return -1;
}

SqlClauses SplitSqlClauses(const QString& statement)
{
    SqlClauses parts;
    QString s = statement;
    // Line breaks become blanks so keywords split across lines still match and trimming works.
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    s = s.trimmed();
    // Declarations exist only when the statement starts with PARAMETERS; 10 is that keyword's
    // length.
    if (ScanSqlToken(s, u"PARAMETERS", 0, true) == 0) {
        const int semi = statementEnd(s, 10);
        // With no ";" everything after the keyword is taken as declarations, and hasSelect stays
        // false.
        if (semi < 0) {
            parts.parameters = s.mid(10).trimmed();
            return parts;
        }
        parts.parameters = s.mid(10, semi - 10).trimmed();
        s = s.mid(semi + 1).trimmed();
    }
    const int end = statementEnd(s, 0);
    // Anything after the first ";" outside quotes and brackets is dropped.
    if (end >= 0)
        s.truncate(end);
    const int sel = ScanSqlToken(s, u"SELECT", 0, true);
    if (sel < 0)
        return parts;
    parts.hasSelect = true;
    // The search starts after the 6 characters of SELECT. Without FROM, all the rest is the select
    // list.
    const int from = ScanSqlToken(s, u"FROM", sel + 6, true);
    if (from < 0) {
        parts.select = s.mid(sel + 6).trimmed();
        return parts;
    }
    parts.select = s.mid(sel + 6, from - sel - 6).trimmed();
    const int where = ScanSqlToken(s, u"WHERE", from + 4, true);
    const int group = ScanSqlToken(s, u"GROUP BY", from + 4, true);
    const int order = ScanSqlToken(s, u"ORDER BY", from + 4, true);
    int tail = -1;
    // tail is the earlier of GROUP BY and ORDER BY, so rest keeps both in order: "... GROUP BY a
    // ORDER BY b" gives rest "GROUP BY a ORDER BY b".
    for (int p : { group, order })
        if (p >= 0 && (tail < 0 || p < tail))
            tail = p;
    // FROM ends at WHERE when WHERE precedes the tail, else at the tail, else at the end. A WHERE
    // after the tail stays inside rest.
    const int fromEnd = where >= 0 && (tail < 0 || where < tail) ? where : (tail >= 0 ? tail : int(s.size()));
    parts.from = s.mid(from + 4, fromEnd - from - 4).trimmed();
    if (where >= 0 && (tail < 0 || where < tail))
        parts.where = s.mid(where + 5, (tail >= 0 ? tail : int(s.size())) - where - 5).trimmed();
    if (tail >= 0)
        parts.rest = s.mid(tail).trimmed();
    return parts;
}

// SELECT and FROM are always written, even when empty; PARAMETERS, WHERE and rest appear only when
// non-empty.
QString JoinSqlClauses(const SqlClauses& parts)
{
    QString s;
    if (!parts.parameters.isEmpty())
        s = QStringLiteral("PARAMETERS ") + parts.parameters + QStringLiteral("; ");
    s += QStringLiteral("SELECT ") + parts.select + QStringLiteral(" FROM ") + parts.from;
    if (!parts.where.isEmpty())
        s += QStringLiteral(" WHERE ") + parts.where;
    if (!parts.rest.isEmpty())
        s += QLatin1Char(' ') + parts.rest;
    return s;
}

void ReplaceAll(QString& text, const QString& search, const QString& replacement)
{
    // An empty search is ignored.
    if (!search.isEmpty())
        text.replace(search, replacement, Qt::CaseInsensitive);
}

QString NormaliseListSql(QString text)
{
    ReplaceAll(text, QStringLiteral("\r"), QStringLiteral(" "));
    ReplaceAll(text, QStringLiteral("\n"), QStringLiteral(" "));
    // A blank is put before "[" and after "]" and then removed next to ".". For example,
    // "x=[a]and" becomes "x= [a] and", and "[T].[F]" becomes " [T].[F] ", so a qualified name
    // stays joined. The text is not trimmed.
    ReplaceAll(text, QStringLiteral("["), QStringLiteral(" ["));
    ReplaceAll(text, QStringLiteral(". ["), QStringLiteral(".["));
    ReplaceAll(text, QStringLiteral("]"), QStringLiteral("] "));
    ReplaceAll(text, QStringLiteral("] ."), QStringLiteral("]."));
    // A single pass can leave double blanks where three or more were in a row, so it repeats until
    // none remain.
    while (text.contains(QStringLiteral("  ")))
        ReplaceAll(text, QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

QString QuoteFieldName(const QString& table, const QString& field)
{
    auto quote = [](QString part) {
        part = part.trimmed();
        // "Prix HT" becomes "[Prix HT]". "Prix" is returned unchanged, and so is a part that
        // already holds a bracket.
        if ((part.contains(QLatin1Char(' ')) || part.contains(QChar(0xB0)))
            && !part.contains(QLatin1Char('[')))
            return QLatin1Char('[') + part + QLatin1Char(']');
        return part;
    };
    if (table.trimmed().isEmpty())
        return quote(field);
    return quote(table) + QLatin1Char('.') + quote(field);
}

QStringList SelectItems(const QString& selectListOrStatement)
{
    QString list = selectListOrStatement;
    // A statement with a top-level SELECT is reduced to its select list; any other text is taken
    // as the list itself.
    if (ScanSqlToken(list, u"SELECT", 0, true) >= 0)
        list = SplitSqlClauses(list).select;
    QStringList items;
    int depth = 0;
    int begin = 0;
    for (int i = 0; i < list.size();) {
        const QChar c = list[i];
        if (opensEnclosed(c)) {
            i = skipEnclosed(list, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            items << list.mid(begin, i - begin).trimmed();
            begin = i + 1;
        }
        ++i;
    }
    // Empty or blank text gives no items rather than one empty item.
    if (!list.trimmed().isEmpty())
        items << list.mid(begin).trimmed();
    return items;
}

bool ParseSelectList(const QString& selectListOrStatement, int column, QString* expression)
{
    const QStringList items = SelectItems(selectListOrStatement);
    if (column < 0 || column >= items.size())
        return false;
    const QString& item = items[column];
    const int as = ScanSqlToken(item, u"AS", 0, true);
    // A missing AS or one at the very start does not count as a calculated column. In "a + b AS
    // t", as is 6 and the expression is "a + b".
    if (as <= 0)
        return false;
    if (expression)
        *expression = item.left(as).trimmed();
    return true;
}

void SplitFieldReference(const QString& reference, QString& table, QString& field)
{
    table.clear();
    field.clear();
    const QString r = reference.trimmed();
    // The "." that separates the table lies outside brackets.
    int dot = -1;
    // Keeps the last "." outside brackets: "[a.b].[c]" gives table "a.b" and field "c"; "x.y.z"
    // gives table "x.y".
    for (int i = 0; i < r.size();) {
        if (r[i] == QLatin1Char('[')) {
            i = skipEnclosed(r, i);
            continue;
        }
        if (r[i] == QLatin1Char('.'))
            dot = i;
        ++i;
    }
    auto unbracket = [](QString p) {
        p = p.trimmed();
        if (p.startsWith(QLatin1Char('[')) && p.endsWith(QLatin1Char(']')))
            p = p.mid(1, p.size() - 2);
        return p;
    };
    if (dot < 0) {
        field = unbracket(r);
        return;
    }
    table = unbracket(r.left(dot));
    field = unbracket(r.mid(dot + 1));
}

} // namespace fo::lists
