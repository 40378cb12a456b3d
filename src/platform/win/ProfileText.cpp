// Line model of a profile file: classification, look-up and the edits a write makes.
#include "platform/win/ProfileText.h"

#include "platform/win/CodePage.h"

namespace fo::win {

namespace {

// Both sides are trimmed and compared case-insensitively, so a caller's " SvgEdition" matches a
// stored "svgedition".
bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A line break inside a name or value would smuggle extra lines into the file.
QString oneLine(QString text)
{
    // Each CR and each LF becomes one space, so "a\r\nb" gives "a  b" with two spaces.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

void classify(ProfileText::Line& line)
{
    // Trimmed before testing, so blanks before "[" or ";" do not change the kind; the fields are
    // reset so a reclassified line keeps nothing of its former reading.
    const QString text = fromCp1252(line.bytes).trimmed();
    line.kind = ProfileText::Kind::Other;
    line.name.clear();
    line.value.clear();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'), 1);
        line.kind = ProfileText::Kind::Section;
        // Text after "]" is dropped and a missing "]" takes the rest, so "[Main] x" and "[Main"
        // both name "Main".
        line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return;
    }
    if (text.startsWith(QLatin1Char(';')))
        return;
    // "=value" is a key of empty name, as the original system reads it.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Blank lines and lines without "=" stay Other.
    if (eq < 0)
        return;
    const QString key = text.left(eq).trimmed();
    line.kind = ProfileText::Kind::Key;
    line.name = key;
    // Split at the first "=", so "a = b=c" gives key "a" and value "b=c"; quotes stay for unquote.
    line.value = text.mid(eq + 1).trimmed();
}

void dedupeAppend(QStringList& names, const QString& name)
{
    // Keeps the first spelling met of each name.
    for (const QString& n : names) {
        if (sameName(n, name))
            return;
    }
    names.append(name);
}

} // namespace

ProfileText ProfileText::parse(const QByteArray& bytes)
{
    ProfileText text;
    // Lines end with CRLF, LF or a lone CR (files from old editors), each kept as found.
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype at = start;
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r')
            ++at;
        Line line;
        line.bytes = bytes.mid(start, at - start);
        // A last line without a break keeps an empty end, so toBytes gives back exactly the bytes
        // parsed.
        if (at >= size) {
            start = size;
        } else if (bytes[at] == '\r' && at + 1 < size && bytes[at + 1] == '\n') {
            // "a\r\r\nb" gives "a" ending "\r", an empty line ending "\r\n", then "b".
            line.end = "\r\n";
            start = at + 2;
        } else {
            line.end = bytes[at] == '\r' ? QByteArray("\r") : QByteArray("\n");
            start = at + 1;
        }
        classify(line);
        text.m_lines.push_back(std::move(line));
    }
    return text;
}

QByteArray ProfileText::toBytes() const
{
    QByteArray out;
    for (const Line& line : m_lines)
        out += line.bytes + line.end;
    return out;
}

std::pair<qsizetype, qsizetype> ProfileText::sectionBody(const QString& section, qsizetype from) const
{
    const auto count = qsizetype(m_lines.size());
    for (qsizetype i = from; i < count; ++i) {
        // The body runs to the next header of any name, comments and blanks included: for "[A]",
        // "x=1", ";c", "[B]", section A gives {1, 3}.
        if (m_lines[i].kind != Kind::Section || !sameName(m_lines[i].name, section))
            continue;
        qsizetype end = i + 1;
        while (end < count && m_lines[end].kind != Kind::Section)
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

qsizetype ProfileText::findKey(const QString& section, const QString& key) const
{
    const auto [first, last] = sectionBody(section);
    for (qsizetype i = first; first >= 0 && i < last; ++i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

bool ProfileText::lookup(const QString& section, const QString& key, QString& value) const
{
    const qsizetype i = findKey(section, key);
    if (i < 0)
        return false;
    value = m_lines[i].value;
    return true;
}

QStringList ProfileText::sectionNames() const
{
    QStringList names;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section)
            dedupeAppend(names, line.name);
    }
    return names;
}

QStringList ProfileText::keyNames(const QString& section) const
{
    QStringList names;
    const auto [first, last] = sectionBody(section);
    for (qsizetype i = first; first >= 0 && i < last; ++i) {
        // Keys of empty name ("=v") are left out here, though findKey still matches them.
        if (m_lines[i].kind == Kind::Key && !m_lines[i].name.isEmpty())
            dedupeAppend(names, m_lines[i].name);
    }
    return names;
}

ProfileText::Line ProfileText::makeLine(const QString& text)
{
    Line line;
    line.bytes = toCp1252(text);
    line.end = "\r\n";
    // Classified like a parsed line, so look-ups see the new line at once.
    classify(line);
    return line;
}

void ProfileText::insertLine(qsizetype at, Line line)
{
    // A former last line with no end gets CRLF first: "a=1" plus a new key gives "a=1\r\nb=2\r\n",
    // not one joined line.
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = "\r\n";
    m_lines.insert(m_lines.begin() + at, std::move(line));
}

bool ProfileText::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString cleanKey = oneLine(key).trimmed();
    const QString cleanValue = oneLine(value);
    // One check covers all three texts, before any line changes.
    if (!encodeCp1252(section + cleanKey + cleanValue).ok())
        return false;
    if (const qsizetype i = findKey(section, cleanKey); i >= 0) {
        // The key keeps its spelling and its line end in the file.
        Line line = makeLine(m_lines[i].name + QLatin1Char('=') + cleanValue);
        line.end = m_lines[i].end;
        m_lines[i] = std::move(line);
        return true;
    }
    const Line keyLine = makeLine(cleanKey + QLatin1Char('=') + cleanValue);
    const auto [first, last] = sectionBody(section);
    if (first < 0) {
        // A missing section is appended at the end of the file, header then key.
        insertLine(qsizetype(m_lines.size()),
                   makeLine(QLatin1Char('[') + oneLine(section) + QLatin1Char(']')));
        insertLine(qsizetype(m_lines.size()), keyLine);
        return true;
    }
    // After the section's last non-blank line, so blank separators stay before the next section.
    qsizetype at = first;
    // For a body "x=1", "", ";c", "" the key lands after ";c"; an all-blank body puts it right
    // after the header.
    for (qsizetype i = first; i < last; ++i) {
        if (!fromCp1252(m_lines[i].bytes).trimmed().isEmpty())
            at = i + 1;
    }
    insertLine(at, keyLine);
    return true;
}

bool ProfileText::removeKey(const QString& section, const QString& key)
{
    const auto [first, last] = sectionBody(section);
    bool removed = false;
    // Runs backwards, so an erase shifts no line still to visit; only the first section of that
    // name is searched.
    for (qsizetype i = last - 1; first >= 0 && i >= first; --i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key)) {
            m_lines.erase(m_lines.begin() + i);
            removed = true;
        }
    }
    return removed;
}

bool ProfileText::removeSection(const QString& section)
{
    bool removed = false;
    // Searches again from the top after each erase, so every section of that name goes, from its
    // header (first - 1) to the next header; each pass removes a header, so the loop ends.
    for (auto [first, last] = sectionBody(section); first >= 0; std::tie(first, last) = sectionBody(section)) {
        m_lines.erase(m_lines.begin() + (first - 1), m_lines.begin() + last);
        removed = true;
    }
    return removed;
}

QString ProfileText::unquote(const QString& value)
{
    // Both ends must hold the same quote: "\"\"" becomes empty, while "'a\"" and a lone quote stay
    // whole.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace fo::win
