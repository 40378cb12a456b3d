// Reads the shape of a SQLite SELECT: its base table, and qualifies table names with a schema.
#include "SqlShape.h"

#include "Connection.h"

#include <QRegularExpression>
#include <vector>

namespace fo::dao {

namespace {

// Start and end are offsets into the SQL text, end one past the token's last character; that is
// what lets qualifyTables and injectRowid splice text in place.
struct Token {
    enum Kind { Word, Quoted, String, Number, Punct } kind;
    QString text; // identifiers unquoted
    qsizetype start;
    qsizetype end;
};

// Splits the SQL into words, quoted names, strings, numbers and single-character punctuation,
// dropping spaces and "--" comments up to the line's end. An unclosed quote runs to the end of the
// text.
std::vector<Token> tokenize(const QString& sql)
{
    std::vector<Token> out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        const qsizetype start = i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // A doubled closing quote stands for one: 'it''s' gives the string it's. A ']'
                    // ends a bracketed name at once.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            // Only a single quote makes a string literal; double quotes, backquotes and brackets
            // make a quoted name, which the callers treat as an identifier.
            out.push_back({c == QLatin1Char('\'') ? Token::String : Token::Quoted, text, start, i});
            continue;
        }
        // A '$' is taken only after the first character, so "a$b" is one word.
        if (c.isLetter() || c == QLatin1Char('_')) {
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('_') || sql[i] == QLatin1Char('$')))
                ++i;
            out.push_back({Token::Word, sql.mid(start, i - start), start, i});
            continue;
        }
        if (c.isDigit()) {
            // Letters and dots stay in the number, so "1.5e3" and "0x1F" are each one token.
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('.')))
                ++i;
            out.push_back({Token::Number, sql.mid(start, i - start), start, i});
            continue;
        }
        // Anything else stands alone, so "<=" gives two tokens.
        ++i;
        out.push_back({Token::Punct, QString(c), start, i});
    }
    return out;
}

// A quoted name never matches, so [FROM] is never taken for the keyword.
bool isWord(const Token& t, const char* w) { return t.kind == Token::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; }

// The words that end a FROM list, or a semicolon ending the statement.
bool endsFrom(const Token& t)
{
    static const char* const words[] = {"WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "UNION", "EXCEPT", "INTERSECT", "WINDOW"};
    for (const char* w : words)
        if (isWord(t, w))
            return true;
    return t.kind == Token::Punct && t.text == QLatin1String(";");
}

} // namespace

// Finds the one table a plain SELECT reads. It refuses DISTINCT, any aggregate call before FROM,
// any comma, parenthesis or JOIN in the FROM list, and GROUP, UNION or HAVING after it. "SELECT a
// FROM main.t AS x WHERE b" gives schema main, table t, alias x.
BaseTable findBaseTable(const QString& sql)
{
    BaseTable none;
    const std::vector<Token> tokens = tokenize(sql);
    if (tokens.empty() || !isWord(tokens[0], "SELECT"))
        return none;
    if (tokens.size() > 1 && (isWord(tokens[1], "DISTINCT")))
        return none;
    // Parentheses are counted so that a FROM inside a subquery of the select list is not taken for
    // the outer one.
    int depth = 0;
    size_t from = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Punct && t.text == QLatin1String("("))
            ++depth;
        else if (t.kind == Token::Punct && t.text == QLatin1String(")"))
            --depth;
        else if (depth == 0 && isWord(t, "FROM")) {
            from = i;
            break;
        } else if (t.kind == Token::Word && i + 1 < tokens.size() && tokens[i + 1].text == QLatin1String("(")) {
            static const QRegularExpression aggregate(QStringLiteral("^(count|sum|avg|min|max|cur_sum|cur_avg|jet_first|jet_last|total|group_concat)$"),
                                                      QRegularExpression::CaseInsensitiveOption);
            if (aggregate.match(t.text).hasMatch())
                return none;
        }
    }
    // Index 0 always holds SELECT, so zero can mean that no top-level FROM was found.
    if (from == 0)
        return none;
    std::vector<const Token*> items;
    size_t i = from + 1;
    depth = 0;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // A parenthesis (subquery or table function) or a comma (a second table) in the FROM list
        // refuses the query.
        if (t.kind == Token::Punct && (t.text == QLatin1String("(") || t.text == QLatin1String(",")))
            return none;
        if (isWord(t, "JOIN"))
            return none;
        if (endsFrom(t))
            break;
        items.push_back(&t);
    }
    // The rest of the query is searched at any depth, subqueries in WHERE included.
    for (; i < tokens.size(); ++i)
        if (isWord(tokens[i], "GROUP") || isWord(tokens[i], "UNION") || isWord(tokens[i], "HAVING"))
            return none;
    BaseTable b;
    size_t k = 0;
    auto isName = [](const Token* t) { return t->kind == Token::Word || t->kind == Token::Quoted; };
    // What is left must be exactly name, optionally ". name", optionally AS, optionally an alias:
    // "t x" gives alias x, while "t INDEXED BY i" leaves tokens over and is refused.
    if (k < items.size() && isName(items[k])) {
        b.table = items[k]->text;
        ++k;
    } else {
        return none;
    }
    if (k + 1 < items.size() && items[k]->text == QLatin1String(".") && isName(items[k + 1])) {
        b.schema = b.table;
        b.table = items[k + 1]->text;
        k += 2;
    }
    if (k < items.size() && isWord(*items[k], "AS"))
        ++k;
    if (k < items.size() && isName(items[k])) {
        b.alias = items[k]->text;
        ++k;
    }
    if (k != items.size())
        return none;
    b.found = true;
    return b;
}

// Looks at every depth, so a UNION inside a subquery also counts.
bool groupsOrCombines(const QString& sql)
{
    for (const Token& t : tokenize(sql))
        if (isWord(t, "GROUP") || isWord(t, "UNION") || isWord(t, "INTERSECT") || isWord(t, "EXCEPT"))
            return true;
    return false;
}

// Sorts the top-level FROM tables into inner and outer sides. "FROM a LEFT JOIN b ON c, d" gives
// inner a and d and outer b. RIGHT, FULL or a parenthesised element sets unclear and returns what
// was collected so far.
JoinSides joinSides(const QString& sql)
{
    JoinSides sides;
    const std::vector<Token> tokens = tokenize(sql);
    int depth = 0;
    bool inFrom = false;
    bool tableNext = false; // after FROM, JOIN or a comma of the FROM list
    bool outerNext = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const bool open = t.kind == Token::Punct && t.text == QLatin1String("(");
        // The awaited table is checked before depth is updated, so a "(" in its place marks the
        // join as unclear.
        if (inFrom && depth == 0 && tableNext) {
            tableNext = false;
            if (t.kind != Token::Word && t.kind != Token::Quoted) {
                sides.unclear = true; // a parenthesised join or a subquery
                return sides;
            }
            size_t k = i;
            // Of schema.table only the table's name is recorded.
            if (k + 2 < tokens.size() && tokens[k + 1].kind == Token::Punct && tokens[k + 1].text == QLatin1String("."))
                k += 2; // schema.table
            (outerNext ? sides.outer : sides.inner) << tokens[k].text;
            outerNext = false;
            i = k;
            continue;
        }
        if (open)
            ++depth;
        else if (t.kind == Token::Punct && t.text == QLatin1String(")"))
            --depth;
        // ON conditions and subqueries inside parentheses are skipped.
        if (depth != 0)
            continue;
        if (isWord(t, "FROM")) {
            inFrom = tableNext = true;
        } else if (!inFrom) {
            continue;
        } else if (endsFrom(t)) {
            inFrom = false;
        } else if (isWord(t, "RIGHT") || isWord(t, "FULL")) {
            sides.unclear = true;
            return sides;
        } else if (isWord(t, "LEFT")) {
            // The LEFT marks the next table, whether JOIN or OUTER JOIN follows.
            outerNext = true;
        } else if (isWord(t, "JOIN") || (t.kind == Token::Punct && t.text == QLatin1String(","))) {
            tableNext = true;
        }
    }
    return sides;
}

// Inserts the base table's rowid and "__fo_ver" columns right after the leading SELECT, named by
// the alias when there is one. It expects SQL with at least one token, as findBaseTable has
// checked.
QString injectRowid(const QString& sql, const BaseTable& base)
{
    const std::vector<Token> tokens = tokenize(sql);
    const QString q = !base.alias.isEmpty() ? quoteName(base.alias)
        : base.schema.isEmpty()            ? quoteName(base.table)
                                           : base.schema + QLatin1Char('.') + quoteName(base.table);
    const qsizetype at = tokens[0].end;
    return sql.left(at) + QStringLiteral(" %1.rowid AS __fo_rowid, %1.\"__fo_ver\" AS __fo_ver,").arg(q) + sql.mid(at);
}

// Prefixes each table name with a schema, taking schemaOf's answer when it is not empty and
// `schema` otherwise. A name counts when it follows FROM, JOIN, INTO, UPDATE or TABLE, or a comma
// of a FROM list at its own depth. Text between the rewritten names is copied unchanged by offset.
QString qualifyTables(const QString& sql, const QString& schema, const std::function<bool(const QString&)>& isTable,
                      const std::function<QStringList(const QString&)>& columnsOf,
                      const std::function<QString(const QString&)>& schemaOf)
{
    const std::vector<Token> tokens = tokenize(sql);
    QString out;
    qsizetype copied = 0;
    bool inFromList = false;
    // The depth of the open FROM list; a ")" at that depth closes it, as at the end of a subquery.
    int fromDepth = -1;
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Punct && t.text == QLatin1String("(")) {
            ++depth;
            continue;
        }
        if (t.kind == Token::Punct && t.text == QLatin1String(")")) {
            if (depth == fromDepth)
                inFromList = false;
            --depth;
            continue;
        }
        bool expectTable = false;
        // Decided from the previous token before FROM updates the state, so the name right after
        // FROM still counts.
        if (i > 0) {
            const Token& p = tokens[i - 1];
            if (isWord(p, "FROM") || isWord(p, "JOIN") || isWord(p, "INTO") || isWord(p, "UPDATE") || isWord(p, "TABLE"))
                expectTable = true;
            else if (inFromList && depth == fromDepth && p.kind == Token::Punct && p.text == QLatin1String(","))
                expectTable = true;
        }
        if (isWord(t, "FROM")) {
            inFromList = true;
            fromDepth = depth;
        } else if (inFromList && depth == fromDepth && (endsFrom(t) || isWord(t, "ON") || isWord(t, "SET") || isWord(t, "VALUES"))) {
            inFromList = false;
        }
        if (!expectTable || (t.kind != Token::Word && t.kind != Token::Quoted))
            continue;
        const bool qualifiedAlready = i + 1 < tokens.size() && tokens[i + 1].text == QLatin1String(".");
        // "INTO t(" opens a column list, not a call, so it is not skipped.
        const bool isCall = i + 1 < tokens.size() && tokens[i + 1].text == QLatin1String("(") && !isWord(tokens[i - 1], "INTO");
        if (qualifiedAlready || isCall || !isTable(t.text))
            continue;
        out += sql.mid(copied, t.start - copied);
        const QString own = schemaOf ? schemaOf(t.text) : QString();
        out += (own.isEmpty() ? schema : own) + QLatin1Char('.') + quoteName(t.text);
        copied = t.end;
        // An INSERT without a column list gets every column columnsOf gives, quoted: "INTO t
        // VALUES" becomes INTO s."t" plus the parenthesised column list, then VALUES.
        if (columnsOf && isWord(tokens[i - 1], "INTO") && i + 1 < tokens.size()
            && (isWord(tokens[i + 1], "VALUES") || isWord(tokens[i + 1], "SELECT"))) {
            QStringList cols;
            for (const QString& c : columnsOf(t.text))
                cols << quoteName(c);
            out += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    }
    // Whatever follows the last rewritten name is appended unchanged.
    out += sql.mid(copied);
    return out;
}

} // namespace fo::dao
