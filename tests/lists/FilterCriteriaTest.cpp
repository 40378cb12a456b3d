// Filter rows run on a fixture: what each type and relation returns, value checks, sort texts.
#include "lists/FilterCriteria.h"

#include "ListTestSupport.h"
#include "lists/ColourRules.h"
#include "platform/vb/DateTime.h"

#include <gtest/gtest.h>

using namespace fo::lists;
using fo::vb::Variant;

namespace {

// SetUp builds table Essai with one field of each type and five rows. names() runs one filter over
// it and returns the names ordered by Qte, which here matches the insertion order 1 to 5.
class Filters : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace fo::dao;
        TableDef t;
        t.Name = QStringLiteral("Essai");
        t.Fields = { Field(QStringLiteral("Nom"), dbText, 20), Field(QStringLiteral("Montant"), dbCurrency),
            Field(QStringLiteral("Qte"), dbLong), Field(QStringLiteral("DateE"), dbDate),
            Field(QStringLiteral("Actif"), dbBoolean), Field(QStringLiteral("Notes"), dbMemo) };
        db().appendTableDef(t);
        struct Row {
            const char* nom;
            const char* montant;
            int qte;
            int y, m, d;
            bool actif;
        };
        // The rows cover a quote inside a name, a leap day, dates before 2000 and after 2030, and
        // amounts written with a decimal comma.
        const Row rows[] = {
            { "Alpha", "10,50", 1, 2024, 1, 15, true },
            { "Bravo", "20", 2, 2024, 2, 29, false },
            { "O'Neil", "1,5", 3, 2031, 12, 31, true },
            { "Charlie", "2,5", 4, 1999, 6, 1, false },
            { "Alpine", "300", 5, 2024, 3, 1, true },
        };
        auto rs = db().OpenRecordset(QStringLiteral("Essai"), dbOpenTable);
        for (const Row& r : rows) {
            rs->AddNew();
            rs->setValue(QStringLiteral("Nom"), Variant(QString::fromUtf8(r.nom)));
            // Amounts are parsed from comma texts, and value() takes the parsed result, so each
            // text here must parse. Notes is left unset in every row.
            rs->setValue(QStringLiteral("Montant"), Variant(fo::vb::Currency::parse(QString::fromUtf8(r.montant)).value()));
            rs->setValue(QStringLiteral("Qte"), Variant(qint32(r.qte)));
            rs->setValue(QStringLiteral("DateE"), Variant(fo::vb::DateSerial(r.y, r.m, r.d)));
            rs->setValue(QStringLiteral("Actif"), Variant(r.actif));
            rs->Update();
        }
    }
    fo::dao::Database& db() { return *company.db; }
    QStringList names(const std::vector<SelectionCriterion>& rows)
    {
        // An empty WHERE means no criteria, so the statement gets no WHERE clause and returns
        // every row.
        const QString where = FilterSqlWhere(&db(), QStringLiteral("Essai"), rows);
        auto rs = db().OpenRecordset(QStringLiteral("SELECT Nom FROM Essai")
                + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + QStringLiteral(" ORDER BY Qte"),
            fo::dao::dbOpenSnapshot);
        QStringList out;
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("Nom")).toString();
        return out;
    }
    liststest::CompanyDatabase company;
};

struct FilterCase {
    const char* name;
    const char* field;
    const char* relation;
    const char* value;
    // The expected names are in Qte order, joined by "|".
    const char* expected; // names joined by "|"
};

TEST_F(Filters, RowsReturnedByTypeAndRelation)
{
    // Worked cases: "> Bravo" compares as text, so O'Neil and Charlie pass while Alpha and Alpine
    // sort before Bravo. "Entre 2,4" on Qte includes both ends (2, 3 and 4). Decimal amounts
    // separate their bounds with ';' because the comma is the decimal mark. Booleans accept Vrai,
    // faux in any case, and -1.
    const FilterCase cases[] = {
        { "text_comme_prefix", "[Essai].[Nom]", "Comme", "Alp", "Alpha|Alpine" },
        { "text_comme_list_one_like_each", "[Essai].[Nom]", "Comme", "Br,Ch", "Bravo|Charlie" },
        { "text_quote", "[Essai].[Nom]", "=", "O'Neil", "O'Neil" },
        { "text_dans", "[Essai].[Nom]", "Dans", "Alpha, O'Neil", "Alpha|O'Neil" },
        { "text_greater", "[Essai].[Nom]", ">", "Bravo", "O'Neil|Charlie" },
        { "amount_decimal_comma", "[Essai].[Montant]", ">=", "10,5", "Alpha|Bravo|Alpine" },
        { "amount_entre_semicolon", "[Essai].[Montant]", "Entre", "1,5;2,5", "O'Neil|Charlie" },
        { "amount_dans_semicolon", "[Essai].[Montant]", "Dans", "1,5;300", "O'Neil|Alpine" },
        { "long_entre", "[Essai].[Qte]", "Entre", "2,4", "Bravo|O'Neil|Charlie" },
        { "long_not_equal", "[Essai].[Qte]", "<>", "1", "Bravo|O'Neil|Charlie|Alpine" },
        { "date_entre_leap_day", "[Essai].[DateE]", "Entre", "29/02/2024,01/03/2024", "Bravo|Alpine" },
        { "date_before_2000", "[Essai].[DateE]", "<", "01/01/2000", "Charlie" },
        { "date_after_2030", "[Essai].[DateE]", ">=", "31/12/2031", "O'Neil" },
        { "boolean_vrai", "[Essai].[Actif]", "=", "Vrai", "Alpha|O'Neil|Alpine" },
        { "boolean_faux", "[Essai].[Actif]", "=", "faux", "Bravo|Charlie" },
        { "boolean_minus_one", "[Essai].[Actif]", "=", "-1", "Alpha|O'Neil|Alpine" },
    };
    for (const FilterCase& c : cases) {
        const QStringList got = names({ { c.field, c.relation, QString::fromUtf8(c.value) } });
        EXPECT_EQ(QString::fromUtf8(c.expected), got.join(QLatin1Char('|'))) << c.name;
    }
}

TEST_F(Filters, TypedTextNeverLeavesItsLiteral)
{
    // A typed quote stays inside its literal, so these values match no row instead of every row.
    EXPECT_TRUE(names({ { "[Essai].[Nom]", "=", "x' OR 'a'='a" } }).isEmpty());
    EXPECT_TRUE(names({ { "[Essai].[Nom]", "Comme", "x' OR Nom LIKE '*" } }).isEmpty());
    QString parameters;
    // For a plain boolean value, the optional fourth argument receives no parameter text.
    FilterSqlWhere(&db(), QStringLiteral("Essai"), { { "[Essai].[Actif]", "=", "Vrai" } }, &parameters);
    EXPECT_EQ(QString(), parameters);
}

TEST_F(Filters, TwoCriteriaCombine)
{
    // Criteria combine with AND: the active rows whose names start with A.
    EXPECT_EQ(QStringLiteral("Alpha|Alpine"),
        names({ { "[Essai].[Actif]", "=", "Vrai" }, { "[Essai].[Nom]", "Comme", "A" } }).join(QLatin1Char('|')));
}

struct CheckCase {
    const char* name;
    int type;
    const char* relation;
    const char* value;
    // An empty message means the value is accepted. relationAfter is the relation once the check
    // has possibly rewritten it.
    const char* message; // start of the message; "" accepted
    const char* relationAfter;
};

TEST(FilterValueCheck, ByTypeAndRelation)
{
    using namespace fo::dao;
    const CheckCase cases[] = {
        { "entre_two_numbers", dbLong, "Entre", "1,2", "", "Entre" },
        { "entre_one_number", dbLong, "Entre", "1", "!#Erreur dans la formule 'ENTRE'", "Entre" },
        { "entre_three_numbers", dbLong, "Entre", "1,2,3", "!#Erreur dans la formule 'ENTRE'", "Entre" },
        { "entre_decimals_semicolon", dbCurrency, "Entre", "1,5;2,5", "", "Entre" },
        { "date_refused", dbDate, ">=", "32/01/2024", "!#Le format saisi doit être de type date.", ">=" },
        { "date_list", dbDate, "Dans", "01/01/2024,02/01/2024", "", "Dans" },
        { "number_refused", dbDouble, "=", "abc", "!#Le format saisi doit être de type numérique.", "=" },
        { "number_parameter", dbDouble, "=", "[Seuil]", "", "=" },
        { "bool_vrai_becomes_equal", dbBoolean, ">=", "Vrai", "", "=" },
        { "bool_word_refused", dbBoolean, "=", "oui", "!#Seules les saisies", "=" },
        { "bool_list_refused", dbBoolean, "Dans", "0,-1", "!#On ne peut pas sélectionner des booleens", "Dans" },
        { "text_anything", dbText, "Comme", "a,b", "", "Comme" },
    };
    for (const CheckCase& c : cases) {
        QString relation = QString::fromUtf8(c.relation);
        // relation is passed by reference, and the check may change it: for a boolean, ">=" with
        // "Vrai" becomes "=". Entre needs exactly two bounds, a bracketed value such as "[Seuil]"
        // passes for a number, and each refusal starts with "!#".
        const QString message = CheckFilterValue(c.type, relation, QString::fromUtf8(c.value));
        if (*c.message)
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << c.name << ": " << message.toStdString();
        else
            EXPECT_EQ(QString(), message) << c.name;
        EXPECT_EQ(QString::fromUtf8(c.relationAfter), relation) << c.name;
    }
}

TEST(FilterSortAndState, OrderTextAndDataFlag)
{
    // Levels are joined by commas, empty tags are skipped and DESC is added per level. When every
    // tag is empty the result is empty.
    EXPECT_EQ(QStringLiteral("[T].[A],[T].[B] DESC"), FilterSqlOrder({ { "[T].[A]", false }, { "[T].[B]", true } }));
    EXPECT_EQ(QStringLiteral("[T].[B]"), FilterSqlOrder({ { "", false }, { "[T].[B]", false } }));
    EXPECT_EQ(QString(), FilterSqlOrder({ { "", true }, { "", false } }));
    // A stored tag that is no field's name never reaches the statement.
    EXPECT_EQ(QStringLiteral("[T].[B] DESC"),
        FilterSqlOrder({ { "[T].[A]; DELETE FROM T", false }, { "[T].[B]", true } }));
    // A tag outside the [T].[F] form is split at its first dot and each side is bracketed, so
    // "T.A) UNION SELECT 1" stays a single field name.
    EXPECT_EQ(QStringLiteral("[T].[A) UNION SELECT 1]"), FilterSqlOrder({ { "T.A) UNION SELECT 1", false } }));

    // The state holds data when a level's tag or direction differs from the default, or when any
    // filter text is set. With sortingShown false, a changed level no longer counts.
    FilterState s;
    s.defaultSortTag = QStringLiteral("[T].[A]");
    s.levels = { { "[T].[A]", false }, { "", false } };
    s.sortTexts = { QStringLiteral("A"), QString() };
    s.filterTexts.assign(8, QString());
    EXPECT_FALSE(FilterIsData(s));
    s.levels[0].descending = true;
    EXPECT_TRUE(FilterIsData(s));
    s.levels[0].descending = false;
    s.filterTexts[5] = QStringLiteral("x");
    EXPECT_TRUE(FilterIsData(s));
    s.filterTexts[5].clear();
    s.levels[0].tag = QStringLiteral("[T].[C]");
    EXPECT_TRUE(FilterIsData(s));
    s.sortingShown = false;
    EXPECT_FALSE(FilterIsData(s));

    // A memo field is refused as a sort field, with a message that names it. A text field passes.
    EXPECT_EQ(QStringLiteral("!#Le champ \"Notes\" ne peut être utilisé comme critère de classement."),
        CheckSortField(fo::dao::dbMemo, QStringLiteral("Notes")));
    EXPECT_EQ(QString(), CheckSortField(fo::dao::dbText, QStringLiteral("Nom")));
}

} // namespace

namespace {

// A colour rule reads its value as the filter does: for each relation and awkward value, the rows
// a rule colours are the rows the filter returns. The rule's field is described by the table (a
// text of 20), whatever size the list's recordset gives it.
TEST_F(Filters, ColourRulesMatchTheRowsTheFilterReturns)
{
    {
        // The extra name is exactly 20 characters, the size of Nom in the table. Qte 6 puts it
        // last and its other fields stay empty.
        auto rs = db().OpenRecordset(QStringLiteral("Essai"), fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue(QStringLiteral("Nom"), Variant(QStringLiteral("Entreprise Dupont SA")));
        rs->setValue(QStringLiteral("Qte"), Variant(qint32(6)));
        rs->Update();
    }
    const QString all = QStringLiteral("Alpha|Bravo|O'Neil|Charlie|Alpine|Entreprise Dupont SA");
    // This field claims a size of 255, but its SourceTable and SourceField point at Essai.Nom. So
    // the cut at 20 applies, and "Entreprise Dupont SA et fils" matches the 20-character name.
    fo::dao::Field nom(QStringLiteral("Nom"), fo::dao::dbText, 255);
    nom.SourceTable = QStringLiteral("Essai");
    nom.SourceField = QStringLiteral("Nom");
    // With "=", leading and trailing spaces are kept, so " Alpha" matches nothing and "<>" matches
    // every row ("*"). List items are trimmed. In "Entre", each side holds a ';', so the comma
    // splits the bounds: "Alpha ; x" to "Bravo ; y" keeps Bravo and Alpine but not Alpha, which
    // sorts before its own extension.
    const struct {
        const char* relation;
        const char* value;
        const char* expected;
    } cases[] = {
        { "=", " Alpha", "" },
        { "=", "Alpha ", "" },
        { "=", "Alpha", "Alpha" },
        { "<>", " Alpha", "*" },
        { "Comme", "Entreprise Dupont SA et fils", "Entreprise Dupont SA" },
        { "Comme", "Entreprise Dupont SA, Alp", "Alpha|Alpine|Entreprise Dupont SA" },
        { "Comme", " Alp ; Br ", "Alpha|Bravo|Alpine" },
        { "Dans", " Alpha , Bravo ", "Alpha|Bravo" },
        { "Entre", " Alpha ; x , Bravo ; y ", "Bravo|Alpine" },
        { "Entre", "Alpha , Bravo", "Alpha|Bravo|Alpine" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.relation) + " [" + c.value + "]");
        const QString value = QString::fromUtf8(c.value);
        const QString expected = QString::fromUtf8(c.expected) == QLatin1String("*")
            ? all
            : QString::fromUtf8(c.expected);
        EXPECT_EQ(expected, names({ { "[Essai].[Nom]", c.relation, value } }).join(QLatin1Char('|')));
        // The rule paints 255. A row counts as coloured when RowColour, given its one value in the
        // same order as the field list, returns that colour.
        std::vector<ColourRule> rules { ColourRule { QStringLiteral("[Essai].[Nom]"), QString::fromUtf8(c.relation), value, 255 } };
        PrepareColourRules(rules, &db(), { nom }, QStringLiteral("Essai"));
        QStringList coloured;
        for (const QString& n : all.split(QLatin1Char('|')))
            if (RowColour(rules, { Variant(n) }) == 255)
                coloured << n;
        // In the filter's order (by quantity), which is the table's here.
        EXPECT_EQ(expected, coloured.join(QLatin1Char('|')));
    }
}

// BetweenBounds splits at a comma when there is one, otherwise at ';', and trims each side.
// "a;b;c" has neither a comma nor a single ';', so it gives no bounds.
TEST(FilterValues, BoundsAndPatterns)
{
    const struct {
        const char* value;
        const char* low;
        const char* high;
    } bounds[] = { { " 1 , 2 ", "1", "2" }, { "1;2", "1", "2" }, { " a;b , c;d ", "a;b", "c;d" }, { "01/01/2024 ;31/12/2024", "01/01/2024", "31/12/2024" } };
    for (const auto& b : bounds) {
        const auto got = BetweenBounds(QString::fromUtf8(b.value));
        ASSERT_TRUE(got) << b.value;
        EXPECT_EQ(QString::fromUtf8(b.low), got->first) << b.value;
        EXPECT_EQ(QString::fromUtf8(b.high), got->second) << b.value;
    }
    EXPECT_FALSE(BetweenBounds(QStringLiteral("a;b;c")));
    // LikePattern cuts a text longer than the size, so "ABCDEFGH" with size 5 gives "ABCDE"
    // without '*'. A shorter text, or size 0, gets '*' appended. A text that already holds '*' is
    // left unchanged.
    EXPECT_EQ(QStringLiteral("ABCDE"), LikePattern(QStringLiteral("ABCDEFGH"), 5));
    EXPECT_EQ(QStringLiteral("ABC*"), LikePattern(QStringLiteral("ABC"), 5));
    EXPECT_EQ(QStringLiteral("ABCDEFGH*"), LikePattern(QStringLiteral("ABCDEFGH"), 0));
    EXPECT_EQ(QStringLiteral("AB*CDEFGH"), LikePattern(QStringLiteral("AB*CDEFGH"), 5));
}

} // namespace
