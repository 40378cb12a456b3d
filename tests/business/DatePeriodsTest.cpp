// Predefined periods: formulas on a given day, the editor's checks, the SQL condition of a pair
// of date fields and the table of periods.
#include "business/DatePeriods.h"
#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/AwkwardTexts.h"

using namespace fo::business;

namespace {

// One row of the formula table: the text given to EvalFormula, the day it is read on, and the
// start and end expected; a default QDate stands for an open end.
struct FormulaCase {
    const char* formula;
    QDate today;
    QDate start;
    QDate end;
};

TEST(DatePeriodsTest, FormulasOnAGivenDay)
{
    const QDate mid(2002, 3, 15);
    // leap is the last day of March in a leap year, so going back one month must stop on 29
    // February, as the "-1 MOIS" row on leap expects.
    const QDate leap(2004, 3, 31);
    // Worked rows: "-15 JOURS" from 15 March 2002 starts on 28 February, 15 days back across a
    // 28-day February. "1 MOIS,C" and "0 MOIS,C" both give the whole current month. "-3 MOIS,C"
    // gives the three whole months before it, December 2001 to February 2002. "2 MOIS,C" from 31
    // January covers January and February and ends on the 28th. "-1 M , COMPLET" shows that
    // abbreviations and spaces around the comma are accepted.
    const FormulaCase cases[] = {
        { "-15 JOURS", mid, { 2002, 2, 28 }, mid },
        { "+1 MOIS", mid, mid, { 2002, 4, 15 } },
        { "2 SEMAINES", mid, mid, { 2002, 3, 29 } },
        { "1 MOIS,C", mid, { 2002, 3, 1 }, { 2002, 3, 31 } },
        { "-1 MOIS,C", mid, { 2002, 2, 1 }, { 2002, 2, 28 } },
        { "-1 M , COMPLET", leap, { 2004, 2, 1 }, { 2004, 2, 29 } },
        { "0 MOIS,C", mid, { 2002, 3, 1 }, { 2002, 3, 31 } },
        { "-3 MOIS,C", mid, { 2001, 12, 1 }, { 2002, 2, 28 } },
        { "2 MOIS,C", { 2002, 1, 31 }, { 2002, 1, 1 }, { 2002, 2, 28 } },
        { "-1 MOIS", leap, { 2004, 2, 29 }, leap },
        { "ANNEE,C", mid, { 2002, 1, 1 }, { 2002, 12, 31 } },
        { "-1 ANNEE,C", mid, { 2001, 1, 1 }, { 2001, 12, 31 } },
        { "-2 ANNEES,COMPLET", mid, { 2000, 1, 1 }, { 2001, 12, 31 } },
        { "-MOIS", mid, mid, { 2002, 4, 15 } }, // no written count: one, whatever the sign
        { "EXE", mid, { 2002, 1, 1 }, { 2002, 12, 31 } },
        { "SEM1", mid, { 2002, 1, 1 }, { 2002, 6, 30 } },
        { "sem2", mid, { 2002, 7, 1 }, { 2002, 12, 31 } },
        { "-VIDE", mid, {}, mid },
        { "+V", mid, mid, {} },
    };
    // Each row is read with the third argument true, and the formula is streamed into every
    // expectation so a failing row names itself.
    for (const FormulaCase& c : cases) {
        const FormulaDates r = EvalFormula(QString::fromUtf8(c.formula), c.today, true);
        EXPECT_TRUE(r.ok) << c.formula;
        EXPECT_EQ(r.start, c.start) << c.formula;
        EXPECT_EQ(r.end, c.end) << c.formula;
    }
    // An unknown word and an empty formula both fail instead of giving dates.
    EXPECT_FALSE(EvalFormula(QStringLiteral("XYZ"), mid, true).ok);
    EXPECT_FALSE(EvalFormula(QString(), mid, true).ok);
    // With the third argument false, the same "-VIDE" that gave an open start above is refused,
    // and the result carries a title and the required-date message.
    const FormulaDates required = EvalFormula(QStringLiteral("-VIDE"), mid, false);
    EXPECT_FALSE(required.ok);
    EXPECT_EQ(required.title, QStringLiteral("Date"));
    EXPECT_TRUE(required.message.startsWith(QStringLiteral("!#La date doit être renseignée.")));
}

TEST(DatePeriodsTest, EditorChecks)
{
    // Each row pairs a formula with the start of CheckFormula's message; an empty messageStart
    // means the formula must be accepted with a null QString.
    const struct {
        const char* formula;
        const char* messageStart; // "" when accepted
    } cases[] = {
        { "-15 Jours", "" },
        { "1 MOIS,C", "" },
        { "EXE", "" },
        { "+VIDE", "" },
        { "2 SEMAINES,C", "!#Seul le calcul en mois ou en année" },
        { "1 MOIS,X", "!#Modifiez X@Après le séparateur ','" },
        { "A-15 JOURS", "!#La formule de calcul des dates est incorrecte.@Elle doit commencer" },
        { "XYZ", "!#Le type de période XYZ n'existe pas." },
        { "2 EXE", "!#La formule de calcul des dates est incorrecte.@Il ne peut être ajouté" },
        { "15", "!#La formule de calcul des dates est incorrecte." },
    };
    for (const auto& c : cases) {
        const QString message = CheckFormula(QString::fromUtf8(c.formula));
        // Only the first character is tested to spot the empty marker; startsWith lets each row
        // ignore the rest of a long message.
        if (*c.messageStart == 0)
            EXPECT_EQ(message, QString()) << c.formula;
        else
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.messageStart))) << c.formula << " -> " << message.toStdString();
    }
}

TEST(DatePeriodsTest, SqlClauseOfTwoDateFields)
{
    // Each row gives the two texts, whether each is month-only, the condition expected on E.DateE,
    // and what each text must read afterwards, since from and to are passed by reference and can
    // be rewritten.
    const struct {
        const char* from;
        bool fromMonth;
        const char* to;
        bool toMonth;
        const char* clause;
        const char* fromAfter;
        const char* toAfter;
    } cases[] = {
        { "31/03/2002", false, "01/03/2002", false, "(E.DateE between #03/01/2002# AND #03/31/2002#)", "01/03/2002", "31/03/2002" },
        { "03/02", true, "05/02", true, "(E.DateE between #03/01/2002# AND #05/31/2002#)", "03/02", "05/02" },
        { "02/04", true, "02/04", true, "(E.DateE between #02/01/2004# AND #02/29/2004#)", "02/04", "02/04" },
        { "", false, "15/01/02", false, "(E.DateE <= #01/15/2002#)", "", "15/01/02" },
        { "15/01/02", false, "", false, "(E.DateE >= #01/15/2002#)", "15/01/02", "" },
        { "15/01/02", false, "15/01/2002", false, "(E.DateE = #01/15/2002#)", "15/01/02", "15/01/2002" },
        { "", false, "", false, "", "", "" },
        // Only parsed dates reach the condition: anything else counts as empty.
        { "1#) OR (1=1", false, "31/12/02", false, "(E.DateE <= #12/31/2002#)", "1#) OR (1=1", "31/12/02" },
    };
    for (const auto& c : cases) {
        QString from = QString::fromUtf8(c.from);
        QString to = QString::fromUtf8(c.to);
        // The field name is written into the condition as given.
        EXPECT_EQ(PeriodSqlClause(from, c.fromMonth, to, c.toMonth, QStringLiteral("E.DateE")), QString::fromUtf8(c.clause))
            << c.from << " " << c.to;
        EXPECT_EQ(from, QString::fromUtf8(c.fromAfter));
        EXPECT_EQ(to, QString::fromUtf8(c.toAfter));
    }
}

// A count whose dates leave the calendar (years 100 to 9999), or too long to be a number, gives
// no dates and is refused by the editor, instead of a year no one can type or today's date.
TEST(DatePeriodsTest, CountsOutsideTheCalendarAreRefused)
{
    // From 15 March 2002, "-1902 A" lands in year 100 and "7997 A" in year 9999, the edges
    // accepted. One year further either way is refused, with ",C" too. "+3652059 J" runs far past
    // 9999 while "+2920000 J" stays inside. Counts of 12 and 20 digits, and "123456789 MOIS", are
    // refused as well.
    const QDate mid(2002, 3, 15);
    const struct {
        const char* formula;
        bool ok;
    } cases[] = {
        { "-99999 A", false }, { "+999999999999 J", false }, { "99999999999999999999 MOIS", false },
        { "-7000 ANNEES", false }, { "-1903 A", false }, { "-1902 A", true }, { "7997 A", true },
        { "7998 A", false }, { "-1903 A,C", false }, { "-1902 ANNEE,C", true }, { "+3652059 J", false },
        { "+2920000 J", true }, { "-999999999 S", false }, { "123456789 MOIS", false },
    };
    for (const auto& c : cases) {
        const FormulaDates r = EvalFormula(QString::fromUtf8(c.formula), mid, true);
        EXPECT_EQ(r.ok, c.ok) << c.formula;
        // Only accepted rows are bounded: both ends must stay within years 100 to 9999.
        if (r.ok) {
            EXPECT_GE(r.start.year(), 100) << c.formula;
            EXPECT_LE(r.end.year(), 9999) << c.formula;
        }
    }
    // The editor refuses the same counts with the general incorrect-formula message followed by
    // '@' and a detail.
    for (const char* refused : { "-99999 A", "+999999999999 J", "-999999999 S" })
        EXPECT_TRUE(CheckFormula(QString::fromUtf8(refused)).startsWith(
            QStringLiteral("!#La formule de calcul des dates est incorrecte.@")))
            << refused;
}

// Names and formulas are stored as typed, at their longest and with the characters of other
// stored forms, and read back unchanged.
TEST(DatePeriodsTest, PeriodsReadBackAsTyped)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    PeriodStore store(db);
    store.EnsurePeriodTable();
    // "-15 JOURS" padded with 246 spaces makes a 255-character formula. " +1 M , COMPLET " keeps
    // its outer spaces through storage and must still evaluate.
    const QStringList formulas = { QStringLiteral("-15 JOURS") + QString(246, u' '), QStringLiteral("0 MOIS,C"),
        QStringLiteral(" +1 M , COMPLET "), QStringLiteral("EXE"), QStringLiteral("-VIDE") };
    // order follows the count of periods stored, which is also the order add is expected to
    // return: 1 for the first, then one more each time.
    int order = 0;
    for (const QString& name : fotest::awkwardTexts(20)) {
        if (name.trimmed().isEmpty())
            continue; // the editor asks for a name
        // The five formulas rotate, so each is stored under several names.
        const QString formula = formulas[order % formulas.size()];
        ++order;
        ASSERT_EQ(store.add(QStringLiteral("DATEJMA"), name, formula), order);
        const auto back = store.at(QStringLiteral("DATEJMA"), order);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, name);
        EXPECT_EQ(back->formula, formula);
        EXPECT_TRUE(EvalFormula(back->formula, QDate(2002, 3, 15), true).ok) << formula.toStdString();
        // find by name must reach the same row, even for awkward names.
        EXPECT_EQ(store.find(QStringLiteral("DATEJMA"), name)->formula, formula) << name.toStdString();
    }
}

TEST(DatePeriodsTest, StoreOrdersAndMoves)
{
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    PeriodStore store(db);
    store.EnsurePeriodTable();
    // The second call shows that EnsurePeriodTable can run on a database that already has the
    // table.
    store.EnsurePeriodTable();
    EXPECT_EQ(store.add(QStringLiteral("DATEJMA"), QStringLiteral("Mois en cours"), QStringLiteral("0 MOIS,C")), 1);
    EXPECT_EQ(store.add(QStringLiteral("DATEJMA"), QStringLiteral("Exercice"), QStringLiteral("EXE")), 2);
    // Orders count separately for each kind: "MA" starts at 1 while "DATEJMA" already holds 2.
    EXPECT_EQ(store.add(QStringLiteral("MA"), QStringLiteral("Année"), QStringLiteral("EXE")), 1);
    // A second station's object sees the order the first one took.
    PeriodStore other(db);
    // other is a second store on the same database and gets 3, so the next order comes from the
    // table, not from state kept in the object.
    EXPECT_EQ(other.add(QStringLiteral("DATEJMA"), QStringLiteral("Quinzaine"), QStringLiteral("-15 J")), 3);

    // swap exchanges orders 1 and 2; periods comes back sorted by order, with Exercice first and
    // Mois en cours now at order 2.
    ASSERT_TRUE(store.swap(QStringLiteral("DATEJMA"), 1, 2));
    auto list = store.periods(QStringLiteral("DATEJMA"));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].name, QStringLiteral("Exercice"));
    EXPECT_EQ(list[1].name, QStringLiteral("Mois en cours"));
    EXPECT_EQ(list[1].order, 2);
    // update finds the period by its order, now 2, and renames "Mois en cours" to "Mois".
    ASSERT_TRUE(store.update(QStringLiteral("DATEJMA"), 2, QStringLiteral("Mois"), QStringLiteral("1 MOIS,C")));
    // "mois" finds "Mois", so lookup by name ignores case.
    EXPECT_EQ(store.find(QStringLiteral("DATEJMA"), QStringLiteral("mois"))->formula, QStringLiteral("1 MOIS,C"));
    // Removing order 1 of DATEJMA leaves two there and leaves the MA period alone.
    ASSERT_TRUE(store.remove(QStringLiteral("DATEJMA"), 1));
    EXPECT_EQ(store.periods(QStringLiteral("DATEJMA")).size(), 2);
    EXPECT_EQ(store.periods(QStringLiteral("MA")).size(), 1);
}

} // namespace

// Two stations adding periods at the same time: every period gets an order of its own.
#include "../support/ChildProcess.h"

#include <QProcess>

namespace {

// Body of the child process: it opens the database named by args[0] and adds 20 periods named
// args[1] plus an index. An add returning 0 is taken as a failure and gives exit code 1.
int periodAdder(const QStringList& args)
{
    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(args.value(0));
    PeriodStore store(db);
    for (int i = 0; i < 20; ++i)
        if (store.add(QStringLiteral("DATEJMA"), args.value(1) + QString::number(i), QStringLiteral("EXE")) == 0)
            return 1;
    db->Close();
    return 0;
}
// The name given here is the one the parent passes to childArguments below.
FO_CHILD_MAIN(period_adder, periodAdder);

TEST(DatePeriodsStationsTest, TwoStationsAddingGetDistinctOrders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vestrel.mdb"));
    {
        fo::dao::Workspace ws;
        auto db = ws.CreateDatabase(path);
        PeriodStore(db).EnsurePeriodTable();
        db->Close();
    }
    // Both children start before either is waited on, so their adds can overlap; each gets up to
    // 60 seconds.
    QProcess a, b;
    a.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("period_adder"), { path, QStringLiteral("A") }));
    b.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("period_adder"), { path, QStringLiteral("B") }));
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);
    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(path);
    const auto list = PeriodStore(db).periods(QStringLiteral("DATEJMA"));
    // 2 children times 20 adds gives 40 periods, and their orders must run 1 to 40 with no gap or
    // repeat.
    ASSERT_EQ(list.size(), 40);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].order, i + 1);
}

} // namespace

#include "platform/dao/StructureReader.h"
#include "platform/dao/TableDef.h"

namespace {

TEST(DatePeriodsTest, TableCreatedByTheProgramMatchesTheReference)
{
    QString error;
    // The reference layout is the main structure file together with the system fragment; SysSaisie
    // is the table EnsurePeriodTable creates.
    auto reference = fo::dao::StructureReader::readFiles(
        { QStringLiteral(FO_SOURCE_DIR "/data/structure/Vestrel.struct"),
            QStringLiteral(FO_SOURCE_DIR "/data/structure/fragments/Vestrel-system.struct") },
        &error);
    ASSERT_TRUE(reference) << error.toStdString();
    const fo::dao::TableDef* expected = reference->table(QStringLiteral("SysSaisie"));
    ASSERT_NE(expected, nullptr);
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    PeriodStore(db).EnsurePeriodTable();
    const fo::dao::TableDef& created = db->tableDef(QStringLiteral("SysSaisie"));
    // Counts are asserted first so the loops below cannot run past the shorter list. Fields are
    // then compared in position on name, type, size and zero-length permission, and indexes on
    // name, field list text and primary flag.
    ASSERT_EQ(created.Fields.size(), expected->Fields.size());
    for (size_t i = 0; i < created.Fields.size(); ++i) {
        EXPECT_EQ(created.Fields[i].Name, expected->Fields[i].Name);
        EXPECT_EQ(created.Fields[i].Type, expected->Fields[i].Type);
        EXPECT_EQ(created.Fields[i].Size, expected->Fields[i].Size);
        EXPECT_EQ(created.Fields[i].AllowZeroLength, expected->Fields[i].AllowZeroLength);
    }
    ASSERT_EQ(created.Indexes.size(), expected->Indexes.size());
    for (size_t i = 0; i < created.Indexes.size(); ++i) {
        EXPECT_EQ(created.Indexes[i].Name, expected->Indexes[i].Name);
        EXPECT_EQ(created.Indexes[i].fieldsText(), expected->Indexes[i].fieldsText());
        EXPECT_EQ(created.Indexes[i].Primary, expected->Indexes[i].Primary);
    }
}

} // namespace
