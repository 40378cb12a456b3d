// The script language: text preparation, reading and tokenising statements, conditions, loops
// and the run of a copy; the evaluation of the token stack is in ScriptEvaluation.cpp.
#include "report/script/ScriptInterpreter.h"

#include "core/errors/ErrorServices.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Strings.h"
#include "report/script/AmountInWords.h"
#include "report/script/FormatValue.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"

#include <QRegularExpression>
#include <cmath>

namespace fo::report {

namespace {

// The order of these characters matters: tokenize uses index + 1, so 1 is a quote, 2 an opening
// bracket, 3 to 6 are space, comma and the two parentheses that only end a token, and every later
// character is an operator emitted as its own token.
const QString Separators = QStringLiteral("\"[ ,()<>=+-×/&%_^");
// Added to m_depth at each "(" and removed at each ")", then added to keyword priorities, so an
// operator inside parentheses gets a higher priority than the same operator outside them.
constexpr int DepthStep = 403;

QString upperText(const QString& text) { return vb::UCase(text); }

// Only ASCII letters, digits, "_" and "." count, so an accented letter acts as a word boundary,
// and FindScriptWord rejects a word that starts with one.
bool identifierChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Position of the first ":" of the text preceded by an even number of double quotes, or -1.
qsizetype statementColon(const QString& text)
{
    // A colon inside a quoted text is passed over, so in `A = "x:y" : B = 2` the colon returned is
    // the one after the closing quote.
    int quotes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"'))
            ++quotes;
        else if (text[i] == QLatin1Char(':') && quotes % 2 == 0)
            return i;
    }
    return -1;
}

// Words that tokenize hands to statementWord; meeting one ends the token scan of the statement.
const QStringList StatementWords = { QStringLiteral("SINON"), QStringLiteral("FINSI"), QStringLiteral("FORM"),
                                     QStringLiteral("FINFORM"), QStringLiteral("FAIRE"), QStringLiteral("POUR"),
                                     QStringLiteral("BOUCLER"), QStringLiteral("ARRETER"), QStringLiteral("ARRÊTER") };

} // namespace

void CurrentListProvider::MoveFirst()
{
    // A null recordset is left alone, and an empty one (BOF and EOF both true) is never moved.
    if (auto rs = GetRcs(); rs && !(rs->BOF() && rs->isEOF()))
        rs->MoveFirst();
}
void CurrentListProvider::MoveNext()
{
    // Moving stops at the end instead of stepping past EOF; MovePrevious below stops at BOF the
    // same way.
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

ScriptInterpreter::ScriptInterpreter()
    : m_keywords(BuiltInKeywords())
{
    // Slot 0 of the stack is never used, so token indexes start at 1 like statement positions.
    m_stack.resize(1);
}

ScriptInterpreter::~ScriptInterpreter() = default;

const QString& ScriptInterpreter::BuiltInKeywords()
{
    // Each keyword is framed by spaces, and keywordPriority takes the offset of " WORD " plus one,
    // so a keyword's priority number grows with its place in this text; moving a word changes its
    // precedence.
    static const QString keywords = QStringLiteral(
        " GLOBAL VOIR LITSUIVANT LITPRECEDENT LITPRÉCÉDENT LITPREMIER LITDERNIER LITSUPEGAL LITSUPÉGAL LIT COMME PAGEDEF"
        " MODIFBLOC EJECTEPAGE EXECUTE EXÉCUTE SELECTIMPRIMANTE DEMANDER"
        " := OU ET > < >= <= <> = & + - × / % ^ SIN COS TAN RAC ABS"
        " GAUCHE DROITE MILIEU MINUS MAJUS CAR LNG CONVERSIONDEVISE LETTRESEURO LETTRES VAL ARRONDI DATEADD DATEDIFF "
        " NOMBRE FIN DEBUT DÉBUT FORMAT CHANGEMENT IMPRIMER EVAL ÉVAL _ ");
    return keywords;
}

QString ScriptInterpreter::SplitScriptLines(const QString& script)
{
    QString text = script;
    // Every line end becomes a lone CR, and tabs become five spaces, before lines are split.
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
        // An apostrophe outside quotes starts a comment; with an odd quote count it is part of a
        // text.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == QLatin1Char('"'))
                ++quotes;
            else if (line[i] == QLatin1Char('\'') && quotes % 2 == 0) {
                line = line.left(i);
                break;
            }
        }
        const QString trimmed = line.trimmed();
        // A line whose first unquoted colon is its last character is a label and is dropped, e.g.
        // `Suite:`; `A = 1 : B = 2` is kept because its colon is not last.
        if (trimmed.endsWith(QLatin1Char(':')) && statementColon(trimmed) == trimmed.size() - 1)
            continue; // a label
        // Only a blank first line is dropped; later blank lines stay, and readStatement skips them
        // as empty statements.
        if (n == 0 && trimmed.isEmpty())
            continue;
        kept << line;
    }
    text = kept.join(QLatin1Char('\r'));
    // Leading and trailing CRs and spaces are stripped from the whole text.
    while (text.startsWith(QLatin1Char('\r')) || (!text.isEmpty() && text[0].isSpace()))
        text = text.mid(1);
    while (text.endsWith(QLatin1Char('\r')) || (!text.isEmpty() && text.back().isSpace()))
        text.chop(1);
    return text;
}

int ScriptInterpreter::FindScriptWord(const QString& text, const QString& word, int start, bool outsideParentheses)
{
    // Returns 0 for an empty word or for one starting with a non-identifier character, so symbol
    // operators are never looked up this way.
    if (word.isEmpty() || !identifierChar(word[0]))
        return 0;
    const QString t = upperText(text);
    const QString w = upperText(word);
    qsizetype at = qMax(0, start);
    while ((at = t.indexOf(w, at)) >= 0) {
        // Whole-word test, without regard to case: for "ALORS", "XALORS" and "ALORSX" do not
        // match, and FindScriptWord("SI A ALORS B", "ALORS") gives 6.
        const bool before = at == 0 || !identifierChar(t[at - 1]);
        const qsizetype end = at + w.size();
        const bool after = end >= t.size() || !identifierChar(t[end]);
        if (before && after) {
            if (!outsideParentheses)
                return int(at + 1);
            const QString head = t.left(at);
            // At top level, the parentheses before the match balance; the counts also include any
            // parentheses inside quotes.
            if (head.count(QLatin1Char('(')) == head.count(QLatin1Char(')')))
                return int(at + 1);
        }
        ++at;
    }
    return 0;
}

QString ScriptInterpreter::ScriptOriginTag(const QString& line, bool anywhere)
{
    // The search runs on the upper-cased text, but the tag is cut from the original line, so it
    // keeps its case: `<Origine Clients>` gives "Clients".
    const QString u = upperText(line);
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
        // Unless anywhere is set, an apostrophe before "<" means the tag is commented out.
        if (!anywhere && line.left(lt).contains(QLatin1Char('\'')))
            return {};
        // Only blanks may stand between "<" and ORIGINE; otherwise the search goes on from the
        // next "<". The offset 7 is the length of "ORIGINE".
        if (u.mid(lt + 1, origin - lt - 1).trimmed().isEmpty())
            return line.mid(origin + 7, gt - origin - 7).trimmed();
    }
}

QString ScriptInterpreter::FindScriptOriginTag(const QString& script, bool anywhere)
{
    QString text = script;
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    for (const QString& line : text.split(QLatin1Char('\r'))) {
        // Returns the first non-empty tag, line by line.
        const QString tag = ScriptOriginTag(line.trimmed(), anywhere);
        if (!tag.isEmpty())
            return tag;
    }
    return {};
}

void ScriptInterpreter::ScriptKeywordTable(const QString& keywords, bool keepVariables)
{
    // A full reset replaces the keyword table (built-ins when empty) and clears the level, the
    // variables and the required sort; with keepVariables these survive from one copy to the next.
    if (!keepVariables) {
        m_keywords = keywords.isEmpty() ? BuiltInKeywords() : keywords;
        m_level = 0;
        ResetGlobalVariables();
        m_locals.clear();
        m_levelMarks.clear();
        m_requiredSort.clear();
    }
    // Loops, change rows and the token stack are always cleared, even when variables are kept.
    m_loops.clear();
    m_changes.clear();
    m_stack.resize(1);
    m_base = 0;
}

[[noreturn]] void ScriptInterpreter::raise(int number, const QString& text) { throw ScriptError { number, text }; }

int ScriptInterpreter::keywordPriority(const QString& u) const
{
    // A text that is not a keyword gives indexOf -1, so priority 0, which marks an operand.
    return int(m_keywords.indexOf(QLatin1Char(' ') + u + QLatin1Char(' '))) + 1;
}

ScriptValue ScriptInterpreter::RunScript(const QString& script)
{
    // Only the outermost run clears the end flag and the last error; a nested run leaves them as
    // they are, so an inner error is still visible to the outer caller.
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
    // The new level's tokens sit above the caller's: m_base is the caller's current stack top, and
    // everything above it belongs to this run.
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
            // The slot just above the base holds a statement's value, so the run returns the value
            // of its last statement.
            result = int(m_stack.size()) - 1 > m_base ? operand(m_base + 1) : ScriptValue {};
            m_stack.resize(size_t(m_base) + 1);
            // Outside analysis, a stopped engine or a cancelled print ends the run after the
            // current statement.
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
    if (error) {
        // The message carries the error text and the statement that raised it.
        core::errorServices().ShowMessage(QStringLiteral("!#") + error->text + QStringLiteral("@Problème ligne :")
                                              + QStringLiteral("@ ") + f.statement,
                                          QStringLiteral("Erreur"));
        m_lastError = error;
        result = {};
    }
    // Restores the caller's state in reverse: tokens above the base, loops opened at this level,
    // this level's locals, its level mark, then the saved flags and depth.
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
    // A list never leaves a run as a list: it becomes its recordset's name, or an empty text when
    // it has no recordset.
    if (result.isList() && !error)
        result = ScriptValue { vb::Variant(result.list->rs ? result.list->rs->Name() : QString()), nullptr };
    return result;
}

bool ScriptInterpreter::readStatement(Frame& f)
{
    while (f.pos < f.text.size()) {
        qsizetype end = f.text.indexOf(QLatin1Char('\r'), f.pos);
        if (end < 0)
            end = f.text.size();
        const QString line = f.text.mid(f.pos, end - f.pos);
        const qsizetype colon = statementColon(line);
        // statementStart records where the line containing the statement begins, before pos moves
        // past it.
        f.statementStart = f.pos;
        if (colon >= 0) {
            f.statement = line.left(colon).trimmed();
            // With a colon, pos moves just past it and the rest of the line is read as the next
            // statement.
            f.pos += int(colon) + 1;
        } else {
            f.statement = line.trimmed();
            f.pos = int(end) + 1;
        }
        // Empty statements and origin-tag statements are skipped, not run.
        if (f.statement.isEmpty() || !ScriptOriginTag(f.statement).isEmpty())
            continue;
        return true;
    }
    // At the end of the text pos is clamped to its size, so later reads also return false.
    f.pos = int(f.text.size());
    return false;
}

void ScriptInterpreter::runStatement(Frame& f)
{
    m_stack.resize(size_t(m_base) + 1);
    // Depth, the condition mode and the break flags belong to a single statement.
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

void ScriptInterpreter::tokenize(Frame& f, const QString& s, int from, int to)
{
    QString token;
    int tokenStart = from;
    int elseFrom = -1;
    int i = from;
    // Emits the token read; false when the statement is over.
    auto flush = [&](int at) -> bool {
        // A quoted token keeps its spaces; any other token is trimmed.
        QString t = token;
        token.clear();
        if (!t.startsWith(QLatin1Char('"')))
            t = t.trimmed();
        if (t.isEmpty())
            return true;
        const QChar first = t[0];
        // A token starting with a digit is a number operand with priority 0.
        if (first >= QLatin1Char('0') && first < QLatin1Char(':')) {
            push(t, 0, tokenStart);
            return true;
        }
        if (t.size() >= 2 && first != QLatin1Char('"')) {
            const QString u = upperText(t);
            // SI leaves no token; it only switches on condition mode so that "=" compares.
            if (u == QLatin1String("SI")) {
                m_inCondition = true;
                return true;
            }
            // These filler words are dropped.
            if (u == QLatin1String("SUR") || u == QLatin1String("DE") || u == QLatin1String("DU"))
                return true;
            if (u == QLatin1String("ALORS")) {
                // The condition tokens read so far are evaluated, and a non-zero value above the
                // base makes it true.
                evaluate();
                const bool truth = int(m_stack.size()) - 1 > m_base && !isZero(value(m_base + 1));
                m_stack.resize(size_t(m_base) + 1);
                m_inCondition = false;
                // Nothing after ALORS is the block form: a false condition skips to the matching
                // SINON or FINSI, and the statement ends.
                if (s.mid(at, to - at).trimmed().isEmpty()) {
                    if (!truth && !m_analysis)
                        skipIf(f, true);
                    return false;
                }
                // Inline form: SINON is looked for only at top level after ALORS. A true condition
                // scans only up to SINON; a false one jumps past it (5 is its length), or ends the
                // statement when there is none. For `SI X > 0 ALORS A = 1 SINON A = 2` with X = 0,
                // only `A = 2` is tokenized.
                const int elseAt = FindScriptWord(s, QStringLiteral("SINON"), at, true) - 1;
                if (truth || m_analysis) {
                    if (elseAt >= 0 && elseAt < to) {
                        // Analysis runs both branches: the THEN part now, and the ELSE part from
                        // elseFrom after it.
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
                // Hands over the text after the word; the statement's remaining tokens are not
                // read.
                statementWord(f, u, s, at);
                return false;
            }
        }
        // The first "=" of a statement outside a condition is an assignment; it then turns on
        // condition mode, so a later "=" in the same statement compares.
        if (t == QLatin1String("=") && !m_inCondition) {
            t = QStringLiteral(":=");
            m_inCondition = true;
        }
        const int priority = keywordPriority(upperText(t));
        // Keywords get their table priority plus the current parenthesis depth; other tokens stay
        // at 0.
        push(t, priority > 0 ? priority + m_depth : 0, tokenStart);
        return true;
    };
    while (i < to) {
        const QChar c = s[i];
        const int k = int(Separators.indexOf(c)) + 1;
        if (token.isEmpty())
            tokenStart = i;
        if (k == 0) {
            token += c;
            ++i;
        } else if (k == 1) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
            if (close >= 0 && close < to) {
                // The token keeps its opening quote, which marks it as a text; the closing quote
                // is dropped.
                token += s.mid(i, close - i);
                i = int(close) + 1;
            } else {
                // An unclosed quote is an ordinary character of a text.
                token += token.isEmpty() ? QStringLiteral("\"\"") : QString(c);
                ++i;
            }
        } else if (k == 2) {
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close >= 0 && close < to) {
                // Bracketed text becomes the token without its brackets, so a name may hold spaces
                // or operator characters, e.g. `[Nom client]`.
                token += s.mid(i + 1, close - i - 1);
                i = int(close) + 1;
            } else {
                token += c;
                ++i;
            }
        } else if (k <= 6) {
            const int at = i;
            ++i;
            // The pending token is emitted before the depth changes, so a function name before "("
            // keeps the outer depth and the last token before ")" keeps the inner one.
            if (!flush(at + 1))
                return;
            if (c == QLatin1Char('('))
                m_depth += DepthStep;
            else if (c == QLatin1Char(')'))
                m_depth -= DepthStep;
        } else {
            if (!flush(i))
                return;
            // The two-character operators >=, <= and <> are read whole; every other operator is
            // one character, so `A>=B` gives A, >=, B.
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
    // The last token; a statement ended early by flush stops here.
    if (!flush(to))
        return;
    if (elseFrom >= 0) {
        // In analysis the THEN part is evaluated and cleared before the ELSE part is tokenized.
        evaluate();
        m_stack.resize(size_t(m_base) + 1);
        m_inCondition = false;
        tokenize(f, s, elseFrom, int(s.size()));
    }
}

void ScriptInterpreter::statementWord(Frame& f, const QString& word, const QString& statement, int position)
{
    const QString whole = upperText(statement.trimmed());
    if (word == QLatin1String("SINON")) {
        // SINON reached while running a block THEN branch skips to the matching FINSI.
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
        // Only `POUR CHAQUE <list>` is accepted; the variable must already exist and hold a list.
        if (upperText(rest).startsWith(QLatin1String("CHAQUE ")))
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
        // When ListReadFirst returns true, the body is skipped up to its BOUCLER and the loop
        // closed without running.
        if (ListReadFirst(rest) && !m_analysis) {
            skipLoop(f);
            closeLoop();
        }
    } else if (word == QLatin1String("BOUCLER")) {
        // BOUCLER must stand alone and close a loop opened at the same run level, so loops never
        // cross RunScript levels.
        if (whole != QLatin1String("BOUCLER") || m_loops.empty() || m_loops.back().level != f.level)
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        const Loop& loop = m_loops.back();
        // Analysis runs each body once.
        if (m_analysis) {
            closeLoop();
        } else if (!loop.list.isEmpty()) {
            if (ListReadNext(loop.list))
                closeLoop();
            else
                f.pos = loop.bodyStart;
        } else {
            // A FAIRE loop always jumps back, until ARRETER or the end of the run.
            f.pos = loop.bodyStart;
        }
    } else { // ARRETER
        // ARRETER is ignored in analysis, since there each body already runs only once.
        if (m_analysis)
            return;
        if (m_loops.empty() || m_loops.back().level != f.level)
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        skipLoop(f);
        closeLoop();
    }
}

void ScriptInterpreter::openLoop(Frame& f, const QString& list)
{
    // A loop that cannot be opened would run its body once and lose its BOUCLER: an error.
    if (int(m_loops.size()) >= LoopCapacity)
        raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte : plus de %1 boucles imbriquées.")
                        .arg(LoopCapacity));
    Loop loop;
    // The body starts at the statement after FAIRE or POUR, which is where BOUCLER sends pos back.
    loop.bodyStart = f.pos;
    loop.list = list;
    loop.level = f.level;
    // Change rows added inside the loop are dropped when it closes.
    loop.changeCount = int(m_changes.size());
    if (m_engine)
        loop.pageState = std::make_shared<ReportEngine::LoopMark>(m_engine->BeginLoop());
    m_loops.push_back(std::move(loop));
}

void ScriptInterpreter::closeLoop()
{
    // The loop is copied before the pop because its fields are still needed.
    Loop loop = m_loops.back();
    m_loops.pop_back();
    if (int(m_changes.size()) > loop.changeCount)
        m_changes.resize(size_t(loop.changeCount));
    if (m_engine && loop.pageState)
        m_engine->EndLoop(*std::static_pointer_cast<ReportEngine::LoopMark>(loop.pageState));
}

void ScriptInterpreter::skipIf(Frame& f, bool toElse)
{
    int depth = 0;
    while (true) {
        // Reaching the end of the text without a FINSI raises error 4000.
        if (!readStatement(f))
            raise(4000, QStringLiteral("Structure \"Si..Alors..Sinon..\" incorrecte."));
        const QString u = upperText(f.statement);
        if (u.startsWith(QLatin1String("SI "))) {
            const int at = FindScriptWord(f.statement, QStringLiteral("ALORS"), 0, true);
            // Only an IF ending in ALORS (5 letters) opens a nested block; an inline IF has no
            // FINSI and is not counted.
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

void ScriptInterpreter::skipLoop(Frame& f)
{
    int depth = 0;
    while (true) {
        if (!readStatement(f))
            raise(4002, QStringLiteral("Structure \"Faire/Pour chaque...Boucler\" incorrecte."));
        const QString u = upperText(f.statement);
        // Nested FAIRE and POUR CHAQUE statements raise the depth, so ARRETER and a skipped POUR
        // stop at their own BOUCLER.
        if (u == QLatin1String("FAIRE") || u.startsWith(QLatin1String("FAIRE ")) || u.startsWith(QLatin1String("POUR CHAQUE ")))
            ++depth;
        else if (u == QLatin1String("BOUCLER")) {
            if (depth == 0)
                return;
            --depth;
        }
    }
}

// ---- the run's seam ----

void ScriptInterpreter::prepareCopy(const EditionRequest& request, bool keepVariables)
{
    m_request = request;
    // Formulas of a run without script reach the run's host and list too.
    m_engine = &reportEngine();
    m_host = request.FParent;
    // The provider is null when the request's list is not a CurrentListProvider.
    m_provider = dynamic_cast<CurrentListProvider*>(request.ListeCourante);
    // The table is reset before the system variables are defined.
    ScriptKeywordTable(QString(), keepVariables);
    DefineSystemVariables(request);
}

bool ScriptInterpreter::run(ReportEngine& engine, const QString& script)
{
    m_engine = &engine;
    m_analysis = engine.analysis;
    m_host = engine.request().FParent;
    m_provider = dynamic_cast<CurrentListProvider*>(engine.request().ListeCourante);
    // Level 0 makes RunScript treat this as the outermost run and clear the previous error and end
    // flag.
    m_level = 0;
    RunScript(SplitScriptLines(script));
    // True when the run failed, was ended or was stopped.
    return m_lastError.has_value() || m_endRun || engine.stopped();
}

vb::Variant ScriptInterpreter::evaluateFormula(const QString& formula, bool* error)
{
    // Saved so that an error already pending is not counted against the formula.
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
    const ScriptValue v = RunScript(SplitScriptLines(formula));
    *error = m_lastError.has_value() && m_lastError != outerError;
    if (alone) {
        m_level = 0;
        m_endRun = outerEnd;
    }
    return v.value;
}

ScriptInterpreter& scriptInterpreter()
{
    // A single interpreter for the program, created on the first call.
    static ScriptInterpreter interpreter;
    return interpreter;
}

} // namespace fo::report
