// The query editor's logic: statements read into the builder or kept as SQL, statements built,
// typed statements checked, literals never touched; and query parameter values by type.
#include "lists/QueryBuilder.h"
#include "lists/QueryParameters.h"
#include "lists/SavedCriteria.h"

#include "ListTestSupport.h"
#include "platform/dao/TableDef.h"

#include <gtest/gtest.h>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

// Each test gets a company database through its fixture and sends statements through
// ParseQueryStatement, BuildQueryStatement or both, in either order. A build test checks the exact
// text, then reopens it in the database or parses it back to show the round trip holds. The text
// and parameter tests need no database and call the helpers directly. The last test encodes a
// criteria snapshot and decodes it again, to show that separator characters inside values survive
// the trip.
class QueryBuilder : public ::testing::Test {
protected:
    // gtest builds a new fixture for every TEST_F, so each test works on its own CompanyDatabase
    // object.
    liststest::CompanyDatabase company;
    fo::dao::Database& db() { return *company.db; }
};

TEST_F(QueryBuilder, StatementsTheBuilderCannotHoldStayInSql)
{
    // Every case must come back with sqlMode set: an OR, a function call, five ANDed conditions,
    // three sort keys, LIKE without a wildcard, an unknown field, a PARAMETERS clause, and fields
    // compared with fields.
    const char* sqlCases[] = {
        "SELECT * FROM Echeance",
        "SELECT NumEch FROM Echeance WHERE Tiers = 'A' OR Tiers = 'B'",
        "SELECT NumEch FROM Echeance WHERE Len(Tiers) > 2",
        "SELECT NumEch FROM Echeance WHERE NumEch > 1 AND NumEch > 2 AND NumEch > 3 AND NumEch > 4 AND NumEch > 5",
        "SELECT NumEch FROM Echeance ORDER BY NumEch, Tiers, DateEch",
        "SELECT NumEch FROM Echeance WHERE Libelle LIKE 'abc'", // would come back as 'abc*'
        "SELECT Inconnu FROM Echeance",
        "PARAMETERS [Qui] Text; SELECT NumEch FROM Echeance WHERE Tiers = [Qui]",
        // Fields compared with fields: read back as bracketed values they would become parameters.
        "SELECT NumEch FROM Echeance WHERE [Montant] > [NumEch]",
        "SELECT NumEch FROM Echeance WHERE Montant BETWEEN 1 AND [NumEch]",
        "SELECT NumEch FROM Echeance WHERE Libelle IN ('A', [Tiers])",
    };
    for (const char* sql : sqlCases)
        EXPECT_TRUE(ParseQueryStatement(db(), "Echeance", QString::fromUtf8(sql)).sqlMode) << sql;
}

TEST_F(QueryBuilder, BetweenDatesAndDescendingSortOpenInTheBuilder)
{
    const QueryBuilderState s = ParseQueryStatement(db(), "Echeance",
        "SELECT Echeance.NumEch, Echeance.DateEch FROM Echeance WHERE (Echeance.DateEch BETWEEN #01/02/2024# AND "
        "#03/15/2024#) AND Libelle LIKE 'O''Neil*' ORDER BY DateEch DESC");
    // ASSERT stops the test here, so the indexing below never runs on a state that fell back to
    // SQL.
    ASSERT_FALSE(s.sqlMode);
    EXPECT_EQ(QStringList({ "[Echeance].[NumEch]", "[Echeance].[DateEch]" }), s.displayed);
    ASSERT_EQ(2u, s.filters.size());
    EXPECT_EQ(QStringLiteral("Entre"), s.filters[0].relation);
    // The SQL dates are month-first, and the builder shows them day-first: #01/02/2024# becomes
    // 02/01/2024 and #03/15/2024# becomes 15/03/2024.
    EXPECT_EQ(QStringLiteral("02/01/2024, 15/03/2024"), s.filters[0].value);
    EXPECT_EQ(QStringLiteral("Comme"), s.filters[1].relation);
    // The doubled quote of the SQL literal is read back as a single quote.
    EXPECT_EQ(QStringLiteral("O'Neil*"), s.filters[1].value);
    ASSERT_EQ(1u, s.sorts.size());
    EXPECT_TRUE(s.sorts[0].descending);
    EXPECT_EQ(QStringLiteral("[Echeance].[DateEch]"), s.sorts[0].tag);

    // Built again, the statement runs and keeps the typed quote inside its literal.
    const QString sql = BuildQueryStatement(db(), "Echeance", s);
    // Filter and sort fields come back bracketed and table-qualified, the dates return to
    // month-first, and the quote is doubled again.
    EXPECT_EQ(QStringLiteral("SELECT Echeance.NumEch, Echeance.DateEch FROM [Echeance] WHERE ([Echeance].[DateEch] "
                             "BETWEEN #01/02/2024# AND #03/15/2024#) AND [Echeance].[Libelle] LIKE 'O''Neil*' ORDER BY "
                             "[Echeance].[DateEch] DESC"),
        sql);
    // The database opening the rebuilt text shows the output is runnable, not just well formed.
    EXPECT_NO_THROW(db().OpenReadOnlyQuery(sql));
}

TEST_F(QueryBuilder, RelatedTableFieldsAreJoinedAndOthersRefused)
{
    QueryBuilderState s;
    s.displayed = QStringList { "[Echeance].[NumEch]", "[Client].[Nom]" };
    // The expected join pairs Client.Code with Echeance.Tiers.
    const QString sql = BuildQueryStatement(db(), "Echeance", s);
    EXPECT_EQ(QStringLiteral("SELECT Echeance.NumEch, Client.Nom FROM [Echeance] LEFT JOIN [Client] ON "
                             "[Client].[Code]=[Echeance].[Tiers]"),
        sql);
    // The parser must accept the join the builder itself writes.
    EXPECT_FALSE(ParseQueryStatement(db(), "Echeance", sql).sqlMode);

    fo::dao::TableDef other;
    other.Name = "Autre";
    other.Fields = { fo::dao::Field("Code", fo::dao::dbText, 5) };
    // Autre is added with a single field and no relation, so a comma join with it must stay in
    // SQL.
    db().appendTableDef(other);
    EXPECT_TRUE(ParseQueryStatement(db(), "Echeance", "SELECT NumEch, Autre.Code FROM Echeance, Autre").sqlMode);
}

TEST_F(QueryBuilder, EmptyBuilderSelectsEveryField)
{
    // An empty state lists every Echeance field, in the table's order, instead of using SELECT *.
    EXPECT_EQ(QStringLiteral("SELECT Echeance.NumEch, Echeance.Tiers, Echeance.DateEch, Echeance.Montant, "
                             "Echeance.Notes, Echeance.Libelle, Echeance.TypeTiers FROM [Echeance]"),
        BuildQueryStatement(db(), "Echeance", {}));
}

TEST(QueryText, NormalisingNeverTouchesLiterals)
{
    // Spaces are put around parentheses and '*' and the final semicolon is dropped. Text in single
    // or double quotes keeps its parentheses, doubled blanks and CR LF.
    EXPECT_EQ(QStringLiteral("SELECT * FROM T WHERE  ( a = 'x(  )y' )  AND b = \"(\r\n\""),
        NormaliseOutsideLiterals("SELECT*FROM T WHERE (a = 'x(  )y') AND b = \"(\r\n\";"));
    // Bracketed names count as literals too, so [c  d] keeps both blanks.
    EXPECT_EQ(QStringLiteral("SELECT a FROM T WHERE b = 'two  blanks' AND [c  d] = 1"),
        CollapseBlanksOutsideLiterals("SELECT  a FROM T  WHERE b = 'two  blanks' AND [c  d] = 1"));
}

TEST(QueryText, TypedStatementsMustBeOneSelectThatWritesNothing)
{
    const struct {
        const char* sql;
        // A statement is accepted when CheckTypedQuery returns an empty message.
        bool accepted;
    } cases[] = {
        { "SELECT a FROM T", true },
        { "SELECT a FROM T WHERE b = 'x;y';", true },
        { "PARAMETERS [p] Text; SELECT a FROM T WHERE b = [p]", true },
        { "SELECT a FROM T; DELETE FROM T", false },
        { "PARAMETERS [p] Text; SELECT a FROM T; DROP TABLE T", false },
        { "SELECT a INTO Copie FROM T", false },
        { "DELETE FROM T", false },
        { "UPDATE T SET a = 1", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, CheckTypedQuery(QString::fromUtf8(c.sql)).isEmpty()) << c.sql;
}

TEST(QueryParameterValues, TypedAsDeclared)
{
    using namespace fo::dao;
    Variant v;
    // 29/02/2024 is a valid leap day, while 31/02/2024 is refused with a message that starts with
    // "!#".
    EXPECT_EQ(QString(), ParameterValueFromText("Début", dbDate, "29/02/2024", v));
    EXPECT_TRUE(v.isDate());
    EXPECT_EQ(QStringLiteral("!#Le paramètre \"Début\" doit être de type Date."),
        ParameterValueFromText("Début", dbDate, "31/02/2024", v));
    // A decimal comma is accepted for doubles. For currency the space used as a thousands
    // separator is ignored, so "1 234,56" equals 1234,56.
    EXPECT_EQ(QString(), ParameterValueFromText("Seuil", dbDouble, "12,5", v));
    EXPECT_EQ(12.5, v.toDouble());
    EXPECT_EQ(QString(), ParameterValueFromText("Seuil", dbCurrency, "1 234,56", v));
    EXPECT_EQ(fo::vb::Currency::parse(u"1234,56").value(), v.toCurrency());
    // A Long refuses both a fraction and a word.
    EXPECT_EQ(QStringLiteral("!#Le paramètre \"N\" doit être de type Numérique."),
        ParameterValueFromText("N", dbLong, "1,5", v));
    EXPECT_EQ(QStringLiteral("!#Le paramètre \"N\" doit être de type Numérique."),
        ParameterValueFromText("N", dbLong, "douze", v));
    EXPECT_EQ(QString(), ParameterValueFromText("Actif", dbBoolean, "Vrai", v));
    EXPECT_EQ(Variant(true), v);
    EXPECT_EQ(QString(), ParameterValueFromText("Nom", dbText, "O'Neil", v));
    EXPECT_EQ(Variant(QStringLiteral("O'Neil")), v);
    // " :" is appended unless the name already ends in a colon.
    EXPECT_EQ(QStringLiteral("Tiers :"), ParameterLabel("Tiers"));
    EXPECT_EQ(QStringLiteral("Tiers:"), ParameterLabel("Tiers:"));
}

TEST(SavedCriteriaText, TypedSeparatorsNeverShiftEntries)
{
    CriteriaSnapshot s;
    // Texts are keyed by index, and the value "a|b\c" carries both the separator and the escape
    // character.
    s.texts = { { 0, "Nom" }, { 4, "a|b\\c" }, { 8, "Comme" } };
    s.tags = { { 0, "[HUtil].[Utilisateur]" } };
    const CriteriaSnapshot back = DecodeCriteria(EncodeCriteriaTexts(s), EncodeCriteriaTags(s));
    EXPECT_EQ(s.texts, back.texts);
    EXPECT_EQ(s.tags, back.tags);
    // Each tag is written as "Tag index=value" and ended by '|'.
    EXPECT_EQ(QStringLiteral("Tag 0=[HUtil].[Utilisateur]|"), EncodeCriteriaTags(s));
}

} // namespace
