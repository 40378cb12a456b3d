// Payments entered one by one through the payment record class, each in its own transaction and
// matched automatically against the open due dates of its customer, as the entry window does.
#include "app/users/LoginSession.h"
#include "app/users/PasswordHash.h"
#include "app/users/UserStore.h"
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

#include "BenchMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>
#include <time.h>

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
    // user: a user logged in by name, whose rights are read again from SysUtil at every check.
    // older: the file as a release before the speed indexes left it, opened again without them.
    Company(int n, int mode, bool user = false, bool older = false)
    {
        // As the program declares them at start: the company file is made with them.
        receivables::DeclareMatchingIndexes();
        const QString root = QStringLiteral(FO_SOURCE_DIR "/data/structure/");
        QString error;
        auto s = dao::StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct",
                                                     root + "fragments/Vestrel-system.struct" },
            &error);
        if (!s)
            throw std::runtime_error((QStringLiteral("reference structure not read: ") + error).toStdString());
        dao::Structure lean;
        lean.name = s->name;
        for (const char* name : { "Echeance", "Reglement", "Lien", "Journaux", "DeviseE", "Devisel" })
            lean.tables.push_back(*s->table(QLatin1String(name)));
        if (user)
            lean.tables.push_back(*s->table(QStringLiteral("SysUtil")));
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
        // The bank journal the payments name: a payment on an unknown journal is refused.
        auto journal = db->OpenRecordset("Journaux", dao::dbOpenTable);
        journal->AddNew();
        journal->setValue("Code", Variant("BQ1"));
        journal->setValue("Nom", Variant("Banque"));
        journal->setValue("Type", Variant("T"));
        journal->setValue("FlCaisse", Variant(false));
        journal->Update();
        journal.reset();
        ws.CommitTrans();
        if (older) {
            for (const char* name : { "OpenByCode", "OpenByAccount" })
                db->connection().exec(
                    QStringLiteral("DROP INDEX IF EXISTS %1.\"__fo_sx_Echeance_%2\"").arg(db->schema(), QLatin1String(name)));
            db->Close();
            db = ws.OpenDatabase(dir.filePath("Vestrel.mdb"));
        }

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
        if (user) {
            app::PasswordHash::setCost(app::PasswordHash::Cost::Minimum);
            app::UserStore(db).writeUser(QStringLiteral("ADMIN"), QStringLiteral("PW"), QString());
            app::UserStore(db).writeUser(QStringLiteral("ANNE"), QStringLiteral("PW"), QStringLiteral("/9/13/"));
            app::loginSession().user = QStringLiteral("ANNE");
            core::dataAccessSettings().companyDatabase = db;
        }
    }
    ~Company()
    {
        app::loginSession().user.clear();
        core::dataAccessSettings().companyDatabase.reset();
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

// The payments as the entry window writes them, one by one through the payment record class.
struct ProgramPayments {
    receivables::ClsReg reg;
    receivables::PaymentKeys keys;
    const Variant date { vb::DateSerial(2026, 3, 1) };
    const Currency amount = *Currency::parse(QStringLiteral("100"));
    bool matching;

    explicit ProgramPayments(int mode) : matching(mode != 0)
    {
        reg.SetMessage(false);
        keys.typeTiers = QStringLiteral("C");
        keys.flagInit = business::RecordClass::ModeNew;
    }
    // True when the payment was written, and matched whole when the mode matches.
    bool enter(int i)
    {
        reg.Init(0, keys);
        reg.setVCode(QStringLiteral("C%1").arg(i % kCustomers));
        reg.setVProvApp(QStringLiteral("G"));
        reg.setVRefDoc(QStringLiteral("D%1").arg(i));
        reg.setVModeP(QStringLiteral("V"));
        reg.setVJournal(QStringLiteral("BQ1"));
        reg.setVDateR(date);
        reg.setVDateE(date);
        reg.setVMtDev(amount);
        return reg.Maj() != business::MajFailed && (!matching || reg.vMtPointe() == amount);
    }
};

void BM_PaymentsEnteredAndMatched(benchmark::State& state)
{
    const int n = fo_bench::sized(state.range(0));
    const int mode = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Company> company;
        try {
            company = std::make_unique<Company>(n, mode);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        ProgramPayments payments(mode);
        StatementTrace trace;
        trace.attach(company->ws);
        state.ResumeTiming();
        int matched = 0;
        for (int i = 0; i < n; ++i) {
            trace.print = trace.on && i == 1;
            if (trace.print)
                std::fprintf(stderr, "The statements of one payment:\n");
            if (payments.enter(i))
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

// The floor: the rows the program writes for a matched payment (the payment, its two links, the
// two due dates' settled amounts, the payment's matched amount, with the same triggers firing)
// written straight through SQLite, one transaction per payment, with the program's journal mode
// and synchronous setting, in the same folder. Which due dates each payment settles is worked out
// before the clock starts, as the matching would pick them.
struct DirectWrites {
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* payment = nullptr;
    sqlite3_stmt* link = nullptr;
    sqlite3_stmt* settle = nullptr;
    sqlite3_stmt* matched = nullptr;

    struct Due {
        qint64 rowid = 0;
        qint32 numEch = 0;
        qint64 version = 0;
    };
    struct Document {
        Due first, second; // 60 then 40, by due date
    };
    std::vector<Document> documents;
    std::vector<int> plan; // the document each payment settles

    static void check(int rc, sqlite3* db)
    {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), db);
        return s;
    }
    static void run(sqlite3_stmt* s)
    {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s)));
    }

    DirectWrites(Company& company, int n, int mode)
    {
        // The program's settings for the company file, read from its own connection.
        sqlite3* program = company.ws.connection().handle();
        const QByteArray schema = company.db->schema().toUtf8();
        auto pragma = [&](const char* name) {
            sqlite3_stmt* s = nullptr;
            const QByteArray sql = "PRAGMA " + schema + "." + name;
            check(sqlite3_prepare_v2(program, sql.constData(), -1, &s, nullptr), program);
            sqlite3_step(s);
            const QByteArray value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
            return value;
        };
        const QByteArray journal = pragma("journal_mode"), synchronous = pragma("synchronous");
        check(sqlite3_open_v2(QFile::encodeName(company.dir.filePath("Vestrel.mdb")).constData(), &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
            db);
        dao::registerEngineFunctions(db); // the collation of the file's text indexes
        check(sqlite3_exec(db, ("PRAGMA journal_mode=" + journal + "; PRAGMA synchronous=" + synchronous).constData(),
                  nullptr, nullptr, nullptr),
            db);

        // The documents' due dates, and the order in which the matching reaches them.
        documents.resize(size_t(n));
        sqlite3_stmt* s = prepare("SELECT rowid, NumEch, \"__fo_ver\", Refdoc, MontantDev FROM Echeance WHERE Refdoc LIKE 'D%'");
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int doc = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))).mid(1).toInt();
            Due d { sqlite3_column_int64(s, 0), qint32(sqlite3_column_int(s, 1)), sqlite3_column_int64(s, 2) };
            (sqlite3_column_double(s, 4) > 50 ? documents[size_t(doc)].first : documents[size_t(doc)].second) = d;
        }
        sqlite3_finalize(s);
        plan.resize(size_t(n));
        if (mode == 2) {
            // Across all of a customer's documents: the next open one by reference, as text.
            std::vector<std::vector<int>> byCustomer(kCustomers);
            for (int i = 0; i < n; ++i)
                byCustomer[size_t(i % kCustomers)].push_back(i);
            std::vector<size_t> next(kCustomers, 0);
            for (auto& docs : byCustomer)
                std::sort(docs.begin(), docs.end(), [](int a, int b) { return QByteArray::number(a) < QByteArray::number(b); });
            for (int i = 0; i < n; ++i) {
                const size_t c = size_t(i % kCustomers);
                plan[size_t(i)] = byCustomer[c][next[c]++];
            }
        } else {
            for (int i = 0; i < n; ++i)
                plan[size_t(i)] = i;
        }

        begin = prepare("BEGIN");
        commit = prepare("COMMIT");
        payment = prepare("INSERT INTO \"Reglement\" (\"TypeTiers\", \"Code\", \"Compte\", \"Provapp\", \"provFic\", "
                          "\"NumGest\", \"NumEcr\", \"Refdoc\", \"DateR\", \"DateE\", \"DateA\", \"ModeP\", \"Journal\", "
                          "\"CodeDevise\", \"MontantDev\", \"montantpointe\", \"Cheque\", \"Refbancaire\", \"Domi\", \"Rib1\", "
                          "\"Rib2\", \"Rib3\", \"Rib4\", \"HsPlace\", \"Accept\", \"Numremise\", \"TypeRemise\", \"FlAvoir\", "
                          "\"flrembourse\", \"FlAcompte\", \"FlImpaye\", \"FlTransfert\", \"fltransfertannexe\", "
                          "\"fltransedition\", \"flpurge\", \"flProvCaisse\", \"flrg\", \"FlLien\", \"Libelle\", \"note\", "
                          "\"datedermodif\") VALUES ('C', ?1, '', 'G', '', '', 0, ?2, ?3, ?3, ?3, 'V', 'BQ1', 'E', 100.0, 0.0, "
                          "'', '', '', '', '', '', '', 'S', '', 0, '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '', ?4)");
        link = prepare("INSERT INTO \"Lien\" (\"NumRgl\", \"NumEch\", \"MontantRgl\", \"MontantECh\") VALUES (?1, ?2, ?3, ?3)");
        settle = prepare("UPDATE \"Echeance\" SET \"montantRglDev\" = ?1, \"__fo_ver\" = \"__fo_ver\" + 1 "
                         "WHERE rowid = ?2 AND \"__fo_ver\" = ?3");
        matched = prepare("UPDATE \"Reglement\" SET \"montantpointe\" = 100.0, \"flrg\" = 0, \"__fo_ver\" = \"__fo_ver\" + 1 "
                          "WHERE rowid = ?1 AND \"__fo_ver\" = ?2");
    }
    ~DirectWrites()
    {
        for (sqlite3_stmt* s : { begin, commit, payment, link, settle, matched })
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }

    // Kept out of line: instruction counts can be taken of this loop alone.
    [[gnu::noinline]] void enter(int i, double date, double now)
    {
        Document& doc = documents[size_t(plan[size_t(i)])];
        run(begin);
        const QByteArray code = "C" + QByteArray::number(i % kCustomers), ref = "D" + QByteArray::number(i);
        sqlite3_bind_text(payment, 1, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_text(payment, 2, ref.constData(), int(ref.size()), SQLITE_STATIC);
        sqlite3_bind_double(payment, 3, date);
        sqlite3_bind_double(payment, 4, now);
        run(payment);
        // The counter trigger numbers the payment and raises its version, as in the program.
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        const qint64 numRgl = rowid;
        for (Due* due : { &doc.first, &doc.second }) {
            const double amount = due == &doc.first ? 60.0 : 40.0;
            sqlite3_bind_int64(link, 1, numRgl);
            sqlite3_bind_int(link, 2, due->numEch);
            sqlite3_bind_double(link, 3, amount);
            run(link);
            sqlite3_bind_double(settle, 1, amount);
            sqlite3_bind_int64(settle, 2, due->rowid);
            sqlite3_bind_int64(settle, 3, due->version);
            run(settle);
            if (sqlite3_changes(db) != 1)
                throw std::runtime_error("due date not settled");
            ++due->version;
        }
        sqlite3_bind_int64(matched, 1, rowid);
        sqlite3_bind_int64(matched, 2, 1);
        run(matched);
        run(commit);
    }
};

void BM_DirectWritesFloor(benchmark::State& state)
{
    const int n = fo_bench::sized(state.range(0));
    const int mode = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Company> company;
        std::unique_ptr<DirectWrites> floor;
        try {
            company = std::make_unique<Company>(n, mode);
            floor = std::make_unique<DirectWrites>(*company, n, mode);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        StatementTrace trace;
        if (trace.on)
            sqlite3_trace_v2(floor->db, SQLITE_TRACE_STMT, &StatementTrace::traced, &trace);
        const double date = vb::DateSerial(2026, 3, 1).serial();
        const double now = vb::Now().serial();
        state.ResumeTiming();
        try {
            for (int i = 0; i < n; ++i) {
                trace.print = trace.on && i == 1;
                floor->enter(i, date, now);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        state.PauseTiming();
        trace.print = false;
        trace.report(n);
        floor.reset();
        company.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A company made by a release before the speed indexes, opened as the program opens it: its
// loading builds the missing indexes once (index_build_s, not timed), then the payments are
// matched across the customer's documents. ms_per_payment stays flat from 1,000 to 100,000
// payments; without the build it grows with the company.
void BM_OlderCompanyOpenedAndMatched(benchmark::State& state)
{
    const int n = fo_bench::sized(state.range(0));
    const bool build = state.range(1) != 0;
    constexpr int mode = 2;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Company> company;
        try {
            company = std::make_unique<Company>(n, mode, false, true);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        if (build && company->db->buildMissingSpeedIndexes() != dao::Database::SpeedBuild::Built) {
            state.SkipWithError("the indexes were not built");
            break;
        }
        state.counters["index_build_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ProgramPayments payments(mode);
        state.ResumeTiming();
        const auto entered = std::chrono::steady_clock::now();
        int matched = 0;
        for (int i = 0; i < n; ++i)
            if (payments.enter(i))
                ++matched;
        state.counters["ms_per_payment"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - entered).count() / n;
        state.PauseTiming();
        if (matched != n)
            state.SkipWithError("a payment was not matched");
        company.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Seconds of CPU of the process and of the wall clock since the start.
struct Stopwatch {
    timespec cpu0 {}, wall0 {};
    rusage usage0 {};
    Stopwatch()
    {
        getrusage(RUSAGE_SELF, &usage0);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        clock_gettime(CLOCK_MONOTONIC, &wall0);
    }
    static double since(clockid_t clock, const timespec& t0)
    {
        timespec t {};
        clock_gettime(clock, &t);
        return double(t.tv_sec - t0.tv_sec) + double(t.tv_nsec - t0.tv_nsec) / 1e9;
    }
    double cpu() const { return since(CLOCK_PROCESS_CPUTIME_ID, cpu0); }
    double wall() const { return since(CLOCK_MONOTONIC, wall0); }
    // The part of the CPU spent in the kernel (file calls, flushes).
    double system() const
    {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_stime.tv_sec - usage0.ru_stime.tv_sec) + double(u.ru_stime.tv_usec - usage0.ru_stime.tv_usec) / 1e6;
    }
};

// The program and the floor in turns of a few hundred payments, each on its own copy of the
// company: what else runs on the machine weighs on both alike, so their ratio holds from run to
// run where two runs one after the other moved by up to 40 %.
void BM_ProgramAgainstFloor(benchmark::State& state)
{
    const int n = fo_bench::sized(state.range(0));
    const int mode = int(state.range(1));
    const bool user = state.range(2) != 0;
    constexpr int kTurn = 250;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Company> floorCompany, company;
        std::unique_ptr<DirectWrites> floor;
        try {
            floorCompany = std::make_unique<Company>(n, mode);
            floor = std::make_unique<DirectWrites>(*floorCompany, n, mode);
            // Made last: the program's services are this company's.
            company = std::make_unique<Company>(n, mode, user);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        ProgramPayments payments(mode);
        const double date = vb::DateSerial(2026, 3, 1).serial();
        const double now = vb::Now().serial();
        double programCpu = 0, programWall = 0, programSystem = 0, floorCpu = 0, floorWall = 0, floorSystem = 0;
        int matched = 0;
        state.ResumeTiming();
        try {
            for (int start = 0; start < n; start += kTurn) {
                const int end = std::min(n, start + kTurn);
                const Stopwatch program;
                for (int i = start; i < end; ++i)
                    if (payments.enter(i))
                        ++matched;
                programSystem += program.system();
                programCpu += program.cpu();
                programWall += program.wall();
                const Stopwatch direct;
                for (int i = start; i < end; ++i)
                    floor->enter(i, date, now);
                floorSystem += direct.system();
                floorCpu += direct.cpu();
                floorWall += direct.wall();
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        state.PauseTiming();
        if (matched != n)
            state.SkipWithError("a payment was not matched");
        state.counters["program_cpu_s"] = programCpu;
        state.counters["floor_cpu_s"] = floorCpu;
        state.counters["cpu_ratio"] = floorCpu > 0 ? programCpu / floorCpu : 0;
        state.counters["program_sys_s"] = programSystem;
        state.counters["floor_sys_s"] = floorSystem;
        state.counters["program_wall_s"] = programWall;
        state.counters["floor_wall_s"] = floorWall;
        state.counters["wall_ratio"] = floorWall > 0 ? programWall / floorWall : 0;
        company.reset();
        floor.reset();
        floorCompany.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

// Second argument: 1 matched within the document, 2 across the customer's documents, 0 the same
// writes without matching. Each matched case runs beside its floor.
BENCHMARK(BM_PaymentsEnteredAndMatched)->Args({ 10000, 1 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectWritesFloor)->Args({ 10000, 1 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaymentsEnteredAndMatched)->Args({ 100000, 1 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectWritesFloor)->Args({ 100000, 1 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaymentsEnteredAndMatched)->Args({ 10000, 2 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectWritesFloor)->Args({ 10000, 2 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaymentsEnteredAndMatched)->Args({ 100000, 2 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectWritesFloor)->Args({ 100000, 2 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaymentsEnteredAndMatched)->Args({ 10000, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);
// Third argument: 1 with a user logged in by name (the rights read from the users table at each
// check), 0 without.
BENCHMARK(BM_ProgramAgainstFloor)->Args({ 10000, 1, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramAgainstFloor)->Args({ 10000, 1, 1 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramAgainstFloor)->Args({ 10000, 2, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramAgainstFloor)->Args({ 100000, 1, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramAgainstFloor)->Args({ 100000, 2, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);

// Second argument: 1 the loading builds the missing indexes, 0 it does not (as before).
BENCHMARK(BM_OlderCompanyOpenedAndMatched)->Args({ 1000, 1 })->Args({ 10000, 1 })->Args({ 30000, 1 })->Args({ 100000, 1 })
    ->Args({ 1000, 0 })->Args({ 10000, 0 })->Args({ 30000, 0 })->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return fo_bench::run(argc, argv);
}
