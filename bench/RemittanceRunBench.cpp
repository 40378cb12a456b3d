// A remittance of every bill of a company, run by the remittance itself (each payment read again,
// stamped and written to the bank file in one transaction), at 1,000, 10,000 and 100,000 bills:
// its cost per bill, which should not grow with the company.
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
#include "receivables/LinkedBalancePosting.h"
#include "receivables/ReceivablesRules.h"
#include "remittance/RemittanceRun.h"

#include "../tests/support/QueryPlans.h"
#include "BenchMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <stdexcept>

using namespace fo;

namespace {

// FO_BENCH_TRACE=1: each statement of the run with its count and time, to see what grows.
struct StatementProfile {
    // The connection whose statements are profiled: the trace is installed on it by the
    // constructor and removed by the destructor, so the handle must stay open for as long as the
    // profile lives.
    sqlite3* db;
    // Keyed by the first 110 characters of each statement's text, so statements that agree that
    // far share one entry; the pair holds the number of runs and their total time in nanoseconds.
    std::map<std::string, std::pair<long, long long>> byText;
    // With SQLITE_TRACE_PROFILE, SQLite calls traced once each time a statement finishes, passing
    // this object back as the context.
    explicit StatementProfile(sqlite3* h) : db(h) { sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &traced, this); }
    // A zero mask and a null callback uninstall the trace, so no callback can reach this object
    // after it is destroyed.
    ~StatementProfile() { sqlite3_trace_v2(db, 0, nullptr, nullptr); }
    // For a profile event SQLite passes the statement as the third argument and a pointer to its
    // elapsed nanoseconds as the fourth; the event code is not checked because only profile events
    // were asked for.
    static int traced(unsigned, void* self, void* stmt, void* ns)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        // A statement with no text is counted under the empty key.
        auto& e = static_cast<StatementProfile*>(self)->byText[sql ? std::string(sql).substr(0, 110) : std::string()];
        ++e.first;
        e.second += *static_cast<sqlite3_int64*>(ns);
        // The trace callback's return value is ignored by SQLite, and 0 is the expected value.
        return 0;
    }
    void print() const
    {
        // The std::map prints in the lexical order of the statement text; the time shown is the
        // mean in microseconds, so 3 runs totalling 4,500,000 ns print 1500.00.
        for (const auto& [sql, e] : byText)
            std::fprintf(stderr, "%8ld runs %9.2f us each  %s\n", e.first, e.second / 1000.0 / e.first, sql.c_str());
    }
};

// Accepts every linked-balance entry without posting it and reports success, so the run posts
// nothing outside the receivables tables.
class NoPosting final : public receivables::LinkedBalancePosting {
public:
    bool AddToLinkedBalance(const receivables::LinkedBalanceEntry&) override { return true; }
};

// A company of n LCR bills of 500 customers on BQ1, none remitted.
struct Company {
    // dir holds the database and the task file, and medium is the folder the bank file is written
    // to; both are deleted with the Company.
    QTemporaryDir dir, medium;
    dao::Workspace ws;
    std::shared_ptr<dao::Database> db;
    // Shared by the task file and the station transactions, and installed in the global data
    // access settings.
    core::BoundedStationWaiter waiter;
    std::unique_ptr<core::TaskFile> taskFile;
    std::unique_ptr<core::WorkspaceTransactions> engine;
    // Declared after taskFile and engine because it takes references to both; members are
    // destroyed in reverse order, so it goes first.
    std::unique_ptr<core::StationTransactions> transactions;
    // Registered globally in the constructor and unregistered in the destructor, before this
    // member is destroyed.
    NoPosting posting;
    int n;

    explicit Company(int bills) : n(bills)
    {
        const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        // A null result means the structure could not be read, and error then says why.
        auto s = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" }, &error);
        if (!s)
            throw std::runtime_error(error.toStdString());
        dao::Structure lean;
        lean.name = s->name;
        // Only these seven tables are built; table() is dereferenced without a check, so each name
        // must exist in the structure.
        for (const char* name : { "Echeance", "Reglement", "Lien", "ecartescompte", "Journaux", "Remise", "PieceBillet" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        db = dao::StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), lean);
        // The single bank journal BQ1 that the payments and the request name, marked as not a cash
        // journal.
        auto journal = db->OpenRecordset(QStringLiteral("Journaux"), dao::dbOpenTable);
        journal->AddNew();
        journal->setValue(QStringLiteral("Code"), vb::Variant("BQ1"));
        journal->setValue(QStringLiteral("Nom"), vb::Variant("Banque du Centre"));
        journal->setValue(QStringLiteral("FlCaisse"), vb::Variant(false));
        journal->Update();
        // The recordset is released before the services and transactions that will use the
        // database are set up.
        journal.reset();
        taskFile = std::make_unique<core::TaskFile>(dir.path(), waiter);
        engine = std::make_unique<core::WorkspaceTransactions>(ws);
        transactions = std::make_unique<core::StationTransactions>(*taskFile, *engine, waiter);
        core::dataAccessSettings().workspace = &ws;
        core::dataAccessSettings().waiter = &waiter;
        business::RecordServices& services = business::recordServices();
        // Every hook is cleared before the needed ones are set: no preferences, every option and
        // right granted, messages answered 0 and a yield that does nothing, so the run never waits
        // on a window.
        services = {};
        services.database = [this] { return db; };
        services.transactions = [this] { return transactions.get(); };
        services.getPref = [](const QString&) { return QString(); };
        services.putPref = [](const QString&, const QString&) {};
        services.optionAccess = [](int) { return true; };
        services.rightGranted = [](int) { return true; };
        services.automationServer = [] { return false; };
        services.showMessage = [](const QString&, const QString&, const QString&) { return 0; };
        services.yield = [] {};
        receivables::receivablesServices() = {};
        receivables::setLinkedBalancePosting(&posting);
        // The first bill written by the payment record class, as the program writes it; the others
        // its copies.
        receivables::ClsReg bill;
        bill.SetMessage(false);
        receivables::PaymentKeys keys;
        keys.typeTiers = QStringLiteral("C");
        bill.Init(0, keys);
        bill.setVCode(QStringLiteral("C0"));
        bill.setVModeP(QStringLiteral("L"));
        bill.setVJournal(QStringLiteral("BQ1"));
        bill.setVCodeDev(QStringLiteral("E"));
        bill.setVMtDev(vb::Currency::fromUnits(100));
        bill.setVDateR(vb::Variant(vb::DateSerial(2026, 3, 1)));
        bill.setVDateE(vb::Variant(vb::DateSerial(2026, 4, 30)));
        // The four parts concatenate to 30002004500000123456731, the same 23 characters as the rib
        // of each request line.
        bill.setVRib(1, QStringLiteral("30002"));
        bill.setVRib(2, QStringLiteral("00450"));
        bill.setVRib(3, QStringLiteral("00001234567"));
        bill.setVRib(4, QStringLiteral("31"));
        // The payment must be numbered 1, because the copies are taken from row 1 and each request
        // line names a bill by its number k from 1 to n.
        if (bill.Maj() == business::MajFailed || bill.vNumRgl() != 1)
            throw std::runtime_error(("first bill not written: " + bill.Erreur()).toStdString());
        // n - 1 copies of row 1, with Code computed by the SQL expression printf('C%d', i % 500),
        // which cycles over 500 customer codes; an empty result means success.
        const QString copied = fotest::AddCopies(db->connection().handle(), "Reglement", "NumRgl", 1, n - 1, { "Code" },
            { "printf('C%d', i % 500)" });
        if (!copied.isEmpty())
            throw std::runtime_error(copied.toStdString());
        // Called after rows were added through the raw connection handle and before the run reads
        // them.
        db->refresh();

    }
    // Undoes the global registrations while the members they point to still exist.
    ~Company()
    {
        receivables::setLinkedBalancePosting(nullptr);
        business::recordServices() = {};
        core::dataAccessSettings().workspace = nullptr;
        core::dataAccessSettings().waiter = nullptr;
    }

    // One line per bill with the same amount, dates and rib as the written payments, at proposed
    // remittance number 1; the bank file goes to the medium folder.
    remittance::RemittanceRequest request() const
    {
        remittance::RemittanceRequest r;
        r.proposedNumber = 1;
        r.modeP = QStringLiteral("L");
        r.typeRem = QStringLiteral("E");
        r.bank = QStringLiteral("BQ1");
        r.currency = QStringLiteral("E");
        r.remittanceDate = vb::DateSerial(2026, 3, 13);
        r.fileKind = remittance::BankFileKind::CfonbBills;
        r.file.bankCode = QStringLiteral("30004");
        r.file.branchCode = QStringLiteral("00123");
        r.file.account = QStringLiteral("12345678901");
        r.file.issuer = QStringLiteral("123456");
        r.file.companyName = QStringLiteral("Martin");
        r.folder = medium.path();
        for (int k = 1; k <= n; ++k) {
            remittance::RemittanceLine l;
            l.numRgl = k;
            l.nom = QStringLiteral("Client %1").arg(k % 500);
            l.rib = QStringLiteral("30002004500000123456731");
            l.acp = QStringLiteral("O");
            l.ref = QString::number(k);
            l.amount = vb::Currency::fromUnits(100);
            l.dateE = vb::DateSerial(2026, 4, 30);
            l.dateR = vb::DateSerial(2026, 3, 1);
            r.lines.push_back(l);
        }
        return r;
    }
};

void BM_RemittanceOfEveryBill(benchmark::State& state)
{
    // The size is taken through fo_bench::sized, so the number of bills can differ from the
    // argument.
    const int bills = fo_bench::sized(state.range(0));
    for (auto _ : state) {
        // Building the company and its request is kept out of the measured time: only
        // RunRemittance is timed.
        state.PauseTiming();
        auto company = std::make_unique<Company>(bills);
        const remittance::RemittanceRequest request = company->request();
        std::unique_ptr<StatementProfile> trace;
        if (qEnvironmentVariableIsSet("FO_BENCH_TRACE"))
            trace = std::make_unique<StatementProfile>(company->db->connection().handle());
        state.ResumeTiming();
        const remittance::RemittanceOutcome out = remittance::RunRemittance(request);
        state.PauseTiming();
        if (trace)
            trace->print();
        // Every bill must have been stamped; otherwise the size is reported as an error and its
        // loop stops.
        if (!out.done || int(out.stamped.size()) != bills) {
            state.SkipWithError(("remittance not done: " + out.message.toStdString()).c_str());
            break;
        }
        // The company is destroyed while timing is paused, so its teardown is not counted.
        company.reset();
        state.ResumeTiming();
    }
    state.counters["bills"] = bills;
    // A rate counter divides its value by the elapsed seconds and kInvert turns that around,
    // giving seconds per bill: 100,000 bills in 20 s show 200 microseconds.
    state.counters["per_bill_us"]
        = benchmark::Counter(double(bills) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Each size runs once, since every iteration builds a whole company.
BENCHMARK(BM_RemittanceOfEveryBill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return fo_bench::run(argc, argv);
}
