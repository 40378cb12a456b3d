// The program's start-up on a company of 1,000,000 payments, from the command line to the main
// window working with nothing of the opening left to do, beside the same for an empty Qt window
// (bench/reference/EmptyQtWindow.cpp). Runs alternate the two; each reports on standard error
// when main() was entered and when it was ready, on the monotonic clock this process reads too.
// Run from the build folder: build/bench/StartupBench.
#include "app/users/UserStore.h"
#include "business/LookupLists.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include "BenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const int kPayments = fo_bench::sized(1000000);

long long monotonicNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

QString buildDir() { return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath(); }

struct Fixture {
    QTemporaryDir dir;
    QString data, machine;

    // FO_STARTUP_FOLDER keeps the company in that folder, made at the first run, for other
    // measures of the same start (callgrind, perf) and for the next runs.
    Fixture()
    {
        const QString kept = qEnvironmentVariable("FO_STARTUP_FOLDER");
        const QString root = kept.isEmpty() ? dir.path() : kept;
        data = root + QStringLiteral("/data");
        machine = root + QStringLiteral("/poste");
        if (!kept.isEmpty() && QFileInfo::exists(data + QStringLiteral("/DEMO/Vestrel.mdb")))
            return;
        const int made = QProcess::execute(buildDir() + QStringLiteral("/tools/mkdata/fondral-mkdata"),
            { QStringLiteral("--demo"), QStringLiteral("--machine"), machine, QStringLiteral("DEMO"), data });
        if (made != 0)
            throw std::runtime_error("fondral-mkdata failed");
        // The tip of the day waits for the user: the program starts as for one who turned it off.
        QFile::remove(data + QStringLiteral("/Astuces.dat"));
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(data + QStringLiteral("/DEMO/Vestrel.mdb"));
        db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO %2 (TypeTiers, Code, DateR, ModeP, MontantDev, MontantSolde, Libelle) "
                           "SELECT 'C', 'T' || (i % 5000), 45000 + (i % 700), 'C', (i % 100000) / 100.0, "
                           "(i % 100000) / 100.0, 'Règlement ' || i FROM n")
                .arg(kPayments)
                .arg(db->sqlTable(QStringLiteral("Reglement")).qualified()));
        // Each payment with the figure the program keeps as it writes one (in euros, its amount).
        // As the reorganisation leaves a large company: with its speed indexes, the lists' too.
        fo::business::DeclareListIndexes();
        db->ensureSpeedIndexes();
        db->Close();
        ws.Close();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Run {
    double toMainMs = 0;
    double toReadyMs = 0;
    // From the ready mark, where the program closes its main window, to its end as waitpid sees it
    // (its company unloaded and its last window gone on the way).
    double readyToEndMs = 0;
};

// Starts the program, reads its two marks, waits for its end.
Run startOnce(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> args { QFile::encodeName(program) };
    for (const QString& a : arguments)
        args.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    const long long started = monotonicNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFd[1]);
    QByteArray err;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        err.append(buf, n);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const long long ended = monotonicNs();
    long long mainNs = 0, readyNs = 0;
    for (const QByteArray& line : err.split('\n')) {
        if (line.startsWith("main "))
            mainNs = line.mid(5).toLongLong();
        else if (line.startsWith("ready "))
            readyNs = line.mid(6).toLongLong();
    }
    if (!mainNs || !readyNs)
        throw std::runtime_error(("no marks from " + program.toStdString() + ":\n" + err.toStdString()).c_str());
    return { (mainNs - started) / 1e6, (readyNs - started) / 1e6, (ended - readyNs) / 1e6 };
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartupAgainstEmptyQtWindow(benchmark::State& state)
{
    Fixture& f = fixture();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FO_END_WHEN_READY", "1");
    qputenv("FO_MACHINE_DIR", QFile::encodeName(f.machine));
    // FO_STARTUP_PROGRAM: another build of the program against the same reference and company.
    const QString program = qEnvironmentVariableIsEmpty("FO_STARTUP_PROGRAM")
        ? buildDir() + QStringLiteral("/src/fondral")
        : qEnvironmentVariable("FO_STARTUP_PROGRAM");
    const QString reference = buildDir() + QStringLiteral("/bench/reference/EmptyQtWindow");
    const QStringList arguments { QStringLiteral("/CH:") + f.data };
    startOnce(program, arguments); // files in the page cache for both
    startOnce(reference, {});
    std::vector<double> ratios, toMain, toReady, refMain, refReady, toEnd;
    for (auto _ : state) {
        const Run ref = startOnce(reference, {});
        const Run run = startOnce(program, arguments);
        state.SetIterationTime(run.toReadyMs / 1000);
        toMain.push_back(run.toMainMs);
        toReady.push_back(run.toReadyMs);
        toEnd.push_back(run.readyToEndMs);
        refMain.push_back(ref.toMainMs);
        refReady.push_back(ref.toReadyMs);
        ratios.push_back(run.toReadyMs / ref.toReadyMs);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["to_main_ms"] = median(toMain);
    state.counters["ready_ms"] = median(toReady);
    state.counters["ready_to_end_ms"] = median(toEnd);
    state.counters["ready_to_end_max_ms"] = *std::max_element(toEnd.begin(), toEnd.end());
    state.counters["ref_main_ms"] = median(refMain);
    state.counters["ref_ready_ms"] = median(refReady);
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_med"] = median(ratios);
    state.counters["ratio_max"] = ratios.back();
    std::fprintf(stderr, "ready: %.0f to %.0f ms (main() entered after %.0f ms median); empty Qt window %.0f ms; "
                         "ratio %.2f / %.2f / %.2f\n",
        *std::min_element(toReady.begin(), toReady.end()), *std::max_element(toReady.begin(), toReady.end()),
        median(toMain), median(refReady), ratios.front(), median(ratios), ratios.back());
}
BENCHMARK(BM_StartupAgainstEmptyQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The statement the list of that code runs, as SQLite is handed it on the company file alone.
QString listStatement(const QString& file, const QString& code)
{
    fo::dao::Workspace ws;
    auto db = ws.OpenDatabase(file);
    QStringList seen;
    sqlite3_trace_v2(
        db->connection().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* out, void*, void* x) {
            static_cast<QStringList*>(out)->append(QString::fromUtf8(static_cast<const char*>(x)));
            return 0;
        },
        &seen);
    // The list's text with the condition the list window adds for the customers' payments; a
    // snapshot runs it without the key and version a dynaset adds to it.
    QString text = fo::business::ListQuerySql(code);
    text.insert(text.indexOf(QLatin1String(" ORDER BY"), 0, Qt::CaseInsensitive), QStringLiteral(" WHERE (Reglement.Typetiers ='C')"));
    db->OpenRecordset(text, fo::dao::dbOpenSnapshot);
    sqlite3_trace_v2(db->connection().handle(), 0, nullptr, nullptr);
    const QString schema = db->schema();
    db->Close();
    ws.Close();
    for (QString sql : seen)
        if (sql.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
            sql.replace(QRegularExpression(QStringLiteral("\"?\\b%1\\b\"?\\.").arg(QRegularExpression::escape(schema))), QStringLiteral("main."));
            sql.replace(QRegularExpression(QStringLiteral("\\s+LIMIT\\s+\\d+\\s*$")), QString());
            return sql;
        }
    throw std::runtime_error(("no statement for the list " + code).toStdString());
}

// From the command line to the customers' payments list (the one the menu opens, in its default
// order) painted with its first screen, against a Qt main window that opens the same file with
// SQLite, runs the list's statement and paints its first 40 rows: /0 reading those rows only,
// /1 reading every row of the list (the work a start that reads the whole list does).
void BM_StartupToFirstList(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString code = QStringLiteral("LRGLC");
    const QString file = f.data + QStringLiteral("/DEMO/Vestrel.mdb");
    const QString sql = listStatement(file, code);
    std::fprintf(stderr, "reference statement: %s\n", qPrintable(sql));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FO_END_WHEN_READY", "1");
    qputenv("FO_FIRST_LIST", code.toLatin1());
    qputenv("FO_MACHINE_DIR", QFile::encodeName(f.machine));
    const QString program = qEnvironmentVariableIsEmpty("FO_STARTUP_PROGRAM")
        ? buildDir() + QStringLiteral("/src/fondral")
        : qEnvironmentVariable("FO_STARTUP_PROGRAM");
    const QString reference = buildDir() + QStringLiteral("/bench/reference/FirstListQtWindow");
    const QStringList arguments { QStringLiteral("/CH:") + f.data };
    QStringList referenceArguments { file, sql };
    if (state.range(0) == 1)
        referenceArguments << QStringLiteral("all");
    startOnce(program, arguments); // files in the page cache for both, the view rows written
    startOnce(reference, referenceArguments);
    std::vector<double> ratios, toReady, refReady;
    for (auto _ : state) {
        const Run ref = startOnce(reference, referenceArguments);
        const Run run = startOnce(program, arguments);
        state.SetIterationTime(run.toReadyMs / 1000);
        toReady.push_back(run.toReadyMs);
        refReady.push_back(ref.toReadyMs);
        ratios.push_back(run.toReadyMs / ref.toReadyMs);
    }
    qunsetenv("FO_FIRST_LIST");
    std::sort(ratios.begin(), ratios.end());
    state.counters["ready_ms"] = median(toReady);
    state.counters["ref_ready_ms"] = median(refReady);
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_med"] = median(ratios);
    state.counters["ratio_max"] = ratios.back();
    std::fprintf(stderr, "first list %s: %.0f to %.0f ms (median %.0f); reference %.0f ms; ratio %.2f / %.2f / %.2f\n",
        state.range(0) == 1 ? "(reference reads the whole list)" : "(reference reads 40 rows)",
        *std::min_element(toReady.begin(), toReady.end()), *std::max_element(toReady.begin(), toReady.end()),
        median(toReady), median(refReady), ratios.front(), median(ratios), ratios.back());
}
BENCHMARK(BM_StartupToFirstList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The end of the program in the demo company protected by a user, logged in from the command line:
// from the ready mark, where the main window closes, to the end as waitpid sees it.
void BM_EndWithAUserLoggedIn(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString machine = dir.path() + QStringLiteral("/poste");
    if (QProcess::execute(buildDir() + QStringLiteral("/tools/mkdata/fondral-mkdata"),
            { QStringLiteral("--demo"), QStringLiteral("--machine"), machine, QStringLiteral("DEMO"), data })
        != 0)
        throw std::runtime_error("fondral-mkdata failed");
    QFile::remove(data + QStringLiteral("/Astuces.dat"));
    {
        fo::dao::Workspace ws;
        auto db = ws.OpenDatabase(data + QStringLiteral("/DEMO/Vestrel.mdb"));
        if (!fo::app::UserStore(db).writeUser(QStringLiteral("ALICE"), QStringLiteral("AAAA"), QString()))
            throw std::runtime_error("the user could not be written");
        db->Close();
        ws.Close();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("FO_END_WHEN_READY", "1");
    qputenv("FO_MACHINE_DIR", QFile::encodeName(machine));
    const QString program = buildDir() + QStringLiteral("/src/fondral");
    const QStringList arguments { QStringLiteral("/CH:") + data, QStringLiteral("/UTIMOT:ALICE:AAAA") };
    startOnce(program, arguments);
    std::vector<double> toEnd;
    for (auto _ : state) {
        const Run run = startOnce(program, arguments);
        state.SetIterationTime(run.readyToEndMs / 1000);
        toEnd.push_back(run.readyToEndMs);
    }
    state.counters["ready_to_end_ms"] = median(toEnd);
    state.counters["ready_to_end_max_ms"] = *std::max_element(toEnd.begin(), toEnd.end());
}
BENCHMARK(BM_EndWithAUserLoggedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return fo_bench::run(argc, argv, [] { fixture(); });
}
