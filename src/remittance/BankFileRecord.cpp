// Bank file records built in place: a remittance of many thousand bills must be written about as
// fast as its bytes can be copied.
#include "remittance/BankFileRecord.h"

#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fo::remittance {

namespace {

QChar withoutCapitalAccent(char16_t u)
{
    // À..Ý: the capitals that lose their accent; Æ, Ð, × and Ø stay.
    static constexpr char plain[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY";
    if (u >= 0xC0 && u <= 0xDD && plain[u - 0xC0] != '\0')
        return QLatin1Char(plain[u - 0xC0]);
    return QChar(u);
}

// Each character stays one character: line breaks, tabs and other controls would break the
// fixed layout the bank reads, a surrogate pair would take two places. The value comes back
// trimmed.
using Cleaned = QVarLengthArray<char16_t, 256>;
inline bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// The trimmed run of a value without surrogates, controls read as blanks; false when the value
// holds a surrogate (the slow path then counts each pair as one place).
bool trimmedPlain(QStringView value, qsizetype& first, qsizetype& last)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    // Four units at a time: a lane of x ^ D800 that is zero marks a surrogate.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t x;
        std::memcpy(&x, in + i, sizeof x);
        const std::uint64_t v = (x & 0xF800F800F800F800ull) ^ 0xD800D800D800D800ull;
        if ((v - 0x0001000100010001ull) & ~v & 0x8000800080008000ull)
            return false;
    }
    for (; i < n; ++i)
        if ((in[i] & 0xF800) == 0xD800)
            return false;
    auto blank = [&](qsizetype i) {
        const char16_t u = in[i];
        // Up to the space: controls or the space; printable ASCII never; above, controls or a space.
        return u <= 0x20 || (u >= 0x7F && (u < 0xA0 || QChar::isSpace(u)));
    };
    first = 0;
    last = n;
    while (first < last && blank(first))
        ++first;
    while (last > first && blank(last - 1))
        --last;
    return true;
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

// The byte each UTF-16 unit is written as, worked out once for the whole Basic Multilingual Plane:
// a control, a surrogate and a character the code page lacks give a blank, so a record is encoded
// by one look-up a character.
struct CodePageTable {
    unsigned char bytes[0x10000];
    // The byte of a text zone's character: accented capitals lose their accent first.
    unsigned char textBytes[0x10000];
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
        for (int u = 0; u < 0x10000; ++u)
            textBytes[u] = bytes[withoutCapitalAccent(char16_t(u)).unicode()];
    }
};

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
    : m_length(std::clamp(length, 0, MaxLength))
{
    std::fill_n(m_buf, m_length, u' ');
}

template <typename Unit>
BasicFixedRecord<Unit>::BasicFixedRecord(int length, RecordCodePage page)
    requires(sizeof(Unit) == 1)
    : m_length(std::clamp(length, 0, MaxLength)), m_table(tableOf(page).bytes), m_textTable(tableOf(page).textBytes)
{
    std::memset(m_buf, m_table[u' '], size_t(m_length));
}

template <typename Unit> void BasicFixedRecord<Unit>::put(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const qsizetype n = std::min<qsizetype>(len, value.size());
    const char16_t* in = reinterpret_cast<const char16_t*>(value.utf16());
    Unit* o = m_buf + pos - 1;
    for (qsizetype i = 0; i < n; ++i)
        o[i] = unit(in[i]);
}

namespace {
// A value cleaned and trimmed: a view on the caller's characters when it holds no surrogate
// (controls read as blanks), else on a cleaned copy.
struct CleanValue {
    explicit CleanValue(QStringView value)
    {
        qsizetype first = 0, last = 0;
        if (trimmedPlain(value, first, last)) {
            m_data = reinterpret_cast<const char16_t*>(value.utf16()) + first;
            m_size = last - first;
        } else {
            clean(value, m_storage);
            m_data = m_storage.constData();
            m_size = m_storage.size();
        }
    }
    qsizetype size() const { return m_size; }
    // As stored, a control included: a code page's table already gives it a blank.
    char16_t raw(qsizetype i) const { return m_data[i]; }
    char16_t operator[](qsizetype i) const
    {
        const char16_t u = m_data[i];
        return isControl(u) ? u' ' : u;
    }

private:
    Cleaned m_storage;
    const char16_t* m_data = nullptr;
    qsizetype m_size = 0;
};
} // namespace

template <typename Unit> template <typename Value> Unit BasicFixedRecord<Unit>::cleanUnit(const Value& t, qsizetype i) const
{
    if constexpr (sizeof(Unit) == 1)
        return unit(t.raw(i));
    else
        return t[i];
}

template <typename Unit> void BasicFixedRecord<Unit>::text(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const CleanValue t(value);
    Unit* o = m_buf + pos - 1;
    const qsizetype n = std::min<qsizetype>(len, t.size());
    for (qsizetype i = 0; i < n; ++i) {
        if constexpr (sizeof(Unit) == 1)
            o[i] = Unit(m_textTable[t.raw(i)]);
        else
            o[i] = withoutCapitalAccent(t[i]).unicode();
    }
    const Unit blank = unit(u' ');
    for (qsizetype i = n; i < len; ++i)
        o[i] = blank;
}

template <typename Unit> void BasicFixedRecord<Unit>::num(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const CleanValue t(value);
    const qsizetype n = t.size();
    Unit* o = m_buf + pos - 1;
    const Unit zero = unit(u'0');
    for (int i = 0; i < len; ++i) {
        const qsizetype from = n - len + i;
        o[i] = from >= 0 ? cleanUnit(t, from) : zero;
    }
}

template <typename Unit> void BasicFixedRecord<Unit>::numLeft(int pos, int len, QStringView value)
{
    const CleanValue t(value);
    if (t.size() > len)
        throw BankFileError(QStringLiteral("valeur de %1 caractères pour une zone de %2").arg(t.size()).arg(len));
    if (!place(pos, len))
        return;
    Unit* o = m_buf + pos - 1;
    const Unit zero = unit(u'0');
    for (int i = 0; i < len; ++i)
        o[i] = i < t.size() ? cleanUnit(t, i) : zero;
}

template <typename Unit> void BasicFixedRecord<Unit>::cents(int pos, int len, vb::Currency amount)
{
    if (amount.isNegative())
        throw BankFileError(QStringLiteral("montant négatif"));
    // Ten-thousandths to cents, half a cent up.
    digits(pos, len, (amount.raw() + 50) / 100);
}

template <typename Unit> void BasicFixedRecord<Unit>::digits(int pos, int len, qint64 value)
{
    char16_t text[24];
    int n = 0;
    do {
        text[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 24);
    if (n > len)
        throw BankFileError(QStringLiteral("nombre trop grand pour une zone de %1 chiffres").arg(len));
    if (!place(pos, len))
        return;
    Unit* o = m_buf + pos - 1;
    const Unit zero = unit(u'0');
    for (int i = 0; i < len - n; ++i)
        o[i] = zero;
    for (int i = std::max(len - n, 0); i < len; ++i)
        o[i] = unit(text[len - 1 - i]);
}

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
