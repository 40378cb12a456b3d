// A paged device drawn on a second thread.
#include "report/outputs/BackgroundDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace fo::report {

// A pagesAhead of 0 or less becomes 1. With 1, handOver waits until the drawing thread has taken
// the only batch, so one page can be drawn while the run lays out the next.
BackgroundDevice::BackgroundDevice(std::unique_ptr<OutputDevice> device, int pagesAhead)
    : m_device(std::move(device))
    , m_pagesAhead(size_t(qMax(1, pagesAhead)))
{
}

BackgroundDevice::~BackgroundDevice()
{
    // The thread only exists once a batch has been handed over. Clearing the queue drops the pages
    // not yet drawn. Setting m_closing with an empty queue makes draw release the device on its
    // own thread and return, so join cannot wait on pending pages.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_closing = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

void BackgroundDevice::draw()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        // A batch still queued is drawn even when closing. Only an empty queue, which here means
        // closing, ends the thread.
        if (m_queue.empty()) {
            // Its painter, fonts and glyphs belong to this thread: a document still open is
            // ended where it was drawn, before the thread's fonts go.
            lock.unlock();
            m_device.reset();
            return;
        }
        std::vector<Call> calls = std::move(m_queue.front());
        m_queue.pop_front();
        // Set before the lock is released, so waitDrawn cannot see an empty queue and an idle
        // thread between the pop and the drawing.
        m_drawing = true;
        lock.unlock();
        // After a failure only the ending calls (beginDocument, endDocument) reach the device.
        // m_failed is atomic because the run's thread reads it at the same time.
        for (const Call& call : calls)
            if (call.ending || !m_failed)
                call.make(*m_device);
        // The recorded calls and their captured copies are released before the lock is taken
        // again.
        calls.clear();
        lock.lock();
        m_drawing = false;
        // Wakes both handOver, which waits for room in the queue, and waitDrawn, which waits for
        // an empty queue and an idle thread.
        m_drawn.notify_all();
    }
}

void BackgroundDevice::handOver()
{
    std::unique_lock lock(m_mutex);
    // The thread is started lazily at the first handover.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { draw(); });
    m_queue.push_back(std::move(m_recorded));
    m_recorded.clear();
    m_wake.notify_one();
    // With the default 8, the run blocks once 8 batches wait and resumes when draw finishes one.
    m_drawn.wait(lock, [this] { return m_queue.size() < m_pagesAhead; });
}

void BackgroundDevice::waitDrawn()
{
    std::unique_lock lock(m_mutex);
    m_drawn.wait(lock, [this] { return m_queue.empty() && !m_drawing; });
}

bool BackgroundDevice::beginDocument(const QString& name)
{
    bool begun = false;
    // Capturing begun by reference is sound because waitDrawn returns only after this call has
    // been made. Marked as ending, so it is made even after a failure.
    m_recorded.push_back({ [&begun, name](OutputDevice& d) { begun = d.beginDocument(name); }, true });
    handOver();
    waitDrawn();
    return begun;
}

bool BackgroundDevice::beginPage()
{
    if (m_failed)
        return false;
    // Only recorded here, not handed over. The result reflects failures known so far, not this
    // page's.
    m_recorded.push_back({ [this](OutputDevice& d) { m_failed = m_failed || !d.beginPage(); } });
    return true;
}

bool BackgroundDevice::endPage()
{
    m_recorded.push_back({ [this](OutputDevice& d) { m_failed = m_failed || !d.endPage(); } });
    handOver();
    // The page just handed over may not be drawn yet, so its failure is told at a later call.
    return !m_failed;
}

bool BackgroundDevice::endDocument(bool aborted)
{
    // A batch already taken by the drawing thread still finishes. Only recorded and queued batches
    // are dropped.
    if (aborted) {
        // The pages not yet drawn would only be thrown away with the document.
        m_recorded.clear();
        std::lock_guard lock(m_mutex);
        m_queue.clear();
    }
    bool ended = false;
    m_recorded.push_back({ [&ended, aborted](OutputDevice& d) { ended = d.endDocument(aborted); }, true });
    handOver();
    waitDrawn();
    // A page failure makes the whole document fail even when the device ended it.
    return ended && !m_failed;
}

void BackgroundDevice::drawFrame(
    const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded, const QRect& clip)
{
    // Captured by value, so the device draws the arguments as they were at the call.
    m_recorded.push_back(
        { [=](OutputDevice& d) { d.drawFrame(rect, fillColour, inkColour, lineWidth, rounded, clip); } });
}

void BackgroundDevice::drawLine(
    const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip)
{
    m_recorded.push_back({ [=](OutputDevice& d) { d.drawLine(from, to, inkColour, lineWidth, clip); } });
}

void BackgroundDevice::fillRect(const QRect& rect, int colour)
{
    m_recorded.push_back({ [=](OutputDevice& d) { d.fillRect(rect, colour); } });
}

void BackgroundDevice::drawText(
    int x, int top, const QString& text, const DeviceFont& font, int inkColour, const QRect& clip)
{
    m_recorded.push_back({ [=](OutputDevice& d) { d.drawText(x, top, text, font, inkColour, clip); } });
}

void BackgroundDevice::drawImage(const QRect& rect, const QString& file)
{
    // Drawn from a copy taken now: the run may rewrite or remove the file for its next record
    // before the page is drawn. A file missing now is drawn as missing.
    if (!m_copies)
        m_copies = std::make_unique<QTemporaryDir>();
    // With an empty name, or no usable temporary folder, the original path is passed on unchanged.
    if (file.isEmpty() || !m_copies->isValid()) {
        m_recorded.push_back({ [=](OutputDevice& d) { d.drawImage(rect, file); } });
        return;
    }
    const QString suffix = QFileInfo(file).suffix();
    // Each copy gets the next number and keeps the suffix; for example, the third image copied
    // from "logo.png" becomes "3.png".
    const QString copy = m_copies->filePath(
        QString::number(++m_copied) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    QFile::copy(file, copy);
    m_recorded.push_back({ [=](OutputDevice& d) {
        d.drawImage(rect, copy);
        // Removed once drawn. Copies of aborted pages go with the temporary folder when it is
        // destroyed.
        QFile::remove(copy);
    } });
}

void BackgroundDevice::setExtraMargins(int left, int top)
{
    m_recorded.push_back({ [=](OutputDevice& d) { d.setExtraMargins(left, top); } });
}

} // namespace fo::report
