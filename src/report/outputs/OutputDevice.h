// The one drawing surface of a report run: printer, PDF, fax page image, or nothing. The run
// draws in layout units (screen pixels at 15 twips); a device scales them to its resolution, so
// screen, PDF and paper place and break texts alike.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

namespace fo::report {

struct DeviceFont {
    QString face; // "" prints as "Courier"
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// In layout units; the defaults are those of a run without a printer.
struct DeviceMetrics {
    int physicalWidth = 1020;
    int physicalHeight = 1728;
    int printableWidth = 960;
    int printableHeight = 1602;
    int offsetLeft = 30;
    int offsetTop = 30;
};

// A page of the fax output: one bit per pixel, rows of whole bytes, 1 = black.
struct MonoPage {
    int width = 0;
    int height = 0;
    std::vector<QByteArray> rows;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;

    virtual DeviceMetrics metrics() const { return {}; }
    // A job that cannot be opened is false.
    virtual bool beginDocument(const QString& name) = 0;
    virtual bool beginPage() = 0;
    virtual bool endPage() = 0;
    // False when the document did not reach its printer or file; an aborted one never does and
    // leaves nothing behind.
    virtual bool endDocument(bool aborted) = 0;

    // Text measures in layout units, independent of the device's resolution.
    virtual double textWidth(const DeviceFont& font, const QString& text) const = 0;
    virtual double textHeight(const DeviceFont& font) const = 0;

    // Everything is clipped to clip. Colours are RGB as stored (0x00BBGGRR), -1 = none.
    virtual void drawFrame(const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded,
                           const QRect& clip) = 0;
    virtual void drawLine(const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip) = 0;
    virtual void fillRect(const QRect& rect, int colour) = 0;
    virtual void drawText(int x, int top, const QString& text, const DeviceFont& font, int inkColour,
                          const QRect& clip) = 0;
    virtual void drawImage(const QRect& rect, const QString& file) = 0;
    // One line of an element's text in its rectangle: align 0 left, 1 centred, 2 right. A device
    // drawing on a grid of cells places it on its own cells.
    // A figure wider than its rectangle is drawn whole in a smaller font, never cut.
    virtual void drawTextLine(const QRect& rect, int top, const QString& line, const DeviceFont& font, int align,
                              int inkColour, const QRect& clip);

    // Extra left and top margins of the printer, in layout units, added to every position.
    virtual void setExtraMargins(int left, int top)
    {
        Q_UNUSED(left);
        Q_UNUSED(top);
    }

    // The file the document is written to, when it goes to a file and not to a printer.
    virtual QString outputFile() const { return {}; }
    // Why that file was refused (the file named with the reason), or "".
    virtual QString refusal() const { return {}; }
    // The characters after which a word-broken text may end a line (a blank is dropped there).
    virtual QString wordBreaks() const { return QStringLiteral(" "); }

    // The fax output's page image, taken at the end of each page.
    virtual MonoPage takeMonoPage() { return {}; }
};

// A value with digits and no letter: an amount, a date, a number. It may never lose a character.
bool IsFigure(const QString& text);

// Creates the device of an output ("I" printer, "T" fax page, "A" none) for a printer.
class OutputDeviceFactory {
public:
    virtual ~OutputDeviceFactory() = default;
    virtual std::unique_ptr<OutputDevice> create(const QString& output, const struct PrinterTriple& printer,
                                                 bool landscape) = 0;
    // The last create made nothing because the user gave up choosing where it goes.
    virtual bool cancelledByUser() const { return false; }
    // The documents of one run of several (letters): their place is asked once.
    virtual void beginBatch() { }
    virtual void endBatch() { }
    // The next document of a batch is someone's (a customer's letter): its file says whose.
    virtual void nameNextDocument(const QString& name) { (void)name; }
};

// Lays out without drawing: analysis, skipped pages, runs without windows. Its measures are
// those of a fixed-pitch font, so layouts are deterministic.
class NullDevice : public OutputDevice {
public:
    bool beginDocument(const QString&) override { return true; }
    bool beginPage() override { return true; }
    bool endPage() override { return true; }
    bool endDocument(bool aborted) override { return !aborted; }
    double textWidth(const DeviceFont& font, const QString& text) const override;
    double textHeight(const DeviceFont& font) const override;
    void drawFrame(const QRect&, int, int, int, bool, const QRect&) override { }
    void drawLine(const QPoint&, const QPoint&, int, int, const QRect&) override { }
    void fillRect(const QRect&, int) override { }
    void drawText(int, int, const QString&, const DeviceFont&, int, const QRect&) override { }
    void drawImage(const QRect&, const QString&) override { }
};

} // namespace fo::report
