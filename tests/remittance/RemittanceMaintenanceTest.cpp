// Cancelling a remittance, recording a cash remittance and the notes and coins they count.
#include "RemittanceFixture.h"
#include "remittance/CashRemittance.h"
#include "remittance/RemittanceCancellation.h"
#include "remittance/RemittanceRun.h"
#include "remittance/RemittanceSelection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::remittance;
using fo::vb::Currency;
using fo::vb::DateSerial;

namespace {

using fotest::money;

// Each test gets its own temporary folder holding a new remittance database. The cancellation and
// cash-remittance helpers write into logged, one "option: detail" entry per logAction call, so a
// test can check what a successful change logged and that a refused or failed one logged nothing.
class RemittanceMaintenanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Created in SetUp, once dir exists, so the database lives inside the temporary folder. It is
    // declared after dir, so it is destroyed first and the folder is removed only after the
    // database is gone.
    std::unique_ptr<fotest::RemittanceDatabase> data;
    QStringList logged;

    void SetUp() override { data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true); }

    // Remits the payments as number n (no file).
    void remit(qint32 n, const std::vector<qint32>& payments, const char* mode = "C")
    {
        // The kind "H", bank BQ1, currency E and a date after the cheques' date are fixed. Only
        // the number, the payments and the mode vary between tests.
        RemittanceRequest r;
        r.proposedNumber = n;
        r.modeP = QLatin1String(mode);
        r.typeRem = QStringLiteral("H");
        r.bank = QStringLiteral("BQ1");
        r.currency = QStringLiteral("E");
        r.remittanceDate = DateSerial(2026, 3, 13);
        // Each line's amount is read back from the payment's MontantDev, so the remittance total
        // is the sum of the payments. For example, cheques of 100 and 50 give the 150 that the
        // cancellation log later reports.
        for (qint32 p : payments) {
            RemittanceLine l;
            l.numRgl = p;
            l.acp = QStringLiteral("O");
            l.amount = data->field(p, "MontantDev").toCurrency();
            r.lines.push_back(l);
        }
        // ASSERT inside a void helper only returns from the helper, so a refused remittance is
        // reported here while the calling test carries on.
        ASSERT_TRUE(RunRemittance(r).done);
    }
    // Runs the production SelectionSql with the same kind, bank and currency as remit. The date is
    // later than every cheque's date, so any payment that is free is listed. NumRgl values are
    // returned in recordset order, and the tests compare them against an ordered vector.
    std::vector<qint32> selectable(const char* mode = "C")
    {
        SelectionCriteria c;
        c.typeModeP = QLatin1String(mode);
        c.typeRem = QStringLiteral("H");
        c.bank = QStringLiteral("BQ1");
        c.currency = QStringLiteral("E");
        c.remittanceDate = DateSerial(2026, 6, 30);
        std::vector<qint32> out;
        auto rs = data->db->OpenRecordset(SelectionSql(c), fo::dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out.push_back(rs->value(QStringLiteral("NumRgl")).toLong());
        return out;
    }
    // Builds a cancellation of remittance n whose logAction appends to logged. Every test that
    // cancels through this helper can then count the log entries.
    CancellationRequest cancellation(qint32 n)
    {
        CancellationRequest r;
        r.number = n;
        r.logAction = [this](const QString& option, const QString& detail) { logged << option + ": " + detail; };
        return r;
    }
    // A cheque (mode "C") dated before every remittance date used in these tests. It is worth 100
    // unless another amount is given.
    fotest::Payment cheque(const char* amount = "100") const
    {
        fotest::Payment p;
        p.modeP = "C";
        p.amount = amount;
        p.dateE = DateSerial(2026, 3, 1);
        return p;
    }
};

TEST_F(RemittanceMaintenanceTest, CancellationFreesEveryPaymentForTheNextSelection)
{
    const qint32 a = data->addPayment(cheque("100"));
    const qint32 b = data->addPayment(cheque("50"));
    data->db->Execute("UPDATE Reglement SET Hsplace = 'H'");
    // Both cheques must be selectable before the remittance. The later check that they are
    // selectable again then proves the cancellation released them, and rules out a selection that
    // is empty for some other reason.
    ASSERT_EQ(selectable(), (std::vector<qint32> { a, b }));
    remit(4, { a, b });
    ASSERT_TRUE(selectable().empty());
    ASSERT_EQ(data->field(a, "TypeRemise").toString(), "H");

    const CancellationOutcome out = CancelRemittance(cancellation(4));
    EXPECT_TRUE(out.done);
    // freed counts the payments whose remittance number was reset: here both a and b.
    EXPECT_EQ(out.freed, 2);
    EXPECT_EQ(out.message, "!#Remise N°4 annulée.");
    // Cancelling clears NumRemise and Accept on each payment, but leaves the TypeRemise and
    // Journal that the remittance wrote.
    for (qint32 p : { a, b }) {
        EXPECT_EQ(data->field(p, "NumRemise").toLong(), 0);
        EXPECT_EQ(data->field(p, "Accept").toString(), "");
        EXPECT_EQ(data->field(p, "TypeRemise").toString(), "H") << "the kind the remittance gave stays";
        EXPECT_EQ(data->field(p, "Journal").toString(), "BQ1") << "the bank the remittance gave stays";
    }
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
    EXPECT_EQ(selectable(), (std::vector<qint32> { a, b }));
    ASSERT_EQ(logged.size(), 1);
    // The log names remittance 4 with mode C and the total 150, which is 100 + 50.
    EXPECT_TRUE(logged[0].startsWith("Suppression Remise: Remise N° 4 ( C-150")) << logged[0].toStdString();
}

TEST_F(RemittanceMaintenanceTest, ACancellationThatFailsHalfWayChangesNothing)
{
    const qint32 a = data->addPayment(cheque());
    const qint32 b = data->addPayment(cheque());
    remit(4, { a, b });
    CancellationRequest r = cancellation(4);
    int freed = 0;
    // The hook throws while the second payment is being freed, after the first one has already
    // been freed.
    r.paymentFreed = [&](qint32) {
        if (++freed == 2)
            throw fo::vb::RuntimeError(3022, QStringLiteral("injected"));
    };
    const CancellationOutcome out = CancelRemittance(r);
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.message.contains("est incomplète")) << out.message.toStdString();
    // Payment a still carries number 4 even though it was freed before the throw. This shows the
    // whole cancellation is undone, not merely stopped partway.
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 4);
    EXPECT_EQ(data->field(b, "NumRemise").toLong(), 4);
    EXPECT_EQ(data->field(a, "TypeRemise").toString(), "H");
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise WHERE Numero = 4"), 1);
    EXPECT_TRUE(logged.isEmpty()) << "nothing logged for a change that did not happen";
}

TEST_F(RemittanceMaintenanceTest, CancellationsRefused)
{
    const qint32 a = data->addPayment(cheque());
    remit(4, { a });
    // With FlTransfert set to -1 the remittance is reported as transferred to accounting. It is
    // refused and its payment keeps number 4.
    data->db->Execute("UPDATE Remise SET FlTransfert = -1 WHERE Numero = 4");
    CancellationOutcome out = CancelRemittance(cancellation(4));
    EXPECT_FALSE(out.done);
    EXPECT_EQ(out.message, "!#La remise 4 a été transférée en comptabilité.@Elle ne peut être annulée.");
    EXPECT_EQ(data->field(a, "NumRemise").toLong(), 4);

    // The cash remittance needs bank journal BQ1 and a journal CA1 created with the extra true
    // flag. Later tests show that flag makes CA1 a cash desk.
    fotest::addBankJournal(*data->db);
    fotest::addBankJournal(*data->db, "CA1", true);
    CashRemittanceRequest cash;
    cash.proposedNumber = 9;
    cash.bank = "BQ1";
    cash.cashJournal = "CA1";
    cash.amount = money("20");
    cash.date = DateSerial(2026, 3, 13);
    ASSERT_TRUE(RecordCashRemittance(cash).done);
    // A cash remittance can be neither cancelled nor reprinted. An unknown number and number 0
    // each get their own message. An empty ReprintRefusal, as for remittance 4, means the reprint
    // is allowed.
    EXPECT_EQ(CancelRemittance(cancellation(9)).message,
        "!#La remise 9 est une remise d'espèces.@Ce type de remise ne peut être annulée.");
    EXPECT_EQ(CancelRemittance(cancellation(77)).message, "!#La remise 77 n'existe pas.");
    EXPECT_EQ(CancelRemittance(cancellation(0)).message, "!#Vous devez saisir le numéro de la remise à annuler");
    EXPECT_EQ(ReprintRefusal(*data->db, 9), "!#La remise 9 est une remise d'espèces.@Ce type de remise ne peut être réédité.");
    EXPECT_EQ(ReprintRefusal(*data->db, 4), "");
    // None of the four refusals reaches logAction.
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(RemittanceMaintenanceTest, ARemittanceWhosePaymentsWereDeletedIsStillCancelled)
{
    const qint32 a = data->addPayment(cheque());
    remit(4, { a });
    // Deleting the payment leaves the Remise row with no payment pointing at it.
    data->db->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = %1").arg(a));
    const CancellationOutcome out = CancelRemittance(cancellation(4));
    // The remittance row is still removed and the cancellation is still logged, with zero payments
    // freed.
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.freed, 0);
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
    EXPECT_EQ(logged.size(), 1);
}

TEST(RemittanceReprint, ReportTypesAndTitlesByMode)
{
    // Reports and titles are chosen by mode letter: R and C get different reports, and B gets the
    // bank-card title.
    EXPECT_EQ(ReprintReportType("R"), "REMIL");
    EXPECT_EQ(ReprintReportType("C"), "REMIC");
    EXPECT_EQ(ReprintTitle("R"), "Remise de L.C.R.");
    EXPECT_EQ(ReprintTitle("B"), "Remise règlements effectués par Cartes bancaires");
    // The date label depends on the second argument: E and V give the discount date and C gives
    // the remittance date, whatever the first letter is.
    EXPECT_EQ(ReprintDateLabel("L", "E"), "Date d'escompte:");
    EXPECT_EQ(ReprintDateLabel("T", "V"), "Date d'escompte:");
    EXPECT_EQ(ReprintDateLabel("L", "C"), "Date de remise:");
}

TEST_F(RemittanceMaintenanceTest, DenominationsAreSavedForAllCodesOfTheCurrency)
{
    Denominations lines = LoadDenominations(*data->db, false);
    EXPECT_EQ(lines[0].code, 25);
    EXPECT_EQ(lines[23].code, 48);
    EXPECT_FALSE(lines[0].used());
    lines[0].label = "Billet de 500";
    lines[0].value = money("500");
    lines[12].label = "Pièce de 2";
    lines[12].value = money("2");
    // A label made only of a space counts as no label, so the value typed with it is dropped.
    lines[13].label = " ";
    lines[13].value = money("1"); // a blank label keeps no value
    ASSERT_TRUE(SaveDenominations(lines, false));
    // All 24 rows are written even though only two lines were filled in, and no row below code 25
    // is touched.
    EXPECT_EQ(data->count("SELECT Count(*) FROM PieceBillet WHERE Code >= 25 AND Code <= 48"), 24);
    EXPECT_EQ(data->count("SELECT Count(*) FROM PieceBillet WHERE Code < 25"), 0);
    const Denominations again = LoadDenominations(*data->db, false);
    EXPECT_EQ(again[0].label, "Billet de 500");
    EXPECT_EQ(again[12].value, money("2"));
    EXPECT_EQ(again[13].value, Currency());

    // A label cleared later: saved with value 0, the line is no longer counted.
    lines[12].label.clear();
    ASSERT_TRUE(SaveDenominations(lines, false));
    const Denominations cleared = LoadDenominations(*data->db, false);
    EXPECT_FALSE(cleared[12].used());
    EXPECT_EQ(cleared[12].value, Currency());
    // Saving the same lines again still leaves 24 rows, so existing codes are overwritten rather
    // than added again.
    EXPECT_EQ(data->count("SELECT Count(*) FROM PieceBillet"), 24);
}

TEST_F(RemittanceMaintenanceTest, TheCashTotalComesFromTheCounts)
{
    Denominations lines;
    lines[0] = { 25, "Billet de 50", money("50") };
    lines[1] = { 26, "", money("20") };
    lines[12] = { 37, "Pièce de 0,05", money("0.05") };
    CashCount count(lines);
    count.setCount(0, 3);
    count.setCount(1, 7); // a line without label counts nothing
    count.setCount(12, 3);
    count.setCount(13, -2);
    EXPECT_EQ(count.count(1), 0);
    EXPECT_EQ(count.lineAmount(12), money("0.15"));
    // Worked totals: the notes come to 3 × 50 = 150 and the coins to 3 × 0.05 = 0.15. The argument
    // is the number of decimals.
    EXPECT_EQ(count.notesTotal(2), money("150"));
    EXPECT_EQ(count.coinsTotal(2), money("0.15"));
    EXPECT_EQ(count.total(2), money("150.15"));
    // 150.15 rounded to one decimal gives 150.2.
    EXPECT_EQ(count.total(1), money("150.2"));
    count.clear();
    // clear resets every count, so the total drops to zero.
    EXPECT_TRUE(count.total(2).isZero());
}

// What the document of a count prints for line k: the note k and the coin k side by side, each
// with its label, count, value and amount only when counted, and the totals whatever the line.
TEST_F(RemittanceMaintenanceTest, TheCashDocumentGivesEachCountedLineAndTheTotals)
{
    Denominations lines;
    lines[0] = { 25, "Billet de 50", money("50") };
    lines[1] = { 26, "Billet de 20", money("20") };
    lines[2] = { 27, "Billet sans valeur", Currency() };
    lines[12] = { 37, "Pièce de 2", money("2") };
    lines[13] = { 38, "Pièce de 0,05", money("0.05") };
    lines[23] = { 48, "Pièce de 1 Cent", money("0.01") };
    CashCount count(lines);
    count.setCount(0, 3);
    count.setCount(2, 4); // a line without value counts nothing
    count.setCount(13, 7);
    count.setCount(23, 1001);
    struct Case {
        int k, item;
        const char* expected; // "" for an empty text, "-" for Empty
    };
    const Case cases[] = {
        { 1, 200, "Billet de 50" }, { 1, 201, "3" }, { 1, 208, "50" }, { 1, 202, "150" },
        { 1, 203, "" }, { 1, 204, "" }, { 1, 209, "" }, { 1, 205, "0" }, // no coin of 2
        { 2, 200, "" }, { 2, 201, "" }, { 2, 208, "" }, { 2, 202, "0" },
        { 2, 203, "Pièce de 0,05" }, { 2, 204, "7" }, { 2, 209, "0,05" }, { 2, 205, "0,35" },
        { 3, 200, "" }, { 3, 201, "" }, { 3, 202, "0" },
        { 12, 203, "Pièce de 1 Cent" }, { 12, 204, "1001" }, { 12, 209, "0,01" }, { 12, 205, "10,01" },
        { 0, 206, "150" }, { 5, 206, "150" }, { 13, 207, "10,36" }, { 1, 207, "10,36" },
        { 0, 200, "-" }, { 13, 203, "-" }, { -1, 202, "-" }, { 1, 199, "-" }, { 1, 210, "-" }, { 1, 32, "-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << ", item " << c.item);
        const fo::vb::Variant v = CashDocumentItem(count, c.k, c.item, 2);
        if (QString(c.expected) == "-")
            EXPECT_TRUE(v.isEmpty());
        else
            EXPECT_EQ(v.toString().toStdString(), c.expected);
    }
    // Amounts come rounded to the company's decimals, the totals as the sum of the lines printed.
    EXPECT_EQ(CashDocumentItem(count, 2, 205, 1).toCurrency(), money("0.4"));
    // With no decimals the coins total of 10.36 comes out as 10.
    EXPECT_EQ(CashDocumentItem(count, 0, 207, 0).toCurrency(), money("10"));
    // Amounts come back as Currency rather than text, so the report gets a number. The string
    // checks above go through toString.
    EXPECT_EQ(CashDocumentItem(count, 1, 202, 2).type(), fo::vb::VarType::Currency);
}

TEST_F(RemittanceMaintenanceTest, ACashRemittanceTakesTheNextNumberWhenItsOwnIsTaken)
{
    fotest::addBankJournal(*data->db);
    fotest::addBankJournal(*data->db, "CA1", true);
    const qint32 a = data->addPayment(cheque());
    // Remittance 5 already exists, so the cash remittance proposed as number 5 has to move on.
    remit(5, { a });
    CashRemittanceRequest r;
    r.proposedNumber = 5;
    r.bank = "BQ1";
    r.cashJournal = "CA1";
    r.currency = "E";
    r.date = DateSerial(2026, 3, 13);
    r.amount = money("150.15");
    r.logAction = [this](const QString& option, const QString& detail) { logged << option + ": " + detail; };
    const CashRemittanceOutcome out = RecordCashRemittance(r);
    ASSERT_TRUE(out.done);
    // The number taken is the next one after the occupied 5.
    EXPECT_EQ(out.number, 6);
    const auto info = FindRemittance(*data->db, 6);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->modeP, "E");
    EXPECT_EQ(info->amount, money("150.15"));
    EXPECT_EQ(info->cashJournal, "CA1");
    EXPECT_EQ(info->bank, "BQ1");
    // A cash remittance records mode E, its cash journal and an empty option, and is not marked as
    // transferred.
    EXPECT_EQ(info->option, "");
    EXPECT_FALSE(info->transferred);
    ASSERT_EQ(logged.size(), 1);
    // The log names the new number 6 and writes the amount with a decimal comma.
    EXPECT_TRUE(logged[0].startsWith("Création Remise: Remise N° 6 ( E-150,15E-")) << logged[0].toStdString();

    // Nothing to remit, nothing recorded.
    r.amount = Currency();
    // A zero amount is refused. The count stays at 2: the cheque remittance 5 and the cash
    // remittance 6.
    EXPECT_FALSE(RecordCashRemittance(r).done);
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 2);
}

// Remitting cash and editing the notes and coins ask for their own rights, whichever window
// reaches them.
TEST_F(RemittanceMaintenanceTest, CashAndCoinLabelsAskTheirOwnRights)
{
    // Every right is granted except the two tested ones, so any refusal here can only come from
    // those two rights.
    fo::business::recordServices().rightGranted = [](int right) {
        return right != CashRemittanceRight && right != CoinLabelRight;
    };
    CashRemittanceRequest r;
    r.proposedNumber = 1;
    r.bank = "BQ1";
    r.cashJournal = "CA1";
    r.currency = "E";
    r.date = DateSerial(2026, 3, 13);
    r.amount = money("50");
    const CashRemittanceOutcome out = RecordCashRemittance(r);
    EXPECT_FALSE(out.done);
    EXPECT_TRUE(out.message.contains("ne@vous est pas autorisé")) << out.message.toStdString();
    Denominations lines = LoadDenominations(*data->db, false);
    lines[0].label = "Billet de 50";
    lines[0].value = money("50");
    QString error;
    EXPECT_FALSE(SaveDenominations(lines, false, &error));
    EXPECT_TRUE(error.contains("pas autorisé")) << error.toStdString();
    // Neither refusal leaves a row behind, in Remise or in PieceBillet.
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
    EXPECT_EQ(data->count("SELECT Count(*) FROM PieceBillet"), 0);
}

// The cash goes out of a cash desk into a bank: a remittance naming a bank as its cash desk, a
// cash desk as its bank or a journal that does not exist (deleted by another station since the
// window checked it) is refused under the lock and records nothing.
TEST_F(RemittanceMaintenanceTest, ACashRemittanceGoesFromACashDeskToABank)
{
    // BQ1 and BQ2 are banks and CA1 is the only cash desk. CA9 and BQ9 do not exist.
    fotest::addBankJournal(*data->db);
    fotest::addBankJournal(*data->db, "BQ2");
    fotest::addBankJournal(*data->db, "CA1", true);
    struct Case {
        const char* bank;
        const char* cash;
        const char* refusal;
    } cases[] = {
        { "BQ1", "BQ2", "Vous avez saisi un code d'une banque. Veuillez saisir le code de la caisse" },
        { "BQ1", "CA9", "La caisse CA9 n'existe pas" },
        { "CA1", "CA1", "Vous avez saisi un code d'une caisse. Veuillez saisir le code de la banque" },
        { "BQ9", "CA1", "La banque BQ9 n'existe pas" },
        { "BQ1", "CA1", nullptr },
    };
    // Each case proposes number 1, and only the last case may record. The empty table after every
    // refusal shows that a refused case never takes the number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cash);
        CashRemittanceRequest r;
        r.proposedNumber = 1;
        r.bank = c.bank;
        r.cashJournal = c.cash;
        r.currency = "E";
        r.date = DateSerial(2026, 3, 13);
        r.amount = money("80.5");
        const CashRemittanceOutcome out = RecordCashRemittance(r);
        EXPECT_EQ(out.done, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_TRUE(out.message.contains(QString::fromUtf8(c.refusal))) << out.message.toStdString();
            EXPECT_EQ(data->count("SELECT Count(*) FROM Remise"), 0);
        }
    }
    // Exactly one remittance is recorded, and it goes from cash desk CA1 into bank BQ1.
    EXPECT_EQ(data->count("SELECT Count(*) FROM Remise WHERE caisse = 'CA1' AND Banque = 'BQ1'"), 1);
}

} // namespace
