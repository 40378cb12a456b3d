// The spreading window opened on a payment whose customer has many open due dates: the window's
// own statements and grid, beside the same rows read by SQLite's C API.
#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/EngineFunctions.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"
#include "receivables/PointageAuto.h"
#include "receivables/ReceivablesRules.h"
#include "receivables/Spreading.h"
#include "receivables/ui/FrmRglPEch.h"
#include "receivables/ui/ReceivablesInstall.h"

#include "BenchMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

using namespace fo;
using vb::Currency;
using vb::Variant;

namespace {

// The customer spread over has this many open due dates; another customer as many again.
const int kOpenDueDates = fo_bench::sized(10000);

// Builds, once, a company file that holds only the tables the spreading window reads, fills it
// with due dates, wires the record and receivables services to it, and writes one payment with no
// matches. Members are destroyed in reverse order, so transactions goes before the task file,
// engine and waiter it holds references to, and the folder goes last.
struct Company {
    QTemporaryDir dir;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db;
    std::unique_ptr<core::TaskFile> taskFile;
    std::unique_ptr<core::WorkspaceTransactions> engine;
    std::unique_ptr<core::StationTransactions> transactions;
    core::BoundedStationWaiter waiter;
    receivables::ClsReg payment;

    // Throws std::runtime_error when the reference structure cannot be read or the payment is not
    // written.
    explicit Company(int n)
    {
        receivables::DeclareMatchingIndexes();
        const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct",
                                                     root + "fragments/Vestrel-system.struct" },
            &error);
        if (!s)
            throw std::runtime_error((QStringLiteral("reference structure not read: ") + error).toStdString());
        // Only these six tables are copied from the reference. Each name must exist in the
        // structure read, because the result of table() is dereferenced.
        dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "Journaux", "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), lean);
        // One transaction covers every insert; with n = 10000, the 20000 due dates and the journal
        // are committed together.
        ws.BeginTrans();
        auto rs = db->OpenRecordset("Echeance", dao::dbOpenTable);
        // Even values of i give C1 and odd values give C2, so C1 gets exactly n rows, the count
        // the benchmarks compare with kOpenDueDates. For n = 10000, i runs from 0 to 19999 and has
        // 10000 even values.
        for (int i = 0; i < 2 * n; ++i) {
            rs->AddNew();
            rs->setValue("TypeTiers", Variant("C"));
            rs->setValue("Code", Variant(i % 2 ? "C2" : "C1"));
            rs->setValue("Provapp", Variant("G"));
            rs->setValue("Refdoc", Variant(QStringLiteral("D%1").arg(i)));
            rs->setValue("Libelle", Variant(QStringLiteral("Facture %1").arg(i)));
            rs->setValue("ModeP", Variant("V"));
            rs->setValue("CodeDevise", Variant("E"));
            rs->setValue("MontantDev", Variant(*Currency::parse(QStringLiteral("75"))));
            // The day cycles from 1 to 28, so it is valid in February as well. DateP falls in
            // January and DateE on the same day of February.
            rs->setValue("DateP", Variant(vb::DateSerial(2026, 1, 1 + i % 28)));
            rs->setValue("DateE", Variant(vb::DateSerial(2026, 2, 1 + i % 28)));
            rs->Update();
        }
        // The table recordset is released before Journaux is opened and before the commit.
        rs.reset();
        // BQ1 is the only journal, and it is the one the payment names through setVJournal.
        auto journal = db->OpenRecordset("Journaux", dao::dbOpenTable);
        journal->AddNew();
        journal->setValue("Code", Variant("BQ1"));
        journal->setValue("Nom", Variant("Banque"));
        journal->setValue("Type", Variant("T"));
        journal->setValue("FlCaisse", Variant(false));
        journal->Update();
        journal.reset();
        ws.CommitTrans();

        // These are built after the commit and kept as members, so the references handed to
        // StationTransactions stay valid as long as the fixture lives.
        taskFile = std::make_unique<core::TaskFile>(dir.path(), waiter);
        engine = std::make_unique<core::WorkspaceTransactions>(ws);
        transactions = std::make_unique<core::StationTransactions>(*taskFile, *engine, waiter);
        // The global settings point at members of this object; that holds because the only
        // instance is the static one in fixture().
        core::dataAccessSettings().workspace = &ws;
        core::dataAccessSettings().waiter = &waiter;
        business::RecordServices& services = business::recordServices();
        // Assigning an empty value first drops any hook left by an earlier setup. The lambdas
        // capture this, so the object must not move.
        services = {};
        services.database = [this] { return db; };
        services.transactions = [this] { return transactions.get(); };
        // Fixed answers: no preference, every option and right granted, messages answered with 0
        // and nothing shown, two decimals, currency E, and a yield that does nothing.
        services.getPref = [](const QString&) { return QString(); };
        services.optionAccess = [](int) { return true; };
        services.rightGranted = [](int) { return true; };
        services.automationServer = [] { return true; };
        services.showMessage = [](const QString&, const QString&, const QString&) { return 0; };
        services.companyDecimals = [] { return 2; };
        services.companyCurrency = [] { return QStringLiteral("E"); };
        services.yield = [] {};
        // The receivables services are cleared before they and the windows are installed.
        receivables::receivablesServices() = {};
        receivables::InstallReceivablesServices();
        receivables::InstallReceivablesWindows();

        // A payment of C1 not matched: the window offers every open due date of C1.
        receivables::PaymentKeys keys;
        // Only typeTiers is set in the keys; code, journal, dates and amount are set on the
        // payment itself.
        keys.typeTiers = QStringLiteral("C");
        payment.SetMessage(false);
        payment.Init(0, keys);
        payment.setVCode(QStringLiteral("C1"));
        payment.setVProvApp(QStringLiteral("G"));
        payment.setVModeP(QStringLiteral("V"));
        payment.setVJournal(QStringLiteral("BQ1"));
        payment.setVDateR(Variant(vb::DateSerial(2026, 3, 1)));
        payment.setVDateE(Variant(vb::DateSerial(2026, 3, 1)));
        // One amount of 100 against due dates of 75 each.
        payment.setVMtDev(*Currency::parse(QStringLiteral("100")));
        // Only MajFailed counts as a failure here.
        if (payment.Maj() == business::MajFailed)
            throw std::runtime_error("payment not written");
    }
};

// Stays null until fixture() runs. Every benchmark dereferences it, so main hands fixture to
// fo_bench::run.
Company* company = nullptr;

void fixture()
{
    // As a function-local static it is built on the first call only; if its constructor throws,
    // the next call tries again.
    static Company c(kOpenDueDates);
    company = &c;
}

// The window opened and its grid filled, closed as soon as it shows.
void BM_SpreadingWindowOpened(benchmark::State& state)
{
    // One window is reused by every iteration.
    receivables::FrmRglPEch window;
    int rows = 0;
    for (auto _ : state) {
        // The zero-delay timer is queued before Affiche and fires once an event loop runs. It
        // records the grid's row count, or -1 when there is no session, then unloads the window to
        // end the iteration.
        QTimer::singleShot(0, &window, [&] {
            rows = window.session() ? window.session()->rowCount() : -1;
            window.Unload();
        });
        window.Affiche(nullptr, company->payment, 0);
    }
    // A missing session (-1) or any count other than C1's due dates marks the run as an error.
    if (rows != kOpenDueDates)
        state.SkipWithError(QStringLiteral("%1 rows shown of %2").arg(rows).arg(kOpenDueDates).toStdString().c_str());
    state.counters["rows"] = rows;
    // With kIsRate the value is divided by the elapsed seconds, and kInvert turns that into time
    // per row. For example, 5 iterations of 10000 rows in 2 s give 25000 rows/s, reported as 40
    // µs.
    state.counters["per_row_us"] = benchmark::Counter(double(rows) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpreadingWindowOpened)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows the window reads, read alone by its session.
void BM_SpreadingSessionLoaded(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        // A new session each iteration, so every Load reads its rows from the start.
        receivables::SpreadingSession session(company->payment);
        // A Load that fails stops the benchmark at once.
        if (!session.Load()) {
            state.SkipWithError("no row");
            return;
        }
        rows = session.rowCount();
    }
    if (rows != kOpenDueDates)
        state.SkipWithError("rows missing");
    state.counters["per_row_us"] = benchmark::Counter(double(rows) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpreadingSessionLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

// The direct figure: the same rows and columns read by SQLite's C API on its own connection.
void BM_SpreadingRowsDirect(benchmark::State& state)
{
    const QByteArray path = company->dir.filePath("Vestrel.mdb").toLocal8Bit();
    int rows = 0;
    for (auto _ : state) {
        sqlite3* h = nullptr;
        // The connection is opened inside the loop, so its opening and closing are part of the
        // measured time.
        sqlite3_open_v2(path.constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        dao::registerEngineFunctions(h); // the collation of the file's text indexes
        sqlite3_stmt* st = nullptr;
        // Nine columns, numbered 0 to 8 in the reads below.
        sqlite3_prepare_v2(h,
            "SELECT NumEch, Refdoc, Libelle, DateP, DateE, CodeDevise, MontantDev, MontantInteret, montantRglDev "
            "FROM Echeance WHERE TypeTiers = 'C' AND Code = 'C1' ORDER BY NumEch",
            -1, &st, nullptr);
        // A failed prepare leaves st null; the message is read from h before h is closed.
        if (!st) {
            state.SkipWithError(sqlite3_errmsg(h));
            sqlite3_close(h);
            return;
        }
        rows = 0;
        double sum = 0;
        // Column 0 is read as an integer and columns 1 to 5 as text. DoNotOptimize keeps these
        // reads from being dropped.
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(st, 0));
            for (int c = 1; c <= 5; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            // Per row: MontantDev plus MontantInteret minus montantRglDev.
            sum += sqlite3_column_double(st, 6) + sqlite3_column_double(st, 7) - sqlite3_column_double(st, 8);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        // The statement is finalized before close so the connection has nothing left open.
        sqlite3_finalize(st);
        sqlite3_close(h);
    }
    if (rows != kOpenDueDates)
        state.SkipWithError("rows missing");
    state.counters["per_row_us"] = benchmark::Counter(double(rows) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpreadingRowsDirect)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, which reads it, so windows open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return fo_bench::run(argc, argv, [] { fixture(); });
}
