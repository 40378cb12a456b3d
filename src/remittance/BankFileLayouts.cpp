// The four bank file layouts, record by record.
#include "remittance/BankFileLayouts.h"

#include "platform/vb/DateTime.h"

#include <array>

namespace fo::remittance {

namespace {

// Day, month and year of the dates of a file, worked out once each: a remittance's few dates
// each keep a slot, found without a search.
class DateTexts {
public:
    // "ddmmyy", six digits the same in every code page.
    [[gnu::always_inline]] const char* ddmmyy(vb::Date date)
    {
        // Keyed by the serial as stored: a time of day only costs a slot of its own.
        const double key = date.serial();
        // The slot is the whole part of the serial modulo 64: serial 45000.5 gives 45000 % 64 = 8.
        // Dates 64 days apart share a slot and push each other out, to be worked out again when
        // they return.
        Slot& s = m_slots[static_cast<unsigned long long>(static_cast<long long>(key)) % m_slots.size()];
        // A slot is recomputed when it is empty or holds another serial; a date met again reads
        // the digits already there.
        if (!s.used || s.key != key) {
            // Year modulo 100 keeps two digits: 5 March 2024 gives d 5, m 3, y 24, written
            // "050324".
            const int d = vb::Day(date), m = vb::Month(date), y = vb::Year(date) % 100;
            s.text[0] = char('0' + d / 10);
            s.text[1] = char('0' + d % 10);
            s.text[2] = char('0' + m / 10);
            s.text[3] = char('0' + m % 10);
            s.text[4] = char('0' + y / 10);
            s.text[5] = char('0' + y % 10);
            s.key = key;
            s.used = true;
        }
        // Six characters with no terminator, pointing into the slot: a later date landing in the
        // same slot overwrites them, so callers copy them at once with a length of 6.
        return s.text.data();
    }
    [[gnu::always_inline]] const char* ddmmyy(const std::optional<vb::Date>& date)
    {
        // A missing date fills its zone with six blanks.
        return date ? ddmmyy(*date) : "      ";
    }

private:
    struct Slot {
        double key = 0;
        bool used = false;
        std::array<char, 6> text {};
    };
    std::array<Slot, 64> m_slots {};
};

// "ddmm" and the last digit of the year.
QString ddmmy(vb::Date date)
{
    // 15 March 2024 gives "1503" and "4", that is "15034".
    return zone::ddmmyy(date).left(4) + QString::number(vb::Year(date) % 10);
}

// The acceptance's digit, a byte the same in every code page.
[[gnu::always_inline]] inline const char* acceptance(QStringView acp)
{
    // Nearly always one letter: Qt's trimming only for the rest.
    const QStringView a = acp.size() == 1 ? acp : acp.trimmed();
    // No other character folds to these three letters.
    if (a.size() == 1) {
        // "N" gives 0, "O" gives 1 and "B" gives 2, in either case; an empty value, any other
        // letter or more than one character after trimming gives a blank.
        switch (a.front().unicode()) {
        case u'N':
        case u'n':
            return "0";
        case u'O':
        case u'o':
            return "1";
        case u'B':
        case u'b':
            return "2";
        }
    }
    return " ";
}

// The RIB's characters from..from+len-1 (1-based) that it holds, in line: from 1 to 11, len 5 or 11.
[[gnu::always_inline]] inline QStringView ribPart(const QString& rib, int from, int len)
{
    // from is 1-based. With a 23-character RIB, ribPart(rib, 11, 11) starts at index 10 and takes
    // characters 11 to 21, the account.
    const qsizetype at = from - 1;
    // A RIB too short to reach the part gives an empty view.
    if (at >= rib.size())
        return {};
    // A RIB ending inside the part gives only the characters it has.
    return QStringView(rib.constData() + at, std::min<qsizetype>(len, rib.size() - at));
}

// A remittance's record numbers as their digits, the next one found by a carry, not by division.
class RecordNumbers {
public:
    // The digits start as all zeros, so the first call to next() returns 00…01.
    explicit RecordNumbers(int width) : m_width(width) { m_text.fill('0'); }
    // The next number's width digits; BankFileError when it needs more.
    const char* next()
    {
        // m_limit[width] is 10 to the power width: with width 6 the 999999th call still passes and
        // the 1000000th throws, since its number needs seven digits.
        if (++m_count >= m_limit[m_width]) [[unlikely]]
            record_detail::throwTooManyDigits(m_width);
        // The carry runs from the last digit: trailing 9s become 0 and the first other digit goes
        // up by one, so "00000099" becomes "00000100".
        for (int i = m_width - 1; i >= 0; --i) {
            if (m_text[size_t(i)] != '9') {
                ++m_text[size_t(i)];
                break;
            }
            m_text[size_t(i)] = '0';
        }
        // Exactly width characters with no terminator; the next call changes them.
        return m_text.data();
    }

private:
    // Indexed by width, so width must be 0 to 8; 8 is also the size of m_text.
    static constexpr qint64 m_limit[] = { 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000 };
    int m_width;
    qint64 m_count = 0;
    std::array<char, 8> m_text;
};

// CFONB 160, bills: Windows characters as typed.
class CfonbBillLayout final : public BankFileLayout {
public:
    explicit CfonbBillLayout(const BankFileParameters& p)
        : m_p(p), m_tables(record_detail::pageTables(RecordCodePage::Windows))
    {
    }
    int recordLength() const override { return 160; }
    QString fileName() const override { return QStringLiteral("LCR.BNQ"); }

    void appendHeader(QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        // Header code 03: header, details and total each take the next 8-digit number, the header
        // 00000001.
        start(r, "03");
        r.text(13, 6, m_p.issuer);
        r.bytes(25, 6, m_dates.ddmmyy(m_p.remittanceDate));
        r.text(31, 24, m_p.companyName);
        r.text(55, 24, m_p.domiciliation);
        // The sub-kind digit from typeRem, or a blank.
        r.put(79, 1, kindDigit());
        r.put(81, 1, QStringView(m_p.currency).trimmed());
        r.num(82, 5, m_p.bankCode);
        r.num(87, 5, m_p.branchCode);
        InZone(u"compte de la banque de remise", [&] { r.numLeft(92, 11, m_p.account); });
        r.appendTo(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        start(r, "06");
        r.num(21, 10, line.ref);
        r.text(31, 24, line.nom);
        r.text(55, 24, line.domi);
        r.bytes(79, 1, acceptance(line.acp));
        r.num(82, 5, ribPart(line.rib, 1, 5));
        r.num(87, 5, ribPart(line.rib, 6, 5));
        InZone(u"compte du R.I.B.", [&] { r.numLeft(92, 11, ribPart(line.rib, 11, 11)); });
        // The amount written and the amount added to m_total are this one rounded value, so the
        // total record equals the sum of the details.
        const vb::Currency amount = inCents(line.amount);
        InZone(u"montant", [&] { r.cents(103, 12, amount); });
        // The due date is never earlier than the remittance date: due 10 January, remitted 15
        // January, writes 150124.
        const vb::Date due = line.dateE && *line.dateE >= m_p.remittanceDate ? *line.dateE : m_p.remittanceDate;
        r.bytes(119, 6, m_dates.ddmmyy(due));
        // A line without dateR gets six blanks here.
        r.bytes(125, 6, m_dates.ddmmyy(line.dateR));
        r.num(151, 10, line.refDoc);
        m_total += amount;
        r.appendTo(out);
    }

    void appendTotal(QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        start(r, "08");
        // The total sits where the details' amounts do, at 103 over 12 digits.
        InZone(u"total", [&] { r.cents(103, 12, m_total); });
        r.appendTo(out);
    }

private:
    // Every record of this layout opens with its code, "60" and its sequence number, in the order
    // the records are appended.
    [[gnu::always_inline]] void start(BankRecord& r, const char* code)
    {
        r.bytes(1, 2, code);
        r.bytes(3, 2, "60");
        r.bytes(5, 8, m_sequence.next());
    }
    QString kindDigit() const
    {
        static const QString kinds = QStringLiteral("EVFCD");
        // Only the first character counts, in either case: "f" is found at index 2 and gives "3";
        // an empty or unknown sub-kind gives a blank.
        const qsizetype k = m_p.typeRem.isEmpty() ? -1 : kinds.indexOf(m_p.typeRem.at(0).toUpper());
        return k < 0 ? QStringLiteral(" ") : QString::number(k + 1);
    }

    BankFileParameters m_p;
    record_detail::PageTables m_tables;
    DateTexts m_dates;
    RecordNumbers m_sequence { 8 };
};

// CFONB 160, transfers and direct debits: upper case, OEM characters.
class CfonbTransferLayout final : public BankFileLayout {
public:
    explicit CfonbTransferLayout(const BankFileParameters& p)
        : m_p(p), m_tables(record_detail::pageTables(RecordCodePage::OemUpper))
    {
        // Direct debits take operation 08, dated the later of the remittance date and the end of
        // the due-date range.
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
        // The label is the same on every detail, so it is made once here.
        m_label = TransferLabel(p.modeP, p.remittanceDate);
    }
    int recordLength() const override { return 160; }
    QString fileName() const override
    {
        return m_p.modeP == QLatin1String("P") ? QStringLiteral("PRELEVEMENT.BNQ") : QStringLiteral("VIREMENT.BNQ");
    }

    void appendHeader(QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        r.bytes(1, 2, "03");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        r.put(26, 5, m_date);
        r.text(31, 17, m_p.companyName);
        InZone(u"référence", [&] { r.put(48, 7, zone::numLeft(m_p.reference, 9)); });
        // A longer currency code runs over the blanks that follow it, never over the branch.
        r.put(81, 6, QStringView(m_p.currency).trimmed());
        r.num(87, 5, m_p.branchCode);
        InZone(u"compte de la banque de remise", [&] { r.numLeft(92, 11, m_p.account); });
        r.num(150, 5, m_p.bankCode);
        r.appendTo(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        r.bytes(1, 2, "06");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        // Here the drawee reference takes 12 digits, against 10 in the bill layout.
        r.num(19, 12, line.ref);
        r.text(31, 24, line.nom);
        r.text(55, 24, line.domi);
        // In this layout the RIB's branch and account come first and its bank code is written at
        // 150.
        r.num(87, 5, ribPart(line.rib, 6, 5));
        r.num(92, 11, ribPart(line.rib, 11, 11));
        InZone(u"montant", [&] { r.cents(103, 16, inCents(line.amount)); });
        r.text(119, 31, m_label);
        r.num(150, 5, ribPart(line.rib, 1, 5));
        m_total += inCents(line.amount);
        r.appendTo(out);
    }

    void appendTotal(QByteArray& out) override
    {
        BankRecord r(160, m_tables);
        r.bytes(1, 2, "08");
        r.put(3, 2, m_operation);
        r.text(13, 6, m_p.issuer);
        InZone(u"total", [&] { r.cents(103, 16, m_total); });
        r.appendTo(out);
    }

private:
    BankFileParameters m_p;
    record_detail::PageTables m_tables;
    QString m_operation, m_date, m_label;
};

// Banque de France 240: bills ("60"), transfers ("20"), direct debits ("80").
class BdfLayout final : public BankFileLayout {
public:
    BdfLayout(const BankFileParameters& p, bool bills)
        : m_p(p), m_bills(bills), m_tables(record_detail::pageTables(RecordCodePage::OemUpper))
    {
        // The operation code goes in details and the total, never in the header.
        m_operation = bills ? QStringLiteral("60")
                            : (p.modeP == QLatin1String("P") ? QStringLiteral("80") : QStringLiteral("20"));
        // The first 4 characters give the remitter and the last 7, padded to 7 digits, the
        // account: "12340012345" gives "1234" and "0012345". A code shorter than 11 characters
        // lets the two parts share characters.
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
        BankRecord r = common("01");
        r.bytes(11, 6, m_dates.ddmmyy(m_p.remittanceDate));
        r.put(17, 1, QStringView(m_p.currency).trimmed());
        r.appendTo(out);
    }

    void appendDetail(const RemittanceLine& line, QByteArray& out) override
    {
        BankRecord r = common("04");
        r.put(9, 2, m_operation);
        // Details and the total carry the settlement date; only the header carries the remittance
        // date.
        r.bytes(11, 6, m_dates.ddmmyy(m_p.settlementDate));
        r.put(17, 1, QStringView(m_p.currency).trimmed());
        r.num(78, 5, ribPart(line.rib, 1, 5));
        r.num(83, 5, ribPart(line.rib, 6, 5));
        r.num(88, 11, ribPart(line.rib, 11, 11));
        r.text(99, 24, line.nom);
        // Bills carry the due date twice, at 67 and 155, with the drawee's reference and the issue
        // date; transfers carry the issuer and the label instead.
        if (m_bills) {
            r.bytes(67, 6, m_dates.ddmmyy(line.dateE));
            r.text(131, 24, line.domi);
            r.bytes(155, 6, m_dates.ddmmyy(line.dateE));
            r.bytes(161, 1, "3");
            r.bytes(162, 1, acceptance(line.acp));
            r.num(173, 10, line.ref);
            r.bytes(183, 6, m_dates.ddmmyy(line.dateR));
        } else {
            r.text(67, 6, m_p.issuer);
            r.text(129, 24, line.domi);
            r.text(153, 32, m_label);
        }
        // The amount ends at 240, the record's last position.
        InZone(u"montant", [&] { r.cents(229, 12, inCents(line.amount)); });
        m_total += inCents(line.amount);
        r.appendTo(out);
    }

    void appendTotal(QByteArray& out) override
    {
        BankRecord r = common("09");
        r.put(9, 2, m_operation);
        r.bytes(11, 6, m_dates.ddmmyy(m_p.settlementDate));
        InZone(u"total", [&] { r.cents(229, 12, m_total); });
        r.appendTo(out);
    }

private:
    // The zones every record shares; each call takes the next 6-digit sequence number, so records
    // must be built in file order.
    BankRecord common(const char* code)
    {
        BankRecord r(240, m_tables);
        r.bytes(1, 2, code);
        r.bytes(3, 6, m_sequence.next());
        r.bytes(22, 5, "30001");
        r.num(27, 5, m_p.branchCode);
        r.put(32, 4, m_remitter);
        r.put(36, 7, m_remitterAccount);
        r.text(43, 24, m_p.companyName);
        return r;
    }

    BankFileParameters m_p;
    bool m_bills;
    record_detail::PageTables m_tables;
    QString m_operation, m_remitter, m_remitterAccount, m_label;
    DateTexts m_dates;
    RecordNumbers m_sequence { 6 };
};

} // namespace

// Each of these three wrappers returns its record in a new array, while the append methods add to
// a buffer the caller keeps.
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

// ("V" or "P", true) gives BdfTransfers, ("L", true) BdfBills, ("V" or "P", false) CfonbTransfers,
// "L" or "R" CfonbBills, anything else None.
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
    // "R" has no Banque de France layout, so it reaches this test, and gives CFONB bills, even
    // when banqueDeFrance is true.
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
    // None returns nullptr.
    return nullptr;
}

QString TransferLabel(const QString& modeP, vb::Date remittanceDate)
{
    const QString d = zone::ddmmyy(remittanceDate);
    // The year is written in full here, unlike in the file's date zones: 5 March 2024 gives
    // "05/03/2024".
    const QString date = d.left(2) + QLatin1Char('/') + d.mid(2, 2) + QLatin1Char('/') + QString::number(vb::Year(remittanceDate));
    return (modeP == QLatin1String("P") ? QStringLiteral("Prélèvement remis le ") : QStringLiteral("Virement remis le "))
        + date;
}

} // namespace fo::remittance
