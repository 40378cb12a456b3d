// Recursive descent parser of the Jet SQL dialect: statements, PARAMETERS, FROM lists and DDL.
#include "JetParser.h"

#include "JetLexer.h"

#include <QHash>
#include <QSet>

namespace fo::jet {

namespace {

// Carries the error out of any depth of recursion as an exception; only parse and parseCondition
// catch it, and they copy the error into the caller's out-parameter.
struct ParseFailure {
    JetSqlError error;
};

// Renders a token for error messages: End becomes a fixed phrase, a String is wrapped in single
// quotes again and a Bracketed name in brackets, so a bracketed text "Ma table" is shown as [Ma
// table].
QString describe(const Token& t)
{
    switch (t.kind) {
    case TokenKind::End: return QStringLiteral("fin de l'instruction");
    case TokenKind::String: return u'\'' + t.text + u'\'';
    case TokenKind::Bracketed: return u'[' + t.text + u']';
    default: return t.text;
    }
}

} // namespace

// Looks the name up after upper-casing it, so "counter", "Counter" and "COUNTER" all give 4 and
// set autoIncrement, "Integer" gives 4 with autoIncrement false, and an unknown name gives 0. When
// autoIncrement is non-null it is written on every call, unknown names included.
int JetParser::typeCodeOf(const QString& typeName, bool* autoIncrement)
{
    // Function-local static: the table is built once, on the first call.
    static const QHash<QString, int> codes = {
        { "BIT", 1 }, { "YESNO", 1 }, { "LOGICAL", 1 }, { "LOGICAL1", 1 }, { "BOOLEAN", 1 },
        { "BYTE", 2 }, { "INTEGER1", 2 }, { "TINYINT", 2 },
        { "SHORT", 3 }, { "SMALLINT", 3 }, { "INTEGER2", 3 },
        { "LONG", 4 }, { "INT", 4 }, { "INTEGER", 4 }, { "INTEGER4", 4 }, { "COUNTER", 4 }, { "AUTOINCREMENT", 4 },
        { "CURRENCY", 5 }, { "MONEY", 5 },
        { "SINGLE", 6 }, { "REAL", 6 }, { "FLOAT4", 6 }, { "IEEESINGLE", 6 },
        { "DOUBLE", 7 }, { "FLOAT", 7 }, { "FLOAT8", 7 }, { "NUMBER", 7 }, { "NUMERIC", 7 }, { "IEEEDOUBLE", 7 },
        { "DATETIME", 8 }, { "DATE", 8 }, { "TIME", 8 }, { "TIMESTAMP", 8 },
        { "BINARY", 9 }, { "VARBINARY", 9 },
        { "TEXT", 10 }, { "CHAR", 10 }, { "VARCHAR", 10 }, { "STRING", 10 }, { "ALPHANUMERIC", 10 },
        { "LONGBINARY", 11 }, { "OLEOBJECT", 11 }, { "GENERAL", 11 }, { "IMAGE", 11 },
        { "MEMO", 12 }, { "LONGTEXT", 12 }, { "LONGCHAR", 12 }, { "NOTE", 12 },
    };
    QString key = typeName.toUpper();
    if (autoIncrement)
        *autoIncrement = key == u"COUNTER" || key == u"AUTOINCREMENT";
    return codes.value(key, 0);
}

// Lexer errors are returned as the lexer reported them and parsing is not attempted. Parser errors
// arrive as ParseFailure. On failure out may already be partly filled.
bool JetParser::parse(const QString& sql, Statement& out, JetSqlError& error)
{
    std::vector<Token> tokens;
    if (!JetLexer::tokenize(sql, tokens, error))
        return false;
    // The parser takes ownership of the tokens; peek and next rely on the final End token the
    // lexer appends.
    JetParser p(std::move(tokens));
    try {
        p.statement(out);
    } catch (const ParseFailure& f) {
        error = f.error;
        return false;
    }
    return true;
}

// Parses one expression and then requires End, so "A = 1 B" fails at B with the
// trailing-characters message.
bool JetParser::parseCondition(const QString& text, ExprPtr& out, JetSqlError& error)
{
    std::vector<Token> tokens;
    if (!JetLexer::tokenize(text, tokens, error))
        return false;
    JetParser p(std::move(tokens));
    try {
        out = p.expression();
        if (p.peek().kind != TokenKind::End)
            p.fail(QStringLiteral("caractères après la fin de la condition"), p.peek());
    } catch (const ParseFailure& f) {
        error = f.error;
        return false;
    }
    return true;
}

// Clamps the index to the last token, so looking past the end always yields the End token. For
// example, with 3 tokens, m_pos 2 and ahead 1, min(3, 2) gives index 2. This requires at least one
// token.
const Token& JetParser::peek(int ahead) const
{
    size_t i = std::min(m_pos + size_t(ahead), m_tokens.size() - 1);
    return m_tokens[i];
}

// Returns the current token and advances, but never past the last token. Repeated calls at the end
// keep returning End, so no loop can run off the vector. The returned reference stays valid
// because m_tokens is never modified after construction.
const Token& JetParser::next()
{
    const Token& t = m_tokens[m_pos];
    if (m_pos + 1 < m_tokens.size())
        ++m_pos;
    return t;
}

// Consumes the token only when it matches, so optional keywords cost nothing when absent.
bool JetParser::acceptWord(QLatin1StringView w)
{
    if (peek().isWord(w)) {
        next();
        return true;
    }
    return false;
}

bool JetParser::acceptSymbol(QLatin1StringView s)
{
    if (peek().isSymbol(s)) {
        next();
        return true;
    }
    return false;
}

// Required keyword: a mismatch throws at the token actually found, with the message "<word>
// attendu".
void JetParser::expectWord(QLatin1StringView w)
{
    if (!acceptWord(w))
        fail(QStringLiteral("%1 attendu").arg(w), peek());
}

void JetParser::expectSymbol(QLatin1StringView s)
{
    if (!acceptSymbol(s))
        fail(QStringLiteral("« %1 » attendu").arg(s), peek());
}

// The message shows a 1-based position (a token at offset 0 reads "position 1"), while the error
// keeps the raw position and the described token text.
void JetParser::fail(const QString& what, const Token& at) const
{
    QString token = describe(at);
    throw ParseFailure { JetSqlError { jeterr::SyntaxError,
        QStringLiteral("Erreur de syntaxe près de « %1 » (position %2) : %3.").arg(token).arg(at.position + 1).arg(what),
        token, at.position } };
}

// Only Identifier tokens can be reserved, so a Bracketed [Select] or [Order] is never reserved;
// this is how reserved words can still serve as names. The match ignores case through toUpper.
bool JetParser::isReserved(const Token& t) const
{
    static const QSet<QString> reserved = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE", "BETWEEN", "GROUP", "ORDER",
        "BY", "HAVING", "UNION", "AS", "ON", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER", "SET", "INTO", "VALUES",
        "INSERT", "UPDATE", "DELETE", "DISTINCT", "DISTINCTROW", "TOP", "EXISTS", "ASC", "DESC", "MOD", "XOR",
        "EQV", "IMP", "TRUE", "FALSE", "PARAMETERS", "ALL", "WITH", "CREATE", "DROP", "ALTER", "TABLE", "INDEX",
    };
    return t.kind == TokenKind::Identifier && reserved.contains(t.text.toUpper());
}

// Accepts a bracketed name or a non-reserved identifier and returns its text. Anything else
// throws, so no return is needed after fail.
QString JetParser::name(const QString& what)
{
    const Token& t = peek();
    if (t.kind == TokenKind::Bracketed || (t.kind == TokenKind::Identifier && !isReserved(t)))
        return next().text;
    fail(what + QStringLiteral(" attendu"), t);
}

// An optional PARAMETERS block comes first, then the first keyword chooses the statement. "(" also
// starts a SELECT, for a parenthesised first UNION member.
void JetParser::statement(Statement& st)
{
    if (peek().isWord(QLatin1StringView("PARAMETERS")))
        parameters(st);
    const Token& t = peek();
    if (t.isWord(QLatin1StringView("SELECT")) || t.isSymbol(QLatin1StringView("("))) {
        st.kind = Statement::Kind::Select;
        st.select = select();
    } else if (t.isWord(QLatin1StringView("INSERT"))) {
        insert(st);
    } else if (t.isWord(QLatin1StringView("UPDATE"))) {
        update(st);
    } else if (t.isWord(QLatin1StringView("DELETE"))) {
        remove(st);
    } else if (t.isWord(QLatin1StringView("CREATE"))) {
        create(st);
    } else if (t.isWord(QLatin1StringView("DROP"))) {
        drop(st);
    } else if (t.isWord(QLatin1StringView("ALTER"))) {
        alter(st);
    } else {
        QString token = describe(t);
        // Unknown leading words use the InvalidStatement code rather than SyntaxError.
        throw ParseFailure { JetSqlError { jeterr::InvalidStatement,
            QStringLiteral("Instruction SQL incorrecte près de « %1 » (position %2) : DELETE, INSERT, SELECT ou UPDATE attendu.")
                .arg(token).arg(t.position + 1),
            token, t.position } };
    }
    // At most one ";" may follow, then End is required, so "SELECT 1;;" fails on the second ";".
    acceptSymbol(QLatin1StringView(";"));
    if (peek().kind != TokenKind::End)
        fail(QStringLiteral("caractères après la fin de l'instruction"), peek());
}

// The first next() consumes PARAMETERS. Each declaration is a name, a type and an optional (n).
// The list must end with ";", which separates it from the statement. For example, "PARAMETERS
// [Début] DateTime, Nom Text (50);" yields two declarations with codes 8 and 10.
void JetParser::parameters(Statement& st)
{
    next();
    do {
        ParameterDecl p;
        p.name = name(QStringLiteral("nom de paramètre"));
        const Token& type = peek();
        if (type.kind != TokenKind::Identifier)
            fail(QStringLiteral("type de paramètre attendu"), type);
        p.typeName = next().text;
        p.typeCode = typeCodeOf(p.typeName);
        // "Value" is accepted with code 0 even though typeCodeOf does not know it; any other name
        // that typeCodeOf maps to 0 is an error.
        if (p.typeName.compare(u"Value", Qt::CaseInsensitive) == 0)
            p.typeCode = 0;
        else if (p.typeCode == 0)
            fail(QStringLiteral("type de paramètre inconnu"), type);
        // The length is checked and consumed but not stored.
        if (acceptSymbol(QLatin1StringView("("))) { // Text (50)
            if (peek().kind != TokenKind::Number)
                fail(QStringLiteral("longueur attendue"), peek());
            next();
            expectSymbol(QLatin1StringView(")"));
        }
        st.parameters.push_back(p);
    } while (acceptSymbol(QLatin1StringView(",")));
    expectSymbol(QLatin1StringView(";"));
}

// enter and leave bound the recursion through subqueries and parenthesised UNION members. The loop
// collects one core per member and one unionAll flag per UNION, so unionAll.size() equals
// cores.size() - 1. ORDER BY follows the last member and applies to the whole statement.
std::shared_ptr<SelectStmt> JetParser::select()
{
    enter();
    auto s = std::make_shared<SelectStmt>();
    for (;;) {
        SelectCore core;
        // Two-token lookahead separates "(SELECT" from other input. A "(" not followed by SELECT
        // falls to expectWord and fails.
        if (peek().isSymbol(QLatin1StringView("(")) && peek(1).isWord(QLatin1StringView("SELECT"))) {
            // A parenthesised member of a UNION.
            next();
            auto inner = select();
            expectSymbol(QLatin1StringView(")"));
            // A parenthesised member must hold exactly one core and no ORDER BY; its core is
            // copied into this union. So "(SELECT a FROM t) UNION SELECT b FROM u" gives two
            // cores, while "(SELECT a UNION SELECT b)" as a member is rejected.
            if (inner->cores.size() != 1 || !inner->orderBy.empty())
                fail(QStringLiteral("UNION imbriquée non prise en charge"), peek());
            core = inner->cores.front();
        } else {
            expectWord(QLatin1StringView("SELECT"));
            selectCore(core);
        }
        s->cores.push_back(std::move(core));
        if (!acceptWord(QLatin1StringView("UNION")))
            break;
        s->unionAll.push_back(acceptWord(QLatin1StringView("ALL")));
    }
    if (acceptWord(QLatin1StringView("ORDER"))) {
        expectWord(QLatin1StringView("BY"));
        do {
            OrderItem item;
            item.expr = expression();
            // DESC sets the flag; ASC is consumed and leaves the default.
            if (acceptWord(QLatin1StringView("DESC")))
                item.descending = true;
            else
                acceptWord(QLatin1StringView("ASC"));
            s->orderBy.push_back(item);
        } while (acceptSymbol(QLatin1StringView(",")));
    }
    leave();
    return s;
}

// Clauses are read in a fixed order: quantifier, TOP, items, INTO, FROM, WHERE, GROUP BY, HAVING.
// A clause out of order is left unconsumed and later rejected. For example, in "SELECT a WHERE x
// FROM t", FROM remains and statement reports trailing characters.
void JetParser::selectCore(SelectCore& core)
{
    // DISTINCTROW is tested before DISTINCT; at most one of the two flags is set, and ALL is
    // accepted and ignored.
    if (acceptWord(QLatin1StringView("DISTINCTROW")))
        core.distinctRow = true;
    else if (acceptWord(QLatin1StringView("DISTINCT")))
        core.distinct = true;
    else
        acceptWord(QLatin1StringView("ALL"));
    if (acceptWord(QLatin1StringView("TOP"))) {
        const Token& n = peek();
        bool ok = false;
        // Only a Number token that converts to long long passes. "TOP 1.5" fails the conversion,
        // and a non-number leaves ok false, so both are reported at that token.
        long long v = n.kind == TokenKind::Number ? n.text.toLongLong(&ok) : 0;
        if (!ok || v < 0)
            fail(QStringLiteral("nombre entier attendu après TOP"), n);
        next();
        // Without this check PERCENT would be parsed as the first select item, a column named
        // PERCENT.
        if (peek().isWord(QLatin1StringView("PERCENT")))
            fail(QStringLiteral("TOP ... PERCENT n'est pas pris en charge"), peek());
        core.top = v;
    }
    do {
        SelectItem item;
        item.expr = expression();
        // After AS any word names the column, reserved ones included ("as Index").
        if (acceptWord(QLatin1StringView("AS"))) {
            const Token& a = peek();
            if (a.kind != TokenKind::String && a.kind != TokenKind::Identifier && a.kind != TokenKind::Bracketed)
                fail(QStringLiteral("nom de colonne attendu"), a);
            item.alias = next().text;
        }
        core.items.push_back(item);
    } while (acceptSymbol(QLatin1StringView(",")));
    if (acceptWord(QLatin1StringView("INTO")))
        core.intoTable = name(QStringLiteral("nom de table"));
    if (acceptWord(QLatin1StringView("FROM")))
        core.from = fromList();
    if (acceptWord(QLatin1StringView("WHERE")))
        core.where = expression();
    if (acceptWord(QLatin1StringView("GROUP"))) {
        expectWord(QLatin1StringView("BY"));
        do
            core.groupBy.push_back(expression());
        while (acceptSymbol(QLatin1StringView(",")));
    }
    if (acceptWord(QLatin1StringView("HAVING")))
        core.having = expression();
}

// Comma-separated table references; each entry may itself be a chain of joins.
std::vector<TableRefPtr> JetParser::fromList()
{
    std::vector<TableRefPtr> list;
    do
        list.push_back(tableRef());
    while (acceptSymbol(QLatin1StringView(",")));
    return list;
}

// Builds left-deep join trees: "a INNER JOIN b ON x LEFT JOIN c ON y" becomes Join(Join(a, b, x),
// c, y). OUTER is optional only after LEFT or RIGHT. Every join needs ON. The join's position is
// that of its INNER, LEFT or RIGHT keyword.
TableRefPtr JetParser::tableRef()
{
    TableRefPtr left = tablePrimary();
    for (;;) {
        const Token& t = peek();
        QString type;
        if (t.isWord(QLatin1StringView("INNER")))
            type = QStringLiteral("INNER");
        else if (t.isWord(QLatin1StringView("LEFT")))
            type = QStringLiteral("LEFT");
        else if (t.isWord(QLatin1StringView("RIGHT")))
            type = QStringLiteral("RIGHT");
        else
            break;
        int pos = next().position;
        if (type != u"INNER")
            acceptWord(QLatin1StringView("OUTER"));
        expectWord(QLatin1StringView("JOIN"));
        auto join = std::make_shared<TableRef>();
        join->kind = TableRef::Kind::Join;
        join->joinType = type;
        join->position = pos;
        join->left = left;
        join->right = tablePrimary();
        expectWord(QLatin1StringView("ON"));
        join->on = expression();
        left = join;
    }
    return left;
}

// "(" introduces either a derived table (a SELECT with an optional alias) or a parenthesised join
// such as "(a INNER JOIN b ON x) INNER JOIN c ON y". The join form returns the inner node itself,
// without an alias. enter and leave bound that recursion.
TableRefPtr JetParser::tablePrimary()
{
    const Token& t = peek();
    if (t.isSymbol(QLatin1StringView("("))) {
        next();
        if (peek().isWord(QLatin1StringView("SELECT"))) {
            auto ref = std::make_shared<TableRef>();
            ref->kind = TableRef::Kind::Subquery;
            // t refers into m_tokens, so its position is still readable after next().
            ref->position = t.position;
            ref->select = select();
            expectSymbol(QLatin1StringView(")"));
            ref->alias = optionalAlias();
            return ref;
        }
        enter();
        TableRefPtr inner = tableRef();
        leave();
        expectSymbol(QLatin1StringView(")"));
        return inner;
    }
    auto ref = std::make_shared<TableRef>();
    ref->position = t.position;
    ref->name = name(QStringLiteral("nom de table"));
    // A table followed by IN is rejected here with a specific message, instead of later as
    // trailing text.
    if (peek().isWord(QLatin1StringView("IN")))
        fail(QStringLiteral("les tables d'une autre base ne sont pas prises en charge"), peek());
    ref->alias = optionalAlias();
    return ref;
}

// With AS a name is required. Without AS, a bracketed or non-reserved identifier is taken as the
// alias, so "FROM t x" yields alias x while "FROM t WHERE" yields an empty alias and leaves WHERE
// for the caller.
QString JetParser::optionalAlias()
{
    if (acceptWord(QLatin1StringView("AS")))
        return name(QStringLiteral("alias"));
    const Token& t = peek();
    if (t.kind == TokenKind::Bracketed || (t.kind == TokenKind::Identifier && !isReserved(t)))
        return next().text;
    return {};
}

// The first next() consumes INSERT. In the column list a "t.field" keeps only field, so "INSERT
// INTO t (a, t.b) VALUES (1, 2)" gives columns a and b and one row of two values. Only one VALUES
// row is read. Otherwise a SELECT or "(" supplies the rows.
void JetParser::insert(Statement& st)
{
    next();
    st.kind = Statement::Kind::Insert;
    expectWord(QLatin1StringView("INTO"));
    st.table = name(QStringLiteral("nom de table"));
    if (acceptSymbol(QLatin1StringView("("))) {
        do {
            QString col = name(QStringLiteral("nom de champ"));
            if (acceptSymbol(QLatin1StringView("."))) // table.field
                col = name(QStringLiteral("nom de champ"));
            st.columns.push_back(col);
        } while (acceptSymbol(QLatin1StringView(",")));
        expectSymbol(QLatin1StringView(")"));
    }
    if (acceptWord(QLatin1StringView("VALUES"))) {
        expectSymbol(QLatin1StringView("("));
        std::vector<ExprPtr> row;
        do
            row.push_back(expression());
        while (acceptSymbol(QLatin1StringView(",")));
        expectSymbol(QLatin1StringView(")"));
        st.values.push_back(std::move(row));
    } else if (peek().isWord(QLatin1StringView("SELECT")) || peek().isSymbol(QLatin1StringView("("))) {
        st.select = select();
    } else {
        fail(QStringLiteral("VALUES ou SELECT attendu"), peek());
    }
}

void JetParser::update(Statement& st)
{
    next();
    st.kind = Statement::Kind::Update;
    st.updateSource = tableRef();
    expectWord(QLatin1StringView("SET"));
    do {
        ExprPtr target = primary();
        if (target->kind != Expr::Kind::Column)
            fail(QStringLiteral("nom de champ attendu"), peek());
        expectSymbol(QLatin1StringView("="));
        st.assignments.emplace_back(target, expression());
    } while (acceptSymbol(QLatin1StringView(",")));
    if (acceptWord(QLatin1StringView("WHERE")))
        st.where = expression();
}

// Accepts "DELETE FROM t", "DELETE * FROM t" and "DELETE t.* FROM t ...". deleteQualifier is set
// only in the last form. The "*" branch needs nothing more before FROM.
void JetParser::remove(Statement& st)
{
    next();
    st.kind = Statement::Kind::Delete;
    if (acceptSymbol(QLatin1StringView("*"))) {
    } else if (!peek().isWord(QLatin1StringView("FROM"))) {
        st.deleteQualifier = name(QStringLiteral("nom de table"));
        expectSymbol(QLatin1StringView("."));
        expectSymbol(QLatin1StringView("*"));
    }
    expectWord(QLatin1StringView("FROM"));
    st.deleteFrom = fromList();
    if (acceptWord(QLatin1StringView("WHERE")))
        st.where = expression();
}

// Reads name, type and an optional (size[, n]), then any number of NOT NULL, CONSTRAINT name,
// PRIMARY KEY and UNIQUE in any order; the constraint name is read and dropped. Examples: "Nom
// TEXT" gives size 255, "Nom TEXT(50)" gives size 50, and "Id COUNTER PRIMARY KEY" gives code 4
// with autoIncrement and primaryKey set.
ColumnDef JetParser::columnDef()
{
    ColumnDef c;
    c.name = name(QStringLiteral("nom de champ"));
    const Token& type = peek();
    if (type.kind != TokenKind::Identifier)
        fail(QStringLiteral("type de champ attendu"), type);
    c.typeName = next().text;
    c.typeCode = typeCodeOf(c.typeName, &c.autoIncrement);
    if (c.typeCode == 0)
        fail(QStringLiteral("type de champ inconnu"), type);
    // Code 10 covers TEXT, CHAR, VARCHAR, STRING and ALPHANUMERIC; an explicit length read just
    // below overrides the 255.
    if (c.typeCode == 10)
        c.size = 255;
    if (acceptSymbol(QLatin1StringView("("))) {
        const Token& n = peek();
        if (n.kind != TokenKind::Number)
            fail(QStringLiteral("longueur attendue"), n);
        c.size = next().text.toInt();
        // The token after the comma is consumed without any check and is dropped.
        if (acceptSymbol(QLatin1StringView(","))) // precision, scale of NUMERIC
            next();
        expectSymbol(QLatin1StringView(")"));
    }
    for (;;) {
        if (acceptWord(QLatin1StringView("NOT"))) {
            expectWord(QLatin1StringView("NULL"));
            c.notNull = true;
        } else if (acceptWord(QLatin1StringView("CONSTRAINT"))) {
            name(QStringLiteral("nom de contrainte"));
        } else if (acceptWord(QLatin1StringView("PRIMARY"))) {
            expectWord(QLatin1StringView("KEY"));
            c.primaryKey = true;
        } else if (acceptWord(QLatin1StringView("UNIQUE"))) {
            c.unique = true;
        } else {
            break;
        }
    }
    return c;
}

// The first next() consumes CREATE. The elements of CREATE TABLE are column definitions or
// table-level "CONSTRAINT name PRIMARY KEY|UNIQUE (fields)". The latter fills the same indexName,
// primary, unique and indexFields used by CREATE INDEX, with every field ascending.
void JetParser::create(Statement& st)
{
    next();
    if (acceptWord(QLatin1StringView("TABLE"))) {
        st.kind = Statement::Kind::CreateTable;
        st.table = name(QStringLiteral("nom de table"));
        expectSymbol(QLatin1StringView("("));
        do {
            if (acceptWord(QLatin1StringView("CONSTRAINT"))) {
                st.indexName = name(QStringLiteral("nom de contrainte"));
                if (acceptWord(QLatin1StringView("PRIMARY"))) {
                    expectWord(QLatin1StringView("KEY"));
                    st.primary = true;
                } else {
                    expectWord(QLatin1StringView("UNIQUE"));
                    st.unique = true;
                }
                expectSymbol(QLatin1StringView("("));
                do
                    st.indexFields.emplace_back(name(QStringLiteral("nom de champ")), false);
                while (acceptSymbol(QLatin1StringView(",")));
                expectSymbol(QLatin1StringView(")"));
            } else {
                st.columnDefs.push_back(columnDef());
            }
        } while (acceptSymbol(QLatin1StringView(",")));
        expectSymbol(QLatin1StringView(")"));
        return;
    }
    // Any other CREATE must be "[UNIQUE] INDEX name ON table (field [ASC|DESC], ...)", so "CREATE
    // VIEW" fails with "INDEX attendu".
    st.kind = Statement::Kind::CreateIndex;
    st.unique = acceptWord(QLatin1StringView("UNIQUE"));
    expectWord(QLatin1StringView("INDEX"));
    st.indexName = name(QStringLiteral("nom d'index"));
    expectWord(QLatin1StringView("ON"));
    st.table = name(QStringLiteral("nom de table"));
    expectSymbol(QLatin1StringView("("));
    do {
        QString field = name(QStringLiteral("nom de champ"));
        bool desc = acceptWord(QLatin1StringView("DESC"));
        if (!desc)
            acceptWord(QLatin1StringView("ASC"));
        st.indexFields.emplace_back(field, desc);
    } while (acceptSymbol(QLatin1StringView(",")));
    expectSymbol(QLatin1StringView(")"));
    // Options repeat while the next token is an identifier, and each one must be PRIMARY, DISALLOW
    // NULL or IGNORE NULL. "WITH PRIMARY DISALLOW NULL" sets both flags, and ";" or End ends the
    // list.
    if (acceptWord(QLatin1StringView("WITH"))) {
        do {
            if (acceptWord(QLatin1StringView("PRIMARY"))) {
                st.primary = true;
            } else if (acceptWord(QLatin1StringView("DISALLOW"))) {
                expectWord(QLatin1StringView("NULL"));
                st.disallowNull = true;
            } else if (acceptWord(QLatin1StringView("IGNORE"))) {
                expectWord(QLatin1StringView("NULL"));
                st.ignoreNull = true;
            } else {
                fail(QStringLiteral("PRIMARY, DISALLOW NULL ou IGNORE NULL attendu"), peek());
            }
        } while (peek().kind == TokenKind::Identifier);
    }
}

// The first next() consumes DROP. Forms accepted: DROP TABLE name, or DROP INDEX name ON table.
void JetParser::drop(Statement& st)
{
    next();
    if (acceptWord(QLatin1StringView("TABLE"))) {
        st.kind = Statement::Kind::DropTable;
        st.table = name(QStringLiteral("nom de table"));
        return;
    }
    expectWord(QLatin1StringView("INDEX"));
    st.kind = Statement::Kind::DropIndex;
    st.indexName = name(QStringLiteral("nom d'index"));
    expectWord(QLatin1StringView("ON"));
    st.table = name(QStringLiteral("nom de table"));
}

// The dropped column is stored as a ColumnDef with only its name set, so both ALTER kinds deliver
// their column through columnDefs.
void JetParser::alter(Statement& st)
{
    next();
    expectWord(QLatin1StringView("TABLE"));
    st.table = name(QStringLiteral("nom de table"));
    if (acceptWord(QLatin1StringView("ADD"))) {
        acceptWord(QLatin1StringView("COLUMN"));
        st.kind = Statement::Kind::AlterAddColumn;
        st.columnDefs.push_back(columnDef());
        return;
    }
    if (acceptWord(QLatin1StringView("DROP"))) {
        acceptWord(QLatin1StringView("COLUMN"));
        st.kind = Statement::Kind::AlterDropColumn;
        ColumnDef c;
        c.name = name(QStringLiteral("nom de champ"));
        st.columnDefs.push_back(c);
        return;
    }
    fail(QStringLiteral("ADD ou DROP attendu"), peek());
}

} // namespace fo::jet
