// Expressions of the Jet dialect; precedence as the original expression service (OR < AND < NOT <
// comparison < & < + - < Mod < \ < * / < unary - < ^).
#include "JetParser.h"

namespace fo::jet {

namespace {

// Callers that attach children set depth themselves; this helper only fills kind, position and
// text.
ExprPtr makeExpr(Expr::Kind kind, const Token& at, QString text = {})
{
    auto e = std::make_shared<Expr>();
    e->kind = kind;
    e->position = at.position;
    e->text = std::move(text);
    return e;
}

// The depth is one more than the deeper operand, so in a left-deep chain such as "a+b+c" each
// operator adds one level.
ExprPtr binary(const QString& op, ExprPtr l, ExprPtr r, int pos)
{
    auto e = std::make_shared<Expr>();
    e->kind = Expr::Kind::Binary;
    e->text = op;
    e->position = pos;
    e->depth = std::max(l->depth, r->depth) + 1;
    e->args = { std::move(l), std::move(r) };
    return e;
}

} // namespace

// The parser reads chains such as "a+b+c+..." in loops without recursing, so only this height
// check stops one with a few hundred operators.
ExprPtr JetParser::deep(ExprPtr e)
{
    // Long operator chains make deep trees too; the translator walks them recursively.
    if (e->depth > 400)
        fail(QStringLiteral("expression trop longue"), peek());
    return e;
}

// Each enter is paired with a leave on normal paths. After a throw the counter is not restored,
// but the parser object is then discarded. The count covers expression(), select(), NOT, unary
// signs and parenthesised joins.
void JetParser::enter()
{
    // Nesting is bounded so that hostile text cannot exhaust the stack.
    if (++m_depth > 200)
        fail(QStringLiteral("expression trop imbriquée"), peek());
}

// Every parenthesised sub-expression, function argument and IN-list item passes through here, so
// each costs one nesting level.
ExprPtr JetParser::expression()
{
    enter();
    ExprPtr e = orExpr();
    leave();
    return e;
}

// OR and XOR share the lowest level and group to the left: "a OR b XOR c" gives XOR(OR(a, b), c).
// The operator is stored upper-cased.
ExprPtr JetParser::orExpr()
{
    ExprPtr l = andExpr();
    for (;;) {
        const Token& t = peek();
        if (t.isWord(QLatin1StringView("OR")) || t.isWord(QLatin1StringView("XOR"))) {
            QString op = next().text.toUpper();
            l = deep(binary(op, l, andExpr(), t.position));
        } else {
            return l;
        }
    }
}

ExprPtr JetParser::andExpr()
{
    ExprPtr l = notExpr();
    while (peek().isWord(QLatin1StringView("AND"))) {
        int pos = next().position;
        l = deep(binary(QStringLiteral("AND"), l, notExpr(), pos));
    }
    return l;
}

// NOT takes another notExpr as its operand, so it binds looser than comparisons ("NOT a = b" gives
// NOT(a = b)) and "NOT NOT a" nests.
ExprPtr JetParser::notExpr()
{
    const Token& t = peek();
    if (t.isWord(QLatin1StringView("NOT"))) {
        next();
        auto e = makeExpr(Expr::Kind::Unary, t, QStringLiteral("NOT"));
        enter();
        e->args.push_back(notExpr());
        leave();
        e->depth = e->args.back()->depth + 1;
        return deep(e);
    }
    return comparison();
}

// Comparisons chain to the left, so "a = b = c" gives (a = b) = c. Operands are concat, so "a & b
// = c" compares the concatenation.
ExprPtr JetParser::comparison()
{
    ExprPtr l = concat();
    for (;;) {
        const Token& t = peek();
        if (t.kind == TokenKind::Symbol
            && (t.text == u"=" || t.text == u"<>" || t.text == u"<" || t.text == u">" || t.text == u"<=" || t.text == u">=")) {
            QString op = next().text;
            l = deep(binary(op, l, concat(), t.position));
            continue;
        }
        if (t.isWord(QLatin1StringView("IS"))) {
            next();
            auto e = makeExpr(Expr::Kind::IsNull, t);
            e->negated = acceptWord(QLatin1StringView("NOT"));
            expectWord(QLatin1StringView("NULL"));
            e->args.push_back(l);
            e->depth = l->depth + 1;
            l = deep(e);
            continue;
        }
        bool negated = false;
        // NOT is consumed only when LIKE, BETWEEN or IN follows. Any other NOT is left, and op
        // then matches nothing, so the loop returns.
        if (t.isWord(QLatin1StringView("NOT"))
            && (peek(1).isWord(QLatin1StringView("LIKE")) || peek(1).isWord(QLatin1StringView("BETWEEN"))
                || peek(1).isWord(QLatin1StringView("IN")))) {
            next();
            negated = true;
        }
        const Token& op = peek();
        if (op.isWord(QLatin1StringView("LIKE"))) {
            next();
            ExprPtr e = deep(binary(QStringLiteral("LIKE"), l, concat(), op.position));
            e->negated = negated;
            l = e;
        } else if (op.isWord(QLatin1StringView("BETWEEN"))) {
            next();
            auto e = makeExpr(Expr::Kind::Between, op);
            e->negated = negated;
            e->args.push_back(l);
            e->args.push_back(concat());
            expectWord(QLatin1StringView("AND"));
            e->args.push_back(concat());
            e->depth = l->depth + 1;
            l = deep(e);
        } else if (op.isWord(QLatin1StringView("IN"))) {
            next();
            expectSymbol(QLatin1StringView("("));
            ExprPtr e;
            if (peek().isWord(QLatin1StringView("SELECT"))) {
                e = makeExpr(Expr::Kind::InSelect, op);
                e->args.push_back(l);
                e->select = select();
            } else {
                e = makeExpr(Expr::Kind::InList, op);
                e->args.push_back(l);
                do
                    e->args.push_back(expression());
                while (acceptSymbol(QLatin1StringView(",")));
            }
            expectSymbol(QLatin1StringView(")"));
            e->negated = negated;
            e->depth = l->depth + 1;
            l = deep(e);
        } else {
            return l;
        }
    }
}

// & sits between comparison and + -, so "a & b + c" concatenates a with b + c.
ExprPtr JetParser::concat()
{
    ExprPtr l = additive();
    while (peek().isSymbol(QLatin1StringView("&"))) {
        int pos = next().position;
        l = deep(binary(QStringLiteral("&"), l, additive(), pos));
    }
    return l;
}

// Groups to the left: "a - b + c" gives (a - b) + c.
ExprPtr JetParser::additive()
{
    ExprPtr l = modExpr();
    while (peek().isSymbol(QLatin1StringView("+")) || peek().isSymbol(QLatin1StringView("-"))) {
        const Token& t = next();
        l = deep(binary(t.text, l, modExpr(), t.position));
    }
    return l;
}

ExprPtr JetParser::modExpr()
{
    ExprPtr l = intDiv();
    while (peek().isWord(QLatin1StringView("MOD"))) {
        int pos = next().position;
        l = deep(binary(QStringLiteral("MOD"), l, intDiv(), pos));
    }
    return l;
}

// The symbol is a single backslash (integer division); it binds tighter than Mod and looser than *
// and /.
ExprPtr JetParser::intDiv()
{
    ExprPtr l = multiplicative();
    while (peek().isSymbol(QLatin1StringView("\\"))) {
        int pos = next().position;
        l = deep(binary(QStringLiteral("\\"), l, multiplicative(), pos));
    }
    return l;
}

ExprPtr JetParser::multiplicative()
{
    ExprPtr l = unary();
    while (peek().isSymbol(QLatin1StringView("*")) || peek().isSymbol(QLatin1StringView("/"))) {
        const Token& t = next();
        l = deep(binary(t.text, l, unary(), t.position));
    }
    return l;
}

// Signs nest recursively ("--a") and sit above power, so "-a^2" gives -(a^2). Each sign costs one
// nesting level.
ExprPtr JetParser::unary()
{
    const Token& t = peek();
    if (t.isSymbol(QLatin1StringView("-")) || t.isSymbol(QLatin1StringView("+"))) {
        next();
        auto e = makeExpr(Expr::Kind::Unary, t, t.text);
        enter();
        e->args.push_back(unary());
        leave();
        e->depth = e->args.back()->depth + 1;
        return deep(e);
    }
    return power();
}

// ^ groups to the left ("2^3^2" gives (2^3)^2). Its operands are primary, so "2^-1" fails with
// "expression attendue".
ExprPtr JetParser::power()
{
    ExprPtr l = primary();
    while (peek().isSymbol(QLatin1StringView("^"))) {
        int pos = next().position;
        l = deep(binary(QStringLiteral("^"), l, primary(), pos));
    }
    return l;
}

ExprPtr JetParser::primary()
{
    const Token& t = peek();
    switch (t.kind) {
    case TokenKind::Number: {
        next();
        return makeExpr(Expr::Kind::Number, t, t.text);
    }
    case TokenKind::String: {
        next();
        return makeExpr(Expr::Kind::String, t, t.text);
    }
    case TokenKind::Date: {
        next();
        // Keeps the literal's text together with the day number the lexer computed.
        auto e = makeExpr(Expr::Kind::Date, t, t.text);
        e->number = t.dayNumber;
        return e;
    }
    // "(" starts either a scalar subquery or a grouped expression. The grouped one returns the
    // inner node itself, so parentheses only shape the tree.
    case TokenKind::Symbol:
        if (t.text == u"(") {
            next();
            if (peek().isWord(QLatin1StringView("SELECT"))) {
                auto e = makeExpr(Expr::Kind::Subquery, t);
                e->select = select();
                expectSymbol(QLatin1StringView(")"));
                return e;
            }
            ExprPtr inner = expression();
            expectSymbol(QLatin1StringView(")"));
            return inner;
        }
        // A bare "*" becomes a Star node with no qualifier, as in "SELECT *" or Count(*).
        if (t.text == u"*") {
            next();
            return makeExpr(Expr::Kind::Star, t);
        }
        break;
    case TokenKind::Identifier: {
        if (t.isWord(QLatin1StringView("NULL"))) {
            next();
            return makeExpr(Expr::Kind::Null, t);
        }
        if (t.isWord(QLatin1StringView("TRUE")) || t.isWord(QLatin1StringView("FALSE"))) {
            next();
            auto e = makeExpr(Expr::Kind::Boolean, t);
            // TRUE is stored as -1 and FALSE as 0.
            e->number = t.isWord(QLatin1StringView("TRUE")) ? -1 : 0;
            return e;
        }
        if (t.isWord(QLatin1StringView("EXISTS"))) {
            next();
            expectSymbol(QLatin1StringView("("));
            auto e = makeExpr(Expr::Kind::Exists, t);
            e->select = select();
            expectSymbol(QLatin1StringView(")"));
            return e;
        }
        // LEFT, RIGHT and ASC are keywords but also functions.
        bool textFunction = t.isWord(QLatin1StringView("LEFT")) || t.isWord(QLatin1StringView("RIGHT")) || t.isWord(QLatin1StringView("ASC"));
        if (peek(1).isSymbol(QLatin1StringView("(")) && (!isReserved(t) || textFunction)) {
            next();
            next();
            auto e = makeExpr(Expr::Kind::Call, t, t.text);
            if (!acceptSymbol(QLatin1StringView(")"))) {
                do {
                    e->args.push_back(expression());
                    // The call's depth tracks its deepest argument.
                    e->depth = std::max(e->depth, e->args.back()->depth + 1);
                } while (acceptSymbol(QLatin1StringView(",")));
                expectSymbol(QLatin1StringView(")"));
            }
            return deep(e);
        }
        // A reserved word stands as a name only when "." follows, as a qualifier like "Index.Nom";
        // otherwise it ends here with "expression attendue".
        if (isReserved(t) && !peek(1).isSymbol(QLatin1StringView(".")))
            break;
        [[fallthrough]];
    }
    // A name becomes a Column node. "t.c" sets qualifier t and text c, and "t.*" becomes a Star
    // node qualified by t. The member after "." may be a reserved identifier ("t.Order"). Only one
    // level is read, so "a.b.c" leaves ".c".
    case TokenKind::Bracketed: {
        next();
        auto e = makeExpr(Expr::Kind::Column, t, t.text);
        if (acceptSymbol(QLatin1StringView("."))) {
            const Token& member = peek();
            if (member.isSymbol(QLatin1StringView("*"))) {
                next();
                e->kind = Expr::Kind::Star;
                e->qualifier = t.text;
                e->text.clear();
            } else if (member.kind == TokenKind::Identifier || member.kind == TokenKind::Bracketed) {
                next();
                e->qualifier = t.text;
                e->text = member.text;
            } else {
                fail(QStringLiteral("nom de champ attendu"), member);
            }
        }
        return e;
    }
    default:
        break;
    }
    // Every other token, End included, lands here.
    fail(QStringLiteral("expression attendue"), t);
}

} // namespace fo::jet
