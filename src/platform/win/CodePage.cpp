// Conversion tables of the two single-byte code pages the original files use.
#include "platform/win/CodePage.h"

#include <array>
#include <optional>
#include <unordered_map>

namespace fo::win {

namespace {

using HighTable = std::array<char16_t, 128>;

// Bytes 0x80 to 0x9F; 0xA0 to 0xFF are Latin-1 in Windows-1252.
constexpr std::array<char16_t, 32> kCp1252Upper = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Indexed by byte value minus 0x80: entry i is the UTF-16 unit that byte 0x80 + i decodes to.
// SingleByteCodePage inverts it for encoding.
constexpr HighTable kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, //
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, //
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, //
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Entries 0 to 31 (bytes 0x80 to 0x9F) come from kCp1252Upper. Every later entry equals its own
// byte value. For example, i = 32 (byte 0xA0) gives U+00A0 and i = 127 (byte 0xFF) gives U+00FF.
HighTable cp1252High()
{
    HighTable table {};
    for (int i = 0; i < 128; ++i)
        table[i] = i < 32 ? kCp1252Upper[i] : char16_t(0x80 + i);
    return table;
}

// Bytes below 0x80 pass through as ASCII in both directions, and only the upper half goes through
// the table. The reverse map is built once in the constructor, and the page is immutable
// afterwards.
class SingleByteCodePage {
public:
    explicit SingleByteCodePage(const HighTable& high)
        : m_high(high)
    {
        // emplace leaves an existing key untouched, so if two bytes decoded to the same character,
        // encoding would yield the lower byte.
        for (int i = 0; i < 128; ++i)
            m_reverse.emplace(m_high[i], char(0x80 + i));
    }

    // Never fails: each character gives exactly one byte, and a character with no byte in the page
    // becomes '?'.
    QByteArray encode(const QString& text) const
    {
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < 0x80) {
                out.append(char(c));
                continue;
            }
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i; // one "?" per character, not per UTF-16 unit
            auto it = m_reverse.find(c);
            out.append(it == m_reverse.end() ? '?' : it->second);
        }
        return out;
    }

    // The same lookup as one step of encode, without the '?' substitution. nullopt tells
    // encodeCp1252 to refuse the text.
    std::optional<char> byteOf(char16_t c) const
    {
        if (c < 0x80)
            return char(c);
        auto it = m_reverse.find(c);
        if (it == m_reverse.end())
            return std::nullopt;
        return it->second;
    }

    // Each byte yields exactly one UTF-16 unit, so the string's bytes.size() units are all written
    // before it is returned. For example, bytes 0x41 0xA0 decode to U+0041 U+00A0 in Windows-1252.
    QString decode(const QByteArray& bytes) const
    {
        // Written in place: an append per byte cost more than the mapping itself.
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* to = reinterpret_cast<char16_t*>(out.data());
        for (char b : bytes) {
            // The cast keeps bytes above 0x7F positive where char is signed, so u - 0x80 always
            // falls in 0 to 127.
            const auto u = static_cast<unsigned char>(b);
            *to++ = u < 0x80 ? char16_t(u) : m_high[u - 0x80];
        }
        return out;
    }

private:
    HighTable m_high;
    std::unordered_map<char16_t, char> m_reverse;
};

// Built on the first call and kept for the process; the language initialises a function-local
// static exactly once, even when threads race.
const SingleByteCodePage& cp1252()
{
    static const SingleByteCodePage page(cp1252High());
    return page;
}

const SingleByteCodePage& cp850()
{
    static const SingleByteCodePage page(kCp850High);
    return page;
}

} // namespace

// Stops at the first character with no byte: the result then has empty bytes, a French refusal
// naming that character, and its UTF-16 index in at.
Cp1252Bytes encodeCp1252(const QString& text)
{
    Cp1252Bytes out;
    out.bytes.reserve(text.size());
    const SingleByteCodePage& page = cp1252();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (const auto b = page.byteOf(c)) {
            out.bytes.append(*b);
            continue;
        }
        // For a pair D83D DE00, code becomes 0x1F600, and both units are shown. A surrogate
        // without its partner is named only by number, since it cannot be displayed.
        char32_t code = c;
        QString shown = QString(QChar(c));
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
            shown = text.mid(i, 2);
        } else if (QChar::isSurrogate(c)) {
            shown.clear();
        }
        // Padded to at least four hex digits and upper-cased: 0x3A9 gives "U+03A9", while 0x1F600
        // keeps its five digits as "U+1F600".
        const QString number = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        out.refusal = (shown.isEmpty() ? QStringLiteral("Le caractère ") + number
                                       : QStringLiteral("Le caractère « ") + shown + QStringLiteral(" » (") + number
                               + QLatin1Char(')'))
            + QStringLiteral(" ne peut pas être enregistré en Windows-1252.");
        out.at = i;
        // Cleared so that a refused text never hands back the bytes of its carried prefix.
        out.bytes.clear();
        return out;
    }
    return out;
}

// Thin wrappers over the shared pages; unlike encodeCp1252, they never refuse.
QByteArray toCp1252(const QString& text) { return cp1252().encode(text); }
QString fromCp1252(const QByteArray& bytes) { return cp1252().decode(bytes); }
QByteArray toCp850(const QString& text) { return cp850().encode(text); }
QString fromCp850(const QByteArray& bytes) { return cp850().decode(bytes); }

} // namespace fo::win
