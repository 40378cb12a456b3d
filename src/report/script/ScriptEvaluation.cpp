// The token stack of a statement reduced by priorities: operators, functions, assignments and
// list openings, host calls, breaks, prompts and the statements the evaluator applies.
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
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fo::report {

namespace {

QString upper(const QString& text) { return vb::UCase(text); }

// When either side is Null or Empty, only the types are compared: Null equals Null and Empty
// equals Empty, but Null never equals 0. Otherwise vb::compare decides, and a pair it cannot
// compare counts as different.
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

// Turns the pattern into a regular expression one character at a time: ? is any one character, *
// any run, # one digit, and every other character is escaped, so "[" or "." is literal. The match
// is anchored at both ends and case-sensitive, and * spans line breaks. Example: "A?C*" matches
// "ABCD" but not "XABC".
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
    return QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

// Half away from zero; amounts stay exact.
// A count or a position typed in a script, held to what an int can take: a larger one means
// "all of it", never an undefined conversion.
int clampedInt(double value)
{
    // NaN has no int value, so it becomes 0; infinities clamp like any other out-of-range value.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Currency rounded to 0–3 decimals stays in integers: the raw value counts ten-thousandths and
// step is 10^(4-decimals). Example: raw 12345 (1.2345) to 2 decimals gives step 100,
// (12345+50)/100*100 = 12300, which is 1.23. Raw -12350 gives -((12350+50)/100*100) = -12400,
// which is -1.24. Other values go through double. Negative decimals round to tens, hundreds and so
// on: 1234 to -2 decimals gives 12.34, then 12, then 1200.
vb::Variant roundTo(const vb::Variant& x, int decimals)
{
    // A double holds no digit past the 16th; below 10^-308 every value rounds to 0.
    if (decimals > 16)
        return vb::Variant(x.toDouble());
    decimals = std::max(decimals, -308);
    if (x.type() == vb::VarType::Currency && decimals >= 0 && decimals < 4) {
        int64_t step = 1;
        for (int i = decimals; i < 4; ++i)
            step *= 10;
        const int64_t raw = x.currencyValue().raw();
        const int64_t half = step / 2;
        const int64_t rounded = raw >= 0 ? (raw + half) / step * step : -((-raw + half) / step * step);
        return vb::Variant(vb::Currency::fromRaw(rounded));
    }
    const double scale = std::pow(10.0, decimals);
    const double v = x.toDouble() * scale;
    // The 1e-9 nudge away from zero undoes binary error: 2.675*100 is 267.49999…, which becomes
    // 267.500000001 and rounds to 268.
    const double r = std::round(v + (v >= 0 ? 1e-9 : -1e-9));
    return vb::Variant(r / scale);
}

// A literal with a dot is always a double. Otherwise a whole value within int32 range becomes a
// 32-bit integer and a larger one a double. Examples: "12" gives int32 12, "3000000000" a double,
// "1.0" a double.
vb::Variant numberToken(const QString& text)
{
    if (text.contains(QLatin1Char('.')))
        return vb::Variant(vb::Val(text));
    const double v = vb::Val(text);
    if (v >= -2147483648.0 && v <= 2147483647.0 && v == std::floor(v))
        return vb::Variant(int32_t(v));
    return vb::Variant(v);
}

} // namespace

// Empty and Null count as zero. A value vb::compare cannot set against 0 counts as non-zero rather
// than raising.
bool ScriptInterpreter::isZero(const vb::Variant& v)
{
    if (v.isEmpty() || v.isNull())
        return true;
    try {
        return vb::compare(v, vb::Variant(int16_t(0))) == 0;
    } catch (const vb::RuntimeError&) {
        return false;
    }
}

// ---- the stack ----

void ScriptInterpreter::evaluate()
{
    // Each pass applies the highest-priority token of the current statement, and the strict >
    // gives ties to the leftmost token. The loop ends when only operands (priority 0) remain or
    // the run has ended. Every branch of apply must lower the token's priority or remove it, or
    // this loop never ends.
    while (!m_endRun) {
        int best = -1;
        int bestPriority = 0;
        // Tokens at or below m_base belong to an enclosing statement and are never touched here.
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

// A token with positive priority, or one outside the current statement, is no operand and raises
// 4008. A computed token returns its stored value. Raw text is read in order: a digit-led text is
// a number unless m_stringContext is set, in which case it stays text so "007" keeps its zeros. A
// leading " marks a literal whose value is everything after that quote. Any other text is resolved
// as an identifier.
ScriptValue ScriptInterpreter::operand(int index)
{
    if (index <= m_base || index >= int(m_stack.size()) || m_stack[size_t(index)].priority > 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    const Token& t = m_stack[size_t(index)];
    if (t.computed)
        return t.value;
    const QString& text = t.text;
    if (text.isEmpty())
        return { vb::Variant(QString()), nullptr };
    if (text[0] >= QLatin1Char('0') && text[0] < QLatin1Char(':') && !m_stringContext)
        return { numberToken(text), nullptr };
    if (text[0] == QLatin1Char('"'))
        return { vb::Variant(text.mid(1)), nullptr };
    if (text[0] >= QLatin1Char('0') && text[0] < QLatin1Char(':'))
        return { vb::Variant(text), nullptr };
    return resolveIdentifier(text);
}

// A list yields the name of its recordset (empty when it has none), so a list can be printed or
// compared as text.
vb::Variant ScriptInterpreter::value(int index)
{
    const ScriptValue v = operand(index);
    if (v.isList())
        return vb::Variant(v.list->rs ? v.list->rs->Name() : QString());
    return v.value;
}

// Gives the token as written, with no evaluation, for names of variables, blocks and printers. A
// literal loses its opening quote, and a computed list gives an empty text.
QString ScriptInterpreter::rawText(int index) const
{
    if (index <= m_base || index >= int(m_stack.size()) || m_stack[size_t(index)].priority > 0)
        throw ScriptError { 4008, QStringLiteral("Opérande manquante.") };
    const Token& t = m_stack[size_t(index)];
    if (t.computed)
        return t.value.isList() ? QString() : t.value.value.toString();
    return t.text.startsWith(QLatin1Char('"')) ? t.text.mid(1) : t.text;
}

// Removes at most count tokens after index and stops at the end of the stack, so a function short
// of arguments never erases past it.
void ScriptInterpreter::removeAfter(int index, int count)
{
    const auto first = m_stack.begin() + index + 1;
    m_stack.erase(first, first + qMin<qsizetype>(count, qsizetype(m_stack.size()) - index - 1));
}

// The token becomes a computed operand: priority 0 keeps evaluate from picking it again.
void ScriptInterpreter::setResult(int index, const ScriptValue& v)
{
    Token& t = m_stack[size_t(index)];
    t.computed = true;
    t.priority = 0;
    t.value = v;
    t.text.clear();
}

// Counts the consecutive operands (priority 0) right after index, up to most, and stops at the
// first operator or keyword. Functions with optional arguments use it to know how many follow.
int ScriptInterpreter::operandCountAfter(int index, int most) const
{
    int n = 0;
    while (n < most && index + 1 + n < int(m_stack.size()) && m_stack[size_t(index + 1 + n)].priority == 0)
        ++n;
    return n;
}

// Dispatches on the upper-cased token. result stores a value at a position and drops the consumed
// operands. nothing erases the keyword and its operands for statements that leave no value. arg
// reads one operand, with string context set only for that read and cleared even when the read
// throws. binary puts the result in place of the left operand and drops the operator and the right
// operand.
void ScriptInterpreter::apply(int index)
{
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
        // With no operand on the left, or an operator there, minus is unary and computes 0 - x. "-
        // 5" gives -5, while "3 - 5" is binary.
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
        // Dividing by zero, Empty or Null gives 0 instead of an error.
        binary([](const vb::Variant& a, const vb::Variant& b) {
            return isZero(b) ? vb::Variant(int16_t(0)) : a / b;
        });
    } else if (kw == QLatin1String("^")) {
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::opPow(a, b); });
    } else if (kw == QLatin1String("%")) {
        // Postfix percent: the left operand as a double divided by 100, so "50 %" gives 0.5.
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
        // Both sides are read in string context, so "007" & "1" gives "0071", not "71".
        binary([](const vb::Variant& a, const vb::Variant& b) { return vb::Variant(a.toString() + b.toString()); }, true);
    } else if (kw == QLatin1String(":=")) {
        assign(index);
    } else if (kw == QLatin1String("SIN") || kw == QLatin1String("COS") || kw == QLatin1String("TAN")) {
        // Angles are in degrees. Rounding to 10 decimals makes SIN 180 exactly 0 instead of about
        // 1.2e-16.
        const double a = arg(1).toDouble() * M_PI / 180.0;
        const double v = kw == QLatin1String("SIN") ? std::sin(a) : kw == QLatin1String("COS") ? std::cos(a) : std::tan(a);
        result(index, vb::Variant(std::round(v * 1e10) / 1e10), 1);
    } else if (kw == QLatin1String("RAC")) {
        const double x = arg(1).toDouble();
        // The square root of a negative number raises the runtime's invalid-procedure-call error.
        if (x < 0)
            throw vb::RuntimeError(vb::err::InvalidProcedureCall, vb::errorText(vb::err::InvalidProcedureCall));
        result(index, vb::Variant(std::sqrt(x)), 1);
    } else if (kw == QLatin1String("ABS")) {
        const vb::Variant x = arg(1);
        // Negating the Variant keeps the type of x, so a Currency stays Currency.
        result(index, vb::compare(x, vb::Variant(int16_t(0))) < 0 ? -x : x, 1);
    } else if (kw == QLatin1String("VAL")) {
        result(index, vb::Variant(vb::Val(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("ARRONDI")) {
        const vb::Variant x = arg(1);
        result(index, roundTo(x, clampedInt(arg(2).toDouble())), 2);
    } else if (kw == QLatin1String("GAUCHE") || kw == QLatin1String("DROITE")) {
        const QString s = arg(1, true).toString();
        // A negative count becomes 0; a huge one clamps to int max and takes the whole text.
        const int n = qMax(0, clampedInt(arg(2, true).toDouble()));
        result(index, vb::Variant(kw == QLatin1String("GAUCHE") ? s.left(n) : s.right(n)), 2);
    } else if (kw == QLatin1String("MILIEU")) {
        const QString s = arg(1, true).toString();
        // Positions start at 1, and a start below 1 becomes 1. MILIEU "ABCDEF" 2 3 reads mid(1,
        // 3), which is "BCD".
        const int start = qMax(1, clampedInt(arg(2, true).toDouble()));
        const int n = qMax(0, clampedInt(arg(3, true).toDouble()));
        result(index, vb::Variant(s.mid(start - 1, n)), 3);
    } else if (kw == QLatin1String("MAJUS")) {
        result(index, vb::Variant(vb::UCase(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("MINUS")) {
        result(index, vb::Variant(vb::LCase(arg(1, true).toString())), 1);
    } else if (kw == QLatin1String("LNG")) {
        result(index, vb::Variant(int32_t(arg(1, true).toString().size())), 1);
    } else if (kw == QLatin1String("CAR")) {
        // Codes outside 0–255 raise 4007 before vb::Chr is reached.
        const double code = arg(1).toDouble();
        if (code < 0 || code > 255)
            raise(4007, QStringLiteral("Fonction Car() : valeur de 0 à 255 uniquement."));
        result(index, vb::Variant(vb::Chr(int(code))), 1);
    } else if (kw == QLatin1String("DATEADD")) {
        const QString interval = arg(1).toString();
        const double n = arg(2).toDouble();
        const vb::Variant d = arg(3);
        // A third argument that is neither a date nor a text vb::IsDate accepts gives 0, not an
        // error; DATEDIFF below follows the same rule for either date.
        result(index, d.isDate() || (d.isString() && vb::IsDate(d)) ? vb::Variant(vb::DateAdd(interval, n, d.toDate()))
                                                                   : vb::Variant(int16_t(0)),
               3);
    } else if (kw == QLatin1String("DATEDIFF")) {
        const QString interval = arg(1).toString();
        const vb::Variant a = arg(2);
        const vb::Variant b = arg(3);
        const bool dates = (a.isDate() || (a.isString() && vb::IsDate(a))) && (b.isDate() || (b.isString() && vb::IsDate(b)));
        result(index, dates ? vb::Variant(double(vb::DateDiff(interval, a.toDate(), b.toDate()))) : vb::Variant(int16_t(0)), 3);
    } else if (kw == QLatin1String("FORMAT")) {
        const vb::Variant v = arg(1);
        const QString format = arg(2).toString();
        result(index, vb::Variant(FormatValueText(format, v)), 2);
    } else if (kw == QLatin1String("LETTRES") || kw == QLatin1String("LETTRESEURO")) {
        result(index, vb::Variant(AmountInWords(arg(1), kw == QLatin1String("LETTRESEURO"))), 1);
    } else if (kw == QLatin1String("CONVERSIONDEVISE")) {
        // Takes 4 to 7 operands. Only the first five reach ConvertAmount, but every counted
        // operand is removed. Fewer than four operands, no amount returned or a runtime error from
        // the conversion all lead to a message (with the error text appended when there is one),
        // an aborted print and the end of the run.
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
        // A bare name right after the keyword is looked up as a variable directly: undefined gives
        // 4003, not a list gives 4004. Anything else is evaluated and must be a list.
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
        // A linked variable reads the provider's current recordset instead of the one stored in
        // the list.
        if (Variable* v = findVariable(m_stack[size_t(index + 1)].text); v && v->linked && m_provider)
            rs = m_provider->GetRcs();
        vb::Variant r;
        if (kw == QLatin1String("NOMBRE")) {
            int32_t count = 0;
            try {
                // The count is read on a clone moved to its last row, so the script's cursor stays
                // put. A recordset at both BOF and EOF is empty and counts 0, and a runtime error
                // also counts 0.
                if (rs && !(rs->BOF() && rs->isEOF())) {
                    std::unique_ptr<dao::Recordset> clone = rs->Clone();
                    clone->MoveLast();
                    count = int32_t(clone->RecordCount());
                }
            } catch (const vb::RuntimeError&) {
                count = 0;
            }
            r = vb::Variant(count);
        } else if (kw == QLatin1String("FIN")) {
            // A missing recordset is reported as both at its end and at its start.
            r = vb::Variant(!rs || rs->isEOF());
        } else {
            r = vb::Variant(!rs || rs->BOF());
        }
        result(index, r, 1);
    } else if (kw == QLatin1String("CHANGEMENT")) {
        result(index, change(index), 1);
    } else if (kw == QLatin1String("EVAL") || kw == QLatin1String("ÉVAL")) {
        const QString text = arg(1).toString();
        // A text that evaluates itself would never end.
        if (m_level >= 32)
            raise(4001, QStringLiteral("Trop d'évaluations imbriquées."));
        // The text runs as a nested script one level deeper. An error or an ended run inside it
        // ends the outer run too.
        const ScriptValue v = RunScript(SplitScriptLines(text));
        if (m_lastError || m_endRun)
            throw RunEnded {};
        setResult(index, v);
        removeAfter(index, 1);
    } else if (kw == QLatin1String("_")) {
        hostCall(index);
    } else if (kw == QLatin1String("GLOBAL")) {
        // Each uncomputed operand is defined as a variable by its raw name. The whole statement is
        // then dropped by cutting the stack back to m_base.
        for (int i = index + 1; i < int(m_stack.size()); ++i)
            if (m_stack[size_t(i)].priority == 0 && !m_stack[size_t(i)].computed)
                DefineVariable(rawText(i));
        m_stack.resize(size_t(m_base) + 1);
    } else if (kw == QLatin1String("VOIR")) {
        const vb::Variant v = arg(1);
        nothing(1);
        // No box is shown while analysing. Otherwise a return of 2 from the box ends the run.
        if (!m_analysis
            && core::errorServices().ShowMessage(v.toString(), QStringLiteral("Voir"), QStringLiteral("+-&Continuer;&Arrêter"))
                == 2)
            throw RunEnded {};
    } else if (kw.startsWith(QLatin1String("LIT"))) {
        if (kw == QLatin1String("LIT") || kw == QLatin1String("LITSUPEGAL") || kw == QLatin1String("LITSUPÉGAL")) {
            // The forms with SUPEGAL pass true to readKey; LIT alone passes false.
            readKey(index, kw != QLatin1String("LIT"));
            return;
        }
        // The list name is optional. An unknown name, or none, is silently ignored.
        const QString name = operandCountAfter(index, 1) ? rawText(index + 1) : QString();
        nothing(operandCountAfter(index, 1));
        if (!findVariable(name))
            return;
        // Any other word starting with LIT falls through to reading the previous row.
        if (kw == QLatin1String("LITPREMIER"))
            ListReadFirst(name);
        else if (kw == QLatin1String("LITSUIVANT"))
            ListReadNext(name);
        else if (kw == QLatin1String("LITDERNIER"))
            ListReadLast(name);
        else
            ListReadPrevious(name);
    } else if (kw == QLatin1String("PAGEDEF")) {
        // rawText raises 4008 when no name follows; the same holds for the first operand of
        // MODIFBLOC and SELECTIMPRIMANTE below.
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
        // EJECTEPAGE takes no operand and always passes false.
        nothing(0);
        if (!m_analysis && m_engine)
            m_engine->EjectPage(false);
    } else if (kw == QLatin1String("EXECUTE") || kw == QLatin1String("EXÉCUTE")) {
        const QString sql = arg(1).toString();
        nothing(1);
        // The designer's test print shows the layout; it never changes the company's data.
        if (!m_analysis && !m_request.MiseEnPageChargee)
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
        // Only the outermost level may print. Inside a formula or EVAL (level above 1) the run
        // shows a message, aborts the print and ends.
        if (m_level > 1) {
            core::errorServices().ShowMessage(QStringLiteral("!#Utilisation de l'instruction IMPRIMER interdite dans une formule."));
            if (m_engine)
                m_engine->AbortPrinting();
            throw RunEnded {};
        }
        if (m_engine) {
            // m_breakFlags carries what CHANGEMENT recorded: bit 1 for a PAGE key, bit 2 for a
            // changed value.
            m_engine->PrintBlock(name, m_breakFlags);
            if (m_engine->PrintCancelled() || m_engine->stopped())
                throw RunEnded {};
        }
    } else {
        // Not a keyword of the table in use: an operand after all.
        m_stack[size_t(index)].priority = 0;
    }
}

// The name left of := is taken as written. One operand on the right is assigned as a value. A list
// with a recordset is given its own clone, so the two variables then move on their own rows, and
// at level 1 a list is defined before it is set. Several operands open a new list from them
// through openList. The name, the operator and every operand are then erased.
void ScriptInterpreter::assign(int index)
{
    if (index - 1 <= m_base || m_stack[size_t(index - 1)].priority > 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    const QString name = rawText(index - 1);
    const int count = operandCountAfter(index, 1000);
    if (count == 0)
        raise(4008, QStringLiteral("Opérande manquante."));
    if (count == 1) {
        ScriptValue v = operand(index + 1);
        if (v.isList() && v.list->rs) {
            auto copy = std::make_shared<ScriptList>();
            copy->rs = std::shared_ptr<dao::Recordset>(v.list->rs->Clone());
            copy->table = v.list->table;
            // The copy starts on the row of its source, then moves on its own.
            if (!v.list->rs->BOF() && !v.list->rs->isEOF() && v.list->rs->EditMode() == dao::dbEditNone)
                copy->rs->setBookmark(v.list->rs->Bookmark());
            v.list = copy;
        }
        if (v.isList() && m_level == 1)
            DefineVariable(name);
        SetVariable(name, v, false);
    } else {
        std::vector<Token> operands(m_stack.begin() + index + 1, m_stack.begin() + index + 1 + count);
        openList(name, operands);
    }
    m_stack.erase(m_stack.begin() + index - 1, m_stack.begin() + index + 1 + count);
}

// Gives the recordset passed at that argument position of the current host call. Position 0 holds
// the function name and so gives null, as does any position out of range.
std::shared_ptr<dao::Recordset> ScriptInterpreter::hostCallList(size_t index)
{
    if (index >= m_hostCallLists.size() || !m_hostCallLists[index])
        return nullptr;
    return m_hostCallLists[index]->rs;
}

// A linked variable gives the provider's current recordset rather than the stored one.
std::shared_ptr<dao::Recordset> ScriptInterpreter::listRecordset(const QString& list)
{
    Variable* v = findVariable(list);
    if (!v || !v->value.isList())
        return nullptr;
    return v->linked && m_provider ? m_provider->GetRcs() : v->value.list->rs;
}

// While call runs, the only list the host sees is rs, at position 0. The previous lists come back
// whether call returns or throws.
vb::Variant ScriptInterpreter::withHostCallList(const std::shared_ptr<dao::Recordset>& rs, const std::function<vb::Variant()>& call)
{
    auto list = std::make_shared<ScriptList>();
    list->rs = rs;
    std::vector<std::shared_ptr<ScriptList>> outer = std::exchange(m_hostCallLists, { list });
    try {
        vb::Variant answer = call();
        m_hostCallLists = std::move(outer);
        return answer;
    } catch (...) {
        m_hostCallLists = std::move(outer);
        throw;
    }
}

// Takes up to six operands. The first is the function name, upper-cased from its raw text or used
// as is when already computed. The others are evaluated, and a list goes to the host as its
// recordset name while its list is kept at the same position. Without a host the answer is 0. A
// print cancelled during the call ends the run.
ScriptValue ScriptInterpreter::hostCall(int index)
{
    const int count = operandCountAfter(index, 6);
    std::vector<vb::Variant> args;
    std::vector<std::shared_ptr<ScriptList>> lists;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            const Token& t = m_stack[size_t(index + 1)];
            args.push_back(t.computed ? t.value.value : vb::Variant(upper(rawText(index + 1))));
            lists.push_back(nullptr);
        } else {
            const ScriptValue v = operand(index + 1 + i);
            args.push_back(v.isList() ? vb::Variant(v.list->rs ? v.list->rs->Name() : QString()) : v.value);
            lists.push_back(v.isList() ? v.list : nullptr);
        }
    }
    vb::Variant answer;
    if (!m_host) {
        answer = vb::Variant(int16_t(0));
    } else {
        // Host calls nest (a host may print, and so evaluate formulas): each sees its own lists.
        std::vector<std::shared_ptr<ScriptList>> outer = std::exchange(m_hostCallLists, std::move(lists));
        try {
            answer = m_host->FROMQELIMPR(MsgFunction, args);
        } catch (...) {
            m_hostCallLists = std::move(outer);
            throw;
        }
        m_hostCallLists = std::move(outer);
        if (m_engine && m_engine->PrintCancelled())
            throw RunEnded {};
    }
    // Only Empty is a procedure call: an empty text is a value the script may assign.
    if (answer.isEmpty()) {
        m_stack.erase(m_stack.begin() + index, m_stack.begin() + index + 1 + count);
        return {};
    }
    setResult(index, { answer, nullptr });
    removeAfter(index, count);
    return {};
}

vb::Variant ScriptInterpreter::change(int index)
{
    // Each CHANGEMENT occurrence is keyed by its script (frame level and text), its statement
    // start and its token position, so two tests in one statement keep separate last values. The
    // first evaluation always reports a change. PAGE compares the constant 0 and sets bit 1.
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
        if (!page && changed) {
            // On a change of a value key, every entry recorded after this statement's last entry
            // is dropped. Example: A (statement 1) was recorded before B (statement 2); when A
            // changes, B's entry is removed, so B reports a change next time.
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
    // Prompts are allowed only between FORM and FINFORM; elsewhere the run shows a message, aborts
    // the print and ends.
    if (!m_inForm) {
        core::errorServices().ShowMessage(QStringLiteral("!#L'utilisation de l'instruction DEMANDER n'est possible que@"
                                                         "dans la déclaration d'un bloc FORM - FINFORM."));
        if (m_engine)
            m_engine->AbortPrinting();
        throw RunEnded {};
    }
    const int count = operandCountAfter(index, 5);
    EditionPrompt p;
    // Up to five operands fill label, name, type, default and extra in that order; missing ones
    // stay empty.
    QString* rows[] = { &p.label, &p.name, &p.type, &p.defaultValue, &p.extra };
    for (int i = 0; i < count; ++i) {
        const Token& t = m_stack[size_t(index + 1 + i)];
        *rows[i] = t.computed ? t.value.value.toString() : rawText(index + 1 + i);
    }
    m_stack.erase(m_stack.begin() + index, m_stack.begin() + index + 1 + count);
    // For a name starting with "_", the host supplies the prompt, and the name keeps only its last
    // two characters. The host's answer is split on ";" into type, default and the rest, and the
    // rest keeps its own semicolons. Example: "NUM;10;a;b" gives type NUM, default 10, extra
    // "a;b".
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
    // In a real print, each default loses a leading quote and becomes the initial answer.
    // askParameters may then edit the answers, and a false return aborts the print and ends the
    // run. Analysis and the designer's test take the defaults as they stand.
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
    for (const EditionPrompt& p : m_prompts) {
        const QString type = upper(p.type.trimmed());
        // A type starting with NUM, or the text "1", stores the answer through vb::Val. Every
        // other type stores it as text.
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
    // The scan tracks single and double quotes, so a ";" inside a literal is allowed and only one
    // outside raises 3142.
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
    // The first word is what precedes the first blank, upper-cased; anything other than UPDATE,
    // INSERT or DELETE raises 3129.
    const QString first = upper(text.section(QLatin1Char(' '), 0, 0));
    if (first != QLatin1String("UPDATE") && first != QLatin1String("INSERT") && first != QLatin1String("DELETE"))
        raise(3129, QStringLiteral("Seules les instructions UPDATE, INSERT et DELETE peuvent être exécutées : ") + text);
    std::shared_ptr<dao::Database> db = database();
    if (!db)
        raise(3420, QStringLiteral("Aucune société n'est ouverte."));
    dao::Workspace& ws = db->workspace();
    // The statement runs inside a transaction with dbFailOnError. On any failure it is rolled back
    // and the error passed on.
    ws.BeginTrans();
    try {
        db->Execute(text, dao::dbFailOnError);
        ws.CommitTrans();
    } catch (...) {
        ws.Rollback();
        throw;
    }
}

} // namespace fo::report
