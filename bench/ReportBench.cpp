// The aged balance printed to PDF from its window in the running program, on the demo company
// grown to thousands of customers with open due dates: pages per second, and the peak memory of
// the run, which must not grow with the number of pages.
#include "admin/installation/DemoData.h"
#include "app/company/CompanySession.h"
#include "app/startup/StartupServices.h"
#include "app/startup/ui/Main.h"
#include "app/startup/ui/NamedWindows.h"
#include "app/startup/ui/frmMenu.h"
#include "core/state/AppState.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmMessage.h"
#include "editions/ui/AgedBalanceWindow.h"
#include "link/LinkedAppAccess.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/forms/ModalAnswers.h"
#include "platform/forms/StdSais.h"
#include "platform/vb/DateTime.h"
#include "platform/win/FakeLauncher.h"
#include "platform/win/PrivateProfile.h"
#include "program/ProgramSetup.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/QtReportDevices.h"

#include "BenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

using namespace fo;

// CPU of every thread of the process, in seconds: the pages are drawn beside the run.
double processCpuSeconds()
{
    // RUSAGE_SELF adds up the time of all threads of the process, including the one drawing the
    // PDF.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time: 1 s 500000 us of user and 0 s 250000 us of system give 1.75.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Returns the first number after key in /proc/self/status, in kB as that file gives it, so "VmHWM:
// 123456 kB" gives 123456; it returns 0 when the file cannot be read or the key is absent.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return 0;
}

// The peak starts again from the present size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to clear_refs resets the process's peak resident size to its current
    // size; if the write fails, the peak read later also covers earlier work.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Copies of the rows the query selects, counters left to the table, fields changed by change.
void copyRows(dao::Database& db, const QString& table, const QString& sql, int copies,
    const std::function<void(dao::Recordset&, int copy)>& change)
{
    // The whole selection is read into memory and its recordset closed before the target is
    // opened, so the query never sees the rows being added.
    auto source = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    std::vector<std::vector<std::pair<QString, vb::Variant>>> rows;
    for (; !source->isEOF(); source->MoveNext()) {
        std::vector<std::pair<QString, vb::Variant>> values;
        for (const dao::Field& f : source->Fields())
            if (!f.isCounter())
                values.emplace_back(f.Name, source->value(f.Name));
        rows.push_back(std::move(values));
    }
    source.reset();
    auto target = db.OpenRecordset(table, dao::dbOpenTable);
    dao::Workspace& ws = dao::DBEngine::instance().Workspaces();
    // All the copies go in one transaction on the engine's default workspace.
    ws.BeginTrans();
    for (int copy = 0; copy < copies; ++copy)
        for (size_t r = 0; r < rows.size(); ++r) {
            target->AddNew();
            for (const auto& [name, value] : rows[r])
                target->setValue(name, value);
            // The index runs over all rows of all copies: with 3 source rows, copy 2 row 1 gets 2
            // × 3 + 1 = 7.
            change(*target, copy * int(rows.size()) + int(r));
            target->Update();
        }
    ws.CommitTrans();
}

// code(42) is B0000042 and account(42) is 41100042.
QString code(int i) { return QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')); }
QString account(int i) { return QStringLiteral("411%1").arg(i, 5, 10, QLatin1Char('0')); }

// Every demo customer becomes `copies` customers of the master application, each with a copy of
// the demo customer's open due dates.
void growCompany(int copies)
{
    const std::shared_ptr<dao::Database> company = app::companySession().companyDatabase();
    std::shared_ptr<dao::Database>& masterHandle = link::linkedAppState().DbAppE;
    // The master application's database is reused when it is already open, else opened.
    const std::shared_ptr<dao::Database> master = masterHandle ? masterHandle : link::OpenLinkedDatabase("E");
    // One demo customer per copy keeps each new code's due dates those of one customer.
    auto customers = company->OpenRecordset(
        "SELECT DISTINCT Code FROM Echeance WHERE TypeTiers = 'C' AND "
        "(MontantDev + MontantInteret - MontantRglDev) <> 0 ORDER BY Code",
        dao::dbOpenSnapshot);
    QStringList codes;
    for (; !customers->isEOF(); customers->MoveNext())
        codes << customers->value(0).toString();
    customers.reset();
    // The first new number for the current demo customer; each customer takes copies numbers, so
    // codes never collide between customers.
    int next = 0;
    for (const QString& demo : codes) {
        const int first = next;
        copyRows(*master, "Client", "SELECT * FROM Client WHERE Code = '" + demo + "'", copies,
            [&](dao::Recordset& r, int i) {
                r.setValue("Code", code(first + i));
                r.setValue("Compte", account(first + i));
                r.setValue("Nom", QStringLiteral("Client %1").arg(first + i));
                // Each new customer starts at a zero balance.
                r.setValue("Solde", vb::Variant(vb::Currency()));
            });
        auto dueCount = company->OpenRecordset("SELECT COUNT(*) FROM Echeance WHERE TypeTiers = 'C' AND Code = '"
                + demo + "' AND (MontantDev + MontantInteret - MontantRglDev) <> 0",
            dao::dbOpenSnapshot);
        // At least 1, so the division below never divides by zero.
        const int perCopy = qMax(1, dueCount->value(0).toInt());
        dueCount.reset();
        copyRows(*company, "Echeance",
            "SELECT * FROM Echeance WHERE TypeTiers = 'C' AND Code = '" + demo
                + "' AND (MontantDev + MontantInteret - MontantRglDev) <> 0",
            copies, [&](dao::Recordset& r, int i) {
                // The index is copy × perCopy + row, so i / perCopy is the copy: with 3 due dates,
                // i = 7 goes to copy 2, the same customer as client copy 2.
                r.setValue("Code", code(first + i / perCopy));
                r.setValue("Compte", account(first + i / perCopy));
            });
        next += copies;
    }
}

int pdfPages(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({ "*.pdf" }, QDir::Files);
    // 0 unless the folder holds exactly one PDF.
    if (files.size() != 1)
        return 0;
    QFile file(QDir(folder).filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pdf = file.readAll();
    // Page objects are counted under the spellings of /Type /Page followed by a space, newline,
    // slash or >, so /Type /Pages entries are not counted.
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page>")
        + pdf.count("/Type/Page/") + pdf.count("/Type/Page>") + pdf.count("/Type/Page\n"));
}

// FO_BENCH_KEEP_PDF names a file that receives the PDF of the run, to compare outputs.
void keepPdf(const QString& folder)
{
    const QString target = qEnvironmentVariable("FO_BENCH_KEEP_PDF");
    if (target.isEmpty())
        return;
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.pdf") }, QDir::Files);
    if (files.isEmpty())
        return;
    // Any earlier file at the target is removed first, since QFile::copy does not overwrite.
    QFile::remove(target);
    QFile::copy(QDir(folder).filePath(files.first()), target);
}

// Starts the program offscreen on a fresh demo folder and runs the scenario once it works.
void runProgram(const std::function<void(app::frmMenu&)>& scenario)
{
    // The program is installed once per process, however many scenarios are run.
    static const bool installed = [] {
        program::InstallProgram(app::startupServices());
        return true;
    }();
    (void)installed;
    // tmp receives the demo data and machine the machine folder; both are deleted when the run
    // returns.
    QTemporaryDir tmp, machine;
    const QString data = tmp.path() + "/data/";
    if (const QString error = admin::DemoData::write(FO_SOURCE_DIR, data); !error.isEmpty())
        qFatal("%s", qPrintable(error));
    QFile id(machine.path() + "/Vestrel.dat");
    if (!id.open(QIODevice::WriteOnly))
        qFatal("Vestrel.dat");
    id.write(admin::DemoData::stationIdentifier().toLatin1() + "\r\n");
    id.close();
    // Global program and station state are reset, so each run starts as a fresh program.
    core::programState() = core::ProgramState();
    core::stationState() = core::StationState();
    core::stationState().machineFolder = machine.path();
    win::PrivateProfile(data + "Vestrel.ini").write("Poste : 00", "DerSoc", "-DEMO");
    forms::ScopedModalAnswers answers { true };
    // Messages are acknowledged; leaving is confirmed, so that the run ends.
    forms::ModalAnswers::setHandler([](QWidget* w) {
        // A window titled with the application's title is answered with its Oui button.
        if (w->windowTitle() == core::appState().title && forms::ModalAnswer::caption("Oui").apply(w))
            return true;
        // Other windows (the tip of the day) close as their Escape would.
        return qobject_cast<core::frmMessage*>(w) && forms::ModalAnswer::position(1).apply(w);
    });
    win::FakeLauncher launcher;
    app::StartupEnvironment env;
    env.launcher = &launcher;
    env.programFolder = machine.path();
    env.screenSize = [] { return QSize(1024, 768); };
    // The free disk space hook always returns -1.
    env.adjustInit = [](core::InitEnvironment& init) { init.freeDiskSpace = [](const QString&) { return -1; }; };
    app::Startup startup(env);
    bool ran = false;
    // The scenario cannot run before Main starts the event loop, so a 10 ms timer waits for the
    // menu to be working.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        app::frmMenu* menu = startup.menu();
        // ran stops a second entry, since the scenario processes events and the timer may fire
        // again while it runs.
        if (ran || !menu || !menu->working())
            return;
        ran = true;
        poll.stop();
        core::WindowManager::instance().setLauncher(&launcher);
        scenario(*menu);
        if (!menu->isUnloaded())
            menu->MenuQuitter();
    });
    poll.start();
    // Blocks until the program ends, with the scenario run from within its event loop.
    startup.Main({ "/DEBUG", "/CH:" + data });
    // Cleared before the launcher on this stack frame is destroyed.
    core::WindowManager::instance().setLauncher(nullptr);
    if (!ran)
        qFatal("the program did not start");
}

// The argument: copies of each demo customer; 1,850 give 251 pages of four columns, 7,400 give
// about 1,000.
void BM_AgedBalanceToPdf(benchmark::State& state)
{
    runProgram([&](app::frmMenu& menu) {
        QElapsedTimer built;
        built.start();
        // The company is grown before the benchmark loop starts, so its growth is never timed; its
        // time is printed instead.
        growCompany(fo_bench::sized(state.range(0)));
        fprintf(stderr, "company grown in %.1f s\n", built.nsecsElapsed() / 1e9);
        menu.RunItem("Synt", 0);
        auto* window = qobject_cast<editions::AgedBalanceWindow*>(
            app::NamedWindowRegistry::instance().findOpen("FrmEditAgee"));
        if (!window) {
            state.SkipWithError("no aged balance window");
            return;
        }
        window->Saisie(0)->setValue(vb::Variant(vb::DateSerial(2026, 9, 30)));
        window->Saisie(1)->setValue(vb::Variant(QStringLiteral("3")));
        // The first standard set: four columns.
        for (int i = 0; i < window->lstParam()->count(); ++i)
            if (window->lstParam()->item(i)->data(Qt::UserRole).toInt() == 1)
                window->lstParam()->setCurrentRow(i);
        window->Saisie(8)->setValue(vb::Variant(QStringLiteral("I")));
        // FO_BENCH_PDF_INLINE=1 draws the pages on the run's own thread, as before the second one.
        report::QtOutputDevices inlineDevices;
        // Saved so it can be restored after the loop, before inlineDevices goes out of scope.
        report::OutputDeviceFactory* const devices = report::reportServices().devices;
        if (qEnvironmentVariableIntValue("FO_BENCH_PDF_INLINE") == 1) {
            inlineDevices.drawPdfInBackground = false;
            report::reportServices().devices = &inlineDevices;
        }
        QTemporaryDir out;
        int pages = 0;
        long peakKb = 0, startKb = 0;
        double seconds = 0;
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Named by the seconds measured so far, which differ from one iteration to the next,
            // the first being 0.
            const QString folder = out.filePath(QString::number(seconds));
            QDir().mkpath(folder);
            report::reportEngine().setPrinter({ "PDF", "pdf", folder });
            // Pending events are handled before the peak is reset and the start size read, so they
            // are not charged to the run.
            QApplication::processEvents();
            resetPeak();
            startKb = statusKb("VmRSS:");
            state.ResumeTiming();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = processCpuSeconds();
            // Under callgrind (--instr-atstart=no), the run alone is counted.
            CALLGRIND_START_INSTRUMENTATION;
            // The run that is measured: the print to the PDF printer set above.
            window->Bouton_Click(1);
            CALLGRIND_STOP_INSTRUMENTATION;
            // Kept apart from the benchmark's timer and used for pages_per_s.
            seconds += timer.nsecsElapsed() / 1e9;
            cpu += processCpuSeconds() - cpuBefore;
            state.PauseTiming();
            peakKb = statusKb("VmHWM:");
            pages = pdfPages(folder);
            keepPdf(folder);
            // Removed after counting, so each run's folder holds its PDF alone.
            QDir(folder).removeRecursively();
            state.ResumeTiming();
        }
        window->close();
        report::reportServices().devices = devices;
        state.counters["pages"] = pages;
        // Pages of the last run times the iterations over the total seconds: 251 pages in 5 s give
        // 50.2 pages per second.
        state.counters["pages_per_s"] = pages * double(state.iterations()) / seconds;
        state.counters["process_cpu_s"] = cpu / double(state.iterations());
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        // How far the peak rose above the resident size measured just before the run.
        state.counters["run_growth_MB"] = double(peakKb - startKb) / 1024.0;
    });
}
// Each size runs once, inside the single program run; 10 copies give a small run.
BENCHMARK(BM_AgedBalanceToPdf)
    ->Arg(10)
    ->Arg(1850)
    ->Arg(7400)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, since the platform is chosen when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return fo_bench::run(argc, argv);
}
