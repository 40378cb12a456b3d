// Property changes and panel values of the designer.
#include "reportdesign/DesignerProperties.h"

namespace fo::reportdesign {

using report::KindDatabaseField;
using report::KindFormula;
using report::KindFrame;
using report::KindImage;
using report::KindLine;
using report::KindRubric;
using report::KindText;

// Relies on the text kinds being one unbroken run of kind numbers, from KindText up to
// KindDatabaseField, so that one range test covers them all.
bool IsTextKind(quint8 kind)
{
    return kind >= KindText && kind <= KindDatabaseField;
}

bool KindTakesProperty(quint8 kind, int property)
{
    // Computed once because most of the font and text properties below are accepted exactly when
    // the kind is a text kind.
    const bool text = IsTextKind(kind);
    switch (property) {
    // Only a plain text element has editable text of its own; overflow, in turn, is refused to
    // plain text but accepted by the other text kinds. A property number not listed here is
    // refused.
    case PropText:
        return kind == KindText;
    case PropFontName:
    case PropSize:
    case PropBold:
    case PropItalic:
    case PropUnderline:
    case PropTextFlags:
    case PropBarCode:
    case PropEuroFranc:
        return text;
    case PropBackColour:
        return text || kind == KindFrame;
    case PropInkColour:
    case PropFormat:
        return text || kind == KindFrame || kind == KindLine;
    case PropLineWidth:
        return kind == KindFrame || kind == KindLine;
    case PropRounded:
        return kind == KindFrame;
    case PropOverflow:
    case PropOverflowToBottom:
        return text && kind != KindText;
    default:
        return false;
    }
}

bool ApplyProperty(LayoutElement& e, int property, const QVariant& value)
{
    // A refused property leaves the element untouched, and the false result keeps the index out of
    // ApplySelectionProperty's list.
    if (!KindTakesProperty(e.kind, property))
        return false;
    // The result of | and & is an int, so it is narrowed back to the qint16 options field.
    const auto setOption
        = [&e](qint16 bit, bool on) { e.options = on ? qint16(e.options | bit) : qint16(e.options & ~bit); };
    switch (property) {
    case PropText:
        e.text = value.toString();
        break;
    case PropFontName:
        e.fontName = value.toString();
        break;
    case PropSize:
        // Clamped to 2..80 so that it fits the quint8 field; for example, 100 is stored as 80.
        e.size = quint8(LimitFontSize(value.toInt()));
        break;
    case PropBold:
        e.bold = value.toBool() ? 1 : 0;
        break;
    case PropItalic:
        e.italic = value.toBool() ? 1 : 0;
        break;
    case PropUnderline:
        e.underline = value.toBool() ? 1 : 0;
        break;
    case PropBackColour:
        e.fillColour = value.toInt();
        break;
    case PropInkColour:
        e.inkColour = value.toInt();
        break;
    case PropLineWidth:
        // A width of 0 or less becomes 1, and anything above 255 becomes 255, so the value stays
        // within quint8.
        e.lineWidth = quint8(qBound(1, value.toInt(), 255));
        break;
    case PropFormat:
        e.format = value.toString();
        break;
    case PropTextFlags:
        e.textFlags = qint16(value.toInt());
        break;
    case PropRounded:
        setOption(report::OptionRounded, value.toBool());
        break;
    case PropOverflow:
        // The two overflow options are kept mutually exclusive. The other one is cleared first, so
        // turning either one on leaves only that one set, and turning it off leaves neither.
        setOption(report::OptionOverflowToBottom, false);
        setOption(report::OptionOverflow, value.toBool());
        break;
    case PropOverflowToBottom:
        setOption(report::OptionOverflow, false);
        setOption(report::OptionOverflowToBottom, value.toBool());
        break;
    case PropBarCode:
        e.barCode = value.toString();
        break;
    case PropEuroFranc:
        e.euroFranc = value.toBool() ? 1 : 0;
        break;
    default:
        return false;
    }
    return true;
}

std::vector<int> ApplySelectionProperty(std::vector<LayoutElement>& elements,
    const std::vector<int>& selection, int property, const QVariant& value)
{
    std::vector<int> changed;
    // Indices out of range are skipped silently. An index listed twice is applied twice and
    // reported twice.
    for (int index : selection)
        if (index >= 0 && index < int(elements.size()) && ApplyProperty(elements[index], property, value))
            changed.push_back(index);
    return changed;
}

int LimitFontSize(int size)
{
    return qBound(2, size, 80);
}

BarCodeDescription BarCodeDescription::parse(const QString& text)
{
    BarCodeDescription d;
    const QStringList parts = text.split(QLatin1Char(';'));
    bool ok = false;
    // Missing parts read as empty, so "7" gives type 7, orientation 0 and no text. "12;5;1" gives
    // type 12, orientation clamped to 3, and text included.
    const int type = parts.value(0).trimmed().toInt(&ok);
    // Blank, non-numeric or negative input returns the default description, whose type -1 means
    // none.
    if (text.trimmed().isEmpty() || !ok || type < 0)
        return d;
    d.type = type;
    d.orientation = qBound(0, parts.value(1).trimmed().toInt(), 3);
    d.includeText = parts.value(2).trimmed() == QLatin1String("1");
    return d;
}

QString BarCodeDescription::text() const
{
    if (type < 0)
        return {};
    // The inverse of parse. A described code always gets all three parts, with the flag written as
    // 1 or 0.
    return QString::number(type) + QLatin1Char(';') + QString::number(orientation) + QLatin1Char(';')
        + (includeText ? QLatin1Char('1') : QLatin1Char('0'));
}

BarCodeDescription PanelValues::barCodeShown() const
{
    // A value that is absent or differs across the selection shows as no bar code.
    if (!barCode.same())
        return {};
    return BarCodeDescription::parse(barCode.value);
}

PanelValues CommonPanelValues(const std::vector<LayoutElement>& elements, const std::vector<int>& selection)
{
    PanelValues v;
    // These start true only for a non-empty selection. Each element in range that lacks the option
    // then clears it, whatever its kind, so an empty selection ticks nothing.
    bool allEuroKinds = !selection.empty();
    v.allRounded = v.allOverflow = v.allOverflowToBottom = !selection.empty();
    for (int index : selection) {
        if (index < 0 || index >= int(elements.size()))
            continue;
        const LayoutElement& e = elements[index];
        v.ink.take(e.inkColour);
        v.back.take(e.fillColour);
        // Only text kinds have a font: the others count as none, so that a mixed selection
        // shows no common font.
        const bool text = IsTextKind(e.kind);
        v.fontName.take(text ? e.fontName : QString());
        v.size.take(text ? int(e.size) : 0);
        v.bold.take(e.bold != 0);
        v.italic.take(e.italic != 0);
        v.underline.take(e.underline != 0);
        // Only the low two bits of the text flags hold the alignment.
        v.alignment.take(e.textFlags & 3);
        v.format.take(e.format);
        v.euroFranc.take(e.euroFranc != 0);
        v.barCode.take(e.barCode);
        // Line width is taken only from frames and lines, so its presence tells whether the
        // selection holds any of them; rounded and overflow are gathered the same way.
        if (e.kind == KindFrame || e.kind == KindLine)
            v.lineWidth.take(e.lineWidth);
        if (e.kind == KindFrame)
            v.rounded.take((e.options & report::OptionRounded) != 0);
        if (e.kind == KindRubric || e.kind == KindFormula || e.kind == KindDatabaseField) {
            v.overflow.take((e.options & report::OptionOverflow) != 0);
            v.overflowToBottom.take((e.options & report::OptionOverflowToBottom) != 0);
        }
        if (e.kind != KindRubric && e.kind != KindDatabaseField)
            allEuroKinds = false;
        v.allRounded = v.allRounded && (e.options & report::OptionRounded);
        v.allOverflow = v.allOverflow && (e.options & report::OptionOverflow);
        v.allOverflowToBottom = v.allOverflowToBottom && (e.options & report::OptionOverflowToBottom);
    }
    v.euroEnabled = allEuroKinds;
    return v;
}

namespace {

const qint32 Palette[16] = { 0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF };

} // namespace

qint32 SwatchColour(int index)
{
    // Any index outside 0..15 yields -1.
    return index >= 0 && index < 16 ? Palette[index] : -1;
}

int SwatchOf(qint32 colour, bool background)
{
    // -1 is the transparent colour. It maps to the extra swatch 16 on the background and to no
    // swatch for ink.
    if (colour == -1)
        return background ? 16 : -1;
    for (int i = 0; i < 16; ++i)
        if (Palette[i] == colour)
            return i;
    // A colour that is not in the palette matches no swatch.
    return -1;
}

} // namespace fo::reportdesign
