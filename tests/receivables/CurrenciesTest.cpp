// Currency rates and conversions over the currency tables of a company database, and the steps
// of the converter key.
#include "receivables/Currencies.h"

#include "ReceivablesFixture.h"
#include "business/BusinessHelpers.h"
#include "receivables/ClsReg.h"
#include "receivables/ReceivablesRules.h"
#include "platform/vb/RuntimeError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fo::receivables;
using fo::vb::Currency;
using fo::vb::DateSerial;
using fotest::cur;

namespace {

// Each test gets a fresh temporary company database whose currency tables are set up in SetUp.
class CurrenciesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fotest::ReceivablesDatabase data { dir.path(), true };
    // Built in SetUp, so it wraps the database of the fixture member declared above it.
    std::unique_ptr<CurrencyTables> tables;
    // Empty texts give the defaults: a cut-off at 31/12/1998 (checked below) and Euro output on.
    // The rate of USD after the cut-off depends on that Euro output.
    CurrencySettings settings = CurrencySettingsFrom({}, {});

    void SetUp() override
    {
        tables = std::make_unique<CurrencyTables>(data.db);
        // Creates the Euro and Franc rows at the fixed parity; later checks read back their name
        // "Euro" and symbol "FF".
        CreateDefaultCurrencies(*tables, FrancsPerEuro);
        // A currency that joined the Euro with the Franc, and one that never did.
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, DateIn, valeuro) "
                                        "VALUES ('D', 'Mark', 'DM', -1, #1999-01-01#, 1.95583)"));
        // USD never joined the Euro: DeviseIn 0 and no fixed Euro value, so every rate it has
        // comes from Devisel lines.
        data.db->Execute(QStringLiteral("INSERT INTO DeviseE (Code, Nom, Symbole, DeviseIn, valeuro) "
                                        "VALUES ('USD', 'Dollar', '$', 0, 0)"));
        // Marks: 3.354 Francs each in December 1998.
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('D', #1998-12-01#, 0, 3.354)"));
        // Before the cut-off the USD rate is in Francs: 5.5 Francs per dollar from June 1998.
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('USD', #1998-06-01#, 0, 5.5)"));
        // After the cut-off the rate stands against the Euro: 1.1 dollars per Euro from 2026.
        data.db->Execute(QStringLiteral(
            "INSERT INTO Devisel (Code, CodeDate, valeuro, valeur) VALUES ('USD', #2026-01-01#, 1.1, 0)"));
    }

    Currency convert(const char* amount, fo::vb::Date date, const char* from, const char* to)
    {
        // Every conversion in these tests rounds to 2 decimals.
        return ConvertedAmount(cur(amount), date, QString::fromLatin1(from), QString::fromLatin1(to), *tables, 2,
            settings);
    }
};

} // namespace

TEST_F(CurrenciesTest, ConversionTable)
{
    // 1999 lies after the default cut-off, and after the Mark's entry into the Euro.
    const auto in1999 = DateSerial(1999, 3, 15);
    // Before the cut-off, national rates in Francs apply.
    const auto in1998 = DateSerial(1998, 12, 15);
    const auto in2026 = DateSerial(2026, 3, 1);
    struct Case {
        const char* name;
        const char* amount;
        fo::vb::Date date;
        const char* from;
        const char* to;
        const char* expected;
    };
    // Worked figures: 100 F / 6.55957 = 15.2449 gives 15.24 on both sides of the cut-off. 100 F on
    // 1998-12-15 converted to D: 335.40 F / 3.354 = 100. 100 D to USD before the cut-off: 100 ×
    // 3.354 = 335.4 F, and 335.4 / 5.5 = 60.98. 110 USD to D in 2026: 110 / 1.1 = 100 E, and 100 ×
    // 1.95583 = 195.583, which rounds to 195.58. Codes compare without regard to case ("USD"
    // against "usd").
    const Case cases[] = {
        { "Francs to Euro", "100", in2026, "F", "E", "15.24" },
        { "Francs to Euro before the cut-off", "100", in1998, "F", "E", "15.24" },
        { "Euro to Francs", "100", in1999, "E", "F", "655.96" },
        { "same currency, rounded", "12.345", in2026, "USD", "usd", "12.35" },
        { "zero", "0", in2026, "E", "USD", "0" },
        { "Euro to a joined currency after its entry", "100", in1999, "E", "D", "195.58" },
        { "Euro to a joined currency before the cut-off", "100", in1998, "E", "D", "58.31" },
        { "a joined currency to Euro", "195.58", in1999, "D", "E", "100" },
        { "Francs to a joined currency before the cut-off", "335.40", in1998, "F", "D", "100" },
        { "a joined currency to Francs before the cut-off", "100", in1998, "D", "F", "335.4" },
        { "Euro to an outside currency", "100", in2026, "E", "USD", "110" },
        { "an outside currency to Euro", "110", in2026, "USD", "E", "100" },
        { "Francs to an outside currency", "655.96", in2026, "F", "USD", "110" },
        { "an outside currency to Francs", "110", in2026, "USD", "F", "655.96" },
        { "an outside currency to a joined one", "110", in2026, "USD", "D", "195.58" },
        { "a joined currency to an outside one before the cut-off", "100", in1998, "D", "USD", "60.98" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as text, so a mismatch shows both amounts in readable form.
        EXPECT_EQ(convert(c.amount, c.date, c.from, c.to).toString(), cur(c.expected).toString());
    }
}

TEST_F(CurrenciesTest, RatesAndTheirFlags)
{
    bool national = false, euro = false;
    // After its entry the Mark gives its fixed Euro value, and only the euro flag is raised.
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "D", DateSerial(1999, 3, 15), national, euro, settings), 1.95583);
    EXPECT_TRUE(euro);
    EXPECT_FALSE(national);
    national = euro = false;
    // Before the cut-off the same currency gives its Francs rate from the December 1998 line, with
    // the national flag.
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "D", DateSerial(1998, 12, 15), national, euro, settings), 3.354);
    EXPECT_TRUE(national);
    // An outside currency after the cut-off stands against the Euro, unless Euro output is off.
    national = euro = false;
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "USD", DateSerial(2026, 2, 1), national, euro, settings), 1.1);
    EXPECT_TRUE(euro);
    national = euro = false;
    // "non" turns Euro output off. The cut-off text is read day/month/two-digit year.
    const CurrencySettings noEuro = CurrencySettingsFrom(QStringLiteral("31/12/98"), QStringLiteral("non"));
    EXPECT_FALSE(noEuro.euroOutput);
    // With Euro output off, a rate stored only against the Euro yields nothing, and the rate is
    // flagged national.
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "USD", DateSerial(2026, 2, 1), national, euro, noEuro), 0.0);
    EXPECT_TRUE(national);
    // No line on or before the date, or no such currency: no rate at all.
    national = euro = false;
    // The only USD lines are dated 1998 and 2026, so none falls on or before 1990.
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "USD", DateSerial(1990, 1, 1), national, euro, settings), 0.0);
    national = euro = false;
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "ZZZ", DateSerial(2026, 1, 1), national, euro, settings), 0.0);
}

TEST_F(CurrenciesTest, SettingsDefaultsAndTheFrancParity)
{
    EXPECT_EQ(CurrencySettingsFrom({}, {}).cutOff.serial(), DateSerial(1998, 12, 31).serial());
    // A text that is not a date falls back to the default cut-off.
    EXPECT_EQ(CurrencySettingsFrom(QStringLiteral("pas une date"), {}).cutOff.serial(),
        DateSerial(1998, 12, 31).serial());
    // "30/06/01" reads as 30 June 2001.
    EXPECT_EQ(CurrencySettingsFrom(QStringLiteral("30/06/01"), {}).cutOff.serial(), DateSerial(2001, 6, 30).serial());
    // Only the first letter seems to count, in either case: "O" turns Euro output on and "n" turns
    // it off.
    EXPECT_TRUE(CurrencySettingsFrom({}, QStringLiteral("O")).euroOutput);
    EXPECT_FALSE(CurrencySettingsFrom({}, QStringLiteral("n")).euroOutput);

    // A parity stored wrong is put back when the Franc's rate is read.
    data.db->Execute(QStringLiteral("UPDATE DeviseE SET valeuro = 6.5 WHERE Code = 'F'"));
    bool national = false, euro = false;
    // The rate comes back as the fixed parity, whatever was stored.
    EXPECT_DOUBLE_EQ(EuroRateOfCurrency(*tables, "F", DateSerial(2026, 1, 1), national, euro, settings), FrancsPerEuro);
    // Reading the rate also rewrites the row: the stored value reads back as 6.5596, not the 6.5
    // written above.
    EXPECT_EQ(data.sum(QStringLiteral("SELECT valeuro FROM DeviseE WHERE Code = 'F'")).toDouble(), 6.5596);
    EXPECT_EQ(CurrencyName(*tables, "E"), QStringLiteral("Euro"));
    EXPECT_EQ(CurrencySymbol(*tables, "F"), QStringLiteral("FF"));
    // An unknown code gives an empty name, not an error.
    EXPECT_EQ(CurrencyName(*tables, "ZZZ"), QString());

    // Created when missing.
    data.db->Execute(QStringLiteral("DELETE FROM DeviseE"));
    // With the table emptied, asking for the parity recreates both the Euro and the Franc rows.
    EXPECT_DOUBLE_EQ(FrancEuroParity(*tables), FrancsPerEuro);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM DeviseE WHERE Code IN ('E', 'F')")), 2);
}

TEST_F(CurrenciesTest, AZeroRateIsRefusedNotAZeroAmount)
{
    // With its only post-cut-off line at zero, USD has a rate line but no usable rate.
    data.db->Execute(QStringLiteral("UPDATE Devisel SET valeuro = 0 WHERE Code = 'USD'"));
    // Both directions throw rather than divide by zero or multiply down to a zero amount.
    EXPECT_THROW(convert("100", DateSerial(2026, 3, 1), "USD", "E"), fo::vb::RuntimeError);
    EXPECT_THROW(convert("100", DateSerial(2026, 3, 1), "E", "USD"), fo::vb::RuntimeError);
}

TEST(ConverterKey, StepsAndCaptions)
{
    // Three presses in a Euro window: Francs, then Euro again.
    ConverterStep s = NextConverterState(false, QStringLiteral("E"), 0);
    // State 1 means the window now shows Francs. Its caption offers the way back to Euro.
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.target, QStringLiteral("F"));
    EXPECT_EQ(ConverterCaptionFor(false, QStringLiteral("E"), s.state).tag, QStringLiteral("Convertir en Euro"));
    s = NextConverterState(false, QStringLiteral("E"), s.state);
    // A second press returns to state 0 with no target, meaning the window's own currency.
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.target, QString());
    EXPECT_EQ(ConverterCaptionFor(false, QStringLiteral("E"), s.state).tag, QStringLiteral("Convertir en Franc"));
    EXPECT_EQ(NextConverterState(false, QStringLiteral("F"), 0).target, QStringLiteral("E"));

    // Another currency in multi-currency mode: Euro, Franc, its own.
    s = NextConverterState(true, QStringLiteral("USD"), 0);
    EXPECT_EQ(s.target, QStringLiteral("E"));
    EXPECT_EQ(ConverterCaptionFor(true, QStringLiteral("USD"), s.state).boxPicture, QStringLiteral("MONNAIE_EURO"));
    s = NextConverterState(true, QStringLiteral("USD"), s.state);
    EXPECT_EQ(s.target, QStringLiteral("F"));
    s = NextConverterState(true, QStringLiteral("USD"), s.state);
    EXPECT_EQ(s.state, 0);
    // State 2 is the Franc display, so its caption offers the window's own currency.
    EXPECT_EQ(ConverterCaptionFor(true, QStringLiteral("USD"), 2).tag, QStringLiteral("Convertir en Devise"));
}

TEST_F(CurrenciesTest, OneConverterAndAMissingRateIsAnError)
{
    // Hooks this module's conversion into the business helpers, so both paths below reach the same
    // tables.
    InstallCurrencyConverter();
    struct Case {
        const char* from;
        const char* to;
        fo::vb::Date date;
        const char* amount;
        const char* expected; // "" : no rate
    };
    const Case cases[] = {
        { "E", "USD", DateSerial(2026, 3, 1), "100", "110" },
        { "USD", "E", DateSerial(2026, 3, 1), "110", "100" },
        { "D", "E", DateSerial(1999, 3, 15), "195.58", "100" },
        { "F", "E", DateSerial(2026, 3, 1), "100", "15.24" },
        { "USD", "E", DateSerial(1990, 1, 1), "100", "" },
        { "ZZZ", "E", DateSerial(2026, 3, 1), "100", "" },
        { "E", "ZZZ", DateSerial(2026, 3, 1), "100", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        const Currency amount = cur(c.amount);
        if (*c.expected) {
            // The business helpers' conversion and the receivables' give the same amount.
            EXPECT_EQ(fo::business::ConvertAmount(amount, fo::vb::Variant(c.date), from, to, 2), cur(c.expected));
            EXPECT_EQ(receivablesServices().ConvertAmount(amount, c.date, from, to, 2), cur(c.expected));
        } else {
            EXPECT_THROW(fo::business::ConvertAmount(amount, fo::vb::Variant(c.date), from, to, 2), fo::vb::RuntimeError);
            EXPECT_THROW(receivablesServices().ConvertAmount(amount, c.date, from, to, 2), fo::vb::RuntimeError);
        }
    }
    // Unhooks the converter so later tests in the process do not reach one installed here.
    fo::business::businessHelperServices().convertedAmount = nullptr;
}

TEST_F(CurrenciesTest, AWriteNeedingAMissingRateStopsWithAMessage)
{
    // A due date in a currency without a rate, settled by a Euro payment made for it.
    const qint32 due = data.addDueDate(QStringLiteral("CLI1"), cur("100"), QStringLiteral("F1"), QStringLiteral("ZZZ"));
    ClsReg reg;
    PaymentKeys keys;
    keys.typeTiers = QStringLiteral("C");
    // Init with key 0 starts a new payment for customers (type "C").
    ASSERT_TRUE(reg.Init(0, keys));
    reg.setVCode(QStringLiteral("CLI1"));
    reg.setVModeP(QStringLiteral("V"));
    reg.setVJournal(QStringLiteral("BQ1"));
    reg.setVCodeDev(QStringLiteral("E"));
    reg.setVDateR(fo::vb::Variant(DateSerial(2026, 3, 1)));
    reg.setVDateE(fo::vb::Variant(DateSerial(2026, 3, 1)));
    reg.setVMtDev(cur("100"));
    reg.setChosenDueDates({ due });
    // The write fails as a whole. The checks below find exactly one message naming both
    // currencies, no payment or link rows, nothing settled on the due date and no posting.
    EXPECT_EQ(reg.Maj(), fo::business::MajFailed);
    ASSERT_EQ(data.messages.size(), 1);
    EXPECT_TRUE(data.messages[0].contains(QStringLiteral("Conversion impossible de la devise ZZZ en E"))) << data.messages[0].toStdString();
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Reglement")), 0);
    EXPECT_EQ(data.count(QStringLiteral("SELECT Count(*) FROM Lien")), 0);
    EXPECT_EQ(data.settled(due), Currency());
    EXPECT_EQ(data.posting.postings, 0);
}

// An amount posted and then given back converts to the same figure both ways: halves are
// rounded by their size, the sign put back.
TEST(CurrencyConversionTest, AHalfCentRoundsTheSameForAnAmountAndItsOpposite)
{
    struct Case {
        const char* amount;
        double rate;
        bool divide;
        const char* expected;
    };
    // With divide set the amount is divided by the rate: 12.34 / 0.8 = 15.425, and the half goes
    // away from zero to 15.43. Without divide it is multiplied: 10.01 × 0.5 = 5.005 gives 5.01.
    const Case cases[] = {
        { "12.34", 0.8, true, "15.43" }, // 15.425
        { "49.99", 0.8, true, "62.49" }, // 62.4875
        { "10.01", 0.5, false, "5.01" }, // 5.005
        { "100", 6.55957, false, "655.96" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(ApplyConversionFactor(cur(c.amount), c.rate, c.divide, 2), cur(c.expected));
        // The negated amount must give exactly the negated result. Rounding on the magnitude keeps
        // -15.425 at -15.43 instead of moving it toward -15.42.
        EXPECT_EQ(ApplyConversionFactor(-cur(c.amount), c.rate, c.divide, 2), -cur(c.expected));
    }
}
