// The database helpers in one process: neutral values of Null, seeks, tables, counts, and the
// decisions of the wait for other stations.
#include "core/data/DataAccess.h"
#include "core/data/DatabaseTransactions.h"

#include "ErrorTestSupport.h"
#include "StationTestSupport.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationWaitDialog.h"
#include "platform/dao/Workspace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::core;
using namespace fo::dao;
using fo::vb::Variant;

namespace {

// Gives one field of each listed type plus an autoincrement Id, so a row added with nothing set
// leaves every typed field Null; only FText gets a size, 20.
TableDef typedTable()
{
    TableDef t;
    t.Name = QStringLiteral("Types");
    Field id(QStringLiteral("Id"), dbLong);
    id.Attributes = dbAutoIncrField;
    t.Fields.push_back(id);
    for (const auto& [name, type] :
        std::initializer_list<std::pair<const char*, int>> { { "FByte", dbByte }, { "FInteger", dbInteger },
            { "FLong", dbLong }, { "FCurrency", dbCurrency }, { "FSingle", dbSingle },
            { "FDouble", dbDouble }, { "FDate", dbDate }, { "FText", dbText }, { "FMemo", dbMemo } })
        t.Fields.push_back(Field(QString::fromLatin1(name), type, type == dbText ? 20 : 0));
    Index pk;
    pk.Name = QStringLiteral("Id");
    pk.Fields = Index::parseFields(QStringLiteral("Id"));
    pk.Primary = true;
    pk.Unique = true;
    t.Indexes.push_back(pk);
    return t;
}

class DataAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The helpers read the workspace, waiter and companyDatabase from dataAccessSettings;
        // TearDown clears all three so none still refers to this fixture's objects after it.
        dataAccessSettings().workspace = &ws;
        dataAccessSettings().waiter = &waiting.waiter;
        db = ws.CreateDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
        db->appendTableDef(typedTable());
        dataAccessSettings().companyDatabase = db;
    }
    void TearDown() override
    {
        dataAccessSettings().workspace = nullptr;
        dataAccessSettings().waiter = nullptr;
        dataAccessSettings().companyDatabase.reset();
        CloseDatabase(db);
    }
    void addRows(int count)
    {
        // Each AddNew with nothing set makes a row of Nulls whose Id comes from the autoincrement
        // field; SeekRecordTest relies on addRows(3) giving a row with Id 2.
        std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
        for (int i = 0; i < count; ++i) {
            rs->AddNew();
            ASSERT_EQ(UpdateRecord(*rs), 0);
        }
    }

    QTemporaryDir dir;
    Workspace ws;
    fotest::FakeWaiting waiting;
    fotest::RecordedErrorServices services;
    std::shared_ptr<Database> db;
};

TEST_F(DataAccessTest, FieldValueOfNullByFieldType)
{
    addRows(1);
    std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
    ASSERT_EQ(SafeMoveFirst(*rs), 0);
    struct Case {
        const char* field;
        Variant expected;
    };
    // Numeric types read as 0, FDate as an empty Variant and text and memo as an empty string;
    // type and string form are both compared, so 0, empty and "" are told apart.
    const Case cases[] = { { "FByte", Variant(0) }, { "FInteger", Variant(0) }, { "FLong", Variant(0) },
        { "FCurrency", Variant(0) }, { "FSingle", Variant(0) }, { "FDouble", Variant(0) },
        { "FDate", Variant() }, { "FText", Variant(QString()) }, { "FMemo", Variant(QString()) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const Variant v = FieldValue(*rs, QString::fromLatin1(c.field));
        EXPECT_EQ(v.type(), c.expected.type());
        EXPECT_EQ(v.toString(), c.expected.toString());
    }
    // The overload taking a field index gives the same empty result for the date field as the one
    // taking a name.
    EXPECT_TRUE(FieldValue(*rs, rs->fieldIndex(QStringLiteral("FDate"))).isEmpty());
    rs->Edit();
    rs->setValue(QStringLiteral("FText"), Variant(QStringLiteral("abc")));
    ASSERT_EQ(UpdateRecord(*rs), 0);
    EXPECT_EQ(FieldValue(*rs, QStringLiteral("FText")).toString(), QStringLiteral("abc"));
}

TEST_F(DataAccessTest, SeekWithNineKeysIsRefusedAndMovesNothing)
{
    addRows(3);
    std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
    rs->setIndex(QStringLiteral("Id"));
    ASSERT_TRUE(SeekRecord(rs.get(), QStringLiteral("="), 2));
    EXPECT_EQ(rs->value(QStringLiteral("Id")).toLong(), 2);
    // Nine key values are more than SeekRecord accepts: it returns false, sends "Nombre
    // d'arguments incorrect !" as a system message, and leaves the current row at Id 2.
    EXPECT_FALSE(SeekRecord(rs.get(), QStringLiteral("="), 1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(services.systemMessages, QStringList { QStringLiteral("Nombre d'arguments incorrect !") });
    EXPECT_EQ(rs->value(QStringLiteral("Id")).toLong(), 2);
    // A missing key and a null recordset both return false without any user message.
    EXPECT_FALSE(SeekRecord(rs.get(), QStringLiteral("="), 99));
    EXPECT_FALSE(SeekRecord(nullptr, QStringLiteral("="), 1));
    EXPECT_TRUE(services.messages.isEmpty());
}

TEST_F(DataAccessTest, DropAndCreateOrEmptyTables)
{
    // Dropping a table that does not exist counts as success (0).
    EXPECT_EQ(DropTable(*db, QStringLiteral("Absente")), 0);
    addRows(2);
    TableDef other = typedTable();
    // Without FMemo the definition differs, yet CreateOrEmptyTable keeps the existing table and
    // only empties it, so FMemo is still there afterwards.
    other.Fields.pop_back(); // a different structure: the existing one is kept
    EXPECT_EQ(CreateOrEmptyTable(*db, other), 0);
    EXPECT_EQ(CountRecords(QStringLiteral("Types")), 0);
    EXPECT_NE(db->tableDef(QStringLiteral("Types")).field(QStringLiteral("FMemo")), nullptr);
    TableDef fresh = typedTable();
    fresh.Name = QStringLiteral("Travail A");
    EXPECT_EQ(CreateOrEmptyTable(*db, fresh), 0);
    EXPECT_TRUE(db->tableExists(QStringLiteral("Travail A")));
    EXPECT_EQ(DropTable(*db, QStringLiteral("Travail A")), 0);
    EXPECT_FALSE(db->tableExists(QStringLiteral("Travail A")));
    EXPECT_TRUE(services.messages.isEmpty());
}

// Work tables another station dropped since this one read its catalogue: dropped again without a
// word, and made again when the caller makes or empties them.
TEST_F(DataAccessTest, WorkTablesAnotherStationDroppedMeanwhile)
{
    TableDef work = typedTable();
    work.Name = QStringLiteral("Travail B");
    Workspace station;
    std::shared_ptr<Database> other = station.OpenDatabase(dir.filePath(QStringLiteral("Vestrel.mdb")));
    // Each pass adds the table through db and deletes it through a second workspace, so db's
    // catalogue still lists a table gone from the file; refresh() makes db read the catalogue
    // again before the check.
    for (const bool drop : { true, false }) {
        SCOPED_TRACE(drop ? "drop" : "create or empty");
        db->appendTableDef(work);
        other->deleteTableDef(work.Name);
        EXPECT_EQ(drop ? DropTable(*db, work.Name) : CreateOrEmptyTable(*db, work), 0);
        db->refresh();
        EXPECT_EQ(db->tableExists(work.Name), !drop);
        if (!drop) {
            EXPECT_EQ(CountRecords(work.Name), 0);
        }
        EXPECT_TRUE(services.messages.isEmpty()) << services.messages.join(QLatin1Char('\n')).toStdString();
        // The create pass leaves the table behind, so it is dropped before the loop ends.
        if (!drop)
            DropTable(*db, work.Name);
    }
    other->Close();
}

TEST_F(DataAccessTest, CountRecordsBracketsTheName)
{
    addRows(3);
    EXPECT_EQ(CountRecords(QStringLiteral("Types")), 3);
    // A name given already in brackets counts the same table as the bare name.
    EXPECT_EQ(CountRecords(QStringLiteral("[Types]")), 3);
    EXPECT_EQ(CountRecords(QStringLiteral("Absente")), 0);
    // A name that would close the bracket and add to the statement is refused, not run.
    EXPECT_EQ(CountRecords(QStringLiteral("[Types] WHERE 1=0 UNION SELECT 99 FROM [Types]")), 0);
    EXPECT_EQ(CountRecords(QStringLiteral("Types]; DELETE * FROM [Types")), 0);
    // A count still at 3 shows neither refused name ran any part of its statement.
    EXPECT_EQ(CountRecords(QStringLiteral("Types")), 3);
}

TEST_F(DataAccessTest, SafeMovesOnAnEmptyTable)
{
    std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
    // On an empty table both safe moves return 1; once a row is added, Requery is needed before
    // SafeMoveLast finds it.
    EXPECT_EQ(SafeMoveFirst(*rs), 1);
    EXPECT_EQ(SafeMoveLast(*rs), 1);
    addRows(1);
    rs->Requery();
    EXPECT_EQ(SafeMoveLast(*rs), 0);
    // CloseRecordset takes the pointer itself and leaves it null.
    CloseRecordset(rs);
    EXPECT_EQ(rs, nullptr);
}

TEST_F(DataAccessTest, AddNewAndEditCommitTheirOwnTransaction)
{
    std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
    // BeginAddNew opens transaction level 1, which UpdateAndCommit closes back to 0; EditRecord
    // does the same for an edit.
    BeginAddNew(*rs);
    EXPECT_EQ(ws.transactionLevel(), 1);
    rs->setValue(QStringLiteral("FLong"), Variant(5));
    EXPECT_EQ(UpdateAndCommit(*rs), 0);
    EXPECT_EQ(ws.transactionLevel(), 0);
    ASSERT_EQ(SafeMoveFirst(*rs), 0);
    ASSERT_EQ(EditRecord(*rs), 0);
    EXPECT_EQ(ws.transactionLevel(), 1);
    rs->setValue(QStringLiteral("FLong"), Variant(6));
    EXPECT_EQ(UpdateAndCommit(*rs), 0);
    EXPECT_EQ(ws.transactionLevel(), 0);
    // A write that fails rolls its transaction back instead of committing it.
    const Variant firstKey = rs->value(QStringLiteral("Id"));
    // Giving the new row the first row's Id makes a duplicate key, so the write fails (1) and is
    // rolled back, silently; one row remains and its FLong is still 6.
    BeginAddNew(*rs);
    rs->setValue(QStringLiteral("Id"), firstKey);
    EXPECT_EQ(UpdateAndCommit(*rs, true), 1);
    EXPECT_EQ(ws.transactionLevel(), 0);
    EXPECT_TRUE(services.messages.isEmpty());
    EXPECT_EQ(CountRecords(QStringLiteral("Types")), 1);
    EXPECT_EQ(FieldValue(*rs, QStringLiteral("FLong")).toLong(), 6);
}

TEST_F(DataAccessTest, OtherEngineErrorsAreReportedUnlessSilent)
{
    std::unique_ptr<Recordset> rs = OpenRecordset(*db, QStringLiteral("Types"));
    // Reset first, so the 3020 read below can only come from this call.
    lastRefusedWrite() = {};
    EXPECT_EQ(UpdateRecord(*rs, true), 1); // no edit pending: 3020
    EXPECT_TRUE(services.messages.isEmpty());
    // Silent, yet noted: the caller gives it as its reason.
    EXPECT_EQ(lastRefusedWrite().number, 3020);
    // Without silent the same refusal is shown once, and the message carries a reference line with
    // the number.
    EXPECT_EQ(UpdateRecord(*rs), 1);
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_TRUE(services.messages[0].contains(QStringLiteral("Référence : 3020 Fondral Ovardin (T_UA)")))
        << services.messages[0].toStdString();
}

// Calls waitForOtherStations directly, on a fake clock and without any database.
class WaitDecisionTest : public ::testing::Test {
protected:
    fotest::FakeClock clock;
    StationWaitDialog waiter { clock, 10 };
    fotest::RecordedErrorServices services;
};

TEST_F(WaitDecisionTest, DefaultDelayGivesUpSilently)
{
    // Started one second before midnight by the wall clock: only elapsed time counts.
    clock.now = 86'399'000;
    qint64 start = clock.now;
    clock.now += 119'000;
    // Below 120 seconds with the default delay (0) it keeps waiting and shows the wait text as
    // status; at 120 it gives up, and an explicit 120 does the same, with no question.
    EXPECT_TRUE(waiter.waitForOtherStations(start, {}, 0));
    EXPECT_EQ(services.status, StationWaitDialog::waitText());
    clock.now = start + 120'000;
    EXPECT_FALSE(waiter.waitForOtherStations(start, {}, 0));
    EXPECT_FALSE(waiter.waitForOtherStations(start, {}, 120));
    EXPECT_TRUE(services.messages.isEmpty());
}

TEST_F(WaitDecisionTest, OtherDelayAsksToWaitOrInterrupt)
{
    programState().dataFolder = QStringLiteral("/srv/fondral/");
    qint64 start = clock.now;
    clock.now += 30'000;
    services.answers = { 1, 2 };
    // A delay other than the default asks: answer 1 ("Attendre") returns true and restarts the
    // wait by moving start to now; 30 seconds later answer 2 ("Interrompre") returns false and
    // adds the message naming dataFolder.
    EXPECT_TRUE(waiter.waitForOtherStations(
        start, QStringLiteral("verrouillé par l'utilisateur 'x' sur l'ordinateur ' PC7 '."), 30));
    EXPECT_EQ(start, clock.now);
    clock.now += 30'000;
    EXPECT_FALSE(waiter.waitForOtherStations(start, QStringLiteral("Mise à jour impossible"), 30));
    ASSERT_EQ(services.messages.size(), 3);
    // The computer name is taken from between its quotes and trimmed ("' PC7 '" gives "PC7"); a
    // lock text without one gives the "un autre poste" wording instead.
    EXPECT_EQ(services.messages[0],
        StationWaitDialog::warningText(QStringLiteral("ordinateur 'PC7'"))
            + QStringLiteral("|Réseau|+&Attendre;-&Interrompre"));
    EXPECT_TRUE(services.messages[0].contains(QStringLiteral("effectués par le poste PC7.@@Pour")));
    EXPECT_TRUE(services.messages[1].contains(QStringLiteral("effectués par un autre poste.@@")));
    EXPECT_EQ(services.messages[2],
        QStringLiteral(
            "!#Le traitement va être interrompu.@@Si le problème persiste, veuillez faire sortir tous les"
            "@utilisateurs et détruisez le fichier TacheRes.Dat@du répertoire /srv/fondral/|Interrompre"));
    EXPECT_TRUE(
        StationWaitDialog::warningText({}).contains(QStringLiteral("par un ou plusieurs autres postes.")));
    // dataFolder is program-wide state, so it is cleared for the tests that follow.
    programState().dataFolder.clear();
}

} // namespace
