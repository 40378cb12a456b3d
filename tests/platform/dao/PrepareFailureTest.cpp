// A statement whose preparation fails on a name or a syntax error: the user's error, at once,
// and the read or the transaction it was prepared in left as it was.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"


namespace daotest {

class PrepareFailureTest : public DaoTest {
protected:
    void SetUp() override
    {
        DaoTest::SetUp();
        addDueDate("C", "a", 1);
        addDueDate("C", "b", 2);
        ledger = ws->CreateDatabase(path("Gestion.mdb"));
        TableDef t;
        t.Name = "Solde";
        t.Fields = {Field("Code", dbText, 8)};
        ledger->appendTableDef(t);
        theirDue = station.OpenDatabase(path("Vestrel.mdb"));
        theirLedger = station.OpenDatabase(path("Gestion.mdb"));
    }
    // The error a preparation raises: number and message. A statement kept by a recordset is
    // prepared as one borrowed for a single use.
    std::pair<int, QString> prepareError(const QString& sql, bool kept = false)
    {
        const QString text = sql.contains("%1") ? sql.arg(db->schema()) : sql;
        try {
            if (kept)
                db->connection().prepareKept(text);
            else
                db->connection().prepare(text);
        } catch (const fo::vb::RuntimeError& e) {
            return {e.number(), e.description()};
        }
        return {0, QString()};
    }
    long dueDates()
    {
        auto rs = db->OpenRecordset("SELECT NumEch FROM Echeance", dbOpenSnapshot);
        if (!rs->isEOF())
            rs->MoveLast();
        return rs->RecordCount();
    }
    std::shared_ptr<Database> ledger;
    Workspace station;
    std::shared_ptr<Database> theirDue, theirLedger;
};

// Outside any read, inside a read and inside a transaction: the number and the message the
// engine gives for the name or the syntax.
TEST_F(PrepareFailureTest, AFailedPreparationGivesItsOwnNumberAndMessage)
{
    const struct {
        const char* sql; // %1: the file's schema
        int number;
        const char* message;
    } cases[] = {
        {"SELECT * FROM %1.Echeanse", 3078,
         "Le moteur de base de données Microsoft Jet ne peut pas trouver la table source ou la requête "
         "'%1.Echeanse'. Assurez-vous qu'elle existe et que son nom est correctement orthographié."},
        {"SELECT Codd FROM %1.Echeance", 3061, "Trop peu de paramètres. 1 attendu."},
        {"SELECT Code FROM %1.Echeance WHERE", 3075, "Erreur de syntaxe dans l'expression 'incomplete input'."},
    };
    Connection& c = db->connection();
    for (const bool kept : {false, true})
    for (const char* where : {"alone", "read", "transaction"}) {
        SCOPED_TRACE(where);
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        std::unique_ptr<ReadScope> read;
        if (QByteArray(where) == "read") {
            read = std::make_unique<ReadScope>(c);
            EXPECT_EQ(dueDates(), 2);
        } else if (QByteArray(where) == "transaction") {
            ws->BeginTrans();
        }
        for (const auto& t : cases) {
            SCOPED_TRACE(t.sql);
            const auto [number, message] = prepareError(QString::fromLatin1(t.sql), kept);
            EXPECT_EQ(number, t.number);
            EXPECT_EQ(message.toStdString(), QString::fromUtf8(t.message).replace("%1", db->schema()).toStdString());
        }
        if (QByteArray(where) == "transaction")
            ws->Rollback();
    }
}

// A name mistyped during a read while no other station commits: the read goes on, one snapshot,
// and keeps other stations' commits out until its end.
TEST_F(PrepareFailureTest, AMistypedNameDuringAReadKeepsTheRead)
{
    Connection& c = db->connection();
    ReadScope read(c);
    EXPECT_EQ(dueDates(), 2);
    EXPECT_EQ(prepareError("SELECT * FROM %1.Echeanse").first, 3078);
    EXPECT_EQ(prepareError("SELECT * FROM %1.Echeanse", true).first, 3078);
    EXPECT_TRUE(c.reading());
    EXPECT_NE(errorOf([&] { theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')"); }), 0)
        << "the read's shared lock keeps the other station's commit out";
    EXPECT_EQ(dueDates(), 2);
}

// A name mistyped inside a transaction that wrote to one file only: the other files stay free for
// the other stations' commits.
TEST_F(PrepareFailureTest, AMistypedNameInsideATransactionLocksNoOtherFile)
{
    ws->BeginTrans();
    db->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'x')");
    EXPECT_EQ(prepareError("SELECT * FROM %1.Echeanse").first, 3078);
    EXPECT_EQ(prepareError("SELECT * FROM %1.Echeanse", true).first, 3078);
    EXPECT_EQ(errorOf([&] { theirLedger->Execute("INSERT INTO Solde (Code) VALUES ('s')"); }), 0);
    ws->CommitTrans();
}

// A name mistyped while another station holds every file locked (a commit waiting on a third
// station's read): one commit wait at most, not one for each file.
TEST_F(PrepareFailureTest, AMistypedNameWhileFilesAreLockedWaitsOneCommitWaitAtMost)
{
    auto extra = ws->CreateDatabase(path("Banque.mdb"));
    auto theirExtra = station.OpenDatabase(path("Banque.mdb"));
    station.connection().exec("BEGIN EXCLUSIVE");
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        const Connection::Waits before = Connection::waitsForOtherStations();
        const auto [number, message] = prepareError("SELECT * FROM %1.Echeanse", kept);
        const Connection::Waits after = Connection::waitsForOtherStations();
        EXPECT_EQ(number, 3078);
        EXPECT_LE(after.runOut - before.runOut, 1u);
    }
    station.connection().exec("ROLLBACK");
}

// Another station holds a file locked for longer than a commit takes, with no change of schema:
// a mistyped name, a missing field or a syntax error is the user's and is told at once, in that
// file or in another, during a read (which goes on) or not.
TEST_F(PrepareFailureTest, AStatementsOwnErrorWhileAnotherStationHoldsAFileFailsAtOnce)
{
    const struct {
        const char* sql; // %1: the due dates' file, %2: the ledger's
        int number;
        const char* message;
    } cases[] = {
        {"SELECT * FROM %2.Soldes", 3078,
         "Le moteur de base de données Microsoft Jet ne peut pas trouver la table source ou la requête "
         "'%2.Soldes'. Assurez-vous qu'elle existe et que son nom est correctement orthographié."},
        {"SELECT Cod FROM %2.Solde", 3061, "Trop peu de paramètres. 1 attendu."},
        {"SELECT Code FROM %2.Solde WHERE", 3075, "Erreur de syntaxe dans l'expression 'incomplete input'."},
        {"SELECT * FROM %1.Echeanse", 3078,
         "Le moteur de base de données Microsoft Jet ne peut pas trouver la table source ou la requête "
         "'%1.Echeanse'. Assurez-vous qu'elle existe et que son nom est correctement orthographié."},
    };
    Workspace holder;
    auto held = holder.OpenDatabase(path("Gestion.mdb"));
    Connection& c = db->connection();
    for (const bool inRead : {false, true})
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(inRead ? "read" : "alone");
        SCOPED_TRACE(kept ? "kept" : "borrowed");
        std::unique_ptr<ReadScope> read;
        if (inRead) {
            read = std::make_unique<ReadScope>(c);
            EXPECT_EQ(dueDates(), 2);
        }
        holder.connection().exec("BEGIN EXCLUSIVE");
        for (const auto& t : cases) {
            SCOPED_TRACE(t.sql);
            const Connection::Waits before = Connection::waitsForOtherStations();
            const auto [number, message] = prepareError(QString::fromLatin1(t.sql).replace("%2", ledger->schema()), kept);
            const Connection::Waits after = Connection::waitsForOtherStations();
            EXPECT_EQ(number, t.number);
            EXPECT_EQ(message.toStdString(),
                      QString::fromUtf8(t.message).replace("%1", db->schema()).replace("%2", ledger->schema()).toStdString());
            EXPECT_EQ(after.begun, before.begun) << "no wait for the other station";
            EXPECT_EQ(c.reading(), inRead);
        }
        holder.connection().exec("ROLLBACK");
        if (inRead) {
            EXPECT_NE(errorOf([&] { theirDue->Execute("INSERT INTO Echeance (TypeTiers, Code) VALUES ('C', 'o')"); }), 0)
                << "the read still holds its file";
        }
    }
    EXPECT_EQ(dueDates(), 2);
}

// Inside one transaction a table written, dropped, and another created in its place: SQLite may
// give the new table's name the memory of the dropped one's, yet each row counts for its table.
TEST_F(DaoTest, RowsOfATableCreatedWhereAnotherWasDroppedCountForTheirOwnTable)
{
    Connection& c = db->connection();
    const QString schema = db->schema();
    auto add = [&](const QString& table) {
        Stmt s = c.prepare(QString("INSERT INTO %1.%2 (Code) VALUES ('r')").arg(schema, table), LockContext::Write);
        s.step();
    };
    auto written = [&](const QString& table) { return c.writeStamp(schema.toUtf8(), table.toUtf8()).tableWrites; };
    ws->BeginTrans();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString dropped = QString("Avant%1").arg(round), created = QString("Apres%1").arg(round);
        c.exec(QString("CREATE TABLE %1.%2 (Code TEXT)").arg(schema, dropped));
        add(dropped);
        c.exec(QString("DROP TABLE %1.%2; CREATE TABLE %1.%3 (Code TEXT)").arg(schema, dropped, created));
        add(created);
        add(created);
        EXPECT_EQ(written(dropped), 1);
        EXPECT_EQ(written(created), 2);
    }
    ws->CommitTrans();
}

} // namespace daotest
