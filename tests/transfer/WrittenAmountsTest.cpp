// Amounts with more than two decimals: every piece balances as the file writes it, the company is
// transferred, and each third party's lines say what its payments were.
#include "transfer/TransferWriter.h"

#include "TransferFixture.h"
#include "transfer/TransferFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;
using fotest::money;
using fotest::PaymentRow;
using Amount = fo::vb::Currency;

namespace {

struct Record {
    QString account;
    Amount amount; // debit positive
};

// Lists the ECR*.DAT files in name order and cuts each into records of DatRecordLength bytes; a
// trailing partial record is ignored and a file that cannot be opened is skipped. The folder is
// joined to each name as it stands, so it must end with a separator.
std::vector<Record> readDatFiles(const QString& folder)
{
    std::vector<Record> out;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("ECR*.DAT") }, QDir::Files, QDir::Name)) {
        QFile f(folder + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        for (qsizetype at = 0; at + DatRecordLength <= bytes.size(); at += DatRecordLength) {
            const QByteArray r = bytes.mid(at, DatRecordLength);
            // Reads the 20-byte amount field at the given offset; a blank field counts as zero.
            auto amount = [&](int offset) {
                const QString t = QString::fromLatin1(r.mid(offset, 20)).trimmed();
                return t.isEmpty() ? Amount() : *fo::vb::Currency::parse(t);
            };
            // Takes the account from bytes 8 to 16 and nets the debit field at 83 against the
            // credit field at 103, so a credit of 12,50 with a blank debit reads as -12,50.
            out.push_back({ QString::fromLatin1(r.mid(8, 9)).trimmed(), amount(83) - amount(103) });
        }
    }
    return out;
}

// One scenario: its mode, the three payment amounts, and the net each customer's account must show
// in the written files.
struct Case {
    const char* name;
    const char* mode; // "E" cash merged by day, "C" cheques of one remittance
    const char* amounts[3]; // of C1, C1, C2
    // Signed as Record is, so a customer's payments show as negative.
    const char* c1; // what the file says of each customer, signed
    const char* c2;
    bool waitingJournal = true;
};

TEST(WrittenAmounts, PiecesBalanceAsWrittenAndTheCompanyIsTransferred)
{
    // The expected nets match each payment being rounded to the cent on its own: 10,005 gives
    // 10,01, so C1 nets -20,02 and C2 nets -10,01 less the card's 100; likewise 0,3333 and 0,3334
    // each give 0,33.
    const Case cases[] = {
        { "cash 3 x 10,005", "E", { "10,005", "10,005", "10,005" }, "-20,02", "-110,01" },
        { "cash 0,3333 0,3333 0,3334", "E", { "0,3333", "0,3333", "0,3334" }, "-0,66", "-100,33" },
        { "cheque remittance 3 x 10,005", "C", { "10,005", "10,005", "10,005" }, "-20,02", "-110,01" },
        { "cheque remittance without waiting", "C", { "10,005", "10,005", "10,005" }, "-20,02", "-110,01", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        fotest::TransferDatabase data { dir.path() };
        data.companyPreferences();
        // Only the last case clears waitingJournal, so only it runs without the JATTCH preference.
        if (!c.waitingJournal)
            data.prefs.remove(QStringLiteral("JATTCH"));
        int n = 0;
        // n is bumped before use, so the references run FA1 to FA3, and the first two payments go
        // to C1.
        for (const char* amount : c.amounts) {
            PaymentRow p;
            p.code = n < 2 ? QStringLiteral("C1") : QStringLiteral("C2");
            p.modeP = QString::fromLatin1(c.mode);
            p.amount = money(amount);
            p.refdoc = QStringLiteral("FA%1").arg(++n);
            // Cash payments go to journal CA; cheques get numbers 1001 to 1003 and all join
            // remittance 1.
            if (p.modeP == QLatin1String("E")) {
                p.journal = QStringLiteral("CA");
            } else {
                p.cheque = QStringLiteral("100%1").arg(n);
                p.numRemise = 1;
            }
            data.addPayment(p);
        }
        // Only cheque cases get a remittance row, with its total at bank journal BQC on day 12.
        if (QLatin1String(c.mode) == QLatin1String("C"))
            data.addRemittance(1, "C", day(12), "30,015", "BQC"); // the unrounded sum
        // Nothing to do with the odd amounts: transferred all the same.
        PaymentRow card;
        card.code = QStringLiteral("C2");
        card.modeP = QStringLiteral("B");
        card.amount = money("100");
        card.refdoc = QStringLiteral("FA9");
        data.addPayment(card);

        // Prepares the entries for the whole month, days 1 to 31, which covers the remittance's
        // day 12.
        const TransferEnvironment env = data.environment();
        const TransferParameters parameters = ReadTransferParameters(env);
        TransferCriteria criteria;
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
        const PreparationResult prepared = PrepareAccountingEntries(env, parameters, criteria);
        // The lines hold what the file writes, to the cent, and their pieces balance on it.
        for (const EntryLine& l : prepared.lines)
            EXPECT_TRUE(l.debitDev == AmountAsWritten(l.debitDev) && l.creditDev == AmountAsWritten(l.creditDev))
                << l.libmanu.toStdString();
        EXPECT_TRUE(UnbalancedPieces(prepared.lines).empty());
        const TransferOutcome outcome = WriteTransferFiles(env, parameters, prepared, true);
        ASSERT_EQ(outcome.error, 0) << outcome.text.toStdString();
        EXPECT_TRUE(data.messages.isEmpty()) << data.messages.join(QLatin1Char('\n')).toStdString();
        // Each payment and the remittance must be marked as transferred, even those with sub-cent
        // amounts.
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert = 0")), 0);
        EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Remise WHERE FlTransfert = 0")), 0);

        const std::vector<Record> records = readDatFiles(data.folder);
        ASSERT_FALSE(records.empty());
        std::map<QString, Amount> byAccount;
        Amount all;
        for (const Record& record : records) {
            all += record.amount;
            byAccount[record.account] += record.amount;
        }
        // Every record in the files together nets to zero.
        EXPECT_EQ(all, Amount());
        EXPECT_EQ(byAccount[QStringLiteral("411000001")], money(c.c1));
        EXPECT_EQ(byAccount[QStringLiteral("411000002")], money(c.c2));
        // Fails if any account starting with 6 or 7 appears.
        for (const auto& [account, amount] : byAccount)
            EXPECT_FALSE(account.startsWith(QLatin1Char('6')) || account.startsWith(QLatin1Char('7')))
                << "no settlement difference for a rounding: " << account.toStdString() << " " << amount.toFixed(2).toStdString();
    }
}

// Builds one entry line for the second test, referenced FA<id>, optionally flagged as a remittance
// line.
EntryLine line(qint32 piece, qint32 id, const char* debit, const char* credit, bool remittance = false)
{
    EntryLine l;
    l.piece = piece;
    l.idRgl = id;
    l.flRemise = remittance;
    l.reference = QStringLiteral("FA%1").arg(id);
    l.debitDev = money(debit);
    l.creditDev = money(credit);
    return l;
}

// A piece that cannot balance stops its own payment or remittance, named so that the user finds
// it, and nothing else.
TEST(WrittenAmounts, APieceThatCannotBalanceStopsOnlyItsPaymentOrRemittance)
{
    // Piece 3 is off by 2 - 2,01 = -0,01, so payment 11 loses both its pieces 2 and 3. Piece 4
    // holds payment 12's credit of 7 and remittance 7's debit of 7,02, a gap of 0,02, so both are
    // named. Pieces 1 and 5 stay.
    PreparationResult r;
    r.lines = {
        line(1, 10, "5", "0"), line(1, 10, "0", "5"), // balanced
        line(2, 11, "3", "0"), line(2, 11, "0", "3"), // balanced, but its payment's other piece is not
        line(3, 11, "2", "0"), line(3, 11, "0", "2,01"),
        line(4, 12, "0", "7"), line(4, 7, "7,02", "0", true), // a remittance total and its cheque
        line(5, 13, "1", "0"), line(5, 13, "0", "1"),
    };
    r.totalledPayments = { 12, 14, 13 };
    r.remittancesToMark = { 7, 8 };
    r.annexMarks = { { 11, true }, { 13, false } };
    // The map pairs payment 14 with remittance 7 and payment 13 with remittance 8, so setting
    // aside remittance 7 also drops 14 from the totalled payments while 13 stays with remittance
    // 8.
    const QStringList messages = SetAsideUnbalancedPieces(r, { { 14, 7 }, { 13, 8 } });
    EXPECT_EQ(messages,
        QStringList({ QStringLiteral("!#Le règlement n° 11 (réf. FA11) n'est pas transféré : ses écritures ne sont pas "
                                     "équilibrées (écart -0,01).@Le reste est transféré."),
            QStringLiteral("!#Le règlement n° 12 (réf. FA12) n'est pas transféré : ses écritures ne sont pas "
                           "équilibrées (écart 0,02).@Le reste est transféré."),
            QStringLiteral("!#La remise n° 7 n'est pas transférée : ses écritures ne sont pas équilibrées (écart 0,02).@Le "
                           "reste est transféré.") }));
    std::vector<qint32> pieces;
    for (const EntryLine& l : r.lines)
        pieces.push_back(l.piece);
    EXPECT_EQ(pieces, (std::vector<qint32> { 1, 1, 5, 5 }));
    EXPECT_EQ(r.totalledPayments, std::vector<qint32> { 13 }) << "14 went with its remittance's total";
    EXPECT_EQ(r.remittancesToMark, std::vector<qint32> { 8 });
    // Payment 11's annex mark goes with its pieces; payment 13's stays.
    EXPECT_EQ(r.annexMarks.count(11), 0u);
    EXPECT_EQ(r.annexMarks.count(13), 1u);

    // A fully balanced set yields no message and keeps every line.
    PreparationResult whole;
    whole.lines = { line(1, 10, "5", "0"), line(1, 10, "0", "5") };
    EXPECT_TRUE(SetAsideUnbalancedPieces(whole, {}).isEmpty());
    EXPECT_EQ(whole.lines.size(), 2u);
}

} // namespace
