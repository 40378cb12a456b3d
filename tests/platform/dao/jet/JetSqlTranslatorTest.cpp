// Translation results that the row tests cannot show: emitted text, parameters, DDL, errors, cache.
#include "platform/dao/jet/JetSqlTranslator.h"

#include "TestSchema.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace fo::jet;

namespace {

// Returns either the emitted SQL or "ERROR number [token]", so a single string comparison checks
// the success text, or the error number together with the token the translator blamed.
std::string tr(const QString& sql, const JetSchema* schema = nullptr)
{
    JetSqlError err;
    auto t = JetSqlTranslator::translateOnce(sql, schema, &err);
    if (!t)
        return QStringLiteral("ERROR %1 [%2]").arg(err.number).arg(err.token).toStdString();
    return t->sql.toStdString();
}

} // namespace

// Each case pins the exact SQLite text produced for one Jet form.
TEST(JetSqlTranslator, EmitsTypedSqlite)
{
    fotest::TestSchema schema;
    struct Case {
        const char* id;
        const char* jet;
        const char* sqlite;
    };
    // Currency arithmetic rounds every + and - result to 4 places, nested by operator: `MontantDev
    // + MontantInteret` is rounded first, then the subtraction is rounded. An unnamed aggregate
    // gets the alias Expr1000. A text function compared to a string gets COLLATE JETTEXT. TOP 1
    // becomes LIMIT 1 after ORDER BY. A comparison used as a value is negated, so SQLite's 1
    // becomes -1. True becomes -1. A DELETE with a join becomes a rowid IN subquery, because an
    // SQLite DELETE names one table only.
    const Case cases[] = {
        { "currency_sum_rounded", "SELECT NumEch FROM Echeance WHERE MontantDev + MontantInteret - MontantRglDev = 0",
            "SELECT \"NumEch\" FROM \"Echeance\" WHERE (round(round(\"MontantDev\" + \"MontantInteret\", 4) - \"MontantRglDev\", 4) = 0)" },
        { "currency_aggregate", "SELECT Sum(MontantDev) FROM Echeance",
            "SELECT cur_sum(\"MontantDev\") AS \"Expr1000\" FROM \"Echeance\"" },
        { "text_function_collated", "SELECT Code FROM Echeance WHERE Left$(Code,2) = 'ab'",
            "SELECT \"Code\" FROM \"Echeance\" WHERE (jet_left(\"Code\", 2) COLLATE JETTEXT = 'ab')" },
        { "top_order", "SELECT TOP 1 Reglement.* FROM Reglement ORDER BY Reglement.DateR DESC",
            "SELECT \"Reglement\".* FROM \"Reglement\" ORDER BY \"Reglement\".\"DateR\" DESC LIMIT 1" },
        { "boolean_value", "SELECT NumEch = 1 AS B FROM Echeance", "SELECT (-(\"NumEch\" = 1)) AS \"B\" FROM \"Echeance\"" },
        { "delete_star", "DELETE * FROM Lien;", "DELETE FROM \"Lien\"" },
        { "delete_join", "DELETE Lien.* FROM Lien INNER JOIN Reglement ON Lien.NumRgl = Reglement.NumRgl WHERE Reglement.FlImpaye = True",
            "DELETE FROM \"Lien\" WHERE rowid IN (SELECT \"Lien\".rowid FROM \"Lien\" INNER JOIN \"Reglement\" ON (\"Lien\".\"NumRgl\" = \"Reglement\".\"NumRgl\") WHERE (\"Reglement\".\"FlImpaye\" = -1))" },
    };
    // The streamed id names the failing case in the assertion message.
    for (const Case& c : cases)
        EXPECT_EQ(tr(QString::fromUtf8(c.jet), &schema), std::string(c.sqlite)) << c.id;
}

// Declared parameters come first, in declaration order, and the undeclared [Autre] is appended
// after them. The placeholders ?1 to ?3 follow the same order. The declared types give typeCode 8
// for DateTime and 10 for Text. The CRLF after the PARAMETERS clause is accepted.
TEST(JetSqlTranslator, ParametersAreBoundInDeclarationOrder)
{
    fotest::TestSchema schema;
    JetSqlError err;
    auto t = JetSqlTranslator::translateOnce(
        "PARAMETERS [Date début] DateTime, [Code client] Text;\r\nSELECT Code FROM Echeance WHERE DateE >= [Date début] AND Code = [Code client] AND Libelle = [Autre]",
        &schema, &err);
    ASSERT_TRUE(t) << err.message.toStdString();
    // There are three parameters: the two declared ones plus the one that appears only in the
    // WHERE clause.
    ASSERT_EQ(t->parameters.size(), 3u);
    EXPECT_EQ(t->parameters[0].name, QStringLiteral("Date début"));
    EXPECT_EQ(t->parameters[0].typeCode, 8);
    EXPECT_EQ(t->parameters[1].typeCode, 10);
    EXPECT_EQ(t->parameters[2].name, QStringLiteral("Autre"));
    // Each AND nests its left-hand side in another pair of parentheses.
    EXPECT_EQ(t->sql.toStdString(), "SELECT \"Code\" FROM \"Echeance\" WHERE (((\"DateE\" >= ?1) AND (\"Code\" = ?2)) AND (\"Libelle\" = ?3))");
}

// SELECT INTO becomes CREATE TABLE AS SELECT with the bracketed name quoted. Because it creates a
// table, the result is not read-only.
TEST(JetSqlTranslator, SelectIntoNamesItsTarget)
{
    fotest::TestSchema schema;
    auto t = JetSqlTranslator::translateOnce("SELECT Code, MontantDev INTO [Tmp Ech] FROM Echeance WHERE Code = 'A'", &schema);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, JetTranslation::Kind::SelectInto);
    EXPECT_EQ(t->intoTable, QStringLiteral("Tmp Ech"));
    EXPECT_TRUE(t->sql.startsWith(QStringLiteral("CREATE TABLE \"Tmp Ech\" AS SELECT")));
    EXPECT_FALSE(t->isReadOnly());
}

// These statements are checked through the JetDdlCommand description rather than through SQL text,
// and no schema is needed for that.
TEST(JetSqlTranslator, DdlIsDescribed)
{
    // The test expects TEXT(10) to give typeCode 10 with size 10, CURRENCY 5, COUNTER
    // autoIncrement, YESNO 1, DATETIME 8 and MEMO 12. The CONSTRAINT clause sets `primary` and
    // `indexName` but does not add a column, so there are six columns.
    auto t = JetSqlTranslator::translateOnce(
        "CREATE TABLE Tmp (Code TEXT(10) NOT NULL, Montant CURRENCY, Num COUNTER, Fl YESNO, D DATETIME, M MEMO, "
        "CONSTRAINT pk PRIMARY KEY (Code))", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, JetTranslation::Kind::Ddl);
    const JetDdlCommand& d = t->ddl;
    EXPECT_EQ(d.kind, JetDdlCommand::Kind::CreateTable);
    ASSERT_EQ(d.columns.size(), 6u);
    EXPECT_EQ(d.columns[0].typeCode, 10);
    EXPECT_EQ(d.columns[0].size, 10);
    EXPECT_TRUE(d.columns[0].notNull);
    EXPECT_EQ(d.columns[1].typeCode, 5);
    EXPECT_TRUE(d.columns[2].autoIncrement);
    EXPECT_EQ(d.columns[3].typeCode, 1);
    EXPECT_EQ(d.columns[4].typeCode, 8);
    EXPECT_EQ(d.columns[5].typeCode, 12);
    EXPECT_TRUE(d.primary);
    EXPECT_EQ(d.indexName, QStringLiteral("pk"));

    // Each index field is a pair whose second member is true for DESC, so `Code` gives false and
    // `DateE DESC` gives true.
    t = JetSqlTranslator::translateOnce("CREATE UNIQUE INDEX Cle ON Echeance (Code, DateE DESC) WITH DISALLOW NULL", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ddl.kind, JetDdlCommand::Kind::CreateIndex);
    EXPECT_TRUE(t->ddl.unique);
    EXPECT_TRUE(t->ddl.disallowNull);
    ASSERT_EQ(t->ddl.indexFields.size(), 2u);
    EXPECT_TRUE(t->ddl.indexFields[1].second);

    t = JetSqlTranslator::translateOnce("CREATE INDEX PrimaryKey ON Lien (NumLien) WITH PRIMARY", nullptr);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->ddl.primary);
    // DROP INDEX records the table named after ON.
    t = JetSqlTranslator::translateOnce("DROP INDEX Cle ON Echeance", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ddl.kind, JetDdlCommand::Kind::DropIndex);
    EXPECT_EQ(t->ddl.table, QStringLiteral("Echeance"));
    t = JetSqlTranslator::translateOnce("DROP TABLE [Tmp Ech];", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ddl.kind, JetDdlCommand::Kind::DropTable);
    // The size in TEXT(50) is carried into the single added column.
    t = JetSqlTranslator::translateOnce("ALTER TABLE Echeance ADD COLUMN ChampTempo TEXT(50)", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ddl.kind, JetDdlCommand::Kind::AddColumn);
    EXPECT_EQ(t->ddl.columns.at(0).size, 50);
    t = JetSqlTranslator::translateOnce("ALTER TABLE Echeance DROP COLUMN ChampTempo", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ddl.kind, JetDdlCommand::Kind::DropColumn);
}

// Each case fixes both the error number and the token the error points at. A second statement is
// reported at its first keyword, TOP ... PERCENT at PERCENT, an outer join in UPDATE at LEFT, and
// IIf with two arguments at IIf. An unclosed parenthesis is reported with the end-of-statement
// token text.
TEST(JetSqlTranslator, ErrorsNameTheToken)
{
    fotest::TestSchema schema;
    struct Case {
        const char* id;
        const char* jet;
        const char* expected;
    };
    const Case cases[] = {
        { "missing_operand", "SELECT * FROM Echeance WHERE Code = AND NumEch = 1", "ERROR 3075 [AND]" },
        { "unknown_function", "SELECT Frobnicate(Code) FROM Echeance", "ERROR 3085 [Frobnicate]" },
        { "unknown_table", "SELECT * FROM Inconnue", "ERROR 3078 [Inconnue]" },
        { "second_statement", "SELECT * FROM Lien; DELETE * FROM Lien", "ERROR 3075 [DELETE]" },
        { "not_a_statement", "FROM Lien", "ERROR 3129 [FROM]" },
        { "iif_arity", "SELECT IIf(Code = 'A', 1) FROM Echeance", "ERROR 3075 [IIf]" },
        { "top_percent", "SELECT TOP 10 PERCENT * FROM Lien", "ERROR 3075 [PERCENT]" },
        { "outer_update", "UPDATE Lien LEFT JOIN Reglement ON Lien.NumRgl = Reglement.NumRgl SET Lien.MontantRgl = 0", "ERROR 3075 [LEFT]" },
        { "unclosed_paren", "SELECT * FROM Lien WHERE (NumRgl = 1", "ERROR 3075 [fin de l'instruction]" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(tr(QString::fromUtf8(c.jet), &schema), std::string(c.expected)) << c.id;
}

// Only a single SELECT is accepted, and a trailing semicolon is allowed. DELETE fails with
// NotReadOnly; SELECT INTO and a SELECT followed by a DROP must fail too, but their error numbers
// are not checked.
TEST(JetSqlTranslator, ReadOnlyAcceptsOneSelectOnly)
{
    fotest::TestSchema schema;
    JetSqlTranslator translator(&schema);
    JetSqlError err;
    EXPECT_TRUE(translator.translateReadOnly("SELECT * FROM Lien;", &err));
    EXPECT_FALSE(translator.translateReadOnly("DELETE * FROM Lien", &err));
    EXPECT_EQ(err.number, jeterr::NotReadOnly);
    EXPECT_FALSE(translator.translateReadOnly("SELECT * INTO Copie FROM Lien", &err));
    EXPECT_FALSE(translator.translateReadOnly("SELECT * FROM Lien; DROP TABLE Lien", &err));
}

// Repeating a translation with the same text must return a result equal to the first one, and
// changing a column type in the schema must produce a fresh translation.
TEST(JetSqlTranslator, CacheFollowsSchemaGeneration)
{
    fotest::TestSchema schema;
    JetSqlTranslator translator(&schema);
    const QString sql = QStringLiteral("SELECT Sum(MontantDev) FROM Echeance WHERE Code = 'A' ORDER BY 1");
    auto first = translator.translate(sql);
    ASSERT_TRUE(first);
    EXPECT_EQ(translator.translate(sql), first);

    QElapsedTimer timer;
    timer.start();
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        translator.translate(sql);
    // The total nanoseconds are converted to microseconds per call: for example, 60 ms over 20000
    // calls is 3 µs. A bound of 5 µs can only be met if repeated calls are served from the cache
    // rather than parsed again.
    double microseconds = timer.nsecsElapsed() / 1000.0 / n;
    EXPECT_LT(microseconds, 5.0);

    // After MontantDev is switched to type code 7, the new translation uses plain `sum` instead of
    // `cur_sum`, which shows that the column's type drives which aggregate is chosen.
    schema.setType(QStringLiteral("Echeance"), QStringLiteral("MontantDev"), 7);
    auto again = translator.translate(sql);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_TRUE(again->sql.contains(QStringLiteral("sum(\"MontantDev\")")));
}

// `Lien.*` yields a single column named "*" that carries its table. The alias `e` resolves to the
// table Echeance. Unnamed expressions are numbered Expr1000 and Expr1001 in order, skipping the
// named `Total`. Currency arithmetic and the Sum of a currency column give 5, `&` concatenation
// gives 10, and FlSansType gives 0.
TEST(JetSqlTranslator, ResultColumnsCarryTheirTypes)
{
    fotest::TestSchema schema;
    auto t = JetSqlTranslator::translateOnce(
        "SELECT Lien.*, e.DateE, MontantDev + MontantInteret, Sum(Lien.MontantRgl) AS Total, Code & 'x', e.FlSansType "
        "FROM Lien INNER JOIN Echeance AS e ON Lien.NumEch = e.NumEch GROUP BY Lien.NumLien",
        &schema);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->columns.size(), 6u);
    EXPECT_EQ(t->columns[0].name, QStringLiteral("*"));
    EXPECT_EQ(t->columns[0].table, QStringLiteral("Lien"));
    EXPECT_EQ(t->columns[1].name, QStringLiteral("DateE"));
    EXPECT_EQ(t->columns[1].table, QStringLiteral("Echeance"));
    EXPECT_EQ(t->columns[1].typeCode, 8);
    EXPECT_EQ(t->columns[2].name, QStringLiteral("Expr1000"));
    EXPECT_EQ(t->columns[2].typeCode, 5);
    EXPECT_EQ(t->columns[3].name, QStringLiteral("Total"));
    EXPECT_EQ(t->columns[3].typeCode, 5);
    EXPECT_EQ(t->columns[4].name, QStringLiteral("Expr1001"));
    EXPECT_EQ(t->columns[4].typeCode, 10);
    EXPECT_EQ(t->columns[5].typeCode, 0);
}

// A WHERE-style condition is translated against one table. Double-quoted strings become
// single-quoted, the date literal becomes a plain number, and the currency difference is rounded.
// An unknown bracketed name becomes parameter ?1. A condition that runs into ORDER BY, closes a
// parenthesis and adds a second statement, or names an unknown table is rejected.
TEST(JetSqlTranslator, ConditionAloneForFindAndFilter)
{
    fotest::TestSchema schema;
    JetSqlTranslator translator(&schema);
    JetSqlError err;
    auto c = translator.translateCondition(QStringLiteral("Code = \"dupont\" AND DateE >= #01/01/2026# AND MontantDev - MontantRglDev <> 0"),
        QStringLiteral("Echeance"), &err);
    ASSERT_TRUE(c) << err.message.toStdString();
    EXPECT_EQ(c->sql.toStdString(),
        "(((\"Code\" = 'dupont') AND (\"DateE\" >= 46023)) AND (round(\"MontantDev\" - \"MontantRglDev\", 4) <> 0))");
    // Translating the same condition again must give a result equal to the first.
    EXPECT_EQ(translator.translateCondition(QStringLiteral("Code = \"dupont\" AND DateE >= #01/01/2026# AND MontantDev - MontantRglDev <> 0"),
                  QStringLiteral("Echeance")),
        c);

    c = translator.translateCondition(QStringLiteral("NumEch = [Numéro]"), QStringLiteral("Echeance"), &err);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->parameters.size(), 1u);
    EXPECT_EQ(c->sql.toStdString(), "(\"NumEch\" = ?1)");

    EXPECT_FALSE(translator.translateCondition(QStringLiteral("Code = 'a' ORDER BY Code"), QStringLiteral("Echeance"), &err));
    EXPECT_EQ(err.number, jeterr::SyntaxError);
    EXPECT_EQ(err.token, QStringLiteral("ORDER"));
    // Only the rejection is checked here, not the error number.
    EXPECT_FALSE(translator.translateCondition(QStringLiteral("Code = 'a'); DELETE * FROM Echeance; --"), QStringLiteral("Echeance"), &err));
    EXPECT_FALSE(translator.translateCondition(QStringLiteral("x = 1"), QStringLiteral("Inconnue"), &err));
    EXPECT_EQ(err.number, jeterr::NoSuchTable);
}
