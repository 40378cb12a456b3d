// Value formats and French amounts in words.
#include "report/script/AmountInWords.h"
#include "report/script/FormatValue.h"

#include "platform/dao/TableDef.h"
#include "platform/vb/Currency.h"

#include <gtest/gtest.h>

using namespace fo::report;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

struct WordsCase {
    const char* amount;
    bool euro;
    const char* expected;
};

TEST(AmountInWordsTest, FrenchRulesOfCheques)
{
    // As the cases show, "et" joins 21 and 71 but not 81 or 91. "vingts" and "cents" take an s
    // when they end the number or come before millions: 80 000 is "quatre-vingt mille", yet 80 000
    // 000 is "quatre-vingts millions". An exact million or milliard takes "de" or "d'" before the
    // currency, 1 000 001 does not, and zero and one keep the currency singular. 12,345 euros
    // gives 35 cents.
    static const WordsCase cases[] = {
        { "0", false, "zéro franc" },
        { "1", false, "un franc" },
        { "16", false, "seize francs" },
        { "17", false, "dix-sept francs" },
        { "21", false, "vingt et un francs" },
        { "22", false, "vingt-deux francs" },
        { "71", false, "soixante et onze francs" },
        { "72", false, "soixante-douze francs" },
        { "80", false, "quatre-vingts francs" },
        { "81", false, "quatre-vingt-un francs" },
        { "91", false, "quatre-vingt-onze francs" },
        { "99", false, "quatre-vingt-dix-neuf francs" },
        { "100", false, "cent francs" },
        { "101", false, "cent un francs" },
        { "200", false, "deux cents francs" },
        { "201", false, "deux cent un francs" },
        { "280", false, "deux cent quatre-vingts francs" },
        { "1000", false, "mille francs" },
        { "1001", false, "mille un francs" },
        { "2000", false, "deux mille francs" },
        { "80000", false, "quatre-vingt mille francs" },
        { "200000", false, "deux cent mille francs" },
        { "1000000", false, "un million de francs" },
        { "2000000", false, "deux millions de francs" },
        { "80000000", false, "quatre-vingts millions de francs" },
        { "200000000", false, "deux cents millions de francs" },
        { "1000001", false, "un million un francs" },
        { "3000000000", false, "trois milliards de francs" },
        { "21,50", true, "vingt et un euros et cinquante cents" },
        { "0,01", true, "un cent" },
        { "0,50", true, "cinquante cents" },
        { "0,50", false, "cinquante centimes" },
        { "-0,50", true, "moins cinquante cents" },
        { "0", true, "zéro euro" },
        { "1000000", true, "un million d'euros" },
        { "2000000000", true, "deux milliards d'euros" },
        { "1000000,10", true, "un million d'euros et dix cents" },
        { "1000001", true, "un million un euros" },
        { "1,80", false, "un franc et quatre-vingts centimes" },
        { "-12", false, "moins douze francs" },
        { "12,345", true, "douze euros et trente-cinq cents" },
    };
    for (const WordsCase& c : cases) {
        // Every amount here parses with a comma as its decimal separator, so the optional is
        // dereferenced unchecked. -0,50 shows that the sign is spoken as "moins" even with no
        // units part.
        const Currency amount = *Currency::parse(QString::fromUtf8(c.amount));
        EXPECT_EQ(AmountInWords(Variant(amount), c.euro).toStdString(), c.expected) << c.amount;
    }
    // A string of digits is taken as the amount as well.
    EXPECT_EQ(AmountInWords(Variant(QStringLiteral("201")), false), QStringLiteral("deux cent un francs"));
}

struct FormatCase {
    const char* format;
    Variant value;
    const char* expected;
};

TEST(FormatValueTest, NamedAndConditionalFormats)
{
    // {OUI/NON} matches whatever the case and takes -1, the Variant boolean true, as yes; "O" and
    // "N" strings are answers too. A format opening with an apostrophe is a list of key:text
    // entries split by semicolons: "1,D" names two keys, an empty key catches the rest, and with
    // neither, "Z" prints unchanged. The three-section formats are positive;negative;zero, so a
    // lone space blanks one case. Date serial 45000 counts days from 30/12/1899.
    const FormatCase cases[] = {
        { "{OUI/NON}", Variant(int16_t(-1)), "Oui" },
        { "{OUI/NON}", Variant(int16_t(0)), "Non" },
        { "{OUI/NON}", Variant("N"), "Non" },
        { "{OUI/NON}", Variant("O"), "Oui" },
        { "{oui/non}", Variant(false), "Non" },
        { "{COCHE}", Variant(true), "×" },
        { "'1,D:Débit;:Crédit", Variant(int16_t(1)), "Débit" },
        { "'1,D:Débit;:Crédit", Variant("D"), "Débit" },
        { "'1,D:Débit;:Crédit", Variant("C"), "Crédit" },
        // A letter of the list is no number: 0 is not "D".
        { "'1,D:Débit;:Crédit", Variant(int16_t(0)), "Crédit" },
        { "{SENS}", Variant("D"), "Débit" },
        { "{TIERS}", Variant("F"), "Fournisseur" },
        { "{tiers}", Variant("c"), "Client" },
        { "{MODEP}", Variant("R"), "L.C.R. papier" },
        { "'A:Alpha;B:Beta", Variant("Z"), "Z" },
        { "'Aucun;Banque", Variant("B"), "Banque" },
        { "{LETTRES}", Variant(int32_t(81)), "quatre-vingt-un francs" },
        { "{LETTRESEURO}", Variant(int32_t(2)), "deux euros" },
        { "{LETTRES}", Variant("1000,5"), "mille francs et cinquante centimes" },
        // Words already written stay as they are, never "zéro euro".
        { "{LETTRESEURO}", Variant("quatre-vingts francs"), "quatre-vingts francs" },
        { "{FICHIER IMAGE}", Variant("logo.bmp"), "logo.bmp" },
        { "", Variant("tel quel"), "tel quel" },
        { "0.00", Variant(3.5), "3,50" },
        { "dd/mm/yy", Variant(fo::vb::Date(45000.0)), "15/03/23" },
        // A balance in the column of its sense: debit when positive, credit without its sign.
        { "#,##0.00; ;#,##0.00", Variant(1234.5), "1 234,50" },
        { "#,##0.00; ;#,##0.00", Variant(-1234.5), " " },
        { "#,##0.00; ;#,##0.00", Variant(0.0), "0,00" },
        { " ;#,##0.00; ", Variant(-1234.5), "1 234,50" },
        { " ;#,##0.00; ", Variant(1234.5), " " },
        { " ;#,##0.00; ", Variant(0.0), " " },
    };
    for (const FormatCase& c : cases) {
        Variant v = c.value;
        // FormatValue rewrites the Variant in place, so the result is read back from v.
        FormatValue(QString::fromUtf8(c.format), v);
        EXPECT_EQ(v.toString().toStdString(), c.expected) << c.format;
    }
}

TEST(FormatValueTest, DefaultFieldFormatByTypeOrOwnProperty)
{
    using namespace fo::dao;
    // Currency and date fields get fixed default formats, booleans the yes/no named format, and a
    // plain text field none. A field's own QelFormat property wins, with its surrounding spaces
    // trimmed.
    EXPECT_EQ(DefaultFieldFormat(Field(QStringLiteral("M"), dbCurrency)), QStringLiteral("#,0.00"));
    EXPECT_EQ(DefaultFieldFormat(Field(QStringLiteral("B"), dbBoolean)), QStringLiteral("{OUI/NON}"));
    EXPECT_EQ(DefaultFieldFormat(Field(QStringLiteral("D"), dbDate)), QStringLiteral("dd/mm/yy"));
    EXPECT_EQ(DefaultFieldFormat(Field(QStringLiteral("T"), dbText, 10)), QString());
    Field own(QStringLiteral("T"), dbText, 1);
    own.Properties.push_back({ QStringLiteral("QelFormat"), dbText, Variant(QStringLiteral("  {TIERS} ")) });
    EXPECT_EQ(DefaultFieldFormat(own), QStringLiteral("{TIERS}"));
}

} // namespace

TEST(FormatValueTest, CriteriaTextsPrintTheBoundsAsChosen)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* printed;
    };
    const Case cases[] = {
        { "Période du [Date début] au [Date fin]", "01/01/26", "31/12/26", "Période du 01/01/26 au 31/12/26" },
        { "Période du [Date début] au [Date fin]", "", "13/12/26", "Période au 13/12/26" },
        { "Période du [Date début] au [Date fin]", "01/01/26", "", "Période du 01/01/26" },
        { "Du [Date début] au [Date fin]", "", "31/12/26", "au 31/12/26" },
        { "Echéances du [Date début] au [Date fin]", "", "", "" },
        { "Solde du client au [Date fin]", "01/01/26", "13/12/26", "Solde du client au 13/12/26" },
        // A label is not a linking word.
        { "Relevé [Date début] au [Date fin]", "", "31/12/26", "Relevé au 31/12/26" },
        { "Arrêté : [Date début]", "", "31/12/26", "" },
        { "Sans valeur", "", "", "Sans valeur" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The callback gives the end bound for "Date fin" and the start bound for any other name.
        // An empty bound drops its bracket along with the linking word before it, "du", "Du" or
        // "au". When every bracket of a text is empty the whole text goes, as with the due dates
        // and "Arrêté" rows, while a text with no bracket is kept.
        const QString printed = FillTextValues(QString::fromUtf8(c.text), [&](const QString& name) {
            return QString::fromUtf8(name == QStringLiteral("Date fin") ? c.to : c.from);
        });
        EXPECT_EQ(printed, QString::fromUtf8(c.printed));
    }
}

TEST(FormatValueTest, DecimalsAFormatPrints)
{
    // Decimals come from the digits after the point, with 2 for {MONTANT} and Standard and 0 for
    // {MONTANT0}. Percent, scientific, date and non-amount formats give -1.
    const std::pair<const char*, int> cases[] = {
        { "#,##0.00", 2 }, { "0.000", 3 }, { "#,##0", 0 }, { "{MONTANT}", 2 }, { "{MONTANT0}", 0 },
        { "#,##0.00 \"F\"", 2 }, { "Standard", 2 }, { "0.00%", -1 }, { "0.00E+00", -1 }, { "dd/mm/yy", -1 },
        { "{OUI/NON}", -1 }, { "", -1 },
    };
    for (const auto& [format, decimals] : cases)
        EXPECT_EQ(FormatDecimals(QString::fromUtf8(format)), decimals) << format;
    // Currency raw values carry four decimals. -0.075075 rounds at two decimals to -0.08, raw
    // -800, and raw 12350 (1.235) goes up to 1.24, raw 12400. A date format leaves the double
    // untouched.
    EXPECT_EQ(RoundAsPrinted(QStringLiteral("#,##0.00"), Variant(-0.075075)).currencyValue(), Currency::fromRaw(-800));
    EXPECT_EQ(RoundAsPrinted(QStringLiteral("#,##0.00"), Variant(Currency::fromRaw(12350))).currencyValue(), Currency::fromRaw(12400));
    EXPECT_EQ(RoundAsPrinted(QStringLiteral("dd/mm/yy"), Variant(1.2345)).toDouble(), 1.2345);
}
