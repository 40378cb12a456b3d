// Criteria texts: their check, their SQL run on a real table, pick lists, saved sets and the
// printer remembered per report and workstation.
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "report/criteria/EditionCriteria.h"
#include "report/criteria/EditionCriteriaStore.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace fo::report;

class CriteriaTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("crit.mdb"));
        db->Execute("CREATE TABLE Tiers (Code TEXT(8), Num LONG)");
        // The codes include an empty code, a quote, a bar, an equals sign and a lower-case "ab",
        // to check escaping and case.
        const char* codes[] = { "A", "AB", "B", "C", "CA", "D", "DZ", "E", "F", "FA", "G", "M", "N", "P", "PZ", "Q",
                                "X", "XY", "1", "12", "123", "2", "3", "3ZZ", "4", "", "O'B", "B|C", "K=L", "ab" };
        int n = 1;
        for (const char* c : codes)
            db->Execute(QString("INSERT INTO Tiers (Code, Num) VALUES ('%1', %2)").arg(QString(c).replace("'", "''")).arg(n++));
    }

    QStringList codesWhere(const QString& condition)
    {
        QStringList out;
        auto rs = db->OpenRecordset("SELECT Code FROM Tiers WHERE " + condition + " ORDER BY Num", fo::dao::dbOpenSnapshot);
        while (!rs->isEOF()) {
            out << rs->value(0).toString();
            rs->MoveNext();
        }
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
};

// One criteria text, the options passed to CriteriaToSql, and the rows it must select.
struct SqlCase {
    const char* name;
    const char* text;
    bool prefix;
    bool numeric;
    int length;
    const char* expected; // codes (or numbers) returned, "|"-joined; "-" for no condition
};

TEST_F(CriteriaTable, CriteriaSelectTheRowsTheyDescribe)
{
    const SqlCase cases[] = {
        { "items, range, character range, pattern", "A,C>F,[M-P],X*", false, false, 255, "A|C|CA|D|DZ|E|F|M|N|P|X|XY" },
        { "prefix item", "12", true, false, 8, "12|123" },
        { "prefix range covers codes beginning with its bounds", "1>3", true, false, 8, "1|12|123|2|3|3ZZ" },
        { "plain range stops at the high bound", "1>3", false, false, 8, "1|12|123|2|3" },
        { "low bound only", "X>", false, false, 8, "X|XY" },
        { "high bound only", ">1", false, false, 8, "1|" },
        { "empty item keeps what follows", "A,,B", false, false, 8, "A|B" },
        { "quote in a value", "O'B", false, false, 8, "O'B" },
        { "bar and equals in values", "B|C,K=L", false, false, 8, "B|C|K=L" },
        { "two double quotes are the empty value", "\"\"", false, false, 8, "" },
        { "case does not matter", "AB", false, false, 8, "AB|ab" },
        { "Tout", "tOuT", false, false, 8, "-" },
        { "empty", "  ", false, false, 8, "-" },
        { "lone range sign", ">", false, false, 8, "-" },
        { "numeric items and range", "3,5>6", false, true, 8, "3|5|6" },
    };
    for (const SqlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString field = c.numeric ? "Num" : "Code";
        const QString sql = CriteriaToSql(c.text, "Tiers", field, c.prefix, c.numeric, c.length);
        // "Tout", blanks and a lone ">" must give no condition at all, that is, an empty SQL text.
        if (QString(c.expected) == "-") {
            EXPECT_EQ(sql, "");
            continue;
        }
        // Any other result is wrapped in parentheses, so it can be combined with other conditions.
        ASSERT_TRUE(sql.startsWith("(") && sql.endsWith(")")) << sql.toStdString();
        QStringList rows = codesWhere(sql);
        // Numeric cases filter on Num, so their rows are compared by number instead of by code.
        if (c.numeric) {
            QStringList nums;
            auto rs = db->OpenRecordset("SELECT Num FROM Tiers WHERE " + sql + " ORDER BY Num", fo::dao::dbOpenSnapshot);
            for (; !rs->isEOF(); rs->MoveNext())
                nums << rs->value(0).toString();
            rows = nums;
        }
        EXPECT_EQ(rows.join("|"), QString(c.expected)) << sql.toStdString();
    }
}

TEST(EditionCriteria, TheSqlTextOfTheItems)
{
    // Items are joined with OR. A range becomes BetWeen, a character range or a trailing * becomes
    // Like, a prefix adds * and a table name qualifies the field, numbers stay unquoted, and
    // quotes are doubled.
    EXPECT_EQ(CriteriaToSql("A,C>F,[M-P],X*", "", "F"),
              "((F = 'A') OR (F BetWeen 'C' AND 'F') OR (F Like '[M-P]') OR (F Like 'X*'))");
    EXPECT_EQ(CriteriaToSql("12", "T", "F", true, false, 8), "((T.F Like '12*'))");
    EXPECT_EQ(CriteriaToSql("5>9", "", "N", false, true), "((N BetWeen 5 AND 9))");
    EXPECT_EQ(CriteriaToSql("O'B", "", "F"), "((F = 'O''B'))");
}

TEST(EditionCriteria, TheSyntaxCheck)
{
    // max is the longest item allowed, digits allows only digits, and signs also allows a sign and
    // a decimal point.
    struct Case {
        const char* text;
        int max;
        bool digits;
        bool signs;
        const char* fixed; // text given back
        const char* message; // "" when accepted
    } cases[] = {
        { "", 8, false, false, "Tout", "" },
        { "tout", 8, false, false, "Tout", "" },
        { "dupont,a>c", 8, false, false, "DUPONT,A>C", "" },
        { "A*B", 8, false, false, "A*B", "!#Le caractère * doit toujours se trouver en fin de code" },
        { "ABCDEFGHI", 8, false, false, "ABCDEFGHI",
          "!#La longueur maximum d'une zone est de 8 caractères.@La zone du filtre ABCDEFGHI est incorrecte." },
        { "[A-C", 8, false, false, "[A-C", "!#Les plages de caractères doivent être saisies@de cette façon : [A-C]" },
        { "[*-C]", 8, false, false, "[*-C]",
          "!#Le caractère * est incorrect dans la saisie d'une plage de caractère@Modifiez :[*-C]" },
        { "A>B*", 8, false, false, "A>B*",
          "!#Le caractère * est incorrect dans la saisie d'un intervalle de valeur@Modifiez :A>B*" },
        { "{TITRE", 8, false, false, "{TITRE", "!#Les noms des paramètrages doivent être délimités par '{}'" },
        { "12A", 8, true, false, "12A", "!#Le caractère A n'est pas correct (0123456789 acceptés)" },
        { "-1.5", 8, true, true, "-1.5", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CriteriaCheck r = CheckCriteriaText(c.text, c.max, c.digits, c.signs);
        EXPECT_EQ(r.text, QString(c.fixed));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A case is accepted exactly when it has no message.
        EXPECT_EQ(r.ok, QString(c.message).isEmpty());
    }
}

TEST(EditionCriteria, APickListStopsBefore255Characters)
{
    QStringList ids;
    for (int i = 0; i < 40; ++i)
        ids << QString("CLI%1").arg(i, 5, 10, QChar('0')); // 8 characters each
    int retained = 0;
    const QString text = PickListText(ids, &retained);
    EXPECT_LE(text.size(), 255);
    // A 29th id would need 251 + 1 + 8 = 260 characters, which is over the limit, so the list
    // stops at 28.
    EXPECT_EQ(retained, 28); // 28 * 8 + 27 commas = 251
    EXPECT_EQ(PickListWarning(retained), "!#Seules 28 sélections ont été retenues.");
    // An empty list gives "Tout" and sets the retained count to -1.
    EXPECT_EQ(PickListText({}, &retained), "Tout");
    EXPECT_EQ(retained, -1);
}

TEST(EditionCriteria, StateTextsGiveBackAnyValue)
{
    const QList<CriteriaEntry> entries = { { "Saisie 3", "O'B|C=D,100%" }, { "lstParam ", "2" }, { "Coche 0", "" } };
    const QString text = CriteriaStateText(entries);
    // The three entries give three bars, and values that contain '|', '=', quotes or '%' still
    // read back equal.
    EXPECT_EQ(text.count('|'), 3);
    EXPECT_EQ(ParseCriteriaStateText(text), entries);
    // Tab indexes are matched as whole numbers in a '/' list: 5 is found in "3/5", but 3 is not
    // found inside "/13/".
    EXPECT_TRUE(IsExcludedTabIndex("3/5", 5));
    EXPECT_FALSE(IsExcludedTabIndex("/13/", 3));
}

class CriteriaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = fo::dao::DBEngine::instance().Workspaces().CreateDatabase(dir.filePath("ste.mdb"));
    }
    QTemporaryDir dir;
    std::shared_ptr<fo::dao::Database> db;
};

TEST_F(CriteriaStoreTest, SetsPerCaptionWithTheirDefault)
{
    EditionCriteriaStore store(db);
    SavedCriteria set;
    set.Type = "Echéancier détaillé client";
    set.Masque = CriteriaStateText({ { "Saisie 3", "O'B|X=Y" } });
    set.Tag = "Tag 0=|";
    // write takes the old name, the new name and the set. Giving the same name twice creates or
    // overwrites the set.
    ASSERT_TRUE(store.write("Mars", "Mars", set));
    // The first set of a type is its default.
    ASSERT_TRUE(store.defaultSet(set.Type));
    EXPECT_EQ(store.defaultSet(set.Type)->Nom, "Mars");
    set.Masque = CriteriaStateText({ { "Saisie 3", "B" } });
    ASSERT_TRUE(store.write("Avril", "Avril", set));
    EXPECT_FALSE(store.find(set.Type, "Avril")->Defaut);
    // Another window's sets are apart.
    SavedCriteria other = set;
    other.Type = "Echéancier détaillé fournisseur";
    ASSERT_TRUE(store.write("Mars", "Mars", other));
    EXPECT_TRUE(store.find(other.Type, "Mars")->Defaut);

    const auto mars = store.find(set.Type, "Mars");
    ASSERT_TRUE(mars);
    EXPECT_EQ(ParseCriteriaStateText(mars->Masque).value(0).second, "O'B|X=Y");
    EXPECT_EQ(mars->Tag, "Tag 0=|");

    // A rename keeps the default flag with the set.
    ASSERT_TRUE(store.write("Mars", "Trimestre", *mars));
    EXPECT_FALSE(store.find(set.Type, "Mars"));
    EXPECT_TRUE(store.find(set.Type, "Trimestre")->Defaut);
    ASSERT_EQ(store.setsOfType(set.Type).size(), 2u);

    // Making Avril the default takes the flag off Trimestre, so there is still one default.
    ASSERT_TRUE(store.makeDefault(set.Type, "Avril"));
    EXPECT_FALSE(store.find(set.Type, "Trimestre")->Defaut);
    EXPECT_EQ(store.defaultSet(set.Type)->Nom, "Avril");
    EXPECT_TRUE(store.remove(set.Type, "Avril"));
    EXPECT_EQ(store.setsOfType(set.Type).size(), 1u);
}

// Two stations save the first sets of a type at once, each having found no default: the type is
// left with one default, the first written, whatever the case of the type's name.
TEST_F(CriteriaStoreTest, TwoStationsCreatingTheFirstSetsAtOnceLeaveOneDefault)
{
    // Two stores open the same file through separate workspaces, as two stations would.
    EditionCriteriaStore mine(db);
    ASSERT_TRUE(mine.CreateEditionTables());
    fo::dao::Workspace otherWs;
    EditionCriteriaStore theirs(otherWs.OpenDatabase(dir.filePath("ste.mdb")));
    for (const char* theirType : { "Relevé client", "RELEVÉ CLIENT" }) {
        SCOPED_TRACE(theirType);
        // Each pass starts from an empty table, so "first set of the type" holds again.
        db->Execute("DELETE FROM SysEditions");
        SavedCriteria set;
        set.Type = "Relevé client";
        SavedCriteria other = set;
        other.Type = QString::fromUtf8(theirType);
        // The hook runs inside mine.write after it has found no default but before it writes. The
        // other station's set is written in between and is the first to be saved.
        mine.beforeWrite = [&] { ASSERT_TRUE(theirs.write("Sienne", "Sienne", other)); };
        ASSERT_TRUE(mine.write("Mienne", "Mienne", set));
        mine.beforeWrite = nullptr;
        int defaults = 0;
        for (const SavedCriteria& s : mine.setsOfType(set.Type))
            defaults += s.Defaut ? 1 : 0;
        EXPECT_EQ(defaults, 1);
        ASSERT_TRUE(mine.defaultSet(set.Type));
        EXPECT_EQ(mine.defaultSet(set.Type)->Nom, "Sienne");
    }
}

TEST_F(CriteriaStoreTest, PrintersPerReportAndWorkstation)
{
    EditionCriteriaStore store(db);
    const PrinterTriple laser { "Laser", "cups", "LPT1" };
    const PrinterTriple pdf { "PDF", "pdf", "/tmp" };
    // Printers are kept per report@set key and per station number. Saving again replaces the
    // printer, and forgetting it leaves none.
    ASSERT_TRUE(store.savePrinter("LECHDC@Mars", "01", laser));
    ASSERT_TRUE(store.savePrinter("LECHDC@Mars", "02", pdf));
    EXPECT_EQ(store.printer("LECHDC@Mars", "01"), laser);
    EXPECT_EQ(store.printer("LECHDC@Mars", "02"), pdf);
    EXPECT_FALSE(store.printer("LECHDC@Avril", "01"));
    ASSERT_TRUE(store.savePrinter("LECHDC@Mars", "01", pdf));
    EXPECT_EQ(store.printer("LECHDC@Mars", "01"), pdf);
    EXPECT_TRUE(store.forgetPrinter("LECHDC@Mars", "01"));
    EXPECT_FALSE(store.printer("LECHDC@Mars", "01"));
}

TEST_F(CriteriaStoreTest, TheDefaultParameterSetIsReadWhereItIsWritten)
{
    fo::core::programState().companyProfile = dir.filePath("Ste.ini");
    fo::core::stationState().stationNumber = "07";
    // Writing and reading go through the company profile under station 07.
    SaveDefaultParamForWorkstation("LECHDC", 3);
    EXPECT_EQ(reportEngine().DefaultParamForWorkstation("LECHDC"), 3);
    fo::core::programState().companyProfile.clear();
}

} // namespace
