// The script language on its own: priorities, the "=" rule, functions, conditions, loops, breaks,
// errors and the text preparation.
#include "report/script/ScriptInterpreter.h"

#include "core/errors/ErrorServices.h"
#include "platform/vb/Format.h"
#include "report/engine/ReportHost.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace fo::report {
namespace {

class ScriptInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Messages are kept as "title|text" so that tests can check both parts. Every message is
        // answered with 1.
        core::errorServices().showMessage = [this](const QString& text, const QString& title, const QString&) {
            shown << title + QLatin1Char('|') + text;
            return 1;
        };
        // Tests call this again before each separate run, as SetUp does here, so each script
        // starts from the table it sets up.
        si.ScriptKeywordTable();
    }
    void TearDown() override { core::errorServices().showMessage = nullptr; }

    // The names the tests read are made global, so that they outlive the run.
    ScriptValue run(const QString& script, const QString& globals = QStringLiteral("A B C D E F G H I J N R S T X Y Z MO Nom"))
    {
        // The GLOBAL line goes first, separated by a carriage return. The whole text then passes
        // through SplitScriptLines before it runs, as the engine's scripts do.
        return si.RunScript(ScriptInterpreter::SplitScriptLines(QStringLiteral("GLOBAL ") + globals + QLatin1Char('\r') + script));
    }
    bool unset(const QString& name)
    {
        ScriptValue v;
        // A name counts as unset when it is not found, or when it holds Integer 0, which is what a
        // declared but never assigned global holds in these tests.
        return !si.GetVariableValue(name, v) || (v.value.type() == vb::VarType::Integer && v.value.toDouble() == 0);
    }
    vb::Variant var(const QString& name)
    {
        ScriptValue v;
        EXPECT_TRUE(si.GetVariableValue(name, v)) << name.toStdString();
        return v.value;
    }
    int errorOf(const QString& script)
    {
        run(script);
        // Returns 0 when the run recorded no error.
        return si.lastError() ? si.lastError()->number : 0;
    }

    ScriptInterpreter si;
    QStringList shown;
};

struct NumberCase {
    const char* name;
    const char* script;
    double expected;
};

TEST_F(ScriptInterpreterTest, ExpressionsFollowTheLanguagePriorities)
{
    // True comparisons give -1 and false ones 0. Division by zero gives 0 rather than an error. In
    // "A = B" after "X =", the first "=" assigns and the second compares. ARRONDI rounds half away
    // from zero: 2.345 becomes 2.35 and -2.5 becomes -3.
    const NumberCase cases[] = {
        { "product before sum", "X = 2 + 3 × 4", 14 },
        { "parentheses first", "X = (2 + 3) × 4", 20 },
        { "equal priorities from the left", "X = 10 - 4 - 3", 3 },
        { "division by zero", "X = 7 / 0", 0 },
        { "percent", "X = 50 %", 0.5 },
        { "leading minus", "X = - 5 + 2", -3 },
        { "minus inside parentheses", "X = ABS(- 3)", 3 },
        { "nested parentheses", "X = ((1 + 2) × (3 + 4))", 21 },
        { "operand inside parentheses", "Y = 4 : X = 2 × (Y + 1)", 10 },
        { "variable alone in parentheses", "Y = 4 : X = (Y) + 1", 5 },
        { "power", "X = 2 ^ 3", 8 },
        { "sine rounded", "X = SIN 30", 0.5 },
        { "square root", "X = RAC 16", 4 },
        { "round half away from zero", "X = ARRONDI(2.345, 2)", 2.35 },
        { "negative rounding", "X = ARRONDI(- 2.5, 0)", -3 },
        { "length", "X = LNG \"abcd\"", 4 },
        { "value of a text", "X = VAL \"12.5\"", 12.5 },
        { "second equal compares", "A = 1 : B = 1 : X = A = B", -1 },
        { "comparison false", "X = 3 < 2", 0 },
        { "and, or", "X = (1 < 2) ET (2 < 1) OU (3 = 3)", -1 },
        { "pattern, below the assignment", "X = (\"FA123\" COMME \"FA###\")", -1 },
        { "host call without host", "X = _ Solde(1)", 0 },
        { "date difference", "X = DATEDIFF(\"d\", \"01/01/2024\", \"31/01/2024\")", 30 },
    };
    for (const NumberCase& c : cases) {
        si.ScriptKeywordTable();
        run(QString::fromUtf8(c.script));
        // The message after << is built only when the check fails, that is when lastError holds a
        // value, so dereferencing it there is sound.
        EXPECT_FALSE(si.lastError().has_value()) << c.name << ": " << si.lastError()->text.toStdString();
        EXPECT_DOUBLE_EQ(var(QStringLiteral("X")).toDouble(), c.expected) << c.name;
    }
}

TEST_F(ScriptInterpreterTest, CountsPastAnIntMeanAllOfIt)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    // 88888888888 is past the range of a 32-bit int. As a count it means the whole text, and
    // negated it means none. In ARRONDI it keeps 2.5 unchanged, or, negated, rounds 1234 to 0. -2
    // rounds to hundreds: 1234 gives 1200. Numbers turn into text with a comma, as in "2,5".
    const Case cases[] = {
        { "X = GAUCHE(\"abc\", 88888888888)", "abc" },
        { "X = DROITE(\"abc\", 88888888888)", "abc" },
        { "N = 0 - 88888888888 : X = GAUCHE(\"abc\", N)", "" },
        { "X = MILIEU(\"abcdef\", 2, 88888888888)", "bcdef" },
        { "X = MILIEU(\"abcdef\", 88888888888, 2)", "" },
        { "N = 0 - 88888888888 : X = MILIEU(\"abcdef\", N, 2)", "ab" },
        { "X = ARRONDI(2.5, 88888888888)", "2,5" },
        { "N = 0 - 88888888888 : X = ARRONDI(1234, N)", "0" },
        { "N = 0 - 2 : X = ARRONDI(1234, N)", "1200" },
    };
    for (const Case& c : cases) {
        si.ScriptKeywordTable();
        run(QString::fromUtf8(c.script));
        EXPECT_FALSE(si.lastError().has_value()) << c.script;
        EXPECT_EQ(var(QStringLiteral("X")).toString(), QString::fromUtf8(c.expected)) << c.script;
    }
}

TEST_F(ScriptInterpreterTest, NumbersAndTexts)
{
    // GAUCHE of a number gives text, "12". In "a" & 1 + 2, the sum is done first, giving "a3". A
    // quote left open at the end of the line keeps the quote character: "ab becomes "\"ab". FORMAT
    // writes a decimal comma.
    run(QStringLiteral("A = 1.5 : B = 2 : C = GAUCHE(12345, 2) : D = \"a\" & 1 + 2 : E = MAJUS \"été\"\r"
                       "F = MILIEU(\"abcdef\", 2, 3) : G = DROITE(\"abcdef\", 2) : H = \"ab\r"
                       "I = FORMAT(1234.5, \"0.00\") : J = CAR 65"));
    EXPECT_EQ(var(QStringLiteral("A")).type(), vb::VarType::Double);
    EXPECT_EQ(var(QStringLiteral("B")).type(), vb::VarType::Long);
    EXPECT_EQ(var(QStringLiteral("C")).toString(), QStringLiteral("12"));
    EXPECT_TRUE(var(QStringLiteral("C")).isString());
    EXPECT_EQ(var(QStringLiteral("D")).toString(), QStringLiteral("a3"));
    EXPECT_EQ(var(QStringLiteral("E")).toString(), QStringLiteral("ÉTÉ"));
    EXPECT_EQ(var(QStringLiteral("F")).toString(), QStringLiteral("bcd"));
    EXPECT_EQ(var(QStringLiteral("G")).toString(), QStringLiteral("ef"));
    EXPECT_EQ(var(QStringLiteral("H")).toString(), QStringLiteral("\"ab"));
    EXPECT_EQ(var(QStringLiteral("I")).toString(), QStringLiteral("1234,50"));
    EXPECT_EQ(var(QStringLiteral("J")).toString(), QStringLiteral("A"));
}

TEST_F(ScriptInterpreterTest, DatesAndCurrencies)
{
    // Adding one month to 31/01/2024 gives 29/02/2024, the last day of February. A text that is
    // not a date gives 0.
    run(QStringLiteral("A = DATEADD(\"m\", 1, \"31/01/2024\")\r"
                       "B = DATEADD(\"d\", 1, \"pas une date\")\r"
                       "C = CONVERSIONDEVISE(655.957, \"01/01/2024\", \"F\", \"E\")\r"
                       "D = LETTRESEURO 21"));
    ASSERT_FALSE(si.lastError().has_value()) << si.lastError()->text.toStdString();
    EXPECT_EQ(vb::Format(var(QStringLiteral("A")), QStringLiteral("dd/mm/yyyy")), QStringLiteral("29/02/2024"));
    EXPECT_EQ(var(QStringLiteral("B")).toDouble(), 0);
    EXPECT_EQ(var(QStringLiteral("C")).type(), vb::VarType::Currency);
    EXPECT_EQ(var(QStringLiteral("C")).currencyValue(), vb::Currency::fromUnits(100));
    EXPECT_TRUE(var(QStringLiteral("D")).toString().startsWith(QStringLiteral("vingt et un")));
    shown.clear();
    // Called without its fourth argument, ConversionDevise shows its own message and stops the
    // run, so X is never assigned.
    run(QStringLiteral("C = CONVERSIONDEVISE(1, \"01/01/2024\", \"F\")\rX = 1"));
    EXPECT_EQ(shown.value(0), QStringLiteral("Erreur de script|Problème dans les arguments passés en paramètres@de la fonction ConversionDevise."));
    EXPECT_TRUE(unset(QStringLiteral("X")));
}

TEST_F(ScriptInterpreterTest, EachErrorStopsTheRunWithItsNumber)
{
    struct Case {
        const char* script;
        int number;
    } cases[] = {
        { "SI 1 = 2 ALORS\rX = 1", 4000 },
        { "BOUCLER", 4002 },
        { "FAIRE\rX = 1", 0 }, // a loop left open at the end of the text just ends
        { "FAIRE\rARRETER", 4002 },
        { "POUR CHAQUE Inconnue\rBOUCLER", 4003 },
        { "X = 1\rPOUR CHAQUE X\rBOUCLER", 4004 },
        { "L = LISTE COURANTE", 4006 },
        { "X = CAR 300", 4007 },
        { "X = 2 ×", 4008 },
        { "X = × 2", 4008 },
        { "X =", 4008 },
    };
    for (const Case& c : cases) {
        si.ScriptKeywordTable();
        shown.clear();
        EXPECT_EQ(errorOf(QString::fromUtf8(c.script)), c.number) << c.script;
        if (c.number) {
            ASSERT_EQ(shown.size(), 1) << c.script;
        }
    }
    // The order asked of the current list is kept for the layout even when there is none.
    si.ScriptKeywordTable();
    // The run fails with 4006, yet the order is recorded without its brackets and with the space
    // after the comma removed.
    EXPECT_EQ(errorOf(QStringLiteral("L = LISTE COURANTE CLASSEE PAR Code, [Date E]")), 4006);
    EXPECT_EQ(si.RequiredSortOrder(), QStringLiteral("Code,Date E"));
    si.ScriptKeywordTable();
    shown.clear();
    run(QStringLiteral("X = 1\rY = CAR 300\rZ = 1"));
    // The message has the title "Erreur". Its text joins the function's complaint, marked with
    // "!#", and the failing line with "@" separators. Z, after that line, is never assigned.
    EXPECT_EQ(shown.value(0), QStringLiteral("Erreur|!#Fonction Car() : valeur de 0 à 255 uniquement.@Problème ligne :@ Y = CAR 300"));
    EXPECT_TRUE(unset(QStringLiteral("Z")));
}

TEST_F(ScriptInterpreterTest, ConditionsInBothForms)
{
    // ALORS at the end of a line opens a block up to FINSI; otherwise the rest of the line is the
    // statement. With A = 1 and B = 2, this gives C = 2, D = 1, E unset, F = 1 from the inner
    // block, G = 2, H unset, and J = 7 from the parenthesised SINON.
    run(QStringLiteral("A = 1 : B = 2\r"
                       "SI A = B ALORS C = 1 SINON C = 2\r"
                       "SI A < B ALORS D = 1 SINON D = 2\r"
                       "SI A > B ALORS E = 9\r"
                       "SI A < B ALORS\r"
                       "  SI A = 1 ALORS\r"
                       "    F = 1\r"
                       "  SINON\r"
                       "    F = 2\r"
                       "  FINSI\r"
                       "  SI A = 2 ALORS\r"
                       "    G = 1\r"
                       "  SINON\r"
                       "    G = 2\r"
                       "  FINSI\r"
                       "SINON\r"
                       "  SI A = 1 ALORS\r"
                       "    F = 3\r"
                       "  FINSI\r"
                       "  F = 4\r"
                       "FINSI\r"
                       "SI A = B ALORS H = 1 : I = 1\r"
                       "SI (A = B) ALORS C = 5 SINON (J = 7)"));
    EXPECT_FALSE(si.lastError().has_value());
    EXPECT_EQ(var(QStringLiteral("C")).toDouble(), 2);
    EXPECT_EQ(var(QStringLiteral("D")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("F")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("G")).toDouble(), 2);
    EXPECT_TRUE(unset(QStringLiteral("E")));
    EXPECT_TRUE(unset(QStringLiteral("H")));
    // The ":" ends the statement before the condition: I is assigned whatever the test.
    EXPECT_EQ(var(QStringLiteral("I")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("J")).toDouble(), 7);
}

TEST_F(ScriptInterpreterTest, LoopsRepeatUntilStoppedAndNest)
{
    // N is raised before its test, so it ends at 5. For N = 1 to 4 the inner loop runs N times, so
    // T = 1 + 2 + 3 + 4 = 10.
    run(QStringLiteral("N = 0 : T = 0\r"
                       "FAIRE\r"
                       "  N = N + 1\r"
                       "  SI N > 4 ALORS ARRETER\r"
                       "  M = 0\r"
                       "  FAIRE\r"
                       "    M = M + 1\r"
                       "    T = T + 1\r"
                       "    SI M = N ALORS ARRETER\r"
                       "  BOUCLER\r"
                       "BOUCLER"));
    EXPECT_FALSE(si.lastError().has_value());
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 5);
    EXPECT_EQ(var(QStringLiteral("T")).toDouble(), 10);
}

TEST_F(ScriptInterpreterTest, AFullLoopStackIsAnError)
{
    QString script;
    // LoopCapacity + 1 open FAIRE lines overflow the loop stack.
    for (int i = 0; i <= ScriptInterpreter::LoopCapacity; ++i)
        script += QStringLiteral("FAIRE\r");
    EXPECT_EQ(errorOf(script), 4002);
}

TEST_F(ScriptInterpreterTest, AFullVariableTableIsAnError)
{
    QString script;
    // VariableCapacity + 1 distinct names overflow the table.
    for (int i = 0; i <= ScriptInterpreter::VariableCapacity; ++i)
        script += QStringLiteral("V%1 = %1\r").arg(i);
    EXPECT_EQ(errorOf(script), 4001);
}

TEST_F(ScriptInterpreterTest, ChangesAreDetectedPerPlaceAndFlagged)
{
    // Each SI CHANGEMENT G keeps its own memory, so both of them see each change. G runs A A B B B
    // C and changes at N = 1, 3 and 6. That gives C = 3 and S = "ABC".
    run(QStringLiteral("N = 0 : C = 0 : S = \"\"\r"
                       "FAIRE\r"
                       "  N = N + 1\r"
                       "  SI N > 6 ALORS ARRETER\r"
                       "  G = MILIEU(\"AABBBC\", N, 1)\r"
                       "  H = MILIEU(\"xyxxyy\", N, 1)\r"
                       "  SI CHANGEMENT G ALORS C = C + 1\r"
                       "  SI CHANGEMENT G ALORS S = S & G\r"
                       "BOUCLER\r"));
    EXPECT_EQ(var(QStringLiteral("C")).toDouble(), 3);
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("ABC"));

    // A break of an outer value makes the inner one report a change on its next evaluation.
    si.ScriptKeywordTable();
    // At N = 1, G and H are seen for the first time, giving "GH". At N = 2 nothing changes. At N =
    // 3, G changes and that break makes H report a change too, giving "GH" again. The result is
    // "GHGH".
    run(QStringLiteral("N = 0 : R = \"\"\r"
                       "FAIRE\r"
                       "  N = N + 1\r"
                       "  SI N > 4 ALORS ARRETER\r"
                       "  G = MILIEU(\"AABB\", N, 1)\r"
                       "  H = MILIEU(\"xxxx\", N, 1)\r"
                       "  SI CHANGEMENT G ALORS R = R & \"G\"\r"
                       "  SI CHANGEMENT H ALORS R = R & \"H\"\r"
                       "BOUCLER\r"));
    EXPECT_EQ(var(QStringLiteral("R")).toString(), QStringLiteral("GHGH"));

    // An evaluated text keeps its own places.
    si.ScriptKeywordTable();
    // Both the first CHANGEMENT G and the one inside EVAL give -1, because the evaluated text's
    // place is new even though G was already seen.
    run(QStringLiteral("G = 1\rX = CHANGEMENT G\rY = EVAL \"X = CHANGEMENT G\"\rZ = EVAL \"CHANGEMENT G\""));
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), -1);
    EXPECT_EQ(var(QStringLiteral("Z")).toDouble(), -1);
}

TEST_F(ScriptInterpreterTest, EvalRunsAtTheNextLevelAndRefusesPrinting)
{
    run(QStringLiteral("A = 2\rX = EVAL \"A × 21\""));
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), 42);
    shown.clear();
    // T evaluates itself over and over, and this ends with error 4001, the same number as a full
    // variable table.
    run(QStringLiteral("T = \"EVAL T\"\rX = EVAL T"));
    EXPECT_EQ(si.lastError()->number, 4001);
    shown.clear();
    // IMPRIMER is refused inside EVAL with a message that has an empty title. The run stops there,
    // so Y stays unset.
    run(QStringLiteral("X = EVAL \"IMPRIMER Detail\"\rY = 1"));
    EXPECT_EQ(shown.value(0), QStringLiteral("|!#Utilisation de l'instruction IMPRIMER interdite dans une formule."));
    EXPECT_TRUE(unset(QStringLiteral("Y")));
}

TEST_F(ScriptInterpreterTest, TextPreparationKeepsStatementsWholeAndComments)
{
    const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        { "X = 1 ' note:", "X = 1" },
        { "Debut:\rX = 1", "X = 1" },
        { "\rX = 1\r\r", "X = 1" },
        { "A = \"x\rB = 2 ' c", "A = \"x\rB = 2" },
        { "A = \"it's\" ' c", "A = \"it's\"" },
        { "X = 1\r\nY\t= 2", "X = 1\rY     = 2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptInterpreter::SplitScriptLines(QString::fromUtf8(c.script)), QString::fromUtf8(c.expected)) << c.script;
    // The colon inside quotes does not split the statement, and the comment with its colon is
    // dropped, so Z on the next line still runs.
    run(QStringLiteral("X = 1 : Y = \"a:b\" ' fin:\rZ = 3"));
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("Y")).toString(), QStringLiteral("a:b"));
    EXPECT_EQ(var(QStringLiteral("Z")).toDouble(), 3);
}

TEST_F(ScriptInterpreterTest, WordsAndOriginTags)
{
    // The position is counted from 1 and the match ignores case. Only whole words count, so ALORSX
    // gives 0. With true as the last argument, the SINON inside parentheses is passed over, giving
    // 10.
    EXPECT_EQ(ScriptInterpreter::FindScriptWord(QStringLiteral("SI A ALORS B"), QStringLiteral("alors")), 6);
    EXPECT_EQ(ScriptInterpreter::FindScriptWord(QStringLiteral("SI ALORSX"), QStringLiteral("ALORS")), 0);
    EXPECT_EQ(ScriptInterpreter::FindScriptWord(QStringLiteral("F(SINON) SINON"), QStringLiteral("SINON"), 0, true), 10);
    EXPECT_EQ(ScriptInterpreter::ScriptOriginTag(QStringLiteral("X = 1 <ORIGINE ECHDCC >")), QStringLiteral("ECHDCC"));
    // The tag in a comment line is not read from the statement itself. FindScriptOriginTag, which
    // searches the whole text, does find it.
    EXPECT_EQ(ScriptInterpreter::ScriptOriginTag(QStringLiteral("' <ORIGINE ECHDCC>")), QString());
    EXPECT_EQ(ScriptInterpreter::FindScriptOriginTag(QStringLiteral("A\r' <ORIGINE ECHDCC>")), QStringLiteral("ECHDCC"));
    // A tagged statement is not run.
    run(QStringLiteral("X = 1 <ORIGINE T>\rY = 2"));
    EXPECT_TRUE(unset(QStringLiteral("X")));
    EXPECT_EQ(var(QStringLiteral("Y")).toDouble(), 2);
}

TEST_F(ScriptInterpreterTest, VariablesHaveLevelsAndGlobals)
{
    // Only G, X and Y are global. EVAL sees the global G but not the local L, so X is empty, and
    // the local W disappears when the run ends.
    run(QStringLiteral("G = 5\rL = 1\rX = EVAL \"L\"\rY = EVAL \"G\"\rW = 1"), QStringLiteral("G X Y"));
    // The evaluated text sees the globals, not the locals of the level below.
    EXPECT_TRUE(var(QStringLiteral("X")).isEmpty());
    EXPECT_EQ(var(QStringLiteral("Y")).toDouble(), 5);
    ScriptValue v;
    EXPECT_FALSE(si.GetVariableValue(QStringLiteral("W"), v)); // a local of the ended run
    si.ScriptKeywordTable();
    si.DefineVariable(QStringLiteral("N"), ScriptValue { vb::Variant(int16_t(1)), nullptr });
    si.SetVariable(QStringLiteral("Local"), ScriptValue { vb::Variant(int16_t(7)), nullptr });
    // Defining "local" after "Local" adds nothing and keeps 7, so names ignore case here. The
    // enumeration then shows Local at index 1, and -1 means there is no local variable at index 0.
    si.DefineVariable(QStringLiteral("local"));
    QString name;
    EXPECT_EQ(si.EnumGlobalVariable(1, name, v), 1);
    EXPECT_EQ(name, QStringLiteral("Local"));
    EXPECT_EQ(v.value.toDouble(), 7);
    EXPECT_EQ(si.EnumLocalVariable(0, name, v), -1);
}

TEST_F(ScriptInterpreterTest, AnEmptyTextFromTheHostIsAValueButEmptyIsAProcedure)
{
    struct Host : ReportHost {
        vb::Variant FROMQELIMPR(qint16 msg, std::vector<vb::Variant>& args) override
        {
            if (msg == MsgFunction && !args.empty() && args[0].toString() == QLatin1String("CLE"))
                return vb::Variant(QString());
            return {};
        }
    } host;
    si.SetScriptHost(&host);
    // "_ CLE" in an assignment takes the host's empty text as a value, so X goes from "a" to
    // empty. "_ RIEN" alone on its line is a call with no result, and it raises no error.
    run(QStringLiteral("X = \"a\"\rX = _ CLE\r_ RIEN\rSI X = \"\" ALORS Y = 1"));
    EXPECT_FALSE(si.lastError().has_value());
    EXPECT_EQ(var(QStringLiteral("X")).toString(), QString());
    EXPECT_EQ(var(QStringLiteral("Y")).toDouble(), 1);
}

TEST_F(ScriptInterpreterTest, HostFunctionsAndPrompts)
{
    struct Host : ReportHost {
        vb::Variant FROMQELIMPR(qint16 msg, std::vector<vb::Variant>& args) override
        {
            calls << QString::number(msg) + QLatin1Char(':') + (args.empty() ? QString() : args[0].toString());
            if (msg == MsgFunction && args.size() == 2)
                return vb::Variant(args[1].toDouble() * 2);
            if (msg == MsgPrompt)
                return vb::Variant(QStringLiteral("NUM ; 12 ; "));
            return {};
        }
        QStringList calls;
    } host;
    si.SetScriptHost(&host);
    // The host is given the function name in capitals and returns 21 × 2, so X = 43. Only one
    // prompt message is sent for the whole FORM block, with the first label as its argument. From
    // the reply, MO gets 12 and Nom keeps its default "Durand".
    run(QStringLiteral("X = _ double(21) + 1\r_ Bip\rFORM\rDEMANDER \"Mois\", \"_MO\"\rDEMANDER \"Nom\", Nom, TEXTE, \"Durand\"\rFINFORM"));
    EXPECT_FALSE(si.lastError().has_value());
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), 43);
    EXPECT_EQ(var(QStringLiteral("MO")).toDouble(), 12);
    EXPECT_EQ(var(QStringLiteral("Nom")).toString(), QStringLiteral("Durand"));
    EXPECT_EQ(host.calls, (QStringList { QStringLiteral("2:DOUBLE"), QStringLiteral("2:BIP"), QStringLiteral("10:Mois") }));
    shown.clear();
    // DEMANDER outside FORM … FINFORM is refused with a message that names that pair.
    run(QStringLiteral("DEMANDER \"A\", A"));
    EXPECT_TRUE(shown.value(0).contains(QStringLiteral("FORM - FINFORM")));
}

TEST_F(ScriptInterpreterTest, AnalysisRunsEveryBranchOnce)
{
    // In analysis mode, both branches of every SI run, the loop body runs once without needing
    // ARRETER, and VOIR shows nothing.
    si.setAnalysis(true);
    run(QStringLiteral("N = 0\rSI 1 = 2 ALORS\r A = 1\rSINON\r B = 1\rFINSI\rSI 1 = 2 ALORS C = 1 SINON D = 1\r"
                       "FAIRE\r N = N + 1\rBOUCLER\rVOIR N"));
    EXPECT_FALSE(si.lastError().has_value());
    for (const char* name : { "A", "B", "C", "D" })
        EXPECT_EQ(var(QString::fromUtf8(name)).toDouble(), 1) << name;
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
} // namespace fo::report

namespace fo::report {
namespace {

// Random statements of the language's words and signs: an error or a value, never a crash. Loops
// that only ARRETER could end are left out, so that every text ends.
TEST(ScriptRobustnessTest, RandomStatementsEndWithAValueOrAnError)
{
    // Messages are swallowed so that the rounds never stop for an answer.
    core::errorServices().showMessage = [](const QString&, const QString&, const QString&) { return 1; };
    const QStringList words = {
        QStringLiteral("SI"), QStringLiteral("ALORS"), QStringLiteral("SINON"), QStringLiteral("FINSI"), QStringLiteral("X"),
        QStringLiteral("="), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("×"), QStringLiteral("/"),
        QStringLiteral("%"), QStringLiteral("^"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral(","),
        QStringLiteral("\""), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("'"), QStringLiteral(":"),
        QStringLiteral("\r"), QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("\"a\""), QStringLiteral("GAUCHE"),
        QStringLiteral("MILIEU"), QStringLiteral("CAR"), QStringLiteral("EVAL"), QStringLiteral("CHANGEMENT"),
        QStringLiteral("PAGE"), QStringLiteral("_"), QStringLiteral("GLOBAL"), QStringLiteral("LIT"), QStringLiteral("NOMBRE"),
        QStringLiteral("POUR CHAQUE X"), QStringLiteral("BOUCLER"), QStringLiteral("ARRETER"), QStringLiteral("FORM"),
        QStringLiteral("DEMANDER"), QStringLiteral("FINFORM"), QStringLiteral("LISTE"), QStringLiteral("COURANTE"),
        QStringLiteral("DATEADD"), QStringLiteral("FORMAT"), QStringLiteral("ARRONDI"), QStringLiteral("VOIR"),
        QStringLiteral("IMPRIMER"), QStringLiteral("COMME"), QStringLiteral("ET"), QStringLiteral("OU"), QStringLiteral("<>"),
    };
    ScriptInterpreter si;
    // A fixed seed makes the 3000 texts the same on every run, so any failure can be reproduced.
    QRandomGenerator random(2612);
    for (int round = 0; round < 3000; ++round) {
        QString script;
        // Each text holds 1 to 25 words, each followed by a space.
        const int count = 1 + int(random.bounded(25));
        for (int i = 0; i < count; ++i)
            script += words[int(random.bounded(int(words.size())))] + QLatin1Char(' ');
        // The table is set up again before each round, so one round's variables and loops do not
        // carry into the next.
        si.ScriptKeywordTable();
        si.RunScript(ScriptInterpreter::SplitScriptLines(script));
    }
    core::errorServices().showMessage = nullptr;
}

} // namespace
} // namespace fo::report
