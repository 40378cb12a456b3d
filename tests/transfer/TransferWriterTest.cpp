// Writing the files and the transferred marks: appending, all or nothing, retries and another
// station's transfer in between.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "core/data/DatabaseTransactions.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/FileSizeLimit.h"
#include "support/HostilePlaces.h"
#include "support/AwkwardTexts.h"

using namespace fo::transfer;
using fotest::day;
using fotest::money;
using fotest::PaymentRow;

namespace {

class TransferWriterTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };
    TransferEnvironment env;
    TransferParameters parameters;
    TransferCriteria criteria;

    void SetUp() override
    {
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
    }

    PreparationResult prepare()
    {
        env = data.environment();
        parameters = ReadTransferParameters(env);
        return PrepareAccountingEntries(env, parameters, criteria);
    }

    TransferOutcome run(bool noPreview = true)
    {
        const PreparationResult prepared = prepare();
        return WriteTransferFiles(env, parameters, prepared, noPreview);
    }

    QByteArray file(const QString& name) const
    {
        QFile f(data.folder + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    long transferred() { return data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")); }
};

TEST_F(TransferWriterTest, WritesEveryJournalAndMarksTheCompany)
{
    data.fillCompany();
    const TransferOutcome outcome = run();
    ASSERT_EQ(outcome.error, 0) << outcome.text.toStdString();
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")).size() % DatRecordLength, 0);
    EXPECT_FALSE(file(QStringLiteral("ECRCA.DAT")).isEmpty());
    EXPECT_FALSE(file(QStringLiteral("ECRATT.DAT")).isEmpty());
    // With remittances managed, every payment written is transferred, and so are its remittances.
    EXPECT_EQ(transferred(), 13);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert = 0")), 0);
    EXPECT_EQ(data.logged, QStringList { QStringLiteral("Transfert comptable|Utilitaire") });
}

TEST_F(TransferWriterTest, ASecondRunWritesNothingAgain)
{
    data.fillCompany();
    ASSERT_EQ(run().error, 0);
    const QByteArray first = file(QStringLiteral("ECRBQ.DAT"));
    const TransferOutcome again = run();
    EXPECT_EQ(again.error, 0);
    EXPECT_TRUE(again.nothingToWrite);
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")), first);
    EXPECT_TRUE(data.messages.contains(QStringLiteral("i#Aucune donnée à transférer n'a été trouvée.|Transfert comptable")));
}

TEST_F(TransferWriterTest, NewRecordsFollowTheOnesAlreadyThere)
{
    // Three records and a broken tail left by an older program.
    QFile f(data.folder + QStringLiteral("ECRBQ.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 * DatRecordLength, 'x') + QByteArray("partial"));
    f.close();
    data.addPayment([] {
        PaymentRow p;
        p.code = QStringLiteral("C1");
        p.modeP = QStringLiteral("V");
        p.amount = money("100");
        return p;
    }());
    ASSERT_EQ(run().error, 0);
    const QByteArray bytes = file(QStringLiteral("ECRBQ.DAT"));
    ASSERT_EQ(bytes.size(), 5 * DatRecordLength);
    EXPECT_EQ(bytes.left(3 * DatRecordLength), QByteArray(3 * DatRecordLength, 'x'));
    EXPECT_EQ(bytes.mid(3 * DatRecordLength, 8), QByteArray("        ")); // no reference
    EXPECT_EQ(bytes.mid(3 * DatRecordLength + 8, 9), QByteArray("411000001"));
}

TEST_F(TransferWriterTest, AFailedWriteChangesNothing)
{
    data.fillCompany();
    // A folder where the files cannot be created.
    data.ini[QStringLiteral("AppClient|Compta")] = data.folder + QStringLiteral("missing/");
    const TransferOutcome outcome = run();
    EXPECT_EQ(outcome.error, FileWriteError);
    EXPECT_FALSE(TransferFailureText(outcome).isEmpty());
    EXPECT_EQ(transferred(), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE fltransfertannexe <> 0")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert <> 0")), 0);
    EXPECT_TRUE(data.logged.isEmpty());
    // The retry writes every entry once.
    data.ini.remove(QStringLiteral("AppClient|Compta"));
    ASSERT_EQ(run().error, 0);
    EXPECT_EQ(transferred(), 13);
}

TEST_F(TransferWriterTest, AFileThatCannotBeWrittenLeavesTheOldOneWhole)
{
    data.fillCompany();
    ASSERT_EQ(run().error, 0);
    const QByteArray before = file(QStringLiteral("ECRBQ.DAT"));
    data.addPayment([] {
        PaymentRow p;
        p.code = QStringLiteral("C1");
        p.modeP = QStringLiteral("V");
        p.amount = money("5");
        return p;
    }());
    PreparationResult prepared = prepare();
    // The journal's file cannot be replaced: the marks are rolled back and the file kept whole.
    QDir(data.folder).mkdir(QStringLiteral("ECRBQ.DAT.new~"));
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
    EXPECT_NE(outcome.error, 0);
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")), before);
    EXPECT_EQ(transferred(), 13);
}

// The database refuses the commit of the marks (a failure that is not a lock, so not waited on).
class RefusingCommit final : public fo::core::DatabaseTransactions {
public:
    explicit RefusingCommit(fo::dao::Workspace& ws) : m_ws(ws) {}
    fo::core::EngineOutcome begin() override
    {
        m_ws.BeginTrans();
        return {};
    }
    fo::core::EngineOutcome commit() override { return { 3000, QStringLiteral("Disque indisponible") }; }
    fo::core::EngineOutcome rollback() override
    {
        if (atRollback)
            atRollback();
        m_ws.Rollback();
        return {};
    }
    std::function<void()> atRollback; // just before the lock goes to other stations

private:
    fo::dao::Workspace& m_ws;
};

TEST_F(TransferWriterTest, ARefusedCommitPutsTheFilesBack)
{
    data.fillCompany();
    ASSERT_EQ(run().error, 0);
    const QByteArray before = file(QStringLiteral("ECRBQ.DAT"));
    const long marked = transferred();
    data.addPayment([] {
        PaymentRow p;
        p.code = QStringLiteral("C1");
        p.modeP = QStringLiteral("V");
        p.amount = money("5");
        return p;
    }());
    PreparationResult prepared = prepare();
    fo::core::BoundedStationWaiter waiter;
    fo::core::TaskFile taskFile(data.folder, waiter);
    RefusingCommit engine(data.ws);
    // Another station let in would write its new files under the same names: put back first.
    QByteArray atRollback;
    QStringList leftAtRollback;
    engine.atRollback = [&] {
        atRollback = file(QStringLiteral("ECRBQ.DAT"));
        leftAtRollback = QDir(data.folder).entryList({ QStringLiteral("*~"), TransferJournalName });
    };
    fo::core::StationTransactions transactions(taskFile, engine, waiter);
    env.transactions = &transactions;
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
    EXPECT_EQ(outcome.error, 3218) << outcome.text.toStdString();
    EXPECT_EQ(atRollback, before);
    EXPECT_EQ(leftAtRollback, QStringList());
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")), before);
    EXPECT_EQ(transferred(), marked);
    EXPECT_EQ(transactions.depth(), 0);
    EXPECT_TRUE(QDir(data.folder).entryList({ QStringLiteral("*~") }).isEmpty());
}

TEST_F(TransferWriterTest, APaymentTransferredByAnotherStationStopsTheRun)
{
    data.fillCompany();
    PreparationResult prepared = prepare();
    // Another station transfers the first payment between this run's preparation and its writing.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET FlTransfert = True WHERE NumRgl = 1"));
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
    EXPECT_EQ(outcome.error, AlreadyTransferredError);
    EXPECT_FALSE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
    EXPECT_EQ(transferred(), 1);
}

TEST_F(TransferWriterTest, ARemittanceTransferredByAnotherStationStopsTheRunOfItsCheques)
{
    data.companyPreferences();
    PaymentRow p;
    p.code = "C1"; p.modeP = "C"; p.amount = money("210"); p.refdoc = "F2"; p.cheque = "1001"; p.numRemise = 1;
    const qint32 n = data.addPayment(p);
    // The cheque went to the waiting account at an earlier transfer, then was remitted.
    data.db->Execute(QStringLiteral("UPDATE Reglement SET FlTransfert = True WHERE NumRgl = %1").arg(n));
    data.addRemittance(1, "C", day(12), "210", "BQ");
    const PreparationResult prepared = prepare();
    ASSERT_FALSE(prepared.lines.empty());
    // Another station transfers the remittance, and its lines, meanwhile.
    data.db->Execute(QStringLiteral("UPDATE Remise SET FlTransfert = True WHERE Numero = 1"));
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
    EXPECT_EQ(outcome.error, AlreadyTransferredError);
    EXPECT_FALSE(QFile::exists(data.folder + QStringLiteral("ECRBQ.DAT")));
}

TEST_F(TransferWriterTest, AnUnbalancedPieceIsNeverWritten)
{
    data.fillCompany();
    PreparationResult prepared = prepare();
    prepared.lines.front().creditDev += money("0,01");
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
    EXPECT_EQ(outcome.error, UnbalancedPieceError);
    EXPECT_TRUE(QDir(data.folder).entryList({ QStringLiteral("ECR*") }).isEmpty());
    EXPECT_EQ(transferred(), 0);
}

// A label, account or third party's name holding a character the files cannot carry stops the
// run naming it, on either target: nothing written, nothing marked, never a "?" in the package.
TEST_F(TransferWriterTest, AnUncarriedCharacterIsNeverWritten)
{
    data.fillCompany();
    const PreparationResult base = prepare();
    ASSERT_FALSE(base.lines.empty());
    for (const QString& value : fotest::awkwardTexts(60)) {
        if (!fotest::outsideCp1252(value))
            continue;
        for (const bool win : { false, true }) {
            PreparationResult prepared = base;
            (win ? prepared.lines.back().nomTiers : prepared.lines.front().libmanu) = value;
            parameters.winTarget = win;
            const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
            EXPECT_EQ(outcome.error, UncarriedTextError) << value.toStdString();
            EXPECT_TRUE(outcome.text.contains(QStringLiteral("Le caractère"))) << outcome.text.toStdString();
            EXPECT_TRUE(QDir(data.folder).entryList({ QStringLiteral("ECR*") }).isEmpty());
            EXPECT_EQ(transferred(), 0);
        }
    }
}

TEST_F(TransferWriterTest, DelimitedTargetWithoutRemittances)
{
    data.ini[QStringLiteral("VELNARO|Comptabilite Velnaro")] = QStringLiteral("Oui");
    PaymentRow p;
    p.code = QStringLiteral("C1");
    p.amount = money("100");
    p.modeP = QStringLiteral("B");
    const qint32 card = data.addPayment(p);
    p.modeP = QStringLiteral("L");
    const qint32 bill = data.addPayment(p);
    ASSERT_EQ(run().error, 0);
    const QByteArray bytes = file(WinFileName);
    EXPECT_EQ(bytes.size(), 8 * WinRecordLength); // four entry records and their four follow-ups
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0 AND NumRgl = %1").arg(card)), 1);
    // A bill not remitted waits for its remittance, and is not entered again meanwhile.
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE fltransfertannexe <> 0 AND NumRgl = %1").arg(bill)), 1);
    const TransferOutcome again = run();
    EXPECT_TRUE(again.nothingToWrite);
    EXPECT_EQ(file(WinFileName), bytes);
}

} // namespace

namespace {

// Drawn bills moved as one total, to either target: every bill of the total is marked, so a
// second run enters none of them again.
TEST_F(TransferWriterTest, BillsMovedAsATotalAreAllMarked)
{
    for (bool delimited : { false, true }) {
        SCOPED_TRACE(delimited);
        QTemporaryDir other;
        fotest::TransferDatabase db { other.path() };
        db.prefs = { { "REMIS", "O" }, { "JATTTR", "ATR" }, { "CMPTCEFF", "413000000" }, { "CMPTEFFE", "511300000" } };
        if (delimited)
            db.ini[QStringLiteral("VELNARO|Comptabilite Velnaro")] = QStringLiteral("Oui");
        for (const char* amount : { "100", "250" }) {
            PaymentRow p;
            p.code = QStringLiteral("C1");
            p.modeP = QStringLiteral("T");
            p.journal = QStringLiteral("BQC");
            p.amount = money(amount);
            p.numRemise = 12;
            p.typeRemise = QStringLiteral("E");
            db.addPayment(p);
        }
        db.addRemittance(12, "T", day(14), "350", "BQC", "", "E");
        // Sent to the waiting account by an earlier transfer: only the total enters them now.
        db.db->Execute(QStringLiteral("UPDATE Reglement SET fltransfertannexe = True"));
        auto once = [&] {
            const TransferEnvironment env = db.environment();
            const TransferParameters parameters = ReadTransferParameters(env);
            TransferCriteria criteria;
            criteria.dateFrom = fo::vb::Variant(day(1));
            criteria.dateTo = fo::vb::Variant(day(31));
            return WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true);
        };
        ASSERT_EQ(once().error, 0);
        EXPECT_EQ(db.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
        EXPECT_TRUE(once().nothingToWrite);
    }
}

} // namespace

namespace {

// The new file and the folder that names it reach the disk before the marks saying they were
// written are committed: a power loss never leaves payments marked with their entries missing.
TEST_F(TransferWriterTest, FilesAndTheirFolderReachTheDiskBeforeTheMarksAreCommitted)
{
    PaymentRow p;
    p.code = "C1"; p.modeP = "B"; p.amount = money("100"); p.refdoc = "FA001";
    data.addPayment(p);
    data.companyPreferences();
    const PreparationResult prepared = prepare();
    struct Synced {
        QString path;
        long committedMarks;
    };
    std::vector<Synced> synced;
    env.syncToDisk = [&](const QString& path) {
        // Seen from another connection, as after a restart.
        fo::dao::Workspace other;
        auto db = other.OpenDatabase(data.folder + QStringLiteral("Vestrel.mdb"));
        auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0"), fo::dao::dbOpenSnapshot);
        synced.push_back({ QFileInfo(path).fileName(), rs->value(0).toLong() });
        return true;
    };
    ASSERT_EQ(WriteTransferFiles(env, parameters, prepared, true).error, 0);
    EXPECT_EQ(transferred(), 1);
    // The file, the journal of the lengths, the folder naming the journal, the folder naming the file.
    ASSERT_EQ(synced.size(), 4u);
    EXPECT_EQ(synced[0].path, QStringLiteral("ECRBQ.DAT.new~"));
    EXPECT_EQ(synced[1].path, TransferJournalName + QStringLiteral(".new~"));
    EXPECT_EQ(synced[2].path, QDir(dir.path()).dirName()) << "the folder";
    EXPECT_EQ(synced[3].path, QDir(dir.path()).dirName()) << "the folder";
    for (const Synced& s : synced)
        EXPECT_EQ(s.committedMarks, 0) << s.path.toStdString();

    // A disk that cannot keep the file: nothing is marked and the journal's file is as before.
    PaymentRow q = p;
    q.refdoc = "FA002";
    data.addPayment(q);
    const QByteArray before = file(QStringLiteral("ECRBQ.DAT"));
    const PreparationResult again = prepare();
    env.syncToDisk = [](const QString&) { return false; };
    EXPECT_EQ(WriteTransferFiles(env, parameters, again, true).error, FileWriteError);
    EXPECT_EQ(transferred(), 1);
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")), before);
}

} // namespace

namespace {

// Another station changes, deletes or marks unpaid a payment while the prepared lines wait (the
// preview): the run stops naming it, writes nothing and marks nothing; the next run writes it
// as it now is. A change to nothing its entries are made from goes through.
TEST_F(TransferWriterTest, APaymentChangedSinceThePreparationStopsTheRun)
{
    struct Case {
        const char* what;
        const char* sql; // %1: the payment
        bool stops;
        int error = ChangedSincePreparedError;
    };
    const Case cases[] = {
        { "amount", "UPDATE Reglement SET MontantDev = 80 WHERE NumRgl = %1", true },
        { "deleted", "DELETE FROM Reglement WHERE NumRgl = %1", true },
        { "unpaid", "UPDATE Reglement SET FlImpaye = True WHERE NumRgl = %1", true },
        { "currency", "UPDATE Reglement SET CodeDevise = 'F' WHERE NumRgl = %1", true },
        { "account", "UPDATE Reglement SET Compte = '411000099' WHERE NumRgl = %1", true },
        { "date", "UPDATE Reglement SET DateR = #01/06/2026# WHERE NumRgl = %1", true },
        { "third party", "UPDATE Reglement SET Code = 'C2' WHERE NumRgl = %1", true },
        { "remittance", "UPDATE Reglement SET Numremise = 9 WHERE NumRgl = %1", true, AlreadyTransferredError },
        { "matched", "UPDATE Reglement SET montantpointe = 40 WHERE NumRgl = %1", true },
        { "cheque number", "UPDATE Reglement SET Cheque = '42' WHERE NumRgl = %1", false },
        { "nothing", "UPDATE Reglement SET FlTransfert = False WHERE NumRgl = %1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir other;
        fotest::TransferDatabase db { other.path() };
        PaymentRow p;
        p.code = QStringLiteral("C1");
        p.modeP = QStringLiteral("V");
        p.amount = money("100");
        p.refdoc = QStringLiteral("FA001");
        db.addPayment(p); // written by both runs: the stop is the changed one's only
        const qint32 n = db.addPayment(p);
        TransferEnvironment e = db.environment();
        const TransferParameters tp = ReadTransferParameters(e);
        const PreparationResult prepared = PrepareAccountingEntries(e, tp, criteria);
        ASSERT_FALSE(prepared.lines.empty());
        db.db->Execute(QString::fromLatin1(c.sql).arg(n));
        const TransferOutcome outcome = WriteTransferFiles(e, tp, prepared, true);
        const long marked = db.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0 OR fltransfertannexe <> 0"));
        if (!c.stops) {
            EXPECT_EQ(outcome.error, 0) << outcome.text.toStdString();
            EXPECT_EQ(marked, 2);
            continue;
        }
        EXPECT_EQ(outcome.error, c.error) << outcome.text.toStdString();
        if (c.error == ChangedSincePreparedError)
            EXPECT_EQ(outcome.text,
                QStringLiteral("Le règlement n° %1 (C1) a été %2 par un autre poste depuis la préparation.")
                    .arg(n)
                    .arg(QLatin1String(c.what) == QLatin1String("deleted") ? QStringLiteral("supprimé") : QStringLiteral("modifié")));
        else
            EXPECT_TRUE(outcome.text.contains(QStringLiteral("règlement n° %1 ").arg(n))) << outcome.text.toStdString();
        EXPECT_TRUE(QDir(db.folder).entryList({ QStringLiteral("ECR*") }).isEmpty());
        EXPECT_EQ(marked, 0);
        // The next run writes what the payments now are.
        const TransferOutcome next = WriteTransferFiles(e, tp, PrepareAccountingEntries(e, tp, criteria), true);
        EXPECT_EQ(next.error, 0) << next.text.toStdString();
    }
}

} // namespace

namespace {

// A run killed with its files in place and its marks lost, whose file was then changed (taken by
// the accounting package): the next run cannot tell what to cut and stops, touching nothing.
TEST_F(TransferWriterTest, AKilledRunsFileChangedSinceStopsTheNextRun)
{
    data.fillCompany();
    PreparationResult prepared = prepare();
    // The dead run: its files in place, its journal left, its marks never committed.
    QByteArray journal;
    {
        // The journal as the dead run left it: taken before the failure cleans up.
        env.writingStage = [&](const QString& stage) {
            if (stage != QLatin1String("files renamed"))
                return;
            QFile j(data.folder + TransferJournalName);
            if (j.open(QIODevice::ReadOnly))
                journal = j.readAll();
            throw std::runtime_error("killed");
        };
        EXPECT_NE(WriteTransferFiles(env, parameters, prepared, true).error, 0);
        env.writingStage = nullptr;
    }
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.count('\n'), 4) << journal.toStdString(); // its token, then one row per file
    // Its records, then the package emptied the file.
    QFile j(data.folder + TransferJournalName);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(journal);
    j.close();
    QFile f(data.folder + QStringLiteral("ECRBQ.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(DatRecordLength, 'y'));
    f.close();
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepare(), true);
    EXPECT_EQ(outcome.error, InterruptedTransferError);
    EXPECT_EQ(outcome.text,
        QStringLiteral("Un transfert interrompu avant sa fin a laissé ses écritures dans le fichier %1, qui a changé "
                       "depuis. Vérifiez si la comptabilité les a reprises, puis supprimez le fichier %2 pour "
                       "transférer à nouveau.")
            .arg(QDir::toNativeSeparators(data.folder + QStringLiteral("ECRBQ.DAT")),
                QDir::toNativeSeparators(data.folder + TransferJournalName)));
    EXPECT_EQ(file(QStringLiteral("ECRBQ.DAT")), QByteArray(DatRecordLength, 'y'));
    EXPECT_TRUE(QFile::exists(data.folder + TransferJournalName));
    EXPECT_EQ(transferred(), 0);
    // The user checked and removed the journal: the transfer goes on.
    QFile::remove(data.folder + TransferJournalName);
    EXPECT_EQ(WriteTransferFiles(env, parameters, prepare(), true).error, 0);
    EXPECT_EQ(transferred(), 13);
}

} // namespace

namespace {

// Another station cancels a remittance while the prepared lines wait and makes a new one under
// the same number, of another amount or date: the lines as prepared are no longer its entries.
// The run stops naming the remittance, writes nothing and marks nothing, not even a cheque the
// new remittance took in since; the next run writes what the remittance now is.
TEST_F(TransferWriterTest, ARemittanceRemadeSinceThePreparationStopsTheRun)
{
    struct Case {
        const char* what;
        qint32 numero;
        const char* mode;
        const char* amount;
        int dayOfMonth;
        const char* bank;
        const char* cashDesk;
        bool takesNewCheque;
    };
    const Case cases[] = {
        { "cash remittance, amount", 2, "E", "50", 15, "BQ", "CA", false },
        { "bill remittance, date", 5, "L", "500", 25, "BQ", "", false },
        { "cheque remittance, a new cheque", 30, "C", "300", 12, "BQC", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir other;
        fotest::TransferDatabase db { other.path() };
        db.fillCompany();
        PaymentRow p;
        // Two cheques remitted on a counterpart journal: their total leaves the waiting account.
        for (const char* ref : { "FA040", "FA041" }) {
            p = {};
            p.code = "C1"; p.modeP = "C"; p.journal = "BQC"; p.amount = money("100"); p.refdoc = ref;
            p.numRemise = 30; p.dateE = day(12);
            db.addPayment(p);
        }
        db.addRemittance(30, "C", day(12), "200", "BQC");
        TransferEnvironment e = db.environment();
        const TransferParameters tp = ReadTransferParameters(e);
        const PreparationResult prepared = PrepareAccountingEntries(e, tp, criteria);
        ASSERT_FALSE(prepared.lines.empty());
        const long before = db.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0 OR fltransfertannexe <> 0"));

        // The other station: cancelled, then remitted again under the same number.
        fotest::TransferDatabase station { other.path(), false };
        station.db->Execute(QStringLiteral("DELETE FROM Remise WHERE Numero = %1").arg(c.numero));
        if (c.takesNewCheque) {
            p = {};
            p.code = "C1"; p.modeP = "C"; p.journal = "BQC"; p.amount = money("100"); p.refdoc = "FA042";
            p.numRemise = 30; p.dateE = day(12); p.dateR = day(8);
            station.addPayment(p);
        }
        station.addRemittance(c.numero, c.mode, day(c.dayOfMonth), c.amount, c.bank, c.cashDesk);

        const TransferOutcome outcome = WriteTransferFiles(e, tp, prepared, true);
        EXPECT_EQ(outcome.error, ChangedSincePreparedError) << outcome.text.toStdString();
        EXPECT_EQ(outcome.text,
            QStringLiteral("La remise n° %1 a été modifiée par un autre poste depuis la préparation.").arg(c.numero));
        EXPECT_TRUE(QDir(db.folder).entryList({ QStringLiteral("ECR*") }).isEmpty());
        EXPECT_EQ(db.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0 OR fltransfertannexe <> 0")), before);
        EXPECT_EQ(db.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert <> 0")), 0);
        // The next run writes the remittance as it now is, and every cheque of it.
        const TransferOutcome next = WriteTransferFiles(e, tp, PrepareAccountingEntries(e, tp, criteria), true);
        EXPECT_EQ(next.error, 0) << next.text.toStdString();
        EXPECT_EQ(db.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert = 0")), 0);
    }
}

} // namespace

namespace {

// A journal the program did not write (brought by a restored archive, a hand edit, the package):
// its rows name other files than the accounting files of the folder. Nothing they name is cut or
// removed, and the user is told which journal to look at.
TEST_F(TransferWriterTest, AJournalNamingOtherFilesTouchesNone)
{
    QTemporaryDir outside;
    const auto make = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
        return path;
    };
    const QString up = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QLatin1Char('/');
    const QString victim = make(outside.filePath(QStringLiteral("victim.txt")), "victim");
    const QString victimDat = make(outside.filePath(QStringLiteral("ECRBQ.DAT")), "other folder's entries");
    const QString linked = make(outside.filePath(QStringLiteral("linked.txt")), "linked");
    ASSERT_TRUE(QFile::link(linked, data.folder + QStringLiteral("ECRLN.DAT")));
    const QString database = data.folder + QStringLiteral("Vestrel.mdb");
    const auto size = [](const QString& p) { return QByteArray::number(QFileInfo(p).size()); };
    struct Row {
        QString name;
        QString target;
        bool existed;
    };
    const Row rows[] = {
        { up + QStringLiteral("victim.txt"), victim, false },
        { up + QStringLiteral("ECRBQ.DAT"), victimDat, true },
        { QStringLiteral("ECRLN.DAT"), linked, true },
        { QStringLiteral("Vestrel.mdb"), database, false },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        const QByteArray before = [&] {
            QFile f(r.target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        make(data.folder + TransferJournalName,
            "dead-run\n" + r.name.toUtf8() + '\t' + (r.existed ? "1" : "0") + '\t' + size(r.target) + "\t0\t"
                + size(r.target) + '\n');
        env = data.environment();
        parameters = ReadTransferParameters(env);
        const TransferOutcome outcome = RecoverInterruptedTransfer(env, parameters);
        QFile f(r.target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "removed";
        EXPECT_EQ(f.readAll(), before) << "cut";
        EXPECT_NE(outcome.error, 0);
        EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(data.folder + TransferJournalName)))
            << outcome.text.toStdString();
        EXPECT_TRUE(QFile::exists(data.folder + TransferJournalName));
    }
}

} // namespace

namespace {

// The transfer folder is a setting of the company profile, which a restored archive or a hand edit
// may have written: another company's folder is never written to, nor cut back, nothing marked.
TEST_F(TransferWriterTest, AnotherCompanysFolderIsNeverTheTransferFolder)
{
    data.fillCompany();
    QTemporaryDir other;
    QFile company(other.filePath(QStringLiteral("VESTREL.MDB")));
    ASSERT_TRUE(company.open(QIODevice::WriteOnly));
    company.close();
    QFile entries(other.filePath(QStringLiteral("ECRBQ.DAT")));
    ASSERT_TRUE(entries.open(QIODevice::WriteOnly));
    entries.write("other company's entries");
    entries.close();
    QFile journal(other.filePath(TransferJournalName));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("other run\nECRBQ.DAT\t1\t23\t0\t23\n");
    journal.close();
    data.ini[QStringLiteral("AppClient|Compta")] = other.path();
    const TransferOutcome recovered = RecoverInterruptedTransfer(data.environment(), ReadTransferParameters(data.environment()));
    EXPECT_NE(recovered.error, 0);
    const TransferOutcome outcome = run();
    EXPECT_NE(outcome.error, 0);
    EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(other.path()))) << outcome.text.toStdString();
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files),
        (QStringList { QStringLiteral("ECRBQ.DAT"), TransferJournalName, QStringLiteral("VESTREL.MDB") }));
    EXPECT_EQ(QFileInfo(other.filePath(QStringLiteral("ECRBQ.DAT"))).size(), 23);
    EXPECT_EQ(transferred(), 0);
}

} // namespace

namespace {

// An accounting file that is a link (to another company's file) is never read into the file
// handed to the package, nor written through: refused by name, nothing marked.
TEST_F(TransferWriterTest, AnAccountingFileThatIsALinkIsNeverReadIn)
{
    data.fillCompany();
    QTemporaryDir other;
    const QString victim = other.filePath(QStringLiteral("ECRCA.DAT"));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(DatRecordLength * 2, 'V'));
    f.close();
    ASSERT_TRUE(QFile::link(victim, data.folder + QStringLiteral("ECRCA.DAT")));
    const TransferOutcome outcome = run();
    EXPECT_NE(outcome.error, 0);
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("ECRCA.DAT"))) << outcome.text.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(DatRecordLength * 2, 'V'));
    EXPECT_TRUE(QFileInfo(data.folder + QStringLiteral("ECRCA.DAT")).isSymLink());
    for (const QString& name : QDir(data.folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        EXPECT_FALSE(file(name).contains("VVVV")) << name.toStdString();
    EXPECT_EQ(transferred(), 0);
}

// The data folder holding the companies' reference base (a "Vestrel.mdb" of its own) is a
// transfer folder a company may name: never taken for another company's.
TEST(TransferDataFolderTest, TheDataFolderHoldingTheReferenceBaseIsATransferFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("DEMO"))));
    fotest::TransferDatabase data(root.filePath(QStringLiteral("DEMO")));
    data.fillCompany();
    QFile reference(root.filePath(QStringLiteral("Vestrel.mdb")));
    ASSERT_TRUE(reference.open(QIODevice::WriteOnly));
    reference.write("reference base");
    reference.close();
    data.ini[QStringLiteral("AppClient|Compta")] = root.path();
    TransferEnvironment env = data.environment();
    const TransferParameters parameters = ReadTransferParameters(env);
    TransferCriteria criteria;
    criteria.dateFrom = fo::vb::Variant(day(1));
    criteria.dateTo = fo::vb::Variant(day(31));
    const TransferOutcome outcome = WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true);
    EXPECT_EQ(outcome.error, 0) << outcome.text.toStdString();
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("ECRCA.DAT"))));
}

} // namespace

namespace {

// A full disk under the accounting files gives its reason naming the file, nothing marked.
TEST_F(TransferWriterTest, AFullDiskGivesItsReasonNamingTheFile)
{
    data.fillCompany();
    QTemporaryDir package;
    data.ini[QStringLiteral("AppClient|Compta")] = package.path();
    prepare();
    const PreparationResult prepared = PrepareAccountingEntries(env, parameters, criteria);
    TransferOutcome outcome;
    {
        fotest::ScopedFileSizeLimit limit(DatRecordLength);
        ASSERT_TRUE(limit.ok());
        outcome = WriteTransferFiles(env, parameters, prepared, true);
    }
    EXPECT_NE(outcome.error, 0);
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("Le disque est plein"))) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.text.contains(QDir::toNativeSeparators(package.path()))) << outcome.text.toStdString();
    EXPECT_EQ(transferred(), 0);
}

} // namespace

namespace {

// The accounting file and the journal's temporary file in the transfer folder over the hostile
// table: nothing outside is read or written, each refusal names the file and its reason, nothing
// is marked transferred.
TEST_F(TransferWriterTest, TheTransferFolderOverTheHostileTable)
{
    for (const QString& name : {QStringLiteral("ECRCA.DAT"), TransferJournalName + QStringLiteral(".new~")})
        for (const fotest::HostileRow& row : fotest::kHostileRows) {
            if (row.kind == fotest::Hostile::NameNotWritten)
                continue; // the accounting files are the package's and the run's: taken up as found
            SCOPED_TRACE(name.toStdString() + ", " + row.name);
            QTemporaryDir company;
            fotest::TransferDatabase own { company.path() };
            own.fillCompany();
            const fotest::HostilePlaces places;
            const QString path = own.folder + name;
            // The accounting file under another spelling alone is that file (appended to); twins
            // are both spellings side by side.
            if (row.kind == fotest::Hostile::CaseTwin && name == QLatin1String("ECRCA.DAT"))
                fotest::HostilePlaces::put(path, QByteArray());
            TransferOutcome outcome;
            {
                const auto fault = places.lay(row.kind, path);
                env = own.environment();
                parameters = ReadTransferParameters(env);
                outcome = WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true);
            }
            QString why;
            EXPECT_TRUE(places.victimsWhole(row.kind, path, &why)) << why.toStdString();
            EXPECT_NE(outcome.error, 0);
            EXPECT_TRUE(outcome.text.contains(QString::fromUtf8(row.reason))) << outcome.text.toStdString();
            const bool disk = row.kind == fotest::Hostile::FullDisk || row.kind == fotest::Hostile::ReadOnly;
            EXPECT_TRUE(outcome.text.contains(disk ? QDir::toNativeSeparators(own.folder) : name, Qt::CaseInsensitive))
                << outcome.text.toStdString();
            EXPECT_EQ(own.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")), 0);
        }
}

} // namespace

namespace {

// The accounting package may leave its file spelled otherwise ("ecrbq.dat"): it is the same file,
// whose records the new ones follow, never a second one beside it nor a refused run.
TEST_F(TransferWriterTest, AFileSpelledOtherwiseIsTheSameFile)
{
    for (const QString spelling : {QStringLiteral("ecrbq.dat"), QStringLiteral("EcrBq.Dat")}) {
        SCOPED_TRACE(spelling.toStdString());
        QTemporaryDir company;
        fotest::TransferDatabase own { company.path() };
        QFile f(own.folder + spelling);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2 * DatRecordLength, 'x'));
        f.close();
        own.addPayment([] {
            PaymentRow p;
            p.code = QStringLiteral("C1");
            p.modeP = QStringLiteral("V");
            p.amount = money("100");
            return p;
        }());
        env = own.environment();
        parameters = ReadTransferParameters(env);
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, PrepareAccountingEntries(env, parameters, criteria), true);
        ASSERT_EQ(outcome.error, 0) << outcome.text.toStdString();
        EXPECT_EQ(QDir(own.folder).entryList({QStringLiteral("ECRBQ.DAT*")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive),
            QStringList());
        EXPECT_EQ(QDir(own.folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("ecrbq"), Qt::CaseInsensitive),
            QStringList {spelling});
        QFile back(own.folder + spelling);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        const QByteArray bytes = back.readAll();
        ASSERT_EQ(bytes.size(), 4 * DatRecordLength);
        EXPECT_EQ(bytes.left(2 * DatRecordLength), QByteArray(2 * DatRecordLength, 'x'));
        EXPECT_EQ(own.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0")), 1);
    }
}

} // namespace
