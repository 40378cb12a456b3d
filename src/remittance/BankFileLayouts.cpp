// Bank file records, zone by zone, built in place: a remittance of many thousand bills must be
// written about as fast as its bytes can be copied.
#include "remittance/BankFileLayouts.h"

#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

#include <QVarLengthArray>
#include <unordered_map>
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
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i)
        if (QChar::isSurrogate(value[i].unicode()))
            return false;
    auto blank = [&](qsizetype i) {
        const char16_t u = value[i].unicode();
        return isControl(u) || QChar::isSpace(u);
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

// One byte per character of the Basic Multilingual Plane, 0 for a character the code page lacks.
struct CodePageTable {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(0x10000, 0);
    explicit CodePageTable(QByteArray (*encode)(const QString&))
    {
        QString all(0x10000, QChar(u' '));
        for (int u = 0; u < 0x10000; ++u)
            all[u] = (u >= 0xD800 && u < 0xE000) ? QLatin1Char('?') : QChar(char16_t(u));
        const QByteArray encoded = encode(all);
        if (encoded.size() != all.size())
            throw BankFileError("code page table");
        for (int u = 0; u < 0x10000; ++u) {
            const unsigned char b = static_cast<unsigned char>(encoded.at(u));
            // "?" is what the code page gives for a character it lacks.
            bytes[size_t(u)] = (b == '?' && u != '?') ? 0 : b;
        }
    }
};

const CodePageTable& windowsTable()
{
    static const CodePageTable table(&win::toCp1252);
    return table;
}

const CodePageTable& oemTable()
{
    static const CodePageTable table(&win::toCp850);
    return table;
}

// Controls, surrogates and characters outside the code page become blanks.
void encodeWith(const char16_t* in, qsizetype length, const CodePageTable& table, bool upper, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + length, ' ');
    char* o = out.data() + at;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t u = in[i];
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || (u >= 0xD800 && u < 0xE000))
            continue;
        if (upper)
            u = QChar(u).toUpper().unicode(); // simple case mapping: one character stays one
        const unsigned char b = table.bytes[u];
        if (b)
            o[i] = char(b);
    }
}

// Day, month and year of the dates of a file, worked out once each.
class DateTexts {
public:
    // "ddmmyy"
    QStringView ddmmyy(vb::Date date)
    {
        const auto key = static_cast<long long>(date.datePart().serial());
        auto it = m_cache.find(key);
        if (it == m_cache.end()) {
            const int d = vb::Day(date), m = vb::Month(date), y = vb::Year(date) % 100;
            std::array<char16_t, 6> t {};
            t[0] = char16_t(u'0' + d / 10);
            t[1] = char16_t(u'0' + d % 10);
            t[2] = char16_t(u'0' + m / 10);
            t[3] = char16_t(u'0' + m % 10);
            t[4] = char16_t(u'0' + y / 10);
            t[5] = char16_t(u'0' + y % 10);
            it = m_cache.emplace(key, t).first;
        }
        return QStringView(it->second.data(), 6);
    }
    QStringView ddmmyy(const std::optional<vb::Date>& date)
    {
        static const char16_t blanks[6] = { u' ', u' ', u' ', u' ', u' ', u' ' };
        return date ? ddmmyy(*date) : QStringView(blanks, 6);
    }

private:
    std::unordered_map<long long, std::array<char16_t, 6>> m_cache;
};

// "ddmm" and the last digit of the year.
QString ddmmy(vb::Date date)
{
    return zone::ddmmyy(date).left(4) + QString::number(vb::Year(date) % 10);
}

QStringView acceptance(QStringView acp)
{
    const QStringView a = acp.trimmed();
    if (a.compare(u"N", Qt::CaseInsensitive) == 0)
        return u"0";
    if (a.compare(u"O", Qt::CaseInsensitive) == 0)
        return u"1";
    if (a.compare(u"B", Qt::CaseInsensitive) == 0)
        return u"2";
    return u" ";
}

QStringView ribPart(const QString& rib, int from, int len)
{
    return QStringView(rib).mid(from - 1, len);
}

// CFONB 160, bills: Windows characters as typed.
class CfonbBillLayout final : public BankFileLayout {
public:
    explicit CfonbBillLayout(const BankFileParameters& p) : m_p(p) { }
    int recordLength() const override { return 160; }
    QString fileName() const override { return QStringLiteral("LCR.BNQ"); }

    void appendHeader(QByteArray& out) override
    {
        FixedRecord r(160);
        start(r, u"03");
        r.text(13, 6, m_p.issuer);
        r.put(25, 6, m_dates.ddmmyy(m_p.remittanceDate));
        r.text(31, 24, m_p.companyName);
        r.text(55, 24, m_p.domiciliation);
        r.put(79, 1, kindDigit());
        r.put(81, 1, QStringView(m_p.currency).trimmed());
        r.num(82, 5, m_p.bankCode);
        r.num(87, 5, m_p.branchCode);
        r.numLeft(92, 11, m_p.account);
        r.encodeWindows(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        FixedRecord r(160);
        start(r, u"06");
        r.num(21, 10, line.ref);
        r.text(31, 24, line.nom);
        r.text(55, 24, line.domi);
        r.put(79, 1, acceptance(line.acp));
        r.num(82, 5, ribPart(line.rib, 1, 5));
        r.num(87, 5, ribPart(line.rib, 6, 5));
        r.numLeft(92, 11, ribPart(line.rib, 11, 11));
        r.cents(103, 12, line.amount);
        const vb::Date due = line.dateE && *line.dateE >= m_p.remittanceDate ? *line.dateE : m_p.remittanceDate;
        r.put(119, 6, m_dates.ddmmyy(due));
        r.put(125, 6, m_dates.ddmmyy(line.dateR));
        r.num(151, 10, line.refDoc);
        m_total += line.amount;
        r.encodeWindows(out);
    }

    void appendTotal(QByteArray& out) override
    {
        FixedRecord r(160);
        start(r, u"08");
        r.cents(103, 12, m_total);
        r.encodeWindows(out);
    }

private:
    void start(FixedRecord& r, QStringView code)
    {
        r.put(1, 2, code);
        r.put(3, 2, u"60");
        r.digits(5, 8, ++m_sequence);
    }
    QString kindDigit() const
    {
        static const QString kinds = QStringLiteral("EVFCD");
        const qsizetype k = m_p.typeRem.isEmpty() ? -1 : kinds.indexOf(m_p.typeRem.at(0).toUpper());
        return k < 0 ? QStringLiteral(" ") : QString::number(k + 1);
    }

    BankFileParameters m_p;
    DateTexts m_dates;
    qint64 m_sequence = 0;
};

// CFONB 160, transfers and direct debits: upper case, OEM characters.
class CfonbTransferLayout final : public BankFileLayout {
public:
    explicit CfonbTransferLayout(const BankFileParameters& p) : m_p(p)
    {
        if (p.modeP == QLatin1String("P")) {
            m_operation = QStringLiteral("08");
            vb::Date d = p.remittanceDate;
            if (p.rangeEnd && *p.rangeEnd > d)
                d = *p.rangeEnd;
            m_date = ddmmy(d);
        } else if (p.compensation == QLatin1String("M") || !p.dueDate) {
            m_operation = QStringLiteral("02");
            m_date = ddmmy(p.today);
        } else {
            m_operation = QStringLiteral("28");
            m_date = ddmmy(*p.dueDate);
        }
        m_label = TransferLabel(p.modeP, p.remittanceDate);
    }
    int recordLength() const override { return 160; }
    QString fileName() const override
    {
        return m_p.modeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT.BNQ") : QStringLiteral("VIREMENT.BNQ");
    }

    void appendHeader(QByteArray& out) override
    {
        FixedRecord r(160);
        r.put(1, 2, u"03");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        r.put(26, 5, m_date);
        r.text(31, 17, m_p.companyName);
        r.put(48, 7, zone::numLeft(m_p.reference, 9));
        // A longer currency code runs over the blanks that follow it, never over the branch.
        r.put(81, 6, QStringView(m_p.currency).trimmed());
        r.num(87, 5, m_p.branchCode);
        r.numLeft(92, 11, m_p.account);
        r.num(150, 5, m_p.bankCode);
        r.encodeOemUpper(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        FixedRecord r(160);
        r.put(1, 2, u"06");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        r.num(19, 12, line.ref);
        r.text(31, 24, line.nom);
        r.text(55, 24, line.domi);
        r.num(87, 5, ribPart(line.rib, 6, 5));
        r.num(92, 11, ribPart(line.rib, 11, 11));
        r.cents(103, 16, line.amount);
        r.text(119, 31, m_label);
        r.num(150, 5, ribPart(line.rib, 1, 5));
        m_total += line.amount;
        r.encodeOemUpper(out);
    }

    void appendTotal(QByteArray& out) override
    {
        FixedRecord r(160);
        r.put(1, 2, u"08");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        r.cents(103, 16, m_total);
        r.encodeOemUpper(out);
    }

private:
    BankFileParameters m_p;
    QString m_operation, m_date, m_label;
};

// Banque de France 240: bills ("60"), transfers ("20"), direct debits ("80").
class BdfLayout final : public BankFileLayout {
public:
    BdfLayout(const BankFileParameters& p, bool bills) : m_p(p), m_bills(bills)
    {
        m_operation = bills ? QStringLiteral("60")
                            : (p.modeP == QLatin1String("P") ? QStringLiteral("80") : QStringLiteral("20"));
        const QString code = p.bfCode.trimmed();
        m_remitter = code.left(4);
        m_remitterAccount = zone::num(code.right(7), 7);
        m_label = TransferLabel(p.modeP, p.remittanceDate);
    }
    int recordLength() const override { return 240; }
    QString fileName() const override
    {
        if (m_bills)
            return QStringLiteral("LCR.BDF");
        return m_p.modeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT.BDF") : QStringLiteral("VIREMENT.BDF");
    }

    void appendHeader(QByteArray& out) override
    {
        FixedRecord r = common(u"01");
        r.put(11, 6, m_dates.ddmmyy(m_p.remittanceDate));
        r.put(17, 1, QStringView(m_p.currency).trimmed());
        r.encodeOemUpper(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        FixedRecord r = common(u"04");
        r.put(9, 2, m_operation);
        r.put(11, 6, m_dates.ddmmyy(m_p.settlementDate));
        r.put(17, 1, QStringView(m_p.currency).trimmed());
        r.num(78, 5, ribPart(line.rib, 1, 5));
        r.num(83, 5, ribPart(line.rib, 6, 5));
        r.num(88, 11, ribPart(line.rib, 11, 11));
        r.text(99, 24, line.nom);
        if (m_bills) {
            r.put(67, 6, m_dates.ddmmyy(line.dateE));
            r.text(131, 24, line.domi);
            r.put(155, 6, m_dates.ddmmyy(line.dateE));
            r.put(161, 1, u"3");
            r.put(162, 1, acceptance(line.acp));
            r.num(173, 10, line.ref);
            r.put(183, 6, m_dates.ddmmyy(line.dateR));
        } else {
            r.text(67, 6, m_p.issuer);
            r.text(129, 24, line.domi);
            r.text(153, 32, m_label);
        }
        r.cents(229, 12, line.amount);
        m_total += line.amount;
        r.encodeOemUpper(out);
    }

    void appendTotal(QByteArray& out) override
    {
        FixedRecord r = common(u"09");
        r.put(9, 2, m_operation);
        r.put(11, 6, m_dates.ddmmyy(m_p.settlementDate));
        r.cents(229, 12, m_total);
        r.encodeOemUpper(out);
    }

private:
    FixedRecord common(QStringView code)
    {
        FixedRecord r(240);
        r.put(1, 2, code);
        r.digits(3, 6, ++m_sequence);
        r.put(22, 5, u"30001");
        r.num(27, 5, m_p.branchCode);
        r.put(32, 4, m_remitter);
        r.put(36, 7, m_remitterAccount);
        r.text(43, 24, m_p.companyName);
        return r;
    }

    BankFileParameters m_p;
    bool m_bills;
    QString m_operation, m_remitter, m_remitterAccount, m_label;
    DateTexts m_dates;
    qint64 m_sequence = 0;
};

} // namespace

FixedRecord::FixedRecord(int length) : m_length(std::clamp(length, 0, MaxLength))
{
    std::fill(m_buf, m_buf + m_length, u' ');
}

bool FixedRecord::place(int& pos, int& len) const
{
    if (pos < 1 || len <= 0 || pos > m_length)
        return false;
    len = std::min(len, m_length - pos + 1);
    return true;
}

void FixedRecord::put(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const qsizetype n = std::min<qsizetype>(len, value.size());
    for (qsizetype i = 0; i < n; ++i)
        m_buf[pos - 1 + i] = value[i].unicode();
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

void FixedRecord::text(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const CleanValue t(value);
    char16_t* o = m_buf + pos - 1;
    const qsizetype n = std::min<qsizetype>(len, t.size());
    for (qsizetype i = 0; i < n; ++i)
        o[i] = withoutCapitalAccent(t[i]).unicode();
    for (qsizetype i = n; i < len; ++i)
        o[i] = u' ';
}

void FixedRecord::num(int pos, int len, QStringView value)
{
    if (!place(pos, len))
        return;
    const CleanValue t(value);
    const qsizetype n = t.size();
    char16_t* o = m_buf + pos - 1;
    for (int i = 0; i < len; ++i) {
        const qsizetype from = n - len + i;
        o[i] = from >= 0 ? t[from] : u'0';
    }
}

void FixedRecord::numLeft(int pos, int len, QStringView value)
{
    const CleanValue t(value);
    if (t.size() > len)
        throw BankFileError("value longer than its zone");
    if (!place(pos, len))
        return;
    char16_t* o = m_buf + pos - 1;
    for (int i = 0; i < len; ++i)
        o[i] = i < t.size() ? t[i] : u'0';
}

void FixedRecord::cents(int pos, int len, vb::Currency amount)
{
    if (amount.isNegative())
        throw BankFileError("negative amount");
    // Ten-thousandths to cents, half a cent up.
    digits(pos, len, (amount.raw() + 50) / 100);
}

void FixedRecord::digits(int pos, int len, qint64 value)
{
    char16_t text[24];
    int n = 0;
    do {
        text[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 24);
    if (n > len)
        throw BankFileError("number too large for its zone");
    if (!place(pos, len))
        return;
    for (int i = 0; i < len; ++i)
        m_buf[pos - 1 + i] = i < len - n ? u'0' : text[len - 1 - i];
}

QString FixedRecord::toString() const
{
    return QString(reinterpret_cast<const QChar*>(m_buf), m_length);
}

void FixedRecord::encodeWindows(QByteArray& out) const
{
    encodeWith(m_buf, m_length, windowsTable(), false, out);
}

void FixedRecord::encodeOemUpper(QByteArray& out) const
{
    encodeWith(m_buf, m_length, oemTable(), true, out);
}

QByteArray BankFileLayout::header()
{
    QByteArray out;
    appendHeader(out);
    return out;
}

QByteArray BankFileLayout::detail(const RemittanceLine& line)
{
    QByteArray out;
    appendDetail(line, out);
    return out;
}

QByteArray BankFileLayout::total()
{
    QByteArray out;
    appendTotal(out);
    return out;
}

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
    DateTexts texts;
    return texts.ddmmyy(date).toString();
}

QString ddmmyy(const std::optional<vb::Date>& date)
{
    return date ? ddmmyy(*date) : QStringLiteral("      ");
}

} // namespace zone

QByteArray EncodeWindows(const QString& record)
{
    QByteArray out;
    encodeWith(reinterpret_cast<const char16_t*>(record.constData()), record.size(), windowsTable(), false, out);
    return out;
}

QByteArray EncodeOemUpper(const QString& record)
{
    QByteArray out;
    encodeWith(reinterpret_cast<const char16_t*>(record.constData()), record.size(), oemTable(), true, out);
    return out;
}

BankFileKind ChooseBankFile(const QString& modeP, bool banqueDeFrance)
{
    const bool transfer = modeP == QLatin1String("V") || modeP == QLatin1String("P");
    if (banqueDeFrance) {
        if (transfer)
            return BankFileKind::BdfTransfers;
        if (modeP == QLatin1String("L"))
            return BankFileKind::BdfBills;
    } else if (transfer) {
        return BankFileKind::CfonbTransfers;
    }
    if (modeP == QLatin1String("L") || modeP == QLatin1String("R"))
        return BankFileKind::CfonbBills;
    return BankFileKind::None;
}

std::unique_ptr<BankFileLayout> MakeBankFileLayout(BankFileKind kind, const BankFileParameters& parameters)
{
    switch (kind) {
    case BankFileKind::CfonbBills:
        return std::make_unique<CfonbBillLayout>(parameters);
    case BankFileKind::CfonbTransfers:
        return std::make_unique<CfonbTransferLayout>(parameters);
    case BankFileKind::BdfBills:
        return std::make_unique<BdfLayout>(parameters, true);
    case BankFileKind::BdfTransfers:
        return std::make_unique<BdfLayout>(parameters, false);
    case BankFileKind::None:
        break;
    }
    return nullptr;
}

QString TransferLabel(const QString& modeP, vb::Date remittanceDate)
{
    const QString d = zone::ddmmyy(remittanceDate);
    const QString date = d.left(2) + QLatin1Char('/') + d.mid(2, 2) + QLatin1Char('/') + QString::number(vb::Year(remittanceDate));
    return (modeP == QLatin1String("P") ? QStringLiteral("Prélèvement remis le ") : QStringLiteral("Virement remis le "))
        + date;
}

} // namespace fo::remittance
