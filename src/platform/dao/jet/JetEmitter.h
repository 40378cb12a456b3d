// Emits SQLite SQL from the Jet syntax tree: the typed expression and SELECT part of the translator.
#pragma once

#include "JetAst.h"
#include "JetSchema.h"
#include "JetToken.h"
#include "JetTranslation.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace fo::jet {

namespace jettype {
constexpr int kBoolean = 1;
constexpr int kLong = 4;
constexpr int kCurrency = 5;
constexpr int kDouble = 7;
constexpr int kDate = 8;
constexpr int kText = 10;
constexpr int kMemo = 12;

inline bool isText(int t) { return t == kText || t == kMemo; }
inline bool isNumeric(int t) { return t >= 1 && t <= 8; }
} // namespace jettype

// Thrown inside the emitter and caught by the translator, which reports it as a value.
struct EmitFailure {
    JetSqlError error;
};

// A value is wanted (-1/0 for truth) or a truth (WHERE, ON, HAVING, IIf's test).
enum class Ctx { Value, Condition };

struct Emitted {
    QString sql;
    int type = 0;
    bool boolean = false;    // SQLite truth value 1/0: needs -1/0 where a value is expected
    bool textColumn = false; // a column carrying the JETTEXT collation itself
};

QString quoteIdent(const QString& name);

struct TableBinding {
    QString key;   // alias or table name, upper case
    QString table; // empty for a sub-select in FROM
};

// One emission: scopes of the FROM tables for typing names, parameters met on the way, the result
// columns of the outer SELECT.
class JetEmitter {
public:
    JetEmitter(const JetSchema* schema, const std::vector<ParameterDecl>& declared)
        : m_schema(schema), m_parameters(declared)
    {
        for (size_t i = 0; i < declared.size(); ++i)
            m_paramIndex.insert(declared[i].name.toUpper(), int(i) + 1);
    }

    std::vector<ParameterDecl> parameters() const { return m_parameters; }
    std::vector<JetResultColumn> resultColumns() const { return m_resultColumns; }

    [[noreturn]] void fail(int number, const QString& message, const QString& token, int pos)
    {
        throw EmitFailure { JetSqlError { number, message, token, pos } };
    }
    [[noreturn]] void failAt(const Expr& e, const QString& token, const QString& what)
    {
        fail(jeterr::SyntaxError,
            QStringLiteral("Erreur de syntaxe près de « %1 » (position %2) : %3.").arg(token).arg(e.position + 1).arg(what),
            token, e.position);
    }

    QString selectStmt(const SelectStmt& s, QString* intoTable = nullptr);
    // A value written into a yes/no field: any non-zero number is stored as -1.
    static QString yesNoValue(const QString& sql) { return QStringLiteral("(-(abs(%1) <> 0))").arg(sql); }
    // For INSERT ... SELECT: which result columns of the outermost SELECT go to yes/no fields.
    std::vector<bool> m_yesNoTargets;
    bool m_orderBy = false; // emitting the ORDER BY of the outer statement
    QString tableList(const std::vector<TableRefPtr>& from);
    void bind(const std::vector<TableRefPtr>& from);
    void bindRef(const TableRef& ref);
    void pushFrame() { m_frames.emplace_back(); }
    void popFrame() { m_frames.pop_back(); }
    Emitted gen(const Expr& e, Ctx ctx);
    static QString checkedLong(const Emitted& e);
    QString value(const Expr& e) { return gen(e, Ctx::Value).sql; }
    QString condition(const Expr& e) { return gen(e, Ctx::Condition).sql; }
    int columnType(const QString& qualifier, const QString& name, bool* found = nullptr);
    QString tableOfQualifier(const QString& qualifier);

    struct Frame {
        std::vector<TableBinding> tables;
        QSet<QString> aliases; // select-list names, upper case
    };
    std::vector<Frame> m_frames;

private:
    Emitted finish(Emitted r, Ctx ctx)
    {
        if (r.boolean && ctx == Ctx::Value) {
            r.sql = QStringLiteral("(-%1)").arg(r.sql);
            r.boolean = false;
            r.type = jettype::kBoolean;
        }
        return r;
    }
    Emitted column(const Expr& e, Ctx ctx);
    Emitted binaryOp(const Expr& e, Ctx ctx);
    Emitted call(const Expr& e, Ctx ctx);
    QString selectCore(const SelectCore& core, bool wrapLimit, QString* intoTable, bool topLevel);
    void concatOperand(const Expr& e, QStringList& parts);
    QString collateIfText(const Emitted& l, const Emitted& r)
    {
        if (l.textColumn || r.textColumn)
            return {};
        return jettype::isText(l.type) || jettype::isText(r.type) ? QStringLiteral(" COLLATE JETTEXT") : QString();
    }

    QString tableOfColumn(const Expr& e);

    const JetSchema* m_schema;
    std::vector<ParameterDecl> m_parameters;
    std::vector<JetResultColumn> m_resultColumns;
    QHash<QString, int> m_paramIndex;
};

} // namespace fo::jet
