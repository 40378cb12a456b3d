#include "CellTexts.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace fo::lists {

namespace {

// One line the painter lays out left to right with nothing to expand: no control character, no
// blank at either end (the painter keeps trailing blanks and measures leading ones apart), no
// right-to-left or complex script.
bool plainLine(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u >= 0x0590)
            return false;
    }
    return true;
}

} // namespace

CellTexts::CellTexts() = default;
CellTexts::~CellTexts() = default;

void CellTexts::draw(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    constexpr int laidFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextSingleLine;
    if ((flags & ~laidFlags) || !(flags & Qt::TextSingleLine) || (flags & Qt::AlignJustify)
        || painter.layoutDirection() == Qt::RightToLeft || !plainLine(text)) {
        painter.drawText(rect, flags, text);
        return;
    }
    // Fonts compare equal across devices: a device of another resolution lays them out again.
    const QPaintDevice* device = painter.device();
    const QSize dpi = device ? QSize(device->logicalDpiX(), device->logicalDpiY()) : QSize();
    if (painter.font() != m_font || dpi != m_dpi) {
        m_laid.clear();
        m_seen.clear();
        m_font = painter.font();
        m_dpi = dpi;
    }
    auto it = m_laid.find(text);
    if (it == m_laid.end()) {
        // Most amounts and numbers are drawn once: a text is kept from its second drawing.
        if (!m_seen.contains(text)) {
            if (m_seen.size() >= 8000)
                m_seen.clear();
            m_seen.insert(text);
            painter.drawText(rect, flags, text);
            return;
        }
        if (m_laid.size() >= 2000)
            m_laid.clear();
        Laid laid;
        laid.layout = std::make_shared<QTextLayout>(text, m_font);
        QTextOption option;
        option.setTextDirection(painter.layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        laid.layout->setTextOption(option);
        laid.layout->setCacheEnabled(true);
        laid.layout->beginLayout();
        QTextLine line = laid.layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        laid.layout->endLayout();
        laid.width = line.naturalTextWidth();
        laid.height = line.ascent() + line.descent();
        laid.advance = line.horizontalAdvance();
        it = m_laid.insert(text, std::move(laid));
    }
    // Placed as the painter places a line: the box aligned in the rectangle, clipped when it
    // overflows, the line drawn at its advance.
    const Laid& laid = *it;
    const QRectF r(rect);
    double xoff = 0, yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - laid.height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - laid.height) / 2;
    if (flags & Qt::AlignRight)
        xoff = r.width() - laid.width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - laid.width) / 2;
    const bool clip = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, laid.width, laid.height));
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - laid.advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - laid.advance) / 2;
    laid.layout->lineAt(0).draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter.restore();
}

} // namespace fo::lists
