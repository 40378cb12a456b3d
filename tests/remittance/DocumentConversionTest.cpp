// The amounts a remittance document converts, and the third party's items it prints.
#include "RemittanceFixture.h"
#include "business/BusinessHelpers.h"
#include "remittance/RemittanceRows.h"
#include "remittance/ui/DocumentAnswers.h"
#include "report/engine/EditionRequest.h"
#include "report/engine/ReportHost.h"
#include "report/engine/ReportServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::remittance;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

using fotest::money;

class DocumentConversionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<fotest::RemittanceDatabase> data;
    // Each call to the currency service reads this code, so a test that assigns another code here
    // changes the company currency for every conversion after it.
    QString company = QStringLiteral("F");

    void SetUp() override
    {
        data = std::make_unique<fotest::RemittanceDatabase>(dir.path(), true);
        // The services keep a lambda that reaches this fixture, and SetUp installs it again for
        // each test, so a currency set in one test starts again from F in the next.
        fo::business::recordServices().companyCurrency = [this] { return company; };
        fo::business::recordServices().companyDecimals = [] { return 2; };
    }
};

TEST_F(DocumentConversionTest, MessagesTwelveAndThirteenConvertBetweenFrancsAndEuros)
{
    std::vector<Variant> given { Variant(), Variant(QStringLiteral("Reglement.MontantDev")), Variant(money("655.957")) };
    // With a company in francs, the field's amount of 655.957 is divided by the 6.55957 rate and
    // comes back as 100.
    EXPECT_EQ(ConversionAnswer(fo::report::MsgConvertField, given)->currencyValue(), money("100"));
    std::vector<Variant> rubric { Variant(qint16(5)), Variant(money("655.957")) };
    EXPECT_EQ(ConversionAnswer(fo::report::MsgConvertRubric, rubric)->currencyValue(), money("100"));
    // A third argument of true leaves the rubric's amount as given, 655.957, instead of converting
    // it.
    rubric.push_back(Variant(true));
    EXPECT_EQ(ConversionAnswer(fo::report::MsgConvertRubric, rubric)->currencyValue(), money("655.957"));
    company = QStringLiteral("E");
    std::vector<Variant> euros { Variant(qint16(5)), Variant(money("100")) };
    // In a euro company the rubric converts the other way: 100 times 6.55957 is 655.957, rounded
    // to the two decimals the services give, 655.96.
    EXPECT_EQ(ConversionAnswer(fo::report::MsgConvertRubric, euros)->currencyValue(), money("655.96"));
    // The same field conversion that gave 100 for a franc company gives the amount back unchanged
    // for a euro company.
    EXPECT_EQ(ConversionAnswer(fo::report::MsgConvertField, given)->currencyValue(), money("655.957"));
    // A message that is not one of the conversion messages gets no answer.
    EXPECT_FALSE(ConversionAnswer(fo::report::MsgRubricValue, given));
}

TEST_F(DocumentConversionTest, ItemAmountsFollowTheirTableRules)
{
    // A due date and a payment convert from their own currency; a payment read without it from
    // the company's.
    company = QStringLiteral("E");
    fotest::Payment p;
    p.currency = "F";
    p.amount = "655.957";
    const qint32 n = data->addPayment(p);
    auto payments = data->db->OpenRecordset(
        QStringLiteral("SELECT * FROM Reglement WHERE NumRgl = %1").arg(n), fo::dao::dbOpenSnapshot);
    // The full row carries the payment's own currency, F, so the euro company sees 655.957 become
    // 100; the field name matches whatever its case.
    EXPECT_EQ(fo::business::ConvertItemAmounts(payments.get(), QStringLiteral("montantdev")), money("100"));
    auto bare = data->db->OpenRecordset(
        QStringLiteral("SELECT MontantDev, DateR, DateE FROM Reglement WHERE NumRgl = %1").arg(n), fo::dao::dbOpenSnapshot);
    EXPECT_EQ(fo::business::ConvertItemAmounts(bare.get(), QStringLiteral("montantdev")), money("655.957"));

    auto dues = data->db->OpenRecordset(QStringLiteral("Echeance"), fo::dao::dbOpenTable);
    dues->AddNew();
    dues->setValue(QStringLiteral("CodeDevise"), Variant(QStringLiteral("F")));
    dues->setValue(QStringLiteral("MontantDev"), Variant(money("655.957")));
    dues->setValue(QStringLiteral("MontantInteret"), Variant(money("65.5957")));
    dues->setValue(QStringLiteral("DateP"), Variant(fo::vb::DateSerial(2001, 5, 2)));
    dues->Update();
    // Puts the recordset back on the row just added, which is the row ConvertItemAmounts reads.
    dues->setBookmark(dues->LastModified());
    EXPECT_EQ(fo::business::ConvertItemAmounts(dues.get(), QStringLiteral("MONTANTDEV")), money("100"));
    // The interest field converts as well: 65.5957 divided by 6.55957 is 10.
    EXPECT_EQ(fo::business::ConvertItemAmounts(dues.get(), QStringLiteral("MontantInteret")), money("10"));
    // The value given wins over the row's; another field converts from the company currency.
    EXPECT_EQ(fo::business::ConvertItemAmounts(dues.get(), QStringLiteral("MontantDev"), Variant(money("6.55957"))),
        money("1"));
    EXPECT_EQ(fo::business::ConvertItemAmounts(dues.get(), QStringLiteral("Autre"), Variant(money("6.55957"))),
        money("6.55957"));
}

TEST_F(DocumentConversionTest, TheRateGoesWithTheRunUnlessSeveralCurrenciesAreKept)
{
    fo::report::EditionRequest request;
    // multiCurrency is shared by every test, so each setting here is followed by a reset to false.
    fo::report::reportServices().multiCurrency = false;
    PassFrancEuroRate(request);
    // With one currency and a company in francs, the run carries the fixed 6.55957 rate and the
    // franc flag.
    EXPECT_DOUBLE_EQ(request.CoursEuro, 6.55957);
    EXPECT_TRUE(request.SocieteEnFranc);
    fo::report::EditionRequest multi;
    fo::report::reportServices().multiCurrency = true;
    PassFrancEuroRate(multi);
    fo::report::reportServices().multiCurrency = false;
    // When several currencies are kept, no rate goes with the run and CoursEuro stays 0.
    EXPECT_EQ(multi.CoursEuro, 0);
}

TEST(ThirdPartyItems, EveryItemOfTheDocumentAndTheHeaderKeepsTheBank)
{
    ThirdPartyName t;
    t.nom = "N";
    t.adresse = "A1";
    t.suite = "A2";
    t.cp = "CP";
    t.ville = "V";
    t.domiciliation = "DOM";
    t.banque = "B";
    t.guichet = "G";
    t.compteBqe = "C";
    t.cleRib = "K";
    t.telephone = "T";
    t.fax = "F";
    t.civilite = "Civ";
    t.pays = "P";
    t.portable = "M";
    t.email = "E";
    t.interlocuteur = "I";
    t.famille = "Fam";
    // Each item number is paired with the field it prints; 44 and 1 print nothing, as the next
    // checks show.
    const std::pair<int, const char*> items[] = { { 32, "N" }, { 33, "A1" }, { 34, "A2" }, { 35, "CP" }, { 36, "V" },
        { 37, "DOM" }, { 38, "B" }, { 39, "G" }, { 40, "C" }, { 41, "K" }, { 42, "T" }, { 43, "F" }, { 60, "Civ" },
        { 61, "P" }, { 62, "M" }, { 63, "E" }, { 64, "I" }, { 65, "Fam" } };
    for (const auto& [item, text] : items)
        EXPECT_EQ(ThirdPartyItem(t, item), QString::fromLatin1(text)) << item;
    EXPECT_FALSE(ThirdPartyItem(t, 44));
    EXPECT_FALSE(ThirdPartyItem(t, 1));

    ThirdPartyName header;
    header.nom = "Chantier";
    header.ville = "Colmar";
    // The header's name and address replace the third party's, including the empty address, while
    // the bank details and the telephone stay.
    ApplyDocumentHeader(t, header);
    EXPECT_EQ(t.nom, QStringLiteral("Chantier"));
    EXPECT_EQ(t.ville, QStringLiteral("Colmar"));
    EXPECT_TRUE(t.adresse.isEmpty());
    EXPECT_EQ(t.banque, QStringLiteral("B"));
    EXPECT_EQ(t.telephone, QStringLiteral("T"));
}

} // namespace
