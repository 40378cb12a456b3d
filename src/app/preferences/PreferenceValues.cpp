// Parsing and rewriting the company preference values.
#include "app/preferences/PreferenceValues.h"

#include "platform/win/CodePage.h"

namespace fo::app {

PreferenceValues PreferenceValues::fromBytes(const QByteArray& bytes)
{
    PreferenceValues values;
    // Decoded with the same code page that toBytes encodes with.
    const QString text = fo::win::fromCp1252(bytes);
    // Read at every preference asked: views of the text, one copy a kept line.
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Both LF and CR LF line ends are read; empty lines are dropped, so a rewritten file has
        // no blank lines.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            values.m_lines.append(line.toString());
    }
    return values;
}

QByteArray PreferenceValues::toBytes() const
{
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    return fo::win::toCp1252(text);
}

std::optional<QString> PreferenceValues::find(const QString& key) const
{
    for (const QString& line : m_lines) {
        // The match is a case-sensitive prefix: key "[X]" on the line "[X]abc" gives "abc", and an
        // entry with an empty value gives "" rather than nullopt.
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return std::nullopt;
}

void PreferenceValues::removeAll(const QString& key)
{
    m_lines.removeIf([&](const QString& line) { return line.startsWith(key); });
}

void PreferenceValues::append(const QString& key, const QString& value)
{
    QString v = value;
    // Without this, a line break in the value would split the entry, and the rest would read back
    // as a separate line that is no entry.
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');
    m_lines.append(key + v);
}

} // namespace fo::app
