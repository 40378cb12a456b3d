// Recursive descent parser of the Jet SQL dialect into the tree of JetAst.h.
#pragma once

#include "JetAst.h"
#include "JetToken.h"

#include <vector>

namespace fo::jet {

class JetParser {
public:
    // Parses one statement (an optional PARAMETERS declaration, the statement, an optional
    // final ";"); anything after it is an error.
    static bool parse(const QString& sql, Statement& out, JetSqlError& error);

    // Parses a condition alone (criteria of FindFirst, Filter): one expression, nothing after it.
    static bool parseCondition(const QString& text, ExprPtr& out, JetSqlError& error);

    // Type code of a Jet type name ("Currency" -> 5, "Text" -> 10, "DateTime" -> 8, ...), 0 if unknown.
    static int typeCodeOf(const QString& typeName, bool* autoIncrement = nullptr);

private:
    explicit JetParser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) { }

    const Token& peek(int ahead = 0) const;
    const Token& next();
    bool acceptWord(QLatin1StringView w);
    bool acceptSymbol(QLatin1StringView s);
    void expectWord(QLatin1StringView w);
    void expectSymbol(QLatin1StringView s);
    [[noreturn]] void fail(const QString& what, const Token& at) const;
    bool isReserved(const Token& t) const;
    QString name(const QString& what);

    void statement(Statement& st);
    void parameters(Statement& st);
    std::shared_ptr<SelectStmt> select();
    void selectCore(SelectCore& core);
    std::vector<TableRefPtr> fromList();
    TableRefPtr tableRef();
    TableRefPtr tablePrimary();
    QString optionalAlias();
    void insert(Statement& st);
    void update(Statement& st);
    void remove(Statement& st);
    void create(Statement& st);
    void drop(Statement& st);
    void alter(Statement& st);
    ColumnDef columnDef();

    ExprPtr expression();
    ExprPtr orExpr();
    ExprPtr andExpr();
    ExprPtr notExpr();
    ExprPtr comparison();
    ExprPtr concat();
    ExprPtr additive();
    ExprPtr modExpr();
    ExprPtr intDiv();
    ExprPtr multiplicative();
    ExprPtr unary();
    ExprPtr power();
    ExprPtr primary();

    void enter();
    ExprPtr deep(ExprPtr e);
    void leave() { --m_depth; }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace fo::jet
