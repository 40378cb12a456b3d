// Script lists against a SQLite company: tables, SQL, related lists, clones, key reads, lists
// completed by the host with their joins, EXECUTE, and statistics printed through the engine.
#include "ReportTestSupport.h"

#include "core/errors/ErrorServices.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
#include "report/script/JoinedSelect.h"
#include "report/script/ScriptInterpreter.h"

#include <gtest/gtest.h>

namespace fo::report {
namespace {

using namespace fo::dao;

// Builds the primary, unique index every keyed table here uses, named PrimaryKey; fields are
// separated by semicolons, so "Journal;Numero" gives Piece a two-field key and
// "Journal;Numero;Rang" gives Ligne Piece a three-field one.
Index primary(const QString& fields)
{
    Index pk;
    pk.Name = QStringLiteral("PrimaryKey");
    pk.Fields = Index::parseFields(fields);
    pk.Primary = true;
    pk.Unique = true;
    return pk;
}

// Client (Code, Nom) 1-n Echeance (NumEch, Tiers, DateEch, Montant); Piece (Journal, Numero)
// 1-n Ligne by two fields; Banque related to nothing.
void createCompany(Database& db)
{
    TableDef c;
    c.Name = QStringLiteral("Client");
    c.Fields = { Field(QStringLiteral("Code"), dbText, 10), Field(QStringLiteral("Nom"), dbText, 30) };
    // Gives Nom a NomClair property "Raison sociale"; the key-read test expects C.[Raison sociale]
    // to return the same value as C.Nom, so scripts can reach a field by this second name.
    c.Fields[1].Properties.push_back({ QStringLiteral("NomClair"), dbText, vb::Variant(QStringLiteral("Raison sociale")) });
    c.Indexes = { primary(QStringLiteral("Code")) };
    db.appendTableDef(c);
    TableDef e;
    e.Name = QStringLiteral("Echeance");
    e.Fields = { Field(QStringLiteral("NumEch"), dbLong), Field(QStringLiteral("Tiers"), dbText, 10),
                 Field(QStringLiteral("DateEch"), dbDate), Field(QStringLiteral("Montant"), dbCurrency) };
    e.Indexes = { primary(QStringLiteral("NumEch")) };
    db.appendTableDef(e);
    TableDef p;
    p.Name = QStringLiteral("Piece");
    p.Fields = { Field(QStringLiteral("Journal"), dbText, 4), Field(QStringLiteral("Numero"), dbLong) };
    p.Indexes = { primary(QStringLiteral("Journal;Numero")) };
    db.appendTableDef(p);
    TableDef l;
    // The table name holds a space, which is why the join and table-name tests expect it written
    // as [Ligne Piece].
    l.Name = QStringLiteral("Ligne Piece");
    l.Fields = { Field(QStringLiteral("Journal"), dbText, 4), Field(QStringLiteral("Numero"), dbLong),
                 Field(QStringLiteral("Rang"), dbLong) };
    l.Indexes = { primary(QStringLiteral("Journal;Numero;Rang")) };
    db.appendTableDef(l);
    // Banque has no index and takes part in no relation, so it is the table that both a related
    // list and a joined select must refuse.
    TableDef b;
    b.Name = QStringLiteral("Banque");
    b.Fields = { Field(QStringLiteral("Code"), dbText, 10) };
    db.appendTableDef(b);
    // One client to many due dates through Client.Code = Echeance.Tiers; "Echeance DE C", "Client
    // DE E" and the LEFT JOIN built for Echeance all follow this relation.
    Relation r;
    r.Name = QStringLiteral("ClientEcheance");
    r.Table = QStringLiteral("Client");
    r.ForeignTable = QStringLiteral("Echeance");
    r.Fields = { { QStringLiteral("Code"), QStringLiteral("Tiers") } };
    r.Attributes = dbRelationDontEnforce;
    db.appendRelation(r);
    // A two-field relation; the joined select turns it into two parenthesised equalities joined by
    // AND.
    Relation pl;
    pl.Name = QStringLiteral("PieceLigne");
    pl.Table = QStringLiteral("Piece");
    pl.ForeignTable = QStringLiteral("Ligne Piece");
    pl.Fields = { { QStringLiteral("Journal"), QStringLiteral("Journal") }, { QStringLiteral("Numero"), QStringLiteral("Numero") } };
    pl.Attributes = dbRelationDontEnforce;
    db.appendRelation(pl);
    db.Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C1', 'Martin')"));
    db.Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C2', 'Durand')"));
    db.Execute(QStringLiteral("INSERT INTO Client (Code, Nom) VALUES ('C3', 'Petit')"));
    // C1 gets due dates 1 and 2 (0.1 and 0.2, amounts a binary double cannot sum exactly), C2 gets
    // 3 and 4 (1234.56 and -50.05, net 1184.51) and C3 gets none, so it can stand for an empty
    // related list.
    const char* rows[] = { "1, 'C1', #01/15/2024#, 0.1", "2, 'C1', #02/15/2024#, 0.2", "3, 'C2', #03/15/2024#, 1234.56",
                           "4, 'C2', #04/15/2024#, -50.05" };
    for (const char* row : rows)
        db.Execute(QStringLiteral("INSERT INTO Echeance (NumEch, Tiers, DateEch, Montant) VALUES (%1)").arg(QString::fromUtf8(row)));
}

// Each test gets a fresh company database in a temporary directory, an interpreter bound to it,
// and every message the interpreter shows captured in shown instead of displayed.
class ScriptListsTest : public ::testing::Test {
protected:
    ScriptListsTest()
    {
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        createCompany(*db);
        si.setDatabase(db);
        // ScriptKeywordTable is called again before any run that follows a failing one and in the
        // destructor, so each run starts without the previous run's state.
        si.ScriptKeywordTable();
        // Returning 1 answers the message without user interaction; the lambda captures this, so
        // the destructor must clear it before the fixture goes away.
        core::errorServices().showMessage = [this](const QString& text, const QString&, const QString&) {
            shown << text;
            return 1;
        };
    }
    ~ScriptListsTest() override
    {
        core::errorServices().showMessage = nullptr;
        // The database is closed only after the handler is removed and the interpreter is reset,
        // while dir still exists.
        si.ScriptKeywordTable();
        db->Close();
    }
    void run(const QString& script)
    {
        // The GLOBAL prefix makes N S T X Y Z outlive the script, so var() can only read these six
        // names; lines are split on carriage returns, as every script here writes them.
        si.RunScript(ScriptInterpreter::SplitScriptLines(QStringLiteral("GLOBAL N S T X Y Z\r") + script));
    }
    vb::Variant var(const QString& name)
    {
        // On an unknown name the expectation fails but the call still returns the default value,
        // so later checks report against an empty variant instead of crashing.
        ScriptValue v;
        EXPECT_TRUE(si.GetVariableValue(name, v)) << name.toStdString();
        return v.value;
    }
    // Zero means the last run raised no error; a non-zero value is the interpreter's error number.
    int error() const { return si.lastError() ? si.lastError()->number : 0; }

    // Members are destroyed in reverse order, so the temporary directory is removed last, after
    // the interpreter and the database pointer are gone.
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db;
    ScriptInterpreter si;
    QStringList shown;
};

TEST_F(ScriptListsTest, ALoopWalksEveryRowAndSumsExactly)
{
    // ARRETER on row 3 stops after that row is counted: T = 0.1 + 0.2 + 1234.56 = 1234.86, stored
    // as currency raw 12348600 at four decimals, and N = 3; row 4 is never read.
    run(QStringLiteral("T = 0 : N = 0\r"
                       "L = LISTE \"SELECT * FROM Echeance ORDER BY NumEch\"\r"
                       "POUR CHAQUE L\r"
                       "  T = T + L.Montant\r"
                       "  N = N + 1\r"
                       "  SI L.NumEch = 3 ALORS ARRETER\r"
                       "BOUCLER\r"
                       "E = LISTE \"SELECT * FROM Echeance WHERE NumEch = 0\"\r"
                       "POUR CHAQUE E\r"
                       "  X = 1\r"
                       "BOUCLER"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    EXPECT_EQ(var(QStringLiteral("T")).type(), vb::VarType::Currency);
    // Comparing raw currency, not doubles, checks the sum is exact, which a double sum of 0.1 and
    // 0.2 would not be.
    EXPECT_EQ(var(QStringLiteral("T")).currencyValue(), vb::Currency::fromRaw(12348600));
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 3);
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), 0); // the empty list skips its body
}

TEST_F(ScriptListsTest, RelatedListsFollowTheCurrentRow)
{
    // For each client the related list is rebuilt from the client's current row: C1 gives count 2
    // then NumEch 1 and 2, C2 gives 3 and 4, C3 gives 0 and no numbers.
    run(QStringLiteral("S = \"\"\r"
                       "C = LISTE Client\r"
                       "POUR CHAQUE C\r"
                       "  E = Echeance DE C\r"
                       "  S = S & C.Code & \"=\" & NOMBRE E & \";\"\r"
                       "  POUR CHAQUE E\r"
                       "    S = S & E.NumEch\r"
                       "  BOUCLER\r"
                       "BOUCLER\r"
                       "E = Echeance DE C\r"
                       "N = NOMBRE E"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("C1=2;12C2=2;34C3=0;"));
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 0); // built while C stands past its end

    // Banque has no relation with Client, so building the related list fails with error 4005 and
    // shows the failing line with its text.
    run(QStringLiteral("C = LISTE Client\rLITPREMIER C\rB = Banque DE C"));
    EXPECT_EQ(error(), 4005);
    EXPECT_EQ(shown.value(0), QStringLiteral("!#Il n'existe pas de liaison entre \"Banque\" et la liste \"C\"@Problème ligne :@ B = Banque DE C"));

    // A related list reaches back to the one side too.
    si.ScriptKeywordTable();
    // DESC makes the first row NumEch 4, whose Tiers C2 leads back to Durand on the one side.
    run(QStringLiteral("E = LISTE \"SELECT * FROM Echeance ORDER BY NumEch DESC\"\rLITPREMIER E\rC = Client DE E\rS = C.Nom"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("Durand"));
}

TEST_F(ScriptListsTest, ClonesMoveOnTheirOwnAndCountingKeepsTheRow)
{
    // B = A makes a clone: moving B to row 2 leaves A on row 1, and NOMBRE A counts four rows yet
    // A still reads NumEch 1 afterwards.
    run(QStringLiteral("A = LISTE \"SELECT * FROM Echeance ORDER BY NumEch\"\r"
                       "LITPREMIER A\r"
                       "B = A\r"
                       "LITSUIVANT B\r"
                       "X = A.NumEch : Y = B.NumEch\r"
                       "N = NOMBRE A\r"
                       "Z = A.NumEch\r"
                       "LITDERNIER A\r"
                       "LITSUIVANT A\r"
                       "S = (FIN A) & (DEBUT B)\r"
                       "T = A.Montant & \"|\" & A.Tiers & \"|\" & A.DateEch"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    EXPECT_EQ(var(QStringLiteral("X")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("Y")).toDouble(), 2);
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 4);
    EXPECT_EQ(var(QStringLiteral("Z")).toDouble(), 1);
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("VraiFaux"));
    // Past the end: nothing is made up, no 01/01/1980.
    EXPECT_EQ(var(QStringLiteral("T")).toString(), QStringLiteral("0||"));
}

TEST_F(ScriptListsTest, KeyReadsSeekOrStartANewRecord)
{
    // LIT on Client seeks its primary key: "C2" finds Durand, "ZZ" finds nothing and leaves Nom
    // empty, and LITSUPEGAL "C25" lands on the first key not below it, C3.
    run(QStringLiteral("C = LISTE Client\r"
                       "LIT C, \"C2\"\r"
                       "X = C.Nom & \"/\" & C.[Raison sociale]\r"
                       "LIT C, \"ZZ\"\r"
                       "Y = C.Nom\r"
                       "LITSUPEGAL C, \"C25\"\r"
                       "Z = C.Code\r"
                       "E = LISTE \"SELECT * FROM Echeance ORDER BY NumEch\"\r"
                       "LIT E, Tiers, \"C2\"\r"
                       "N = E.NumEch\r"
                       "LIT E, Tiers, \"x' OR 'a'='a\"\r"
                       "S = E.NumEch"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    EXPECT_EQ(var(QStringLiteral("X")).toString(), QStringLiteral("Durand/Durand"));
    EXPECT_EQ(var(QStringLiteral("Y")).toString(), QString());
    EXPECT_EQ(var(QStringLiteral("Z")).toString(), QStringLiteral("C3"));
    EXPECT_EQ(var(QStringLiteral("N")).toDouble(), 3);
    EXPECT_EQ(var(QStringLiteral("S")).toDouble(), 0);
}

TEST_F(ScriptListsTest, HostCompletesAListWithItsConditionJoinsAndOrder)
{
    // The host answers the list-condition message with a test on Client names and the list-order
    // message with Echeance.Montant; it records each message number with its first argument.
    struct Host : ReportHost {
        vb::Variant FROMQELIMPR(qint16 msg, std::vector<vb::Variant>& args) override
        {
            asked << QString::number(msg) + QLatin1Char(':') + args.at(0).toString();
            if (msg == MsgListCondition)
                return vb::Variant(QStringLiteral("Client.Nom = 'Durand' OR Client.Nom = 'Martin'"));
            if (msg == MsgListOrder)
                return vb::Variant(QStringLiteral("Echeance.Montant"));
            return {};
        }
        QStringList asked;
    } host;
    si.SetScriptHost(&host);
    // The "...selection" ending asks the host to complete the list; the condition names Client, so
    // Client has to be joined through the ClientEcheance relation.
    run(QStringLiteral("L = LISTE \"SELECT Echeance.* FROM Echeance WHERE Echeance.Montant > 0 ORDER BY Echeance.Tiers...selection\"\r"
                       "S = \"\"\r"
                       "POUR CHAQUE L\r"
                       "  S = S & L.NumEch\r"
                       "BOUCLER"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    // The host is asked twice, message 8 then 9, both with the argument SELECTION.
    EXPECT_EQ(host.asked, (QStringList { QStringLiteral("8:SELECTION"), QStringLiteral("9:SELECTION") }));
    // The list's own condition still holds beside the host's OR; its order comes first.
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("123"));
}

TEST_F(ScriptListsTest, ExecuteRunsOneRowStatementOnly)
{
    // A single UPDATE is accepted and changes C3's name, which the count of Grand rows later
    // confirms.
    run(QStringLiteral("EXECUTE \"UPDATE Client SET Nom = 'Grand' WHERE Code = 'C3'\""));
    EXPECT_EQ(error(), 0);
    const struct {
        const char* sql;
    } refused[] = { { "DROP TABLE Client" }, { "DELETE FROM Client; DELETE FROM Echeance" }, { "CREATE TABLE T (A TEXT)" } };
    for (const auto& r : refused) {
        si.ScriptKeywordTable();
        run(QStringLiteral("EXECUTE \"%1\"").arg(QString::fromUtf8(r.sql)));
        EXPECT_NE(error(), 0) << r.sql;
    }
    std::unique_ptr<Recordset> rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM Client WHERE Nom = 'Grand'"));
    EXPECT_EQ(rs->value(0).toDouble(), 1);
    EXPECT_TRUE(db->tableExists(QStringLiteral("Client")));
    EXPECT_FALSE(db->tableExists(QStringLiteral("T")));
    // Echeance still holds its four rows, so no part of the two-statement DELETE ran.
    rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM Echeance"));
    EXPECT_EQ(rs->value(0).toDouble(), 4);
    // The designer's analysis runs none.
    si.setAnalysis(true);
    run(QStringLiteral("EXECUTE \"DELETE FROM Echeance\""));
    si.setAnalysis(false);
    rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM Echeance"));
    EXPECT_EQ(rs->value(0).toDouble(), 4);
}

TEST_F(ScriptListsTest, TheCurrentListFollowsTheListWindowWithItsCompanion)
{
    // The window serves as the current list provider and as the list window; its MoveNext counts
    // calls before passing on, showing the script walks the window's recordset itself.
    struct Window : CurrentListProvider, ReportListWindow {
        std::shared_ptr<Recordset> rs;
        QString NomTable() const override { return QStringLiteral("Client"); }
        std::shared_ptr<Recordset> GetRcs() override { return rs; }
        void setEditionEnCours(bool) override { }
        int moves = 0;
        void MoveNext() override
        {
            ++moves;
            CurrentListProvider::MoveNext();
        }
    } window;
    // The window's recordset reads only Code, skips C2 and runs backwards, so the list walks C3
    // then C1.
    window.rs = std::shared_ptr<Recordset>(db->OpenRecordset(QStringLiteral("SELECT Code FROM Client WHERE Code <> 'C2' ORDER BY Code DESC"),
                                                             dbOpenDynaset));
    si.SetCurrentListProvider(&window);
    run(QStringLiteral("S = \"\"\r"
                       "L = LISTE COURANTE\r"
                       "X = [_L.Nom]\r"
                       "POUR CHAQUE L\r"
                       "  S = S & L.Code & \"=\" & L.Nom & \";\"\r"
                       "BOUCLER"));
    ASSERT_EQ(error(), 0) << si.lastError()->text.toStdString();
    // Fields the list does not read come from its companion, on the same row.
    EXPECT_EQ(var(QStringLiteral("X")).toString(), QStringLiteral("Petit"));
    EXPECT_EQ(var(QStringLiteral("S")).toString(), QStringLiteral("C3=Petit;C1=Martin;"));
    // Two rows give two moves: one from C3 to C1 and one past C1, which ends the loop.
    EXPECT_EQ(window.moves, 2);
    // The window is a local object, so the interpreter must drop its pointer before the test ends.
    si.SetCurrentListProvider(nullptr);
}

TEST(JoinedSelectTest, TablesNamedByATextOrAFromClause)
{
    // ParseFromClause returns the bracketed table names joined by semicolons with a space on each
    // side; with from false the text is a condition, with from true it is a FROM clause.
    const struct {
        const char* text;
        bool from;
        const char* expected;
    } cases[] = {
        { "Client.Nom = 'A' AND [Ligne Piece].Rang > 1.5", false, " [Client];[Ligne Piece] " },
        { "Echeance.Montant > 0.5 AND Echeance.Tiers IN (SELECT Client.Code FROM Client)", false, " [Echeance] " },
        { "Echeance, Client", true, " [Echeance];[Client] " },
        { "Echeance LEFT JOIN Client ON Client.Code = Echeance.Tiers", true, " [Echeance];[Client] " },
        { "Format(Echeance.DateEch,'yyyy') = '2024'", false, " [Echeance] " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFromClause(QString::fromUtf8(c.text), c.from), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(ScriptListsTest, JoinsFollowTheRelationsAndNeverRepeatRows)
{
    QString from = QStringLiteral("Echeance");
    // An empty result means success; the FROM text passed in is extended in place with a LEFT JOIN
    // to the one side.
    EXPECT_EQ(BuildJoinedSelect(QStringLiteral("Client.Nom = 'A'"), from, *db), QString());
    EXPECT_EQ(from, QStringLiteral("Echeance LEFT JOIN [Client] ON Client.Code = Echeance.Tiers"));

    from = QStringLiteral("Echeance GROUP BY Echeance.Tiers");
    // The join goes in before GROUP BY, so the grouping clause stays last.
    EXPECT_EQ(BuildJoinedSelect(QStringLiteral("Client.Nom = 'A' AND Echeance.Montant > 1.5"), from, *db), QString());
    EXPECT_EQ(from, QStringLiteral("Echeance LEFT JOIN [Client] ON Client.Code = Echeance.Tiers GROUP BY Echeance.Tiers"));

    from = QStringLiteral("[Ligne Piece]");
    EXPECT_EQ(BuildJoinedSelect(QStringLiteral("Piece.Numero > 2"), from, *db), QString());
    EXPECT_EQ(from, QStringLiteral("[Ligne Piece] LEFT JOIN [Piece] ON (Piece.Journal = [Ligne Piece].Journal) AND "
                                   "(Piece.Numero = [Ligne Piece].Numero)"));

    // Each client would come once per due date: refused, as is a table no relation reaches.
    from = QStringLiteral("Client");
    // Joining Echeance onto Client would repeat each client once per due date, so a message is
    // returned and from is left as it was.
    EXPECT_FALSE(BuildJoinedSelect(QStringLiteral("Echeance.Montant > 0"), from, *db).isEmpty());
    EXPECT_EQ(from, QStringLiteral("Client"));
    from = QStringLiteral("Client");
    EXPECT_FALSE(BuildJoinedSelect(QStringLiteral("Banque.Code = 'B'"), from, *db).isEmpty());

    // The joined text runs.
    from = QStringLiteral("Echeance");
    BuildJoinedSelect(QStringLiteral("Client.Nom = 'Durand'"), from, *db);
    std::unique_ptr<Recordset> rs
        = db->OpenRecordset(QStringLiteral("SELECT Echeance.* FROM ") + from + QStringLiteral(" WHERE Client.Nom = 'Durand'"));
    // The record count is read after MoveLast because a recordset counts only the rows it has
    // visited; Durand has due dates 3 and 4.
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 2);
}

} // namespace
} // namespace fo::report

namespace fo::report {
namespace {

using namespace fo::report::testing;
using fo::dao::Recordset;
using fo::vb::Variant;

// Statistics counted while the script walks a list: once per row, reset once printed but for
// the running sum, extremes of negative amounts, exact sums; the closing block of a group
// printed when its loop ends.
TEST(ScriptStatisticsTest, TotalsCountEachRowOnceThroughTheScript)
{
    // The fixture supplies the database, the recording devices and the shown messages; the engine
    // reaches this interpreter through the shared reportServices().script pointer.
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;

    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Groupe"), 20 }, { QStringLiteral("Fin"), 400 } });
    // Only the first element built by makeLayout is kept; it prints each block's name, which is
    // why the texts are filtered below.
    layout.elements.resize(1);
    const int stats[] = { StatSum, StatRunningSum, StatCount, StatMin, StatMax, StatMean };
    // Six fields on L.Montant, one per statistic and each 100 units further right, all formatted
    // with two decimals.
    for (int i = 0; i < 6; ++i) {
        LayoutElement e = textElement(i * 100, 20, i * 100 + 90, 35, QString());
        e.kind = KindDatabaseField;
        e.formula = QStringLiteral("L");
        e.databaseField = QStringLiteral("Montant");
        e.options = qint16(stats[i]);
        e.format = QStringLiteral("0.00");
        layout.elements.push_back(e);
    }
    LayoutElement group = textElement(0, 40, 200, 55, QStringLiteral("Fin de [L.Tiers]"));
    layout.elements.push_back(group);
    layout.script = QStringLiteral(
        "L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
        "POUR CHAQUE L\r"
        "  SI CHANGEMENT L.Tiers ALORS IMPRIMER \"Detail...Groupe\"\r"
        "  IMPRIMER Detail\r"
        "BOUCLER\r"
        "IMPRIMER Total\r"
        "IMPRIMER Total");
    EditionRequest request = fx.save(layout);
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    QStringList texts;
    // Each device text is cut before the first '@' and after the first ':', leaving only the
    // printed text; block names are dropped.
    for (const QString& t : fx.devices.texts()) {
        const QString text = t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
        if (text != QLatin1String("Detail") && text != QLatin1String("Total") && text != QLatin1String("Groupe"))
            texts << text;
    }
    // Rows 1234.56 and -50.05; the group's closing block prints on its last row.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("Fin de C2"), QStringLiteral("1184,51"), QStringLiteral("1184,51"),
                                    QStringLiteral("2,00"), QStringLiteral("-50,05"), QStringLiteral("1234,56"),
                                    QStringLiteral("592,26"), QStringLiteral("0,00"), QStringLiteral("1184,51"),
                                    QStringLiteral("0,00"), QStringLiteral("10000000000,00"), QStringLiteral("0,00"),
                                    QStringLiteral("0,00") }));
    si.ScriptKeywordTable();
}


// A rubric's total counts each row once, with the value its column prints: the column shows an
// amount with its interest in the company's currency, the total adds up the same.
// A flagged field of a multi-currency company reaches the host with the row being printed.
TEST(ScriptStatisticsTest, RubricTotalsAndFlaggedFieldsReadTheRowBeingPrinted)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;
    // multiCurrency makes a field flagged with euroFranc reach the host as a conversion message.
    reportServices().multiCurrency = true;

    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Fin"), 400 } });
    layout.elements.clear();
    // A rubric element reads rubric 20 through list L; stat 0 prints the row's value, StatSum the
    // column's total.
    auto rubric = [](int top, qint16 stat) {
        LayoutElement e = textElement(0, top, 90, top + 15, QString());
        e.kind = KindRubric;
        e.rubric = 20;
        e.formula = QStringLiteral("L");
        e.options = stat;
        e.format = QStringLiteral("0.00");
        return e;
    };
    layout.elements.push_back(rubric(0, 0));
    LayoutElement flagged = textElement(100, 0, 190, 15, QString());
    flagged.kind = KindDatabaseField;
    flagged.formula = QStringLiteral("L");
    flagged.databaseField = QStringLiteral("Montant");
    flagged.euroFranc = 1;
    flagged.format = QStringLiteral("0.00");
    layout.elements.push_back(flagged);
    layout.elements.push_back(rubric(20, StatSum));
    layout.script = QStringLiteral("L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
                                   "POUR CHAQUE L\r"
                                   "  IMPRIMER Detail\r"
                                   "BOUCLER\r"
                                   "IMPRIMER Total");
    RecordingHost host;
    QStringList conversions;
    // Rubric values come from the host as Montant + 10: 1244.56 and -40.05, total 1204.51.
    // Conversions return Montant * 2 read from the list the host call sees, so they must see the
    // row being printed.
    host.onMessage = [&](qint16 msg, std::vector<Variant>& ARG) -> Variant {
        ReportScript* script = reportServices().script;
        if (msg == MsgRubricValue) {
            // An amount with its interest: never the raw field.
            const Variant montant = script->listFieldValue(QStringLiteral("L"), QStringLiteral("Montant")).value_or(Variant());
            return Variant(montant.toDouble() + 10);
        }
        if (msg == MsgConvertField) {
            const std::shared_ptr<Recordset> rs = script->hostCallList(0);
            // Records the first six characters of the first argument, the field name, and the
            // Montant of the list the host call exposes.
            conversions << ARG.at(0).toString().left(6) + QLatin1Char('|') + ARG.at(1).toString() + QLatin1Char('|')
                    + (rs ? rs->value(QStringLiteral("Montant")).toString() : QStringLiteral("-"));
            return rs ? Variant(rs->value(QStringLiteral("Montant")).toDouble() * 2) : Variant(QString());
        }
        return {};
    };
    EditionRequest request = fx.save(layout);
    request.FParent = &host;
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    QStringList texts;
    for (const QString& t : fx.devices.texts())
        texts << t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    // Rows 1234.56 and -50.05: each column value, then the total of the column printed.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("1244,56"), QStringLiteral("2469,12"), QStringLiteral("-40,05"),
                                    QStringLiteral("-100,10"), QStringLiteral("1204,51") }));
    // Each conversion saw Montant of the row being printed, once per row, in list order.
    EXPECT_EQ(conversions, (QStringList { QStringLiteral("SELECT|Montant|1234,56"), QStringLiteral("SELECT|Montant|-50,05") }));
    si.ScriptKeywordTable();
}

// A flagged amount of another currency: each row converted and printed rounded, and the total
// the sum of those printed amounts, not the raw sum converted once (1,78 here).
TEST(ScriptStatisticsTest, ConvertedTotalsAddTheRowsAsPrinted)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;
    reportServices().multiCurrency = true;

    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Fin"), 400 } });
    layout.elements.clear();
    // Three elements convert the same field: a row value, a sum and a running sum; the running sum
    // is moved right so it does not share the sum's place.
    auto flagged = [](int top, qint16 stat) {
        LayoutElement e = textElement(100, top, 190, top + 15, QString());
        e.kind = KindDatabaseField;
        e.formula = QStringLiteral("L");
        e.databaseField = QStringLiteral("Montant");
        e.euroFranc = 1;
        e.options = stat;
        e.format = QStringLiteral("#,##0.00");
        return e;
    };
    layout.elements.push_back(flagged(0, 0));
    layout.elements.push_back(flagged(20, StatSum));
    layout.elements.push_back(flagged(20, StatRunningSum));
    layout.elements.back().left = 200;
    layout.elements.back().right = 290;
    layout.script = QStringLiteral("L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
                                   "POUR CHAQUE L\r"
                                   "  IMPRIMER Detail\r"
                                   "BOUCLER\r"
                                   "IMPRIMER Total");
    RecordingHost host;
    host.onMessage = [&](qint16 msg, std::vector<Variant>& ARG) -> Variant {
        if (msg != MsgConvertField)
            return {};
        const std::shared_ptr<Recordset> rs = reportServices().script->hostCallList(0);
        // When a third argument is passed it is converted instead of the current row's Montant.
        const double amount = ARG.size() > 2 ? ARG[2].toDouble() : rs->value(QStringLiteral("Montant")).toDouble();
        // 1234.56 * 0.0015 = 1.85184 prints 1,85 and -50.05 * 0.0015 = -0.075075 prints -0,08; the
        // sum of those is 1,77, while the raw sum 1184.51 converted once would give 1.776765, or
        // 1,78.
        return Variant(amount * 0.0015);
    };
    EditionRequest request = fx.save(layout);
    request.FParent = &host;
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    QStringList texts;
    for (const QString& t : fx.devices.texts())
        texts << t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    // Rows 1234.56 and -50.05 print 1,85 and -0,08.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("1,85"), QStringLiteral("-0,08"), QStringLiteral("1,77"),
                                    QStringLiteral("1,77") }));
    si.ScriptKeywordTable();
}

// A rubric printed with its own format from the catalogue: its total adds the amounts as that
// format prints them, as one with a format of its own does.
TEST(ScriptStatisticsTest, TotalsOfARubricWithoutAFormatAddItsRowsAsPrinted)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;

    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Fin"), 400 } });
    layout.elements.clear();
    // These rubrics set no format, so the catalogue's format for rubric 20 decides how rows print;
    // the expected texts carry two decimals.
    auto rubric = [](int top, qint16 stat) {
        LayoutElement e = textElement(0, top, 90, top + 15, QString());
        e.kind = KindRubric;
        e.rubric = 20;
        e.formula = QStringLiteral("L");
        e.options = stat;
        return e;
    };
    layout.elements.push_back(rubric(0, 0));
    layout.elements.push_back(rubric(20, StatSum));
    layout.script = QStringLiteral("L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
                                   "POUR CHAQUE L\r"
                                   "  IMPRIMER Detail\r"
                                   "BOUCLER\r"
                                   "IMPRIMER Total");
    RecordingHost host;
    host.onMessage = [&](qint16 msg, std::vector<Variant>&) -> Variant {
        if (msg != MsgRubricValue)
            return {};
        const Variant montant = reportServices().script->listFieldValue(QStringLiteral("L"), QStringLiteral("Montant")).value_or(Variant());
        // Same rate as the converted-field test: rows print 1,85 and -0,08, and the total must add
        // them to 1,77, not 1,78.
        return Variant(montant.toDouble() * 0.0015);
    };
    EditionRequest request = fx.save(layout);
    request.FParent = &host;
    RunEdition(request);
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    QStringList texts;
    for (const QString& t : fx.devices.texts())
        texts << t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    EXPECT_EQ(texts, (QStringList { QStringLiteral("1,85"), QStringLiteral("-0,08"), QStringLiteral("1,77") }));
    si.ScriptKeywordTable();
}

// A formula element runs below the script: it reads the lists and may not print.
TEST(ScriptStatisticsTest, FormulaElementsReadTheListsAndCannotPrint)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Mauvais"), 20 },
                                        { QStringLiteral("Fin"), 400 } });
    // The kept first element prints block names, so "Detail" shows up in the texts.
    layout.elements.resize(1);
    LayoutElement formula = textElement(100, 0, 200, 15, QString());
    formula.kind = KindFormula;
    // The expected 2469,12 and -100,10 are each Montant doubled, read on the list's current row.
    formula.formula = QStringLiteral("L.Montant × 2");
    formula.format = QStringLiteral("0.00");
    layout.elements.push_back(formula);
    LayoutElement printing = textElement(100, 20, 200, 35, QString());
    printing.kind = KindFormula;
    // A formula trying to print must be refused with the message checked below.
    printing.formula = QStringLiteral("IMPRIMER Detail");
    layout.elements.push_back(printing);
    layout.script = QStringLiteral("L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
                                   "POUR CHAQUE L\r"
                                   "  IMPRIMER Detail\r"
                                   "BOUCLER\r"
                                   "IMPRIMER Mauvais\r"
                                   "IMPRIMER Detail");
    EditionRequest request = fx.save(layout);
    RunEdition(request);
    QStringList texts;
    for (const QString& t : fx.devices.texts())
        texts << t.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 1);
    // Each Detail print shows the block name and then the formula's value for that row.
    EXPECT_EQ(texts.mid(0, 4), (QStringList { QStringLiteral("Detail"), QStringLiteral("2469,12"), QStringLiteral("Detail"),
                                              QStringLiteral("-100,10") }));
    // After the refused IMPRIMER the run does not both print Mauvais and go on to a third Detail.
    EXPECT_FALSE(texts.contains(QStringLiteral("Mauvais")) && texts.count(QStringLiteral("Detail")) > 2);
    ASSERT_FALSE(fx.shown.empty());
    EXPECT_EQ(fx.shown.front(), QStringLiteral("!#Utilisation de l'instruction IMPRIMER interdite dans une formule."));
    si.ScriptKeywordTable();
}


// The designer's analysis walks both branches and each loop once, prints nothing, changes
// nothing, and learns which lists each block uses.
TEST(ScriptStatisticsTest, AnalysisCollectsTheBlocksOfEveryBranch)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;
    // The analysis reads block names from the engine's current layout, which is why it is set
    // before analysing.
    reportEngine().layout() = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Vide"), 20 },
                                           { QStringLiteral("Total"), 20 } });
    // L's list is empty, the EXECUTE would delete every due date and the last SI is false, so this
    // checks that analysis ignores data and conditions.
    reportEngine().AnalyseEditionScript(QStringLiteral("ESSAI"),
                                        QStringLiteral("GLOBAL L\r"
                                                       "L = LISTE \"SELECT * FROM Echeance WHERE NumEch = 0\"\r"
                                                       "SI NOMBRE L = 0 ALORS IMPRIMER Vide\r"
                                                       "POUR CHAQUE L\r"
                                                       "  IMPRIMER Detail\r"
                                                       "BOUCLER\r"
                                                       "EXECUTE \"DELETE FROM Echeance\"\r"
                                                       "VOIR 1\r"
                                                       "SI 1 = 2 ALORS\r"
                                                       "  IMPRIMER Total\r"
                                                       "FINSI"));
    EXPECT_TRUE(fx.shown.empty()) << (fx.shown.empty() ? std::string() : fx.shown[0].toStdString());
    QStringList blocks;
    for (const ReportEngine::AnalysedBlock& b : reportEngine().analysedBlocks())
        blocks << b.block + QLatin1Char(':') + b.lists;
    // Vide, Detail and Total are all collected with list L, even though Detail sits inside a loop
    // over an empty list and Total behind a false condition.
    EXPECT_EQ(blocks, (QStringList { QStringLiteral("Vide:L"), QStringLiteral("Detail:L"), QStringLiteral("Total:L") }));
    // Nothing printed, no VOIR message shown, and the four due dates are still there.
    EXPECT_EQ(fx.devices.pagesBegun, 0);
    std::unique_ptr<Recordset> rs = fx.db->OpenRecordset(QStringLiteral("SELECT Count(*) AS N FROM Echeance"));
    EXPECT_EQ(rs->value(0).toDouble(), 4);
    si.ScriptKeywordTable();
}

// The designer analyses a set with the engine a print has just used: the totals that print
// counted belong to its own layout and must not be looked up in the set being analysed.
TEST(ScriptStatisticsTest, AnalysisAfterAPrintWithTotalsOfALargerLayout)
{
    ReportFixture fx;
    createCompany(*fx.db);
    ScriptInterpreter si;
    si.setDatabase(fx.db);
    reportServices().script = &si;
    EditionLayout layout = makeLayout({ { QStringLiteral("Detail"), 20 }, { QStringLiteral("Total"), 20 },
                                        { QStringLiteral("Fin"), 400 } });
    layout.elements.clear();
    // Fills the layout to its maximum element count with summed rubrics, so the totals counted
    // during the print cover more elements than the one-block layout analysed next.
    for (int i = 0; i < EditionLayout::MaxElements; ++i) {
        LayoutElement e = textElement(0, 20, 90, 35, QString());
        e.kind = KindRubric;
        e.rubric = 20;
        e.formula = QStringLiteral("L");
        e.options = StatSum;
        layout.elements.push_back(e);
    }
    layout.script = QStringLiteral("L = LISTE \"SELECT * FROM Echeance WHERE Tiers = 'C2' ORDER BY NumEch\"\r"
                                   "POUR CHAQUE L\r"
                                   "  IMPRIMER Detail\r"
                                   "BOUCLER\r"
                                   "IMPRIMER Total");
    EditionRequest request = fx.save(layout);
    RunEdition(request);
    ASSERT_TRUE(fx.shown.empty()) << fx.shown[0].toStdString();
    // The same engine is reused; only its layout is replaced by a one-block set before analysing.
    reportEngine().layout() = makeLayout({ { QStringLiteral("Detail"), 20 } });
    reportEngine().AnalyseEditionScript(QStringLiteral("ESSAI"),
                                        QStringLiteral("GLOBAL L\r"
                                                       "L = LISTE \"SELECT * FROM Echeance\"\r"
                                                       "POUR CHAQUE L\r"
                                                       "  IMPRIMER Detail\r"
                                                       "BOUCLER\r"
                                                       "L = LISTE \"SELECT * FROM Echeance\""));
    QStringList blocks;
    for (const ReportEngine::AnalysedBlock& b : reportEngine().analysedBlocks())
        blocks << b.block + QLatin1Char(':') + b.lists;
    // Only Detail is collected, once, with list L; the second LISTE after the loop adds no block.
    EXPECT_EQ(blocks, (QStringList { QStringLiteral("Detail:L") }));
    si.ScriptKeywordTable();
}

} // namespace
} // namespace fo::report
