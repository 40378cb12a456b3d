// Sending a page file through a HylaFAX server and following the job until it has ended.
#include "dunning/FaxSending.h"

#include "platform/win/Launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <optional>

namespace fo::dunning {

// Each faxstat line carries four '|'-separated fields, which HylaFaxFindJob reads as job id, state
// letter, page count and status; a status that itself contains '|' is joined back together.
const QString HylaFaxJobFormat = QStringLiteral("JobFmt:%j|%a|%p|%s");

namespace {

// Looks the server failed to answer before the job is called lost.
constexpr int kMissesAllowed = 3;

// Waits ms milliseconds. With an application object it runs a local event loop, so windows and the
// cancel button keep working during the wait; without one it just sleeps the thread. Zero or
// negative returns at once.
void waitWithEvents(int ms)
{
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        QThread::msleep(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A failed job whose status mentions "busy", in any case, is reported as code 32009 instead of the
// general failure 32012.
bool isBusy(const QString& status)
{
    return status.contains(QStringLiteral("busy"), Qt::CaseInsensitive);
}

} // namespace

// Takes the digits after "request id is" in sendfax's output. An empty result makes send report an
// unidentified job.
QString HylaFaxJobId(const QByteArray& sendfaxOutput)
{
    static const QRegularExpression id(QStringLiteral("request id is (\\d+)"));
    const QRegularExpressionMatch m = id.match(QString::fromLocal8Bit(sendfaxOutput));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Lines with fewer than four fields or another id are skipped. An empty state becomes '?' and an
// unreadable page count becomes 0. For example, "12|S|0|Dialing" then "12|D|3|" for job 12 yields
// state 'D' with 3 pages; a later line replaces the match only in state D or F.
HylaFaxJobState HylaFaxFindJob(const QByteArray& faxstatOutput, const QString& jobId)
{
    HylaFaxJobState found;
    const QStringList lines = QString::fromLocal8Bit(faxstatOutput).split(u'\n');
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'|');
        if (fields.size() < 4 || fields[0].trimmed() != jobId)
            continue;
        HylaFaxJobState job;
        job.found = true;
        const QString state = fields[1].trimmed();
        job.state = state.isEmpty() ? QChar(u'?') : state.at(0);
        job.pages = fields[2].trimmed().toInt();
        job.status = fields.mid(3).join(u'|').trimmed();
        // The done queue has the last word when a listing holds the job twice.
        if (!found.found || job.state == u'D' || job.state == u'F')
            found = job;
    }
    return found;
}

HylaFaxTransport::HylaFaxTransport(win::Launcher& launcher, QString program)
    : m_launcher(launcher)
{
    m_programs.sendfax = std::move(program);
}

HylaFaxTransport::HylaFaxTransport(win::Launcher& launcher, Programs programs)
    : m_launcher(launcher)
    , m_programs(std::move(programs))
{
}

// Each step fails with its own code: 32002 no number, 32015 unreadable page file, 32003 empty TIFF
// conversion, 32023 temporary file not written, 32007 client not started, 32012 client failure or
// no job id. The temporary TIFF lives until return, so it still exists while follow tracks the
// job.
FaxTransmission HylaFaxTransport::send(const FaxJob& job)
{
    if (job.number.isEmpty())
        return { 32002, 0, 0, {} };
    QFile in(job.pageFile);
    if (!in.open(QIODevice::ReadOnly))
        return { 32015, 0, 0, {} };
    const QByteArray tiff = PcxToTiff(in.readAll());
    if (tiff.isEmpty())
        return { 32003, 0, 0, {} };
    QTemporaryFile out(QDir::temp().filePath(QStringLiteral("faxXXXXXX.tif")));
    if (!out.open() || out.write(tiff) != tiff.size() || !out.flush())
        return { 32023, 0, 0, {} };
    win::LaunchRequest request;
    request.program = m_programs.sendfax;
    // One dial and one try per attempt: the attempts are counted here, not by the server.
    request.arguments = { QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-T"),
        QStringLiteral("1"), QStringLiteral("-d"), job.number, out.fileName() };
    // Two minutes for the client to hand the job to the server; tracking the transmission is a
    // separate step.
    request.timeoutMs = 120000;
    request.captureOutput = true;
    // The fax manager's cancel button stays live while the client works.
    request.keepEventsFlowing = true;
    const win::LaunchResult result = m_launcher.launch(request);
    if (!result.started)
        return { 32007, 0, 0, {} };
    if (!result.succeeded())
        return { 32012, 0, 0, {} };
    const QString jobId = HylaFaxJobId(result.output);
    if (jobId.isEmpty()) {
        FaxTransmission unknown { 32012, 0, 0, {} };
        unknown.reason = QStringLiteral("travail non identifié");
        return unknown;
    }
    return follow(jobId, job);
}

// Runs faxstat over the server's queues. nullopt means the listing could not be read; a state
// whose found is false means the job is not listed.
std::optional<HylaFaxJobState> HylaFaxTransport::look(const QString& jobId)
{
    win::LaunchRequest request;
    request.program = m_programs.faxstat;
    request.arguments = { QStringLiteral("-s"), QStringLiteral("-d"), QStringLiteral("-O"), HylaFaxJobFormat };
    request.timeoutMs = 60000;
    request.captureOutput = true;
    request.keepEventsFlowing = true;
    const win::LaunchResult result = m_launcher.launch(request);
    if (!result.succeeded())
        return std::nullopt;
    return HylaFaxFindJob(result.output, jobId);
}

// Polls every pollMs until the job is done, failed or cancelled, or the time runs out. misses is
// reset at each sighting, so only kMissesAllowed looks in a row that miss the job give up. Success
// carries code 0 and at least one page.
FaxTransmission HylaFaxTransport::follow(const QString& jobId, const FaxJob& job)
{
    QElapsedTimer clock;
    clock.start();
    int misses = 0;
    // The job is taken off the server; one that was transmitted meanwhile is still a success.
    const auto stop = [&](FaxTransmission failed) {
        remove(jobId);
        const std::optional<HylaFaxJobState> last = look(jobId);
        if (last && last->found && last->state == u'D')
            return FaxTransmission { 0, 5, std::max(1, last->pages), {} };
        return failed;
    };
    const auto giveUp = [&](const QString& reason) {
        FaxTransmission failed { 32012, 0, 0, {} };
        failed.reason = reason;
        return stop(failed);
    };
    for (;;) {
        if (job.cancelled && job.cancelled())
            return stop({ 32004, 0, 0, {} });
        const std::optional<HylaFaxJobState> state = look(jobId);
        if (state && state->found) {
            misses = 0;
            if (state->state == u'D')
                return { 0, 5, std::max(1, state->pages), {} };
            if (state->state == u'F') {
                if (isBusy(state->status))
                    return { 32009, 0, 0, {} };
                FaxTransmission failed { 32012, 0, 0, {} };
                failed.reason = state->status;
                return failed;
            }
        } else if (++misses >= kMissesAllowed) {
            return giveUp(state ? QStringLiteral("travail ") + jobId + QStringLiteral(" introuvable")
                                : QStringLiteral("état du travail illisible"));
        }
        // trackTimeoutMs counts from the start of tracking, after sendfax has returned.
        if (clock.elapsed() >= trackTimeoutMs)
            return giveUp(QStringLiteral("délai d'émission dépassé"));
        // A pause hook, when set, replaces the real wait between looks.
        if (pause)
            pause(pollMs);
        else
            waitWithEvents(pollMs);
    }
}

// The launch result is ignored; stop checks the job's final state with a new look anyway.
void HylaFaxTransport::remove(const QString& jobId)
{
    win::LaunchRequest request;
    request.program = m_programs.faxrm;
    request.arguments = { jobId };
    request.timeoutMs = 60000;
    request.captureOutput = true;
    request.keepEventsFlowing = true;
    m_launcher.launch(request);
}

} // namespace fo::dunning
