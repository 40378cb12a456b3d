// A report set-up for tests: a catalogue and a parameter database in a temporary folder, a
// device that records what is drawn, a host that records what it is asked, and fakes of the
// printers and the fax service.
#pragma once

#include "report/layouts/ConvRubr.h"
#include "report/layouts/EditionParam.h"
#include "report/engine/ReportEngine.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace fo::report::testing {

// One recorded drawing call. page is the number of pages begun when the call was made, so it is 0
// before any beginPage and 1 on the first page.
struct Drawn {
    int page;
    QString what; // "text", "frame", "line", "image", "fill"
    QString text;
    QRect rect;
};

// Appends to a log owned by the factory. It increments a page counter the factory also owns, so
// both outlive the device. With openJob false, beginDocument fails and no page is begun by the
// device.
class RecordingDevice : public NullDevice {
public:
    explicit RecordingDevice(std::vector<Drawn>& log, int* pagesBegun, bool openJob = true)
        : m_log(log)
        , m_pagesBegun(pagesBegun)
        , m_openJob(openJob)
    {
    }
    bool beginDocument(const QString&) override { return m_openJob; }
    bool beginPage() override
    {
        ++*m_pagesBegun;
        return true;
    }
    bool endPage() override { return true; }
    void drawText(int x, int top, const QString& text, const DeviceFont&, int, const QRect& clip) override
    {
        // Only the position is kept: a zero-sized rectangle at (x, top). The clip is ignored, so
        // text outside it is still recorded.
        m_log.push_back({ *m_pagesBegun, QStringLiteral("text"), text, QRect(x, top, 0, 0) });
        Q_UNUSED(clip);
    }
    void drawFrame(const QRect& rect, int, int, int, bool, const QRect& clip) override
    {
        // The frame is recorded already cut to the clip. A frame wholly outside the clip is
        // recorded as an empty rectangle.
        m_log.push_back({ *m_pagesBegun, QStringLiteral("frame"), QString(), rect & clip });
    }
    void drawLine(const QPoint& a, const QPoint& b, int, int, const QRect&) override
    {
        // The line is recorded as the rectangle with corners a and b.
        m_log.push_back({ *m_pagesBegun, QStringLiteral("line"), QString(), QRect(a, b) });
    }
    // Always returns the same 16-by-4 page whose four rows hold the same two bytes, whatever was
    // drawn.
    MonoPage takeMonoPage() override
    {
        MonoPage page;
        page.width = 16;
        page.height = 4;
        page.rows.assign(4, QByteArray("\xF0\x0F", 2));
        return page;
    }

private:
    std::vector<Drawn>& m_log;
    int* m_pagesBegun;
    bool m_openJob;
};

// Every device it creates shares one log and one page counter. It remembers the output and
// orientation of the last request.
class RecordingFactory : public OutputDeviceFactory {
public:
    std::unique_ptr<OutputDevice> create(const QString& output, const PrinterTriple&, bool landscape) override
    {
        lastOutput = output;
        lastLandscape = landscape;
        return std::make_unique<RecordingDevice>(log, &pagesBegun, openJob);
    }
    // Clears the drawings and the page count only. lastOutput, lastLandscape and openJob are kept.
    void reset()
    {
        log.clear();
        pagesBegun = 0;
    }
    std::vector<Drawn> log;
    int pagesBegun = 0;
    bool openJob = true;
    QString lastOutput;
    bool lastLandscape = false;

    // The texts drawn, as "page:text@y".
    QStringList texts() const
    {
        // Only "text" entries are listed. For example, "Total" drawn at y 120 on the first page
        // gives "1:Total@120".
        QStringList out;
        for (const Drawn& d : log)
            if (d.what == QLatin1String("text"))
                out << QStringLiteral("%1:%2@%3").arg(d.page).arg(d.text).arg(d.rect.top());
        return out;
    }
};

// Records every message code in order of arrival. The message is then passed to onMessage when one
// is set; otherwise the answer is an empty Variant.
class RecordingHost : public ReportHost {
public:
    vb::Variant FROMQELIMPR(qint16 Msg, std::vector<vb::Variant>& ARG) override
    {
        codes.push_back(Msg);
        if (onMessage)
            return onMessage(Msg, ARG);
        return {};
    }
    std::vector<int> codes;
    std::function<vb::Variant(qint16, std::vector<vb::Variant>&)> onMessage;
};

class FakePrinters : public PrinterList {
public:
    std::vector<PrinterTriple> printers() const override { return list; }
    // The default is the first printer, or an empty triple once a test empties the list.
    PrinterTriple defaultPrinter() const override { return list.empty() ? PrinterTriple() : list.front(); }
    std::vector<PrinterTriple> list {
        { QStringLiteral("Laser Bureau"), QStringLiteral("cups"), QStringLiteral("LPT1") },
        { QStringLiteral("Laser Compta"), QStringLiteral("cups"), QStringLiteral("LPT2") },
        { QStringLiteral("Matricielle"), QStringLiteral("cups"), QStringLiteral("LPT3") },
    };
};

// The fax is always available and installing its printer always succeeds. cancel makes the
// destination search fail. refuse makes queue fail, but the row is recorded first in either case.
class FakeFax : public ReportFaxService {
public:
    bool available() const override { return true; }
    bool installFaxPrinter() override
    {
        installed = true;
        return true;
    }
    void removeFaxPrinter() override { installed = false; }
    bool searchDestination(EditionRequest&) override { return !cancel; }
    bool queue(const FaxQueueRow& row) override
    {
        rows.push_back(row);
        return !refuse;
    }
    std::vector<FaxQueueRow> rows;
    bool installed = false;
    bool cancel = false;
    bool refuse = false;
};

// A script given as a function of the engine.
class FunctionScript : public ReportScript {
public:
    std::function<bool(ReportEngine&)> body;
    // Without a body the script reports failure.
    bool run(ReportEngine& engine, const QString&) override { return body ? body(engine) : false; }
};

// Blocks stacked from the top: name, height, flags; one text element per block showing the
// block's name at its top left.
struct BlockShape {
    QString name;
    // The height is also the distance to the next block's top.
    int height;
    bool atFoot = false;
};
// pageWidth is stored in the layout as a qint16.
EditionLayout makeLayout(const std::vector<BlockShape>& blocks, int pageWidth = 700);
LayoutElement textElement(int left, int top, int right, int bottom, const QString& text, qint16 flags = 0);

// The members are destroyed in reverse order. The temporary folder therefore goes last, after the
// database handle held by db is released. The services refer to devices, printers and fax, so the
// destructor restores them before those members go.
class ReportFixture {
public:
    ReportFixture();
    ~ReportFixture();
    // Saves the layout as set 1 of type "ESSAI" and returns a request for it.
    EditionRequest save(const EditionLayout& layout, const QString& output = QStringLiteral("I"));

    QTemporaryDir dir;
    std::shared_ptr<dao::Database> db;
    RecordingFactory devices;
    RecordingHost host;
    FakePrinters printers;
    FakeFax fax;
    // Not installed by the constructor, which sets the services' script to null. A test must
    // assign it to reportServices() itself.
    FunctionScript script;
    // The services as they were before the constructor changed them.
    ReportServices saved;
    // The text of each message shown during the test, in order.
    std::vector<QString> shown;
};

} // namespace fo::report::testing
