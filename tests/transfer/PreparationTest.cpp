// The preparation over a real company database: pieces, accounts, labels, differences and the
// sections of a company that manages remittances.
#include "transfer/EntryPreparation.h"

#include "TransferFixture.h"
#include "support/BetweenRuns.h"
#include "transfer/EntryLabels.h"
#include "transfer/TransferRun.h"
#include "lists/FilterCriteria.h"
#include "platform/dao/TableDef.h"
#include "platform/vb/RuntimeError.h"

#include <QTemporaryDir>
#include <map>
#include <tuple>
#include <set>
#include <vector>
#include <gtest/gtest.h>

using namespace fo::transfer;
using fotest::day;
using fotest::money;
using fotest::PaymentRow;
using fo::vb::Currency;

namespace {

class PreparationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::TransferDatabase data { dir.path() };
    TransferCriteria criteria;

    PreparationTest()
    {
        criteria.dateFrom = fo::vb::Variant(day(1));
        criteria.dateTo = fo::vb::Variant(day(31));
    }

    PreparationResult prepare()
    {
        const TransferEnvironment env = data.environment();
        PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
        EXPECT_TRUE(UnbalancedPieces(r.lines).empty());
        return r;
    }

    static std::vector<const EntryLine*> ofPayment(const PreparationResult& r, qint32 numRgl)
    {
        std::vector<const EntryLine*> out;
        for (const EntryLine& l : r.lines)
            if (!l.flRemise && l.idRgl == numRgl)
                out.push_back(&l);
        return out;
    }

    static PaymentRow receipt(const char* code, const char* mode, const char* amount)
    {
        PaymentRow p;
        p.code = QString::fromLatin1(code);
        p.modeP = QString::fromLatin1(mode);
        p.amount = money(amount);
        p.refdoc = QStringLiteral("FA1");
        return p;
    }
};

TEST_F(PreparationTest, CustomerReceiptFullyMatchedGivesTwoLines)
{
    const qint32 n = data.addPayment(receipt("C1", "V", "100"));
    data.link(n, "100", "100");
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].compte, QStringLiteral("411000001"));
    EXPECT_EQ(r.lines[0].credit, money("100"));
    EXPECT_EQ(r.lines[1].compte, QStringLiteral("512100000"));
    EXPECT_EQ(r.lines[1].debit, money("100"));
    EXPECT_EQ(r.lines[1].libelleCompte, QStringLiteral("Banque Populaire"));
    EXPECT_EQ(r.lines[0].piece, r.lines[1].piece);
    EXPECT_EQ(r.lines[0].libmanu, QStringLiteral("Règl. Vir., Règlement, Ref : FA1, du 05/01/26"));
}

TEST_F(PreparationTest, SupplierPaymentIsTheReverse)
{
    PaymentRow p = receipt("F1", "V", "250");
    p.typeTiers = QStringLiteral("F");
    data.addPayment(p);
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].compte, QStringLiteral("401000001"));
    EXPECT_EQ(r.lines[0].debit, money("250"));
    EXPECT_EQ(r.lines[1].credit, money("250"));
}

TEST_F(PreparationTest, UnpaidReceiptGetsItsReversal)
{
    PaymentRow p = receipt("C1", "V", "60");
    p.flImpaye = true;
    const qint32 n = data.addPayment(p);
    const auto r = prepare();
    const auto lines = ofPayment(r, n);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0]->piece, lines[2]->piece);
    EXPECT_EQ(lines[0]->credit, money("60"));
    EXPECT_EQ(lines[2]->debit, money("60"));
    for (const EntryLine* l : lines)
        EXPECT_TRUE(l->libmanu.endsWith(QStringLiteral(", Impayé"))) << l->libmanu.toStdString();
    EXPECT_EQ(r.annexMarks.at(n), false);
}

TEST_F(PreparationTest, UnknownThirdPartiesTakeTheDefaultAccounts)
{
    data.addPayment(receipt("ZZ", "V", "10"));
    PaymentRow s = receipt("FZ", "V", "20");
    s.typeTiers = QStringLiteral("F");
    data.addPayment(s);
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0].compte, QStringLiteral("411000000"));
    EXPECT_EQ(r.lines[2].compte, QStringLiteral("401000000"));
}

TEST_F(PreparationTest, ThirdPartyNameLabelsWithTranslib)
{
    data.prefs[QStringLiteral("TRANSLIB")] = QStringLiteral("O");
    data.addPayment(receipt("C2", "V", "10"));
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].libmanu, QStringLiteral("Martin & Fils"));
    EXPECT_EQ(r.lines[1].libmanu, QStringLiteral("Martin & Fils"));
}

TEST_F(PreparationTest, SettlementDifferences)
{
    data.prefs = { { "ECARTE", "665000000" }, { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" },
        { "ECARTH", "665100000" } };
    struct Case {
        const char* name;
        const char* type;
        const char* paid;
        const char* due;
        const char* account;
        const char* debit;
        const char* credit;
        const char* accountLabel;
    } cases[] = {
        { "discount", "E", "98", "100", "665000000", "2", "0", "Ecart de règlement, Escompte" },
        { "loss", "P", "97", "100", "658000000", "3", "0", "Ecart de règlement, Pertes (Malis)" },
        { "profit", "P", "101", "100", "758000000", "0", "1", "Ecart de règlement, Profits (Bonis)" },
        { "another letter", "H", "99", "100", "665100000", "1", "0", "Ecart de règlement" },
        // No account set for the letter: the line still balances the piece.
        { "another letter, no account", "A", "99", "100", "", "1", "0", "Ecart de règlement" },
    };
    for (const Case& c : cases) {
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        PaymentRow p = receipt("C1", "V", c.paid);
        p.typeEcart = QString::fromLatin1(c.type);
        data.link(data.addPayment(p), c.paid, c.due);
        const auto r = prepare();
        ASSERT_EQ(r.lines.size(), 3u) << c.name;
        const EntryLine& d = r.lines[2];
        EXPECT_EQ(d.compte, QString::fromLatin1(c.account)) << c.name;
        EXPECT_EQ(d.debit, money(c.debit)) << c.name;
        EXPECT_EQ(d.credit, money(c.credit)) << c.name;
        EXPECT_EQ(d.libelleCompte, QString::fromUtf8(c.accountLabel)) << c.name;
        EXPECT_EQ(d.libmanu, QStringLiteral("Ecart de règlement")) << c.name;
    }
}

// A partly matched payment: its unmatched rest is still owed back to the third party, whether or
// not one of its links settles its due date exactly; only the links' own differences go to the
// difference account.
TEST_F(PreparationTest, TheUnmatchedRestStaysOnTheThirdParty)
{
    data.prefs = { { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" } };
    struct Link {
        const char* rgl;
        const char* ech;
    };
    struct Case {
        const char* name;
        const char* type;
        const char* paid;
        std::vector<Link> links;
        const char* thirdParty; // credit
        const char* account; // of the difference line, none when empty
        const char* debit;
        const char* credit;
    } cases[] = {
        { "profit within the tolerance, then raised", "P", "104", { { "13,59", "12,34" } }, "102,75", "758000000", "0", "1,25" },
        { "loss within the tolerance, then raised", "P", "50", { { "10", "11" } }, "51", "658000000", "1", "0" },
        { "a loss and an exact link", "P", "100", { { "10", "11" }, { "20", "20" } }, "101", "658000000", "1", "0" },
        { "one exact link", "", "100", { { "40", "40" } }, "100", "", "0", "0" },
    };
    for (const Case& c : cases) {
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        PaymentRow p = receipt("C1", "V", c.paid);
        p.typeEcart = QString::fromLatin1(c.type);
        const qint32 n = data.addPayment(p);
        for (const Link& l : c.links)
            data.link(n, l.rgl, l.ech);
        const auto r = prepare();
        const bool difference = *c.account != 0;
        ASSERT_EQ(r.lines.size(), difference ? 3u : 2u) << c.name;
        EXPECT_EQ(r.lines[0].compte, QStringLiteral("411000001")) << c.name;
        EXPECT_EQ(r.lines[0].credit, money(c.thirdParty)) << c.name;
        EXPECT_EQ(r.lines[0].creditDev, money(c.thirdParty)) << c.name;
        EXPECT_EQ(r.lines[1].debit, money(c.paid)) << c.name;
        if (difference) {
            EXPECT_EQ(r.lines[2].compte, QString::fromLatin1(c.account)) << c.name;
            EXPECT_EQ(r.lines[2].debit, money(c.debit)) << c.name;
            EXPECT_EQ(r.lines[2].credit, money(c.credit)) << c.name;
        }
    }
}

TEST_F(PreparationTest, OverpaymentWithoutLinksBalancesOnTheThirdParty)
{
    PaymentRow p = receipt("C1", "V", "120");
    p.typeEcart = QStringLiteral("T");
    data.addPayment(p);
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].credit, money("120"));
}

TEST_F(PreparationTest, ConversionDifferenceOfASupplierUsesSevenAndTheConversionAccount)
{
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    // 656 F paid for a due date of 100 E, which is worth 655,96 F.
    PaymentRow p = receipt("F1", "V", "656");
    p.typeTiers = QStringLiteral("F");
    p.devise = QStringLiteral("F");
    const qint32 n = data.addPayment(p);
    data.link(n, "656", "100");
    const auto r = prepare();
    const auto lines = ofPayment(r, n);
    ASSERT_GE(lines.size(), 2u);
    bool conversion = false;
    for (const EntryLine* l : lines)
        if (l->compte == QStringLiteral("766000000")) {
            conversion = true;
            EXPECT_EQ(l->libelleCompte, QStringLiteral("Ecart de règlement, Ecart de Conversion"));
        }
    EXPECT_TRUE(conversion);
}

// A partly matched payment in Francs of a company in Euros: its rest and its matched part,
// converted one by one, come a cent above the whole. Nothing in it is an exchange result: the
// rest stays on the customer, no exchange piece moves it.
TEST_F(PreparationTest, AnUnmatchedRestIsNoExchangeDifference)
{
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    PaymentRow p = receipt("C1", "V", "100");
    p.devise = QStringLiteral("F");
    const qint32 n = data.addPayment(p);
    data.link(n, "60", "60", QStringLiteral("F"));
    const auto r = prepare();
    Currency customer;
    for (const EntryLine* l : ofPayment(r, n)) {
        EXPECT_NE(l->compte, QStringLiteral("666000000")) << l->debitDev.toString().toStdString();
        if (l->compte == QStringLiteral("411000001"))
            customer += l->creditDev - l->debitDev;
    }
    EXPECT_EQ(customer, money("100"));
}

// The exchange piece of a payment in dollars of due dates in Euros and in Francs: the difference
// of each currency is written in that currency, at its rate, never as dollars nor added together.
TEST_F(PreparationTest, AnExchangePieceIsWrittenInTheCurrencyOfItsDueDates)
{
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    PaymentRow p = receipt("C1", "V", "400");
    p.devise = QStringLiteral("U");
    const qint32 n = data.addPayment(p);
    data.link(n, "200", "100", QStringLiteral("E"));
    data.link(n, "200", "655,96", QStringLiteral("F"));
    TransferEnvironment env = data.environment();
    // The euro was worth 2 dollars at the invoices and 1,98 at the payment.
    env.convert = [](Currency amount, fo::vb::Date, const QString& from, const QString& to) {
        auto euros = [](Currency a, const QString& code) {
            return code == QLatin1String("U") ? (a / 1.98).roundHalfUp(2)
                : code == QLatin1String("F")  ? (a / 6.55957).roundHalfUp(2)
                                              : a;
        };
        const Currency e = euros(amount, from);
        return to == QLatin1String("U") ? e * int64_t(2) : to == QLatin1String("F") ? (e * 6.55957).roundHalfUp(2) : e;
    };
    const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    EXPECT_TRUE(UnbalancedPieces(r.lines).empty());
    std::map<QString, std::vector<const EntryLine*>> exchange;
    for (const EntryLine* l : ofPayment(r, n))
        if (l->libmanu == QStringLiteral("Ecart de règlement"))
            exchange[l->devise].push_back(l);
    // 100 E billed, 200 $ worth 101,01 E received; 655,96 F billed, 200 $ worth 662,58 F received.
    ASSERT_EQ(exchange.size(), 2u);
    // The company's column in Euros: 6,62 F are 1,01 E.
    const std::map<QString, std::tuple<const char*, const char*, double>> expected {
        { QStringLiteral("E"), { "1,01", "1,01", 6.55957 } }, { QStringLiteral("F"), { "6,62", "1,01", 1.0 } }
    };
    for (const auto& [devise, lines] : exchange) {
        SCOPED_TRACE(devise.toStdString());
        ASSERT_TRUE(expected.count(devise));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->piece, lines[1]->piece);
        EXPECT_EQ(lines[1]->compte, QStringLiteral("666000000"));
        const auto& [own, company, rate] = expected.at(devise);
        EXPECT_EQ(lines[1]->creditDev, money(own));
        EXPECT_EQ(lines[1]->credit, money(company));
        EXPECT_EQ(lines[0]->debitDev, money(own));
        EXPECT_EQ(lines[0]->debit, money(company));
        EXPECT_DOUBLE_EQ(lines[1]->cours, rate);
    }
}

// An unpaid receipt in dollars of a due date in Euros: its reversal takes back the exchange
// result its normal pass booked, or the customer would keep twice the difference.
TEST_F(PreparationTest, TheReversalOfAnUnpaidReceiptReversesItsExchangePiece)
{
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    PaymentRow p = receipt("C1", "V", "200");
    p.devise = QStringLiteral("U");
    p.flImpaye = true;
    const qint32 n = data.addPayment(p);
    data.link(n, "200", "100", QStringLiteral("E"));
    TransferEnvironment env = data.environment();
    // The euro was worth 2 dollars at the invoice and 1,98 at the payment.
    env.convert = [](Currency amount, fo::vb::Date, const QString& from, const QString& to) {
        const Currency e = from == QLatin1String("U") ? (amount / 1.98).roundHalfUp(2) : amount;
        return to == QLatin1String("U") ? e * int64_t(2) : e;
    };
    const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    std::vector<const EntryLine*> exchange;
    for (const EntryLine* l : ofPayment(r, n))
        if (l->libmanu == QStringLiteral("Ecart de règlement"))
            exchange.push_back(l);
    ASSERT_EQ(exchange.size(), 4u);
    // The normal pass: 200 $ worth 101,01 E for 100 E billed, a gain of 1,01.
    EXPECT_EQ(exchange[1]->compte, QStringLiteral("666000000"));
    EXPECT_EQ(exchange[1]->creditDev, money("1,01"));
    EXPECT_EQ(exchange[0]->debitDev, money("1,01"));
    // The reversal gives it back.
    EXPECT_EQ(exchange[3]->compte, QStringLiteral("666000000"));
    EXPECT_EQ(exchange[3]->debitDev, money("1,01"));
    EXPECT_EQ(exchange[3]->debit, money("1,01"));
    EXPECT_EQ(exchange[2]->creditDev, money("1,01"));
    EXPECT_EQ(exchange[2]->credit, money("1,01"));
}

// Dollar cheques of one remittance totalled on a bank with a counterpart and no waiting journal:
// every cheque's exchange result is booked, not only the last one's.
TEST_F(PreparationTest, EveryChequeOfATotalledRemittanceGetsItsExchangePiece)
{
    data.prefs[QStringLiteral("REMIS")] = QStringLiteral("O");
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    std::vector<qint32> cheques;
    for (const char* refdoc : { "FA1", "FA2" }) {
        PaymentRow p = receipt("C1", "C", "200");
        p.devise = QStringLiteral("U");
        p.journal = QStringLiteral("BQC");
        p.refdoc = QString::fromLatin1(refdoc);
        p.numRemise = 1;
        cheques.push_back(data.addPayment(p));
        data.link(cheques.back(), "200", "100", QStringLiteral("E"));
    }
    data.addRemittance(1, "C", day(12), "400", "BQC");
    data.db->Execute(QStringLiteral("UPDATE Remise SET Devise = 'U'"));
    TransferEnvironment env = data.environment();
    // The euro was worth 2 dollars at the invoices and 1,98 at the payments.
    env.convert = [](Currency amount, fo::vb::Date, const QString& from, const QString& to) {
        const Currency e = from == QLatin1String("U") ? (amount / 1.98).roundHalfUp(2) : amount;
        return to == QLatin1String("U") ? e * int64_t(2) : e;
    };
    const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    for (const qint32 n : cheques) {
        SCOPED_TRACE(n);
        Currency gain;
        for (const EntryLine* l : ofPayment(r, n))
            if (l->compte == QStringLiteral("666000000"))
                gain += l->creditDev - l->debitDev;
        EXPECT_EQ(gain, money("1,01"));
    }
}

TEST_F(PreparationTest, CashOfOneJournalAndDayIsMerged)
{
    data.prefs[QStringLiteral("TCESP")] = QStringLiteral("O");
    PaymentRow a = receipt("C1", "E", "50");
    a.journal = QStringLiteral("CA");
    PaymentRow b = receipt("C2", "E", "30");
    b.journal = QStringLiteral("CA");
    data.addPayment(a);
    data.addPayment(b);
    const auto r = prepare();
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[2].debit, money("80"));
    EXPECT_EQ(r.lines[2].compte, QStringLiteral("530100000"));
    EXPECT_EQ(r.lines[2].libmanu, QStringLiteral("Total règlements en espèces (compte 530100000)"));
    EXPECT_EQ(r.lines[0].piece, r.lines[2].piece);
}

TEST_F(PreparationTest, RemittanceSectionsEnterEachPaymentOnce)
{
    data.fillCompany();
    PaymentRow excluded = receipt("C1", "B", "77");
    excluded.numRemise = -3;
    const qint32 minus3 = data.addPayment(excluded);
    const auto r = prepare();
    EXPECT_TRUE(ofPayment(r, minus3).empty());
    // Every payment but the excluded card appears, and no third-party line is written twice.
    std::map<qint32, int> thirdPartyLines;
    for (const EntryLine& l : r.lines)
        if (!l.flRemise && (l.compte.startsWith(QLatin1String("411")) || l.compte.startsWith(QLatin1String("401"))))
            ++thirdPartyLines[l.idRgl];
    EXPECT_EQ(thirdPartyLines.size(), 13u);
    for (const auto& [n, count] : thirdPartyLines)
        EXPECT_LE(count, n == 4 ? 2 : 1) << n; // the unpaid card: its line and its reversal
}

TEST_F(PreparationTest, WithoutTheRemittedBoxNoDebitOrTransferIsEntered)
{
    data.fillCompany();
    criteria.remitted = false;
    const auto r = prepare();
    for (const EntryLine& l : r.lines)
        EXPECT_FALSE(l.libmanu.contains(QStringLiteral("Prélèv.")) || l.libmanu.contains(QStringLiteral("Vir.")))
            << l.libmanu.toStdString();
}

TEST_F(PreparationTest, WaitingChequeGoesToTheWaitingJournal)
{
    data.prefs = { { "REMIS", "O" }, { "JATTCH", "ATT" }, { "CMPTATTC", "511200000" } };
    const qint32 n = data.addPayment(receipt("C1", "C", "45"));
    const auto r = prepare();
    const auto lines = ofPayment(r, n);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->journal, QStringLiteral("ATT"));
    EXPECT_EQ(lines[1]->compte, QStringLiteral("511200000"));
    EXPECT_EQ(r.annexMarks.at(n), true);
}

TEST_F(PreparationTest, BillsOfACounterpartJournalLeaveTheWaitingAccountAsOneTotal)
{
    data.prefs = { { "REMIS", "O" }, { "JATTLCR", "ATL" }, { "CMPTATT", "519000000" } };
    data.ini[QStringLiteral("LCR|Differenciation")] = QStringLiteral("O");
    for (const char* amount : { "100", "200" }) {
        PaymentRow p = receipt("C1", "L", amount);
        p.journal = QStringLiteral("BQC");
        p.numRemise = 9;
        data.addPayment(p);
    }
    data.addRemittance(9, "L", day(20), "300", "BQC");
    const auto r = prepare();
    int waiting = 0;
    std::vector<const EntryLine*> total;
    for (const EntryLine& l : r.lines) {
        if (l.journal == QLatin1String("ATL"))
            ++waiting;
        if (l.flRemise)
            total.push_back(&l);
    }
    EXPECT_EQ(waiting, 4); // each bill at receipt: its third party against CMPTATT
    ASSERT_EQ(total.size(), 2u);
    EXPECT_EQ(total[0]->compte, QStringLiteral("519000000"));
    EXPECT_EQ(total[0]->libelleCompte, QStringLiteral("Total compte : Concours bancaires courants"));
    EXPECT_EQ(total[0]->credit, money("300"));
    EXPECT_EQ(total[1]->compte, QStringLiteral("512200000"));
    EXPECT_EQ(total[1]->debit, money("300"));
    EXPECT_EQ(total[0]->piece, total[1]->piece);
    EXPECT_EQ(total[1]->journal, QStringLiteral("BQC"));
    EXPECT_EQ(r.remittancesToMark, std::vector<qint32> { 9 });
}

TEST_F(PreparationTest, DrawnBillForCollectionPassesThroughItsAccounts)
{
    data.prefs = { { "REMIS", "O" }, { "JATTTR", "ATR" }, { "CMPTCEFF", "413000000" }, { "CMPTEFFE", "511300000" } };
    PaymentRow p = receipt("C1", "T", "300");
    p.numRemise = 11;
    const qint32 n = data.addPayment(p);
    data.addRemittance(11, "T", day(12), "300", "BQ", "", "C");
    const auto r = prepare();
    std::vector<QString> accounts;
    for (const EntryLine& l : r.lines)
        if (l.idRgl == n || l.flRemise)
            accounts.push_back(l.compte);
    EXPECT_EQ(accounts,
        (std::vector<QString> { "411000001", "413000000", "413000000", "511300000", "511300000", "512100000" }));
    EXPECT_EQ(r.lines.front().journal, QStringLiteral("ATR"));
    EXPECT_TRUE(r.lines.back().flRemise);
}

// Two drawn bills of one remittance on a counterpart journal move as one total; both kinds.
TEST_F(PreparationTest, DrawnBillsOfACounterpartJournalMoveAsOneTotal)
{
    for (const char* kind : { "C", "E" }) {
        SCOPED_TRACE(kind);
        QTemporaryDir kindDir;
        fotest::TransferDatabase db { kindDir.path() };
        db.prefs = { { "REMIS", "O" }, { "JATTTR", "ATR" }, { "CMPTCEFF", "413000000" }, { "CMPTEFFE", "511300000" } };
        for (const char* amount : { "100", "250,50" }) {
            PaymentRow p = receipt("C1", "T", amount);
            p.journal = QStringLiteral("BQC");
            p.numRemise = 12;
            p.typeRemise = QString::fromLatin1(kind);
            db.addPayment(p);
        }
        db.addRemittance(12, "T", day(14), "350,50", "BQC", "", kind);
        const TransferEnvironment env = db.environment();
        const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
        EXPECT_TRUE(UnbalancedPieces(r.lines).empty());
        std::vector<std::pair<QString, fo::vb::Currency>> moves; // account, signed amount, after the receipts
        int receipts = 0;
        for (const EntryLine& l : r.lines) {
            if (l.journal == QLatin1String("ATR")) {
                ++receipts;
                continue;
            }
            moves.emplace_back(l.compte, l.debit - l.credit);
            if (l.compte == QLatin1String("413000000") || l.compte == QLatin1String("511300000")) {
                EXPECT_EQ(l.libelleCompte.left(15), QStringLiteral("Total compte : "));
            }
            EXPECT_EQ(l.journal, QStringLiteral("BQC"));
            EXPECT_EQ(l.reference, QStringLiteral("12"));
        }
        EXPECT_EQ(receipts, 4);
        using Move = std::pair<QString, fo::vb::Currency>;
        if (QLatin1String(kind) == QLatin1String("C"))
            EXPECT_EQ(moves,
                (std::vector<Move> { { "413000000", -money("350,50") }, { "511300000", money("350,50") },
                    { "511300000", -money("350,50") }, { "512200000", money("350,50") } }));
        else
            EXPECT_EQ(moves, (std::vector<Move> { { "413000000", -money("350,50") }, { "512200000", money("350,50") } }));
        ASSERT_FALSE(r.lines.empty());
        EXPECT_TRUE(r.lines.back().flRemise);
    }
}

// With the third-party details, each line names the third party of its own payment; a total of
// several third parties names none (the package would post the whole total to one customer),
// a total of one third party's payments names it.
TEST_F(PreparationTest, WithTheThirdPartyDetailsATotalNamesTheThirdPartyOfItsPaymentsOnly)
{
    const struct {
        const char* name;
        const char* mode; // "T" drawn bills for collection ("C") or not ("E"), "E" cash
        const char* kind;
        const char* second; // the second payment's customer
        const char* total; // the third party the total lines name
    } cases[] = {
        { "drawn bills for collection of two customers", "T", "C", "C2", "" },
        { "drawn bills of two customers", "T", "E", "C2", "" },
        { "drawn bills of one customer", "T", "C", "C1", "C1" },
        { "cash of two customers", "E", "", "C2", "" },
        { "cash of one customer", "E", "", "C1", "C1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        fotest::TransferDatabase db { caseDir.path() };
        db.ini[QStringLiteral("ORBALIS|Comptabilité Orbalis")] = QStringLiteral("O");
        const bool drawn = QLatin1String(c.mode) == QLatin1String("T");
        if (drawn)
            db.prefs = { { "REMIS", "O" }, { "JATTTR", "ATR" }, { "CMPTCEFF", "413000000" }, { "CMPTEFFE", "511300000" } };
        else
            db.prefs[QStringLiteral("TCESP")] = QStringLiteral("O");
        std::map<qint32, QString> customerOf;
        for (const char* code : { "C1", c.second }) {
            PaymentRow p = receipt(code, c.mode, "100");
            p.journal = drawn ? QStringLiteral("BQC") : QStringLiteral("CA");
            if (drawn) {
                p.numRemise = 12;
                p.typeRemise = QString::fromLatin1(c.kind);
            }
            customerOf[db.addPayment(p)] = QString::fromLatin1(code);
        }
        if (drawn)
            db.addRemittance(12, "T", day(14), "200", "BQC", "", c.kind);
        const TransferEnvironment env = db.environment();
        const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
        int totals = 0;
        for (const EntryLine& l : r.lines) {
            // The drawn bills' receipts go to the waiting journal, one piece each; their remittance
            // moves their total.
            const bool total = drawn ? l.journal != QLatin1String("ATR") : l.libmanu.startsWith(QStringLiteral("Total"));
            const QString expected = total ? QString::fromLatin1(c.total) : customerOf[l.idRgl];
            totals += total;
            EXPECT_EQ(l.codeTiers, expected) << l.compte.toStdString() << " " << l.libmanu.toStdString();
            EXPECT_EQ(l.nomTiers.isEmpty(), expected.isEmpty()) << l.compte.toStdString();
        }
        EXPECT_GE(totals, 1);
    }
}

// Cards in dollars of due dates in euros, merged on a counterpart journal: the group balances in
// dollars, and each payment's exchange result becomes a piece of its own.
TEST_F(PreparationTest, MergedCardsGetTheExchangePiecesOfTheirPayments)
{
    data.prefs = { { "REMIS", "O" }, { "ECARTC", "666000000" } };
    std::vector<qint32> cards;
    for (const char* code : { "C1", "C2" }) {
        PaymentRow p = receipt(code, "B", "200");
        p.devise = QStringLiteral("U");
        p.journal = QStringLiteral("BQC");
        cards.push_back(data.addPayment(p));
        data.link(cards.back(), "200", "100");
    }
    TransferEnvironment env = data.environment();
    // The euro was worth 2 dollars at the invoice and 1,98 at the payment.
    env.convert = [](fo::vb::Currency amount, fo::vb::Date, const QString& from, const QString& to) {
        if (from == QLatin1String("E") && to == QLatin1String("U"))
            return amount * int64_t(2);
        if (from == QLatin1String("U") && to == QLatin1String("E"))
            return (amount / 1.98).roundHalfUp(2);
        return amount;
    };
    criteria.fromTransfer = true;
    const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    EXPECT_TRUE(UnbalancedPieces(r.lines).empty());
    std::map<int, int> linesOfPiece;
    for (const EntryLine& l : r.lines)
        ++linesOfPiece[l.piece];
    ASSERT_EQ(linesOfPiece.size(), 3u); // the group, then one exchange piece per card
    EXPECT_EQ(linesOfPiece.begin()->second, 3);
    for (qint32 n : cards) {
        std::vector<std::pair<QString, fo::vb::Currency>> exchange;
        for (const EntryLine* l : ofPayment(r, n))
            if (l->piece != linesOfPiece.begin()->first)
                exchange.emplace_back(l->compte, l->debit - l->credit);
        // 100 € billed, 200 $ worth 101,01 € received: a gain of 1,01 €.
        EXPECT_EQ(exchange.size(), 2u) << n;
        if (exchange.size() == 2) {
            EXPECT_EQ(exchange[1].first, QStringLiteral("666000000"));
            EXPECT_EQ(exchange[0].second + exchange[1].second, fo::vb::Currency());
            EXPECT_EQ(exchange[1].second, -money("1,01"));
        }
    }
    // From the journal edition no exchange piece is written: the group carries its difference.
    criteria.fromTransfer = false;
    const PreparationResult edition = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
    std::set<int> pieces;
    for (const EntryLine& l : edition.lines)
        pieces.insert(l.piece);
    EXPECT_EQ(pieces.size(), 1u);
}

TEST(EntryLabelsTest, ModeTexts)
{
    struct {
        const char* mode;
        const char* cheque;
        const char* text;
    } cases[] = { { "B", "", "C.B., " }, { "C", "12", "Chèque N° 12," }, { "C", "", "Chèque, " }, { "E", "", "Espèces, " },
        { "L", "", "L.C.R., " }, { "R", "", "L.C.R. papier, " }, { "P", "", "Prélèv., " }, { "T", "", "Traite, " },
        { "V", "", "Vir., " }, { "Z", "", "Z" } };
    for (const auto& c : cases)
        EXPECT_EQ(ModeText(QString::fromLatin1(c.mode), QString::fromLatin1(c.cheque)), QString::fromUtf8(c.text)) << c.mode;
}

TEST_F(PreparationTest, TheSavedFilterOnJournalsJoinsThemToThePayments)
{
    const qint32 bank = data.addPayment(receipt("C1", "V", "100"));
    PaymentRow other = receipt("C2", "V", "70");
    other.journal = QStringLiteral("CA");
    data.addPayment(other);
    criteria.extraWhere = QStringLiteral("[Journaux].[Nom] LIKE 'Banque*'");
    // Without a relation the journals cannot be joined: the run stops rather than ignore the filter.
    const TransferEnvironment env = data.environment();
    EXPECT_THROW(PrepareAccountingEntries(env, ReadTransferParameters(env), criteria), fo::vb::RuntimeError);

    fo::dao::Relation journals;
    journals.Name = QStringLiteral("JOURNAUXREGLEMENT");
    journals.Table = QStringLiteral("Journaux");
    journals.ForeignTable = QStringLiteral("Reglement");
    journals.Fields = { { QStringLiteral("Code"), QStringLiteral("Journal") } };
    journals.Attributes = fo::dao::dbRelationDontEnforce;
    data.db->appendRelation(journals);
    const auto r = prepare();
    ASSERT_FALSE(r.lines.empty());
    for (const EntryLine& l : r.lines)
        EXPECT_EQ(l.idRgl, bank);
    EXPECT_EQ(r.selectedTransferred.size(), 1u);
}

TEST_F(PreparationTest, TheSavedFilterReachesEverySectionOfAFullCompany)
{
    data.fillCompany();
    fo::dao::Relation journals;
    journals.Name = QStringLiteral("JOURNAUXREGLEMENT");
    journals.Table = QStringLiteral("Journaux");
    journals.ForeignTable = QStringLiteral("Reglement");
    journals.Fields = { { QStringLiteral("Code"), QStringLiteral("Journal") } };
    journals.Attributes = fo::dao::dbRelationDontEnforce;
    data.db->appendRelation(journals);
    criteria.extraWhere = QStringLiteral("[Journaux].[Code] = 'BQ'");
    const auto r = prepare();
    ASSERT_FALSE(r.selectedTransferred.empty());
    for (const auto& [numRgl, transferred] : r.selectedTransferred) {
        auto rs = data.db->OpenRecordset(QStringLiteral("SELECT Journal FROM Reglement WHERE NumRgl = %1").arg(numRgl),
            fo::dao::dbOpenSnapshot);
        EXPECT_EQ(rs->value(0).toString(), QStringLiteral("BQ")) << numRgl;
    }
    const long others = data.db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Reglement WHERE Journal <> 'BQ'"),
                                                   fo::dao::dbOpenSnapshot)->value(0).toLong();
    EXPECT_GT(others, 0);
}

// The window's filter is on the journals, but a criterion on a payment's field bears on each
// payment taken, not on whether its journal holds some payment that meets it.
TEST_F(PreparationTest, ACriterionOnThePaymentsOfTheSavedFilterKeepsOnlyThosePayments)
{
    fo::dao::Relation journals;
    journals.Name = QStringLiteral("JOURNAUXREGLEMENT");
    journals.Table = QStringLiteral("Journaux");
    journals.ForeignTable = QStringLiteral("Reglement");
    journals.Fields = { { QStringLiteral("Code"), QStringLiteral("Journal") } };
    journals.Attributes = fo::dao::dbRelationDontEnforce;
    data.db->appendRelation(journals);
    const qint32 large = data.addPayment(receipt("C1", "V", "100"));
    const qint32 small = data.addPayment(receipt("C2", "V", "50"));
    const std::vector<fo::lists::SelectionCriterion> rows {
        { QStringLiteral("[Journaux].[Code]"), QStringLiteral("="), QStringLiteral("BQ") },
        { QStringLiteral("[Reglement].[MontantDev]"), QStringLiteral(">"), QStringLiteral("80") },
    };
    criteria.extraWhere
        = fo::lists::FilterSqlWhere(data.db.get(), QStringLiteral("Journaux"), rows, nullptr, nullptr, QStringLiteral("Reglement"));
    const auto r = prepare();
    EXPECT_EQ(2u, ofPayment(r, large).size());
    EXPECT_TRUE(ofPayment(r, small).empty());
    EXPECT_EQ(1u, r.selectedTransferred.size());

    // A due date's field says nothing of a payment: the run stops rather than take every payment
    // of a journal that holds such a due date.
    fo::dao::Relation dueDates = journals;
    dueDates.Name = QStringLiteral("JOURNAUXECHEANCE");
    dueDates.ForeignTable = QStringLiteral("Echeance");
    data.db->appendRelation(dueDates);
    const std::vector<fo::lists::SelectionCriterion> onDueDates {
        { QStringLiteral("[Journaux].[Code]"), QStringLiteral("="), QStringLiteral("BQ") },
        { QStringLiteral("[Echeance].[MontantDev]"), QStringLiteral(">"), QStringLiteral("0") },
    };
    data.db->Execute(QStringLiteral("INSERT INTO Echeance (TypeTiers, Journal, MontantDev) VALUES ('C', 'BQ', 100)"));
    criteria.extraWhere = fo::lists::FilterSqlWhere(
        data.db.get(), QStringLiteral("Journaux"), onDueDates, nullptr, nullptr, QStringLiteral("Reglement"));
    const TransferEnvironment env = data.environment();
    EXPECT_THROW(PrepareAccountingEntries(env, ReadTransferParameters(env), criteria), fo::vb::RuntimeError);
    // The run tells the user why nothing happens, and marks nothing.
    TransferEnvironment told = data.environment();
    QStringList shown;
    told.showMessage = [&shown](const QString& text, const QString&, const QString&) {
        shown << text;
        return 1;
    };
    const TransferRunResult run = RunAccountingTransfer(told, criteria, TransferRunHooks {});
    EXPECT_FALSE(run.written);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("!#La table [Echeance] ne peut")) << shown[0].toStdString();
    EXPECT_EQ(data.db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM Reglement WHERE FlTransfert <> 0"),
                         fo::dao::dbOpenSnapshot)->value(0).toLong(),
        0);
}

} // namespace

namespace {

// A payment's field is a field of the rows taken: it needs no relation to the journals, and a
// company without one does not transfer every payment past it.
TEST_F(PreparationTest, ACriterionOnThePaymentsHoldsWithoutARelationToTheJournals)
{
    const qint32 large = data.addPayment(receipt("C1", "V", "100"));
    const qint32 small = data.addPayment(receipt("C2", "V", "50"));
    const std::vector<fo::lists::SelectionCriterion> rows {
        { QStringLiteral("[Reglement].[MontantDev]"), QStringLiteral(">"), QStringLiteral("80") },
    };
    criteria.extraWhere
        = fo::lists::FilterSqlWhere(data.db.get(), QStringLiteral("Journaux"), rows, nullptr, nullptr, QStringLiteral("Reglement"));
    const auto r = prepare();
    EXPECT_EQ(2u, ofPayment(r, large).size());
    EXPECT_TRUE(ofPayment(r, small).empty());
    EXPECT_EQ(1u, r.selectedTransferred.size());
}

} // namespace

// The rate a line carries is the currency's Euro rate by the currency rules: a currency of the
// Euro at its fixed rate from its entry whatever rate line it kept, the Franc rate of its line
// on or before the cut-off date, the Euro rate of its line after it; 1 for an unknown currency.
TEST_F(PreparationTest, ALineCarriesTheRateOfItsCurrencyByTheCurrencyRules)
{
    data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                    "VALUES ('D', 'Mark', 'DM', -1, #1999-01-01#, 1.95583)"));
    data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) VALUES ('U', 'Dollar', '$', 0, 0)"));
    data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('D', #1998-12-01#, 1.96, 3.354)"));
    data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('U', #1998-06-01#, 0.9, 5.5)"));
    data.db->Execute(QStringLiteral("INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('U', #2026-01-01#, 1.1, 0)"));
    const struct {
        const char* code;
        fo::vb::Date date;
        double rate;
    } cases[] = {
        { "D", day(5), 1.95583 },
        { "D", day(10, 12, 1998), 3.354 },
        { "U", day(5), 1.1 },
        { "U", day(10, 12, 1998), 5.5 },
        { "X", day(5), 1 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TransferEuroRate(data.db, QString::fromLatin1(c.code), c.date), c.rate) << c.code;
}

// A receipt of 100 matched for only part of it: whatever its links (exact, several, with a
// difference, in another currency, the exact one after one with a difference), the customer's
// line credits the whole 100 and the difference of its links, never the matched part alone.
TEST_F(PreparationTest, APartlyMatchedReceiptCreditsTheCustomerItsWholeAmount)
{
    data.prefs = { { "ECARTPB", "758000000" }, { "ECARTPM", "658000000" }, { "ECARTC", "666000000" } };
    struct Link {
        const char* rgl;
        const char* ech;
        const char* devise;
    };
    struct Case {
        const char* name;
        const char* type;
        std::vector<Link> links;
        const char* customer;
    } cases[] = {
        { "one exact link of 60", "", { { "60", "60", "E" } }, "100" },
        { "two exact links of 30", "", { { "30", "30", "E" }, { "30", "30", "E" } }, "100" },
        { "a due date in francs", "", { { "60", "393,57", "F" } }, "100" },
        { "a loss, then an exact link", "P", { { "10", "11", "E" }, { "50", "50", "E" } }, "101" },
        { "an exact link, then a loss", "P", { { "50", "50", "E" }, { "10", "11", "E" } }, "101" },
        { "a loss alone", "P", { { "60", "61", "E" } }, "101" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.db->Execute(QStringLiteral("DELETE FROM Reglement"));
        data.db->Execute(QStringLiteral("DELETE FROM Lien"));
        data.db->Execute(QStringLiteral("DELETE FROM Echeance"));
        PaymentRow p = receipt("C1", "V", "100");
        p.typeEcart = QString::fromLatin1(c.type);
        const qint32 n = data.addPayment(p);
        for (const Link& l : c.links)
            data.link(n, l.rgl, l.ech, QString::fromLatin1(l.devise));
        const auto r = prepare();
        Currency customer;
        for (const EntryLine* l : ofPayment(r, n))
            if (l->compte == QStringLiteral("411000001") && l->libmanu != QStringLiteral("Ecart de règlement"))
                customer += l->creditDev - l->debitDev;
        EXPECT_EQ(customer, money(c.customer));
    }
}

namespace {

// The payments and their links read past their first batch while another station enters,
// deletes or changes a row sorted before the position reached: each payment is entered once, as
// the file was when the read started.
TEST_F(PreparationTest, PaymentsAndLinksReadPastOneBatchOnceWhateverAnotherStationWritesMeanwhile)
{
    data.prefs[QStringLiteral("ECARTC")] = QStringLiteral("666000000");
    // The euro was worth 2 dollars at the invoices and 1,98 at the payments: a link read twice
    // changes the exchange difference.
    std::vector<qint32> payments;
    for (int i = 0; i < 120; ++i) {
        PaymentRow p = receipt("C1", "V", "200");
        p.devise = QStringLiteral("U");
        payments.push_back(data.addPayment(p));
        data.link(payments.back(), "200", "100", QStringLiteral("E"));
    }
    // Links of payments outside the file's numbers, sorted first.
    for (int i = 0; i < 3; ++i)
        data.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (0, %1, 1, 1)").arg(-1 - i));
    const qint32 first = payments.front();
    using Line = std::tuple<qint32, QString, Currency, Currency>;
    auto lines = [&](const QString& read, const std::function<void(int)>& between, qint32 left = 0) {
        TransferEnvironment env = data.environment();
        env.convert = [](Currency amount, fo::vb::Date, const QString& from, const QString& to) {
            const Currency e = from == QLatin1String("U") ? (amount / 1.98).roundHalfUp(2) : amount;
            return to == QLatin1String("U") ? e * int64_t(2) : e;
        };
        fotest::BetweenRuns hook(data.db->connection(), read, between);
        const PreparationResult r = PrepareAccountingEntries(env, ReadTransferParameters(env), criteria);
        EXPECT_GE(hook.runs(), 2);
        std::vector<Line> out;
        for (const EntryLine& l : r.lines)
            if (l.idRgl != left && std::find(payments.begin(), payments.end(), l.idRgl) != payments.end())
                out.emplace_back(l.idRgl, l.compte, l.debit, l.credit);
        std::sort(out.begin(), out.end());
        return out;
    };
    const QString links = QStringLiteral("FROM db1.\"Lien\"");
    const QString paymentsRead = QStringLiteral("FROM db1.\"Reglement\"");
    ASSERT_EQ(lines(links, [](int) {}).size(), 120u * 4u);
    fotest::TransferDatabase other(dir.path(), false);
    PaymentRow early = receipt("C1", "V", "300");
    early.dateR = day(1);
    // The payment whose link another station changes in place was read with its link as it was.
    const struct {
        QString read;
        std::function<void()> write;
        qint32 left = 0; // deleted meanwhile: not compared
    } cases[] = {
        {links, [&] { other.db->Execute(QStringLiteral("INSERT INTO Lien (NumRgl, NumEch, MontantRgl, MontantECh) VALUES (0, -10, 1, 1)")); }},
        {links, [&] { other.db->Execute(QStringLiteral("DELETE FROM Lien WHERE NumRgl = 0 AND NumEch = -1")); }},
        {links, [&] { other.db->Execute(QStringLiteral("UPDATE Lien SET MontantRgl = 1 WHERE NumRgl = %1").arg(first)); }},
        {paymentsRead, [&] { other.addPayment(early); }},
        {paymentsRead, [&] { other.db->Execute(QStringLiteral("DELETE FROM Reglement WHERE NumRgl = %1").arg(first)); }, first},
    };
    int at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(at++);
        const auto before = lines(c.read, [](int) {}, c.left);
        const auto meanwhile = lines(c.read, [&](int run) {
            if (run == 2)
                c.write();
        }, c.left);
        EXPECT_EQ(meanwhile, before);
    }
}

} // namespace
