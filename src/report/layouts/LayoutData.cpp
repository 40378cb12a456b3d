// The `Data` byte stream of a parameter set.
#include "report/layouts/LayoutData.h"

#include "platform/win/CodePage.h"
#include "report/layouts/BinaryFields.h"

namespace fo::report {

// Only versions 3 to CurrentVersion (7) are understood; any other number is refused before the
// layout is touched.
QString LayoutData::read(const QByteArray& data, int version, EditionLayout& layout)
{
    if (version < 3 || version > CurrentVersion)
        return QStringLiteral("Version de paramétrage %1 inconnue.").arg(version);
    // Resetting first means fields an older stream lacks keep their defaults rather than the
    // caller's values: landscape before version 5, barCode before 6 and euroFranc before 7.
    layout = EditionLayout();
    ByteReader r(data);
    // The script is a four-byte length followed by that many raw bytes, decoded as Windows-1252.
    const qint32 scriptLength = r.i4();
    layout.script = win::fromCp1252(r.raw(scriptLength));
    layout.pageWidth = r.i2();
    layout.labelMode = r.i2();
    // Only streams of version 5 and later hold landscape; for versions 3 and 4 the label width
    // follows the label mode directly.
    if (version > 4)
        layout.landscape = r.i2();
    layout.labelWidth = r.i2();
    layout.labelHeight = r.i2();
    layout.horizontalGap = r.i2();
    layout.verticalGap = r.i2();
    layout.labelsAcross = r.i2();
    // The stream holds the index of the last block, not a count: 2 means three blocks, and -1
    // means none, so the loop runs zero times.
    const int lastBlock = r.i2();
    // The loop also stops as soon as the reader reports a failure, so a short stream does not keep
    // adding blocks.
    for (int i = 0; i <= lastBlock && r.ok(); ++i) {
        LayoutBlock b;
        b.name = r.str();
        b.code = r.str();
        b.top = r.i2();
        b.bottom = r.i2();
        b.atFoot = r.i2();
        b.breakBefore = r.i2();
        b.breakAfter = r.i2();
        b.notPrinted = r.i2();
        // These three stored fields are read only to keep the position in the stream; write() puts
        // two empty strings and a zero in their place.
        r.str(); // element list, rebuilt at load
        r.str(); // placement codes
        r.i2(); // accumulate mark
        layout.blocks.push_back(b);
    }
    // This uses the same last-index convention: 700 gives 701 elements, the most allowed, while
    // 701 is refused here.
    const int lastElement = r.i2();
    if (lastElement >= EditionLayout::MaxElements)
        return QStringLiteral("Paramétrage endommagé : trop d'éléments.");
    for (int i = 0; i <= lastElement && r.ok(); ++i) {
        LayoutElement e;
        e.kind = r.u8();
        // Version 3 stores coordinates as two-byte values and later versions as four-byte ones;
        // both fill the same qint32 fields.
        if (version == 3) {
            e.left = r.i2();
            e.top = r.i2();
            e.right = r.i2();
            e.bottom = r.i2();
        } else {
            e.left = r.i4();
            e.top = r.i4();
            e.right = r.i4();
            e.bottom = r.i4();
        }
        e.text = r.str();
        e.fontName = r.str();
        e.italic = r.u8();
        e.size = r.u8();
        e.bold = r.u8();
        e.underline = r.u8();
        e.fillColour = r.i4();
        e.inkColour = r.i4();
        e.format = r.str();
        e.databaseField = r.str();
        e.rubric = r.u8();
        // Every element read carries ReaderFlag whatever was stored; a stored 0x11 becomes 0x51.
        e.textFlags = qint16(r.i2() | ReaderFlag);
        e.selected = r.u8();
        e.lineWidth = r.u8();
        e.options = r.i2();
        r.str(); // image file, run time only
        r.u8(); // sequence, run time only
        e.formula = r.str();
        if (version >= 6)
            e.barCode = r.str();
        if (version >= 7)
            e.euroFranc = r.u8();
        // Only image elements are followed by a four-byte length and the image bytes.
        if (e.kind == KindImage) {
            const qint32 length = r.i4();
            e.image = r.raw(length);
        }
        layout.elements.push_back(e);
    }
    const qint32 sortLength = r.i4();
    layout.sortOrder = win::fromCp1252(r.raw(sortLength));
    // Any shortfall met while reading is reported once, here; the layout then holds whatever was
    // read before the failure.
    if (!r.ok())
        return QStringLiteral("Paramétrage endommagé : données incomplètes.");
    return {};
}

QByteArray LayoutData::write(const EditionLayout& layout, QString* refusal)
{
    ByteWriter w;
    w.setPlace(QStringLiteral("Le script"));
    w.longStr(layout.script);
    w.i2(layout.pageWidth);
    w.i2(layout.labelMode);
    // Output is always version 7, so landscape is written even when the layout came from a version
    // 3 or 4 stream.
    w.i2(layout.landscape);
    w.i2(layout.labelWidth);
    w.i2(layout.labelHeight);
    w.i2(layout.horizontalGap);
    w.i2(layout.verticalGap);
    w.i2(layout.labelsAcross);
    // The count is stored as a last index to match read(): three blocks give 2, and an empty list
    // gives -1.
    w.i2(qint16(layout.blocks.size()) - 1);
    for (const LayoutBlock& b : layout.blocks) {
        w.setPlace(QStringLiteral("Le bloc ") + b.name);
        w.str(b.name);
        w.str(b.code);
        w.i2(b.top);
        w.i2(b.bottom);
        w.i2(b.atFoot);
        w.i2(b.breakBefore);
        w.i2(b.breakAfter);
        w.i2(b.notPrinted);
        // The run-time element list, placement codes and accumulate mark are stored as empty
        // strings and a zero, so equal layouts give equal bytes.
        w.str(QString());
        w.str(QString());
        w.i2(0);
    }
    w.i2(qint16(layout.elements.size()) - 1);
    int number = 0;
    for (const LayoutElement& e : layout.elements) {
        w.setPlace(QStringLiteral("L'élément ") + QString::number(++number));
        w.u8(e.kind);
        // Coordinates are always written as four bytes, the form read() expects for versions above
        // 3.
        w.i4(e.left);
        w.i4(e.top);
        w.i4(e.right);
        w.i4(e.bottom);
        w.str(e.text);
        w.str(e.fontName);
        w.u8(e.italic);
        w.u8(e.size);
        w.u8(e.bold);
        w.u8(e.underline);
        w.i4(e.fillColour);
        w.i4(e.inkColour);
        w.str(e.format);
        w.str(e.databaseField);
        w.u8(e.rubric);
        // For field kinds (kind above 200) the flags are masked: 0x0853 is written as 0x0843.
        // Other kinds are written unchanged.
        w.i2(e.isField() ? qint16(e.textFlags & 0x0FFF & ~WordBreak) : e.textFlags);
        w.u8(e.selected);
        w.u8(e.lineWidth);
        // OptionEmptied is never stored: options 0x0106 are written as 0x0104.
        w.i2(qint16(e.options & ~OptionEmptied));
        w.str(QString());
        w.u8(0);
        w.str(e.formula);
        w.str(e.barCode);
        w.u8(e.euroFranc);
        if (e.kind == KindImage) {
            w.i4(qint32(e.image.size()));
            w.raw(e.image);
        }
    }
    w.setPlace(QStringLiteral("Le tri"));
    w.longStr(layout.sortOrder);
    // The refusal is read after the sort order, the last part written, so it covers every part.
    if (refusal)
        *refusal = w.refusal();
    return w.bytes();
}

} // namespace fo::report
