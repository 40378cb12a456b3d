// Bank file records, zone by zone.
#include "remittance/BankFileLayouts.h"

#include "platform/vb/DateTime.h"
#include "platform/win/CodePage.h"

namespace fo::remittance {

namespace {

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'), true);
}

// Each character stays one character: line breaks, tabs and other controls would break the
// fixed layout the bank reads, a surrogate pair would take two places.
QString singleWidth(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            out += QLatin1Char(' ');
            ++i;
        } else if (c.isSurrogate() || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString withoutCapitalAccents(QString value)
{
    static const QString from = QStringLiteral("ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ");
    static const QString to = QStringLiteral("AAAAAACEEEEIIIINOOOOOUUUUY");
    for (QChar& c : value) {
        const qsizetype k = from.indexOf(c);
        if (k >= 0)
            c = to.at(k);
    }
    return value;
}

QByteArray encodeKeepingWidth(const QString& record, QByteArray (*encode)(const QString&))
{
    const QString clean = singleWidth(record);
    QByteArray bytes = encode(clean);
    if (bytes.size() != clean.size())
        throw BankFileError("encoding changed the record length");
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes.at(i) == '?' && clean.at(i) != QLatin1Char('?'))
            bytes[i] = ' ';
    return bytes;
}

// "ddmm" and the last digit of the year.
QString ddmmy(vb::Date date)
{
    return twoDigits(vb::Day(date)) + twoDigits(vb::Month(date)) + QString::number(vb::Year(date) % 10);
}

QString acceptance(const QString& acp)
{
    const QString a = acp.trimmed().toUpper();
    if (a == QLatin1String("N"))
        return QStringLiteral("0");
    if (a == QLatin1String("O"))
        return QStringLiteral("1");
    if (a == QLatin1String("B"))
        return QStringLiteral("2");
    return QStringLiteral(" ");
}

QString ribPart(const QString& rib, int from, int len)
{
    return rib.mid(from - 1, len);
}

// CFONB 160, bills: Windows characters as typed.
class CfonbBillLayout final : public BankFileLayout {
public:
    explicit CfonbBillLayout(const BankFileParameters& p) : m_p(p) { }
    int recordLength() const override { return 160; }
    QString fileName() const override { return QStringLiteral("LCR.BNQ"); }

    QByteArray header() override
    {
        FixedRecord r(160);
        start(r, "03");
        r.put(13, 6, zone::text(m_p.issuer, 6));
        r.put(25, 6, zone::ddmmyy(m_p.remittanceDate));
        r.put(31, 24, zone::text(m_p.companyName, 24));
        r.put(55, 24, zone::text(m_p.domiciliation, 24));
        r.put(79, 1, kindDigit());
        r.put(81, 1, m_p.currency.trimmed());
        r.put(82, 5, zone::num(m_p.bankCode, 5));
        r.put(87, 5, zone::num(m_p.branchCode, 5));
        r.put(92, 11, zone::numLeft(m_p.account, 11));
        return EncodeWindows(r.text());
    }

    QByteArray detail(const RemittanceLine& line) override
    {
        FixedRecord r(160);
        start(r, "06");
        r.put(21, 10, zone::num(line.ref, 10));
        r.put(31, 24, zone::text(line.nom, 24));
        r.put(55, 24, zone::text(line.domi, 24));
        r.put(79, 1, acceptance(line.acp));
        r.put(82, 5, zone::num(ribPart(line.rib, 1, 5), 5));
        r.put(87, 5, zone::num(ribPart(line.rib, 6, 5), 5));
        r.put(92, 11, zone::numLeft(ribPart(line.rib, 11, 11), 11));
        r.put(103, 12, zone::cents(line.amount, 12));
        const vb::Date due = line.dateE && *line.dateE >= m_p.remittanceDate ? *line.dateE : m_p.remittanceDate;
        r.put(119, 6, zone::ddmmyy(due));
        r.put(125, 6, zone::ddmmyy(line.dateR));
        r.put(151, 10, zone::num(line.refDoc, 10));
        m_total += line.amount;
        return EncodeWindows(r.text());
    }

    QByteArray total() override
    {
        FixedRecord r(160);
        start(r, "08");
        r.put(103, 12, zone::cents(m_total, 12));
        return EncodeWindows(r.text());
    }

private:
    void start(FixedRecord& r, const char* code)
    {
        r.put(1, 2, QLatin1String(code));
        r.put(3, 2, QStringLiteral("60"));
        r.put(5, 8, QString::number(++m_sequence).rightJustified(8, QLatin1Char('0')));
    }
    QString kindDigit() const
    {
        static const QString kinds = QStringLiteral("EVFCD");
        const qsizetype k = m_p.typeRem.isEmpty() ? -1 : kinds.indexOf(m_p.typeRem.at(0).toUpper());
        return k < 0 ? QStringLiteral(" ") : QString::number(k + 1);
    }

    BankFileParameters m_p;
    int m_sequence = 0;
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
    }
    int recordLength() const override { return 160; }
    QString fileName() const override
    {
        return m_p.modeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT.BNQ") : QStringLiteral("VIREMENT.BNQ");
    }

    QByteArray header() override
    {
        FixedRecord r(160);
        r.put(1, 2, QStringLiteral("03"));
        r.put(3, 2, m_operation);
        r.put(13, 6, zone::text(m_p.issuer, 6));
        r.put(26, 5, m_date);
        r.put(31, 17, zone::text(m_p.companyName, 24));
        r.put(48, 7, zone::numLeft(m_p.reference, 9));
        // A longer currency code runs over the blanks that follow it, never over the branch.
        r.put(81, 6, m_p.currency.trimmed());
        r.put(87, 5, zone::num(m_p.branchCode, 5));
        r.put(92, 11, zone::numLeft(m_p.account, 11));
        r.put(150, 5, zone::num(m_p.bankCode, 5));
        return EncodeOemUpper(r.text());
    }

    QByteArray detail(const RemittanceLine& line) override
    {
        FixedRecord r(160);
        r.put(1, 2, QStringLiteral("06"));
        r.put(3, 2, m_operation);
        r.put(13, 6, zone::text(m_p.issuer, 6));
        r.put(19, 12, zone::num(line.ref, 12));
        r.put(31, 24, zone::text(line.nom, 24));
        r.put(55, 24, zone::text(line.domi, 24));
        r.put(87, 5, zone::num(ribPart(line.rib, 6, 5), 5));
        r.put(92, 11, zone::num(ribPart(line.rib, 11, 11), 11));
        r.put(103, 16, zone::cents(line.amount, 16));
        r.put(119, 31, zone::text(TransferLabel(m_p.modeP, m_p.remittanceDate), 31));
        r.put(150, 5, zone::num(ribPart(line.rib, 1, 5), 5));
        m_total += line.amount;
        return EncodeOemUpper(r.text());
    }

    QByteArray total() override
    {
        FixedRecord r(160);
        r.put(1, 2, QStringLiteral("08"));
        r.put(3, 2, m_operation);
        r.put(13, 6, zone::text(m_p.issuer, 6));
        r.put(103, 16, zone::cents(m_total, 16));
        return EncodeOemUpper(r.text());
    }

private:
    BankFileParameters m_p;
    QString m_operation, m_date;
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
    }
    int recordLength() const override { return 240; }
    QString fileName() const override
    {
        if (m_bills)
            return QStringLiteral("LCR.BDF");
        return m_p.modeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT.BDF") : QStringLiteral("VIREMENT.BDF");
    }

    QByteArray header() override
    {
        FixedRecord r = common("01");
        r.put(11, 6, zone::ddmmyy(m_p.remittanceDate));
        r.put(17, 1, m_p.currency.trimmed());
        return EncodeOemUpper(r.text());
    }

    QByteArray detail(const RemittanceLine& line) override
    {
        FixedRecord r = common("04");
        r.put(9, 2, m_operation);
        r.put(11, 6, zone::ddmmyy(m_p.settlementDate));
        r.put(17, 1, m_p.currency.trimmed());
        r.put(78, 5, zone::num(ribPart(line.rib, 1, 5), 5));
        r.put(83, 5, zone::num(ribPart(line.rib, 6, 5), 5));
        r.put(88, 11, zone::num(ribPart(line.rib, 11, 11), 11));
        r.put(99, 24, zone::text(line.nom, 24));
        if (m_bills) {
            r.put(67, 6, zone::ddmmyy(line.dateE));
            r.put(131, 24, zone::text(line.domi, 24));
            r.put(155, 6, zone::ddmmyy(line.dateE));
            r.put(161, 1, QStringLiteral("3"));
            r.put(162, 1, acceptance(line.acp));
            r.put(173, 10, zone::num(line.ref, 10));
            r.put(183, 6, zone::ddmmyy(line.dateR));
        } else {
            r.put(67, 6, zone::text(m_p.issuer, 6));
            r.put(129, 24, zone::text(line.domi, 24));
            r.put(153, 32, zone::text(TransferLabel(m_p.modeP, m_p.remittanceDate), 32));
        }
        r.put(229, 12, zone::cents(line.amount, 12));
        m_total += line.amount;
        return EncodeOemUpper(r.text());
    }

    QByteArray total() override
    {
        FixedRecord r = common("09");
        r.put(9, 2, m_operation);
        r.put(11, 6, zone::ddmmyy(m_p.settlementDate));
        r.put(229, 12, zone::cents(m_total, 12));
        return EncodeOemUpper(r.text());
    }

private:
    FixedRecord common(const char* code)
    {
        FixedRecord r(240);
        r.put(1, 2, QLatin1String(code));
        r.put(3, 6, QString::number(++m_sequence).rightJustified(6, QLatin1Char('0')));
        r.put(22, 5, QStringLiteral("30001"));
        r.put(27, 5, zone::num(m_p.branchCode, 5));
        r.put(32, 4, m_remitter);
        r.put(36, 7, m_remitterAccount);
        r.put(43, 24, zone::text(m_p.companyName, 24));
        return r;
    }

    BankFileParameters m_p;
    bool m_bills;
    QString m_operation, m_remitter, m_remitterAccount;
    int m_sequence = 0;
};

} // namespace

namespace zone {

QString text(const QString& value, int n)
{
    return withoutCapitalAccents(singleWidth(value).trimmed()).leftJustified(n, QLatin1Char(' '), true);
}

QString num(const QString& value, int n)
{
    const QString v = singleWidth(value).trimmed();
    if (v.size() >= n)
        return v.right(n);
    return v.rightJustified(n, QLatin1Char('0'));
}

QString numLeft(const QString& value, int n)
{
    const QString v = singleWidth(value).trimmed();
    if (v.size() > n)
        throw BankFileError("value longer than its zone");
    return v.leftJustified(n, QLatin1Char('0'));
}

QString cents(vb::Currency amount, int n)
{
    if (amount.isNegative())
        throw BankFileError("negative amount");
    // Ten-thousandths to cents, half a cent up.
    const int64_t c = (amount.raw() + 50) / 100;
    const QString digits = QString::number(c);
    if (digits.size() > n)
        throw BankFileError("amount too large for its zone");
    return digits.rightJustified(n, QLatin1Char('0'));
}

QString ddmmyy(vb::Date date)
{
    return twoDigits(vb::Day(date)) + twoDigits(vb::Month(date)) + twoDigits(vb::Year(date) % 100);
}

QString ddmmyy(const std::optional<vb::Date>& date)
{
    return date ? ddmmyy(*date) : QStringLiteral("      ");
}

} // namespace zone

void FixedRecord::put(int pos, int len, const QString& value)
{
    if (pos < 1 || len <= 0 || pos > m_text.size())
        return;
    len = std::min<int>(len, int(m_text.size()) - pos + 1);
    const QString v = value.left(len);
    m_text.replace(pos - 1, v.size(), v);
}

QByteArray EncodeWindows(const QString& record)
{
    return encodeKeepingWidth(record, &win::toCp1252);
}

QByteArray EncodeOemUpper(const QString& record)
{
    QString upper = record;
    for (QChar& c : upper) {
        const QString u = QString(c).toUpper();
        if (u.size() == 1)
            c = u.at(0);
    }
    return encodeKeepingWidth(upper, &win::toCp850);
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
    const QString date = twoDigits(vb::Day(remittanceDate)) + QLatin1Char('/') + twoDigits(vb::Month(remittanceDate))
        + QLatin1Char('/') + QString::number(vb::Year(remittanceDate));
    return (modeP == QLatin1String("P") ? QStringLiteral("Prélèvement remis le ") : QStringLiteral("Virement remis le "))
        + date;
}

} // namespace fo::remittance
