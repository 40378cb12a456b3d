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

namespace record_detail {

PageTables pageTables(RecordCodePage page)
{
    const CodePageTable& table = tableOf(page);
    return { table.bytes, table.textBytes };
}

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
