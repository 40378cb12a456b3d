// One fixed-length record of a bank file and its zones: every value is cut or padded to its
// place, and every character gives exactly one byte of the bank's code page.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace fo::remittance {

// A value that cannot be written in its zone (a negative amount, too many digits, an account
// longer than its zone): the writer stops and the remittance fails.
class BankFileError : public std::runtime_error {
public:
    explicit BankFileError(const QString& reason, const QString& zone = {})
        : std::runtime_error(reason.toStdString()), m_reason(reason), m_zone(zone)
    {
    }
    // What is wrong with the value ("montant négatif") and the zone it was meant for ("montant").
    QString reason() const { return m_reason; }
    QString zone() const { return m_zone; }

private:
    QString m_reason, m_zone;
};

// Runs one zone's placing; a BankFileError leaving it names that zone (its name made only then:
// a QStringView of the literal would count its characters at every record).
template <qsizetype N, typename F> [[gnu::always_inline]] inline void InZone(const char16_t (&zone)[N], F&& place)
{
    try {
        place();
    } catch (const BankFileError& e) {
        throw BankFileError(e.reason(), QString::fromUtf16(zone, N - 1));
    }
}

// The zones of the layouts.
namespace zone {
// In the characters a bank file takes (capitals without accents, digits, a few signs), trimmed,
// blanks after, cut to n.
QString text(const QString& value, int n);
// Trimmed, zeros in front, the rightmost n characters.
QString num(const QString& value, int n);
// Trimmed, zeros after up to n; a longer value raises BankFileError.
QString numLeft(const QString& value, int n);
// Cents, zeros in front; a negative amount or one that needs more digits raises BankFileError.
QString cents(vb::Currency amount, int n);
QString ddmmyy(vb::Date date);
// A date or six blanks.
QString ddmmyy(const std::optional<vb::Date>& date);
} // namespace zone

// The code page of a bank file: Windows as typed, or OEM in capitals (its text zones are in
// capitals without accents either way).
enum class RecordCodePage { Windows, OemUpper };

namespace record_detail {
struct PageTables {
    const unsigned char* bytes;
    // The same for a text zone, the bank's characters only, in either page: 0 for a surrogate
    // and for a letter written with two.
    const unsigned char* textBytes;
};
PageTables pageTables(RecordCodePage page);
} // namespace record_detail

// A record of blanks that zones are placed into, 1-based as the layouts count. Zones never
// reach outside their place nor outside the record, whatever the value. Unit char16_t keeps the
// characters (a zone shown as text); unit char holds the bank's bytes, each character put in its
// code page as it is placed, so that a record is never encoded in a second pass.
template <typename Unit> class BasicFixedRecord {
public:
    static constexpr int MaxLength = 240;
    explicit BasicFixedRecord(int length)
        requires(sizeof(Unit) == 2);
    BasicFixedRecord(int length, RecordCodePage page)
        requires(sizeof(Unit) == 1);
    // The same with the page's tables looked up once by the writer, not at every record.
    BasicFixedRecord(int length, record_detail::PageTables tables)
        requires(sizeof(Unit) == 1);
    // Cut to len, left-justified; the rest of the place keeps its blanks.
    void put(int pos, int len, QStringView value);
    void text(int pos, int len, QStringView value);
    void num(int pos, int len, QStringView value);
    void numLeft(int pos, int len, QStringView value);
    void cents(int pos, int len, vb::Currency amount);
    // A whole number, zeros in front.
    void digits(int pos, int len, qint64 value);
    // Bytes that are the same in every code page (digits, blanks), len of them.
    void bytes(int pos, int len, const char* from);
    QString toString() const
        requires(sizeof(Unit) == 2)
    {
        return QString(reinterpret_cast<const QChar*>(m_buf), m_length);
    }
    // Append the record's bytes.
    void appendTo(QByteArray& out) const
        requires(sizeof(Unit) == 1)
    {
        // QByteArray::append goes through its general insertion; the output keeps room ahead.
        const qsizetype at = out.size();
        out.resize(at + m_length);
        char* to = out.data() + at;
        // The layouts' two lengths copied in line.
        if (m_length == 160)
            std::memcpy(to, m_buf, 160);
        else if (m_length == 240)
            std::memcpy(to, m_buf, 240);
        else
            std::memcpy(to, m_buf, size_t(m_length));
    }

private:
    // The part of the place inside the record; false when none is.
    bool place(int& pos, int& len) const
    {
        if (pos < 1 || len <= 0 || pos > m_length)
            return false;
        len = std::min(len, m_length - pos + 1);
        return true;
    }
    // Runs fill(start, length) on the part of the place inside the record. A place wholly inside,
    // as the layouts' are, keeps its length as the caller wrote it, so that a constant one folds
    // (the blanks and zeros then written in line); a place cut by the record's end gets a copy of
    // the code of its own.
    template <typename Fill> [[gnu::always_inline]] void inPlace(int pos, int len, Fill&& fill)
    {
        if (pos >= 1 && len > 0 && pos <= m_length && len <= m_length - pos + 1) [[likely]]
            fill(m_buf + pos - 1, len);
        else if (place(pos, len))
            fill(m_buf + pos - 1, len);
    }
    Unit unit(char16_t u) const
    {
        if constexpr (sizeof(Unit) == 1)
            return Unit(m_table[u]);
        else
            return u;
    }
    Unit m_buf[MaxLength];
    int m_length;
    const unsigned char* m_table = nullptr; // the code page's byte of each UTF-16 unit
    const unsigned char* m_textTable = nullptr; // the same for text zones
};

// The zones are defined here so that each layout's constant places fold into its records.
namespace record_detail {

// Each character stays one character: line breaks, tabs and other controls would break the
// fixed layout the bank reads, a surrogate pair would take two places. The value comes back
// trimmed.
using Cleaned = QVarLengthArray<char16_t, 256>;
void clean(QStringView value, Cleaned& out);

[[noreturn]] void throwTooLong(qsizetype size, int len);
[[noreturn]] void throwTooManyDigits(int len);
[[noreturn]] void throwNegative();

inline bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// A text zone's value put in the characters a bank file takes (capitals without accents,
// digits, the blank and a few signs) with each letter of two (Œ, Æ, ß) spelled out, trimmed, cut
// to len and blank-filled.
template <typename Unit> void placeBankText(Unit* o, int len, QStringView value);


// A character the trimming drops: controls, the space and the other blanks.
[[gnu::always_inline]] inline bool isBlank(char16_t u)
{
    // Up to the space: controls or the space; printable ASCII never; above, controls or a space.
    return u <= 0x20 || (u >= 0x7F && (u < 0xA0 || QChar::isSpace(u)));
}

// A value trimmed of its blanks at both ends, controls read as blanks.
struct Trimmed {
    const char16_t* data;
    qsizetype size;
};

[[gnu::always_inline]] inline Trimmed trimmed(QStringView value)
{
    const char16_t* in = reinterpret_cast<const char16_t*>(value.utf16());
    qsizetype first = 0, last = value.size();
    // The usual value starts and ends with a printable ASCII character other than the blank.
    if (last > 0 && unsigned(in[0]) - 0x21u < 0x5Eu && unsigned(in[last - 1]) - 0x21u < 0x5Eu) [[likely]]
        return { in, last };
    while (first < last && isBlank(in[first]))
        ++first;
    while (last > first && isBlank(in[last - 1]))
        --last;
    return { in + first, last - first };
}

inline bool isSurrogate(char16_t u)
{
    return (u & 0xF800) == 0xD800;
}

inline bool holdsSurrogate(const char16_t* in, qsizetype n)
{
    bool found = false;
    for (qsizetype i = 0; i < n; ++i)
        found |= isSurrogate(in[i]);
    return found;
}

// The loops below read their tables and values through local pointers: the record's bytes are
// chars, which may alias anything, and would make the compiler load the table again at each byte.
// Characters kept as text (Unit char16_t) take a blank for a control only from a cleaned value.
// True when a character copied is a surrogate: the value must then be cleaned first, each pair
// taking one place. The test rides along the copy, so that a plain value is read once.
template <bool Cleaned = true, typename Unit>
[[gnu::always_inline]] inline bool copyUnits(Unit* __restrict o, const char16_t* __restrict in, qsizetype n, const unsigned char* __restrict table)
{
    // The units or'ed together: none reaches the surrogates' range when their or stays below
    // it, the usual case; only a value with a unit as high is looked at unit by unit.
    unsigned any = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        any |= u;
        if constexpr (sizeof(Unit) == 1)
            o[i] = Unit(table[u]);
        else
            o[i] = Cleaned && isControl(u) ? u' ' : u;
    }
    return any >= 0xD800 && holdsSurrogate(in, n);
}

// Places a trimmed value through place(data, size), which answers true when the value holds a
// surrogate where it matters; the value is then cleaned and placed again.
template <typename Place> [[gnu::noinline]] void placeCleaned(QStringView value, Place& place)
{
    Cleaned c;
    clean(value, c);
    place(c.constData(), c.size());
}

template <typename Place> [[gnu::always_inline]] inline void placeTrimmed(QStringView value, Place&& place)
{
    const Trimmed t = trimmed(value);
    if (place(t.data, t.size)) [[unlikely]]
        placeCleaned(value, place);
}

// "00" to "99".
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> t {};
    for (int i = 0; i < 100; ++i) {
        t[size_t(2 * i)] = char('0' + i / 10);
        t[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return t;
}();

} // namespace record_detail

template <typename Unit>
inline BasicFixedRecord<Unit>::BasicFixedRecord(int length, RecordCodePage page)
    requires(sizeof(Unit) == 1)
    : BasicFixedRecord(length, record_detail::pageTables(page))
{
}

template <typename Unit>
[[gnu::always_inline]] inline BasicFixedRecord<Unit>::BasicFixedRecord(int length, record_detail::PageTables tables)
    requires(sizeof(Unit) == 1)
    : m_length(std::clamp(length, 0, MaxLength)), m_table(tables.bytes), m_textTable(tables.textBytes)
{
    // The whole buffer, a constant size the compiler fills in line.
    std::memset(m_buf, m_table[u' '], sizeof m_buf);
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::put(int pos, int len, QStringView value)
{
    inPlace(pos, len, [&](Unit* o, int room) __attribute__((always_inline)) {
        const qsizetype n = std::min<qsizetype>(room, value.size());
        record_detail::copyUnits<false>(o, reinterpret_cast<const char16_t*>(value.utf16()), n, m_table);
    });
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::bytes(int pos, int len, const char* from)
{
    inPlace(pos, len, [&](Unit* o, int room) __attribute__((always_inline)) {
        if constexpr (sizeof(Unit) == 1)
            std::memcpy(o, from, size_t(room));
        else
            for (int i = 0; i < room; ++i)
                o[i] = Unit(from[i]);
    });
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::text(int pos, int len, QStringView value)
{
    inPlace(pos, len, [&](Unit* __restrict o, int room) __attribute__((always_inline)) {
        const unsigned char* __restrict table = m_textTable;
        const record_detail::Trimmed t = record_detail::trimmed(value);
        // What lies past the zone's end never moves what is in it.
        const qsizetype n = std::min<qsizetype>(room, t.size);
        // The whole place blank first, at its constant length, the characters over it.
        std::fill_n(o, room, Unit(' '));
        unsigned marked = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char b = table[t.data[i]];
            marked |= b - 1u; // the top bit set by a 0: a character the table cannot give alone
            o[i] = Unit(b);
        }
        // A value that starts with a character the bank does not take is trimmed once put in its set.
        if ((marked >> 31) || (n > 0 && o[0] == Unit(' '))) [[unlikely]]
            record_detail::placeBankText(o, room, value);
    });
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::num(int pos, int len, QStringView value)
{
    inPlace(pos, len, [&](Unit* o, int room) __attribute__((always_inline)) {
        record_detail::placeTrimmed(value, [&](const char16_t* in, qsizetype size) __attribute__((always_inline)) {
            // The rightmost room characters, zeros in front (the whole place first, at its
            // constant length); a pair cut off on the left still shortens the value.
            const qsizetype taken = std::min<qsizetype>(room, size);
            std::fill_n(o, room, unit(u'0'));
            return record_detail::holdsSurrogate(in, size - taken)
                || record_detail::copyUnits(o + room - taken, in + size - taken, taken, m_table);
        });
    });
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::numLeft(int pos, int len, QStringView value)
{
    record_detail::placeTrimmed(value, [&](const char16_t* in, qsizetype size) __attribute__((always_inline)) {
        if (size > len) {
            if (record_detail::holdsSurrogate(in, size))
                return true;
            record_detail::throwTooLong(size, len);
        }
        bool surrogate = false;
        inPlace(pos, len, [&](Unit* o, int room) __attribute__((always_inline)) {
            const qsizetype n = std::min<qsizetype>(room, size);
            std::fill_n(o, room, unit(u'0'));
            surrogate = record_detail::copyUnits(o, in, n, m_table);
        });
        return surrogate;
    });
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::cents(int pos, int len, vb::Currency amount)
{
    if (amount.isNegative())
        record_detail::throwNegative();
    // Ten-thousandths to cents, half a cent up.
    digits(pos, len, (amount.raw() + 50) / 100);
}

template <typename Unit> [[gnu::always_inline]] inline void BasicFixedRecord<Unit>::digits(int pos, int len, qint64 value)
{
    // Two digits a division, from the right; digits are the same bytes in every code page.
    char text[24];
    char* const end = text + sizeof text;
    char* p = end;
    while (value >= 100) {
        const auto pair = size_t(value % 100) * 2;
        value /= 100;
        p -= 2;
        p[0] = record_detail::kPairs[pair];
        p[1] = record_detail::kPairs[pair + 1];
    }
    if (value >= 10) {
        p -= 2;
        p[0] = record_detail::kPairs[size_t(value) * 2];
        p[1] = record_detail::kPairs[size_t(value) * 2 + 1];
    } else {
        *--p = char('0' + value);
    }
    const int n = int(end - p);
    if (n > len)
        record_detail::throwTooManyDigits(len);
    inPlace(pos, len, [&](Unit* o, int room) __attribute__((always_inline)) {
        const int zeros = std::max(room - n, 0);
        std::fill_n(o, room, Unit(u'0'));
        // A place cut by the record's end keeps the rightmost digits.
        const char* from = end - (room - zeros);
        for (int i = zeros; i < room; ++i)
            o[i] = Unit(*from++);
    });
}


using FixedRecord = BasicFixedRecord<char16_t>;
using BankRecord = BasicFixedRecord<char>;

// Control characters become blanks and each character outside the code page becomes a blank, so
// every character gives exactly one byte.
QByteArray EncodeWindows(const QString& record);
// Upper case character by character (a letter whose capital is longer keeps its form), then the
// OEM code page.
QByteArray EncodeOemUpper(const QString& record);

} // namespace fo::remittance
