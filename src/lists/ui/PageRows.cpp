#include "PageRows.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <algorithm>

namespace fo::lists {

namespace {

// Beyond it, scripts the kept rows are not checked for (shaping may join or stack glyphs).
constexpr char16_t CheckedCharacters = 0x0590;

} // namespace

namespace {

// By character, for one font and row height: 0 not known yet, 1 stays in its row, -1 does not.
struct Ink {
    QFont font;
    QRawFont own; // the font's own glyphs, without the fonts that stand in for it
    int rowHeight = 0;
    std::vector<signed char> fits;
};

Ink& ink()
{
    static Ink table;
    return table;
}

// Drawn unclipped on the middle row of three, as a cell draws a text: ink on the rows around it
// would be drawn on the neighbouring rows of the page.
bool drawnInRow(const QString& text, const QFont& font, int h)
{
    const int width = QFontMetrics(font).horizontalAdvance(text) + 4 * h;
    QPixmap pixmap(width, 3 * h);
    pixmap.fill(Qt::white);
    {
        QPainter p(&pixmap);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(h, h, width - 2 * h, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
            text);
    }
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb white = QColor(Qt::white).rgb();
    for (int y = 0; y < image.height(); ++y) {
        if (y >= h && y < 2 * h)
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != white)
                return false;
    }
    return true;
}

} // namespace

bool PageRows::staysInRow(const QStringList& texts, const QFont& font, int rowHeight)
{
    Ink& table = ink();
    if (font != table.font || rowHeight != table.rowHeight) {
        table.font = font;
        table.own = QRawFont::fromFont(font);
        table.rowHeight = rowHeight;
        table.fits.assign(CheckedCharacters, 0);
    }
    if (rowHeight <= 0)
        return false;
    // The characters not met before, drawn at once apart from each other (no ligature, no kerning
    // across a blank); one of them past its row, each is drawn alone.
    QString unknown;
    for (const QString& text : texts)
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // A character another font draws changes the line's height, and with it where every
            // glyph of the text stands (the metrics' inFont counts the fonts standing in).
            bool fits = u >= 0x20 && u < CheckedCharacters && table.fits[u] >= 0;
            // A mark stands where the character before it puts it (higher on a capital, on
            // another mark): drawn apart, its ink tells nothing.
            if (fits && table.fits[u] == 0 && (c.isMark() || !table.own.supportsCharacter(c))) {
                table.fits[u] = -1;
                fits = false;
            }
            if (!fits) {
                for (qsizetype i = 0; i < unknown.size(); i += 2)
                    table.fits[unknown[i].unicode()] = 0;
                return false;
            }
            if (table.fits[u] == 0) {
                table.fits[u] = 2; // gathered
                unknown += c;
                unknown += QLatin1Char(' ');
            }
        }
    if (unknown.isEmpty())
        return true;
    if (drawnInRow(unknown, font, rowHeight)) {
        for (const QChar c : std::as_const(unknown))
            table.fits[c.unicode()] = 1;
        return true;
    }
    for (qsizetype i = 0; i < unknown.size(); i += 2)
        table.fits[unknown[i].unicode()] = drawnInRow(QString(unknown[i]), font, rowHeight) ? 1 : -1;
    table.fits[u' '] = 1;
    return false;
}

int PageRows::knownCharacters(const QFont& font, int rowHeight)
{
    const Ink& table = ink();
    if (font != table.font || rowHeight != table.rowHeight)
        return 0;
    return int(std::count_if(table.fits.begin(), table.fits.end(), [](signed char f) { return f != 0; }));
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
