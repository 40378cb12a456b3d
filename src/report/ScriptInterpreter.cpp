// The script language: text preparation, statements, the token stack and its reduction by
// priorities, conditions, loops, breaks, FORM blocks and host calls.
#include "report/ScriptInterpreter.h"

#include "core/ErrorServices.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Strings.h"
#include "report/AmountInWords.h"
#include "report/FormatValue.h"
#include "report/ReportEngine.h"
#include "report/ReportHost.h"

#include <QRegularExpression>
#include <cmath>

namespace fo::report {

// One script being run: text is its whole prepared text, statementStart is where the current
// statement begins and statement is its trimmed text, and level is the RunScript nesting depth the
// frame was opened at. Loops store pos to jump back to their body, and CHANGEMENT uses level, text
// and statementStart to tell its occurrences apart.
struct ScriptInterpreter::Frame {
    QString text;
    int pos = 0; // where the next statement is read
    int statementStart = 0;
    QString statement;
    int level = 0;
};

namespace {

// A character's index here plus one is the class tokenize switches on: 1 is the double quote, 2
// the opening bracket, 3 to 6 are space, comma and the two parentheses (they end a token and are
// dropped), and every later one is an operator that becomes a token of its own. '.', '*' and ':'
// are not separators.
const QString Separators = QStringLiteral("\"[ ,()<>=+-×/&%_^");
// Each '(' adds this step to the priority of every keyword read after it and each ')' takes it
// away again. A keyword inside a pair of parentheses therefore ranks above the keywords outside
// that pair, as long as the table's positions stay below the step.
constexpr int DepthStep = 403;

QString upper(const QString& text) { return vb::UCase(text); }

// Only ASCII letters, digits, '_' and '.' count, so an accented letter next to a word still counts
// as a word boundary in FindScriptWord.
bool identifierChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Position of the first ":" of the text preceded by an even number of double quotes, or -1.
qsizetype statementColon(const QString& text)
{
    // Example: in `A := "x:y" : B` the first colon comes after one quote and is skipped, so the
    // result is the position of the second colon.
    int quotes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"'))
            ++quotes;
        else if (text[i] == QLatin1Char(':') && quotes % 2 == 0)
            return i;
    }
    return -1;
}

// Empty and Null count as zero, so they are false in a condition. A value whose comparison with 0
// raises a runtime error, such as a non-numeric text, is not zero and so is true.
bool isZero(const vb::Variant& v)
{
    if (v.isEmpty() || v.isNull())
        return true;
    try {
        return vb::compare(v, vb::Variant(int16_t(0))) == 0;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// Null or Empty on either side matches only a value of the same kind. Values that cannot be
// compared are treated as different, so CHANGEMENT reports a change for them.
bool sameValue(const vb::Variant& a, const vb::Variant& b)
{
    if (a.isNull() || b.isNull() || a.isEmpty() || b.isEmpty())
        return a.type() == b.type();
    try {
        return vb::compare(a, b) == 0;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// Builds a regular expression in which '?' matches one character, '*' any run of characters and
// '#' one digit. Every other character is escaped and matched literally, '[' included, and
// matching is case-sensitive.
bool like(const QString& text, const QString& pattern)
{
    QString rx;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('?'))
            rx += QLatin1Char('.');
        else if (c == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else if (c == QLatin1Char('#'))
            rx += QStringLiteral("[0-9]");
        else
            rx += QRegularExpression::escape(QString(c));
    }
    // The anchored pattern must cover the whole text, and with dot-matches-all '?' and '*' also
    // match line breaks. Example: "A?C*" matches "ABCxyz" but not "xABC".
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

// Half away from zero; amounts stay exact.
vb::Variant roundTo(const vb::Variant& x, int decimals)
{
    // A Currency holds its value scaled by 10^4, so step is 10^(4 - decimals). Example with 2
    // decimals: step 100, and raw 12350 (1.2350) gives (12350 + 50) / 100 × 100 = 12400, which is
    // 1.24. Raw -12350 gives -12400 in the same way. Four or more decimals, or a negative count,
    // take the double path.
    if (x.type() == vb::VarType::Currency && decimals >= 0 && decimals < 4) {
        int64_t step = 1;
        for (int i = decimals; i < 4; ++i)
            step *= 10;
        const int64_t raw = x.currencyValue().raw();
        const int64_t half = step / 2;
        const int64_t rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
        return vb::Variant(vb::Currency::fromRaw(rounded));
    }
    // Here the value is scaled, rounded by std::round (halves go away from zero) and scaled back.
    // The 1e-9 nudge pushes products such as 2.675 × 100, stored just under 267.5, over the half.
    // A negative count rounds to tens or hundreds: 1234.5 with -2 gives 12.345, then 12, then
    // 1200.
    const double scale = std::pow(10.0, decimals);
    const double v = x.toDouble() * scale;
    const double r = std::round(v + (v >= 0 ? 1e-9 : -1e-9));
    return vb::Variant(r / scale);
}

// A literal with a '.' becomes a Double. A whole number within the Long range becomes a Long and
// anything larger a Double. Example: "12" gives Long 12 and "3000000000" gives a Double.
vb::Variant numberToken(const QString& text)
{
    if (text.contains(QLatin1Char('.')))
        return vb::Variant(vb::Val(text));
    const double v = vb::Val(text);
    if (v >= -2147483648.0 && v <= 2147483647.0 && v == std::floor(v))
        return vb::Variant(int32_t(v));
    return vb::Variant(v);
}

const QStringList StringFunctions = { QStringLiteral("&"), QStringLiteral("GAUCHE"), QStringLiteral("DROITE"),
                                      QStringLiteral("MILIEU"), QStringLiteral("MAJUS"), QStringLiteral("MINUS") };
// Words that end the reading of a statement and are handled by statementWord. Both spellings of
// ARRETER are here, and any word of this list that statementWord does not test earlier falls into
// its ARRETER branch.
const QStringList StatementWords = { QStringLiteral("SINON"), QStringLiteral("FINSI"), QStringLiteral("FORM"),
                                     QStringLiteral("FINFORM"), QStringLiteral("FAIRE"), QStringLiteral("POUR"),
                                     QStringLiteral("BOUCLER"), QStringLiteral("ARRETER"), QStringLiteral("ARRÊTER") };

// A script stopped by the user or by a refused step: nothing more to show.
struct RunEnded { };

} // namespace

// No recordset, or one that is both at BOF and at EOF (empty), is left alone. The other moves
// below only check the end they move towards.
void CurrentListProvider::MoveFirst()
{
    if (auto rs = GetRcs(); rs && !(rs->BOF() && rs->isEOF()))
        rs->MoveFirst();
}
void CurrentListProvider::MoveNext()
{
    if (auto rs = GetRcs(); rs && !rs->isEOF())
        rs->MoveNext();
}
void CurrentListProvider::MovePrevious()
{
    if (auto rs = GetRcs(); rs && !rs->BOF())
        rs->MovePrevious();
}
void CurrentListProvider::MoveLast()
{
    if (auto rs = GetRcs(); rs && !(rs->BOF() && rs->isEOF()))
        rs->MoveLast();
}

// Entry 0 of the stack is a sentinel. Tokens of a level always sit above m_base, and m_base 0
// means that nothing lies below the main level.
ScriptInterpreter::ScriptInterpreter()
    : m_keywords(BuiltInKeywords())
{
    m_stack.resize(1);
}

ScriptInterpreter::~ScriptInterpreter() = default;

// Each keyword's priority is its position in this text plus one, and evaluate applies the highest
// priority first, so words later in the text bind tighter. For example × follows + and is reduced
// first, ET follows OU, and := sits before every operator so it is applied after the whole right
// side. The spaces around each word make the search match whole words only.
const QString& ScriptInterpreter::BuiltInKeywords()
{
    static const QString keywords = QStringLiteral(
        " GLOBAL VOIR LITSUIVANT LITPRECEDENT LITPRÉCÉDENT LITPREMIER LITDERNIER LITSUPEGAL LITSUPÉGAL LIT COMME PAGEDEF"
        " MODIFBLOC EJECTEPAGE EXECUTE EXÉCUTE SELECTIMPRIMANTE DEMANDER"
        " := OU ET > < >= <= <> = & + - × / % ^ SIN COS TAN RAC ABS"
        " GAUCHE DROITE MILIEU MINUS MAJUS CAR LNG CONVERSIONDEVISE LETTRESEURO LETTRES VAL ARRONDI DATEADD DATEDIFF "
        " NOMBRE FIN DEBUT DÉBUT FORMAT CHANGEMENT IMPRIMER EVAL ÉVAL _ ");
    return keywords;
}

// Line breaks of any kind become '\r' and each tab becomes five spaces. Only a blank first line is
// dropped; blank lines further on are kept, and readStatement skips them.
QString ScriptInterpreter::SplitScriptLines(const QString& script)
{
    QString text = script;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    text.replace(QLatin1Char('\t'), QStringLiteral("     "));
    // Comments go first, line by line, so that a comment ending in ":" never makes its statement
    // a label, and an unclosed quote never reaches the following lines.
    QStringList kept;
    const QStringList lines = text.split(QLatin1Char('\r'));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        int quotes = 0;
        // A quote count tells whether an apostrophe lies outside any text; only such an apostrophe
        // cuts the rest of the line.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('"'))
                ++quotes;
            else if (line[i] == QLatin1Char('\'') && quotes % 2 == 0) {
                line = line.left(i);
                break;
            }
        }
        const QString trimmed = line.trimmed();
        // A line whose only unquoted colon is its last character is a label and is left out, e.g.
        // "Debut:". "A := 1 : B" is kept.
        if (trimmed.endsWith(QLatin1Char(':')) && statementColon(trimmed) == trimmed.size() - 1)
            continue; // a label
        if (n == 0 && trimmed.isEmpty())
            continue;
        kept << line;
    }
    text = kept.join(QLatin1Char('\r'));
    // Leading and trailing spaces and line breaks of the whole text are removed, so the prepared
    // script starts and ends on a statement.
    while (text.startsWith(QLatin1Char('\r')) || (!text.isEmpty() && text[0].isSpace()))
        text = text.mid(1);
    while (text.endsWith(QLatin1Char('\r')) || (!text.isEmpty() && text.back().isSpace()))
        text.chop(1);
    return text;
}

// Returns the 1-based position of word in text as a whole word, ignoring case, or 0 when absent.
// Callers subtract one for an index. Example: "SINON" in "SI A ALORS B SINON C" gives 14. A word
// that does not begin with an identifier character is never found.
int ScriptInterpreter::FindScriptWord(const QString& text, const QString& word, int start, bool outsideParentheses)
{
    if (word.isEmpty() || !identifierChar(word[0]))
        return 0;
    const QString t = upper(text);
    const QString w = upper(word);
    qsizetype at = qMax(0, start);
    while ((at = t.indexOf(w, at)) >= 0) {
        const bool before = at == 0 || !identifierChar(t[at - 1]);
        const qsizetype end = at + w.size();
        const bool after = end >= t.size() || !identifierChar(t[end]);
        if (before && after) {
            if (!outsideParentheses)
                return int(at + 1);
            // With outsideParentheses, a match counts only when the text before it has as many '('
            // as ')'. Every parenthesis counts, including one inside a quoted text.
            const QString head = t.left(at);
            if (head.count(QLatin1Char('(')) == head.count(QLatin1Char(')')))
                return int(at + 1);
        }
        ++at;
    }
    return 0;
}

// Looks for a '<', then "ORIGINE" after it, then a '>' after that, and returns the original-case
// text between ORIGINE and '>', trimmed. Example: "< ORIGINE Factures >" gives "Factures". When
// only spaces do not separate '<' from ORIGINE, the search moves on to the next '<'.
QString ScriptInterpreter::ScriptOriginTag(const QString& line, bool anywhere)
{
    const QString u = upper(line);
    qsizetype from = 0;
    while (true) {
        const qsizetype lt = u.indexOf(QLatin1Char('<'), from);
        if (lt < 0)
            return {};
        from = lt + 1;
        const qsizetype origin = u.indexOf(QLatin1String("ORIGINE"), lt);
        if (origin < 0)
            return {};
        const qsizetype gt = u.indexOf(QLatin1Char('>'), origin);
        if (gt < 0)
            return {};
        // Unless anywhere is set, an apostrophe before the '<' means the tag lies in a comment,
        // and no tag is returned.
        if (!anywhere && line.left(lt).contains(QLatin1Char('\'')))
            return {};
        if (u.mid(lt + 1, origin - lt - 1).trimmed().isEmpty())
            return line.mid(origin + 7, gt - origin - 7).trimmed();
    }
}

// Scans the raw script line by line and returns the first tag found, or an empty text.
QString ScriptInterpreter::FindScriptOriginTag(const QString& script, bool anywhere)
{
    QString text = script;
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    for (const QString& line : text.split(QLatin1Char('\r'))) {
        const QString tag = ScriptOriginTag(line.trimmed(), anywhere);
        if (!tag.isEmpty())
            return tag;
    }
    return {};
}

// A fresh table (keepVariables false) also resets the level, the globals, the locals and their
// level marks, and the required sort. Every call clears the loops, the memory of CHANGEMENT
// values, and the stack down to its sentinel.
void ScriptInterpreter::ScriptKeywordTable(const QString& keywords, bool keepVariables)
{
    if (!keepVariables) {
        m_keywords = keywords.isEmpty() ? BuiltInKeywords() : keywords;
        m_level = 0;
        ResetGlobalVariables();
        m_locals.clear();
        m_levelMarks.clear();
        m_requiredSort.clear();
    }
    m_loops.clear();
    m_changes.clear();
    m_stack.resize(1);
    m_base = 0;
}

[[noreturn]] void ScriptInterpreter::raise(int number, const QString& text) { throw ScriptError { number, text }; }

// Priority is the 1-based position of " word " in the table, or 0 for a word that is not a
// keyword, which then stays an operand. With the built-in table, GLOBAL gets 1.
int ScriptInterpreter::keywordPriority(const QString& u) const
{
    return int(m_keywords.indexOf(QLatin1Char(' ') + u + QLatin1Char(' '))) + 1;
}

// Re-entered by EVAL and by formulas. Only the outermost call clears the end flag and the last
// error. Each call opens its own frame, stack base, locals mark and loop count, runs its
// statements, then restores all of them, so an inner script never sees or leaves tokens, loops or
// locals of the outer one.
ScriptValue ScriptInterpreter::RunScript(const QString& script)
{
    if (m_level == 0) {
        m_endRun = false;
        m_lastError.reset();
    }
    Frame f;
    f.text = script;
    f.level = ++m_level;
    Frame* outer = m_frame;
    m_frame = &f;
    const int outerBase = m_base;
    // The current top of the stack serves as this level's sentinel, so inner tokens start just
    // above what the outer statement had pushed.
    m_base = int(m_stack.size()) - 1;
    m_levelMarks.push_back(int(m_locals.size()));
    const size_t loopsAtEntry = m_loops.size();
    const bool outerCondition = m_inCondition;
    const int outerFlags = m_breakFlags;
    const int outerDepth = m_depth;
    ScriptValue result;
    std::optional<ScriptError> error;
    try {
        while (!m_endRun && readStatement(f)) {
            runStatement(f);
            // A statement's value is the first operand left above the base once it has been
            // reduced. The script's value is that of the last statement run.
            result = int(m_stack.size()) - 1 > m_base ? operand(m_base + 1) : ScriptValue {};
            m_stack.resize(size_t(m_base) + 1);
            // A stop or cancel of printing ends the run after the current statement, but an
            // analysis pass runs on.
            if (m_engine && (m_engine->stopped() || m_engine->PrintCancelled()) && !m_analysis)
                m_endRun = true;
        }
    } catch (const ScriptError& e) {
        error = e;
    } catch (const vb::RuntimeError& e) {
        error = ScriptError { e.number(), e.description() };
    } catch (const RunEnded&) {
        m_endRun = true;
    }
    // The error is shown once, at the level where it was raised, together with the statement being
    // run, and is kept in m_lastError so that EVAL and the callers of run and evaluateFormula can
    // see it.
    if (error) {
        core::errorServices().ShowMessage(QStringLiteral("!#") + error->text + QStringLiteral("@Problème ligne :")
                                              + QStringLiteral("@ ") + f.statement,
                                          QStringLiteral("Erreur"));
        m_lastError = error;
        result = {};
    }
    // Loops opened at this level but never closed by BOUCLER are discarded here. Locals created at
    // this level are closed before the level mark is dropped.
    m_stack.resize(size_t(m_base) + 1);
    while (m_loops.size() > loopsAtEntry)
        m_loops.pop_back();
    closeLevelLocals();
    m_levelMarks.pop_back();
    m_base = outerBase;
    m_frame = outer;
    m_inCondition = outerCondition;
    m_breakFlags = outerFlags;
    m_depth = outerDepth;
    --m_level;
    // A list result leaves the level as the name of its recordset, or as an empty text when it has
    // none.
    if (result.isList() && !error)
        result = ScriptValue { vb::Variant(result.list->rs ? result.list->rs->Name() : QString()), nullptr };
    return result;
}

bool ScriptInterpreter::readStatement(Frame& f)
{
    // A colon outside texts splits a line into several statements. pos then moves just past the
    // colon, or past the end of the line when there is none.
    while (f.pos < f.text.size()) {
        qsizetype end = f.text.indexOf(QLatin1Char('\r'), f.pos);
        if (end < 0)
            end = f.text.size();
        const QString line = f.text.mid(f.pos, end - f.pos);
        const qsizetype colon = statementColon(line);
        f.statementStart = f.pos;
        if (colon >= 0) {
            f.statement = line.left(colon).trimmed();
            f.pos += int(colon) + 1;
        } else {
            f.statement = line.trimmed();
            f.pos = int(end) + 1;
        }
        // Empty statements and origin tags are skipped. At the end of the text pos is clamped to
        // the text's size and false is returned.
        if (f.statement.isEmpty() || !ScriptOriginTag(f.statement).isEmpty())
            continue;
        return true;
    }
    f.pos = int(f.text.size());
    return false;
}

// Every statement starts with an empty stack at the base, depth 0, no condition and no break
// flags. tokenize may already reduce parts, at ALORS, before evaluate reduces the rest.
void ScriptInterpreter::runStatement(Frame& f)
{
    m_stack.resize(size_t(m_base) + 1);
    m_depth = 0;
    m_inCondition = false;
    m_breakFlags = 0;
    tokenize(f, f.statement, 0, int(f.statement.size()));
    evaluate();
}

void ScriptInterpreter::push(const QString& text, int priority, int position)
{
    Token t;
    t.text = text;
    t.priority = priority;
    t.position = position;
    m_stack.push_back(std::move(t));
}

// Reads s from `from` to `to` into tokens on the stack. flush classifies each token: a digit start
// makes a number operand, SI turns on condition mode, SUR/DE/DU are dropped, ALORS settles the
// condition, and a statement word hands over to statementWord. Any other token gets its keyword
// priority plus the current depth, or 0 as an operand.
void ScriptInterpreter::tokenize(Frame& f, const QString& s, int from, int to)
{
    QString token;
    int tokenStart = from;
    int elseFrom = -1;
    int i = from;
    // Emits the token read; false when the statement is over.
    auto flush = [&](int at) -> bool {
        QString t = token;
        token.clear();
        if (!t.startsWith(QLatin1Char('"')))
            t = t.trimmed();
        if (t.isEmpty())
            return true;
        const QChar first = t[0];
        if (first >= QLatin1Char('0') && first < QLatin1Char(':')) {
            push(t, 0, tokenStart);
            return true;
        }
        if (t.size() >= 2 && first != QLatin1Char('"')) {
            const QString u = upper(t);
            if (u == QLatin1String("SI")) {
                m_inCondition = true;
                return true;
            }
            if (u == QLatin1String("SUR") || u == QLatin1String("DE") || u == QLatin1String("DU"))
                return true;
            if (u == QLatin1String("ALORS")) {
                evaluate();
                // The condition is whatever the tokens before ALORS reduce to: true when an
                // operand remains and it is not zero.
                const bool truth = int(m_stack.size()) - 1 > m_base && !isZero(value(m_base + 1));
                m_stack.resize(size_t(m_base) + 1);
                m_inCondition = false;
                // Nothing after ALORS means the block form. A false condition skips to the
                // matching SINON or FINSI, outside analysis.
                if (s.mid(at, to - at).trimmed().isEmpty()) {
                    if (!truth && !m_analysis)
                        skipIf(f, true);
                    return false;
                }
                // In the inline form a SINON outside parentheses cuts the statement. When the
                // condition is true, `to` shrinks to the SINON, so the else part is never read.
                // When it is false, reading resumes five characters later, just after SINON.
                // Analysis reads both branches.
                const int elseAt = FindScriptWord(s, QStringLiteral("SINON"), at, true) - 1;
                if (truth || m_analysis) {
                    if (elseAt >= 0 && elseAt < to) {
                        if (m_analysis)
                            elseFrom = elseAt + 5;
                        to = elseAt;
                    }
                    return true;
                }
                if (elseAt < 0 || elseAt >= to)
                    return false;
                i = elseAt + 5;
                return true;
            }
            if (StatementWords.contains(u)) {
                statementWord(f, u, s, at);
                return false;
            }
        }
        // Outside a condition the first '=' is an assignment. Condition mode then makes any later
        // '=' a comparison, so "A = B = C" stores the result of B = C in A.
        if (t == QLatin1String("=") && !m_inCondition) {
            t = QStringLiteral(":=");
            m_inCondition = true;
        }
        const int priority = keywordPriority(upper(t));
        push(t, priority > 0 ? priority + m_depth : 0, tokenStart);
        return true;
    };
    while (i < to) {
        const QChar c = s[i];
        // The position of the current character within Separators, plus one.
        const int k = int(Separators.indexOf(c)) + 1;
        if (token.isEmpty())
            tokenStart = i;
        if (k == 0) {
            token += c;
            ++i;
        } else if (k == 1) {
            // A closed quote adds the opening quote and the text up to the closing one, so the
            // token keeps a leading '"' that marks it as text. An unclosed one starts a token with
            // two quotes, which operand reads as a text beginning with '"'.
            const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
            if (close >= 0 && close < to) {
                token += s.mid(i, close - i);
                i = int(close) + 1;
            } else {
                // An unclosed quote is an ordinary character of a text.
                token += token.isEmpty() ? QStringLiteral("\"\"") : QString(c);
                ++i;
            }
        } else if (k == 2) {
            // Brackets let a name hold spaces or operators, and the brackets themselves are
            // dropped. An unclosed '[' is an ordinary character.
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close >= 0 && close < to) {
                token += s.mid(i + 1, close - i - 1);
                i = int(close) + 1;
            } else {
                token += c;
                ++i;
            }
        } else if (k <= 6) {
            const int at = i;
            ++i;
            // ALORS looks at the text after the separator, which is why the position passed to
            // flush is one past it.
            if (!flush(at + 1))
                return;
            if (c == QLatin1Char('('))
                m_depth += DepthStep;
            else if (c == QLatin1Char(')'))
                m_depth -= DepthStep;
        } else {
            if (!flush(i))
                return;
            // ">=", "<=" and "<>" are read as one operator; every other operator character stands
            // alone.
            const QString pair = s.mid(i, 2);
            const QString op = (pair == QLatin1String(">=") || pair == QLatin1String("<=") || pair == QLatin1String("<>"))
                ? pair
                : QString(c);
            tokenStart = i;
            i += int(op.size());
            token = op;
            if (!flush(i))
                return;
        }
    }
    if (!flush(to))
        return;
    // In analysis the then part of an inline SI is reduced and cleared first. The else part, from
    // just after SINON to the end of the statement, is then read as a statement of its own.
    if (elseFrom >= 0) {
        evaluate();
        m_stack.resize(size_t(m_base) + 1);
        m_inCondition = false;
        tokenize(f, s, elseFrom, int(s.size()));
    }
}

// SINON reached while running means the true branch is over, so the run skips to FINSI. FAIRE
// opens a loop that only ARRETER leaves. POUR CHAQUE needs a defined list variable, written bare
// or in brackets. BOUCLER must be alone in its statement and must close a loop of the same frame
// level.
void ScriptInterpreter::statementWord(Frame& f, const QString& word, const QString& statement, int position)
{
    const QString whole = upper(statement.trimmed());
    if (word == QLatin1String("SINON")) {
        if (!m_analysis)
            skipIf(f, false);
    } else if (word == QLatin1String("FINSI")) {
    } else if (word == QLatin1String("FORM")) {
        m_prompts.clear();
        m_inForm = true;
    } else if (word == QLatin1String("FINFORM")) {
        finForm();
    } else if (word == QLatin1String("FAIRE")) {
        openLoop(f, QString());
    } else if (word == QLatin1String("POUR")) {
        QString rest = statement.mid(position).trimmed();
        if (upper(rest).startsWith(QLatin1String("CHAQUE ")))
            rest = rest.mid(7).trimmed();
        else
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        if (rest.startsWith(QLatin1Char('[')) && rest.endsWith(QLatin1Char(']')))
            rest = rest.mid(1, rest.size() - 2);
        Variable* v = findVariable(rest);
        if (!v)
            raise(4003, QStringLiteral("Variable \"%1\" non définie.").arg(rest));
        if (!v->value.isList())
            raise(4004, QStringLiteral("La variable \"%1\" n'est pas une liste de données.").arg(rest));
        openLoop(f, rest);
        // A true answer from ListReadFirst skips the body and closes the loop at once, just as a
        // true answer from ListReadNext ends the loop at BOUCLER.
        if (ListReadFirst(rest) && !m_analysis) {
            skipLoop(f);
            closeLoop();
        }
    } else if (word == QLatin1String("BOUCLER")) {
        if (whole != QLatin1String("BOUCLER") || m_loops.empty() || m_loops.back().level != f.level)
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        const Loop& loop = m_loops.back();
        // Analysis runs each loop body once. A list loop moves to the next row or ends, and a
        // FAIRE loop jumps back to the statement after FAIRE.
        if (m_analysis) {
            closeLoop();
        } else if (!loop.list.isEmpty()) {
            if (ListReadNext(loop.list))
                closeLoop();
            else
                f.pos = loop.bodyStart;
        } else {
            f.pos = loop.bodyStart;
        }
    } else { // ARRETER
        if (m_analysis)
            return;
        if (m_loops.empty() || m_loops.back().level != f.level)
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        skipLoop(f);
        closeLoop();
    }
}

// bodyStart is the position after the FAIRE or POUR statement. changeCount marks where the loop's
// own CHANGEMENT entries begin, and the engine's page state is saved so EndLoop can restore it at
// the close.
void ScriptInterpreter::openLoop(Frame& f, const QString& list)
{
    // A loop that cannot be opened would run its body once and lose its BOUCLER: an error.
    if (int(m_loops.size()) >= LoopCapacity)
        raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte : plus de %1 boucles imbriquées.")
                        .arg(LoopCapacity));
    Loop loop;
    loop.bodyStart = f.pos;
    loop.list = list;
    loop.level = f.level;
    loop.changeCount = int(m_changes.size());
    if (m_engine)
        loop.pageState = std::make_shared<ReportEngine::LoopMark>(m_engine->BeginLoop());
    m_loops.push_back(std::move(loop));
}

void ScriptInterpreter::closeLoop()
{
    // The loop is copied before it is popped, because its mark is still needed by EndLoop.
    Loop loop = m_loops.back();
    m_loops.pop_back();
    // CHANGEMENT values recorded inside the body are forgotten, so the next run of the same loop
    // starts its breaks afresh.
    if (int(m_changes.size()) > loop.changeCount)
        m_changes.resize(size_t(loop.changeCount));
    if (m_engine && loop.pageState)
        m_engine->EndLoop(*std::static_pointer_cast<ReportEngine::LoopMark>(loop.pageState));
}

// Consumes statements up to the matching FINSI, or with toElse up to a SINON of the same depth.
// Only a block-form SI, one whose last word is ALORS, opens a nested level. Reaching the end of
// the text raises error 4000.
void ScriptInterpreter::skipIf(Frame& f, bool toElse)
{
    int depth = 0;
    while (true) {
        if (!readStatement(f))
            raise(4000, QStringLiteral("Structure \"Si..Alors..Sinon..\" incorrecte."));
        const QString u = upper(f.statement);
        if (u.startsWith(QLatin1String("SI "))) {
            const int at = FindScriptWord(f.statement, QStringLiteral("ALORS"), 0, true);
            if (at > 0 && at - 1 + 5 == f.statement.size())
                ++depth;
        } else if (u == QLatin1String("FINSI")) {
            if (depth == 0)
                return;
            --depth;
        } else if (toElse && depth == 0 && u == QLatin1String("SINON")) {
            return;
        }
    }
}

// Consumes statements up to the BOUCLER that matches the current loop, counting nested FAIRE and
// POUR CHAQUE loops. Reaching the end of the text raises error 4002.
void ScriptInterpreter::skipLoop(Frame& f)
{
    int depth = 0;
    while (true) {
        if (!readStatement(f))
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        const QString u = upper(f.statement);
        if (u == QLatin1String("FAIRE") || u.startsWith(QLatin1String("FAIRE ")) || u.startsWith(QLatin1String("POUR CHAQUE ")))
            ++depth;
        else if (u == QLatin1String("BOUCLER")) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

// ---- the stack ----

void ScriptInterpreter::evaluate()
{
    // Applies the highest-priority keyword again and again until only operands remain or the run
    // ends; ties go to the leftmost. Example: in "2 + 3 × 4", × is applied first and leaves 12,
    // then + gives 14.
    while (!m_endRun) {
        int best = -1;
        int bestPriority = 0;
        for (int i = m_base + 1; i < int(m_stack.size()); ++i)
            if (m_stack[size_t(i)].priority > bestPriority) {
                bestPriority = m_stack[size_t(i)].priority;
                best = i;
            }
        if (best < 0)
            return;
        apply(best);
    }
}

ScriptValue ScriptInterpreter::operand(int index)
{
    // The index must lie above the base, inside the stack, and hold an operand rather than a
    // keyword; otherwise error 4008 is raised.
    if (index <= m_base || index >= int(m_stack.size()) || m_stack[size_t(index)].priority > 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    const Token& t = m_stack[size_t(index)];
    if (t.computed)
        return t.value;
    const QString& text = t.text;
    if (text.isEmpty())
        return { vb::Variant(QString()), nullptr };
    // Outside a text context, digits make a number. Inside a text context, such as the arguments
    // of & or GAUCHE, they stay text, so "007" keeps its zeros.
    if (text[0] >= QLatin1Char('0') && text[0] < QLatin1Char(':') && !m_stringContext)
        return { numberToken(text), nullptr };
    if (text[0] == QLatin1Char('"'))
        return { vb::Variant(text.mid(1)), nullptr };
    if (text[0] >= QLatin1Char('0') && text[0] < QLatin1Char(':'))
        return { vb::Variant(text), nullptr };
    return resolveIdentifier(text);
}

// Same as operand, but a list is turned into the name of its recordset.
vb::Variant ScriptInterpreter::value(int index)
{
    const ScriptValue v = operand(index);
    if (v.isList())
        return vb::Variant(v.list->rs ? v.list->rs->Name() : QString());
    return v.value;
}

// The token as written, without resolving names, for variable, block and printer names. A computed
// list gives an empty text.
QString ScriptInterpreter::rawText(int index) const
{
    if (index <= m_base || index >= int(m_stack.size()) || m_stack[size_t(index)].priority > 0)
        throw ScriptError { 4008, QStringLiteral("Opérande manquante.") };
    const Token& t = m_stack[size_t(index)];
    if (t.computed)
        return t.value.isList() ? QString() : t.value.value.toString();
    return t.text.startsWith(QLatin1Char('"')) ? t.text.mid(1) : t.text;
}

void ScriptInterpreter::removeAfter(int index, int count)
{
    const auto first = m_stack.begin() + index + 1;
    // The count is clipped to the tokens that exist after index.
    m_stack.erase(first, first + qMin<qsizetype>(count, qsizetype(m_stack.size()) - index - 1));
}

// The token becomes a computed operand with priority 0, so evaluate no longer picks it.
void ScriptInterpreter::setResult(int index, const ScriptValue& v)
{
    Token& t = m_stack[size_t(index)];
    t.computed = true;
    t.priority = 0;
    t.value = v;
    t.text.clear();
}

// Counts the operands that follow index, up to `most`, stopping at the first keyword.
int ScriptInterpreter::operandCountAfter(int index, int most) const
{
    int n = 0;
    while (n < most && index + 1 + n < int(m_stack.size()) && m_stack[size_t(index + 1 + n)].priority == 0)
        ++n;
    return n;
}

void ScriptInterpreter::apply(int index)
{
    // result leaves a value in the slot `at` and drops the tokens after it. nothing removes the
    // keyword and its operands. arg reads one operand in or out of a text context, and resets the
    // context even when the read throws. binary combines the two neighbours and leaves the answer
    // in the left slot.
    const QString kw = upper(m_stack[size_t(index)].text);
    auto result = [&](int at, const vb::Variant& v, int removeCount) {
        setResult(at, { v, nullptr });
        removeAfter(at, removeCount);
    };
    auto nothing = [&](int count) {
        m_stack.erase(m_stack.begin() + index, m_stack.begin() + qMin<qsizetype>(index + 1 + count, qsizetype(m_stack.size())));
    };
    auto arg = [&](int offset, bool text = false) {
        m_stringContext = text;
        vb::Variant v;
        try {
            v = value(index + offset);
        } catch (...) {
            m_stringContext = false;
            throw;
        }
        m_stringContext = false;
        return v;
    };
    auto binary = [&](auto fn, bool text = false) {
        m_stringContext = text;
        vb::Variant a, b;
        try {
            a = value(index - 1);
            b = value(index + 1);
        } catch (...) {
            m_stringContext = false;
            throw;
        }
        m_stringContext = false;
        result(index - 1, fn(a, b), 2);
    };

    if (kw == QLatin1String("-")) {
        // A minus with no operand on its left is a negation, 0 - x; "- 5" gives -5.
        const bool noLeft = index - 1 <= m_base || m_stack[size_t(index - 1)].priority > 0;
        if (noLeft) {
            result(index, vb::Variant(int16_t(0)) - arg(1), 1);
            return;
        }
        binary([](const vb::Variant& a, const vb::Variant& b) { return a - b; });
    } else if (kw == QLatin1String("+")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return a + b; });
    } else if (kw == QStringLiteral("×")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return a * b; });
    } else if (kw == QLatin1String("/")) {
        binary([](const vb::Variant& a, const vb::Variant& b) {
            // Dividing by zero, Empty or Null gives 0 instead of an error.
            return isZero(b) ? vb::Variant(int16_t(0)) : a / b;
        });
    } else if (kw == QLatin1String("^")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opPow(a, b); });
    } else if (kw == QLatin1String("%")) {
        // A postfix operator on its left operand; only the % token is removed. "50 %" gives 0.5.
        const vb::Variant a = value(index - 1);
        result(index - 1, vb::Variant(a.toDouble() / 100.0), 1);
    } else if (kw == QLatin1String(">")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opGt(a, b); });
    } else if (kw == QLatin1String("<")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opLt(a, b); });
    } else if (kw == QLatin1String(">=")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opGe(a, b); });
    } else if (kw == QLatin1String("<=")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opLe(a, b); });
    } else if (kw == QLatin1String("<>")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opNe(a, b); });
    } else if (kw == QLatin1String("=")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opEq(a, b); });
    } else if (kw == QLatin1String("OU")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opOr(a, b); });
    } else if (kw == QLatin1String("ET")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opAnd(a, b); });
    } else if (kw == QLatin1String("COMME")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::Variant(like(a.toString(), b.toString())); });
    } else if (kw == QLatin1String("&")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::Variant(a.toString() + b.toString()); }, true);
    } else if (kw == QLatin1String(":=")) {
        assign(index);
    } else if (kw == QLatin1String("SIN") || kw == QLatin1String("COS") || kw == QLatin1String("TAN")) {
        // Angles are in degrees. Results are rounded to ten decimals, so SIN 180 gives 0 rather
        // than a tiny remainder, and SIN 30 gives 0.5.
        const double a = arg(1).toDouble() * M_PI / 180.0;
        const double v = kw == QLatin1String("SIN") ? std::sin(a) : kw == QLatin1String("COS") ? std::cos(a) : std::tan(a);
        result(index, vb::Variant(std::round(v * 1e10) / 1e10), 1);
    } else if (kw == QLatin1String("RAC")) {
        const double x = arg(1).toDouble();
        if (x < 0)
            throw vb::RuntimeError(vb::err::InvalidProcedureCall, vb::errorText(vb::err::InvalidProcedureCall));
        result(index, vb::Variant(std::sqrt(x)), 1);
    } else if (kw == QLatin1String("ABS")) {
        const vb::Variant x = arg(1);
        result(index, vb::compare(x, vb::Variant(int16_t(0))) < 0 ? -x : x, 1);
    } else if (kw == QLatin1String("VAL")) {
        result(index, vb::Variant(vb::Val(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("ARRONDI")) {
        const vb::Variant x = arg(1);
        result(index, roundTo(x, int(arg(2).toDouble())), 2);
    } else if (kw == QLatin1String("GAUCHE") || kw == QLatin1String("DROITE")) {
        const QString s = arg(1, true).toString();
        // A negative count reads as 0. MILIEU's start is 1-based and at least 1, so MILIEU
        // "abcdef" 2 3 gives "bcd".
        const int n = qMax(0, int(arg(2, true).toDouble()));
        result(index, vb::Variant(kw == QLatin1String("GAUCHE") ? s.left(n) : s.right(n)), 2);
    } else if (kw == QLatin1String("MILIEU")) {
        const QString s = arg(1, true).toString();
        const int start = qMax(1, int(arg(2, true).toDouble()));
        const int n = qMax(0, int(arg(3, true).toDouble()));
        result(index, vb::Variant(s.mid(start - 1, n)), 3);
    } else if (kw == QLatin1String("MAJUS")) {
        result(index, vb::Variant(vb::UCase(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("MINUS")) {
        result(index, vb::Variant(vb::LCase(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("LNG")) {
        result(index, vb::Variant(int32_t(arg(1, true).toString().size())), 1);
    } else if (kw == QLatin1String("CAR")) {
        const double code = arg(1).toDouble();
        if (code < 0 || code > 255)
            raise(4007, QStringLiteral("Fonction Car() : valeur de 0 à 255 uniquement."));
        result(index, vb::Variant(vb::Chr(int(code))), 1);
    } else if (kw == QLatin1String("DATEADD")) {
        const QString interval = arg(1).toString();
        const double n = arg(2).toDouble();
        const vb::Variant d = arg(3);
        // Gives 0 unless the third operand is a date or a text that reads as one.
        result(index, d.isDate() || (d.isString() && vb::IsDate(d)) ? vb::Variant(vb::DateAdd(interval, n, d.toDate()))
                                                                   : vb::Variant(int16_t(0)),
               3);
    } else if (kw == QLatin1String("DATEDIFF")) {
        const QString interval = arg(1).toString();
        const vb::Variant a = arg(2);
        const vb::Variant b = arg(3);
        // Both operands must be dates or texts that read as dates; otherwise the result is 0.
        const bool dates = (a.isDate() || (a.isString() && vb::IsDate(a))) && (b.isDate() || (b.isString() && vb::IsDate(b)));
        result(index, dates ? vb::Variant(double(vb::DateDiff(interval, a.toDate(), b.toDate()))) : vb::Variant(int16_t(0)), 3);
    } else if (kw == QLatin1String("FORMAT")) {
        const vb::Variant v = arg(1);
        const QString format = arg(2).toString();
        result(index, vb::Variant(FormatValueText(format, v)), 2);
    } else if (kw == QLatin1String("LETTRES") || kw == QLatin1String("LETTRESEURO")) {
        result(index, vb::Variant(AmountInWords(arg(1), kw == QLatin1String("LETTRESEURO"))), 1);
    } else if (kw == QLatin1String("CONVERSIONDEVISE")) {
        // Needs at least four operands, and a fifth is passed when present. Any failure, whether
        // too few operands, a runtime error or no converted amount, shows a message, aborts
        // printing and ends the run. On success all the counted operands are removed.
        const int count = operandCountAfter(index, 7);
        std::optional<vb::Currency> converted;
        QString why;
        if (count >= 4) {
            try {
                converted = link::linkServices().ConvertAmount(arg(1).toCurrency(), arg(2), arg(3).toString(),
                                                               arg(4).toString(), count >= 5 ? arg(5).toString() : QString());
            } catch (const vb::RuntimeError& e) {
                why = e.description();
            }
        }
        if (!converted) {
            core::errorServices().ShowMessage(QStringLiteral("Problème dans les arguments passés en paramètres@"
                                                             "de la fonction ConversionDevise.")
                                                  + (why.isEmpty() ? QString() : QStringLiteral("@") + why),
                                              QStringLiteral("Erreur de script"));
            if (m_engine)
                m_engine->AbortPrinting();
            throw RunEnded {};
        }
        result(index, vb::Variant(*converted), count);
    } else if (kw == QLatin1String("NOMBRE") || kw == QLatin1String("FIN") || kw == QLatin1String("DEBUT")
               || kw == QLatin1String("DÉBUT")) {
        ScriptValue list;
        // A bare name is looked up as a variable and must be a list; any other operand is
        // evaluated and must give a list.
        if (index + 1 < int(m_stack.size()) && !m_stack[size_t(index + 1)].computed && m_stack[size_t(index + 1)].priority == 0) {
            const QString name = m_stack[size_t(index + 1)].text;
            if (!GetVariableValue(name, list))
                raise(4003, QStringLiteral("Variable \"%1\" non définie.").arg(name));
            if (!list.isList())
                raise(4004, QStringLiteral("La variable \"%1\" n'est pas une liste de données.").arg(name));
        } else {
            list = operand(index + 1);
            if (!list.isList())
                raise(4004, QStringLiteral("La variable \"%1\" n'est pas une liste de données.").arg(value(index + 1).toString()));
        }
        std::shared_ptr<dao::Recordset> rs = list.list->rs;
        // A linked variable reads the provider's current recordset instead of its own.
        if (Variable* v = findVariable(m_stack[size_t(index + 1)].text); v && v->linked && m_provider)
            rs = m_provider->GetRcs();
        vb::Variant r;
        if (kw == QLatin1String("NOMBRE")) {
            int32_t count = 0;
            try {
                if (rs && !(rs->BOF() && rs->isEOF())) {
                    // The count is taken on a clone moved to the last row, so the list keeps its
                    // position. An empty list, or any runtime error, gives 0.
                    std::unique_ptr<dao::Recordset> clone = rs->Clone();
                    clone->MoveLast();
                    count = int32_t(clone->RecordCount());
                }
            } catch (const vb::RuntimeError&) {
                count = 0;
            }
            r = vb::Variant(count);
        } else if (kw == QLatin1String("FIN")) {
            r = vb::Variant(!rs || rs->isEOF());
        } else {
            r = vb::Variant(!rs || rs->BOF());
        }
        result(index, r, 1);
    } else if (kw == QLatin1String("CHANGEMENT")) {
        result(index, change(index), 1);
    } else if (kw == QLatin1String("EVAL") || kw == QLatin1String("ÉVAL")) {
        // The text is run as a script one level deeper. The limit of 32 levels stops a text that
        // evaluates itself. An error or an end in the inner run, whose message has already been
        // shown, ends this run too.
        const QString text = arg(1).toString();
        // A text that evaluates itself would never end.
        if (m_level >= 32)
            raise(4001, QStringLiteral("Trop d'évaluations imbriquées."));
        const ScriptValue v = RunScript(SplitScriptLines(text));
        if (m_lastError || m_endRun)
            throw RunEnded {};
        setResult(index, v);
        removeAfter(index, 1);
    } else if (kw == QLatin1String("_")) {
        hostCall(index);
    } else if (kw == QLatin1String("GLOBAL")) {
        // Each raw operand after GLOBAL is defined as a variable, and the whole statement is then
        // dropped.
        for (int i = index + 1; i < int(m_stack.size()); ++i)
            if (m_stack[size_t(i)].priority == 0 && !m_stack[size_t(i)].computed)
                DefineVariable(rawText(i));
        m_stack.resize(size_t(m_base) + 1);
    } else if (kw == QLatin1String("VOIR")) {
        const vb::Variant v = arg(1);
        nothing(1);
        // Skipped in analysis. The second button, Arrêter, ends the run.
        if (!m_analysis
            && core::errorServices().ShowMessage(v.toString(), QStringLiteral("Voir"), QStringLiteral("+-&Continuer;&Arrêter"))
                == 2)
            throw RunEnded {};
    } else if (kw.startsWith(QLatin1String("LIT"))) {
        if (kw == QLatin1String("LIT") || kw == QLatin1String("LITSUPEGAL") || kw == QLatin1String("LITSUPÉGAL")) {
            readKey(index, kw != QLatin1String("LIT"));
            return;
        }
        // A name that is not a variable is ignored silently.
        const QString name = operandCountAfter(index, 1) ? rawText(index + 1) : QString();
        nothing(operandCountAfter(index, 1));
        if (!findVariable(name))
            return;
        if (kw == QLatin1String("LITPREMIER"))
            ListReadFirst(name);
        else if (kw == QLatin1String("LITSUIVANT"))
            ListReadNext(name);
        else if (kw == QLatin1String("LITDERNIER"))
            ListReadLast(name);
        else
            ListReadPrevious(name);
    } else if (kw == QLatin1String("PAGEDEF")) {
        const QString name = rawText(index + 1);
        nothing(1);
        if (m_engine)
            m_engine->SetPageHeader(name);
    } else if (kw == QLatin1String("MODIFBLOC")) {
        const QString block = rawText(index + 1);
        const QString options = operandCountAfter(index, 2) >= 2 ? rawText(index + 2) : QString();
        nothing(operandCountAfter(index, 2));
        if (m_engine)
            m_engine->ModifyBlock(block, options);
    } else if (kw == QLatin1String("EJECTEPAGE")) {
        nothing(0);
        if (!m_analysis && m_engine)
            m_engine->EjectPage(false);
    } else if (kw == QLatin1String("EXECUTE") || kw == QLatin1String("EXÉCUTE")) {
        const QString sql = arg(1).toString();
        nothing(1);
        if (!m_analysis)
            execute(sql);
    } else if (kw == QLatin1String("SELECTIMPRIMANTE")) {
        const QString name = rawText(index + 1);
        nothing(1);
        if (m_engine)
            m_engine->SwitchPrinter(name);
    } else if (kw == QLatin1String("DEMANDER")) {
        demander(index);
    } else if (kw == QLatin1String("IMPRIMER")) {
        const QString name = rawText(index + 1);
        nothing(1);
        // Only the main level may print, so IMPRIMER inside EVAL or a formula aborts printing. The
        // block is printed with the break flags that CHANGEMENT set in this statement: 1 for PAGE,
        // 2 for a changed value.
        if (m_level > 1) {
            core::errorServices().ShowMessage(QStringLiteral("!#Utilisation de l'instruction IMPRIMER interdite dans une formule."));
            if (m_engine)
                m_engine->AbortPrinting();
            throw RunEnded {};
        }
        if (m_engine) {
            m_engine->PrintBlock(name, m_breakFlags);
            if (m_engine->PrintCancelled() || m_engine->stopped())
                throw RunEnded {};
        }
    } else {
        // Not a keyword of the table in use: an operand after all.
        m_stack[size_t(index)].priority = 0;
    }
}

void ScriptInterpreter::assign(int index)
{
    // The left side must be an operand; its raw text names the variable, brackets already removed.
    if (index - 1 <= m_base || m_stack[size_t(index - 1)].priority > 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    const QString name = rawText(index - 1);
    const int count = operandCountAfter(index, 1000);
    if (count == 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    if (count == 1) {
        ScriptValue v = operand(index + 1);
        // A list is copied onto a clone with its own cursor. The clone starts on its source's
        // current row when that row exists and is not being edited.
        if (v.isList() && v.list->rs) {
            auto copy = std::make_shared<ScriptList>();
            copy->rs = std::shared_ptr<dao::Recordset>(v.list->rs->Clone());
            copy->table = v.list->table;
            // The copy starts on the row of its source, then moves on its own.
            if (!v.list->rs->BOF() && !v.list->rs->isEOF() && v.list->rs->EditMode() == dao::dbEditNone)
                copy->rs->setBookmark(v.list->rs->Bookmark());
            v.list = copy;
        }
        // A list assigned at the main level becomes a global variable.
        if (v.isList() && m_level == 1)
            DefineVariable(name);
        SetVariable(name, v, false);
    } else {
        // Several operands left on the right side define a list, built by openList from those
        // tokens.
        std::vector<Token> operands(m_stack.begin() + index + 1, m_stack.begin() + index + 1 + count);
        openList(name, operands);
    }
    // The name, the := and all its operands are removed, so an assignment leaves no value.
    m_stack.erase(m_stack.begin() + index - 1, m_stack.begin() + index + 1 + count);
}

ScriptValue ScriptInterpreter::hostCall(int index)
{
    // Up to six operands. The first is the host function's name, passed in upper case as written
    // unless it was computed; the others are evaluated.
    const int count = operandCountAfter(index, 6);
    std::vector<vb::Variant> args;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            const Token& t = m_stack[size_t(index + 1)];
            args.push_back(t.computed ? t.value.value : vb::Variant(upper(rawText(index + 1))));
        } else {
            args.push_back(value(index + 1 + i));
        }
    }
    vb::Variant answer;
    // Without a host the call gives 0. A cancel during the host call ends the run.
    if (!m_host) {
        answer = vb::Variant(int16_t(0));
    } else {
        answer = m_host->FROMQELIMPR(MsgFunction, args);
        if (m_engine && m_engine->PrintCancelled())
            throw RunEnded {};
    }
    // An empty answer removes the call and its operands, so it leaves no value at all.
    if (answer.isEmpty() || (answer.isString() && answer.stringValue().isEmpty())) {
        m_stack.erase(m_stack.begin() + index, m_stack.begin() + index + 1 + count);
        return {};
    }
    setResult(index, { answer, nullptr });
    removeAfter(index, count);
    return {};
}

// Each CHANGEMENT is keyed by its script (level and text), the start of its statement and its
// token position, and remembers its last value. The first evaluation always reports a change.
// CHANGEMENT PAGE compares a constant 0, so after its first evaluation it reports no change, yet
// it sets break flag 1 each time.
vb::Variant ScriptInterpreter::change(int index)
{
    const Token& t = m_stack[size_t(index + 1 < int(m_stack.size()) ? index + 1 : index)];
    const bool page = index + 1 < int(m_stack.size()) && !t.computed && t.priority == 0
        && upper(t.text) == QLatin1String("PAGE");
    const vb::Variant v = page ? vb::Variant(int16_t(0)) : value(index + 1);
    const QString script = QString::number(m_frame ? m_frame->level : 0) + QLatin1Char(':') + (m_frame ? m_frame->text : QString());
    const int statement = m_frame ? m_frame->statementStart : 0;
    const int position = m_stack[size_t(index)].position;
    int row = -1;
    for (size_t i = 0; i < m_changes.size(); ++i)
        if (m_changes[i].statement == statement && m_changes[i].token == position && m_changes[i].script == script) {
            row = int(i);
            break;
        }
    bool changed = true;
    if (row >= 0) {
        changed = !sameValue(m_changes[size_t(row)].value, v);
        // When a value changes, every entry recorded after the last one of the same statement is
        // dropped. Example: with entries A then B, a change of A forgets B, so B reports a change
        // on its next evaluation.
        if (!page && changed) {
            size_t last = size_t(row);
            for (size_t i = 0; i < m_changes.size(); ++i)
                if (m_changes[i].statement == statement && m_changes[i].script == script)
                    last = i;
            m_changes.resize(last + 1);
        }
    }
    if (page)
        m_breakFlags |= 1;
    else if (changed)
        m_breakFlags |= 2;
    if (changed) {
        if (row >= 0)
            m_changes[size_t(row)].value = v;
        else
            m_changes.push_back({ script, statement, position, v });
    }
    return vb::Variant(changed);
}

void ScriptInterpreter::demander(int index)
{
    // DEMANDER is refused outside a FORM block: a message is shown, printing aborts and the run
    // ends.
    if (!m_inForm) {
        core::errorServices().ShowMessage(QStringLiteral("!#L'utilisation de l'instruction DEMANDER n'est possible que@"
                                                         "dans la déclaration d'un bloc FORM - FINFORM."));
        if (m_engine)
            m_engine->AbortPrinting();
        throw RunEnded {};
    }
    const int count = operandCountAfter(index, 5);
    EditionPrompt p;
    // The operands fill label, name, type, default value and extra in that order, and missing ones
    // stay empty.
    QString* rows[] = { &p.label, &p.name, &p.type, &p.defaultValue, &p.extra };
    for (int i = 0; i < count; ++i) {
        const Token& t = m_stack[size_t(index + 1 + i)];
        *rows[i] = t.computed ? t.value.value.toString() : rawText(index + 1 + i);
    }
    m_stack.erase(m_stack.begin() + index, m_stack.begin() + index + 1 + count);
    // A name starting with '_' is resolved by the host. The name keeps its last two characters,
    // and the host's answer "type;default;extra" replaces those fields; any further ';' stay in
    // the extra.
    if (p.name.startsWith(QLatin1Char('_')) && m_host) {
        const QString item = p.name;
        p.name = item.right(2);
        std::vector<vb::Variant> args { vb::Variant(p.label), vb::Variant(p.name), vb::Variant(p.type),
                                        vb::Variant(p.defaultValue), vb::Variant(p.extra) };
        const QString answer = m_host->FROMQELIMPR(MsgPrompt, args).toString();
        const QStringList parts = answer.split(QLatin1Char(';'));
        p.type = parts.value(0).trimmed();
        p.defaultValue = parts.value(1).trimmed();
        p.extra = parts.size() > 2 ? answer.section(QLatin1Char(';'), 2).trimmed() : QString();
    }
    m_prompts.push_back(p);
}

void ScriptInterpreter::finForm()
{
    m_inForm = false;
    // Prompts are shown only outside analysis, when no page layout is already loaded and at least
    // one prompt exists. The defaults, without a leading quote, are the initial answers, and a
    // refusal aborts printing and ends the run.
    if (!m_analysis && !m_request.MiseEnPageChargee && !m_prompts.empty()) {
        for (EditionPrompt& p : m_prompts) {
            if (p.defaultValue.startsWith(QLatin1Char('"')))
                p.defaultValue = p.defaultValue.mid(1);
            p.answer = p.defaultValue;
        }
        if (askParameters && !askParameters(m_prompts)) {
            if (m_engine)
                m_engine->AbortPrinting();
            throw RunEnded {};
        }
    } else {
        for (EditionPrompt& p : m_prompts)
            p.answer = p.defaultValue.startsWith(QLatin1Char('"')) ? p.defaultValue.mid(1) : p.defaultValue;
    }
    // Each prompt defines a variable from its answer: a number through Val when its type starts
    // with NUM or is "1", a text otherwise.
    for (const EditionPrompt& p : m_prompts) {
        const QString type = upper(p.type.trimmed());
        const bool numeric = type.startsWith(QLatin1String("NUM")) || type == QLatin1String("1");
        DefineVariable(p.name, ScriptValue { numeric ? vb::Variant(vb::Val(p.answer)) : vb::Variant(p.answer), nullptr });
    }
}

void ScriptInterpreter::execute(const QString& sql)
{
    // One action statement on rows, translated as any statement of the dialect and undone as a
    // whole when it fails: never a definition, never a second statement.
    const QString text = sql.trimmed();
    bool inQuote = false;
    QChar quote;
    // A ';' outside quotes, of either kind, means a second statement and is refused.
    for (const QChar c : text) {
        if (inQuote) {
            if (c == quote)
                inQuote = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inQuote = true;
            quote = c;
        } else if (c == QLatin1Char(';')) {
            raise(3142, QStringLiteral("Une seule instruction SQL peut être exécutée : ") + text);
        }
    }
    // The first word must be UPDATE, INSERT or DELETE, in any case. An open company database is
    // required.
    const QString first = upper(text.section(QLatin1Char(' '), 0, 0));
    if (first != QLatin1String("UPDATE") && first != QLatin1String("INSERT") && first != QLatin1String("DELETE"))
        raise(3129, QStringLiteral("Seules les instructions UPDATE, INSERT et DELETE peuvent être exécutées : ") + text);
    std::shared_ptr<dao::Database> db = database();
    if (!db)
        raise(3420, QStringLiteral("Aucune société n'est ouverte."));
    dao::Workspace& ws = db->workspace();
    // The statement runs with dbFailOnError inside its own transaction. Any failure rolls back and
    // is rethrown to RunScript.
    ws.BeginTrans();
    try {
        db->Execute(text, dao::dbFailOnError);
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

// ---- the run's seam ----

void ScriptInterpreter::prepareCopy(const EditionRequest& request, bool keepVariables)
{
    // Prepares the interpreter for formulas of a run: it keeps the request, takes the global
    // report engine, and takes the host and current list from the request. It resets the keyword
    // table (keeping variables when asked) and defines the system variables.
    m_request = request;
    // Formulas of a run without script reach the run's host and list too.
    m_engine = &reportEngine();
    m_host = request.FParent;
    m_provider = dynamic_cast<CurrentListProvider*>(request.ListeCourante);
    ScriptKeywordTable(QString(), keepVariables);
    DefineSystemVariables(request);
}

// Runs the main script at level 0, so RunScript resets the end flag and the last error. The answer
// is true when the run must stop: after an error, an end of run, or a stop of the engine.
bool ScriptInterpreter::run(ReportEngine& engine, const QString& script)
{
    m_engine = &engine;
    m_analysis = engine.analysis;
    m_host = engine.request().FParent;
    m_provider = dynamic_cast<CurrentListProvider*>(engine.request().ListeCourante);
    m_level = 0;
    RunScript(SplitScriptLines(script));
    return m_lastError.has_value() || m_endRun || engine.stopped();
}

vb::Variant ScriptInterpreter::evaluateFormula(const QString& formula, bool* error)
{
    // The outer error is kept so that only a new error counts as a failure of this formula.
    const std::optional<ScriptError> outerError = m_lastError;
    const bool outerEnd = m_endRun;
    // A formula always runs below the main level: it may not print blocks, even when the run
    // has no script.
    const bool alone = m_level == 0;
    if (alone) {
        m_lastError.reset();
        m_endRun = false;
        m_level = 1;
    }
    // RunScript does not clear the last error below level 0, so comparing it with the saved one
    // tells whether this formula raised one.
    const ScriptValue v = RunScript(SplitScriptLines(formula));
    *error = m_lastError.has_value() && m_lastError != outerError;
    if (alone) {
        m_level = 0;
        m_endRun = outerEnd;
    }
    return v.value;
}

// A single interpreter for the whole process, created on first use.
ScriptInterpreter& scriptInterpreter()
{
    static ScriptInterpreter interpreter;
    return interpreter;
}

} // namespace fo::report
