// Amount rules, code letters and the retention account.
#include "receivables/ReceivablesRules.h"

#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;

// The expected values trace as 100 plus 5 less the third amount: 105 less 105 leaves 0, and
// 104.999 leaves 0.001, which two decimals round to 0.
TEST(ReceivablesRulesTest, RemainingDueRoundsToTheCompanyDecimals)
{
    const auto c = [](const char* t) { return *Currency::parse(QString::fromLatin1(t)); };
    EXPECT_EQ(RemainingDue(c("100"), c("5"), c("105"), 2), Currency());
    EXPECT_EQ(RemainingDue(c("100"), c("5"), c("104.999"), 2), Currency());
    EXPECT_EQ(RemainingDue(c("100"), c("5"), c("60"), 2), c("45"));
    // 100 less 99.995 leaves 0.005, which two decimals round up to 0.01 rather than down to
    // nothing.
    EXPECT_EQ(LeftToMatch(c("100"), c("99.995"), 2), c("0.01"));
}

TEST(ReceivablesRulesTest, RetentionAccount)
{
    // The check refuses any code holding a hyphen, so the hyphenated codes below must come out of
    // CompanyRetentionAccount without one.
    const auto valid = [](QString& code) { return !code.contains(QLatin1Char('-')); };
    EXPECT_EQ(CompanyRetentionAccount(QString(), valid), QStringLiteral("411700000"));
    EXPECT_EQ(CompanyRetentionAccount(QStringLiteral("41-7"), valid), QStringLiteral("4117"));
    EXPECT_EQ(CompanyRetentionAccount(QStringLiteral("4117-0000"), valid), QStringLiteral("411700000"));
    // An account already nine characters long is returned as given, whatever the third party's
    // code.
    EXPECT_EQ(RetentionAccountFor(QStringLiteral("411799999"), QStringLiteral("411DUPONT")),
        QStringLiteral("411799999"));
    // 4117 takes DUP, the code's part after 411, and is padded with zeros to nine characters:
    // 4117DUP00.
    EXPECT_EQ(
        RetentionAccountFor(QStringLiteral("4117"), QStringLiteral("411DUP")), QStringLiteral("4117DUP00"));
}

TEST(ReceivablesRulesTest, CodeLettersAndConversion)
{
    EXPECT_TRUE(IsCashDeskPaymentKind(QStringLiteral("Z")));
    EXPECT_FALSE(IsCashDeskPaymentKind(QStringLiteral("X")));
    EXPECT_TRUE(IsManagementApplication(QStringLiteral("N")));
    EXPECT_FALSE(IsManagementApplication(QStringLiteral("C")));
    ReceivablesServices services;
    EXPECT_EQ(
        services.ConvertAmount(Currency::fromUnits(100), {}, QStringLiteral("E"), QStringLiteral("F"), 2),
        *Currency::parse(QStringLiteral("655.96")));
    // The same currency on both sides returns the amount unchanged.
    EXPECT_EQ(
        services.ConvertAmount(Currency::fromUnits(100), {}, QStringLiteral("F"), QStringLiteral("F"), 2),
        Currency::fromUnits(100));
}

TEST(ReceivablesRulesTest, EachSideOfALinkInItsOwnCurrency)
{
    ReceivablesServices services;
    const Currency hundred = Currency::fromUnits(100);
    // A Franc payment of 100 settles 15,24 Euro of a Euro due date, and the reverse.
    EXPECT_EQ(DueDateSideAmount(services, hundred, QStringLiteral("F"), QStringLiteral("E"), {}, 2),
        *Currency::parse(QStringLiteral("15.24")));
    // Converting the 15.24 back gives 99.97, not 100: each side is rounded to two decimals on its
    // own.
    EXPECT_EQ(PaymentSideAmount(services, *Currency::parse(QStringLiteral("15.24")), QStringLiteral("E"),
                  QStringLiteral("F"), {}, 2),
        *Currency::parse(QStringLiteral("99.97")));
    // The doubling hook shows that DueDateSideAmount converts through the services' convertAmount,
    // so 100 comes out as 200.
    services.convertAmount
        = [](Currency a, fo::vb::Date, const QString&, const QString&) { return a * int64_t(2); };
    EXPECT_EQ(DueDateSideAmount(services, hundred, QStringLiteral("USD"), QStringLiteral("E"), {}, 2),
        Currency::fromUnits(200));
}
