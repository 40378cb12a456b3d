// Typed emission of expressions, tables and SELECT statements: Currency arithmetic rounded, the
// original truth rules, text compared through JETTEXT, the dialect's functions as registered ones.
#include "JetEmitter.h"

#include <limits>

#include <functional>

namespace fo::jet {

using namespace jettype;

// Doubles each embedded double quote so the name stays a single identifier: a"b becomes "a""b".
QString quoteIdent(const QString& name)
{
    QString s = name;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Doubles single quotes inside the single-quoted literal: O'Neil becomes 'O''Neil'.
static QString quoteText(const QString& text)
{
    QString s = text;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// Seventeen significant digits keep the day number, including its time-of-day fraction, exact when
// it is read back as a double.
static QString dayNumberText(double v) { return QString::number(v, 'g', 17); }

// Registers the names a FROM entry makes visible in the innermost frame. The key is the alias, or
// the table name when there is no alias, upper-cased so qualifiers match without regard to case. A
// join binds both of its sides recursively. A subquery binds its alias with an empty table, which
// columnType treats as a source that may hold any column.
void JetEmitter::bindRef(const TableRef& ref)
{
    switch (ref.kind) {
    case TableRef::Kind::Table:
        // The check runs only when a schema is present; without one, any table name is accepted.
        if (m_schema && !m_schema->tableExists(ref.name))
            fail(jeterr::NoSuchTable,
                QStringLiteral("Table ou requête source « %1 » introuvable (position %2).").arg(ref.name).arg(ref.position + 1),
                ref.name, ref.position);
        m_frames.back().tables.push_back({ (ref.alias.isEmpty() ? ref.name : ref.alias).toUpper(), ref.name });
        break;
    case TableRef::Kind::Join:
        bindRef(*ref.left);
        bindRef(*ref.right);
        break;
    case TableRef::Kind::Subquery:
        m_frames.back().tables.push_back({ ref.alias.toUpper(), QString() });
        break;
    }
}

void JetEmitter::bind(const std::vector<TableRefPtr>& from)
{
    for (const TableRefPtr& ref : from)
        bindRef(*ref);
}

// Frames are searched from innermost outward, so a sub-select's alias hides the same alias in an
// enclosing query. An unknown qualifier gives an empty table name.
QString JetEmitter::tableOfQualifier(const QString& qualifier)
{
    QString key = qualifier.toUpper();
    for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
        for (const TableBinding& b : f->tables)
            if (b.key == key)
                return b.table;
    return {};
}

// Returns the column's type code, or 0 when the type is unknown. found reports whether the name
// can be resolved at all; column() uses it to decide whether an unresolved name becomes a
// parameter.
int JetEmitter::columnType(const QString& qualifier, const QString& name, bool* found)
{
    if (found)
        *found = false;
    if (!m_schema)
        return 0;
    // A qualified name always counts as found, even when its qualifier or column is unknown and
    // the type is 0. So only bare names can ever turn into parameters.
    if (!qualifier.isEmpty()) {
        QString table = tableOfQualifier(qualifier);
        int t = table.isEmpty() ? 0 : m_schema->columnType(table, name);
        if (found)
            *found = true;
        return t;
    }
    // For a bare name, inner frames come first. Within a frame, the first bound table holding the
    // column gives its type. A select-list alias of that frame stops the search with type 0.
    for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f) {
        for (const TableBinding& b : f->tables) {
            if (b.table.isEmpty()) {
                if (found)
                    *found = true; // a sub-select may hold it: not a parameter
                continue;
            }
            if (int t = m_schema->columnType(b.table, name)) {
                if (found)
                    *found = true;
                return t;
            }
        }
        if (f->aliases.contains(name.toUpper())) {
            if (found)
                *found = true;
            return 0;
        }
    }
    return 0;
}

// Finds the source table of a result column. Without a schema, only a FROM with a single table can
// be answered. With a schema, the answer is the first table of the innermost frame that has the
// column.
QString JetEmitter::tableOfColumn(const Expr& e)
{
    if (!e.qualifier.isEmpty())
        return tableOfQualifier(e.qualifier);
    if (!m_schema)
        return m_frames.empty() || m_frames.back().tables.size() != 1 ? QString() : m_frames.back().tables.front().table;
    for (const TableBinding& b : m_frames.back().tables)
        if (!b.table.isEmpty() && m_schema->columnType(b.table, e.text))
            return b.table;
    return {};
}

// Resolves a column in this order. First comes a declared or earlier-invented parameter of that
// name. Then every scope is checked for ambiguity, and then the schema is consulted. A bare name
// still unresolved becomes a new parameter.
Emitted JetEmitter::column(const Expr& e, Ctx ctx)
{
    Emitted r;
    if (e.qualifier.isEmpty()) {
        // Parameter names match without regard to case. ?n uses the parameter's 1-based position
        // in m_parameters.
        auto p = m_paramIndex.constFind(e.text.toUpper());
        if (p != m_paramIndex.constEnd()) {
            r.sql = QStringLiteral("?%1").arg(*p);
            r.type = m_parameters[*p - 1].typeCode;
            return finish(r, ctx);
        }
    }
    if (e.qualifier.isEmpty() && m_schema) {
        // The innermost scope that knows the name decides; two of its tables having it is an error.
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f) {
            int holders = 0;
            const TableBinding* firstHolder = nullptr;
            for (const TableBinding& b : f->tables)
                if (!b.table.isEmpty() && m_schema->columnType(b.table, e.text) && ++holders == 1)
                    firstHolder = &b;
            // Sort keys the program writes unqualified over a join sort by the first table's field.
            if (holders > 1 && m_orderBy && f == m_frames.rbegin()) {
                r.type = m_schema->columnType(firstHolder->table, e.text);
                r.sql = quoteIdent(firstHolder->key) + u'.' + quoteIdent(e.text);
                r.textColumn = isText(r.type);
                return finish(r, ctx);
            }
            if (holders > 1)
                fail(jeterr::AmbiguousField,
                    QStringLiteral("Le champ « %1 » peut désigner plusieurs tables de la clause FROM (position %2).").arg(e.text).arg(e.position + 1),
                    e.text, e.position);
            // The search stops at the first frame that knows the name, through one holder or an
            // alias. Outer frames are then not checked for ambiguity.
            if (holders == 1 || f->aliases.contains(e.text.toUpper()))
                break;
        }
    }
    bool found = false;
    r.type = columnType(e.qualifier, e.text, &found);
    // The original engine asks for a name it cannot resolve as a parameter.
    if (!found && e.qualifier.isEmpty() && m_schema && !m_frames.empty() && !m_frames.back().tables.empty()) {
        m_parameters.push_back({ e.text, QStringLiteral("Value"), 0 });
        int index = int(m_parameters.size());
        m_paramIndex.insert(e.text.toUpper(), index);
        r.sql = QStringLiteral("?%1").arg(index);
        return finish(r, ctx);
    }
    // The qualifier is emitted exactly as written, not replaced by its table, because the FROM
    // clause declares it under that name.
    r.sql = e.qualifier.isEmpty() ? quoteIdent(e.text) : quoteIdent(e.qualifier) + u'.' + quoteIdent(e.text);
    r.textColumn = isText(r.type);
    return finish(r, ctx);
}

// Flattens a chain of & operators into one argument list, so a & b & c becomes jet_concat(a, b, c)
// instead of nested calls. Dates and Booleans are wrapped in jet_cstr along with their type code,
// so they become text by the same rules as CStr.
void JetEmitter::concatOperand(const Expr& e, QStringList& parts)
{
    if (e.kind == Expr::Kind::Binary && e.text == u"&") {
        concatOperand(*e.args[0], parts);
        concatOperand(*e.args[1], parts);
        return;
    }
    Emitted x = gen(e, Ctx::Value);
    if (x.type == kDate || x.type == kBoolean)
        parts << QStringLiteral("jet_cstr(%1, %2)").arg(x.sql).arg(x.type);
    else
        parts << x.sql;
}

// AND, OR and XOR take their operands as conditions and give a boolean. Every other operator takes
// its operands as values and derives the result type from the operand types.
Emitted JetEmitter::binaryOp(const Expr& e, Ctx ctx)
{
    const QString& op = e.text;
    Emitted r;
    if (op == u"AND" || op == u"OR") {
        r.sql = QStringLiteral("(%1 %2 %3)").arg(condition(*e.args[0]), op, condition(*e.args[1]));
        r.boolean = true;
        return finish(r, ctx);
    }
    if (op == u"XOR") {
        // Each side is first reduced to 1 or 0, so XOR compares truth values. A NULL condition
        // makes its CASE give 0.
        r.sql = QStringLiteral("((CASE WHEN %1 THEN 1 ELSE 0 END) <> (CASE WHEN %2 THEN 1 ELSE 0 END))")
                    .arg(condition(*e.args[0]), condition(*e.args[1]));
        r.boolean = true;
        return finish(r, ctx);
    }
    if (op == u"&") {
        QStringList parts;
        concatOperand(e, parts);
        r.sql = QStringLiteral("jet_concat(%1)").arg(parts.join(QStringLiteral(", ")));
        r.type = kText;
        return finish(r, ctx);
    }
    if (op == u"LIKE") {
        Emitted value = gen(*e.args[0], Ctx::Value);
        Emitted pattern = gen(*e.args[1], Ctx::Value);
        // The pattern is passed to jet_like first and the tested value second, the reverse of the
        // order written.
        r.sql = QStringLiteral("jet_like(%1, %2)").arg(pattern.sql, value.sql);
        if (e.negated)
            r.sql = QStringLiteral("(NOT %1)").arg(r.sql);
        r.boolean = true;
        return finish(r, ctx);
    }
    Emitted l = gen(*e.args[0], Ctx::Value);
    Emitted rr = gen(*e.args[1], Ctx::Value);
    if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") {
        // Whatever collateIfText gives for the pair is placed between the left operand and the
        // operator, so it governs the comparison.
        r.sql = QStringLiteral("(%1%2 %3 %4)").arg(l.sql, collateIfText(l, rr), op, rr.sql);
        r.boolean = true;
        return finish(r, ctx);
    }
    bool currency = l.type == kCurrency || rr.type == kCurrency;
    if (op == u"+" || op == u"-") {
        // With + on two text operands, the text is joined with ||, whereas & goes through
        // jet_concat.
        if (op == u"+" && isText(l.type) && isText(rr.type)) {
            r.sql = QStringLiteral("(%1 || %2)").arg(l.sql, rr.sql);
            r.type = kText;
        } else if (currency) {
            // Amounts stored as REAL: round the sum so that differences of amounts compare exactly.
            r.sql = QStringLiteral("round(%1 %2 %3, 4)").arg(l.sql, op, rr.sql);
            r.type = kCurrency;
        } else {
            r.sql = QStringLiteral("(%1 %2 %3)").arg(l.sql, op, rr.sql);
            // A Date plus or minus a non-date stays a Date, so a date + 1 is the next day, and a
            // non-date + Date is also a Date. Date - Date, or any Double operand, gives Double. An
            // unknown side gives 0 (unknown). Otherwise, codes 1..4 on both sides give Long and
            // anything else gives Double.
            if (l.type == kDate && rr.type != kDate)
                r.type = kDate;
            else if (op == u"+" && rr.type == kDate && l.type != kDate)
                r.type = kDate;
            else if (l.type == kDouble || rr.type == kDouble || l.type == kDate || rr.type == kDate)
                r.type = kDouble;
            else if (!l.type || !rr.type)
                r.type = 0;
            else // a Single, or a text read as a number, makes a Double
                r.type = (l.type >= 1 && l.type <= 4 && rr.type >= 1 && rr.type <= 4) ? kLong : kDouble;
            // A Long result is range-checked by jet_long; other types pass through unchanged.
            r.sql = checkedLong(r);
        }
        return finish(r, ctx);
    }
    if (op == u"*") {
        // As the original: Currency times Currency or a whole number stays Currency; times a
        // Double it is a Double and is not rounded.
        auto exactFactor = [](int t) { return t == kCurrency || (t >= 1 && t <= 4); };
        // For example, Currency * 3 is rounded to 4 decimals and stays Currency, while Currency *
        // 1.5 (a Double literal) gives an unrounded Double.
        if (currency && exactFactor(l.type) && exactFactor(rr.type)) {
            r.sql = QStringLiteral("round(%1 * %2, 4)").arg(l.sql, rr.sql);
            r.type = kCurrency;
        } else {
            r.sql = QStringLiteral("(%1 * %2)").arg(l.sql, rr.sql);
            // Only Long times Long stays Long and is range-checked; every other mix of types gives
            // Double.
            r.type = (l.type == kLong && rr.type == kLong) ? kLong : kDouble;
            r.sql = checkedLong(r);
        }
        return finish(r, ctx);
    }
    if (op == u"/") {
        // The cast forces real division, so 7 / 2 gives 3.5 instead of SQLite's integer result of
        // 3.
        r.sql = QStringLiteral("(CAST(%1 AS REAL) / %2)").arg(l.sql, rr.sql);
        r.type = kDouble;
        return finish(r, ctx);
    }
    if (op == u"\\") {
        r.sql = QStringLiteral("jet_idiv(%1, %2)").arg(l.sql, rr.sql);
        r.type = kLong;
        return finish(r, ctx);
    }
    if (op == u"MOD") {
        r.sql = QStringLiteral("jet_mod(%1, %2)").arg(l.sql, rr.sql);
        r.type = kLong;
        return finish(r, ctx);
    }
    if (op == u"^") {
        r.sql = QStringLiteral("jet_pow(%1, %2)").arg(l.sql, rr.sql);
        r.type = kDouble;
        return finish(r, ctx);
    }
    failAt(e, op, QStringLiteral("opérateur inconnu"));
}

// Translates a dialect function call. The name is matched upper-cased with any trailing $ dropped,
// so Left$ is treated as LEFT. Arity is checked against each entry's bounds, and the result type
// is set for later type decisions. Special cases are tried first, then the table of one-to-one
// mappings. An unknown name fails as an undefined function.
Emitted JetEmitter::call(const Expr& e, Ctx ctx)
{
    QString name = e.text.toUpper();
    if (name.endsWith(u'$'))
        name.chop(1);
    const int argc = int(e.args.size());
    auto arity = [&](int lo, int hi) {
        if (argc < lo || argc > hi)
            failAt(e, e.text, QStringLiteral("nombre d'arguments incorrect"));
    };
    auto args = [&](int from = 0) {
        QStringList list;
        for (int i = from; i < argc; ++i)
            list << value(*e.args[i]);
        return list.join(QStringLiteral(", "));
    };
    Emitted r;
    // Handles one-to-one mappings: it checks arity, passes every argument as a value and sets the
    // entry's fixed result type.
    auto simple = [&](const char* fn, int lo, int hi, int type) {
        arity(lo, hi);
        r.sql = QStringLiteral("%1(%2)").arg(QLatin1StringView(fn), args());
        r.type = type;
        return finish(r, ctx);
    };

    if (name == u"IIF") {
        arity(3, 3);
        // In a condition, the branches stay conditions, which lets the empty-string branch of
        // IIf(c, x, '') become 1 (see the String case). Elsewhere, the branches are values.
        Ctx branchCtx = ctx == Ctx::Condition ? Ctx::Condition : Ctx::Value;
        Emitted c = gen(*e.args[0], Ctx::Condition);
        Emitted x = gen(*e.args[1], branchCtx);
        Emitted y = gen(*e.args[2], branchCtx);
        r.sql = QStringLiteral("(CASE WHEN %1 THEN %2 ELSE %3 END)").arg(c.sql, x.sql, y.sql);
        // Currency in either branch makes the result Currency; otherwise the type is the first
        // branch's type if known, else the second's.
        r.type = (x.type == kCurrency || y.type == kCurrency) ? kCurrency : (x.type ? x.type : y.type);
        return r;
    }
    if (name == u"ISNULL") {
        arity(1, 1);
        r.sql = QStringLiteral("(%1 IS NULL)").arg(value(*e.args[0]));
        r.boolean = true;
        return finish(r, ctx);
    }
    if (name == u"NZ") {
        arity(1, 2);
        Emitted x = gen(*e.args[0], Ctx::Value);
        // With no second argument, the fallback is 0 for a numeric type and '' otherwise,
        // including when the type is unknown.
        QString fallback = argc == 2 ? value(*e.args[1]) : (isNumeric(x.type) ? QStringLiteral("0") : QStringLiteral("''"));
        r.sql = QStringLiteral("coalesce(%1, %2)").arg(x.sql, fallback);
        r.type = x.type;
        return finish(r, ctx);
    }
    if (name == u"FORMAT") {
        arity(1, 2);
        Emitted x = gen(*e.args[0], Ctx::Value);
        QString fmt = argc == 2 ? value(*e.args[1]) : QStringLiteral("''");
        // The value's type code is passed as a third argument, alongside the format, so jet_format
        // knows how to read the value.
        r.sql = QStringLiteral("jet_format(%1, %2, %3)").arg(x.sql, fmt).arg(x.type);
        r.type = kText;
        return finish(r, ctx);
    }
    if (name == u"CSTR") {
        arity(1, 1);
        Emitted x = gen(*e.args[0], Ctx::Value);
        r.sql = QStringLiteral("jet_cstr(%1, %2)").arg(x.sql).arg(x.type);
        r.type = kText;
        return finish(r, ctx);
    }
    if (name == u"SUM" || name == u"AVG") {
        arity(1, 1);
        Emitted x = gen(*e.args[0], Ctx::Value);
        bool cur = x.type == kCurrency;
        // Currency sums and averages go to cur_sum and cur_avg. Other types use SQLite's sum and
        // avg; SUM keeps the operand's type and AVG always gives Double.
        r.sql = QStringLiteral("%1(%2)").arg(cur ? (name == u"SUM" ? QStringLiteral("cur_sum") : QStringLiteral("cur_avg")) : name.toLower(), x.sql);
        r.type = cur ? kCurrency : (name == u"SUM" ? x.type : kDouble);
        return finish(r, ctx);
    }
    if (name == u"COUNT") {
        arity(1, 1);
        // A bare COUNT(*) stays count(*). A qualified t.* is also emitted as count(*), because
        // only the star is written. Any other argument is counted as a value.
        r.sql = e.args[0]->kind == Expr::Kind::Star && e.args[0]->qualifier.isEmpty()
            ? QStringLiteral("count(*)")
            : QStringLiteral("count(%1)").arg(e.args[0]->kind == Expr::Kind::Star ? QStringLiteral("*") : value(*e.args[0]));
        r.type = kLong;
        return finish(r, ctx);
    }
    if (name == u"MIN" || name == u"MAX" || name == u"FIRST" || name == u"LAST") {
        arity(1, 1);
        Emitted x = gen(*e.args[0], Ctx::Value);
        // FIRST and LAST go to registered aggregates, while MIN and MAX use SQLite's own. All four
        // keep the operand's type.
        QString fn = name == u"FIRST" ? QStringLiteral("jet_first") : name == u"LAST" ? QStringLiteral("jet_last") : name.toLower();
        r.sql = QStringLiteral("%1(%2)").arg(fn, x.sql);
        r.type = x.type;
        return finish(r, ctx);
    }
    if (name == u"ABS" || name == u"ROUND" || name == u"INT" || name == u"FIX") {
        // Only ROUND accepts a second argument, which is appended after the value.
        arity(1, name == u"ROUND" ? 2 : 1);
        Emitted x = gen(*e.args[0], Ctx::Value);
        QString fn = name == u"ABS" ? QStringLiteral("abs") : QStringLiteral("jet_") + name.toLower();
        r.sql = QStringLiteral("%1(%2%3)").arg(fn, x.sql, argc == 2 ? QStringLiteral(", ") + value(*e.args[1]) : QString());
        r.type = x.type;
        return finish(r, ctx);
    }
    struct DatePartFn {
        const char* name;
        const char* interval;
    };
    // Each single-part function becomes jet_datepart with its interval letter, so Month(d) gives
    // jet_datepart('m', d).
    static const DatePartFn dateParts[] = { { "YEAR", "yyyy" }, { "MONTH", "m" }, { "DAY", "d" }, { "HOUR", "h" },
        { "MINUTE", "n" }, { "SECOND", "s" }, { "WEEKDAY", "w" } };
    for (const DatePartFn& d : dateParts) {
        if (name == QLatin1StringView(d.name)) {
            arity(1, 1);
            r.sql = QStringLiteral("jet_datepart('%1', %2)").arg(QLatin1StringView(d.interval), value(*e.args[0]));
            r.type = kLong;
            return finish(r, ctx);
        }
    }
    if (name == u"DATE" || name == u"NOW" || name == u"TIME") {
        arity(0, 0);
        r.sql = QStringLiteral("jet_%1()").arg(name.toLower());
        r.type = kDate;
        return finish(r, ctx);
    }
    struct SimpleFn {
        const char* jet;
        const char* sqlite;
        int lo, hi, type;
    };
    // Each entry gives the dialect name, the registered SQL function, the lowest and highest
    // argument counts, and the result type. CSNG shares jet_cdbl, CBYTE shares jet_cint, and
    // CVDATE shares jet_cdate.
    static const SimpleFn simples[] = {
        { "LEFT", "jet_left", 2, 2, kText }, { "RIGHT", "jet_right", 2, 2, kText }, { "MID", "jet_mid", 2, 3, kText },
        { "STR", "jet_str", 1, 1, kText }, { "VAL", "jet_val", 1, 1, kDouble }, { "UCASE", "jet_ucase", 1, 1, kText },
        { "LCASE", "jet_lcase", 1, 1, kText }, { "LEN", "jet_len", 1, 1, kLong }, { "TRIM", "jet_trim", 1, 1, kText },
        { "LTRIM", "jet_ltrim", 1, 1, kText }, { "RTRIM", "jet_rtrim", 1, 1, kText }, { "SPACE", "jet_space", 1, 1, kText },
        { "CHR", "jet_chr", 1, 1, kText }, { "ASC", "jet_asc", 1, 1, kLong }, { "INSTR", "jet_instr", 2, 4, kLong },
        { "STRING", "jet_string", 2, 2, kText }, { "SGN", "jet_sgn", 1, 1, 3 },
        { "CCUR", "jet_ccur", 1, 1, kCurrency }, { "CDBL", "jet_cdbl", 1, 1, kDouble }, { "CSNG", "jet_cdbl", 1, 1, 6 },
        { "CLNG", "jet_clng", 1, 1, kLong }, { "CINT", "jet_cint", 1, 1, 3 }, { "CBYTE", "jet_cint", 1, 1, 2 },
        { "CBOOL", "jet_cbool", 1, 1, kBoolean }, { "CDATE", "jet_cdate", 1, 1, kDate }, { "CVDATE", "jet_cdate", 1, 1, kDate },
        { "DATEVALUE", "jet_datevalue", 1, 1, kDate }, { "DATESERIAL", "jet_dateserial", 3, 3, kDate },
        { "TIMESERIAL", "jet_timeserial", 3, 3, kDate }, { "DATEADD", "jet_dateadd", 3, 3, kDate },
        { "DATEDIFF", "jet_datediff", 3, 3, kLong }, { "DATEPART", "jet_datepart", 2, 2, kLong },
    };
    for (const SimpleFn& f : simples)
        if (name == QLatin1StringView(f.jet))
            return simple(f.sqlite, f.lo, f.hi, f.type);
    fail(jeterr::UndefinedFunction,
        QStringLiteral("Fonction « %1 » non définie dans l'expression (position %2).").arg(e.text).arg(e.position + 1),
        e.text, e.position);
}

// Long arithmetic leaves the Long range with an overflow error, never a value that later
// reads back wrapped at 32 bits.
QString JetEmitter::checkedLong(const Emitted& e)
{
    return e.type == kLong ? QStringLiteral("jet_long(%1)").arg(e.sql) : e.sql;
}

// Emits one node. ctx says whether the caller wants a value or a condition; most kinds pass their
// result through finish with that context. Literals, Star, the unary signs and Subquery return
// their result directly.
Emitted JetEmitter::gen(const Expr& e, Ctx ctx)
{
    Emitted r;
    switch (e.kind) {
    case Expr::Kind::Number: {
        // A literal like .5 is written as 0.5. A decimal point or an exponent makes the literal
        // Double; otherwise it is first read as Long.
        r.sql = e.text.startsWith(u'.') ? u'0' + e.text : e.text;
        r.type = e.text.contains(u'.') || e.text.contains(u'e', Qt::CaseInsensitive) ? kDouble : kLong;
        if (r.type == kLong) {
            // A whole number past the Long range is a Double literal, as the original reads it.
            bool fits = false;
            const qint64 n = e.text.toLongLong(&fits);
            // For example, 3000000000 exceeds 2147483647, so it is emitted as 3000000000.0 and
            // typed Double. A literal too large for toLongLong takes the same path.
            if (!fits || n > std::numeric_limits<qint32>::max()) {
                r.sql += QStringLiteral(".0");
                r.type = kDouble;
            }
        }
        return r;
    }
    case Expr::Kind::String:
        // IIf(c, x, '') in a condition is the program's way of writing "no condition".
        if (ctx == Ctx::Condition && e.text.isEmpty()) {
            r.sql = QStringLiteral("1");
            return r;
        }
        r.sql = quoteText(e.text);
        r.type = kText;
        return r;
    case Expr::Kind::Date:
        // A date literal is emitted as its day number and typed Date.
        r.sql = dayNumberText(e.number);
        r.type = kDate;
        return r;
    case Expr::Kind::Null:
        r.sql = QStringLiteral("NULL");
        return r;
    case Expr::Kind::Boolean:
        // True is emitted as -1 and false as 0.
        r.sql = e.number ? QStringLiteral("-1") : QStringLiteral("0");
        r.type = kBoolean;
        return r;
    case Expr::Kind::Column:
        return column(e, ctx);
    case Expr::Kind::Star:
        r.sql = e.qualifier.isEmpty() ? QStringLiteral("*") : quoteIdent(e.qualifier) + QStringLiteral(".*");
        return r;
    case Expr::Kind::Unary: {
        if (e.text == u"NOT") {
            Emitted x = gen(*e.args[0], Ctx::Condition);
            // In a value, NOT applied to a known non-Boolean operand is bitwise, so NOT 5 gives
            // -6. On conditions, Booleans or operands of unknown type, NOT is logical.
            if (ctx == Ctx::Value && !x.boolean && x.type != kBoolean && x.type != 0) {
                r.sql = QStringLiteral("(~%1)").arg(value(*e.args[0])); // bitwise on numbers, as the original
                r.type = x.type;
                return r;
            }
            r.sql = QStringLiteral("(NOT %1)").arg(x.sql);
            r.boolean = true;
            return finish(r, ctx);
        }
        Emitted x = gen(*e.args[0], Ctx::Value);
        // A unary plus is kept: on a column it leaves value and collation alone but keeps the
        // planner off that column's index, which a query may ask for.
        r.sql = e.text == u"-" ? QStringLiteral("(-%1)").arg(x.sql) : QStringLiteral("(+%1)").arg(x.sql);
        r.type = x.type;
        // Only negation is range-checked as Long; the unary plus keeps its operand's SQL and type.
        if (e.text == u"-")
            r.sql = checkedLong(r);
        return r;
    }
    case Expr::Kind::Binary:
        return binaryOp(e, ctx);
    case Expr::Kind::Call:
        return call(e, ctx);
    case Expr::Kind::IsNull:
        r.sql = QStringLiteral("(%1 IS %2NULL)").arg(value(*e.args[0]), e.negated ? QStringLiteral("NOT ") : QString());
        r.boolean = true;
        return finish(r, ctx);
    case Expr::Kind::Between: {
        Emitted a = gen(*e.args[0], Ctx::Value);
        Emitted lo = gen(*e.args[1], Ctx::Value);
        Emitted hi = gen(*e.args[2], Ctx::Value);
        // The collation is chosen against the low bound when it is text, otherwise against the
        // high bound.
        r.sql = QStringLiteral("(%1%2 %3BETWEEN %4 AND %5)")
                    .arg(a.sql, collateIfText(a, isText(lo.type) ? lo : hi), e.negated ? QStringLiteral("NOT ") : QString(), lo.sql, hi.sql);
        r.boolean = true;
        return finish(r, ctx);
    }
    case Expr::Kind::InList: {
        Emitted a = gen(*e.args[0], Ctx::Value);
        QStringList items;
        bool anyText = false;
        for (size_t i = 1; i < e.args.size(); ++i) {
            Emitted x = gen(*e.args[i], Ctx::Value);
            anyText = anyText || isText(x.type);
            items << x.sql;
        }
        // COLLATE JETTEXT is added only when text is involved and the tested operand is not marked
        // as a text column.
        QString collate = (!a.textColumn && (isText(a.type) || anyText)) ? QStringLiteral(" COLLATE JETTEXT") : QString();
        r.sql = QStringLiteral("(%1%2 %3IN (%4))").arg(a.sql, collate, e.negated ? QStringLiteral("NOT ") : QString(), items.join(QStringLiteral(", ")));
        r.boolean = true;
        return finish(r, ctx);
    }
    case Expr::Kind::InSelect: {
        QString a = value(*e.args[0]);
        r.sql = QStringLiteral("(%1 %2IN (%3))").arg(a, e.negated ? QStringLiteral("NOT ") : QString(), selectStmt(*e.select));
        r.boolean = true;
        return finish(r, ctx);
    }
    case Expr::Kind::Exists:
        r.sql = QStringLiteral("(EXISTS (%1))").arg(selectStmt(*e.select));
        r.boolean = true;
        return finish(r, ctx);
    case Expr::Kind::Subquery:
        r.sql = QStringLiteral("(%1)").arg(selectStmt(*e.select));
        return r;
    }
    failAt(e, e.text, QStringLiteral("expression inattendue"));
}

// Renders FROM entries separated by commas. A join whose right side is itself a join is
// parenthesised, so A JOIN (B JOIN C ON ...) ON ... keeps its grouping. Each ON is emitted as a
// condition.
QString JetEmitter::tableList(const std::vector<TableRefPtr>& from)
{
    QStringList parts;
    std::function<QString(const TableRef&)> ref = [&](const TableRef& t) -> QString {
        switch (t.kind) {
        case TableRef::Kind::Table:
            return quoteIdent(t.name) + (t.alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteIdent(t.alias));
        case TableRef::Kind::Subquery:
            return QStringLiteral("(%1)").arg(selectStmt(*t.select))
                + (t.alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteIdent(t.alias));
        case TableRef::Kind::Join: {
            QString right = ref(*t.right);
            if (t.right->kind == TableRef::Kind::Join)
                right = u'(' + right + u')';
            return QStringLiteral("%1 %2 JOIN %3 ON %4").arg(ref(*t.left), t.joinType, right, condition(*t.on));
        }
        }
        return {};
    };
    for (const TableRefPtr& t : from)
        parts << ref(*t);
    return parts.join(QStringLiteral(", "));
}

// Emits one SELECT of a possibly compound statement inside its own frame. FROM is bound first so
// that items and conditions can resolve columns. Select-list aliases are registered before the
// items, so any item or condition can name one. wrapLimit puts TOP inside a sub-select, intoTable
// receives the core's INTO target, and topLevel records the result-column descriptions.
QString JetEmitter::selectCore(const SelectCore& core, bool wrapLimit, QString* intoTable, bool topLevel)
{
    // Only a core with no enclosing frame applies m_yesNoTargets. Those are flags by item
    // position, and each flagged item is passed through yesNoValue.
    const bool outermost = m_frames.empty();
    pushFrame();
    bind(core.from);
    for (const SelectItem& item : core.items)
        if (!item.alias.isEmpty())
            m_frames.back().aliases.insert(item.alias.toUpper());
    QStringList items;
    // Unnamed expressions are numbered from 1000 again in each core.
    int exprNumber = 1000;
    for (const SelectItem& item : core.items) {
        Emitted x = gen(*item.expr, Ctx::Value);
        QString text = x.sql;
        if (outermost && size_t(items.size()) < m_yesNoTargets.size() && m_yesNoTargets[size_t(items.size())])
            text = yesNoValue(text);
        JetResultColumn rc;
        rc.typeCode = x.type;
        // A column that resolved to a parameter (?n) gets no table or field in its description.
        if (item.expr->kind == Expr::Kind::Column && !x.sql.startsWith(u'?')) {
            rc.table = tableOfColumn(*item.expr);
            rc.field = item.expr->text;
            rc.name = item.expr->text;
        } else if (item.expr->kind == Expr::Kind::Star) {
            rc.name = QStringLiteral("*");
            rc.table = item.expr->qualifier.isEmpty() ? QString() : tableOfQualifier(item.expr->qualifier);
        }
        if (!item.alias.isEmpty()) {
            text += QStringLiteral(" AS ") + quoteIdent(item.alias);
            rc.name = item.alias;
        } else if (item.expr->kind != Expr::Kind::Column && item.expr->kind != Expr::Kind::Star) {
            // The original engine names an unnamed expression Expr1000, Expr1001...
            rc.name = QStringLiteral("Expr%1").arg(exprNumber++);
            // Inner selects keep unnamed expressions without an AS; only top-level output carries
            // the Expr names.
            if (topLevel)
                text += QStringLiteral(" AS ") + quoteIdent(rc.name);
        }
        if (topLevel)
            m_resultColumns.push_back(rc);
        items << text;
    }
    QString sql = QStringLiteral("SELECT ");
    if (core.distinct)
        sql += QStringLiteral("DISTINCT ");
    sql += items.join(QStringLiteral(", "));
    if (!core.from.empty())
        sql += QStringLiteral(" FROM ") + tableList(core.from);
    if (core.where)
        sql += QStringLiteral(" WHERE ") + condition(*core.where);
    if (!core.groupBy.empty()) {
        QStringList groups;
        for (const ExprPtr& g : core.groupBy) {
            // Groups of text fold case as comparisons do.
            Emitted x = gen(*g, Ctx::Value);
            groups << (isText(x.type) && !x.textColumn ? x.sql + QStringLiteral(" COLLATE JETTEXT") : x.sql);
        }
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (core.having)
        sql += QStringLiteral(" HAVING ") + condition(*core.having);
    // The frame is popped before TOP is applied, since the limit resolves no names.
    popFrame();
    if (intoTable)
        *intoTable = core.intoTable;
    // For example, TOP 5 in a UNION part gives SELECT * FROM (SELECT ... LIMIT 5), so each part
    // keeps its own limit.
    if (wrapLimit && core.top >= 0)
        sql = QStringLiteral("SELECT * FROM (%1 LIMIT %2)").arg(sql).arg(core.top);
    return sql;
}

// Joins the cores with UNION or UNION ALL as unionAll says, then appends ORDER BY and, for a
// single core, TOP as LIMIT. A non-null intoTable marks the statement as top level. Only then may
// the first core carry INTO, and only then are result columns recorded.
QString JetEmitter::selectStmt(const SelectStmt& s, QString* intoTable)
{
    const bool compound = s.cores.size() > 1;
    bool topLevel = intoTable != nullptr;
    QString sql;
    for (size_t i = 0; i < s.cores.size(); ++i) {
        if (i > 0)
            sql += s.unionAll[i - 1] ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
        // INTO in any core after the first, or anywhere in a nested select, fails as a syntax
        // error.
        if (!s.cores[i].intoTable.isEmpty() && (i > 0 || !intoTable))
            fail(jeterr::SyntaxError, QStringLiteral("Erreur de syntaxe : INTO n'est permis que dans la première sélection d'une instruction."),
                QStringLiteral("INTO"), -1);
        sql += selectCore(s.cores[i], compound, i == 0 ? intoTable : nullptr, topLevel && i == 0);
    }
    if (!s.orderBy.empty()) {
        QStringList items;
        // The ORDER BY of a UNION names result columns: table qualifiers are dropped.
        pushFrame();
        // For a single core, order keys resolve against its FROM tables and its aliases. For a
        // UNION, only the first core's aliases are bound.
        if (!compound)
            bind(s.cores[0].from);
        for (const SelectItem& item : s.cores[0].items)
            if (!item.alias.isEmpty())
                m_frames.back().aliases.insert(item.alias.toUpper());
        // While m_orderBy is set, column() resolves an ambiguous bare name to the first table
        // holding it instead of failing.
        m_orderBy = true;
        for (const OrderItem& o : s.orderBy) {
            QString text;
            // In a UNION, a column key is emitted without its qualifier, so ORDER BY c.Name
            // becomes "Name".
            if (compound && o.expr->kind == Expr::Kind::Column) {
                text = quoteIdent(o.expr->text);
            } else {
                Emitted x = gen(*o.expr, Ctx::Value);
                text = x.sql;
                if (isText(x.type) && !x.textColumn)
                    text += QStringLiteral(" COLLATE JETTEXT");
            }
            items << text + (o.descending ? QStringLiteral(" DESC") : QString());
        }
        m_orderBy = false;
        popFrame();
        sql += QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
    }
    // TOP of a single select goes after ORDER BY, so it limits the rows after sorting.
    if (!compound && s.cores[0].top >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(s.cores[0].top);
    return sql;
}

} // namespace fo::jet
