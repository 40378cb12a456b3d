// A paged device drawn on a second thread: while one page is drawn, compressed and written, the
// run reads and lays out the next one.
#pragma once

#include "report/outputs/OutputDevice.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTemporaryDir;

namespace fo::report {

// The wrapped device receives exactly the calls of the run, in their order, on one thread of its
// own; its measures (metrics, textWidth, textHeight) are taken on the run's thread while it draws,
// so they must not depend on what it has drawn. A failure of a page is told at the next call and
// the device gets nothing more but the end of the document; an aborted document drops the pages
// not yet drawn and is abandoned as the device abandons it. Once drawing has begun, the device
// is destroyed on its drawing thread.
class BackgroundDevice : public OutputDevice {
public:
    // pagesAhead: pages handed over and not yet drawn before the run waits for the drawing. A
    // few pages of slack keep both threads busy when another program takes a core for a while.
    explicit BackgroundDevice(std::unique_ptr<OutputDevice> device, int pagesAhead = 8);
    ~BackgroundDevice() override;

    DeviceMetrics metrics() const override { return m_device->metrics(); }
    bool beginDocument(const QString& name) override;
    bool beginPage() override;
    bool endPage() override;
    bool endDocument(bool aborted) override;
    double textWidth(const DeviceFont& font, const QString& text) const override
    {
        return m_device->textWidth(font, text);
    }
    double textHeight(const DeviceFont& font) const override { return m_device->textHeight(font); }
    void drawFrame(const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded,
        const QRect& clip) override;
    void drawLine(
        const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip) override;
    void fillRect(const QRect& rect, int colour) override;
    void drawText(int x, int top, const QString& text, const DeviceFont& font, int inkColour,
        const QRect& clip) override;
    void drawImage(const QRect& rect, const QString& file) override;
    void setExtraMargins(int left, int top) override;
    QString outputFile() const override { return m_device->outputFile(); }
    QString refusal() const override { return m_device->refusal(); }
    QString wordBreaks() const override { return m_device->wordBreaks(); }

private:
    struct Call {
        std::function<void(OutputDevice&)> make;
        bool ending = false; // made even after a failure
    };
    // Hands the calls recorded so far to the drawing thread; waits while too many pages wait.
    void handOver();
    // Waits until every call handed over has been made.
    void waitDrawn();
    void draw();

    std::unique_ptr<OutputDevice> m_device;
    const size_t m_pagesAhead;
    std::vector<Call> m_recorded;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drawn;
    std::deque<std::vector<Call>> m_queue;
    bool m_drawing = false; // a batch taken from the queue is being drawn
    bool m_closing = false;
    std::atomic<bool> m_failed = false;
    // Copies of the images drawn, as they were when the run drew them.
    std::unique_ptr<QTemporaryDir> m_copies;
    int m_copied = 0;
    std::thread m_thread;
};

} // namespace fo::report
