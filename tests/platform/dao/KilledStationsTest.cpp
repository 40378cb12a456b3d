// Stations killed in the middle of a payment that spans two files (the company's database and
// the linked application's balance): whoever opens the files next finds both or neither.
#include "DaoFixture.h"

#include "platform/dao/Connection.h"
#include "platform/dao/SharedFolderFiles.h"
#include "platform/win/StaleFiles.h"
#include "support/ChildProcess.h"
#include "support/KilledCommit.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDateTime>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daotest {

namespace {

// --- The files: the company's payments and, in the linked application's folder, the balance.

TableDef paymentTable()
{
    TableDef t;
    t.Name = QStringLiteral("Reglement");
    t.Fields.push_back(Field(QStringLiteral("Id"), dbLong));
    t.Fields.push_back(Field(QStringLiteral("Montant"), dbCurrency));
    Index pk;
    pk.Name = QStringLiteral("Id");
    pk.Fields = Index::parseFields(QStringLiteral("Id"));
    pk.Primary = true;
    pk.Unique = true;
    t.Indexes.push_back(pk);
    return t;
}

TableDef balanceTable()
{
    TableDef t;
    t.Name = QStringLiteral("Solde");
    t.Fields.push_back(Field(QStringLiteral("Nb"), dbLong));
    t.Fields.push_back(Field(QStringLiteral("Total"), dbCurrency));
    return t;
}

// Two companies beside the master application they share.
QString companyFile(const QString& root, const QString& company = QStringLiteral("DEMO"))
{
    return root + QLatin1Char('/') + company + QStringLiteral("/Vestrel.mdb");
}
QString balanceFile(const QString& root) { return root + QStringLiteral("/APPLI/Compta.mdb"); }

void createFiles(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/DEMO"));
    QDir().mkpath(root + QStringLiteral("/DEMO2"));
    QDir().mkpath(root + QStringLiteral("/APPLI"));
    Workspace ws;
    ws.CreateDatabase(companyFile(root))->appendTableDef(paymentTable());
    ws.CreateDatabase(companyFile(root, QStringLiteral("DEMO2")))->appendTableDef(paymentTable());
    auto balance = ws.CreateDatabase(balanceFile(root));
    balance->appendTableDef(balanceTable());
    balance->Execute(QStringLiteral("INSERT INTO Solde (Nb, Total) VALUES (0, 0)"));
}

bool isLockError(int number) { return number == 3260 || number == 3218 || number == 3186 || number == 3262 || number == 3211; }

// One payment in both files; true once committed. A lock makes it start again.
bool pay(Workspace& ws, Database& company, Database& balance, int id)
{
    const QString amount = QString::number(id % 97 + 1) + QStringLiteral(".25");
    for (;;) {
        try {
            ws.BeginTrans();
            company.Execute(QStringLiteral("INSERT INTO Reglement (Id, Montant) VALUES (%1, %2)").arg(id).arg(amount));
            balance.Execute(QStringLiteral("UPDATE Solde SET Nb = Nb + 1, Total = Total + %1").arg(amount));
            for (;;) {
                try {
                    ws.CommitTrans();
                    return true;
                } catch (const fo::vb::RuntimeError& e) {
                    if (!isLockError(e.number()))
                        throw;
                    QThread::usleep(200);
                }
            }
        } catch (const fo::vb::RuntimeError& e) {
            while (ws.transactionLevel() > 0)
                ws.Rollback();
            if (!isLockError(e.number()))
                return false;
            QThread::usleep(200);
        }
    }
}

// Child: root folder, first payment id, "once" (killed inside its commit after the first file's
// sync), "once-both" (after both files' syncs, before the commit point) or "loop", and the
// company (DEMO when not given).
int payerMain(const QStringList& args)
{
    const QString company = args.size() > 3 ? args.at(3) : QStringLiteral("DEMO");
    // Killed with the company's file synced, or both, before the commit point.
    const bool once = args.at(2).startsWith(QLatin1String("once"));
    if (once)
        fotest::killAfterDatabaseSyncs(args.at(2) == QLatin1String("once-both") ? 2 : 1);
    try {
        Workspace ws;
        // A station that finds the files locked while it opens them (a loaded machine keeps the
        // others' commits long) tries again, as it does in a payment.
        auto openWaiting = [&ws](const QString& file) {
            for (;;) {
                try {
                    return ws.OpenDatabase(file);
                } catch (const fo::vb::RuntimeError& e) {
                    if (!isLockError(e.number()))
                        throw;
                    QThread::usleep(200);
                }
            }
        };
        auto companyDb = openWaiting(companyFile(args.at(0), company));
        auto balance = openWaiting(balanceFile(args.at(0)));
        for (int id = args.at(1).toInt();; ++id) {
            if (!pay(ws, *companyDb, *balance, id))
                return 2;
            std::printf("%d\n", id);
            std::fflush(stdout);
            if (once)
                return 3; // the kill did not come
        }
    } catch (const fo::vb::RuntimeError& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
}
FO_CHILD_MAIN(dao_payer, payerMain);

// Child: root folder, then steps run in turn, each as a station that starts afresh would:
// "clean:<folder>" cleans a folder of dead stations' files, "open:<file>" opens one database.
int stepsOpenerMain(const QStringList& args)
{
    try {
        for (const QString& step : args.mid(1)) {
            const QString what = args.at(0) + QLatin1Char('/') + step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("clean:"))) {
                removeDeadWorkspaceFiles(what);
                continue;
            }
            // The opening reads the file's catalogue: a hot journal is rolled back there.
            Workspace ws;
            ws.OpenDatabase(what);
        }
        return 0;
    } catch (const fo::vb::RuntimeError& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
}
FO_CHILD_MAIN(dao_opener_steps, stepsOpenerMain);

struct Totals {
    int rows = 0;
    qint64 idSum = 0;
    Currency amounts;
    int counted = 0;
    Currency balance;
    std::set<int> ids;
};

// Reads both files in one transaction, so that another station's commit falls wholly before or
// after; the first reader of a killed station's files rolls its journals back.
Totals readTotalsIn(Workspace& ws, const std::vector<std::shared_ptr<Database>>& companyDbs, Database& balance)
{
    ws.BeginTrans();
    Totals t;
    for (const auto& company : companyDbs) {
        auto rs = company->OpenRecordset(QStringLiteral("SELECT Id, Montant FROM Reglement"), dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext()) {
            ++t.rows;
            t.ids.insert(rs->value(QStringLiteral("Id")).toLong());
            t.amounts = t.amounts + rs->value(QStringLiteral("Montant")).toCurrency();
        }
    }
    auto b = balance.OpenRecordset(QStringLiteral("Solde"), dbOpenSnapshot);
    t.counted = b->value(QStringLiteral("Nb")).toLong();
    t.balance = b->value(QStringLiteral("Total")).toCurrency();
    ws.Rollback();
    return t;
}

Totals readTotals(const QString& root, const QStringList& companies = {QStringLiteral("DEMO")})
{
    for (;;) {
        Workspace ws;
        try {
            std::vector<std::shared_ptr<Database>> companyDbs;
            for (const QString& c : companies)
                companyDbs.push_back(ws.OpenDatabase(companyFile(root, c)));
            return readTotalsIn(ws, companyDbs, *ws.OpenDatabase(balanceFile(root)));
        } catch (const fo::vb::RuntimeError& e) {
            if (!isLockError(e.number()))
                throw;
        }
        QThread::msleep(2);
    }
}

// --- A file layer that plays another station cleaning up the same killed commit: it removes a
// file of the commit just before this station's rollback reads or deletes it.

enum class Race { SuperBeforeRead, SuperBeforeDelete, ChildBeforeRead };
Race race;
int raced = 0;
sqlite3_vfs* raceReal = nullptr;

int raceOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    if (name && (flags & SQLITE_OPEN_SUPER_JOURNAL) && (flags & SQLITE_OPEN_READONLY)) {
        const bool super = fo::dao::isSuperJournalName(name);
        if ((race == Race::SuperBeforeRead && super) || (race == Race::ChildBeforeRead && !super)) {
            ::unlink(name);
            ++raced;
        }
    }
    return raceReal->xOpen(raceReal, name, f, flags, outFlags);
}

int raceDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    if (race == Race::SuperBeforeDelete && fo::dao::isSuperJournalName(name)) {
        ::unlink(name);
        ++raced;
    }
    return raceReal->xDelete(raceReal, name, syncFolder);
}

// Child: root folder, race. Prints the races run, the payments and the balance's count.
int racingReaderMain(const QStringList& args)
{
    race = Race(args.at(1).toInt());
    static sqlite3_vfs vfs;
    raceReal = sqlite3_vfs_find(nullptr);
    vfs = *raceReal;
    vfs.zName = "fo_race";
    vfs.xOpen = raceOpen;
    vfs.xDelete = raceDelete;
    sqlite3_vfs_register(&vfs, 1);
    try {
        const Totals t = readTotals(args.at(0));
        std::printf("%d %d %d\n", raced, t.rows, t.counted);
        return 0;
    } catch (const fo::vb::RuntimeError& e) {
        std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
        return 1;
    }
}
FO_CHILD_MAIN(dao_racing_reader, racingReaderMain);

std::string integrityCheck(const QString& file)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        result.clear();
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                result += (result.empty() ? "" : "; ") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

// The journals of the folder that still hold a commit to roll back.
QStringList hotJournals(const QString& folder)
{
    QStringList hot;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::Hidden))
        if (journalHoldsCommit(folder + QLatin1Char('/') + name))
            hot << name;
    return hot;
}

// The main files dead stations left (a super-journal a journal still names stays for its rollback).
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".fo-*.ws")}, QDir::Files | QDir::Hidden);
}

class KilledStationsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }

    // A station with its own temporary folder, as a station on another machine has.
    // With ownPath, it reaches `folder` only by that path, as through its own mount of the share.
    std::unique_ptr<QProcess> startPayer(int firstId, const QString& mode, const QString& tempFolder, QString folder = {},
                                         const QString& ownPath = {}, const QString& company = QStringLiteral("DEMO"))
    {
        if (folder.isEmpty())
            folder = root();
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tempFolder);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        const QStringList args = {ownPath.isEmpty() ? folder : ownPath, QString::number(firstId), mode, company};
        if (ownPath.isEmpty()) {
            p->start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("dao_payer"), args));
        } else {
            QString program;
            QStringList arguments;
            fotest::childWithOwnMount(folder, ownPath, QStringLiteral("dao_payer"), args, program, arguments);
            p->start(program, arguments);
        }
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // A station on `folder` killed inside its commit (see the payer's modes), its journals left there.
    void killInCommit(int id, const QString& mode, const QString& folder)
    {
        const QString temp = root() + QStringLiteral("/tmp-killed");
        QDir().mkpath(temp);
        auto p = startPayer(id, mode, temp, folder);
        ASSERT_TRUE(p->waitForFinished(30000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
        ASSERT_NE(hotJournals(folder + QStringLiteral("/DEMO")), QStringList()) << "the kill left no commit to roll back";
    }

    static void collectAcks(QProcess& p, std::set<int>& acked)
    {
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                acked.insert(line.trimmed().toInt());
    }

    void expectWhole(const Totals& t, const std::set<int>& acked)
    {
        EXPECT_EQ(t.rows, t.counted) << "a payment without its balance, or the reverse";
        EXPECT_EQ(t.amounts.raw(), t.balance.raw());
        for (int id : acked)
            EXPECT_TRUE(t.ids.count(id)) << "acknowledged payment " << id << " lost";
    }

    enum class Stations { OneTemporaryFolder, TemporaryFolderEach, OwnPathEach };
    void runKills(Stations mode);
};

TEST_F(KilledStationsTest, KilledRightAfterTheFirstFileSyncLeavesNeitherHalf)
{
    createFiles(root());
    // Several times: the first reader either rolls both files back or, had the commit point
    // been reached, keeps both.
    for (int round = 0; round < 3; ++round) {
        const QString temp = root() + QStringLiteral("/tmp-killed");
        QDir().mkpath(temp);
        auto p = startPayer(1000 * (round + 1), QStringLiteral("once"), temp);
        ASSERT_TRUE(p->waitForFinished(30000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
        // The station's temporary folder is gone: no other station could ever see it.
        QDir(temp).removeRecursively();
        const Totals t = readTotals(root());
        expectWhole(t, {});
        EXPECT_EQ(t.rows, 0);
    }
    removeDeadWorkspaceFiles(root() + QStringLiteral("/DEMO"));
    EXPECT_EQ(leftovers(root() + QStringLiteral("/DEMO")), QStringList());
    // The files still take payments.
    auto p = startPayer(9000, QStringLiteral("loop"), dir.path());
    QThread::msleep(100);
    p->kill();
    p->waitForFinished();
    std::set<int> acked;
    collectAcks(*p, acked);
    expectWhole(readTotals(root()), acked);
}

TEST_F(KilledStationsTest, RollingBackAKilledCommitWhileAnotherStationRemovesItsFilesStillOpens)
{
    // The other station's rollback of the commit's other file, or its start-up cleanup, removes
    // the super-journal or a journal it lists between this station's check and its reading.
    createFiles(root());
    const QString folder = root() + QStringLiteral("/DEMO");
    const QStringList superJournal = {QStringLiteral("*-mj*")};
    for (int r : {int(Race::SuperBeforeRead), int(Race::SuperBeforeDelete), int(Race::ChildBeforeRead)}) {
        SCOPED_TRACE(r);
        const QString temp = root() + QStringLiteral("/tmp-killed");
        QDir().mkpath(temp);
        auto p = startPayer(1000 * (r + 1), QStringLiteral("once"), temp);
        ASSERT_TRUE(p->waitForFinished(30000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
        ASSERT_EQ(QDir(folder).entryList(superJournal, QDir::Files | QDir::Hidden).size(), 1);
        QProcess reader;
        reader.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("dao_racing_reader"), {root(), QString::number(r)}));
        ASSERT_TRUE(reader.waitForFinished(30000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
        EXPECT_EQ(reader.readAllStandardOutput().trimmed(), QByteArray("1 0 0")) << "one race run, the payment rolled back in both files";
        EXPECT_EQ(QDir(folder).entryList(superJournal, QDir::Files | QDir::Hidden), QStringList());
        const Totals t = readTotals(root());
        expectWhole(t, {});
        EXPECT_EQ(t.rows, 0);
    }
}

TEST_F(KilledStationsTest, AFolderReachedThroughALinkKeepsTheSuperJournalOfAKilledCommit)
{
    // The engine names files by their real path; the stations reach the folder through a link.
    const QString real = root() + QStringLiteral("/partage");
    const QString link = root() + QStringLiteral("/lien");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));
    createFiles(link);
    const QString temp = root() + QStringLiteral("/tmp-killed");
    QDir().mkpath(temp);
    auto p = startPayer(1000, QStringLiteral("once"), temp, link);
    ASSERT_TRUE(p->waitForFinished(30000));
    ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
    // The next station cleans the folder as it reaches it, before the journals are rolled back.
    removeDeadWorkspaceFiles(link + QStringLiteral("/DEMO"));
    const Totals t = readTotals(link);
    expectWhole(t, {});
    EXPECT_EQ(t.rows, 0);
}

TEST_F(KilledStationsTest, AStationReachingTheFolderByAnotherPathRollsBackAKilledCommit)
{
    // The journals name the super-journal and each other by the killed station's path; the next
    // station reaches the same files under another name (its own mount of the share).
    const QString killedPath = root() + QStringLiteral("/poste1");
    const QString otherPath = root() + QStringLiteral("/poste2");
    ASSERT_TRUE(QDir().mkpath(killedPath));
    createFiles(killedPath);
    // Killed with the company's file written, then with both written: both journals still name
    // the super-journal, and each file's rollback must leave it for the other's.
    const QString kills[] = {QStringLiteral("once-both"), QStringLiteral("once"), QStringLiteral("once-both")};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(kills[round].toStdString());
        const QString temp = root() + QStringLiteral("/tmp-killed");
        QDir().mkpath(temp);
        auto p = startPayer(1000 * (round + 1), kills[round], temp, killedPath);
        ASSERT_TRUE(p->waitForFinished(30000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
        QDir(temp).removeRecursively();
        ASSERT_TRUE(QDir().rename(killedPath, otherPath));
        const Totals t = readTotals(otherPath);
        expectWhole(t, {});
        EXPECT_EQ(t.rows, 0);
        EXPECT_EQ(QDir(otherPath + QStringLiteral("/DEMO")).entryList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden), QStringList())
            << "the killed commit's super-journal outlives its rollback";
        ASSERT_TRUE(QDir().rename(otherPath, killedPath));
    }
}

TEST_F(KilledStationsTest, AStationKeepingTheFilesOpenRollsBackACommitKilledSinceAtItsNextSeek)
{
    // The journals appear beside files this process opened before the kill: its next seek and
    // its next reading find them and roll the commit back.
    createFiles(root());
    const QString appli = root() + QStringLiteral("/APPLI");
    Workspace ws;
    const std::vector<std::shared_ptr<Database>> company = {ws.OpenDatabase(companyFile(root()))};
    auto balance = ws.OpenDatabase(balanceFile(root()));
    auto payments = company[0]->OpenRecordset(QStringLiteral("Reglement"), dbOpenTable);
    payments->setIndex(QStringLiteral("Id"));
    const QString kills[] = {QStringLiteral("once"), QStringLiteral("once-both")};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(kills[round].toStdString());
        const QString temp = root() + QStringLiteral("/tmp-killed");
        QDir().mkpath(temp);
        const int id = 1000 * (round + 1);
        auto p = startPayer(id, kills[round], temp);
        ASSERT_TRUE(p->waitForFinished(30000));
        ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
        QDir(temp).removeRecursively();
        ASSERT_NE(hotJournals(root() + QStringLiteral("/DEMO")), QStringList()) << "the kill left no commit to roll back";
        payments->Seek(QStringLiteral("="), id);
        EXPECT_TRUE(payments->NoMatch()) << "the killed payment read before its rollback";
        const Totals t = readTotalsIn(ws, company, *balance);
        expectWhole(t, {});
        EXPECT_EQ(t.rows, 0);
        EXPECT_EQ(hotJournals(root() + QStringLiteral("/DEMO")), QStringList());
        EXPECT_EQ(hotJournals(appli), QStringList());
    }
}

TEST_F(KilledStationsTest, AStationKeepingFilesOpenInAFolderRenamedSinceSeesNoHalfOfACommitKilledThere)
{
    // The company's folder is renamed while this process keeps its files open (and, as a restore
    // does, other files put at its path); another station reaches it under its new name and is
    // killed in the middle of a commit. The journals lie beside the files this process reads,
    // not at the path it opened them by.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "renamed");
        const QString before = root() + (replaced ? QStringLiteral("/avant2") : QStringLiteral("/avant"));
        const QString after = root() + (replaced ? QStringLiteral("/apres2") : QStringLiteral("/apres"));
        ASSERT_TRUE(QDir().mkpath(before));
        createFiles(before);
        Workspace ws;
        const std::vector<std::shared_ptr<Database>> company = {ws.OpenDatabase(companyFile(before))};
        auto balance = ws.OpenDatabase(balanceFile(before));
        auto payments = company[0]->OpenRecordset(QStringLiteral("Reglement"), dbOpenTable);
        payments->setIndex(QStringLiteral("Id"));
        ASSERT_TRUE(QDir().rename(before, after));
        if (replaced) {
            ASSERT_TRUE(QDir().mkpath(before));
            createFiles(before);
        }
        ASSERT_NO_FATAL_FAILURE(killInCommit(1000, QStringLiteral("once-both"), after));
        payments->Seek(QStringLiteral("="), 1000);
        EXPECT_TRUE(payments->NoMatch()) << "the killed payment read before its rollback";
        const Totals read = readTotalsIn(ws, company, *balance);
        expectWhole(read, {});
        EXPECT_EQ(read.rows, 0);
        EXPECT_EQ(hotJournals(after + QStringLiteral("/DEMO")), QStringList());
        EXPECT_EQ(hotJournals(after + QStringLiteral("/APPLI")), QStringList());
        // A file that moved since its opening is not written through it: refused, nothing left behind.
        EXPECT_FALSE(pay(ws, *company[0], *balance, 2000));
        EXPECT_EQ(QFileInfo::exists(before), replaced);
        for (const QString& folder : {before, after}) {
            if (!QFileInfo::exists(folder))
                continue;
            const Totals t = readTotals(folder);
            expectWhole(t, {});
            EXPECT_EQ(t.rows, 0) << folder.toStdString();
        }
    }
}

TEST_F(KilledStationsTest, AFileOpenedAgainAfterItsFolderWasReplacedLeavesTheFirstOpeningItsJournals)
{
    // This process opens the company, its folder is renamed and another put in its place, and
    // this process opens the same path again: the same name now names two files. A commit
    // killed beside the first is rolled back before the first opening reads it.
    const QString before = root() + QStringLiteral("/avant");
    const QString after = root() + QStringLiteral("/apres");
    ASSERT_TRUE(QDir().mkpath(before));
    createFiles(before);
    Workspace first;
    const std::vector<std::shared_ptr<Database>> company = {first.OpenDatabase(companyFile(before))};
    auto balance = first.OpenDatabase(balanceFile(before));
    ASSERT_TRUE(QDir().rename(before, after));
    ASSERT_TRUE(QDir().mkpath(before));
    createFiles(before);
    Workspace second;
    const std::vector<std::shared_ptr<Database>> again = {second.OpenDatabase(companyFile(before))};
    auto balanceAgain = second.OpenDatabase(balanceFile(before));
    ASSERT_NO_FATAL_FAILURE(killInCommit(1000, QStringLiteral("once-both"), after));
    const Totals read = readTotalsIn(first, company, *balance);
    expectWhole(read, {});
    EXPECT_EQ(read.rows, 0);
    // The second opening's files were never touched: nothing of the other commit goes into them.
    ASSERT_TRUE(pay(second, *again[0], *balanceAgain, 3000));
    const Totals readAgain = readTotalsIn(second, again, *balanceAgain);
    expectWhole(readAgain, {3000});
    EXPECT_EQ(readAgain.rows, 1);
}

TEST_F(KilledStationsTest, OpeningAndClosingFilesManyTimesLeavesNoHandleOpen)
{
    // Each open file holds its folder until its closing, whatever ends it: the file's own
    // closing, its workspace's, or an opening that fails on a file that is no database.
    createFiles(root());
    const QString notADatabase = root() + QStringLiteral("/DEMO/Pas une base.mdb");
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const auto handles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); };
    int paid = 0;
    const auto cycle = [&] {
        {
            Workspace ws;
            auto company = ws.OpenDatabase(companyFile(root()));
            auto balance = ws.OpenDatabase(balanceFile(root()));
            ASSERT_TRUE(pay(ws, *company, *balance, ++paid));
            company->Close();
            EXPECT_THROW(ws.OpenDatabase(notADatabase), fo::vb::RuntimeError);
            ws.OpenDatabase(companyFile(root(), QStringLiteral("DEMO2")));
        }
    };
    cycle(); // what the first opening sets up once
    const qsizetype before = handles();
    for (int i = 0; i < 50; ++i)
        cycle();
    EXPECT_EQ(handles(), before);
    EXPECT_EQ(readTotals(root()).rows, 51);
}

TEST_F(KilledStationsTest, AMasterSharedByTwoCompaniesIsRolledBackWithTheCompanyWhicheverOpensFirst)
{
    // The killed station paid into DEMO2 and the master beside it; the next stations reach the
    // folders by another path and open one file at a time, the master first or the company
    // first with a start-up's cleanup in between.
    const QString killedPath = root() + QStringLiteral("/poste1");
    const QString otherPath = root() + QStringLiteral("/poste2");
    ASSERT_TRUE(QDir().mkpath(killedPath));
    createFiles(killedPath);
    const QString company = QStringLiteral("open:DEMO2/Vestrel.mdb");
    const QString master = QStringLiteral("open:APPLI/Compta.mdb");
    const QString clean = QStringLiteral("clean:DEMO2");
    const QStringList orders[] = {{master}, {master, company}, {company}, {clean, company}, {company, clean}};
    int round = 0;
    for (const QString& kill : {QStringLiteral("once"), QStringLiteral("once-both")})
        for (const QStringList& order : orders) {
            SCOPED_TRACE((kill + QLatin1Char(' ') + order.join(QLatin1Char(' '))).toStdString());
            const QString temp = root() + QStringLiteral("/tmp-killed");
            QDir().mkpath(temp);
            auto p = startPayer(1000 * ++round, kill, temp, killedPath, {}, QStringLiteral("DEMO2"));
            ASSERT_TRUE(p->waitForFinished(30000));
            ASSERT_EQ(p->exitStatus(), QProcess::CrashExit) << p->readAllStandardError().constData();
            QDir(temp).removeRecursively();
            ASSERT_TRUE(QDir().rename(killedPath, otherPath));
            // Each opening a station of its own, which knows nothing of the paths before it.
            for (const QString& step : order + QStringList{master, company}) {
                QProcess opener;
                opener.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("dao_opener_steps"), {otherPath, step}));
                ASSERT_TRUE(opener.waitForFinished(30000));
                ASSERT_EQ(opener.exitCode(), 0) << opener.readAllStandardError().constData();
            }
            for (const QString& folder : {QStringLiteral("/APPLI"), QStringLiteral("/DEMO2")})
                EXPECT_EQ(hotJournals(otherPath + folder), QStringList()) << "left for this process to settle";
            const Totals t = readTotals(otherPath, {QStringLiteral("DEMO2")});
            expectWhole(t, {});
            EXPECT_EQ(t.rows, 0);
            ASSERT_TRUE(QDir().rename(otherPath, killedPath));
            if (HasFailure())
                return;
        }
}

TEST_F(KilledStationsTest, AStationWithTheDeadOnesPidStillCommitsAcrossFilesAtomically)
{
    // A station restarted with the pid its killed run had (a container starts it with the same
    // pid each time) finds that run's main files under the names it would take.
    createFiles(root());
    const QString folder = root() + QStringLiteral("/DEMO");
    const QString prefix = QStringLiteral(".fo-") + fo::win::MachineTag() + QLatin1Char('-')
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    int taken = 0; // the names this process already took
    {
        Workspace probe;
        probe.OpenDatabase(companyFile(root()));
        taken = QFileInfo(probe.connection().mainPath()).fileName().mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toInt();
        ASSERT_GT(taken, 0);
    }
    for (int n = taken + 1; n <= taken + 1000; ++n) {
        QFile f(folder + QLatin1Char('/') + prefix + QString::number(n) + QStringLiteral(".ws"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Workspace ws;
    auto company = ws.OpenDatabase(companyFile(root()));
    auto balance = ws.OpenDatabase(balanceFile(root()));
    // A scratch main file would commit each file on its own.
    EXPECT_EQ(QFileInfo(ws.connection().mainPath()).absolutePath().toStdString(), QFileInfo(folder).absoluteFilePath().toStdString());
    EXPECT_TRUE(pay(ws, *company, *balance, 1));
}

void KilledStationsTest::runKills(Stations mode)
{
    const bool privateTemp = mode != Stations::OneTemporaryFolder;
    const bool ownPaths = mode == Stations::OwnPathEach;
    // With their own paths the stations reach the shared folder each by a path the others cannot
    // see; this process reads it by its real path.
    const QString shared = ownPaths ? root() + QStringLiteral("/partage") : root();
    QDir().mkpath(shared);
    createFiles(shared);
    // A few kills by default; FO_KILL_ROUNDS asks for more.
    const int rounds = qEnvironmentVariableIsSet("FO_KILL_ROUNDS") ? qEnvironmentVariableIntValue("FO_KILL_ROUNDS") : 15;
    constexpr int stations = 3;
    auto tempOf = [&](int station, int start) {
        const QString t = privateTemp ? root() + QStringLiteral("/tmp-%1-%2").arg(station).arg(start) : root() + QStringLiteral("/tmp");
        QDir().mkpath(t);
        return t;
    };
    std::vector<QString> temps;
    // With their own paths the stations pay into two companies that share the master.
    const QStringList companies = ownPaths ? QStringList{QStringLiteral("DEMO"), QStringLiteral("DEMO2")} : QStringList{QStringLiteral("DEMO")};
    auto start = [&](int station, int starts) {
        if (!ownPaths)
            return startPayer(100000 * starts, QStringLiteral("loop"), temps[size_t(station)]);
        const QString own = root() + QStringLiteral("/poste-%1-%2").arg(station).arg(starts);
        QDir().mkpath(own);
        return startPayer(100000 * starts, QStringLiteral("loop"), temps[size_t(station)], shared, own,
            companies.at(station % companies.size()));
    };
    // The next station to come, by its own path, opens the master alone first.
    auto openMasterAlone = [&] {
        QProcess opener;
        opener.start(fotest::selfExecutable(),
            fotest::childArguments(QStringLiteral("dao_opener_steps"), {shared, QStringLiteral("open:APPLI/Compta.mdb")}));
        EXPECT_TRUE(opener.waitForFinished(30000));
        EXPECT_EQ(opener.exitCode(), 0) << opener.readAllStandardError().constData();
    };
    std::vector<std::unique_ptr<QProcess>> payers;
    int starts = 0;
    for (int s = 0; s < stations; ++s) {
        temps.push_back(tempOf(s, starts));
        payers.push_back(start(s, ++starts));
    }
    std::set<int> acked;
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < rounds; ++round) {
        QThread::msleep(20 + random->bounded(80));
        const int victim = int(random->bounded(stations));
        payers[size_t(victim)]->kill();
        payers[size_t(victim)]->waitForFinished();
        ASSERT_EQ(payers[size_t(victim)]->exitStatus(), QProcess::CrashExit)
            << payers[size_t(victim)]->readAllStandardError().constData();
        collectAcks(*payers[size_t(victim)], acked);
        if (privateTemp)
            QDir(temps[size_t(victim)]).removeRecursively();
        if (ownPaths)
            openMasterAlone();
        expectWhole(readTotals(shared, companies), acked);
        if (HasFailure())
            break;
        temps[size_t(victim)] = tempOf(victim, starts);
        payers[size_t(victim)] = start(victim, ++starts);
    }
    // On a loaded machine the short rounds may all fall in the stations' start-up: let the last
    // ones pay before the count below.
    QElapsedTimer waited;
    waited.start();
    while (readTotals(shared, companies).rows == 0 && waited.elapsed() < 20000)
        QThread::msleep(50);
    for (auto& p : payers) {
        p->kill();
        p->waitForFinished();
        collectAcks(*p, acked);
    }
    if (ownPaths)
        openMasterAlone();
    const Totals t = readTotals(shared, companies);
    expectWhole(t, acked);
    EXPECT_GT(t.rows, 0);
    // Rolled back above, so read straight.
    for (const QString& file : {companyFile(shared), companyFile(shared, QStringLiteral("DEMO2")), balanceFile(shared)})
        EXPECT_EQ(integrityCheck(file), "ok") << file.toStdString();
    removeDeadWorkspaceFiles(shared + QStringLiteral("/DEMO"));
    EXPECT_EQ(leftovers(shared + QStringLiteral("/DEMO")), QStringList());
}

TEST_F(KilledStationsTest, DeadStationsFilesGoLiveOnesAndOtherMachinesStay)
{
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const QString dead = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const QString me = QString::number(QCoreApplication::applicationPid());
    const QString host = fo::win::MachineTag();
    auto write = [&](const QString& name, const QByteArray& bytes, bool old = false) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (old)
            f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    };
    const QString named = ".fo-" + host + "-" + dead + "-2.ws-mj0DEF";
    // A journal still naming its super-journal at its end: its rollback needs it.
    write("Vestrel.mdb-journal", QByteArray(600, 'j') + QFile::encodeName(dir.filePath(named)) + QByteArray(20, '\0'));
    struct Case {
        QString name;
        QByteArray bytes;
        bool old;
        bool goes;
    };
    const Case cases[] = {
        {".fo-" + host + "-" + dead + "-1.ws", {}, false, true},
        {".fo-" + host + "-" + me + "-1.ws", {}, false, false},
        {".fo-autreposte-" + dead + "-1.ws", {}, false, false},
        {".fo-" + host + "-" + dead + "-1.ws-mj0ABC", QFile::encodeName(dir.filePath("Compta.mdb-journal")) + '\0', false, true},
        {named, QFile::encodeName(dir.filePath("Vestrel.mdb-journal")) + '\0', false, false},
        // A journal that exists but cannot be read may still name it.
        {".fo-" + host + "-" + dead + "-3.ws-mj0GHI", QFile::encodeName(dir.filePath("Illisible.mdb-journal")) + '\0', false, false},
        {"fo_workspace_Ab12Cd.db", {}, true, true},
        {"fo_workspace_Ef34Gh.db", {}, false, false},
    };
    for (const Case& c : cases)
        write(c.name, c.bytes, c.old);
    ASSERT_TRUE(QDir(dir.path()).mkdir("Illisible.mdb-journal"));
    // The kind of entry under a dead station's name: a folder stays; a link, even broken, and a
    // pipe go as a file does. Other names around them are never looked at.
    const QString deadName = ".fo-" + host + "-" + dead + "-";
    write("Cible.txt", "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(deadName + "4.ws"));
    ASSERT_TRUE(QFile::link(dir.filePath("Cible.txt"), dir.filePath(deadName + "5.ws")));
    ASSERT_TRUE(QFile::link(dir.filePath("Absent.txt"), dir.filePath(deadName + "6.ws")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(deadName + "7.ws")).constData(), 0600), 0);
    for (int i = 0; i < 300; ++i)
        write(QStringLiteral("autre-%1.tmp").arg(i), {});
    removeDeadWorkspaceFiles(dir.path());
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(dir.filePath(c.name)), !c.goes) << c.name.toStdString();
    auto present = [&](const QString& name) {
        struct stat st {};
        return ::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) == 0;
    };
    EXPECT_TRUE(QFileInfo(dir.filePath(deadName + "4.ws")).isDir());
    EXPECT_FALSE(present(deadName + "5.ws"));
    EXPECT_FALSE(present(deadName + "6.ws"));
    EXPECT_FALSE(present(deadName + "7.ws"));
    EXPECT_TRUE(present("Cible.txt"));
    EXPECT_EQ(QDir(dir.path()).entryList({ "autre-*" }, QDir::Files).size(), 300);
}

TEST_F(KilledStationsTest, RandomKillsWithOneTemporaryFolder) { runKills(Stations::OneTemporaryFolder); }

TEST_F(KilledStationsTest, RandomKillsWithATemporaryFolderPerStation) { runKills(Stations::TemporaryFolderEach); }

TEST_F(KilledStationsTest, RandomKillsWithAPathToTheFolderPerStation)
{
    if (!fotest::ownMountsAvailable())
        GTEST_SKIP() << "this machine cannot give a process mounts of its own (unshare --user --mount)";
    runKills(Stations::OwnPathEach);
}

} // namespace
} // namespace daotest
