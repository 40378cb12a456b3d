// String functions of the runtime with 1-based positions and the original's argument checks.
#include "Strings.h"

#include "Conversions.h"
#include "RuntimeError.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace fo::vb {

namespace {

// Only Text ignores case; any other mode compares case-sensitively.
Qt::CaseSensitivity sensitivity(CompareMode mode)
{
    return mode == CompareMode::Text ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// One table per process, with both pointers null until setAnsiCodePage; Asc and Chr test the
// pointer they need before each use.
AnsiCodePage& codePage()
{
    static AnsiCodePage page;
    return page;
}

} // namespace

QString UCase(const QString& text)
{
    // Character by character so the length never changes ("ß" stays one character).
    QString r = text;
    for (QChar& c : r)
        c = c.toUpper();
    return r;
}

QString LCase(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        c = c.toLower();
    return r;
}

QString Left(const QString& text, int length)
{
    if (length < 0)
        RaiseInvalidCall();
    return text.left(length);
}

QString Right(const QString& text, int length)
{
    if (length < 0)
        RaiseInvalidCall();
    return text.right(length);
}

// Example: Mid("abcdef", 3, 2) gives "cd" (start 3 is index 2). Mid("abc", 5) gives "" rather than
// an error, since only a start below 1 throws.
QString Mid(const QString& text, int start, int length)
{
    if (start < 1 || length < -1)
        RaiseInvalidCall();
    if (start > text.size())
        return {};
    return length < 0 ? text.mid(start - 1) : text.mid(start - 1, length);
}

// Unlike Mid, a start past the end throws. The count written is the least of the replacement's
// size, length and the room after start: "abcdef" at 5 with "XYZ" writes 2 characters, giving
// "abcdXY".
void MidAssign(QString& text, int start, const QString& replacement, int length)
{
    if (start < 1 || start > text.size() || length < -1)
        RaiseInvalidCall();
    qsizetype n = replacement.size();
    if (length >= 0)
        n = std::min<qsizetype>(n, length);
    n = std::min<qsizetype>(n, text.size() - (start - 1));
    text.replace(start - 1, n, replacement.left(n));
}

int InStr(const QString& text, const QString& find, CompareMode mode)
{
    return InStr(1, text, find, mode);
}

// Empty text returns 0 before the empty-find test, so InStr("", "") is 0 while InStr("abc", "") is
// 1. indexOf's -1 for no match becomes 0 after the +1.
int InStr(int start, const QString& text, const QString& find, CompareMode mode)
{
    if (start < 1)
        RaiseInvalidCall();
    if (text.isEmpty() || start > text.size())
        return 0;
    if (find.isEmpty())
        return start;
    return static_cast<int>(text.indexOf(find, start - 1, sensitivity(mode))) + 1;
}

// A start of -1 means the whole text; 0 and values below -1 throw.
int InStrRev(const QString& text, const QString& find, int start, CompareMode mode)
{
    if (start == 0 || start < -1)
        RaiseInvalidCall();
    if (start == -1)
        start = static_cast<int>(text.size());
    if (start > text.size())
        return 0;
    if (find.isEmpty())
        return start;
    // The match must end at or before start.
    const qsizetype from = start - find.size();
    // Example: "abcabc", find "bc", start 5 gives from 3, so the search finds index 1 and returns
    // 2; the second "bc" ends at 6 and is skipped. A find longer than start returns 0.
    if (from < 0)
        return 0;
    return static_cast<int>(text.lastIndexOf(find, from, sensitivity(mode))) + 1;
}

QString LTrim(const QString& text)
{
    qsizetype i = 0;
    // Only the space character is trimmed; tabs and other white space stay.
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

QString RTrim(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.left(n);
}

QString Trim(const QString& text)
{
    return LTrim(RTrim(text));
}

QString Space(int count)
{
    if (count < 0)
        RaiseInvalidCall();
    return QString(count, QLatin1Char(' '));
}

QString String(int count, QChar character)
{
    if (count < 0)
        RaiseInvalidCall();
    return QString(count, character);
}

// Only the first character is used; an empty string throws before the count is checked.
QString String(int count, const QString& firstCharacterOf)
{
    if (firstCharacterOf.isEmpty())
        RaiseInvalidCall();
    return String(count, firstCharacterOf.front());
}

// Example: Replace("aXbXc", "X", "-", 3) returns "b-c": the part before start is dropped.
QString Replace(const QString& text, const QString& find, const QString& replacement, int start,
                int count, CompareMode mode)
{
    if (start < 1 || count < -1)
        RaiseInvalidCall();
    if (start > text.size())
        return {};
    // As the original, the result starts at start.
    QString rest = text.mid(start - 1);
    if (find.isEmpty() || count == 0)
        return rest;
    QString result;
    qsizetype pos = 0;
    int done = 0;
    // A count of -1 means no limit. The search resumes past each match, so a replacement
    // containing find is never rescanned: Replace("aa", "a", "aa") gives "aaaa".
    while (count < 0 || done < count) {
        const qsizetype at = rest.indexOf(find, pos, sensitivity(mode));
        if (at < 0)
            break;
        result += QStringView(rest).mid(pos, at - pos);
        result += replacement;
        pos = at + find.size();
        ++done;
    }
    result += QStringView(rest).mid(pos);
    return result;
}

namespace {

// Base letter of a character, lower case, ligatures spelled out.
void appendPrimary(QString& key, QChar c)
{
    switch (c.unicode()) {
    // Ligatures expand to two letters so "œ" sorts as "oe" would, which a one-character
    // decomposition cannot give.
    case 0x0153: case 0x0152: key += QLatin1String("oe"); return; // œ Œ
    case 0x00E6: case 0x00C6: key += QLatin1String("ae"); return; // æ Æ
    case 0x00DF: key += QLatin1String("ss"); return;              // ß
    default: break;
    }
    // A canonical decomposition keeps its first character, the base letter: "é" decomposes to "e"
    // plus a combining accent, so the key gets "e". Compatibility decompositions are left as they
    // are.
    if (c.decompositionTag() == QChar::Canonical) {
        const QString d = c.decomposition();
        if (!d.isEmpty())
            c = d.front();
    }
    key += c.toCaseFolded();
}

QString primaryKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    for (QChar c : text)
        appendPrimary(key, c);
    return key;
}

int sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Text mode compares in steps, each only on a tie: folded primary keys, then the raw strings
// without case. "é" vs "f": keys "e" < "f", -1. "e" vs "é": keys equal, then 'e' sorts before 'é',
// -1. Strings differing only in case return 0.
int StrComp(const QString& a, const QString& b, CompareMode mode)
{
    if (mode == CompareMode::Binary)
        return sign(QString::compare(a, b, Qt::CaseSensitive));
    if (const int c = QString::compare(primaryKey(a), primaryKey(b), Qt::CaseSensitive))
        return sign(c);
    if (const int c = QString::compare(a, b, Qt::CaseInsensitive))
        return sign(c);
    return 0;
}

// Null on either side gives Null before any conversion; otherwise both go through CStr.
Variant StrComp(const Variant& a, const Variant& b, CompareMode mode)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    return Variant(static_cast<int32_t>(StrComp(CStr(a), CStr(b), mode)));
}

int Len(const QString& text)
{
    return static_cast<int>(text.size());
}

// Tries three sources in order: an installed fromUnicode table (its -1 becomes '?'), the 1252
// encoder, then the code point itself when below 256.
int Asc(const QString& text)
{
    if (text.isEmpty())
        RaiseInvalidCall();
    const QChar c = text.front();
    if (codePage().fromUnicode) {
        const int b = codePage().fromUnicode(c);
        return b < 0 ? '?' : b;
    }
    thread_local QStringEncoder encoder("windows-1252");
    if (encoder.isValid()) {
        const QByteArray bytes = encoder.encode(QStringView(&c, 1));
        // Resetting after each call keeps state left by one character out of the next encode on
        // this thread.
        encoder.resetState();
        // The converter substitutes what the code page lacks; only a faithful round trip counts.
        if (bytes.size() == 1 && Chr(static_cast<uint8_t>(bytes[0])) == QString(c))
            return static_cast<uint8_t>(bytes[0]);
        return '?';
    }
    return c.unicode() < 256 ? c.unicode() : '?';
}

// Outside 0x80 to 0x9F the code point is returned directly; inside it, a byte the decoder leaves
// undefined also falls back to the code point.
QString Chr(int code)
{
    if (code < 0 || code > 255)
        RaiseInvalidCall();
    if (codePage().toUnicode)
        return QString(codePage().toUnicode(static_cast<uint8_t>(code)));
    thread_local QStringDecoder decoder("windows-1252");
    if (decoder.isValid() && code >= 0x80 && code < 0xA0) {
        const char byte = static_cast<char>(code);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        decoder.resetState();
        if (decoded.size() == 1 && decoded != QChar(QChar::ReplacementCharacter))
            return decoded;
    }
    return QString(QChar(code));
}

int AscW(const QString& text)
{
    if (text.isEmpty())
        RaiseInvalidCall();
    return text.front().unicode();
}

// Negative codes wrap by masking: ChrW(-1) gives U+FFFF and ChrW(-32768) gives U+8000.
QString ChrW(int code)
{
    if (code < -32768 || code > 65535)
        RaiseInvalidCall();
    return QString(QChar(static_cast<char16_t>(code & 0xFFFF)));
}

// Truncates first, then pads: LSet("abc", 5) is "abc  " and LSet("abcdef", 3) is "abc"; RSet also
// keeps the left part when truncating.
QString LSet(const QString& text, int width)
{
    if (width < 0)
        RaiseInvalidCall();
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString RSet(const QString& text, int width)
{
    if (width < 0)
        RaiseInvalidCall();
    return text.left(width).rightJustified(width, QLatin1Char(' '));
}

QString StrReverse(const QString& text)
{
    QString r = text;
    std::reverse(r.begin(), r.end());
    return r;
}

// Copies both pointers; a table with only one set leaves the other direction on the fallback
// paths.
void setAnsiCodePage(const AnsiCodePage& page)
{
    codePage() = page;
}

} // namespace fo::vb
