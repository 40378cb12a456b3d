// The designer's page, ruler and block titles.
#include "reportdesign/ui/DesignerCanvas.h"

#include "reportdesign/ui/DesignerPainter.h"

#include <QMouseEvent>
#include <QPainter>

namespace fo::reportdesign {

namespace {
const QColor OutlineGrey(0xC0, 0xC0, 0xC0);
// Pixels per millimetre at 96 layout units per inch.
constexpr double UnitsPerMillimetre = 96 / 25.4;
}

DesignerPage::DesignerPage(DesignerCanvasHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    // Mouse tracking is on so that moves with no button held still reach the host's pageMove.
    setObjectName(QStringLiteral("Param"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    relayout();
}

void DesignerPage::relayout()
{
    const DesignerModel& m = m_host.designModel();
    // One pixel is added on each axis so that lines drawn at x = pageWidth or y = pageHeight stay
    // visible; the minimum of 1 keeps a zero-sized or negative page from giving the widget no
    // size.
    setFixedSize(std::max(1, m.pageWidth() + 1), std::max(1, m.pageHeight() + 1));
    update();
}

void DesignerPage::paintEvent(QPaintEvent*)
{
    // Drawing order sets what ends up on top: block boundaries, then elements 0 to lastElement,
    // then handles of the selected elements, then the drag overlays.
    const DesignerModel& m = m_host.designModel();
    QPainter p(this);
    // Block boundaries.
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    for (const report::LayoutBlock& b : m.blocks())
        p.drawLine(0, b.bottom, m.pageWidth(), b.bottom);
    // Each element's text comes from the host, so the model holds the geometry and the host
    // decides what is shown.
    for (int i = 0; i <= m.lastElement(); ++i)
        DesignerPainter::DrawElement(p, m.elements()[size_t(i)], m_host.displayText(i));
    for (int index : m.selection())
        DesignerPainter::DrawHandles(p, m.elements()[size_t(index)]);
    // Overlays: the outlines of a drag, the band, a boundary, the guides.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(OutlineGrey, 1, Qt::DashLine));
    for (const QRect& r : m_overlay.outlines)
        p.drawRect(r);
    for (const QLine& l : m_overlay.lines)
        p.drawLine(l);
    if (!m_overlay.band.isNull())
        p.drawRect(m_overlay.band);
    if (m_overlay.boundary >= 0)
        p.drawLine(0, m_overlay.boundary, width(), m_overlay.boundary);
    // Each guide line is drawn only while guides are on and its coordinate lies inside the page;
    // the default guide of (-1, -1) draws nothing.
    if (m_overlay.guides && m_overlay.guide.x() >= 0 && m_overlay.guide.x() <= m.pageWidth()) {
        p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
        p.drawLine(m_overlay.guide.x(), 0, m_overlay.guide.x(), height());
    }
    if (m_overlay.guides && m_overlay.guide.y() >= 0 && m_overlay.guide.y() <= m.pageHeight()) {
        p.setPen(QPen(Qt::blue, 1, Qt::DotLine));
        p.drawLine(0, m_overlay.guide.y(), width(), m_overlay.guide.y());
    }
}

void DesignerPage::mousePressEvent(QMouseEvent* event)
{
    // Positions are passed in page widget coordinates, with no scroll offset added, unlike the
    // title strip.
    m_host.pagePress(event->position().toPoint(), event->button(), event->modifiers());
}

void DesignerPage::mouseMoveEvent(QMouseEvent* event)
{
    m_host.pageMove(event->position().toPoint(), event->buttons());
}

void DesignerPage::mouseReleaseEvent(QMouseEvent* event)
{
    m_host.pageRelease(event->position().toPoint(), event->button());
}

DesignerRuler::DesignerRuler(DesignerCanvasHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("Règle"));
    // Ticks are drawn upward from the bottom edge of this 18-pixel strip.
    setFixedHeight(18);
}

void DesignerRuler::setOffset(int x)
{
    // The offset is the horizontal scroll of the page; every tick is shifted left by it so the
    // ruler follows the page.
    m_offset = x;
    update();
}

void DesignerRuler::setMarker(int x)
{
    // A negative marker hides the red position line.
    m_marker = x;
    update();
}

void DesignerRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int width = m_host.designModel().pageWidth();
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    // A tick every 2.5 mm, drawn in relief.
    for (int i = 0;; ++i) {
        // The position is rounded to the nearest pixel: i = 4 gives 4 × 2.5 × 3.78 = 37.8 + 0.5,
        // so 38, the first centimetre.
        const int x = int(i * 2.5 * UnitsPerMillimetre + 0.5);
        if (x > width)
            break;
        // The loop stops on the page position before the offset is subtracted, so ticks cover
        // exactly the page's width however far it is scrolled.
        const int at = x - m_offset;
        const int length = tickLength(i);
        p.setPen(Qt::black);
        p.drawLine(at, height() - length, at, height());
        // A white line one pixel to the right of the black one gives the relief.
        p.setPen(Qt::white);
        p.drawLine(at + 1, height() - length, at + 1, height());
        // Every fourth tick is a whole centimetre and is labelled with its number; the zero at the
        // origin is left out.
        if (i % 4 == 0 && i > 0) {
            p.setPen(Qt::black);
            p.drawText(at + 2, 9, QString::number(i / 4));
        }
    }
    if (m_marker >= 0) {
        p.setPen(Qt::red);
        p.drawLine(m_marker - m_offset, 0, m_marker - m_offset, height());
    }
}

BlockTitleStrip::BlockTitleStrip(DesignerCanvasHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("TitresBlocs"));
    // The strip is 110 pixels wide, and mouse tracking lets titleMove see moves with no button
    // held.
    setFixedWidth(110);
    setMouseTracking(true);
}

void BlockTitleStrip::setOffset(int y)
{
    // The offset is the page's vertical scroll, subtracted when drawing and added back to mouse
    // positions.
    m_offset = y;
    update();
}

void BlockTitleStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
    const DesignerModel& m = m_host.designModel();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::Black);
    p.setFont(font);
    for (int i = 0; i <= m.lastBlock(); ++i) {
        const report::LayoutBlock& b = m.blocks()[size_t(i)];
        const int top = m.blockTop(i) - m_offset;
        const int bottom = b.bottom - m_offset;
        QRect r(0, top, width() - 1, bottom - top);
        p.setPen(Qt::NoPen);
        // Blocks marked not printed are drawn darker than the others.
        p.fillRect(r, b.notPrinted ? QColor(0xB0, 0xB0, 0xB0) : QColor(0xE8, 0xE8, 0xF8));
        p.setPen(Qt::black);
        p.drawLine(0, bottom, width(), bottom);
        // The flags append ^ for a break before, v for a break after and _ for a block at the
        // foot; a block "Total" with breakBefore and atFoot shows "Total ^_".
        QString flags;
        if (b.breakBefore)
            flags += QLatin1Char('^');
        if (b.breakAfter)
            flags += QLatin1Char('v');
        if (b.atFoot)
            flags += QLatin1Char('_');
        p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   b.name + (flags.isEmpty() ? QString() : QLatin1Char(' ') + flags));
    }
}

void BlockTitleStrip::mousePressEvent(QMouseEvent* event)
{
    // The scroll offset is added so the host receives page coordinates that can be compared with
    // block bottoms.
    m_host.titlePress(event->position().toPoint() + QPoint(0, m_offset), event->button());
}

void BlockTitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    m_host.titleMove(event->position().toPoint() + QPoint(0, m_offset));
}

void BlockTitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    m_host.titleRelease(event->position().toPoint() + QPoint(0, m_offset));
}

} // namespace fo::reportdesign
