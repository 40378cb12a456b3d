// Report devices drawn with QPainter: the printer (QPrinter through CUPS), PDF files
// (QPdfWriter), fax page images and plain images for tests. Layout units are converted to each
// device's resolution; texts are measured once, at a resolution-free size, so lines break alike
// on every device.
#pragma once

#include "report/engine/EditionRequest.h"
#include "report/outputs/OutputDevice.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QPainter>
#include <array>
#include <map>
#include <memory>
#include <tuple>

class QPagedPaintDevice;
class QPdfWriter;
class QSaveFile;
class QPrinter;

namespace fo::report {

// "Arial" is drawn with the metric-compatible Liberation Sans, "Courier" with Liberation Mono.
QString FontFamilyFor(const QString& face);
// Width and height of texts in layout units (96 per inch), without hinting.
class LayoutTextMetrics {
public:
    static double width(const DeviceFont& font, const QString& text);
    static double height(const DeviceFont& font);
    static QFont qtFont(const DeviceFont& font);
};

class PainterDevice : public OutputDevice {
public:
    ~PainterDevice() override;

    DeviceMetrics metrics() const override { return m_metrics; }
    double textWidth(const DeviceFont& font, const QString& text) const override;
    double textHeight(const DeviceFont& font) const override;
    void drawFrame(const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded,
                   const QRect& clip) override;
    void drawLine(const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip) override;
    void fillRect(const QRect& rect, int colour) override;
    void drawText(int x, int top, const QString& text, const DeviceFont& font, int inkColour, const QRect& clip) override;
    void drawImage(const QRect& rect, const QString& file) override;
    void setExtraMargins(int left, int top) override { m_margin = QPoint(left, top); }

protected:
    // Scale: device pixels per layout unit.
    void setScale(double sx, double sy)
    {
        m_sx = sx;
        m_sy = sy;
        m_drawnFonts.clear();
        m_fontSet = nullptr;
    }
    struct DrawnFont {
        QPaintDevice* device = nullptr;
        QFont font;
        double ascent = 0;
        QHash<QString, QRectF> inks; // per text, from the baseline's origin
        QHash<QString, QList<QGlyphRun>> runs; // per text, from the baseline's origin
        QSet<QString> seen; // texts drawn once, not yet kept
        // Per character: its ink from the pen's origin on the baseline (left, top, right,
        // bottom) and its advance; filled as met, none for a font whose characters may join.
        std::vector<std::array<double, 5>> characters;
        bool joins = false;
        QRectF ink(const QString& text);
        // True when the text's ink surely lies inside the area (from the baseline's origin),
        // found from its characters' own inks without shaping it; false when unsure.
        bool surelyInside(const QString& text, const QRectF& area);
        // The text's glyphs when it has been drawn before, else nullptr.
        const QList<QGlyphRun>* glyphs(const QString& text);
    };
    DrawnFont& drawnFont(const DeviceFont& font);
    QRectF toDevice(const QRect& rect) const;
    QPointF toDevice(const QPoint& point) const;
    QPainter m_painter;
    DeviceMetrics m_metrics;
    double m_sx = 1;
    double m_sy = 1;
    QPoint m_margin;
    bool m_blackAndWhite = false;
    std::map<std::tuple<QString, int, bool, bool, bool>, DrawnFont> m_drawnFonts;
    // The drawn font the painter holds outside a save; a saved state restores it as it was.
    const DrawnFont* m_fontSet = nullptr;
};

// A paged device (printer or PDF): one painter for the document, a new sheet per page.
class PagedDevice : public PainterDevice {
public:
    bool beginDocument(const QString& name) override;
    bool beginPage() override;
    bool endPage() override { return true; }
    bool endDocument(bool aborted) override;

protected:
    virtual QPagedPaintDevice* paged() = 0;
    // The destination opened before the first page and made final after the last.
    virtual bool open() { return true; }
    virtual bool finish() { return true; }
    virtual void setDocumentName(const QString& name) { Q_UNUSED(name); }
    // An interrupted document: given up while still open, then its output removed.
    virtual void abandon() { }
    virtual void discard() { }
    void measure(int dpiX, int dpiY, const QRectF& paperInches, const QRectF& printableInches);
    bool m_firstPage = true;
};

class PdfDevice : public PagedDevice {
public:
    PdfDevice(const QString& file, bool landscape, int dpi = 600);
    ~PdfDevice() override;
    QString outputFile() const override { return m_file; }
    QString refusal() const override { return m_refusal; }

protected:
    QPagedPaintDevice* paged() override;
    void setDocumentName(const QString& name) override;
    bool open() override;
    bool finish() override;
    void discard() override;

private:
    std::unique_ptr<QSaveFile> m_out;
    std::unique_ptr<QPdfWriter> m_writer;
    QString m_file;
    QString m_refusal;
};

class PrinterDevice : public PagedDevice {
public:
    PrinterDevice(const PrinterTriple& printer, bool landscape);
    ~PrinterDevice() override;
    bool valid() const;

protected:
    QPagedPaintDevice* paged() override;
    void setDocumentName(const QString& name) override;
    void abandon() override;

private:
    std::unique_ptr<QPrinter> m_printer;
};

// Pages drawn on images: the fax output (scale 1, one bit kept per pixel) and tests.
class ImagePageDevice : public PainterDevice {
public:
    ImagePageDevice(int width, int height, double scale = 1.0, bool mono = false);
    bool beginDocument(const QString&) override { return true; }
    bool beginPage() override;
    bool endPage() override;
    bool endDocument(bool aborted) override;
    MonoPage takeMonoPage() override;
    // The pages drawn so far.
    const std::vector<QImage>& pages() const { return m_pages; }

private:
    QImage m_image;
    std::vector<QImage> m_pages;
    bool m_mono;
};

} // namespace fo::report
