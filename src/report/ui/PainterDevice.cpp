// QPainter devices of the report run.
#include "report/ui/PainterDevice.h"

#include "platform/win/FileDoor.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QTextLayout>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <array>
#include <map>
#include <memory>
#include <tuple>

namespace fo::report {

namespace {

constexpr double UnitsPerInch = 96.0;
constexpr int ReferencePixels = 1000;

QColor colourOf(int rgb)
{
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

double pixelsOf(const DeviceFont& font)
{
    return font.pointSize * UnitsPerInch / 72.0;
}

QFont referenceFont(const DeviceFont& font)
{
    QFont f = LayoutTextMetrics::qtFont(font);
    f.setPixelSize(ReferencePixels);
    return f;
}

// The characters whose ink and advance are kept one by one: printable Latin-1, then the narrow
// no-break space and the euro; -1 for any other.
int latinSlot(char16_t u)
{
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF))
        return int(u);
    return u == 0x202F ? 0x100 : u == 0x20AC ? 0x101 : -1;
}

} // namespace

QString FontFamilyFor(const QString& face)
{
    const QString f = face.trimmed();
    if (f.isEmpty() || f.startsWith(QLatin1String("Courier"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Mono");
    if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
        || f.startsWith(QLatin1String("Helvetica"), Qt::CaseInsensitive)
        || f.startsWith(QLatin1String("MS Sans"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Sans");
    if (f.startsWith(QLatin1String("Times"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Serif");
    // A face the system does not know prints in Courier, as on the original printers.
    if (!QFontDatabase::hasFamily(f))
        return QStringLiteral("Liberation Mono");
    return f;
}

QFont LayoutTextMetrics::qtFont(const DeviceFont& font)
{
    QFont f(FontFamilyFor(font.face));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

namespace {

// A report measures the same few texts (captions, amounts, names) on every page, and shaping a
// text to measure it costs as much as drawing it: the widths are kept per font, a bounded number.
class MeasuredFont {
public:
    explicit MeasuredFont(const DeviceFont& font)
        : m_metrics(referenceFont(font))
        , m_pixels(pixelsOf(font))
        , m_height(m_metrics.height() * m_pixels / ReferencePixels)
        // The family actually loaded: a substitute for a missing Liberation font may join letters.
        , m_bySum(QFontInfo(referenceFont(font)).family().startsWith(QLatin1String("Liberation ")))
    {
        m_advances.fill(-1);
    }
    double width(const QString& text)
    {
        if (const auto it = m_widths.constFind(text); it != m_widths.cend())
            return *it;
        if (m_widths.size() >= MaxTexts)
            m_widths.clear();
        const double w = advance(text) * m_pixels / ReferencePixels;
        m_widths.insert(text, w);
        return w;
    }
    double height() const { return m_height; }

private:
    // Shaping a text at the reference size loads each glyph's outline again. In the Liberation
    // fonts, kerning off, the Latin-1 characters (and the euro and the narrow no-break space)
    // neither join nor move one another: the text's advance is the sum of its characters' own,
    // to the last bit.
    double advance(const QString& text)
    {
        if (!m_bySum)
            return m_metrics.horizontalAdvance(text);
        double sum = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const int slot = latinSlot(u);
            if (slot < 0)
                return m_metrics.horizontalAdvance(text);
            double& a = m_advances[size_t(slot)];
            if (a < 0)
                a = m_metrics.horizontalAdvance(QString(c));
            sum += a;
        }
        return sum;
    }

    static constexpr qsizetype MaxTexts = 20000;
    QFontMetricsF m_metrics;
    double m_pixels;
    double m_height;
    bool m_bySum;
    std::array<double, 0x102> m_advances;
    QHash<QString, double> m_widths;
};

MeasuredFont& measuredFont(const DeviceFont& font)
{
    thread_local std::map<std::tuple<QString, int, bool, bool, bool>, std::unique_ptr<MeasuredFont>> fonts;
    auto key = std::make_tuple(font.face, font.pointSize, font.bold, font.italic, font.underline);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        if (fonts.size() >= 64)
            fonts.clear();
        it = fonts.emplace(std::move(key), std::make_unique<MeasuredFont>(font)).first;
    }
    return *it->second;
}

} // namespace

double LayoutTextMetrics::width(const DeviceFont& font, const QString& text)
{
    return measuredFont(font).width(text);
}

double LayoutTextMetrics::height(const DeviceFont& font)
{
    return measuredFont(font).height();
}

PainterDevice::~PainterDevice()
{
    if (m_painter.isActive())
        m_painter.end();
}

double PainterDevice::textWidth(const DeviceFont& font, const QString& text) const
{
    return LayoutTextMetrics::width(font, text);
}

double PainterDevice::textHeight(const DeviceFont& font) const
{
    return LayoutTextMetrics::height(font);
}

QRectF PainterDevice::toDevice(const QRect& rect) const
{
    return QRectF((rect.left() + m_margin.x()) * m_sx, (rect.top() + m_margin.y()) * m_sy, rect.width() * m_sx,
                  rect.height() * m_sy);
}

QPointF PainterDevice::toDevice(const QPoint& point) const
{
    return QPointF((point.x() + m_margin.x()) * m_sx, (point.y() + m_margin.y()) * m_sy);
}

void PainterDevice::drawFrame(const QRect& rect, int fillColour, int inkColour, int lineWidth, bool rounded,
                              const QRect& clip)
{
    if (!m_painter.isActive())
        return;
    m_painter.save();
    m_painter.setClipRect(toDevice(clip));
    m_painter.setBrush(fillColour == -1 ? QBrush(Qt::NoBrush) : QBrush(colourOf(fillColour)));
    QPen pen(colourOf(inkColour));
    pen.setWidthF(qMax(1, lineWidth) * m_sx);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
    const QRectF r = toDevice(rect);
    if (rounded)
        m_painter.drawRoundedRect(r, 8 * m_sx, 8 * m_sy);
    else
        m_painter.drawRect(r);
    m_painter.restore();
}

void PainterDevice::drawLine(const QPoint& from, const QPoint& to, int inkColour, int lineWidth, const QRect& clip)
{
    if (!m_painter.isActive())
        return;
    m_painter.save();
    m_painter.setClipRect(toDevice(clip));
    QPen pen(colourOf(inkColour));
    pen.setWidthF(qMax(1, lineWidth) * m_sx);
    m_painter.setPen(pen);
    m_painter.drawLine(toDevice(from), toDevice(to));
    m_painter.restore();
}

void PainterDevice::fillRect(const QRect& rect, int colour)
{
    if (m_painter.isActive() && colour != -1)
        m_painter.fillRect(toDevice(rect), colourOf(colour));
}

void PainterDevice::drawText(int x, int top, const QString& text, const DeviceFont& font, int inkColour,
                             const QRect& clip)
{
    if (!m_painter.isActive() || text.isEmpty())
        return;
    DrawnFont& drawn = drawnFont(font);
    const QPointF origin = toDevice(QPoint(x, top));
    const QPointF baseline(origin.x(), origin.y() + drawn.ascent);
    const QRectF clipRect = toDevice(clip);
    // A text whose ink lies well inside its clip is drawn as the clip would draw it: no clip, so
    // no graphics state of its own to write and restore in the page.
    const QRectF inside = clipRect.adjusted(1, 1, -1, -1);
    if (!drawn.font.underline() && !drawn.font.strikeOut()
        && (drawn.surelyInside(text, inside.translated(-baseline))
            || inside.contains(drawn.ink(text).translated(baseline)))) {
        // Setting a font makes the painter resolve it and look its engine up again: most texts
        // are in the font of the text before them.
        if (m_fontSet != &drawn) {
            m_painter.setFont(drawn.font);
            m_fontSet = &drawn;
        }
        m_painter.setPen(colourOf(inkColour));
        if (const QList<QGlyphRun>* runs = drawn.glyphs(text)) {
            for (const QGlyphRun& run : *runs)
                m_painter.drawGlyphRun(baseline, run);
        } else {
            m_painter.drawText(baseline, text);
        }
        return;
    }
    m_painter.save();
    m_painter.setClipRect(clipRect);
    m_painter.setFont(drawn.font);
    m_painter.setPen(colourOf(inkColour));
    m_painter.drawText(baseline, text);
    m_painter.restore();
}

QRectF PainterDevice::DrawnFont::ink(const QString& text)
{
    if (const auto it = inks.constFind(text); it != inks.cend())
        return *it;
    if (inks.size() >= 20000)
        inks.clear();
    // Glyph boxes, widened by a pixel each way for antialiasing.
    const QRectF r = QFontMetricsF(font, device).tightBoundingRect(text).adjusted(-1, -1, 1, 1);
    inks.insert(text, r);
    return r;
}

bool PainterDevice::DrawnFont::surelyInside(const QString& text, const QRectF& area)
{
    // Measuring a text's ink shapes it once more than drawing it. In the Liberation fonts, kerning
    // off, the Latin-1 characters neither join nor move one another (as for the widths): the ink
    // lies within the union of the characters' own inks placed at the sums of their advances. A
    // pixel of slack each way covers the rounding of the positions; a text near its clip's edge
    // is measured whole, so every text is drawn as when all were measured.
    // Qt measures a longer text in pieces, and its box is then not the union of theirs.
    if (joins || text.size() > 4096)
        return false;
    if (characters.empty()) {
        joins = !QFontInfo(font).family().startsWith(QLatin1String("Liberation "));
        if (joins)
            return false;
        characters.assign(0x102, { 0, 0, 0, 0, -1 });
    }
    double pen = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const int slot = latinSlot(u);
        if (slot < 0)
            return false;
        std::array<double, 5>& ch = characters[size_t(slot)];
        if (ch[4] < 0) {
            const QFontMetricsF metrics(font, device);
            const QRectF box = metrics.tightBoundingRect(QString(c));
            ch = { box.left(), box.top(), box.right(), box.bottom(), metrics.horizontalAdvance(QString(c)) };
        }
        const bool inked = ch[2] > ch[0] && ch[3] > ch[1];
        // The shaped box reaches a blank's pen position: a text with a blank at an end is
        // measured whole.
        if (!inked && (i == 0 || i == text.size() - 1))
            return false;
        if (inked) {
            left = any ? qMin(left, pen + ch[0]) : pen + ch[0];
            right = any ? qMax(right, pen + ch[2]) : pen + ch[2];
            top = any ? qMin(top, ch[1]) : ch[1];
            bottom = any ? qMax(bottom, ch[3]) : ch[3];
            any = true;
        }
        pen += ch[4];
    }
    // ink() widens the glyphs' boxes by a pixel for antialiasing; one more for the rounding.
    return any && area.contains(QRectF(QPointF(left - 2, top - 2), QPointF(right + 2, bottom + 2)));
}

const QList<QGlyphRun>* PainterDevice::DrawnFont::glyphs(const QString& text)
{
    if (const auto it = runs.constFind(text); it != runs.cend())
        return &*it;
    // Most texts (amounts, names) are drawn once: a text is kept from its second drawing, and
    // fewer are kept than measured, a shaped text weighing more than a width.
    if (seen.size() >= 8000)
        seen.clear();
    if (!seen.contains(text)) {
        seen.insert(text);
        return nullptr;
    }
    if (runs.size() >= 4000)
        runs.clear();
    // Shaped once, as drawing the text at its baseline shapes it: one line, its spaces kept.
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setNumColumns(int(text.size()));
    layout.endLayout();
    QList<QGlyphRun> shaped = layout.glyphRuns();
    // From the line's top to the baseline's origin.
    for (QGlyphRun& run : shaped) {
        QList<QPointF> positions = run.positions();
        for (QPointF& p : positions)
            p.ry() -= line.ascent();
        run.setPositions(positions);
    }
    return &*runs.insert(text, std::move(shaped));
}

PainterDevice::DrawnFont& PainterDevice::drawnFont(const DeviceFont& font)
{
    // The same few fonts draw every element: each is made and measured on the device once.
    const auto key = std::make_tuple(font.face, font.pointSize, font.bold, font.italic, font.underline);
    auto it = m_drawnFonts.find(key);
    if (it != m_drawnFonts.end() && it->second.device == m_painter.device())
        return it->second;
    DrawnFont drawn;
    drawn.device = m_painter.device();
    drawn.font = LayoutTextMetrics::qtFont(font);
    // Sized in device pixels, so the printer's, the PDF's and an image's fonts match.
    drawn.font.setPixelSize(qMax(1, qRound(pixelsOf(font) * m_sy)));
    const QFontMetricsF metrics(drawn.font, drawn.device);
    // The reference height places the baseline, so lines stack as they were measured.
    drawn.ascent = metrics.ascent() * (LayoutTextMetrics::height(font) * m_sy) / metrics.height();
    if (m_drawnFonts.size() >= 64)
        m_drawnFonts.clear();
    m_fontSet = nullptr;
    return m_drawnFonts.insert_or_assign(key, std::move(drawn)).first->second;
}

void PainterDevice::drawImage(const QRect& rect, const QString& file)
{
    if (!m_painter.isActive())
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (!image.isNull())
        m_painter.drawImage(toDevice(rect), image);
}

void PagedDevice::measure(int dpiX, int dpiY, const QRectF& paperInches, const QRectF& printableInches)
{
    setScale(dpiX / UnitsPerInch, dpiY / UnitsPerInch);
    m_metrics.physicalWidth = qRound(paperInches.width() * UnitsPerInch);
    m_metrics.physicalHeight = qRound(paperInches.height() * UnitsPerInch);
    m_metrics.printableWidth = qRound(printableInches.width() * UnitsPerInch);
    m_metrics.printableHeight = qRound(printableInches.height() * UnitsPerInch);
    m_metrics.offsetLeft = qRound((printableInches.left() - paperInches.left()) * UnitsPerInch);
    m_metrics.offsetTop = qRound((printableInches.top() - paperInches.top()) * UnitsPerInch);
}

bool PagedDevice::beginDocument(const QString& name)
{
    setDocumentName(name);
    m_firstPage = true;
    m_fontSet = nullptr;
    return open() && m_painter.begin(paged());
}

bool PagedDevice::beginPage()
{
    if (!m_painter.isActive())
        return false;
    if (!m_firstPage && !paged()->newPage())
        return false;
    m_firstPage = false;
    return true;
}

bool PagedDevice::endDocument(bool aborted)
{
    // A run stopped half-way sends nothing: its pages would be printed again by the next run.
    if (aborted && m_painter.isActive())
        abandon();
    const bool ended = !m_painter.isActive() || m_painter.end();
    if (aborted) {
        discard();
        return false;
    }
    return finish() && ended;
}

PdfDevice::PdfDevice(const QString& file, bool landscape, int dpi)
    : m_out(std::make_unique<QSaveFile>(file))
    , m_writer(std::make_unique<QPdfWriter>(m_out.get()))
    , m_file(file)
{
    // Written beside its name and renamed once whole: a full disk or a folder gone leaves no
    // half document under the name, and an existing file of that name as it was.
    m_out->setDirectWriteFallback(false);
    m_writer->setResolution(dpi);
    m_writer->setCreator(QStringLiteral("Fondral Ovardin"));
    // Margins as a usual laser printer's unprintable border: 30 layout units.
    const double margin = 30.0 / UnitsPerInch * 25.4;
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                        landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
    const QPageLayout layout = m_writer->pageLayout();
    measure(dpi, dpi, layout.fullRect(QPageLayout::Inch), layout.paintRect(QPageLayout::Inch));
}

PdfDevice::~PdfDevice()
{
    if (m_painter.isActive())
        m_painter.end();
    m_writer.reset();
    if (m_out->isOpen())
        m_out->cancelWriting();
}

bool PdfDevice::open()
{
    if (m_out->isOpen())
        return true;
    // The name may come from the printer's settings: a link there would have the document
    // written where it leads.
    if (const win::IoStatus status = win::FileDoor(QFileInfo(m_file).absolutePath()).checkWriting(m_file); !status.ok()) {
        m_refusal = status.message;
        return false;
    }
    return m_out->open(QIODevice::WriteOnly);
}

bool PdfDevice::finish()
{
    if (!m_out->isOpen())
        return false;
    // Checked again before the document takes the name: a link put there meanwhile is refused too.
    if (const win::IoStatus status = win::FileDoor(QFileInfo(m_file).absolutePath()).checkWriting(m_file); !status.ok()) {
        m_refusal = status.message;
        m_out->cancelWriting();
        return false;
    }
    return m_out->commit();
}

void PdfDevice::discard()
{
    if (m_out->isOpen())
        m_out->cancelWriting();
}

QPagedPaintDevice* PdfDevice::paged()
{
    return m_writer.get();
}

void PdfDevice::setDocumentName(const QString& name)
{
    m_writer->setTitle(name.trimmed());
}

PrinterDevice::PrinterDevice(const PrinterTriple& printer, bool landscape)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_printer->setPrinterName(printer.name);
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const int dpi = m_printer->resolution();
    measure(dpi, dpi, m_printer->paperRect(QPrinter::Inch), m_printer->pageRect(QPrinter::Inch));
}

PrinterDevice::~PrinterDevice()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool PrinterDevice::valid() const
{
    return m_printer->isValid();
}

void PrinterDevice::abandon()
{
    m_printer->abort();
}

QPagedPaintDevice* PrinterDevice::paged()
{
    return m_printer.get();
}

void PrinterDevice::setDocumentName(const QString& name)
{
    m_printer->setDocName(name);
}

ImagePageDevice::ImagePageDevice(int width, int height, double scale, bool mono)
    : m_mono(mono)
{
    setScale(scale, scale);
    m_metrics.printableWidth = width;
    m_metrics.printableHeight = height;
    m_metrics.physicalWidth = width + 60;
    m_metrics.physicalHeight = height + 60;
    m_image = QImage(qRound(width * scale), qRound(height * scale), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(UnitsPerInch * scale / 0.0254);
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
}

bool ImagePageDevice::beginPage()
{
    m_image.fill(Qt::white);
    m_fontSet = nullptr;
    if (!m_painter.begin(&m_image))
        return false;
    // Fax pages are black and white: no grey edges to threshold.
    m_painter.setRenderHint(QPainter::Antialiasing, !m_mono);
    m_painter.setRenderHint(QPainter::TextAntialiasing, !m_mono);
    return true;
}

bool ImagePageDevice::endPage()
{
    if (m_painter.isActive())
        m_painter.end();
    m_pages.push_back(m_image.copy());
    return true;
}

bool ImagePageDevice::endDocument(bool aborted)
{
    if (m_painter.isActive())
        m_painter.end();
    return !aborted;
}

MonoPage ImagePageDevice::takeMonoPage()
{
    MonoPage page;
    if (m_pages.empty())
        return page;
    const QImage& image = m_pages.back();
    page.width = image.width();
    page.height = image.height();
    const int bytes = (page.width + 7) / 8;
    for (int y = 0; y < page.height; ++y) {
        QByteArray row(bytes, '\0');
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < page.width; ++x)
            if (qGray(line[x]) < 128)
                row[x / 8] = char(quint8(row.at(x / 8)) | (0x80 >> (x % 8)));
        page.rows.push_back(row);
    }
    m_pages.pop_back();
    return page;
}

} // namespace fo::report
