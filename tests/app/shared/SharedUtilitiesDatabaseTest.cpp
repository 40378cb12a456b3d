// Shared utilities over a database: the action log, first free codes, empty tables, periodic
// commits and the check of attached tables.
#include "core/ErrorTestSupport.h"
#include "core/StationTestSupport.h"
#include "app/shared/DatabaseUtilities.h"
#include "app/shared/ExtraFields.h"
#include "app/shared/HistoryPurge.h"
#include "app/shared/LogAction.h"
#include "app/shared/SharedUtilityServices.h"
#include "core/data/DataAccess.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/TaskFile.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::app;
using fo::vb::Variant;

namespace {

// A company database holding HUtil as the reference structure defines it, and a table of codes.
class SharedUtilitiesDatabaseTest : public ::testing::Test {
protected:
    // Each test gets its own folder, workspace and database, so rows never carry over between
    // tests.
    QTemporaryDir folder;
    fotest::RecordedErrorServices errors;
    fo::dao::Workspace ws;
    std::shared_ptr<fo::dao::Database> db;

    void SetUp() override
    {
        // Reads the reference structure and its system fragment, then builds a database holding
        // only the HUtil table from it.
        const QString structures = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto structure = fo::dao::StructureReader::readFiles(
            {structures + "Vestrel.struct", structures + "fragments/Vestrel-system.struct"}, &error);
        ASSERT_TRUE(structure) << error.toStdString();
        fo::dao::Structure lean;
        lean.name = structure->name;
        lean.tables.push_back(*structure->table(QStringLiteral("HUtil")));
        db = fo::dao::StructureBuilder::create(ws, folder.filePath("Vestrel.mdb"), lean);

        // Codes has Code (text, size 6, empty allowed), Num (Long) and Nom (text, size 20). Each
        // field has a one-field index of the same name, so tests can choose which index a
        // recordset uses.
        fo::dao::TableDef codes;
        codes.Name = "Codes";
        codes.Fields = {fo::dao::Field("Code", fo::dao::dbText, 6), fo::dao::Field("Num", fo::dao::dbLong),
            fo::dao::Field("Nom", fo::dao::dbText, 20)};
        codes.Fields[0].AllowZeroLength = true;
        for (const char* name : {"Code", "Num", "Nom"}) {
            fo::dao::Index index;
            index.Name = name;
            index.Fields = fo::dao::Index::parseFields(name);
            codes.Indexes.push_back(index);
        }
        db->appendTableDef(codes);
    }

    // Adds a row with Code and Num set and Nom left unset.
    void addCode(const QString& code, int num)
    {
        auto rs = db->OpenRecordset("Codes", fo::dao::dbOpenTable);
        rs->AddNew();
        rs->setValue("Code", Variant(code));
        rs->setValue("Num", Variant(int32_t(num)));
        rs->Update();
    }
    // Opens a fresh table recordset; tests reopen after adding rows so that the new rows are seen.
    std::unique_ptr<fo::dao::Recordset> codes() { return db->OpenRecordset("Codes", fo::dao::dbOpenTable); }
};

} // namespace

// All three calls report WriteOk, yet only two rows exist: the call with an empty user writes
// none. The third row is cut to 50, 50 and 200 characters. Sorted by Action descending,
// 'Modification…' comes before the run of 'A's.
TEST_F(SharedUtilitiesDatabaseTest, LogActionWritesOneRowOfTheLoggedInUser)
{
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
    fo::vb::ScopedClock scoped(clock);
    EXPECT_EQ(LogAction(*db, QString(), "Règlement Client", "Création règlement N° 1"), fo::core::WriteOk);
    EXPECT_EQ(LogAction(*db, "MARTINE", "Règlement Client", "Modification règlement N° 1254"), fo::core::WriteOk);
    EXPECT_EQ(LogAction(*db, QString(60, 'U'), QString(70, 'O'), QString(250, 'A')), fo::core::WriteOk);

    auto rs = db->OpenRecordset("SELECT * FROM HUtil ORDER BY Action DESC", fo::dao::dbOpenSnapshot);
    // MoveLast first, since a DAO snapshot reports its full RecordCount only after reaching the
    // last record.
    rs->MoveLast();
    ASSERT_EQ(rs->RecordCount(), 2);
    rs->MoveFirst();
    EXPECT_EQ(rs->value("Utilisateur").toString(), "MARTINE");
    EXPECT_EQ(rs->value("Option").toString(), "Règlement Client");
    EXPECT_EQ(rs->value("Action").toString(), "Modification règlement N° 1254");
    EXPECT_EQ(fo::vb::toQDateTime(rs->value("DateAction").toDate()), clock.now());
    rs->MoveNext();
    EXPECT_EQ(rs->value("Utilisateur").toString(), QString(50, 'U'));
    EXPECT_EQ(rs->value("Option").toString(), QString(50, 'O'));
    EXPECT_EQ(rs->value("Action").toString(), QString(200, 'A'));
}

// The program-level LogAction takes its user from programState and its database from
// dataAccessSettings. With either one missing it writes nothing, so only the third call leaves a
// row. Both globals are saved first and restored at the end.
TEST_F(SharedUtilitiesDatabaseTest, LogActionOfTheProgramUsesItsUserAndCompany)
{
    auto& state = fo::core::programState();
    auto& settings = fo::core::dataAccessSettings();
    const QString savedUser = state.currentUser;
    const auto savedDb = settings.companyDatabase;

    state.currentUser.clear();
    settings.companyDatabase = db;
    LogAction("Option", "sans utilisateur");
    state.currentUser = "PAUL";
    settings.companyDatabase.reset();
    LogAction("Option", "sans société");
    settings.companyDatabase = db;
    LogAction("Echéance Fournisseur", "Copie échéance N° 12");

    auto rs = db->OpenRecordset("HUtil", fo::dao::dbOpenTable);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->value("Utilisateur").toString(), "PAUL");
    EXPECT_EQ(rs->value("Action").toString(), "Copie échéance N° 12");

    state.currentUser = savedUser;
    settings.companyDatabase = savedDb;
}

// For text fields: an empty table gives 1 padded to the field size (6) or to the requested length
// (3), and the recordset's index is left as it was. With CL001 and CL009 present, the result
// follows the highest code, CL010, and not the gap after CL001. A given start code is incremented
// with its digits carried, even beyond 64-bit range.
TEST_F(SharedUtilitiesDatabaseTest, FirstFreeCodeOfTextFields)
{
    const QString title = "|Premier code disponible";
    auto rs = codes();
    rs->setIndex("Nom");
    EXPECT_EQ(FirstFreeCode(*rs, "Code").toString(), "000001");
    EXPECT_EQ(FirstFreeCode(*rs, "Code", std::nullopt, 3).toString(), "001");
    EXPECT_EQ(rs->Index(), "Nom");

    addCode("CL009", 1);
    addCode("CL001", 2);
    rs = codes();
    EXPECT_EQ(FirstFreeCode(*rs, "Code").toString(), "CL010");
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("A0099")).toString(), "A0100");
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("12345678901234567899")).toString(), "12345678901234567900");
    EXPECT_TRUE(errors.messages.isEmpty());

    // Failures return an empty code and post one message each: 'ABC' gets the 'premier code libre'
    // text, while Z9 and A99 get the text quoting the code.
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("ABC")).toString(), "");
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("Z9"), 2).toString(), "");
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("A99")).toString(), "");
    EXPECT_EQ(errors.messages,
        QStringList({"i#Impossible de déterminer le premier@code libre." + title,
            "i#Impossible de déterminer le premier@code qui suit 'Z9'." + title,
            "i#Impossible de déterminer le premier@code qui suit 'A99'." + title}));
    errors.messages.clear();
    // With the fifth argument true, the same failure returns an empty code without a message.
    EXPECT_EQ(FirstFreeCode(*rs, "Code", QString("ABC"), std::nullopt, true).toString(), "");
    EXPECT_TRUE(errors.messages.isEmpty());
}

// For a Long field: an empty table gives 1 and otherwise the highest value plus one (12 gives 13,
// not 6). From 99 it gives 100. From 9999 it gives "0" with no message, since 10000 exceeds the
// field size of 4, while an explicit length of 5 allows 10000.
TEST_F(SharedUtilitiesDatabaseTest, FirstFreeCodeOfNumberFields)
{
    auto rs = codes();
    EXPECT_EQ(FirstFreeCode(*rs, "Num").toString(), "1");
    addCode("A", 12);
    addCode("B", 5);
    rs = codes();
    EXPECT_EQ(FirstFreeCode(*rs, "Num").toString(), "13");
    EXPECT_EQ(FirstFreeCode(*rs, "Num", QString("99")).toString(), "100");
    // The size of a Long field is 4: a fifth digit does not fit.
    EXPECT_EQ(FirstFreeCode(*rs, "Num", QString("9999")).toString(), "0");
    EXPECT_EQ(FirstFreeCode(*rs, "Num", QString("9999"), 5).toString(), "10000");
    EXPECT_TRUE(errors.messages.isEmpty());
}

// An empty table posts a message only when a title is given, and the title follows the '|'. A
// non-empty table keeps the current record (C after MoveLast) and adds no message.
TEST_F(SharedUtilitiesDatabaseTest, TableIsEmptyKeepsThePosition)
{
    auto rs = codes();
    EXPECT_TRUE(TableIsEmpty(*rs));
    EXPECT_TRUE(errors.messages.isEmpty());
    EXPECT_TRUE(TableIsEmpty(*rs, "Relance"));
    EXPECT_EQ(errors.messages, QStringList({"i#La table est vide.@Aucun traitement n'est possible|Relance"}));

    addCode("A", 1);
    addCode("B", 2);
    addCode("C", 3);
    rs = codes();
    rs->setIndex("Code");
    rs->MoveLast();
    EXPECT_FALSE(TableIsEmpty(*rs, "Relance"));
    EXPECT_EQ(rs->value("Code").toString(), "C");
    EXPECT_EQ(errors.messages.size(), 1);
}

namespace {

// Counts begin and commit calls; each override uses the comma operator to count and then return a
// default EngineOutcome. rollback does nothing.
class CountingDatabase final : public fo::core::DatabaseTransactions {
public:
    int begins = 0, commits = 0;
    fo::core::EngineOutcome begin() override { return ++begins, fo::core::EngineOutcome {}; }
    fo::core::EngineOutcome commit() override { return ++commits, fo::core::EngineOutcome {}; }
    fo::core::EngineOutcome rollback() override { return {}; }
};

} // namespace

// Each call adds one to the counter, and the commits happen when it reaches 200 and 400. The first
// call moves 0 to 1. The loop's 398 calls move 1 to 399, with one commit plus a begin at 200. The
// next call reaches 400 for the second commit and the third begin.
TEST(PeriodicCommitTest, CommitsAndBeginsAgainEvery200Steps)
{
    QTemporaryDir dir;
    fotest::FakeWaiting waiting;
    CountingDatabase db;
    fo::core::TaskFile taskFile(dir.path(), waiting.waiter);
    fo::core::StationTransactions tx(taskFile, db, waiting.waiter);

    long counter = 0;
    PeriodicCommit(counter, &tx);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(db.commits, 0);

    // The first begin, so begins is 1 before the loop and each periodic commit adds one.
    ASSERT_EQ(tx.BeginTransaction(), fo::core::StatusOk);
    for (int i = 1; i < 399; ++i)
        PeriodicCommit(counter, &tx);
    EXPECT_EQ(counter, 399);
    EXPECT_EQ(db.commits, 1);
    EXPECT_EQ(db.begins, 2);
    PeriodicCommit(counter, &tx);
    EXPECT_EQ(db.commits, 2);
    EXPECT_EQ(db.begins, 3);
    // Depth stays 1: each periodic commit and begin replaces the open transaction and does not
    // nest a new one.
    EXPECT_EQ(tx.depth(), 1);
    tx.CommitTransaction();

    // Without station services only the count moves.
    long alone = 199;
    // Called with no station services, it moves 199 to 200 and does nothing else.
    PeriodicCommit(alone);
    EXPECT_EQ(alone, 200);
}

// The company DEMO gets an attached table TiersLie linked to linked/Source.mdb. While the source
// exists, no work tables are dropped. Once the source's folder is gone, and again with the folder
// back but no file, the hook is called with true each time.
TEST_F(SharedUtilitiesDatabaseTest, CheckAttachedTablesDropsWorkTablesWhenTheSourceIsGone)
{
    auto& state = fo::core::programState();
    const QString savedFolder = state.dataFolder, savedCode = state.companyCode;
    int drops = 0;
    // Adds 1 for true and 100 for false, so the totals show which argument was passed. The lambda
    // captures drops by reference, which is why the services are reset at the end.
    sharedUtilityServices().dropLinkedWorkTables = [&](bool all) { drops += all ? 1 : 100; };

    QDir(folder.path()).mkdir("DEMO");
    QDir(folder.path()).mkdir("linked");
    {
        fo::dao::Workspace other;
        auto source = other.CreateDatabase(folder.filePath("linked/Source.mdb"));
        fo::dao::TableDef table;
        table.Name = "Tiers";
        table.Fields = {fo::dao::Field("Code", fo::dao::dbText, 10)};
        source->appendTableDef(table);
        source->Close();
        auto company = other.CreateDatabase(folder.filePath("DEMO/Vestrel.mdb"));
        fo::dao::TableDef attached;
        attached.Name = "TiersLie";
        attached.Connect = ";DATABASE=" + folder.filePath("linked/Source.mdb");
        attached.SourceTableName = "Tiers";
        company->appendTableDef(attached);
        company->appendTableDef(table);
        company->Close();
    }
    // The company database was created at DEMO/Vestrel.mdb under this folder.
    state.dataFolder = folder.path() + "/";
    state.companyCode = "DEMO";
    CheckAttachedTables();
    EXPECT_EQ(drops, 0);

    // The source's folder gone, then only its file.
    ASSERT_TRUE(QDir(folder.filePath("linked")).removeRecursively());
    CheckAttachedTables();
    EXPECT_EQ(drops, 1);
    QDir(folder.path()).mkdir("linked");
    CheckAttachedTables();
    EXPECT_EQ(drops, 2);

    state.dataFolder = savedFolder;
    state.companyCode = savedCode;
    sharedUtilityServices() = {};
}

TEST_F(SharedUtilitiesDatabaseTest, ExtraFieldsAndTheirControls)
{
    using fo::dao::Field;
    using fo::dao::Property;
    // Builds an extra field from the Supplement, NomClair and FormatSaisie properties plus any
    // extras such as Monetaire. Empty values are allowed only for text fields.
    auto extra = [](Field field, const char* caption, const char* format, std::vector<Property> more = {}) {
        field.AllowZeroLength = field.Type == fo::dao::dbText;
        field.Properties = {{"Supplement", fo::dao::dbText, Variant("")}, {"NomClair", fo::dao::dbText, Variant(caption)},
            {"FormatSaisie", fo::dao::dbText, Variant(format)}};
        field.Properties.insert(field.Properties.end(), more.begin(), more.end());
        return field;
    };
    fo::dao::TableDef table;
    table.Name = "Journaux";
    table.Fields = {Field("Code", fo::dao::dbText, 4),
        extra(Field("Zone", fo::dao::dbText, 1), "Zone", "&Nord;&Sud"),
        extra(Field("Note", fo::dao::dbText, 40), "Note", "40"),
        Field("Libelle", fo::dao::dbText, 30),
        extra(Field("Plafond", fo::dao::dbDouble), "Plafond", "14.2", {{"Monetaire", fo::dao::dbBoolean, Variant(true)}}),
        extra(Field("Taux", fo::dao::dbDouble), "Taux", "5.2", {{"Monetaire", fo::dao::dbBoolean, Variant(false)}}),
        extra(Field("Ouverture", fo::dao::dbDate), "Ouverture", "D"),
        extra(Field("Court", fo::dao::dbText, 3), "Court", "3")};
    // Code and Libelle are not built by the helper, so they are marked here; they are also the two
    // fields missing from the list below.
    table.Fields[0].AllowZeroLength = table.Fields[3].AllowZeroLength = true;
    db->appendTableDef(table);

    auto rs = db->OpenRecordset("Journaux", fo::dao::dbOpenTable);
    // On the table, the result is the field positions 1, 2, 4, 5, 6 and 7. On a query given the
    // database, positions are those of the query's columns, so Note is 1.
    EXPECT_EQ(ListExtraFields(*rs), (std::vector<int> {1, 2, 4, 5, 6, 7}));
    auto query = db->OpenRecordset("SELECT Libelle, Note FROM Journaux", fo::dao::dbOpenDynaset);
    EXPECT_EQ(ListExtraFields(*query, db.get()), (std::vector<int> {1}));

    // Each control carries a caption with ':' appended and a typeChamp: 0 for text, 1 for Double,
    // 2 for date and 3 for a choice list, whose format gains ';#F'. Its tag is the field position,
    // with '//MS' added when Monetaire is true.
    const auto controls = ExtraFieldControls(*rs, 100);
    ASSERT_EQ(controls.size(), 6u);
    struct Expected {
        const char* caption;
        int typeChamp;
        const char* format;
        int width;
        const char* tag;
    };
    const Expected expected[] = {
        {"Zone:", 3, "&Nord;&Sud;#F", 1700, "1"},
        {"Note:", 0, "40", 3500, "2"},
        {"Plafond:", 1, "14.2", 1700, "4//MS"},
        {"Taux:", 1, "5.2", 1700, "5"},
        {"Ouverture:", 2, "D", 800, "6"},
        {"Court:", 0, "3", 400, "7"},
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i].caption, expected[i].caption);
        EXPECT_EQ(controls[i].typeChamp, expected[i].typeChamp) << expected[i].caption;
        EXPECT_EQ(controls[i].format, expected[i].format);
        EXPECT_EQ(controls[i].width, expected[i].width) << expected[i].caption;
        EXPECT_EQ(controls[i].tag, expected[i].tag);
    }
    // An input starting at 1000 that is 3500 wide, against 4000, is narrowed to 2700; a 2000-wide
    // one is left as is.
    EXPECT_EQ(FitInputToTab(1000, 3500, 4000), 2700);
    EXPECT_EQ(FitInputToTab(1000, 2000, 4000), 2000);
}

// Only entries whose flag is true, whose format ends in ' O' and whose value is empty are
// reported. They are joined into one message, captions without their colons, with 'Mise à jour' as
// the title.
TEST_F(SharedUtilitiesDatabaseTest, CheckRequiredFieldsNamesEveryEmptyOne)
{
    const std::vector<ExtraFieldEntry> entries = {
        {true, "20 O", "", "Chantier:"},
        {true, "20", "", "Lot:"},
        {false, "20 O", "", "Caché:"},
        {true, "10 O", "x", "Rempli:"},
        {true, "D O", "", "Date visite:"},
    };
    EXPECT_FALSE(CheckRequiredFields(entries));
    EXPECT_EQ(errors.messages,
        QStringList({"!#Veuillez renseigner le champ Chantier,le champ Date visite.|Mise à jour"}));
    // All three pass, so no new message is added.
    EXPECT_TRUE(CheckRequiredFields({entries[1], entries[2], entries[3]}));
    EXPECT_EQ(errors.messages.size(), 1);
}

namespace {

struct PurgeCase {
    const char* name;
    const char* monthsKept;
    QDateTime now;
    int deleted;
    // Each case gives the preference text, the purge time, the number of rows expected deleted and
    // the actions expected left.
    QStringList kept; // actions left, oldest first
};

} // namespace

TEST_F(SharedUtilitiesDatabaseTest, HistoryPurgeKeepsTheMonthsOfThePreference)
{
    // Each case inserts the same six rows and purges them against the preference. The limit is the
    // purge date moved back that many months at midnight: 2024-05-15 back 3 months is 2024-02-15,
    // so a and b go while the midnight row c stays. Zero, empty, text and negative preferences
    // delete nothing, and ' 1 ' is read as 1.
    const auto at = [](int y, int m, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, m, d), QTime(h, mi)); };
    const struct {
        const char* action;
        QDateTime when;
    } rows[] = {
        { "a-1999", at(1999, 12, 31, 23, 59) },
        { "b-2024-02-14", at(2024, 2, 14, 23, 59) },
        { "c-2024-02-15-00h", at(2024, 2, 15) },
        { "d-2024-02-15-08h", at(2024, 2, 15, 8) },
        { "e-2031-02-28", at(2031, 2, 28, 12) },
        { "f-2031-03-01-00h", at(2031, 3, 1) },
    };
    const QStringList all = { "a-1999", "b-2024-02-14", "c-2024-02-15-00h", "d-2024-02-15-08h", "e-2031-02-28",
        "f-2031-03-01-00h" };
    const std::vector<PurgeCase> cases = {
        { "three_months_2024", "3", at(2024, 5, 15, 10), 2, all.mid(2) },
        { "zero_keeps_all", "0", at(2031, 6, 1), 0, all },
        { "empty_keeps_all", "", at(2031, 6, 1), 0, all },
        { "text_keeps_all", "douze", at(2031, 6, 1), 0, all },
        { "negative_keeps_all", "-1", at(2024, 5, 15), 0, all },
        // 31 May back three months is the last day of February; its midnight row stays.
        { "three_months_2031_month_end", "3", at(2031, 5, 31, 18), 4, all.mid(4) },
        { "one_month_2031", " 1 ", at(2031, 4, 1), 5, all.mid(5) },
    };
    for (const PurgeCase& c : cases) {
        // The table is emptied and refilled for each case because the previous purge removed rows.
        db->Execute("DELETE FROM HUtil");
        for (const auto& r : rows) {
            // The clock is set to each row's time so that LogAction stamps DateAction with it.
            fo::vb::FakeClock clock(r.when);
            fo::vb::ScopedClock scoped(clock);
            LogAction(*db, "U", "O", QString::fromUtf8(r.action));
        }
        EXPECT_EQ(c.deleted, PurgeHistory(*db, QString::fromUtf8(c.monthsKept), fo::vb::fromQDateTime(c.now))) << c.name;
        QStringList kept;
        auto rs = db->OpenRecordset("SELECT Action FROM HUtil ORDER BY DateAction", fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            kept << rs->value("Action").toString();
        EXPECT_EQ(c.kept, kept) << c.name;
    }
    // A negative preference gives no limit at all, and '3,7' gives the same limit as 3.
    EXPECT_FALSE(HistoryPurgeLimit("-3", fo::vb::fromQDateTime(at(2024, 5, 15))));
    EXPECT_EQ(fo::vb::DateSerial(2024, 2, 15), *HistoryPurgeLimit("3,7", fo::vb::fromQDateTime(at(2024, 5, 15, 10))));
}
