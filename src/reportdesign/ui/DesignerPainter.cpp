// Drawing of layout elements in the designer.
#include "reportdesign/ui/DesignerPainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace fo::reportdesign {

using report::LayoutElement;

QColor DesignerPainter::colour(qint32 value)
{
    // Any negative value means "no colour" and gives an invalid QColor, which callers test with
    // isValid.
    if (value < 0)
        return {};
    // The low byte is red, the next green, the third blue: 0x0000FF is pure red and 0xFF0000 pure
    // blue.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont DesignerPainter::fontOf(const LayoutElement& e)
{
    QFont font(e.fontName.isEmpty() ? QStringLiteral("Arial") : e.fontName);
    // Point sizes become pixels at 96 per inch, rounded, with at least one pixel: 10 pt gives
    // 13.33 + 0.5, so 13 pixels.
    font.setPixelSize(std::max(1, int(e.size * 96 / 72.0 + 0.5)));
    font.setBold(e.bold != 0);
    font.setItalic(e.italic != 0);
    font.setUnderline(e.underline != 0);
    // Hinting is turned off so that glyph widths, and so textWidth, do not change with the
    // screen's hinting.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int DesignerPainter::textWidth(const LayoutElement& e, const QString& text)
{
    return QFontMetrics(fontOf(e)).horizontalAdvance(text);
}

void DesignerPainter::DrawElement(QPainter& p, const LayoutElement& e, const QString& text)
{
    p.save();
    // The corners may be stored reversed, so the rectangle is rebuilt from the minima and maxima
    // of each pair.
    const QRect rect(QPoint(std::min(e.left, e.right), std::min(e.top, e.bottom)),
                     QPoint(std::max(e.left, e.right), std::max(e.top, e.bottom)));
    // An ink colour that is none (negative) falls back to black.
    const QColor ink = colour(e.inkColour).isValid() ? colour(e.inkColour) : QColor(Qt::black);
    switch (e.kind) {
    case report::KindFrame: {
        const int width = std::max<int>(1, e.lineWidth);
        QRect r = rect;
        // A two-pixel frame is shifted by one pixel on each axis.
        if (width == 2)
            r.translate(1, 1);
        p.setPen(QPen(ink, width));
        p.setBrush(e.fillColour < 0 ? QBrush(Qt::NoBrush) : QBrush(colour(e.fillColour)));
        if (e.options & report::OptionRounded) {
            // The corner radius is a quarter of the shorter side, capped at 20: a 100 × 40 frame
            // gets 10.
            const int radius = std::min(20, std::min(r.width(), r.height()) / 4);
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.drawRect(r);
        }
        break;
    }
    case report::KindLine:
        p.setPen(QPen(ink, std::max<int>(1, e.lineWidth)));
        // The line is inset by 2 pixels at both ends, the same points where DrawHandles puts the
        // line's two handles.
        p.drawLine(QPoint(e.left + 2, e.top + 2), QPoint(e.right - 2, e.bottom - 2));
        break;
    case report::KindImage: {
        QImage image;
        if (!e.image.isEmpty())
            image.loadFromData(e.image);
        // Image data that is missing or fails to decode is drawn as a dark grey block of the
        // element's size.
        if (image.isNull())
            p.fillRect(rect, Qt::darkGray);
        else
            p.drawImage(rect, image);
        break;
    }
    default: {
        if (e.fillColour >= 0)
            p.fillRect(rect, colour(e.fillColour));
        // Fields get a light grey outline so that their extent shows even with no fill.
        if (e.isField()) {
            p.setPen(QColor(0xC0, 0xC0, 0xC0));
            p.drawRect(rect);
        }
        p.setFont(fontOf(e));
        p.setPen(ink);
        int flags = Qt::TextExpandTabs;
        // Only the centre and right bits are kept; with neither, the text is left-aligned.
        const int align = e.textFlags & (report::AlignCentre | report::AlignRight);
        flags |= align == report::AlignRight ? Qt::AlignRight : align == report::AlignCentre ? Qt::AlignHCenter : Qt::AlignLeft;
        // Text zones and type fields wrap in the designer, whatever their stored flags.
        if ((e.textFlags & report::WordBreak) || e.kind == report::KindText || e.kind == report::KindRubric)
            flags |= Qt::TextWordWrap;
        QString shown = text;
        // A left-aligned text ending in ":" has the colon drawn at the right edge of its box and
        // the rest drawn without it, so the colons of a column of captions line up.
        if (!align && shown.endsWith(QLatin1Char(':'))) {
            shown.chop(1);
            p.drawText(rect, Qt::AlignRight | Qt::AlignTop, QStringLiteral(":"));
        }
        // The clip is one pixel larger on the right and bottom so the text may touch the box's
        // last row and column; save and restore drop it afterwards.
        p.setClipRect(rect.adjusted(0, 0, 1, 1));
        p.drawText(rect, flags | Qt::AlignTop, shown);
        break;
    }
    }
    p.restore();
}

void DesignerPainter::DrawHandles(QPainter& p, const LayoutElement& e)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::gray);
    // Each handle is a 4 × 4 square centred on its point.
    auto square = [&](int x, int y) { p.drawRect(QRect(x - 2, y - 2, 4, 4)); };
    // A line has only its two end handles, at the same 2-pixel insets it is drawn with.
    if (e.kind == report::KindLine) {
        square(e.left + 2, e.top + 2);
        square(e.right - 2, e.bottom - 2);
    } else {
        const int l = std::min(e.left, e.right), r = std::max(e.left, e.right);
        const int t = std::min(e.top, e.bottom), b = std::max(e.top, e.bottom);
        const int cx = (l + r) / 2, cy = (t + b) / 2;
        // Eight handles go round the normalised box clockwise from the top centre: corners and
        // mid-sides.
        for (auto [x, y] : {std::pair {cx, t}, {r, t}, {r, cy}, {r, b}, {cx, b}, {l, b}, {l, cy}, {l, t}})
            square(x, y);
    }
    p.restore();
}

} // namespace fo::reportdesign
