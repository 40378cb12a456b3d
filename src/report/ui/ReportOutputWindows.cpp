// The output windows of the report runtime and their set-up.
#include "report/ui/ReportOutputWindows.h"

#include "app/rights/Rights.h"
#include "app/startup/ui/MenuOptions.h"
#include "app/startup/ui/NamedWindows.h"
#include "core/state/ProgramState.h"
#include "core/ui/WindowManager.h"
#include "core/ui/frmInput.h"
#include "platform/forms/ModalWait.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportServices.h"
#include "report/ui/frmImprimante.h"
#include "report/outputs/TextMode.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

namespace fo::report {

namespace {

// A raw job of the CUPS queue: the bytes go to "lp" unchanged.
class CupsRawSink : public RawByteSink {
public:
    // The queue is the CUPS destination given to "lp -d".
    explicit CupsRawSink(QString queue)
        : m_queue(std::move(queue))
    {
    }
    bool open(const QString& documentName) override
    {
        // "-o raw" makes CUPS pass the bytes through unfiltered, and the trimmed document name
        // becomes the job title.
        m_process.start(QStringLiteral("lp"),
            { QStringLiteral("-d"), m_queue, QStringLiteral("-o"), QStringLiteral("raw"),
                QStringLiteral("-t"), documentName.trimmed() });
        // False when lp has not started within ten seconds; the write, close and abort calls act
        // on this same process.
        return m_process.waitForStarted(10000);
    }
    qint64 write(const QByteArray& bytes) override
    {
        // Once lp has stopped, or never started, every write answers -1 instead of handing bytes
        // to a dead process.
        if (m_process.state() != QProcess::Running)
            return -1;
        const qint64 n = m_process.write(bytes);
        // Waits up to ten seconds for the bytes to go into lp's input. The count returned is what
        // QProcess accepted, whatever this wait gives.
        m_process.waitForBytesWritten(10000);
        return n;
    }
    bool close() override
    {
        // Closing lp's input ends the job. Success needs lp to finish within thirty seconds, exit
        // normally and return code 0.
        m_process.closeWriteChannel();
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }
    void abort() override
    {
        // Killing lp drops the job; the short wait lets the process be reaped before the sink goes
        // away.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QString m_queue;
    QProcess m_process;
};

// The preview as the run sees it; the window may be closed at any time.
class PreviewAdapter : public ReportPreview {
public:
    // The adapter does not own the window: the guarded pointer only follows it.
    explicit PreviewAdapter(frmVisu* window)
        : m_window(window)
    {
    }
    void documentStarted(const std::shared_ptr<StoredDocument>& document) override
    {
        // Each call first checks the guard, so events reaching a window the user has already
        // closed are dropped.
        if (m_window)
            m_window->FROMQELIMPR(1, document);
    }
    void pageCompleted(int) override
    {
        if (m_window)
            m_window->FROMQELIMPR(6);
    }
    void documentCompleted() override
    {
        if (m_window)
            m_window->FROMQELIMPR(4);
    }
    void unloadIfHidden() override
    {
        // Only a hidden window is deleted, and deleteLater waits for the event loop, so the window
        // is not destroyed inside a call it is still running.
        if (m_window && !m_window->isVisible())
            m_window->deleteLater();
    }

private:
    // QPointer turns null when the window is destroyed, and every check above relies on that.
    QPointer<frmVisu> m_window;
};

class WindowArchiveDialogs : public ArchiveDialogs {
public:
    bool askArchiveName(QString* name) override
    {
        core::frmInput box;
        // The box is modal; validated() tells whether the user confirmed it.
        box.Saisie(
            QStringLiteral("Nom de l'archive"), QString(), QStringLiteral("Enregistrer sous..."), true);
        // On cancel the name is left untouched. An accepted name is cut to its first 30
        // characters.
        if (!box.validated())
            return false;
        *name = box.text().left(30);
        return true;
    }
    bool chooseArchive(Choice* choice) override
    {
        frmEdtRest window;
        // The window's own choice fills *choice; its answer is passed on unchanged.
        return window.SaisieEdition(choice);
    }
};

} // namespace

// The right is checked before the window is created, so a refusal creates nothing and returns
// nullptr.
frmModeTexte* OpenTextModeWindow(const PrinterTriple& printer, QWidget* opener)
{
    // The sequences are shared by every station: the printers' right guards them.
    if (!app::CheckRightGranted(frmImprimante::Right))
        return nullptr;
    auto* window = new frmModeTexte(printer);
    core::WindowManager::instance().OpenWindow(opener, window);
    return window;
}

FreeReportWindow* OpenAdvancedFreeReport(const QString& type, int number, QWidget* opener)
{
    // The window gives the task back when it closes.
    if (!app::CheckOptionAccess(AdvancedOptionTask))
        return nullptr;
    // The window is handed to the window manager together with its opener.
    auto* window = new FreeReportWindow(true, nullptr, type, number);
    core::WindowManager::instance().OpenWindow(opener, window);
    return window;
}

void InstallReportOutputWindows()
{
    ReportServices& services = reportServices();
    // Each preview creates a new frmVisu. Only the adapter's guarded pointer refers to it, and
    // unloadIfHidden is what deletes it when hidden.
    services.openPreview = []() -> std::shared_ptr<ReportPreview> {
        auto* window = new frmVisu;
        return std::make_shared<PreviewAdapter>(window);
    };
    services.yieldToEvents = [] { forms::ModalWait::yield(); };
    services.waitSeconds = [](int seconds) {
        QElapsedTimer timer;
        timer.start();
        // The wait ends at the timeout or as soon as the report engine is stopped. For 3 seconds:
        // after 3000 ms, or sooner on a stop.
        forms::ModalWait::until(
            [&] { return timer.elapsed() >= qint64(seconds) * 1000 || reportEngine().stopped(); });
    };
    services.rawSink = [](const PrinterTriple& printer) -> std::unique_ptr<RawByteSink> {
        // The "pdf" driver, in any case, writes "Rapide.prn" in the port's folder, or in the data
        // folder when the port is empty.
        if (printer.driver.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
            // The printer "PDF" keeps the raw bytes in a file of its folder.
            const QString folder = printer.port.isEmpty() ? core::programState().dataFolder : printer.port;
            return std::make_unique<FileByteSink>(QDir(folder).filePath(QStringLiteral("Rapide.prn")));
        }
        // The CUPS queue is the port, or the printer's name when the port is empty.
        return std::make_unique<CupsRawSink>(printer.port.isEmpty() ? printer.name : printer.port);
    };
    // Static, so the pointer stored in the archive services stays valid for the whole program.
    static WindowArchiveDialogs dialogs;
    archiveServices().dialogs = &dialogs;
    app::NamedWindowRegistry::instance().add(
        QStringLiteral("FrmEditLibre"), [] { return new FreeReportWindow(false); });
    app::MenuOptions::instance().setItem({ QStringLiteral("Util"), 1 }, [] {
        EditionRequest request;
        request.TypeSortie = QStringLiteral("O");
        // Menu "Util" item 1 runs the archive restore with the output type "O".
        ArchiveRestoreEditions(request);
    });
}

} // namespace fo::report
