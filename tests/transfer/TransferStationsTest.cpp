// Two workstations transfer the same company at once, as real processes: the payments are
// written by one of them only.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "support/MoneyChecks.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;

namespace {

bool waitForFile(const QString& path, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

void preferencesOf(fotest::TransferDatabase& data, const QString& scenario);

// The companies both stations work on: every mode, a cash remittance alone (entries built from
// the remittance, no payment), and bills entered to their waiting account by a company that does
// not manage remittances (the first stage, which leaves them untransferred).
void fillScenario(fotest::TransferDatabase& data, const QString& scenario)
{
    if (scenario == QLatin1String("full")) {
        data.fillCompany();
        return;
    }
    preferencesOf(data, scenario);
    if (scenario == QLatin1String("cash")) {
        data.addRemittance(2, "E", day(15), "80", "BQ", "CA");
        return;
    }
    fotest::PaymentRow p;
    p.code = "C1"; p.modeP = "L"; p.amount = fotest::money("500"); p.refdoc = "FA009";
    data.addPayment(p);
    p.code = "C2"; p.amount = fotest::money("250,50"); p.refdoc = "FA010";
    data.addPayment(p);
}

void preferencesOf(fotest::TransferDatabase& data, const QString& scenario)
{
    data.companyPreferences();
    if (scenario == QLatin1String("firststage"))
        data.prefs[QStringLiteral("REMIS")] = QStringLiteral("N");
}

// Every accounting file of the folder, in name order, one after the other.
QByteArray accountingFiles(const QString& folder)
{
    QByteArray all;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += name.toLatin1() + ':' + f.readAll();
    }
    return all;
}

// args: company folder, station name, scenario. Prepares, says so, waits for "go", then writes.
// Exit 0 written, 2 refused because the other station transferred first, else the error's low byte.
int stationMain(const QStringList& args)
{
    try {
        fotest::TransferDatabase data(args[0], false);
        preferencesOf(data, args[2]);
        fo::core::BoundedStationWaiter waiter;
        fo::core::TaskFile taskFile(data.folder, waiter);
        fo::core::WorkspaceTransactions engine(data.ws);
        fo::core::StationTransactions transactions(taskFile, engine, waiter);
        TransferEnvironment env = data.environment();
        env.transactions = &transactions;
        const TransferParameters parameters = ReadTransferParameters(env);
        TransferCriteria criteria;
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
        const PreparationResult prepared = PrepareAccountingEntries(env, parameters, criteria);
        QFile(data.folder + QStringLiteral("prepared-") + args[1]).open(QIODevice::WriteOnly);
        if (!waitForFile(data.folder + QStringLiteral("go")))
            return 3;
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
        if (outcome.error == AlreadyTransferredError) {
            // The refusal says why.
            QFile why(data.folder + QStringLiteral("refused-") + args[1]);
            if (why.open(QIODevice::WriteOnly))
                why.write(TransferFailureText(outcome).toUtf8());
            return 2;
        }
        return outcome.error % 256;
    } catch (const std::exception&) {
        return 4;
    }
}

FO_CHILD_MAIN(transfer_station, stationMain);

class TransferStationsTest : public ::testing::TestWithParam<const char*> { };

// Whatever the two stations do between preparing and writing, each entry reaches the files once:
// the files hold what one station alone writes, and the station that comes second is told why.
TEST_P(TransferStationsTest, TwoStationsNeverExportTheSameEntries)
{
    const QString scenario = QLatin1String(GetParam());
    QTemporaryDir dir;
    QByteArray single;
    {
        fotest::TransferDatabase data(dir.path());
        fillScenario(data, scenario);
    }
    // What one station alone writes, measured on a copy of the company.
    {
        QTemporaryDir copyDir;
        QFile::copy(dir.filePath(QStringLiteral("Vestrel.mdb")), copyDir.filePath(QStringLiteral("Vestrel.mdb")));
        fotest::TransferDatabase copy(copyDir.path(), false);
        preferencesOf(copy, scenario);
        TransferEnvironment env = copy.environment();
        const TransferParameters p = ReadTransferParameters(env);
        TransferCriteria c;
        c.dateFrom = fo::vb::Variant(day(1));
        c.dateTo = fo::vb::Variant(day(31));
        ASSERT_EQ(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, c), true).error, 0);
        single = accountingFiles(copy.folder);
        ASSERT_FALSE(single.isEmpty());
        // A second run alone finds nothing more to write.
        ASSERT_EQ(WriteTransferFiles(env, p, PrepareAccountingEntries(env, p, c), true).error, 0);
        ASSERT_EQ(accountingFiles(copy.folder), single);
    }
    QProcess a, b;
    a.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_station"), { dir.path(), QStringLiteral("A"), scenario }));
    b.start(fotest::selfExecutable(), fotest::childArguments(QStringLiteral("transfer_station"), { dir.path(), QStringLiteral("B"), scenario }));
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("prepared-A"))));
    ASSERT_TRUE(waitForFile(dir.filePath(QStringLiteral("prepared-B"))));
    QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    const int codes[] = { a.exitCode(), b.exitCode() };
    EXPECT_EQ(std::count(std::begin(codes), std::end(codes), 0), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(std::count(std::begin(codes), std::end(codes), 2), 1) << codes[0] << " " << codes[1];
    EXPECT_EQ(accountingFiles(dir.path()), single);
    // The full company splits an amount above the record limit into equal records.
    if (scenario != QLatin1String("full")) {
        EXPECT_EQ(fotest::TransferFileProblems(dir.path()), QStringList {});
    }
    QFile why(dir.filePath(codes[0] == 2 ? QStringLiteral("refused-A") : QStringLiteral("refused-B")));
    ASSERT_TRUE(why.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(why.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("par un autre poste"))) << text.toStdString();
    fotest::TransferDatabase data(dir.path(), false);
    if (scenario == QLatin1String("firststage"))
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE fltransfertannexe = 0")), 0);
    else if (scenario == QLatin1String("cash"))
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert = 0")), 0);
    else
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
}

INSTANTIATE_TEST_SUITE_P(Companies, TransferStationsTest, ::testing::Values("full", "cash", "firststage"));

} // namespace

namespace {

QByteArray entryRecord(const char* reference, const char* account, const QString& label, const char* debit, const char* credit,
    bool newPiece)
{
    QByteArray r(920, ' ');
    auto put = [&r](int at, const QByteArray& text) { r.replace(at, text.size(), text); };
    put(0, QByteArray(reference));
    put(8, QByteArray(account));
    put(17, "151226");
    put(23, label.toLatin1());
    put(83, QByteArray(debit).rightJustified(20));
    put(103, QByteArray(credit).rightJustified(20));
    r[871] = newPiece ? '1' : '0';
    return r + "\r\n";
}

} // namespace

// Two customers' pieces share their bank line; a piece written twice is a double; refund notes
// without a reference, whose labels the entry label's cut leaves alike, are not.
TEST(TransferFileChecks, PiecesAreComparedWhole)
{
    // A refund note's label is "Trop perçu " and its payment's, cut to the entry's 20 characters:
    // payments whose labels differ early enough give notes of their own.
    const QString note = QStringLiteral("Règl. Chèque, Trop perçu 7 Paiement, du 15/12/26");
    const QString otherNote = QStringLiteral("Règl. Chèque, Trop perçu 8 Paiement, du 15/12/26");
    const QString paid = QStringLiteral("Règl. Chèque, Paiement 7, Ref : F1, du 15/12/26");
    auto piece = [](const char* reference, const char* customer, const QString& label) {
        return entryRecord(reference, customer, label, "3,00", "", true) + entryRecord(reference, "512000000", label, "", "3,00", false);
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool double_;
    };
    const Case cases[] = {
        { "two customers, one bank line", piece("F1", "4110C1", paid) + piece("F1", "4110C2", paid), false },
        { "one piece twice", piece("F1", "4110C1", paid) + piece("F1", "4110C1", paid), true },
        { "one refund note twice", piece("", "4110C1", note) + piece("", "4110C1", note), true },
        { "two refund notes", piece("", "4110C1", note) + piece("", "4110C1", otherNote), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("ECRBQ1.DAT")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.file);
        f.close();
        const QStringList problems = fotest::TransferFileProblems(dir.path());
        EXPECT_EQ(problems.join(QLatin1Char(';')).contains(QStringLiteral("en double")), c.double_) << problems.join(QLatin1Char(';')).toStdString();
        EXPECT_FALSE(problems.join(QLatin1Char(';')).contains(QStringLiteral("crédit")));
    }
}
