// Payments entered one by one through the payment record class, each in its own transaction and
// matched automatically against the open due dates of its customer, as the entry window does.
#include "business/RecordServices.h"
#include "core/data/DataAccess.h"
#include "core/stations/StationTransactions.h"
#include "core/stations/StationWaiter.h"
#include "core/stations/TaskFile.h"
#include "core/stations/WorkspaceTransactions.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"
#include "platform/vb/DateTime.h"
#include "receivables/ClsReg.h"
#include "receivables/PointageAuto.h"
#include "receivables/ReceivablesRules.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <memory>
#include <stdexcept>

using namespace fo;
using vb::Currency;
using vb::Variant;

namespace {

constexpr int kCustomers = 200;

// A company of n documents: each has two open due dates (60 and 40) that one payment of 100
// settles, and its customer holds three more open due dates of other documents (five per payment).
struct Company {
    QTemporaryDir dir;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db;
    std::unique_ptr<core::TaskFile> taskFile;
    std::unique_ptr<core::WorkspaceTransactions> engine;
    std::unique_ptr<core::StationTransactions> transactions;
    core::BoundedStationWaiter waiter;

    // mode: 0 no matching, 1 matched within the named document, 2 across all of the customer's
    // documents ("POINTOPT" = "T").
    Company(int n, int mode)
    {
        const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = dao::StructureReader::readFiles(
            { root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" }, &error);
        if (!s)
            throw std::runtime_error((QStringLiteral("reference structure not read: ") + error).toStdString());
        dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "Journaux", "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), lean);
        ws.BeginTrans();
        auto rs = db->OpenRecordset("Echeance", dao::dbOpenTable);
        auto add = [&](int customer, const QString& doc, const char* amount, int day) {
            rs->AddNew();
            rs->setValue("TypeTiers", Variant("C"));
            rs->setValue("Code", Variant(QStringLiteral("C%1").arg(customer)));
            rs->setValue("Provapp", Variant("G"));
            rs->setValue("Refdoc", Variant(doc));
            rs->setValue("ModeP", Variant("V"));
            rs->setValue("CodeDevise", Variant("E"));
            rs->setValue("MontantDev", Variant(*Currency::parse(QString::fromLatin1(amount))));
            rs->setValue("DateE", Variant(vb::DateSerial(2026, 1, day)));
            rs->Update();
        };
        for (int i = 0; i < n; ++i) {
            const int customer = i % kCustomers;
            add(customer, QStringLiteral("D%1").arg(i), "60", 10);
            add(customer, QStringLiteral("D%1").arg(i), "40", 20);
            for (int k = 0; k < 3; ++k)
                add(customer, QStringLiteral("X%1-%2").arg(i).arg(k), "75", 5 + k);
        }
        rs.reset();
        ws.CommitTrans();

        taskFile = std::make_unique<core::TaskFile>(dir.path(), waiter);
        engine = std::make_unique<core::WorkspaceTransactions>(ws);
        transactions = std::make_unique<core::StationTransactions>(*taskFile, *engine, waiter);
        core::dataAccessSettings().workspace = &ws;
        core::dataAccessSettings().waiter = &waiter;
        business::RecordServices& services = business::recordServices();
        services = {};
        services.database = [this] { return db; };
        services.transactions = [this] { return transactions.get(); };
        services.getPref = [mode](const QString& id) {
            if (id == QLatin1String("POINT") && mode != 0)
                return QStringLiteral("A");
            if (id == QLatin1String("POINTOPT") && mode == 2)
                return QStringLiteral("T");
            return QString();
        };
        services.optionAccess = [](int) { return true; };
        services.automationServer = [] { return true; };
        services.showMessage = [](const QString&, const QString&, const QString&) { return 0; };
        services.yield = [] {};
        receivables::receivablesServices() = {};
        receivables::InstallReceivablesServices();
    }
    ~Company()
    {
        business::recordServices() = {};
        core::dataAccessSettings().workspace = nullptr;
        core::dataAccessSettings().waiter = nullptr;
    }
};

// FO_BENCH_TRACE=1 counts the statements the payments run (triggers' own not counted apart) and
// prints those of one payment, to see where the work goes; the timings are then meaningless.
struct StatementTrace {
    bool on = qEnvironmentVariableIsSet("FO_BENCH_TRACE");
    long long count = 0;
    bool print = false;

    static int traced(unsigned, void* self, void* stmt, void* text)
    {
        auto* t = static_cast<StatementTrace*>(self);
        const char* sql = static_cast<const char*>(text);
        if (sql && sql[0] == '-' && sql[1] == '-')
            return 0; // a trigger's program, inside the statement that fired it
        ++t->count;
        if (t->print) {
            char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
            std::fprintf(stderr, "  %s\n", expanded ? expanded : sql);
            sqlite3_free(expanded);
        }
        return 0;
    }
    void attach(dao::Workspace& ws)
    {
        if (on)
            sqlite3_trace_v2(ws.connection().handle(), SQLITE_TRACE_STMT, &StatementTrace::traced, this);
    }
    void report(int payments)
    {
        if (on)
            std::fprintf(stderr, "%lld statements for %d payments: %.1f a payment\n", count, payments, double(count) / payments);
    }
};

void BM_PaymentsEnteredAndMatched(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int mode = int(state.range(1));
    const bool matching = mode != 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Company> company;
        try {
            company = std::make_unique<Company>(n, mode);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        receivables::ClsReg reg;
        reg.SetMessage(false);
        receivables::PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        keys.flagInit = business::RecordClass::ModeNew;
        const Variant date(vb::DateSerial(2026, 3, 1));
        const Currency amount = *Currency::parse(QStringLiteral("100"));
        StatementTrace trace;
        trace.attach(company->ws);
        state.ResumeTiming();
        int matched = 0;
        for (int i = 0; i < n; ++i) {
            trace.print = trace.on && i == 1;
            if (trace.print)
                std::fprintf(stderr, "The statements of one payment:\n");
            reg.Init(0, keys);
            reg.setVCode(QStringLiteral("C%1").arg(i % kCustomers));
            reg.setVProvApp(QStringLiteral("G"));
            reg.setVRefDoc(QStringLiteral("D%1").arg(i));
            reg.setVModeP(QStringLiteral("V"));
            reg.setVJournal(QStringLiteral("BQ1"));
            reg.setVDateR(date);
            reg.setVDateE(date);
            reg.setVMtDev(amount);
            if (reg.Maj() != business::MajFailed && (!matching || reg.vMtPointe() == amount))
                ++matched;
        }
        state.PauseTiming();
        trace.print = false;
        trace.report(n);
        if (matched != n)
            state.SkipWithError("a payment was not matched");
        company.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Second argument: 1 matched within the document, 2 across the customer's documents, 0 the same
// writes without matching.
BENCHMARK(BM_PaymentsEnteredAndMatched)
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 10000, 2 })
    ->Args({ 100000, 2 })
    ->Args({ 10000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
