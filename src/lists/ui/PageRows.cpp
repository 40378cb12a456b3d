#include "PageRows.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace fo::lists {

namespace {

// Beyond it, scripts the kept rows are not checked for (shaping may join or stack glyphs).
constexpr char16_t CheckedCharacters = 0x0590;

} // namespace

bool PageRows::staysInRow(const QString& text, const QFont& font, int rowHeight)
{
    if (font != m_inkFont || rowHeight != m_inkRowHeight) {
        m_inkFont = font;
        m_inkRowHeight = rowHeight;
        m_fits.assign(CheckedCharacters, 0);
    }
    for (const QChar c : text)
        if (!characterStaysInRow(c.unicode()))
            return false;
    return true;
}

bool PageRows::characterStaysInRow(char16_t c)
{
    if (c < 0x20 || c >= CheckedCharacters)
        return false;
    if (m_fits[c] != 0)
        return m_fits[c] > 0;
    // A character another font draws changes the line's height, and with it where every glyph of
    // the text stands.
    bool fits = QFontMetrics(m_inkFont).inFont(QChar(c)) && m_inkRowHeight > 0;
    if (fits) {
        // Drawn unclipped on the middle row of three, as a cell draws it: any ink on the rows
        // around it would be drawn on the neighbouring rows of the page.
        const int h = m_inkRowHeight;
        QPixmap pixmap(4 * h, 3 * h);
        pixmap.fill(Qt::white);
        {
            QPainter p(&pixmap);
            p.setFont(m_inkFont);
            p.setPen(Qt::black);
            p.drawText(QRect(h, h, 2 * h, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                QString(QChar(c)));
        }
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb white = QColor(Qt::white).rgb();
        for (int y = 0; y < image.height() && fits; ++y) {
            if (y >= h && y < 2 * h)
                continue;
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (line[x] != white) {
                    fits = false;
                    break;
                }
        }
    }
    m_fits[c] = fits ? 1 : -1;
    return fits;
}

void PageRows::drawn(PageFrame frame, long top, std::vector<PageRow> rows, int cursorLine, bool inRows)
{
    m_frame = std::move(frame);
    m_top = top;
    m_rows = std::move(rows);
    m_cursorLine = cursorLine;
    m_inRows = inRows;
}

void PageRows::forget()
{
    m_rows.clear();
    m_inRows = false;
}

int PageRows::sameRow(const PageFrame& frame, long top, int line, const PageRow& row) const
{
    if (!canCopy(frame))
        return -1;
    const long old = top + line - m_top;
    if (old < 0 || old >= long(m_rows.size()) || old == m_cursorLine || !(m_rows[size_t(old)] == row))
        return -1;
    return int(old);
}

} // namespace fo::lists
