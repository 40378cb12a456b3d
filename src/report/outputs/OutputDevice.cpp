// The device that draws nothing.
#include "report/outputs/OutputDevice.h"

namespace fo::report {

bool IsFigure(const QString& text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isLetter())
            return false;
        digit = digit || c.isDigit();
    }
    return digit;
}

void OutputDevice::drawTextLine(const QRect& rect, int top, const QString& line, const DeviceFont& font, int align,
                                int inkColour, const QRect& clip)
{
    DeviceFont drawn = font;
    double w = textWidth(drawn, line);
    // A smaller font keeps the figure inside its own zone, so its neighbours stay apart from it.
    while (w > rect.width() && drawn.pointSize > 1 && IsFigure(line)) {
        --drawn.pointSize;
        w = textWidth(drawn, line);
    }
    int x = rect.left();
    if (align == 1)
        x = int(rect.left() + (rect.width() - w) / 2);
    else if (align == 2)
        x = int(rect.right() + 1 - w);
    drawText(x, top, line, drawn, inkColour, clip);
}

double NullDevice::textWidth(const DeviceFont& font, const QString& text) const
{
    // 0.6 em per character at 96 units per inch.
    return text.size() * font.pointSize * 0.6 * 96.0 / 72.0;
}

double NullDevice::textHeight(const DeviceFont& font) const
{
    return font.pointSize * 1.15 * 96.0 / 72.0;
}

} // namespace fo::report
