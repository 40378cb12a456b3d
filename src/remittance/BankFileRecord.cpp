// Bank file records built in place: a remittance of many thousand bills must be written about as
// fast as its bytes can be copied.
#include "remittance/BankFileRecord.h"

#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fo::remittance {

namespace record_detail {

void throwTooLong(qsizetype size, int len)
{
    throw BankFileError(QStringLiteral("valeur de %1 caractères pour une zone de %2").arg(size).arg(len));
}

void throwTooManyDigits(int len)
{
    throw BankFileError(QStringLiteral("nombre trop grand pour une zone de %1 chiffres").arg(len));
}

void throwNegative()
{
    throw BankFileError(QStringLiteral("montant négatif"));
}

void clean(QStringView value, Cleaned& out)
{
    out.clear();
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = value[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(value[i + 1].unicode())) {
            out.append(u' ');
            ++i;
        } else if (QChar::isSurrogate(u) || u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            out.append(u' ');
        } else {
            out.append(u);
        }
    }
    qsizetype first = 0, last = out.size();
    while (first < last && QChar::isSpace(out[first]))
        ++first;
    while (last > first && QChar::isSpace(out[last - 1]))
        --last;
    if (first > 0 || last < out.size()) {
        Cleaned trimmed;
        trimmed.append(out.constData() + first, last - first);
        out = trimmed;
    }
}

} // namespace record_detail

namespace {
using namespace record_detail;

// The byte each UTF-16 unit is written as, worked out once for the whole Basic Multilingual Plane:
// a control, a surrogate and a character the code page lacks give a blank, so a record is encoded
// by one look-up a character.
struct CodePageTable {
    unsigned char bytes[0x10000];
    CodePageTable(QByteArray (*encode)(const QString&), bool upper)
    {
        QString all(0x10000, QChar(u' '));
        for (int u = 0; u < 0x10000; ++u) {
            char16_t c = char16_t(u);
            if (isControl(c) || QChar::isSurrogate(c))
                c = u' ';
            else if (upper)
                c = QChar(c).toUpper().unicode(); // simple case mapping: one character stays one
            all[u] = QChar(c);
        }
        const QByteArray encoded = encode(all);
        if (encoded.size() != all.size())
            throw BankFileError(QStringLiteral("table de caractères"));
        for (int u = 0; u < 0x10000; ++u) {
            const unsigned char b = static_cast<unsigned char>(encoded.at(u));
            // "?" is what the code page gives for a character it lacks.
            bytes[u] = (b == '?' && all.at(u) != QLatin1Char('?')) ? ' ' : b;
        }
    }
};

// The signs a bank file's text takes besides capitals, digits and the blank.
constexpr bool isBankSign(char16_t c)
{
    return c == u'.' || c == u',' || c == u'-' || c == u'/' || c == u'\'' || c == u'(' || c == u')' || c == u'+'
        || c == u'&' || c == u':' || c == u'?' || c == u'*';
}

// A letter's base: é, Ç, ǻ give e, C, a (a compatibility form too: ｅ gives e); a letter that
// has none of its own keeps its form.
char16_t baseLetter(char16_t u)
{
    switch (u) {
    case u'Ø': case u'ø': return u'O';
    case u'Ð': case u'ð': case u'Đ': case u'đ': return u'D';
    case u'Ł': case u'ł': return u'L';
    case u'ı': return u'I';
    case u'\u2018': case u'\u2019': case u'\u02BC': return u'\'';
    case u'\u2010': case u'\u2011': case u'\u2013': case u'\u2014': return u'-';
    default: break;
    }
    for (int depth = 0; depth < 4; ++depth) {
        const QString d = QChar(u).decomposition();
        if (d.isEmpty())
            break;
        // Only a base followed by accents: "½" or "ﬁ" are not one letter.
        for (qsizetype i = 1; i < d.size(); ++i)
            if (!d.at(i).isMark())
                return u;
        u = d.at(0).unicode();
    }
    return u;
}

// The byte of a text zone's character, the same in both code pages (plain ASCII); 0 for a
// surrogate and for the letters written with two.
struct BankTextTable {
    unsigned char bytes[0x10000];
    BankTextTable()
    {
        for (int u = 0; u < 0x10000; ++u) {
            const char16_t c = char16_t(u);
            if (QChar::isSurrogate(c) || !twoLetters(c).isEmpty()) {
                bytes[u] = 0;
                continue;
            }
            if (isControl(c) || QChar::isSpace(c)) {
                bytes[u] = ' ';
                continue;
            }
            char16_t b = baseLetter(c);
            if (b >= u'a' && b <= u'z')
                b = char16_t(b - u'a' + u'A');
            const bool taken = (b >= u'A' && b <= u'Z') || (b >= u'0' && b <= u'9') || isBankSign(b);
            bytes[u] = taken ? static_cast<unsigned char>(b) : ' ';
        }
    }
    static QLatin1StringView twoLetters(char16_t c)
    {
        switch (c) {
        case u'Œ': case u'œ': return QLatin1StringView("OE");
        case u'Æ': case u'æ': return QLatin1StringView("AE");
        case u'ß': case u'\u1E9E': return QLatin1StringView("SS");
        default: return {};
        }
    }
};

const BankTextTable& bankTextTable()
{
    static const BankTextTable table;
    return table;
}

const CodePageTable& windowsTable()
{
    static const CodePageTable table(&win::toCp1252, false);
    return table;
}

const CodePageTable& oemUpperTable()
{
    static const CodePageTable table(&win::toCp850, true);
    return table;
}

void encodeWith(const char16_t* in, qsizetype length, const CodePageTable& table, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + length);
    char* o = out.data() + at;
    for (qsizetype i = 0; i < length; ++i)
        o[i] = char(table.bytes[in[i]]);
}

} // namespace

const CodePageTable& tableOf(RecordCodePage page)
{
    return page == RecordCodePage::Windows ? windowsTable() : oemUpperTable();
}

template <typename Unit>
BasicFixedRecord<Unit>::BasicFixedRecord(int length)
    requires(sizeof(Unit) == 2)
    : m_length(std::clamp(length, 0, MaxLength)), m_textTable(bankTextTable().bytes)
{
    std::fill_n(m_buf, m_length, u' ');
}

namespace record_detail {

PageTables pageTables(RecordCodePage page)
{
    return { tableOf(page).bytes, bankTextTable().bytes };
}

template <typename Unit> void placeBankText(Unit* o, int len, QStringView value)
{
    // Each pair of surrogates one blank, each unit then in the bank's characters.
    Cleaned c;
    clean(value, c);
    const unsigned char* table = bankTextTable().bytes;
    QVarLengthArray<char, 256> text;
    for (char16_t u : c) {
        const unsigned char b = table[u];
        if (b != 0)
            text.append(char(b));
        else if (const QLatin1StringView two = BankTextTable::twoLetters(u); !two.isEmpty())
            text.append(two.data(), two.size());
        else
            text.append(' ');
    }
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    const qsizetype n = std::min<qsizetype>(len, last - first);
    for (qsizetype i = 0; i < n; ++i)
        o[i] = Unit(text[first + i]);
    for (qsizetype i = n; i < len; ++i)
        o[i] = Unit(' ');
}

template void placeBankText<char>(char*, int, QStringView);
template void placeBankText<char16_t>(char16_t*, int, QStringView);

} // namespace record_detail

template class BasicFixedRecord<char16_t>;
template class BasicFixedRecord<char>;

namespace zone {

QString text(const QString& value, int n)
{
    FixedRecord r(n);
    r.text(1, n, value);
    return r.toString();
}

QString num(const QString& value, int n)
{
    FixedRecord r(n);
    r.num(1, n, value);
    return r.toString();
}

QString numLeft(const QString& value, int n)
{
    FixedRecord r(n);
    r.numLeft(1, n, value);
    return r.toString();
}

QString cents(vb::Currency amount, int n)
{
    FixedRecord r(n);
    r.cents(1, n, amount);
    return r.toString();
}

QString ddmmyy(vb::Date date)
{
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0'), true); };
    return two(vb::Day(date)) + two(vb::Month(date)) + two(vb::Year(date) % 100);
}

QString ddmmyy(const std::optional<vb::Date>& date)
{
    return date ? ddmmyy(*date) : QStringLiteral("      ");
}

} // namespace zone

QByteArray EncodeWindows(const QString& record)
{
    QByteArray out;
    encodeWith(reinterpret_cast<const char16_t*>(record.constData()), record.size(), windowsTable(), out);
    return out;
}

QByteArray EncodeOemUpper(const QString& record)
{
    QByteArray out;
    encodeWith(reinterpret_cast<const char16_t*>(record.constData()), record.size(), oemUpperTable(), out);
    return out;
}

} // namespace fo::remittance
