// The fast text output.
#include "report/outputs/TextMode.h"

#include "platform/win/CodePage.h"
#include "platform/win/FileDoor.h"
#include "platform/win/PrivateProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace fo::report {

namespace {

// Layout units per inch: a cell is 96 / cpi units wide and a row 96 / lpi units high, so 12 cpi
// gives 8 units a cell and 6 lpi gives 16 units a row.
constexpr double UnitsPerInch = 96.0;

// Indexed by the code itself, 0 to 32, so the table must keep exactly 33 entries in code order;
// NamedSequence and ParseNamedSequence both rely on it.
const char* const ControlNames[] = { "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
    "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB",
    "Esc", "FS", "GS", "RS", "US", "Spc" };

// A pitch: a number of at least the minimum, or nothing (text, zero, negative).
std::optional<double> pitch(const QString& text, double minimum)
{
    bool ok = false;
    // A comma is read as the decimal point, so "16,5" gives 16.5; infinities and NaN are refused
    // along with values under the minimum, because cellWidth and lineHeight divide by the result.
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < minimum)
        return std::nullopt;
    return value;
}

} // namespace

QString TextSequenceFileName()
{
    return QStringLiteral("SeqTexte.ini");
}

QByteArray ParseDecimalSequence(const QString& text, bool* ok)
{
    *ok = true;
    QByteArray out;
    // Runs of blanks are skipped, so an empty or blank text gives an empty sequence with ok true.
    // "27 69" gives two bytes; "27 x" or "300" gives ok false and an empty result.
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool number = false;
        const int code = part.toInt(&number);
        if (!number || code < 0 || code > 255) {
            *ok = false;
            return {};
        }
        out.append(char(code));
    }
    return out;
}

QString DecimalSequence(const QByteArray& bytes)
{
    QStringList parts;
    // The quint8 cast makes bytes above 127 come out as 128 to 255 rather than negative numbers,
    // so ParseDecimalSequence reads them back.
    for (char c : bytes)
        parts << QString::number(quint8(c));
    return parts.join(QLatin1Char(' '));
}

QString NamedSequence(const QByteArray& bytes)
{
    QStringList parts;
    for (char c : bytes) {
        const int code = quint8(c);
        // Codes 0 to 32 take their table name, 33 to 126 are shown as the character in
        // parentheses, and 127 and above as decimal numbers. For example, bytes 27 69 give "Esc
        // (E)".
        if (code <= 32)
            parts << QString::fromLatin1(ControlNames[code]);
        else if (code < 127)
            parts << QStringLiteral("(") + QChar(code) + QStringLiteral(")");
        else
            parts << QString::number(code);
    }
    return parts.join(QLatin1Char(' '));
}

QByteArray ParseNamedSequence(const QString& text, bool* ok)
{
    *ok = true;
    QByteArray out;
    const QString t = text.trimmed();
    qsizetype i = 0;
    while (i < t.size()) {
        if (t.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // A three-character "(x)" group is tested before blanks split words, so "( )" is read as
        // code 32 rather than broken at its blank.
        if (t.at(i) == QLatin1Char('(') && i + 2 < t.size() && t.at(i + 2) == QLatin1Char(')')) {
            const int code = t.at(i + 1).unicode();
            // A character beyond Latin-1 has no single-byte code, so the whole parse fails.
            if (code > 255) {
                *ok = false;
                return {};
            }
            out.append(char(code));
            i += 3;
            continue;
        }
        // Otherwise the word runs to the next blank and is tried first as a control name, then as
        // a decimal number.
        qsizetype end = t.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = t.size();
        const QString word = t.mid(i, end - i);
        i = end;
        bool found = false;
        // Names match in any case, so "esc" and "ESC" both give 27.
        for (int code = 0; code <= 32; ++code)
            if (word.compare(QLatin1String(ControlNames[code]), Qt::CaseInsensitive) == 0) {
                out.append(char(code));
                found = true;
                break;
            }
        if (found)
            continue;
        bool number = false;
        const int code = word.toInt(&number);
        // A word that is neither a name nor a number from 0 to 255 fails the whole parse, with an
        // empty result.
        if (!number || code < 0 || code > 255) {
            *ok = false;
            return {};
        }
        out.append(char(code));
    }
    return out;
}

QString MissingSequencesMessage()
{
    return QStringLiteral("!#Vous n'avez pas défini les séquences de conversion en"
                          "@mode texte pour cette imprimante..."
                          "@@Vous devez définir ces séquences en utilisant l'option"
                          "@\"Imprimantes\", puis en cliquant sur le bouton \"Rapide\"."
                          "@@Nous vous rappelons que ces séquences sont fournies"
                          "@par le constructeur de votre imprimante.");
}

// Collects every control sequence and pitch for one printer section. The first unusable key stops
// the load, and its key and value are put in the error message.
std::optional<TextSequences> TextSequences::load(const QString& file, const QString& printer, QString* error)
{
    const win::PrivateProfile profile(file);
    // The presence of the Lpi key is what counts as the printer having sequences at all; without
    // it the missing-sequences message is given instead of a per-key error.
    if (!profile.contains(printer, QStringLiteral("Lpi"))) {
        *error = MissingSequencesMessage();
        return std::nullopt;
    }
    TextSequences s;
    auto bad = [&](const QString& key, const QString& value) {
        *error = QStringLiteral("!#La valeur \"") + value + QStringLiteral("\" de la clé ") + key
            + QStringLiteral(" n'est pas utilisable@pour le mode texte de cette imprimante.");
        return std::nullopt;
    };
    // The table ties each key to the field it fills, so all sequences are parsed the same way and
    // checked in this order.
    struct Seq {
        const char* key;
        QByteArray* target;
    };
    const Seq sequences[] = { { "DEdit", &s.startDocument }, { "FEdit", &s.endDocument },
        { "Eject", &s.eject }, { "DGras", &s.boldOn }, { "FGras", &s.boldOff }, { "DItal", &s.italicOn },
        { "FItal", &s.italicOff }, { "Font1", &s.font[0] }, { "Font2", &s.font[1] },
        { "Font3", &s.font[2] } };
    for (const Seq& q : sequences) {
        const QString value = profile.read(printer, QLatin1String(q.key));
        bool ok = false;
        *q.target = ParseDecimalSequence(value, &ok);
        if (!ok)
            return bad(QLatin1String(q.key), value);
    }
    // Cpi1 to Cpi3 fill cpi[0] to cpi[2], the small, normal and large size classes. Each must be
    // at least 1; fractions such as "16,7" are accepted.
    for (int i = 0; i < 3; ++i) {
        const QString key = QStringLiteral("Cpi%1").arg(i + 1);
        const QString value = profile.read(printer, key);
        const std::optional<double> cpi = pitch(value, 1);
        if (!cpi)
            return bad(key, value);
        s.cpi[size_t(i)] = *cpi;
    }
    const QString lpiText = profile.read(printer, QStringLiteral("Lpi"));
    const std::optional<double> lpi = pitch(lpiText, 1);
    // Lpi must be a whole number of at least 1: "6" is kept, while "6,5" or "0" is refused.
    if (!lpi || *lpi != std::floor(*lpi))
        return bad(QStringLiteral("Lpi"), lpiText);
    s.lpi = int(*lpi);
    // LPage, when empty, is 0 and means no eject by line count. "66" ejects after 66 lines; a
    // negative number or text is refused.
    const QString pageText = profile.read(printer, QStringLiteral("LPage"), QStringLiteral("0"));
    bool ok = false;
    s.linesPerPage = pageText.trimmed().isEmpty() ? 0 : pageText.trimmed().toInt(&ok);
    if (!pageText.trimmed().isEmpty() && (!ok || s.linesPerPage < 0))
        return bad(QStringLiteral("LPage"), pageText);
    s.semiGraphic = profile.read(printer, QStringLiteral("SemiGr"))
                        .trimmed()
                        .compare(QLatin1String("O"), Qt::CaseInsensitive)
        == 0;
    // Tempo is the number of seconds waited after a refused write. When it is missing, not a
    // number or negative, 5 is used.
    const int tempo = profile.read(printer, QStringLiteral("Tempo")).trimmed().toInt(&ok);
    s.tempo = ok && tempo >= 0 ? tempo : 5;
    return s;
}

FileByteSink::~FileByteSink() = default;

// The document name is not used. On a refused open, the sink keeps no file and remembers the
// message so that beginDocument can append it to its own.
bool FileByteSink::open(const QString&)
{
    m_refusal.clear();
    // The folder comes from the printer's settings: written only at its door, never through a link.
    m_file = std::make_unique<QFile>();
    if (const win::IoStatus status = win::FileDoor(QFileInfo(m_path).absolutePath()).openForWriting(m_path, m_file.get(), true);
        !status.ok()) {
        m_file.reset();
        m_refusal = status.message;
        return false;
    }
    // The file's size right after opening; abort cuts the file back to it, so only this document's
    // bytes are taken back.
    m_startSize = m_file->size();
    return true;
}

void FileByteSink::abort()
{
    if (!m_file)
        return;
    // The flush comes before the resize, so that buffered bytes cannot land after the cut.
    m_file->flush();
    m_file->resize(m_startSize);
    m_file->close();
    m_file.reset();
    // A file that was empty when opened is removed rather than left empty.
    if (m_startSize == 0)
        win::FileDoor(QFileInfo(m_path).absolutePath()).removeOwn(m_path);
}

qint64 FileByteSink::write(const QByteArray& bytes)
{
    // Returns -1 when not open, which SendRaw counts as a refused try.
    if (!m_file || !m_file->isOpen())
        return -1;
    return m_file->write(bytes);
}

bool FileByteSink::close()
{
    if (!m_file)
        return false;
    // The result is that of the flush; close returns false when nothing was opened.
    const bool ok = m_file->flush();
    m_file->close();
    m_file.reset();
    return ok;
}

char BoxCharacter(int directions, bool semiGraphic)
{
    static const unsigned char graphic[16]
        = { ' ', 0xB3, 0xC4, 0xDA, 0xB3, 0xB3, 0xC0, 0xC3, 0xC4, 0xBF, 0xC4, 0xC2, 0xD9, 0xB4, 0xC1, 0xC5 };
    static const char plain[16]
        = { ' ', '|', '-', '-', '|', '|', '-', '|', '-', '-', '-', '-', '-', '|', '-', '-' };
    // Only the four direction bits index the tables. In the plain table, corners and crossings
    // print '-', and a cell with both up and down strokes and at most one side prints '|': 5 (up
    // and down) gives '|', 3 (down and right) gives '-'.
    const int i = directions & 0xF;
    return semiGraphic ? char(graphic[i]) : plain[i];
}

TextModeDevice::TextModeDevice(
    TextSequences sequences, std::unique_ptr<RawByteSink> sink, DeviceMetrics metrics)
    : m_seq(std::move(sequences))
    , m_sink(std::move(sink))
    , m_metrics(metrics)
{
}

TextModeDevice::~TextModeDevice() = default;

double TextModeDevice::cellWidth(int sizeClass) const
{
    // The size class is clamped to 0..2 before indexing cpi; for example, at 12 cpi a cell is 96 /
    // 12 = 8 units.
    return UnitsPerInch / m_seq.cpi[size_t(qBound(0, sizeClass, 2))];
}

double TextModeDevice::lineHeight() const
{
    return UnitsPerInch / m_seq.lpi;
}

double TextModeDevice::textWidth(const DeviceFont& font, const QString& text) const
{
    // The width is the character count times the cell width, so the layout measures text the way
    // the grid will place it: 10 characters at 12 cpi take 80 units.
    return text.size() * cellWidth(TextSequences::sizeClass(font.pointSize));
}

double TextModeDevice::textHeight(const DeviceFont&) const
{
    // Every font takes one row, whatever its size.
    return lineHeight();
}

void TextModeDevice::setExtraMargins(int left, int top)
{
    // Margins are converted with the normal-size cell and the row height, and rounded half away
    // from zero: 20 units at 8 per cell give 3 characters. Negative margins count as 0.
    m_leftChars = qMax(0, int(std::lround(left / cellWidth(1))));
    m_topLines = qMax(0, int(std::lround(top / lineHeight())));
}

TextModeDevice::Cell& TextModeDevice::cell(int row, int column)
{
    // The grid grows on demand; new cells are blank with no strokes.
    if (row >= int(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
    std::vector<Cell>& line = m_rows[size_t(row)];
    if (column >= int(line.size()))
        line.resize(size_t(column) + 1);
    return line[size_t(column)];
}

bool TextModeDevice::SendRaw(const QByteArray& text, bool addLineEnd)
{
    // Once an error is recorded, nothing more is sent, so later calls fail at once.
    if (!m_error.isEmpty())
        return false;
    QByteArray rest = text;
    if (addLineEnd) {
        ++m_lineCounter;
        if (m_seq.linesPerPage > 0 && m_lineCounter >= m_seq.linesPerPage) {
            rest += m_seq.eject;
            m_lineCounter = 0;
        } else {
            rest += "\r\n";
        }
    }
    int tries = 0;
    while (!rest.isEmpty()) {
        const qint64 written = m_sink ? m_sink->write(rest) : -1;
        // Accepted bytes are dropped, so a partial write is followed only by the rest.
        if (written > 0)
            rest = rest.mid(written);
        if (rest.isEmpty())
            break;
        // Only writes that accept nothing count as tries, so a sink that takes a few bytes at a
        // time never fails here.
        if (written <= 0 && ++tries >= maxTries) {
            m_error = QStringLiteral(
                "!#L'imprimante refuse les données du mode texte.@L'impression est arrêtée.");
            return false;
        }
        // The run is checked for interruption after every write that leaves bytes unsent, partial
        // ones included.
        if (stopped && stopped()) {
            m_error = QStringLiteral("!#L'impression est interrompue.");
            return false;
        }
        if (written <= 0 && wait)
            wait(m_seq.tempo);
    }
    return true;
}

bool TextModeDevice::beginDocument(const QString& name)
{
    // The error and the line count are reset, so a device can start a new document after a failed
    // one.
    m_error.clear();
    m_lineCounter = 0;
    if (!m_sink || !m_sink->open(name)) {
        m_error = QStringLiteral("!#L'imprimante n'a pu être initialisée...");
        // The sink's refusal, when it has one, is appended after the device's own message.
        if (m_sink && !m_sink->refusal().isEmpty())
            m_error += QLatin1Char('@') + m_sink->refusal();
        return false;
    }
    // m_open is set before the start sequence is sent, so endDocument still closes the sink when
    // that send fails.
    m_open = true;
    return SendRaw(m_seq.startDocument, false);
}

bool TextModeDevice::beginPage()
{
    // The page grid starts empty. The top margin is sent at once as blank lines, which also count
    // toward the page's line count.
    m_rows.clear();
    m_spans.clear();
    for (int i = 0; i < m_topLines; ++i)
        if (!SendRaw({}, true))
            return false;
    return m_error.isEmpty();
}

QList<QByteArray> TextModeDevice::pageLines() const
{
    QList<QByteArray> lines;
    // The page has as many lines as the longer of the stroke grid and the text rows. Each row is a
    // copy, so the device's grid is left untouched.
    for (size_t r = 0; r < qMax(m_rows.size(), m_spans.size()); ++r) {
        std::vector<Cell> row = r < m_rows.size() ? m_rows[r] : std::vector<Cell>();
        for (const Span& span : r < m_spans.size() ? m_spans[r] : std::vector<Span>()) {
            // Text cells overwrite any stroke on the same cell. The span's opening sequence goes
            // before its first byte and its closing sequence after its last.
            if (span.last() >= int(row.size()))
                row.resize(size_t(span.last()) + 1);
            for (int i = 0; i < int(span.bytes.size()); ++i) {
                Cell& c = row[size_t(span.first + i)];
                c.c = span.bytes.at(i);
                c.text = true;
                c.before = i == 0 ? span.open : QByteArray();
                c.after = i == int(span.bytes.size()) - 1 ? span.close : QByteArray();
            }
        }
        // A rule running along a row of values would fill the blanks between them: on such a
        // row only its crossings and corners print.
        if (r < m_spans.size() && !m_spans[r].empty())
            for (Cell& c : row)
                if (!c.text && (c.box & ~(2 | 8)) == 0)
                    c.box = 0;
        // Each line starts with the left margin. used marks the end of the last cell that prints
        // something, and what follows it is cut, so trailing blanks are never sent while an empty
        // row keeps only its margin.
        QByteArray line(m_leftChars, ' ');
        qsizetype used = line.size();
        for (const Cell& c : row) {
            line += c.before;
            line += c.text ? c.c : (c.box ? BoxCharacter(c.box, m_seq.semiGraphic) : ' ');
            line += c.after;
            if (c.text || c.box || !c.before.isEmpty() || !c.after.isEmpty())
                used = line.size();
        }
        line.truncate(used);
        lines << line;
    }
    return lines;
}

bool TextModeDevice::endPage()
{
    // Columns are aligned before the spans are merged into lines, because alignment moves spans.
    alignColumns();
    const QList<QByteArray> lines = pageLines();
    // The grid is cleared before sending, so a failed send leaves no page behind.
    m_rows.clear();
    m_spans.clear();
    for (const QByteArray& line : lines)
        if (!SendRaw(line, true))
            return false;
    return m_error.isEmpty();
}

bool TextModeDevice::endDocument(bool aborted)
{
    // The call does something only once per successful beginDocument.
    if (!m_open)
        return false;
    m_open = false;
    // An aborted run skips the end sequence and lets the sink take back what it received.
    if (aborted) {
        if (m_sink)
            m_sink->abort();
        return false;
    }
    // The send's result is not checked here; any failure is already in m_error, so the close
    // message is set only when nothing failed earlier.
    SendRaw(m_seq.endDocument, false);
    if (m_sink && !m_sink->close() && m_error.isEmpty())
        m_error = QStringLiteral("!#Le travail d'impression n'a pu être transmis.");
    return m_error.isEmpty();
}

void TextModeDevice::drawText(
    int x, int top, const QString& text, const DeviceFont& font, int, const QRect& clip)
{
    const double width = cellWidth(TextSequences::sizeClass(font.pointSize));
    // The column is x rounded to its cell. The last column is the final whole cell before the
    // clip's right edge: with width 8 and clip.right() 79, that is floor(80 / 8) - 1 = 9. At x 40
    // (column 5), a 7-byte text would end at 11, so it is cut to 5 bytes.
    const int column = qMax(0, int(std::lround(x / width)));
    const int last = int(std::floor((clip.right() + 1) / width)) - 1;
    QByteArray bytes = win::toCp850(text);
    if (column + bytes.size() - 1 > last)
        bytes.truncate(qMax(0, last - column + 1));
    const int row = textRow(top, clip);
    if (row < 0 || bytes.isEmpty())
        return;
    Span span;
    span.first = column;
    span.zoneLeft = x;
    span.zoneRight = clip.right() + 1;
    span.wording = true;
    span.bytes = bytes;
    span.top = top;
    // The result of place is not checked here; a value that cannot be placed is simply left out.
    place(row, std::move(span), font);
}

void TextModeDevice::drawTextLine(
    const QRect& rect, int top, const QString& line, const DeviceFont& font, int align, int, const QRect& clip)
{
    const double width = cellWidth(TextSequences::sizeClass(font.pointSize));
    // Each edge goes to its nearest column boundary, so that an element keeps at least as many
    // cells as whole characters fit its width.
    const int first = qMax(0, int(std::lround(rect.left() / width)));
    // Each edge is rounded to its nearest boundary: left 44 and width 36 at 8 units a cell give
    // first = lround(5.5) = 6 and an end of lround(80 / 8) = 10, so 4 cells.
    const int cells = qMax(0, int(std::lround((rect.left() + rect.width()) / width)) - first);
    QByteArray bytes = win::toCp850(line);
    // A value with any letter is a wording; a value without letters, such as a number, is a
    // figure.
    const bool wording = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isLetter(); });
    if (wording && align == 0 && bytes.size() > cells)
        bytes.truncate(cells);
    // A figure wider than its cells takes the blank cells on the side its alignment leaves open; a
    // centred one at the page's left edge takes those on its right.
    int column = first;
    // Alignment 2 is right, 1 centred and 0 left. A right-aligned value wider than its cells gets
    // a column left of first, which may be negative.
    if (align == 2)
        column = first + cells - int(bytes.size());
    else if (align == 1)
        column = qMax(0, first + (cells - int(bytes.size())) / 2);
    // Nor does a figure run off the page's right edge: the printer would carry its end over.
    const int pageCells = int(std::floor(m_metrics.printableWidth / width));
    // For example, with 80 page cells, a 6-byte figure at column 76 moves to 74. This happens only
    // when the element's own cells fit in the page.
    if (!wording && align != 2 && column + int(bytes.size()) > pageCells && first + cells <= pageCells)
        column = pageCells - int(bytes.size());
    const int row = textRow(top, clip);
    QByteArray fallback;
    // A right-aligned or centred wording does the same where those cells are free; otherwise a
    // wording with a number is cut on that side, as the paper's clip cuts it, so that the number
    // at its end stays whole, and a heading keeps its beginning.
    if (row >= 0 && wording && bytes.size() > cells) {
        static const std::vector<Span> none;
        const std::vector<Span>& spans = row < int(m_spans.size()) ? m_spans[size_t(row)] : none;
        const bool number = std::any_of(line.begin(), line.end(), [](QChar c) { return c.isDigit(); });
        // Without digits, the beginning is kept. With digits, a right-aligned wording keeps its
        // end and a centred one its middle: "Total 1234" in 6 right-aligned cells becomes "l
        // 1234".
        const QByteArray cut = !number ? bytes.left(cells)
            : align == 2               ? bytes.right(cells)
                                       : bytes.mid((bytes.size() - cells) / 2, cells);
        // When the cells the whole wording covers are free, it is placed whole, and the cut
        // version is kept as the fallback that place restores if a later neighbour needs those
        // cells.
        if (freeFor(spans, nullptr, nullptr, column, column + int(bytes.size()) - 1)) {
            fallback = cut;
        } else {
            bytes = cut;
            column = first;
        }
    }
    if (row < 0 || bytes.isEmpty())
        return;
    Span span;
    span.first = column;
    span.zoneLeft = rect.left();
    span.zoneRight = rect.left() + rect.width();
    span.align = align;
    span.wording = wording;
    span.bytes = bytes;
    span.fallback = fallback;
    span.fallbackFirst = first;
    span.top = top;
    // A negative column, which is left by a right-aligned figure wider than room to its left, or a
    // refusal from place, becomes an error. Only the first error is kept.
    if (column >= 0 && place(row, std::move(span), font))
        return;
    if (m_error.isEmpty())
        m_error = QStringLiteral("!#Anomalie pendant la conversion en mode texte.@La valeur \"") + line
            + QStringLiteral("\" ne tient pas dans sa zone de %1 caractères.").arg(cells);
}

int TextModeDevice::textRow(int top, const QRect& clip) const
{
    // The row is top / lineHeight rounded. A text is left out when it starts more than half a row
    // above the clip or below its bottom: with rows of 16 and clip.top() 100, top 92 is kept and
    // 91 is not.
    const int row = int(std::lround(top / lineHeight()));
    if (row < 0 || top < clip.top() - lineHeight() / 2 || top > clip.bottom())
        return -1;
    return row;
}

bool TextModeDevice::freeFor(
    const std::vector<Span>& row, const Span* moved, const Span* other, int first, int last) const
{
    if (first < 0)
        return false;
    // A range is free when every other non-empty span ends at least one blank before it or starts
    // one blank after it. For a span at 10..14, range 16..20 is free and 15..20 is not. moved is
    // ignored, and other is checked as well.
    const auto clear = [&](const Span& u) { return u.bytes.isEmpty() || u.first > last + 1 || u.last() < first - 1; };
    if (other && !clear(*other))
        return false;
    return std::all_of(row.begin(), row.end(), [&](const Span& u) { return &u == moved || clear(u); });
}

bool TextModeDevice::shiftLeft(std::vector<Span>& row, size_t index, int first, const Span* other) const
{
    // The push runs on a copy, since pushLeft may cut or move neighbours before it fails; the row
    // changes only on success.
    std::vector<Span> trial = row;
    if (!pushLeft(trial, index, first, other, 0))
        return false;
    row = std::move(trial);
    return true;
}

bool TextModeDevice::pushLeft(std::vector<Span>& row, size_t index, int first, const Span* other, int depth) const
{
    const int from = row[index].first;
    const int last = first + int(row[index].bytes.size()) - 1;
    // The depth limit bounds the chain of figures pushing figures.
    if (first < 0 || depth > 16)
        return false;
    const auto apart = [&](const Span& u) { return u.bytes.isEmpty() || u.first > last + 1 || u.last() < first - 1; };
    if (other && !apart(*other))
        return false;
    for (size_t j = 0; j < row.size(); ++j) {
        Span& u = row[j];
        if (j == index || apart(u))
            continue;
        // Only values to its left give way, figures only to a figure; a wording keeps at least its
        // first character where it was.
        if (u.first >= from || (u.wording && u.first >= first - 1))
            return false;
        if (u.wording)
            u.bytes.truncate(qMax(0, first - 1 - u.first));
        else if (row[index].wording || u.align == 0
            || !pushLeft(row, j, first - 1 - int(u.bytes.size()), other, depth + 1))
            return false;
    }
    // The value takes its new column only after every neighbour has given way.
    row[index].first = first;
    return true;
}

void TextModeDevice::alignColumns()
{
    // Cells of another pitch are not comparable: a column is its zone at one character size.
    std::map<std::tuple<int, int, int>, int> lastCell;
    for (const std::vector<Span>& row : m_spans)
        for (const Span& u : row)
            if (!u.wording && u.align == 2 && !u.bytes.isEmpty()) {
                // The key is the zone's edges and size class; the value is the leftmost last cell
                // among the right-aligned figures of that column on the page.
                const auto [it, added] = lastCell.emplace(std::make_tuple(u.zoneLeft, u.zoneRight, u.size), u.last());
                if (!added)
                    it->second = qMin(it->second, u.last());
            }
    // A figure follows its column only over blank cells: never across a frame's side or a line.
    const auto crossesStroke = [&](size_t r, int from, int to) {
        if (r >= m_rows.size())
            return false;
        for (int c = from; c <= to && c < int(m_rows[r].size()); ++c)
            if (m_rows[r][size_t(c)].box & (1 | 4))
                return true;
        return false;
    };
    for (size_t r = 0; r < m_spans.size(); ++r)
        for (Span& u : m_spans[r]) {
            if (u.wording || u.align != 2 || u.bytes.isEmpty())
                continue;
            // For example, in a column whose figures end at 20 and 18, the one ending at 20 moves
            // 2 left when the cells are free and no stroke lies in between.
            const int shift = u.last() - lastCell[std::make_tuple(u.zoneLeft, u.zoneRight, u.size)];
            if (shift > 0 && freeFor(m_spans[r], &u, nullptr, u.first - shift, u.last() - shift)
                && !crossesStroke(r, u.first - shift, u.first - 1))
                u.first -= shift;
        }
}

bool TextModeDevice::place(int row, Span span, const DeviceFont& font)
{
    const int size = TextSequences::sizeClass(font.pointSize);
    span.size = size;
    span.open = m_seq.font[size_t(size)];
    // Sequences open as font, bold, italic and close as italic off, then bold off, in reverse
    // order.
    if (font.bold)
        span.open += m_seq.boldOn;
    if (font.italic)
        span.open += m_seq.italicOn;
    if (font.italic)
        span.close += m_seq.italicOff;
    if (font.bold)
        span.close += m_seq.boldOff;
    if (row >= int(m_spans.size()))
        m_spans.resize(size_t(row) + 1);
    std::vector<Span>& spans = m_spans[size_t(row)];
    // Elements apart in the layout stay apart on the row; overlapping ones write over each other.
    for (int round = 0; !span.bytes.isEmpty(); ++round) {
        // Each round finds the first span of another, non-overlapping zone that touches or
        // overlaps the new value within one blank. The rounds stop when there is none, or fail
        // after 64.
        auto t = std::find_if(spans.begin(), spans.end(), [&](const Span& u) {
            if (u.bytes.isEmpty())
                return false;
            if (u.zoneRight <= span.zoneLeft)
                return u.last() >= span.first - 1;
            if (span.zoneRight <= u.zoneLeft)
                return u.first <= span.last() + 1;
            return false;
        });
        if (t == spans.end())
            break;
        if (round >= 64)
            return false;
        // A wording taken whole over blank cells beside its own gives them back first.
        if (!t->fallback.isEmpty()) {
            t->bytes = std::exchange(t->fallback, QByteArray());
            t->first = t->fallbackFirst;
            continue;
        }
        if (t->zoneRight <= span.zoneLeft) {
            // need is the number of columns that opens one blank: with t at 10..14 and the span
            // starting at 14, need is 2, so t must end at 12 or the span must start at 16.
            const int need = t->last() - span.first + 2;
            // Between two wordings the left one loses its end: no other value moves for a wording.
            const bool wordings = t->wording && span.wording;
            // In order: push t left, move the new value right, cut the left wording when both are
            // wordings, drop the new wording's beginning, cut t's end; otherwise fail.
            if (t->align != 0 && !wordings && shiftLeft(spans, size_t(t - spans.begin()), t->first - need, &span))
                continue;
            if (span.align != 2 && freeFor(spans, nullptr, nullptr, span.first + need, span.last() + need))
                span.first += need;
            else if (wordings && t->bytes.size() > need)
                t->bytes.chop(need);
            else if (span.wording && span.bytes.size() > need) {
                span.bytes = span.bytes.mid(need);
                span.first += need;
            } else if (t->wording && t->bytes.size() > need) {
                t->bytes.chop(need);
            } else {
                return false;
            }
        } else {
            const int need = span.last() - t->first + 2;
            const size_t at = size_t(t - spans.begin());
            // The new value itself is first pushed left, through a temporary slot at the row's
            // end.
            if (span.align != 0 && !(span.wording && t->wording)) {
                spans.push_back(span);
                const bool moved = shiftLeft(spans, spans.size() - 1, span.first - need, nullptr);
                if (moved)
                    span = spans.back();
                spans.pop_back();
                if (moved)
                    continue;
                // push_back may have reallocated the row, so t is taken again from its saved
                // index.
                t = spans.begin() + std::ptrdiff_t(at);
            }
            // Otherwise t moves right when it is not right-aligned and its new cells, including
            // those against the new value, are free; failing that, one of the two wordings gives
            // up bytes.
            if (t->align != 2 && freeFor(spans, &*t, &span, t->first + need, t->last() + need))
                t->first += need;
            else if (span.wording && span.bytes.size() > need) {
                span.bytes.chop(need);
            } else if (t->wording && t->bytes.size() > need) {
                t->bytes = t->bytes.mid(need);
                t->first += need;
            } else {
                return false;
            }
        }
    }
    // A wording that pushLeft cut to nothing is removed here.
    std::erase_if(spans, [](const Span& u) { return u.bytes.isEmpty(); });
    // Two lines apart on paper that round to one text row: the later would write over the other.
    if (std::any_of(spans.begin(), spans.end(), [&](const Span& u) {
            return u.top != span.top && !(u.zoneRight <= span.zoneLeft || span.zoneRight <= u.zoneLeft)
                && u.first <= span.last() && u.last() >= span.first;
        }))
        return false;
    if (!span.bytes.isEmpty())
        spans.push_back(std::move(span));
    return true;
}

void TextModeDevice::mark(int row, int column, int directions, const QRect& clipRows)
{
    // clipRows holds the clip as rows. Strokes are OR-ed into the cell, so crossing lines merge: a
    // horizontal 2|8 over a vertical 1|4 gives 15.
    if (row < clipRows.top() || row > clipRows.bottom() || row < 0 || column < 0)
        return;
    cell(row, column).box |= directions;
}

void TextModeDevice::drawFrame(const QRect& rect, int, int, int, bool, const QRect& clip)
{
    const double w = cellWidth(1);
    const double h = lineHeight();
    const int c0 = int(std::lround(rect.left() / w));
    // Cells are measured at the normal size. Left 0 and right 79 at 8 units a cell give columns
    // 0..9; top 0 and bottom 47 at 16 units give rows 0..2.
    const int c1 = qMax(c0, int(std::lround((rect.right() + 1) / w)) - 1);
    const int r0 = int(std::lround(rect.top() / h));
    const int r1 = qMax(r0, int(std::lround((rect.bottom() + 1) / h)) - 1);
    // The clip becomes a one-column rectangle of rows: a clip from 0 to 47 gives top row 0 and a
    // height of 3, so rows 0..2.
    const QRect rows(0, int(std::lround(clip.top() / h)), 1,
        qMax(0, int(std::lround((clip.bottom() + 1) / h)) - int(std::lround(clip.top() / h))));
    // A frame of a single row keeps its sides: its top and bottom would fall on the row's values.
    if (r1 == r0 && c1 > c0) {
        for (int c = c0; c <= c1; ++c)
            mark(r0, c, c == c0 || c == c1 ? 1 | 4 : 2 | 8, rows);
        return;
    }
    for (int c = c0; c <= c1; ++c) {
        // Inner cells stroke both ways, ends only inward. A corner also gets the vertical stroke
        // toward the other row, so the top-left corner is 2|1 = 3.
        const int horizontal = (c > c0 ? 8 : 0) | (c < c1 ? 2 : 0);
        mark(r0, c, horizontal | ((c == c0 || c == c1) && r1 > r0 ? 1 : 0), rows);
        if (r1 > r0)
            mark(r1, c, horizontal | (c == c0 || c == c1 ? 4 : 0), rows);
    }
    // The inner rows carry only the two sides.
    for (int r = r0 + 1; r < r1; ++r) {
        mark(r, c0, 1 | 4, rows);
        if (c1 > c0)
            mark(r, c1, 1 | 4, rows);
    }
}

void TextModeDevice::drawLine(const QPoint& from, const QPoint& to, int, int, const QRect& clip)
{
    const double w = cellWidth(1);
    const double h = lineHeight();
    const QRect rows(0, int(std::lround(clip.top() / h)), 1,
        qMax(0, int(std::lround((clip.bottom() + 1) / h)) - int(std::lround(clip.top() / h))));
    // Only horizontal or vertical lines are drawn; any other line leaves no mark.
    if (from.y() == to.y()) {
        const int r = int(std::lround(from.y() / h));
        const int c0 = int(std::lround(qMin(from.x(), to.x()) / w));
        const int c1 = qMax(c0, int(std::lround(qMax(from.x(), to.x()) / w)) - 1);
        for (int c = c0; c <= c1; ++c)
            mark(r, c, (c > c0 ? 8 : 0) | (c < c1 ? 2 : 0) | (c0 == c1 ? 2 : 0), rows);
    } else if (from.x() == to.x()) {
        const int c = int(std::lround(from.x() / w));
        const int r0 = int(std::lround(qMin(from.y(), to.y()) / h));
        const int r1 = qMax(r0, int(std::lround(qMax(from.y(), to.y()) / h)) - 1);
        for (int r = r0; r <= r1; ++r)
            mark(r, c, (r > r0 ? 4 : 0) | (r < r1 ? 1 : 0) | (r0 == r1 ? 1 : 0), rows);
    }
}

} // namespace fo::report
