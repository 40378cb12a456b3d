// The list window on 1,000,000 payments: first screen after Init, the whole count, a page move
// (drawn, and shown with the window's paints), and the memory the count adds.
#include "business/LookupLists.h"
#include "core/data/DataAccess.h"
#include "lists/ListQueryServices.h"
#include "lists/ui/ListDrawingWarmUp.h"
#include "lists/ui/frmQELListe.h"
#include "platform/dao/Connection.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include "BenchMain.h"

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <cstring>
#include <ctime>
#include <vector>

using namespace fo::dao;
using fo::lists::frmQELListe;

namespace {

// FO_BENCH_ROWS and FO_BENCH_PAGE_MOVES make a run small enough for callgrind.
const int kRows = qEnvironmentVariableIntValue("FO_BENCH_ROWS") > 0
    ? qEnvironmentVariableIntValue("FO_BENCH_ROWS")
    : 1000000;
const int kPageMoves = qEnvironmentVariableIntValue("FO_BENCH_PAGE_MOVES") > 0
    ? qEnvironmentVariableIntValue("FO_BENCH_PAGE_MOVES")
    : 2000;
const QString kSql
    = QStringLiteral("SELECT NumRgl, TypeTiers, Code, DateR, ModeP, MontantDev, Libelle FROM Reglement "
                     "ORDER BY NumRgl");

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Times the thread gave up its core, waiting (a page, a lock) or taken off by the scheduler.
long contextSwitches()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Fixture {
    QTemporaryDir dir;
    Workspace ws;
    std::shared_ptr<Database> db;

    Fixture()
    {
        // The company's structure with the business fragment, whose indexes serve some clicked orders.
        const QString root = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../data/structure/";
        auto s = StructureReader::readFiles({ root + "Vestrel.struct", root + "fragments/Vestrel-business.struct" });
        Structure only = *s;
        only.relations.clear();
        std::erase_if(only.tables, [](const TableDef& t) { return t.Name != "Reglement" && t.Name != "Echeance"; });
        // As the program declares them at its start: the lists' orders.
        fo::business::DeclareListIndexes();
        db = StructureBuilder::create(ws, dir.filePath("Vestrel.mdb"), only);
        // A supplier's row in four; each of the lists' order columns spread.
        db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO %2 (TypeTiers, Code, DateR, DateE, RefDoc, ModeP, MontantDev, Libelle) "
                           "SELECT CASE WHEN i % 4 = 0 THEN 'F' ELSE 'C' END, 'T' || (i % 5000), 45000 + (i % 700), "
                           "45030 + (i % 700), 'D' || (i % 90000), 'C', (i % 100000) / 100.0, 'Règlement ' || i FROM n")
                .arg(kRows)
                .arg(db->sqlTable("Reglement").qualified()));
        db->connection().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO %2 (TypeTiers, Code, DateE, DateP, RefDoc, ProvApp, CodeDevise, MontantDev, Libelle) "
                           "SELECT CASE WHEN i % 4 = 0 THEN 'F' ELSE 'C' END, 'T' || (i % 5000), 45030 + (i % 700), "
                           "45000 + (i % 700), 'D' || (i % 90000), 'G', 'E', (i % 100000) / 100.0, 'Facture ' || i FROM n")
                .arg(kRows)
                .arg(db->sqlTable("Echeance").qualified()));
        fo::core::dataAccessSettings().workspace = &ws;
        fo::core::dataAccessSettings().companyDatabase = db;
        // What the program has done before its first list opens: the company holds the lists'
        // view tables and the main window has loaded the fonts. FO_BENCH_COLD=1 leaves both to
        // the first list, as in a bare process.
        if (!qEnvironmentVariableIsSet("FO_BENCH_COLD")) {
            fo::lists::CreateViewTables(*db);
            benchmark::DoNotOptimize(QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Fondral")));
        }
        // And it has made a list's first drawing ready while it waited for the user
        // (FO_BENCH_UNPREPARED=1 leaves it out).
        if (!qEnvironmentVariableIsSet("FO_BENCH_COLD") && !qEnvironmentVariableIsSet("FO_BENCH_UNPREPARED")) {
            fo::lists::RenderBareListOnce(QSize(640, 480));
            const QScreen* screen = QGuiApplication::primaryScreen();
            fo::lists::PrepareListDrawingMemory(
                fo::lists::ScreenImageBytes(screen->size(), screen->devicePixelRatio()));
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The first time the list's rows reach the screen: the first paint of its drawing area once
// its page is drawn.
class FirstScreen : public QObject {
public:
    explicit FirstScreen(const QElapsedTimer& timer)
        : m_timer(timer)
    {
        qApp->installEventFilter(this);
    }
    ~FirstScreen() override { qApp->removeEventFilter(this); }
    void watch(const frmQELListe* list) { m_list = list; }
    double ms() const { return m_ms; }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_ms < 0 && m_list && event->type() == QEvent::Paint && watched->parent() == m_list
            && watched->objectName() == QLatin1String("pic") && !m_list->page().isNull()) {
            m_ms = m_timer.nsecsElapsed() / 1e6;
            m_cpuMs = threadCpuMs() - m_cpuStart;
            m_switches = contextSwitches() - m_switchesStart;
        }
        return false;
    }
    // The thread's CPU and its context switches from the watch's start to the screen.
    double cpuMs() const { return m_cpuMs; }
    long switches() const { return m_switches; }

private:
    const QElapsedTimer& m_timer;
    const frmQELListe* m_list = nullptr;
    double m_ms = -1;
    const double m_cpuStart = threadCpuMs();
    const long m_switchesStart = contextSwitches();
    double m_cpuMs = -1;
    long m_switches = -1;
};

std::unique_ptr<frmQELListe> openList(FirstScreen* screen = nullptr)
{
    auto list = std::make_unique<frmQELListe>();
    if (screen)
        screen->watch(list.get());
    list->Init("LRGLC", {}, "Reglement", kSql, "1,&Fermer,Ech,27;0,&Valider,F2,113", nullptr, true, false,
        false, {}, {}, 0, "frmMenu", {});
    list->resize(800, 600);
    list->show();
    while (list->IdVue() < 0)
        QApplication::processEvents();
    list->timer().stop();
    return list;
}

// The first list of the process is timed apart: it alone loads the fonts and draws its glyphs
// for the first time, and stores its type's view. The screen: its rows painted; ready: its view
// stored and the opening done.
void BM_FirstScreenAfterInit(benchmark::State& state)
{
    fixture();
    std::vector<double> screen, ready;
    std::vector<long> faults;
    double firstCpu = -1;
    long firstSwitches = -1;
    for (auto _ : state) {
        const long faultsBefore = minorFaults();
        const double cpuBefore = threadCpuMs();
        const long switchesBefore = contextSwitches();
        QElapsedTimer timer;
        timer.start();
        FirstScreen first(timer);
        auto list = openList(&first);
        benchmark::DoNotOptimize(list->page().size());
        ready.push_back(timer.nsecsElapsed() / 1e6);
        faults.push_back(minorFaults() - faultsBefore);
        if (firstCpu < 0) {
            // Wall time beyond the thread's CPU was spent off the core.
            firstCpu = threadCpuMs() - cpuBefore;
            firstSwitches = contextSwitches() - switchesBefore;
            state.counters["first_cpu_ms"] = first.cpuMs();
            state.counters["first_screen_switches"] = double(first.switches());
        }
        screen.push_back(first.ms() < 0 ? ready.back() : first.ms());
        state.PauseTiming();
        list->close();
        list.reset();
        state.ResumeTiming();
    }
    const auto afterMedian = [](const std::vector<double>& ms) {
        std::vector<double> rest(ms.begin() + 1, ms.end());
        std::sort(rest.begin(), rest.end());
        return rest.empty() ? 0.0 : rest[rest.size() / 2];
    };
    state.counters["first_ms"] = screen.front();
    state.counters["after_median_ms"] = afterMedian(screen);
    state.counters["first_ready_ms"] = ready.front();
    state.counters["first_ready_cpu_ms"] = firstCpu;
    state.counters["first_switches"] = double(firstSwitches);
    // The pages faulted in by each opening: fresh memory is slow to touch on this machine.
    state.counters["first_faults"] = double(faults.front());
    state.counters["after_max_faults"] = double(*std::max_element(faults.begin() + 1, faults.end()));
    state.counters["second_ms"] = screen.size() > 1 ? screen[1] : 0.0;
    state.counters["after_ready_median_ms"] = afterMedian(ready);
}
BENCHMARK(BM_FirstScreenAfterInit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountWholeList(benchmark::State& state)
{
    fixture();
    long grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = openList();
        const long before = residentKb();
        state.ResumeTiming();
        while (!list->countFinished())
            list->timerTick();
        state.PauseTiming();
        grown = residentKb() - before;
        list->close();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = double(grown) / 1024.0;
}
BENCHMARK(BM_CountWholeList)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PageDown(benchmark::State& state)
{
    fixture();
    auto list = openList();
    for (auto _ : state)
        list->Positionne(list->rowsPerPage());
    list->close();
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMicrosecond)->Iterations(kPageMoves);

// A row down from the page's last row: the page scrolls by one row.
void BM_LineDown(benchmark::State& state)
{
    fixture();
    auto list = openList();
    list->Positionne(list->rowsPerPage() - 1);
    for (auto _ : state)
        list->Positionne(1);
    list->close();
}
BENCHMARK(BM_LineDown)->Unit(benchmark::kMicrosecond)->Iterations(kPageMoves);

// The paints a page move brings once the window shows it, by widget: which parts are drawn again.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched->objectName() == QLatin1String("pic"))
                ++page;
            else if (watched->inherits("QScrollBar"))
                ++scrollBars;
            else
                ++others;
        }
        return false;
    }
    long page = 0, scrollBars = 0, others = 0;
};

void BM_PageDownShown(benchmark::State& state)
{
    fixture();
    auto list = openList();
    QApplication::processEvents();
    PaintCount paints;
    for (auto _ : state) {
        list->Positionne(list->rowsPerPage());
        QApplication::processEvents();
    }
    const double moves = double(state.iterations());
    state.counters["page_paints"] = double(paints.page) / moves;
    state.counters["scroll_bar_paints"] = double(paints.scrollBars) / moves;
    state.counters["other_paints"] = double(paints.others) / moves;
    list->close();
}
BENCHMARK(BM_PageDownShown)->Unit(benchmark::kMicrosecond)->Iterations(kPageMoves);

void BM_RebuildKeepingTheRecord(benchmark::State& state)
{
    fixture();
    auto list = openList();
    list->Positionne(5000, 2);
    const long before = residentKb();
    for (auto _ : state)
        list->RegenereRcs();
    state.counters["rss_growth_MB"] = double(residentKb() - before) / 1024.0;
    list->close();
}
BENCHMARK(BM_RebuildKeepingTheRecord)->Unit(benchmark::kMillisecond)->Iterations(20);

// The lists the menus open, each with its own query and order: customers' and suppliers'
// payments and due dates.
const char* const kMenuLists[][2] = { { "LRGLC", "Reglement" }, { "LRGLF", "Reglement" }, { "LECHC", "Echeance" },
    { "LECHF", "Echeance" } };

std::unique_ptr<frmQELListe> openMenuList(int which, FirstScreen* screen = nullptr)
{
    const QString code = QString::fromLatin1(kMenuLists[which][0]);
    auto list = std::make_unique<frmQELListe>();
    if (screen)
        screen->watch(list.get());
    list->Init(code, {}, QString::fromLatin1(kMenuLists[which][1]), fo::business::ListQuerySql(code),
        "1,&Fermer,Ech,27;0,&Valider,F2,113", nullptr, true, false, false, {}, {}, 0, "frmMenu", {});
    // With the list's own condition, its kind of third party, as the menu opens it: the indexes
    // that serve its orders lead with that kind.
    fo::core::DefListe definition;
    fo::business::ListTitleAndFilter(code, definition);
    list->AddWherePrincipal(definition.ClauseWhere);
    list->resize(800, 600);
    list->show();
    while (list->IdVue() < 0)
        QApplication::processEvents();
    list->timer().stop();
    return list;
}

// Opened to its rows painted, after the process's first list (BM_FirstScreenAfterInit's).
void BM_MenuListFirstScreen(benchmark::State& state)
{
    fixture();
    openMenuList(int(state.range(0)))->close();
    std::vector<double> screen;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        FirstScreen first(timer);
        auto list = openMenuList(int(state.range(0)), &first);
        screen.push_back(first.ms() < 0 ? timer.nsecsElapsed() / 1e6 : first.ms());
        state.PauseTiming();
        list->close();
        list.reset();
        state.ResumeTiming();
    }
    std::sort(screen.begin(), screen.end());
    state.counters["screen_median_ms"] = screen[screen.size() / 2];
    state.counters["screen_max_ms"] = screen.back();
    state.SetLabel(kMenuLists[state.range(0)][0]);
}
BENCHMARK(BM_MenuListFirstScreen)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MenuListPageDown(benchmark::State& state)
{
    fixture();
    auto list = openMenuList(int(state.range(0)));
    for (auto _ : state)
        list->Positionne(list->rowsPerPage());
    list->close();
    state.SetLabel(kMenuLists[state.range(0)][0]);
}
BENCHMARK(BM_MenuListPageDown)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Iterations(kPageMoves);

// Whether SQLite sorts the statement's rows itself (no index gives its order): the whole
// selection is read before the first row.
bool sortedWhole(Database& db, const QString& jetSql)
{
    const QByteArray sql = ("EXPLAIN QUERY PLAN " + db.prepareDialect(jetSql)).toUtf8();
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(db.connection().handle(), sql.constData(), -1, &plan, nullptr) != SQLITE_OK)
        return false;
    bool whole = false;
    while (sqlite3_step(plan) == SQLITE_ROW)
        whole = whole
            || std::strstr(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)), "USE TEMP B-TREE FOR ORDER BY");
    sqlite3_finalize(plan);
    return whole;
}

// A column of a menu list clicked to sort by (ascending): from the click to its first screen drawn
// in the new order, beside the list's default order, read from its index (BM_MenuListFirstScreen).
// The label names the list and the column's field; sorted_whole is 1 where no index serves the
// order and SQLite sorts the whole selection first.
void BM_MenuListClickSorted(benchmark::State& state)
{
    fixture();
    auto list = openMenuList(int(state.range(0)));
    const int column = int(state.range(1));
    // A view another benchmark of the run stored for the list may show fewer columns.
    if (size_t(column) >= list->columns().size()) {
        for (auto _ : state) {
        }
        state.SetLabel("no such column in the list's view");
        list->close();
        return;
    }
    const fo::lists::ListColumn& c = list->columns()[size_t(column)];
    std::vector<double> screen;
    QString sorted;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list->ModifOrderBy(10, column);
        screen.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        sorted = list->GetRequete();
        // Back to the default order, so that each click sorts from it.
        list->SetVue(list->IdVue());
        state.ResumeTiming();
    }
    std::sort(screen.begin(), screen.end());
    state.counters["screen_median_ms"] = screen[screen.size() / 2];
    state.counters["sorted_whole"] = sortedWhole(*fixture().db, sorted) ? 1 : 0;
    state.SetLabel(QStringLiteral("%1/%2").arg(QLatin1String(kMenuLists[state.range(0)][0]), c.expression).toStdString());
    list->close();
}
// Every column of each list: the payments' 11, the due dates' 13.
BENCHMARK(BM_MenuListClickSorted)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int which = 0; which < 4; ++which)
            for (int column = 0; column < (which < 2 ? 11 : 13); ++column)
                b->Args({ which, column });
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The direct figure beside each page move: the same statement the list's recordset runs, read
// through SQLite's C API a page at a time (each column's value taken as its storage gives it),
// the statement kept open from page to page.
void BM_MenuListPageDownDirect(benchmark::State& state)
{
    fixture();
    QString sql;
    int rows = 0;
    {
        auto list = openMenuList(int(state.range(0)));
        sql = list->GetRcs()->statementText();
        rows = std::max(1, list->rowsPerPage());
        list->close();
    }
    sqlite3* db = fixture().ws.connection().handle();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
            != SQLITE_OK
        || sqlite3_bind_parameter_count(stmt) != 0) {
        sqlite3_finalize(stmt);
        state.SkipWithError("the list's statement does not prepare alone");
        return;
    }
    const int columns = sqlite3_column_count(stmt);
    long long read = 0;
    for (auto _ : state) {
        for (int line = 0; line < rows; ++line) {
            if (sqlite3_step(stmt) != SQLITE_ROW) {
                sqlite3_reset(stmt);
                if (sqlite3_step(stmt) != SQLITE_ROW)
                    break;
            }
            for (int c = 0; c < columns; ++c)
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(stmt, c)); break;
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, c));
                    break;
                default: break;
                }
            ++read;
        }
    }
    sqlite3_finalize(stmt);
    state.counters["rows_a_page"] = double(read) / double(std::max<long long>(1, state.iterations()));
    state.SetLabel(kMenuLists[state.range(0)][0]);
}
BENCHMARK(BM_MenuListPageDownDirect)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Iterations(kPageMoves);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return fo_bench::run(argc, argv, [] { fixture(); });
}
