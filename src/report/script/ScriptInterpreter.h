// The report script: a French-keyword language run once per copy, for element formulas and for
// "EVAL"; its variables, data lists and system variables.
#pragma once

#include "report/engine/ReportServices.h"

#include "platform/vb/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
class Recordset;
} // namespace fo::dao

namespace fo::report {

class ReportHost;

// The list a report prints from its list window, followed by a linked list variable.
class CurrentListProvider {
public:
    virtual ~CurrentListProvider() = default;
    virtual QString NomTable() const = 0;
    virtual std::shared_ptr<dao::Recordset> GetRcs() = 0;
    virtual void MoveFirst();
    virtual void MoveNext();
    virtual void MovePrevious();
    virtual void MoveLast();
};

// A data list of the script: an open recordset.
struct ScriptList {
    std::shared_ptr<dao::Recordset> rs;
    bool table = false; // opened on a table, walked by an index
};

// A value of the script: a runtime value or a list.
struct ScriptValue {
    vb::Variant value;
    std::shared_ptr<ScriptList> list;
    bool isList() const { return list != nullptr; }
};

// One prompt of a FORM block.
struct EditionPrompt {
    QString label, name, type, defaultValue, extra, answer;
};

// A script error: its number (4000 to 4008, or the engine's) and its text.
struct ScriptError {
    int number = 0;
    QString text;
    bool operator==(const ScriptError&) const = default;
};

class ScriptInterpreter : public ReportScript {
public:
    ScriptInterpreter();
    ~ScriptInterpreter() override;

    // Text preparation: line ends, tabs, comments and label lines.
    static QString SplitScriptLines(const QString& script);
    // 1-based position of word as a whole word, or 0.
    static int FindScriptWord(const QString& text, const QString& word, int start = 0, bool outsideParentheses = false);
    static QString ScriptOriginTag(const QString& line, bool anywhere = false);
    static QString FindScriptOriginTag(const QString& script, bool anywhere = true);
    static const QString& BuiltInKeywords();

    void ScriptKeywordTable(const QString& keywords = QString(), bool keepVariables = false);
    // Runs the text at a new level; an error is shown, and comes back in lastError().
    ScriptValue RunScript(const QString& script);
    const std::optional<ScriptError>& lastError() const { return m_lastError; }

    // Variables.
    bool GetVariableValue(const QString& name, ScriptValue& value);
    void SetVariable(const QString& name, const ScriptValue& value, std::optional<bool> linked = std::nullopt);
    void DefineVariable(const QString& name, std::optional<ScriptValue> value = std::nullopt);
    void RemoveGlobalVariable(const QString& name);
    void ResetGlobalVariables();
    int EnumGlobalVariable(int index, QString& name, ScriptValue& value) const;
    int EnumLocalVariable(int index, QString& name, ScriptValue& value) const;
    void DefineSystemVariables(const EditionRequest& request);
    void SetCurrentTable(const QString& table);
    // The order "LISTE COURANTE CLASSEE PAR" asked of the current list, saved with the layout.
    const QString& RequiredSortOrder() const { return m_requiredSort; }
    void SetCurrentListProvider(CurrentListProvider* provider) { m_provider = provider; }
    void SetScriptHost(ReportHost* host) { m_host = host; }
    // The designer's test run: the saved view of that report type and number stands for the
    // current list.
    void SetEditionScript(const QString& type, int number)
    {
        m_designType = type;
        m_designNumber = number;
    }
    // Field of a list variable, or of the first list reading a table of that name: error value
    // 1 or 2 (ok false) when it cannot be read.
    vb::Variant GetListFieldValue(const QString& list, const QString& field, bool* ok);
    bool ListReadFirst(const QString& list);
    bool ListReadNext(const QString& list);
    bool ListReadPrevious(const QString& list);
    bool ListReadLast(const QString& list);

    // The company database the lists read; empty: the open company's.
    void setDatabase(std::shared_ptr<dao::Database> database) { m_database = std::move(database); }
    void setAnalysis(bool analysis) { m_analysis = analysis; }
    // The parameter window of FORM blocks; empty: the defaults are taken.
    std::function<bool(std::vector<EditionPrompt>& prompts)> askParameters;

    // ReportScript.
    void prepareCopy(const EditionRequest& request, bool keepVariables) override;
    bool run(ReportEngine& engine, const QString& script) override;
    std::optional<vb::Variant> variable(const QString& name) override;
    std::optional<vb::Variant> listFieldValue(const QString& list, const QString& field) override;
    std::vector<vb::Variant> primaryKeyValues(const QString& table) override;
    vb::Variant evaluateFormula(const QString& formula, bool* error) override;
    void resetGlobals() override;
    std::optional<QByteArray> listRowBookmark(const QString& list) override;
    std::shared_ptr<ListPositions> saveListPositions() override;
    void restoreListPositions(const ListPositions& positions) override;
    QStringList openListNames(bool withRows) override;
    std::shared_ptr<dao::Recordset> hostCallList(size_t index) override;
    std::shared_ptr<dao::Recordset> listRecordset(const QString& list) override;
    vb::Variant withHostCallList(const std::shared_ptr<dao::Recordset>& rs, const std::function<vb::Variant()>& call) override;

    static constexpr int LoopCapacity = 64;
    static constexpr int VariableCapacity = 1000;

private:
    struct Variable {
        QString name;
        QString key;
        ScriptValue value;
        bool linked = false;
    };
    struct Token {
        QString text;
        ScriptValue value;
        bool computed = false;
        int priority = 0;
        int position = 0; // in the statement, for "CHANGEMENT"
    };
    struct Frame {
        QString text;
        int pos = 0; // where the next statement is read
        int statementStart = 0;
        QString statement;
        int level = 0;
    };
    // A script stopped by the user or by a refused step: nothing more to show.
    struct RunEnded { };
    static bool isZero(const vb::Variant& v);
    struct Loop {
        int bodyStart = 0;
        QString list;
        int level = 0;
        int changeCount = 0;
        std::shared_ptr<void> pageState;
    };
    struct ChangeRow {
        QString script;
        int statement = 0;
        int token = 0;
        vb::Variant value;
    };

    // Statements and the stack.
    bool readStatement(Frame& f);
    void runStatement(Frame& f);
    void tokenize(Frame& f, const QString& statement, int from, int to);
    void push(const QString& text, int priority, int position);
    void evaluate();
    void apply(int index);
    ScriptValue operand(int index);
    vb::Variant value(int index);
    QString rawText(int index) const;
    void removeAfter(int index, int count);
    void setResult(int index, const ScriptValue& v);
    int operandCountAfter(int index, int most) const;
    int keywordPriority(const QString& upper) const;
    void skipIf(Frame& f, bool toElse);
    void skipLoop(Frame& f);
    void openLoop(Frame& f, const QString& list);
    void closeLoop();
    void statementWord(Frame& f, const QString& word, const QString& statement, int position);
    ScriptValue hostCall(int index);
    vb::Variant change(int index);
    void assign(int index);
    void demander(int index);
    void finForm();
    void execute(const QString& sql);
    [[noreturn]] void raise(int number, const QString& text);

    // Variables and lists.
    Variable* findLocal(const QString& key);
    Variable* findGlobal(const QString& key);
    Variable* findVariable(const QString& name);
    std::shared_ptr<dao::Database> database();
    ScriptValue resolveIdentifier(const QString& name);
    void openList(const QString& name, const std::vector<Token>& operands);
    std::shared_ptr<ScriptList> openSource(const QString& source, const QString& index);
    std::shared_ptr<ScriptList> openCurrentList(const QString& name, const QString& sort);
    std::shared_ptr<ScriptList> openRelatedList(const QString& table, const QString& listName);
    QString completeByHost(const QString& sql);
    void moveList(const QString& name, int how);
    void readKey(int index, bool greaterOrEqual);
    void seekLinkedRecord(const QString& listName);
    void closeLevelLocals();
    void closeList(Variable& v);

    ReportEngine* m_engine = nullptr;
    ReportHost* m_host = nullptr;
    // The lists given to the host call in progress, by value index (null: no list).
    std::vector<std::shared_ptr<ScriptList>> m_hostCallLists;
    CurrentListProvider* m_provider = nullptr;
    std::shared_ptr<dao::Database> m_database;
    EditionRequest m_request;
    bool m_designerLayout = false;
    QString m_keywords;
    std::vector<Token> m_stack; // [0] unused: indexes from 1 as the positions
    int m_base = 0;
    int m_level = 0;
    int m_depth = 0;
    bool m_inCondition = false;
    bool m_stringContext = false;
    bool m_analysis = false;
    int m_breakFlags = 0;
    std::vector<Loop> m_loops;
    std::vector<ChangeRow> m_changes;
    std::vector<EditionPrompt> m_prompts;
    bool m_inForm = false;
    std::vector<Variable> m_locals;
    std::vector<int> m_levelMarks;
    std::vector<Variable> m_globals;
    QString m_currentTable;
    QStringList m_currentKey;
    QString m_designType;
    QString m_requiredSort;
    int m_designNumber = 0;
    std::optional<ScriptError> m_lastError;
    Frame* m_frame = nullptr;
    bool m_endRun = false;
};

// The interpreter the program runs reports with.
ScriptInterpreter& scriptInterpreter();

} // namespace fo::report
