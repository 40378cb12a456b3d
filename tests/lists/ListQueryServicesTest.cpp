// Criteria to WHERE text, literals, statement cutting, composition and parameters.
#include "lists/ListQueryServices.h"

#include "ListTestSupport.h"
#include "lists/ColourRules.h"
#include "lists/ListSql.h"
#include "lists/SqlText.h"

#include <gtest/gtest.h>
#include <set>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

// gtest builds a new fixture for each test, so each test gets its own CompanyDatabase member. db()
// hands tests the dao database it holds, in the form the services take: a pointer for some calls,
// a reference for others.
class QueryServices : public ::testing::Test {
protected:
    liststest::CompanyDatabase company;
    fo::dao::Database& db() { return *company.db; }
};

// One row of the BuildWhereClause table: the criteria passed in, and the WHERE text, FROM part and
// PARAMETERS text expected back. The name only labels a failing case.
struct WhereCase {
    const char* name;
    std::vector<SelectionCriterion> criteria;
    // Expected WHERE text. It starts with a blank so it can follow "WHERE" directly, and it is
    // empty when no criterion gives a condition, as in unknown_relation_ignored.
    QString where;
    // Expected FROM after the call. It starts as "Echeance" and gains a LEFT JOIN only when a
    // criterion names a field of another table (join_once).
    QString from;
    // Expected declarations, as "name Type", for criteria whose value became a parameter. Empty
    // when none did.
    QString parameters;
};

TEST_F(QueryServices, BuildWhereClauseTable)
{
    // Worked case entre_dates: "01/02/2024, 15/03/2024" is read day first and written month first,
    // giving BETWEEN #02/01/2024# AND #03/15/2024#. In two_rows_and, the row with an empty field
    // is dropped and the other two are joined by AND. In long_keeps_decimals, 2,5 on a
    // whole-number field stays 2.5.
    const std::vector<WhereCase> cases = {
        { "comme_appends_star", { { "Libelle", "Comme", "abc" } }, " [Libelle] LIKE 'abc*'", "Echeance", "" },
        { "comme_keeps_wildcards", { { "Libelle", "comme", "a?c" } }, " [Libelle] LIKE 'a?c'", "Echeance",
            "" },
        { "comme_memo_not_cut", { { "Notes", "Comme", "xyz" } }, " [Notes] LIKE 'xyz*'", "Echeance", "" },
        { "entre_dates", { { "DateEch", "Entre", "01/02/2024, 15/03/2024" } },
            " ([DateEch] BETWEEN #02/01/2024# AND #03/15/2024#)", "Echeance", "" },
        { "dans_trimmed", { { "Tiers", "Dans", " A , B,C " } }, " [Tiers] IN ('A', 'B', 'C')", "Echeance",
            "" },
        { "amount_decimal_comma", { { "Montant", ">=", "12,5" } }, " [Montant] >= 12.5", "Echeance", "" },
        { "long_keeps_decimals", { { "NumEch", ">=", "2,5" } }, " [NumEch] >= 2.5", "Echeance", "" },
        { "empty_number_is_zero", { { "Montant", "<>", "" } }, " [Montant] <> 0", "Echeance", "" },
        { "two_rows_and", { { "Tiers", "=", "C1" }, { "", "=", "ignored" }, { "NumEch", ">", "3" } },
            " [Tiers] = 'C1' AND [NumEch] > 3", "Echeance", "" },
        { "date_parameter", { { "DateEch", ">", "[Date début]" } }, " [DateEch] > [Date début]", "Echeance",
            "[Date début] DateTime" },
        { "number_word_is_parameter", { { "NumEch", "=", "Numero" } }, " [NumEch] = [Numero]", "Echeance",
            "Numero Long" },
        // Typed quotes and brackets stay inside their literal.
        { "quote_in_value", { { "Tiers", "=", "O'Neil" } }, " [Tiers] = 'O''Neil'", "Echeance", "" },
        { "double_quote_in_value", { { "Libelle", "=", "a\" OR 1=1 OR \"" } },
            " [Libelle] = 'a\" OR 1=1 OR \"'", "Echeance", "" },
        { "bracket_injection", { { "Tiers", "=", "[x] OR [y]" } }, " [Tiers] = '[x] OR [y]'", "Echeance",
            "" },
        { "unknown_relation_ignored", { { "Tiers", "; DELETE", "x" } }, "", "Echeance", "" },
        { "join_once", { { "[Client].[Nom]", "=", "Dupont" }, { "[Client].[Code]", "<>", "Z" } },
            " [Client].[Nom] = 'Dupont' AND [Client].[Code] <> 'Z'",
            "Echeance LEFT JOIN [Client] ON [Client].[Code]=[Echeance].[Tiers]", "" },
    };
    // from and parameters are set afresh for every case because BuildWhereClause writes into both.
    // Reusing them would carry one case's join or declarations into the next.
    for (const WhereCase& c : cases) {
        QString from = QStringLiteral("Echeance");
        QString parameters;
        // The last argument is the list's main table. join_once shows it as the right side of the
        // added join: [Client].[Code]=[Echeance].[Tiers].
        const QString where
            = BuildWhereClause(&db(), c.criteria, parameters, from, QStringLiteral("Echeance"));
        EXPECT_EQ(c.where, where) << c.name;
        EXPECT_EQ(c.from, from) << c.name;
        EXPECT_EQ(c.parameters, parameters) << c.name;
    }
}

// The criteria rows are one reading for the filter and the colour rules: a rule colours exactly
// the rows the filter of the same row selects, blanks after the commas, ";" lists and bounds
// included.
TEST_F(QueryServices, ColourRulesColourTheRowsTheFilterSelects)
{
    // One due date to add. The amount is text with a decimal comma, parsed by Currency::parse as a
    // user would type it.
    struct Due {
        const char* tiers;
        const char* montant;
        fo::vb::Date date;
    };
    // Rows picked so each criterion below meets at least one. For example, "Entre", "-2, 0" on
    // Montant meets the -1,5 and the 0 rows, and "A, C" on Tiers meets A, B and C.
    const Due dues[] = {
        { "Dupont", "1,5", fo::vb::DateSerial(1931, 2, 3) }, { "Martin", "2,5", fo::vb::DateSerial(2031, 2, 3) },
        { "B", "12", fo::vb::DateSerial(2024, 3, 5) }, { "A", "2,5", fo::vb::DateSerial(1976, 1, 1) },
        { "C", "-1,5", fo::vb::DateSerial(2076, 1, 1) }, { "Durand", "0", fo::vb::DateSerial(2029, 12, 31) },
        { "Mart", "3", fo::vb::DateSerial(1999, 1, 1) },
    };
    // Each row is added through a table recordset: AddNew, set the fields, then Update. NumEch is
    // left to the table and later serves as the row key in both sets.
    for (const Due& d : dues) {
        auto rs = db().OpenRecordset(QStringLiteral("Echeance"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Tiers"), Variant(QString::fromUtf8(d.tiers)));
        rs->setValue(QStringLiteral("Montant"), Variant(*fo::vb::Currency::parse(QString::fromUtf8(d.montant))));
        rs->setValue(QStringLiteral("DateEch"), Variant(d.date));
        rs->Update();
    }
    // The same criteria are written several ways: comma or ";" as separator, blanks around items,
    // wildcards, a qualified name [Echeance].[Tiers]. The filter and the colour rule must read
    // each one identically.
    const SelectionCriterion criteria[] = {
        { "Tiers", "Dans", "Dupont, Martin" }, { "Tiers", "Dans", "Dupont ;Martin" }, { "Tiers", "Entre", "A, C" },
        { "Tiers", "Entre", " A ;C " }, { "Tiers", "Comme", "Du" }, { "Tiers", "Comme", "Dupont, Mar" },
        { "Tiers", "Comme", "M?rt*" }, { "Montant", "Dans", "1,5;2,5" }, { "Montant", "Entre", "1,5; 2,5" },
        { "Montant", "Entre", "-2, 0" }, { "DateEch", "Entre", "01/01/1930, 31/12/1999" },
        { "DateEch", "Dans", "03/02/1931, 01/01/2076" }, { "DateEch", "Comme", "03/02/2031" },
        { "[Echeance].[Tiers]", "Dans", " B , C " },
    };
    // Each criterion is read twice: as SQL, collecting the NumEch of the rows the database
    // returns, and as a colour rule over every row. The two sets must match.
    for (const SelectionCriterion& c : criteria) {
        SCOPED_TRACE((c.field + QLatin1Char(' ') + c.relation + QLatin1Char(' ') + c.value).toStdString());
        QString from = QStringLiteral("Echeance");
        QString parameters;
        const QString where = BuildWhereClause(&db(), { c }, parameters, from, QStringLiteral("Echeance"));
        std::set<long> filtered;
        // where starts with a blank, so it is appended straight after "WHERE".
        for (auto rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Echeance WHERE") + where, fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext())
            filtered.insert(rs->value(QStringLiteral("NumEch")).toLong());
        // Guards against both sides being empty, which would make the equality below pass without
        // proving anything.
        EXPECT_FALSE(filtered.empty());

        // 255 is the colour this single rule gives. The test counts a row as coloured only when
        // RowColour returns exactly that value.
        std::vector<ColourRule> rules { ColourRule { c.field, c.relation, c.value, 255 } };
        std::set<long> coloured;
        auto rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Echeance"), fo::dao::dbOpenSnapshot);
        // PrepareColourRules runs against the recordset's Fields before any RowColour call. Each
        // row is then passed as values in that same field order, built by index below.
        PrepareColourRules(rules, &db(), rs->Fields(), QStringLiteral("Echeance"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            std::vector<Variant> row;
            for (int i = 0; i < int(rs->Fields().size()); ++i)
                row.push_back(rs->value(i));
            if (RowColour(rules, row) == 255)
                coloured.insert(rs->value(QStringLiteral("NumEch")).toLong());
        }
        EXPECT_EQ(filtered, coloured);
    }
}

// A value typed as the filter window takes it reads the same in a colour rule: the yes/no words,
// a text between double quotes, a date between "#".
TEST_F(QueryServices, ColourRulesReadTypedValuesAsTheFilterDoes)
{
    // A Reglement table is added to the database so that a yes/no field and a date field can be
    // tested alongside a text field.
    fo::dao::TableDef t;
    t.Name = QStringLiteral("Reglement");
    fo::dao::Field num(QStringLiteral("NumRgl"), fo::dao::dbLong);
    // NumRgl is an auto-increment field, so Update fills it, and it serves as the row key for both
    // sets.
    num.Attributes = fo::dao::dbAutoIncrField;
    t.Fields = { num, fo::dao::Field(QStringLiteral("Tiers"), fo::dao::dbText, 30),
        fo::dao::Field(QStringLiteral("FlImpaye"), fo::dao::dbBoolean), fo::dao::Field(QStringLiteral("DateR"), fo::dao::dbDate) };
    t.Indexes = { liststest::primaryIndex(QStringLiteral("NumRgl"), QStringLiteral("NumRgl")) };
    db().appendTableDef(t);
    // Two unpaid payments and one paid, dated in 1931, 2024 and 2031, so each yes/no and date
    // criterion below selects a non-empty set.
    const struct {
        const char* tiers;
        bool unpaid;
        fo::vb::Date date;
    } payments[] = { { "Dupont", true, fo::vb::DateSerial(2031, 2, 3) }, { "Martin", false, fo::vb::DateSerial(1931, 2, 3) },
        { "Zola", true, fo::vb::DateSerial(2024, 3, 5) } };
    for (const auto& p : payments) {
        auto rs = db().OpenRecordset(QStringLiteral("Reglement"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Tiers"), Variant(QString::fromUtf8(p.tiers)));
        rs->setValue(QStringLiteral("FlImpaye"), Variant(p.unpaid));
        rs->setValue(QStringLiteral("DateR"), Variant(p.date));
        rs->Update();
    }
    // Yes/no words in either language and any case, or -1 and 0. Worked date: "#03/02/2031#" is
    // read day first, as DelimitLiteral does for "#25/12/2024#", so it means 3 February 2031, the
    // first payment's date. "< #01/01/1990#" selects only the 1931 payment.
    const SelectionCriterion criteria[] = {
        { "FlImpaye", "=", "Vrai" }, { "FlImpaye", "=", "faux" }, { "FlImpaye", "=", "True" }, { "FlImpaye", "=", "-1" },
        { "FlImpaye", "=", "0" }, { "FlImpaye", "<>", "VRAI" }, { "Tiers", "=", "\"Dupont\"" },
        { "Tiers", "Dans", "\"Dupont\", \"Martin\"" }, { "Tiers", "Entre", "\"A\", \"E\"" }, { "DateR", "=", "#03/02/2031#" },
        { "DateR", "<", "#01/01/1990#" },
    };
    for (const SelectionCriterion& c : criteria) {
        SCOPED_TRACE((c.field + QLatin1Char(' ') + c.relation + QLatin1Char(' ') + c.value).toStdString());
        QString from = QStringLiteral("Reglement");
        QString parameters;
        const QString where = BuildWhereClause(&db(), { c }, parameters, from, QStringLiteral("Reglement"));
        std::set<long> filtered;
        for (auto rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Reglement WHERE") + where, fo::dao::dbOpenSnapshot);
             !rs->isEOF(); rs->MoveNext())
            filtered.insert(rs->value(QStringLiteral("NumRgl")).toLong());
        // As above, an empty filter would make the comparison pass vacuously.
        EXPECT_FALSE(filtered.empty());

        std::vector<ColourRule> rules { ColourRule { c.field, c.relation, c.value, 255 } };
        std::set<long> coloured;
        auto rs = db().OpenRecordset(QStringLiteral("SELECT * FROM Reglement"), fo::dao::dbOpenSnapshot);
        PrepareColourRules(rules, &db(), rs->Fields(), QStringLiteral("Reglement"));
        for (; !rs->isEOF(); rs->MoveNext()) {
            std::vector<Variant> row;
            for (int i = 0; i < int(rs->Fields().size()); ++i)
                row.push_back(rs->value(i));
            if (RowColour(rules, row) == 255)
                coloured.insert(rs->value(QStringLiteral("NumRgl")).toLong());
        }
        EXPECT_EQ(filtered, coloured);
    }
}

TEST_F(QueryServices, JoinWrapsAWiderFromPart)
{
    // The FROM part already holds a join. The expected text shows it wrapped in parentheses before
    // the LEFT JOIN on Client is added.
    QString from = QStringLiteral("Echeance INNER JOIN Lien ON Lien.NumEch = Echeance.NumEch");
    QString parameters;
    // The returned WHERE text is not checked here; only the rewritten FROM is.
    BuildWhereClause(&db(), { { "[Client].[Nom]", "=", "X" } }, parameters, from, QStringLiteral("Echeance"));
    EXPECT_EQ(
        QStringLiteral("( Echeance INNER JOIN Lien ON Lien.NumEch = Echeance.NumEch ) LEFT JOIN [Client] ON "
                       "[Client].[Code]=[Echeance].[Tiers]"),
        from);
}

TEST(SqlText, SplitSqlClauses)
{
    // The PARAMETERS part is kept without its keyword and ";". The subquery's FROM and WHERE, the
    // bracketed [Order By] and the quoted 'where' are not taken as clauses. GROUP BY and ORDER BY
    // stay together in rest, and the text after the final ";" appears in no part.
    const SqlClauses p = SplitSqlClauses(QStringLiteral(
        "PARAMETERS [Du] DateTime;\r\nSELECT a, (SELECT max(x) FROM t WHERE y=1) AS m FROM [Table Un] "
        "WHERE [Order By] = 'where' GROUP BY a ORDER BY a DESC; trailing"));
    EXPECT_EQ(QStringLiteral("[Du] DateTime"), p.parameters);
    EXPECT_EQ(QStringLiteral("a, (SELECT max(x) FROM t WHERE y=1) AS m"), p.select);
    EXPECT_EQ(QStringLiteral("[Table Un]"), p.from);
    EXPECT_EQ(QStringLiteral("[Order By] = 'where'"), p.where);
    EXPECT_EQ(QStringLiteral("GROUP BY a ORDER BY a DESC"), p.rest);

    // Lower-case keywords are recognised too. With no WHERE clause, where is empty and rest starts
    // at ORDER BY.
    const SqlClauses q = SplitSqlClauses(QStringLiteral("select * from Echeance order by NumEch"));
    EXPECT_EQ(QStringLiteral("Echeance"), q.from);
    EXPECT_TRUE(q.where.isEmpty());
    EXPECT_EQ(QStringLiteral("order by NumEch"), q.rest);
}

TEST(SqlText, ScanAndNormalise)
{
    // The keyword must stand as a whole word. FROMAGE at index 7 is passed over, and the match is
    // at 15: "SELECT " is 7 characters and "FROMAGE " is 8.
    EXPECT_EQ(15, ScanSqlToken(u"SELECT FROMAGE FROM t", u"FROM"));
    EXPECT_EQ(-1, ScanSqlToken(u"SELECT [FROM] x", u"FROM"));
    // With the fourth argument true, text inside parentheses is skipped, so the call returns -1.
    // With false, FROM is found at index 3.
    EXPECT_EQ(-1, ScanSqlToken(u"(a FROM b)", u"FROM", 0, true));
    EXPECT_EQ(3, ScanSqlToken(u"(a FROM b)", u"FROM", 0, false));
    // A two-word keyword matches with several blanks between its words; here it is found at index
    // 2.
    EXPECT_EQ(2, ScanSqlToken(u"x ORDER   BY y", u"ORDER BY"));
    // Line breaks become blanks, a blank is put between FROM and [T], and the result ends with a
    // blank.
    EXPECT_EQ(QStringLiteral("SELECT [a].[b] FROM [T] "),
        NormaliseListSql(QStringLiteral("SELECT\r\n[a].[b] FROM[T]")));
    // The table name with a blank is bracketed and the field name is trimmed. The second call
    // shows "N°" bracketed while "T" is not.
    EXPECT_EQ(QStringLiteral("[Code client].Nom"),
        QuoteFieldName(QStringLiteral("Code client"), QStringLiteral(" Nom ")));
    EXPECT_EQ(QStringLiteral("T.[N°]"), QuoteFieldName(QStringLiteral("T"), QStringLiteral("N°")));
    QString e;
    // Item 1 is the second select item. The comma inside Max(b, c) does not split it, and the
    // alias "AS m" is left out.
    EXPECT_TRUE(ParseSelectList(QStringLiteral("SELECT a, Max(b, c) AS m FROM t"), 1, &e));
    EXPECT_EQ(QStringLiteral("Max(b, c)"), e);
    EXPECT_FALSE(ParseSelectList(QStringLiteral("a, b"), 1));
}

// One ComposeSqlListe case: the list's query, a principal condition, a filter, and the expected
// statement after trimming.
struct ComposeCase {
    const char* name;
    QString sql;
    QString principal;
    QString filter;
    QString expected;
};

// Per the cases: each added condition is parenthesised and joined by AND. An existing WHERE is
// wrapped first, so its OR cannot take in the new conditions. Conditions go before GROUP BY and
// ORDER BY. A [Client] field in the filter or the select list adds the LEFT JOIN on Code=Tiers.
TEST_F(QueryServices, ComposeSqlListeTable)
{
    const std::vector<ComposeCase> cases = {
        { "no_clause", "SELECT * FROM Echeance ORDER BY NumEch", "", "",
            "SELECT * FROM Echeance ORDER BY NumEch" },
        { "principal_before_order", "SELECT * FROM Echeance ORDER BY NumEch", "Tiers='C1'", "",
            "SELECT * FROM Echeance WHERE (Tiers='C1') ORDER BY NumEch" },
        { "or_kept_apart", "SELECT * FROM Echeance WHERE a=1 OR b=2", "Tiers='C1'", "NumEch>2",
            "SELECT * FROM Echeance WHERE ((a=1 OR b=2) AND (Tiers='C1')) AND (NumEch>2)" },
        { "before_group_by", "SELECT Tiers, Sum(Montant) AS S FROM Echeance GROUP BY Tiers", "", "NumEch>2",
            "SELECT Tiers, Sum(Montant) AS S FROM Echeance WHERE (NumEch>2) GROUP BY Tiers" },
        { "join_for_filter", "SELECT Echeance.* FROM Echeance", "", "[Client].[Nom] = 'X'",
            "SELECT Echeance.* FROM Echeance LEFT JOIN [Client] ON [Client].[Code]=[Echeance].[Tiers] WHERE "
            "([Client].[Nom] = 'X')" },
        { "join_for_select", "SELECT [Echeance].[NumEch], [Client].[Nom] FROM Echeance", "", "",
            "SELECT [Echeance].[NumEch] , [Client].[Nom] FROM Echeance LEFT JOIN [Client] ON "
            "[Client].[Code]=[Echeance].[Tiers]" },
    };
    for (const ComposeCase& c : cases) {
        // The query is normalised then split before composing, and the result is trimmed because
        // normalising leaves a trailing blank.
        SqlClauses parts = SplitSqlClauses(NormaliseListSql(c.sql));
        EXPECT_EQ(c.expected,
            ComposeSqlListe(&db(), parts, c.principal, c.filter, QStringLiteral("Echeance")).trimmed())
            << c.name;
    }
    // DISTINCTROW is put after SELECT, but a query that already says DISTINCT is left as it is.
    EXPECT_EQ(QStringLiteral("SELECT DISTINCTROW Tiers FROM Echeance"),
        InsertDistinctRow(QStringLiteral("SELECT Tiers FROM Echeance")));
    EXPECT_EQ(QStringLiteral("SELECT DISTINCT Tiers FROM E"),
        InsertDistinctRow(QStringLiteral("SELECT DISTINCT Tiers FROM E")));
}

TEST_F(QueryServices, MemoSortAndSortKey)
{
    // The memo field Notes is sorted through Left$(Notes, 50). Its DESC and the other sort key
    // NumEch are kept, and the call returns true here.
    SqlClauses parts = SplitSqlClauses(QStringLiteral("SELECT * FROM Echeance ORDER BY Notes DESC, NumEch"));
    EXPECT_TRUE(RewriteMemoOrderBy(db(), parts, QStringLiteral("Echeance")));
    EXPECT_EQ(QStringLiteral("ORDER BY Left$(Notes, 50) DESC, NumEch"), parts.rest);
    // The direction is read at the end of the whole part.
    EXPECT_FALSE(SortKeyFromOrderBy(&db(), parts.rest, QStringLiteral("Echeance")).descending);
    // With a single sort key, the field is found inside Left$( ), the table is the list's own, and
    // DESC counts because it ends the part.
    const SortKey k = SortKeyFromOrderBy(
        &db(), QStringLiteral("ORDER BY Left$(Notes, 50) DESC"), QStringLiteral("Echeance"));
    EXPECT_TRUE(k.descending);
    EXPECT_EQ(QStringLiteral("Notes"), k.field);
    EXPECT_EQ(QStringLiteral("Echeance"), k.table);
    // The whole ORDER BY is replaced by the given key, with DESC added when the third argument is
    // true.
    EXPECT_EQ(QStringLiteral("ORDER BY [Echeance].[Tiers] DESC"),
        ReplaceOrderBy(QStringLiteral("ORDER BY NumEch"), QStringLiteral("[Echeance].[Tiers]"), true));
    EXPECT_EQ(QStringLiteral("Notes"), FirstOrderItem(QStringLiteral("ORDER BY Notes DESC, NumEch")));
}

TEST_F(QueryServices, ParametersAskedAndSubstituted)
{
    // [Du] is declared in brackets and Qui without them; both forms are found in the statement.
    QString sql
        = QStringLiteral("PARAMETERS [Du] DateTime, Qui Text; SELECT * FROM Echeance WHERE DateEch >= [Du] "
                         "AND Tiers = [Qui] AND Libelle = '[Qui]'");
    const SqlClauses parts = SplitSqlClauses(sql);
    QString caption;
    // The callback receives the caption and the declared parameters, fills in their values, and
    // returns true to go on. The date typed 05/01/2024 is read day first and becomes #01/05/2024#.
    // Quotes in the text are doubled. '[Qui]' inside a string literal is left untouched, and the
    // PARAMETERS clause is removed from sql.
    const bool ok = PromptQueryParameters(sql, parts.parameters, QStringLiteral("Echéances"),
        [&](const QString& c, std::vector<QueryParameter>& params) {
            caption = c;
            EXPECT_EQ(2u, params.size());
            EXPECT_EQ(fo::dao::dbDate, params[0].type);
            params[0].value = fo::vb::Variant(QStringLiteral("05/01/2024"));
            params[1].value = fo::vb::Variant(QStringLiteral("x' OR 'a'='a"));
            return true;
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(QStringLiteral("Paramètres de \"Echéances\""), caption);
    EXPECT_EQ(QStringLiteral(
                  "SELECT * FROM Echeance WHERE DateEch >= #01/05/2024# AND Tiers = 'x'' OR ''a''=''a' AND "
                  "Libelle = '[Qui]'"),
        sql);
    // When the callback returns false, the call returns false and the statement is left unchanged.
    QString untouched = sql;
    EXPECT_FALSE(PromptQueryParameters(untouched, QStringLiteral("X Long"), QStringLiteral("T"),
        [](const QString&, std::vector<QueryParameter>&) { return false; }));
    EXPECT_EQ(sql, untouched);
}

TEST_F(QueryServices, ViewTablesCreatedOnceAndFieldInfo)
{
    // The second call must not fail on tables that already exist; after it, both tables and the
    // TypeVue index are present.
    CreateViewTables(db());
    CreateViewTables(db());
    ASSERT_TRUE(db().tableExists(QStringLiteral("SysVues")));
    ASSERT_TRUE(db().tableExists(QStringLiteral("SysPositListes")));
    EXPECT_NE(nullptr, db().tableDef(QStringLiteral("SysVues")).index(QStringLiteral("TypeVue")));
    // A bracketed table.field is resolved to its definition: Libelle is text of size 30. An
    // unknown field of a known table gives found false.
    const FieldInfo info = GetFieldInfo(db(), QStringLiteral("[Echeance].[Libelle]"));
    EXPECT_TRUE(info.found);
    EXPECT_EQ(fo::dao::dbText, info.type);
    EXPECT_EQ(30, info.size);
    EXPECT_FALSE(GetFieldInfo(db(), QStringLiteral("Nothing"), QStringLiteral("Echeance")).found);
}

TEST_F(QueryServices, CaptionsPrioritiesAndViewLocks)
{
    // Captions come from NomClair properties on a field and on its table; Priorite is set only on
    // Client.Code.
    db().appendProperty(fo::dao::PropertyOwner::ofField(QStringLiteral("Client"), QStringLiteral("Nom")),
        { QStringLiteral("NomClair"), fo::dao::dbText, Variant(QStringLiteral("Nom du client")) });
    db().appendProperty(fo::dao::PropertyOwner::ofTable(QStringLiteral("Client")),
        { QStringLiteral("NomClair"), fo::dao::dbText, Variant(QStringLiteral("Clients")) });
    db().appendProperty(fo::dao::PropertyOwner::ofField(QStringLiteral("Client"), QStringLiteral("Code")),
        { QStringLiteral("Priorite"), fo::dao::dbLong, Variant(int32_t(5)) });
    // A field of a table other than the one passed gets "field caption (table caption)". Within
    // its own table it gets the field caption only. With no caption, the name comes back as it was
    // written, qualified or not.
    EXPECT_EQ(QStringLiteral("Nom du client (Clients)"),
        GetFieldCaption(db(), QStringLiteral("Echeance"), QStringLiteral("Client.Nom")));
    EXPECT_EQ(QStringLiteral("Nom du client"),
        GetFieldCaption(db(), QStringLiteral("Client"), QStringLiteral("[Client].[Nom]")));
    EXPECT_EQ(QStringLiteral("Nom"), GetFieldCaption(db(), QStringLiteral("Client"), QStringLiteral("Nom")));
    EXPECT_EQ(QStringLiteral("Client.Code"),
        GetFieldCaption(db(), QStringLiteral("Client"), QStringLiteral("Client.Code")));
    // With Priorite 5, the call is true for 2 and false for 1. A field with no Priorite is false
    // even for 0.
    EXPECT_TRUE(GetFieldPriority(db(), QStringLiteral("Client"), QStringLiteral("Code"), 2));
    EXPECT_FALSE(GetFieldPriority(db(), QStringLiteral("Client"), QStringLiteral("Code"), 1));
    EXPECT_FALSE(GetFieldPriority(db(), QStringLiteral("Client"), QStringLiteral("Nom"), 0));
    // Only these two codes are checked to give text; 3022 gives an empty string.
    EXPECT_EQ(
        QStringLiteral("!# Cette vue vient d'être supprimée par un autre poste !"), ViewLockMessage(3167));
    EXPECT_EQ(QStringLiteral("!# Attention, un autre poste est en modification@sur cette vue !"),
        ViewLockMessage(3262));
    EXPECT_TRUE(ViewLockMessage(3022).isEmpty());
}

TEST(ListQueryValues, DelimitLiteral)
{
    // Delimiters are stripped, and a date between "#" is turned from day-first to month-first:
    // 25/12/2024 becomes 12/25/2024.
    EXPECT_EQ(QStringLiteral("12/25/2024"), DelimitLiteral(QStringLiteral("#25/12/2024#")));
    EXPECT_EQ(QStringLiteral("abc"), DelimitLiteral(QStringLiteral("\"abc\"")));
    QueryParameterTable t;
    // FormatSqlValue keeps the date delimiters, turns an empty date into NULL and "Vrai" into -1.
    // None of these calls adds an entry to t.
    EXPECT_EQ(
        QStringLiteral("#12/25/2024#"), FormatSqlValue(QStringLiteral("#25/12/2024#"), fo::dao::dbDate, t));
    EXPECT_EQ(QStringLiteral("NULL"), FormatSqlValue(QString(), fo::dao::dbDate, t));
    EXPECT_EQ(QStringLiteral("-1"), FormatSqlValue(QStringLiteral("Vrai"), fo::dao::dbBoolean, t));
    EXPECT_TRUE(t.entries().empty());
}

} // namespace

namespace {

// Customers and suppliers share their codes: a customers' list filtered on due dates meets only
// the customers' due dates, not a supplier's of the same code.
TEST(QueryServicesAttached, AFilterOnTheDueDatesOfAnAttachedCustomerTableKeepsToCustomers)
{
    // Two databases in a temporary folder. Gestion.mdb holds the customer codes C7 and C9.
    // Vestrel.mdb holds Echeance and an attached Client table that reads Gestion's Client through
    // Connect and SourceTableName.
    QTemporaryDir dir;
    fo::dao::Workspace ws;
    auto linked = ws.CreateDatabase(dir.filePath(QStringLiteral("Gestion.mdb")));
    fo::dao::TableDef clients;
    clients.Name = QStringLiteral("Client");
    clients.Fields = { fo::dao::Field(QStringLiteral("Code"), fo::dao::dbText, 10) };
    linked->appendTableDef(clients);
    linked->Execute(QStringLiteral("INSERT INTO Client (Code) VALUES ('C7')"));
    linked->Execute(QStringLiteral("INSERT INTO Client (Code) VALUES ('C9')"));
    auto db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    fo::dao::TableDef e;
    e.Name = QStringLiteral("Echeance");
    e.Fields = { fo::dao::Field(QStringLiteral("Tiers"), fo::dao::dbText, 10),
        fo::dao::Field(QStringLiteral("Montant"), fo::dao::dbCurrency),
        fo::dao::Field(QStringLiteral("TypeTiers"), fo::dao::dbText, 1) };
    db->appendTableDef(e);
    fo::dao::TableDef attached;
    attached.Name = QStringLiteral("Client");
    attached.Connect = QStringLiteral(";DATABASE=") + dir.filePath(QStringLiteral("Gestion.mdb"));
    attached.SourceTableName = QStringLiteral("Client");
    db->appendTableDef(attached);
    fo::dao::Relation r;
    r.Name = QStringLiteral("CLIENTECHEANCE");
    r.Table = QStringLiteral("Client");
    r.ForeignTable = QStringLiteral("Echeance");
    r.Fields = { { QStringLiteral("Code"), QStringLiteral("Tiers") } };
    // The relation links Client.Code to Echeance.Tiers and is marked dbRelationDontEnforce.
    r.Attributes = fo::dao::dbRelationDontEnforce;
    db->appendRelation(r);
    // The supplier C7 owes 500; the customer C9 200.
    db->Execute(QStringLiteral("INSERT INTO Echeance (Tiers, Montant, TypeTiers) VALUES ('C7', 500, 'F')"));
    db->Execute(QStringLiteral("INSERT INTO Echeance (Tiers, Montant, TypeTiers) VALUES ('C9', 200, 'C')"));

    // The list's main table is Client, while the criterion names a field of Echeance, so
    // BuildWhereClause has to extend from toward Echeance.
    QString from = QStringLiteral("Client");
    QString parameters;
    const QString where = BuildWhereClause(
        db.get(), { { "[Echeance].[Montant]", ">", "100" } }, parameters, from, QStringLiteral("Client"));
    auto rs = db->OpenRecordset(
        QStringLiteral("SELECT Code FROM ") + from + QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY Code"),
        fo::dao::dbOpenSnapshot);
    QStringList codes;
    for (; !rs->isEOF(); rs->MoveNext())
        codes << rs->value(0).toString();
    // Both amounts exceed 100, yet only C9 is expected. C7's 500 belongs to a row with TypeTiers
    // 'F', so matching Code to Tiers alone would wrongly let it in.
    EXPECT_EQ(QStringList { QStringLiteral("C9") }, codes) << where.toStdString();
}

} // namespace
