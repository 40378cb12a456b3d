// Entry formats: reading both forms, and typed texts checked into values or the field's error.
#include "platform/forms/EntryFormat.h"

#include "platform/vb/DateTime.h"

#include <QDate>
#include <gtest/gtest.h>
#include "support/QtPrinters.h"

// Readable values in failure messages.
using namespace fo::forms;
using fo::vb::Currency;
using fo::vb::Variant;

namespace {

// One row: a field type code, the short format, the entry format string and the typed text, with
// the expected result written in the encoded form below.
struct CheckCase {
    const char* name;
    int typeChamp;
    const char* format; // short format
    const char* param; // entry format string
    const char* typed;
    // Expected: "null", "text:...", "num:<raw ten-thousandths>", "date:yyyy-mm-dd", "time:hh:mm",
    // or "err:<error text>".
    const char* expected;
};

// Shared by the N5.2 Plg=0-> and 5.2;>0 rows: five digits with two decimals make 99 999,99 the
// upper bound, and the lower bound of 0 is shown with the two decimals.
const char* const rangeTwoDecimals = "err:Vous devez saisir une valeur@comprise entre 0,00 et 99 999,99";

// Numbers come back as Currency raw ten-thousandths: "1234,5" is 1234.5 × 10000 = 12345000. Both
// ',' and '.' act as decimal marks and spaces as thousands separators. Too many digits or decimals
// give the range error instead of being cut. A non-empty entry format string overrides the short
// format. A choice is stored as its key letter, upper-cased.
const CheckCase checkCases[] = {
    // Texts
    { "TextAsTyped", 0, "", "A60", "Dupont & Fils", "text:Dupont & Fils" },
    { "TextUpper", 0, "", "A8 Car=M RCH", "dupont", "text:DUPONT" },
    { "TextFirstUpper", 0, "", "A30 Car=m", "banque du nord", "text:Banque du nord" },
    { "TextEmptyIsNull", 0, "", "A8 Car=M", "   ", "null" },
    { "TextTooLong", 0, "", "A2@CODE Car=M", "ABC", "err:La saisie ne peut dépasser 2 caractères." },
    { "PasswordInCapitals", 0, "", "A4 Car=*", "abc1", "text:ABC1" },
    { "ShortTextUpper", 0, "9;M;R;S", "", "f001", "text:F001" },
    { "ShortTextRequired", 0, "30;O", "", "", "err:La saisie est obligatoire." },
    // Numbers
    { "NumberFrenchDecimal", 1, "", "N13.2", "1234,5", "num:12345000" },
    { "NumberBlankThousands", 1, "", "N13.2", "1 234 567,89", "num:12345678900" },
    { "NumberPointAsDecimal", 1, "", "N10.2", "12.5", "num:125000" },
    { "NumberNegative", 1, "", "N10.2", "-3,25", "num:-32500" },
    { "NumberEmptyIsNull", 1, "", "N10.2", "", "null" },
    { "NumberTooManyDecimals", 1, "", "N5.2 Plg=0->", "1,234", rangeTwoDecimals },
    { "NumberTooManyDigits", 1, "", "N5.2 Plg=0->", "123456", rangeTwoDecimals },
    { "NumberBelowRange", 1, "", "N5.2 Plg=0->", "-1", rangeTwoDecimals },
    { "NumberAtUpperBound", 1, "", "N5.2 Plg=0->", "99999,99", "num:999999900" },
    { "NumberRangeBoth", 1, "", "N8.0 Plg=1->255", "256",
        "err:Vous devez saisir une valeur@comprise entre 1 et 255" },
    { "NumberRangeLowest", 1, "", "N8.0 Plg=1->255", "1", "num:10000" },
    { "NumberNotANumber", 1, "", "N10.2", "12a",
        "err:Vous devez saisir une valeur@comprise entre -9 999 999 999,99 et 9 999 999 999,99" },
    { "ShortPositive", 1, "5.2;>0", "", "-0,01", rangeTwoDecimals },
    { "ShortPositiveZero", 1, "5.2;>0", "", "0", "num:0" },
    { "ShortBothBounds", 1, "2;>1;<10", "", "10", "num:100000" },
    { "ShortBoundsRefuse", 1, "2;>1;<10", "", "11",
        "err:Vous devez saisir une valeur@comprise entre 1 et 10" },
    { "ShortMatchedAmount", 1, "14.2;>125,50", "", "125,49",
        "err:Vous devez saisir une valeur@comprise entre 125,50 et 99 999 999 999 999,99" },
    { "DefaultBounds", 1, "", "N", "1", "num:10000" },
    // Dates
    // Typed on 15/12/2026: two-digit years mean 1976 to 2075.
    { "DateTwoDigitYear2000s", 2, "", "D JMA RCH", "15/07/29", "date:2029-07-15" },
    { "DateTwoDigitYear30", 2, "", "D JMA RCH", "15/07/30", "date:2030-07-15" },
    { "DateTwoDigitYearLastOfWindow", 2, "", "D JMA", "31/12/75", "date:2075-12-31" },
    { "DateTwoDigitYearFirstOfWindow", 2, "", "D JMA", "01/01/76", "date:1976-01-01" },
    { "DateLeapDay2032", 2, "", "D JMA", "29/02/32", "date:2032-02-29" },
    { "DateYear00", 2, "", "D JMA", "29/02/00", "date:2000-02-29" },
    { "DateFourDigitYear", 2, "", "D JMA", "01/02/1999", "date:1999-02-01" },
    { "DateDigitsOnly", 2, "", "D JMA", "311201", "date:2001-12-31" },
    { "DateShortParts", 2, "", "D JMA", "1/2/03", "date:2003-02-01" },
    { "DateInvalidDay", 2, "", "D JMA", "31/02/01", "err:La date saisie est invalide !" },
    { "DateGarbage", 2, "", "D JMA", "3x/02/01", "err:La date saisie est invalide !" },
    { "DateRequiredByDefault", 2, "", "D JMA RCH", "", "err:La date saisie est invalide !" },
    { "DateOptional", 2, "", "D JMA RCH Obl=N", "", "null" },
    { "DateShortOptional", 2, "JMA;F", "", "", "null" },
    { "DateShortRequired", 2, " ", "", "", "err:La date saisie est invalide !" },
    { "MonthYear", 2, "", "D MA", "07/02", "date:2002-07-01" },
    { "Time", 2, "", "D HM Obl=N", "14:05", "time:14:05" },
    { "TimeInvalid", 2, "", "D HM Obl=N", "25:00", "err:L'heure saisie est invalide !" },
    // Choices and accounts
    { "ChoiceByKey", 3, "&Oui;&Non;#F", "", "n", "text:N" },
    { "ChoiceByCaption", 3, "&Sur Place;&Hors Place", "", "hors place", "text:H" },
    { "ChoiceKeepsKeyCase", 3, "&Tout;&Euro;&Franc;#F", "", "e", "text:E" },
    { "ChoiceWithoutMarkUsesFirstLetter", 3, "&Appel Externe;Etat &Libre;Séparateur", "", "s", "text:S" },
    { "ChoiceUnknown", 3, "&Oui;&Non;#F", "", "x", "err:La valeur saisie n'est pas dans la liste." },
    { "AccountRooted", 4, "41;R;F", "", "411dupont", "text:411DUPONT" },
    { "AccountWrongRoot", 4, "41;R;F", "", "401DUPONT",
        "err:Le compte saisi est invalide.@@Un compte doit être constitué de 2 chiffres@suivis de 7 "
        "caractères alphanumériques.@@Le compte attendu ici doit être de@racine 41." },
    { "AccountShape", 4, "", "", "4X1DUPONT",
        "err:Le compte saisi est invalide.@@Un compte doit être constitué de 2 chiffres@suivis de 7 "
        "caractères alphanumériques." },
    { "AccountRoots", 4, "40;41;42", "", "43",
        "err:Le compte saisi est invalide.@@Un compte doit être constitué de 2 chiffres@suivis de 7 "
        "caractères alphanumériques.@@Le compte attendu ici doit être de@racine 40, 41 ou 42." },
};

// Encodes a check result in the same form as the expected column, so a failure prints both sides
// as readable text. The order matters: an error comes first, then null, Currency, date or time,
// and any other value is shown as text.
QString describe(const EntryCheck& c)
{
    if (!c.ok)
        return QStringLiteral("err:") + c.error;
    const Variant& v = c.value;
    if (v.isNull())
        return QStringLiteral("null");
    if (v.type() == fo::vb::VarType::Currency)
        return QStringLiteral("num:%1").arg(v.currencyValue().raw());
    if (v.isDate()) {
        const fo::vb::Date d = v.dateValue();
        // A date whose serial is below 1 carries no calendar day and is printed as a zero-padded
        // hh:mm, as in the "D HM" rows.
        if (d.serial() < 1)
            return QStringLiteral("time:%1:%2")
                .arg(fo::vb::Hour(d), 2, 10, QChar('0'))
                .arg(fo::vb::Minute(d), 2, 10, QChar('0'));
        return QStringLiteral("date:") + fo::vb::toQDate(d).toString(Qt::ISODate);
    }
    return QStringLiteral("text:") + v.toString();
}

// Googletest prints a parameter through this overload, so a failure shows only the row's name
// instead of the raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntryCheckTable : public ::testing::TestWithParam<CheckCase> { };

TEST_P(EntryCheckTable, TypedTextGivesValueOrError)
{
    const CheckCase& c = GetParam();
    // Today is fixed at 15 December 2026 09:00 for every row. That date sets the two-digit year
    // window the date rows expect, and the scoped object keeps it in place for the whole check.
    fo::vb::FakeClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    fo::vb::ScopedClock scoped(clock);
    // When the entry format string is not empty the short format is not read, as the
    // ReadsEntryFormatStrings test shows.
    const EntryFormat f
        = EntryFormat::parse(c.typeChamp, QString::fromUtf8(c.format), QString::fromUtf8(c.param));
    EXPECT_EQ(describe(f.check(QString::fromUtf8(c.typed))).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Formats, EntryCheckTable, ::testing::ValuesIn(checkCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The entry format string starts with a type letter and size, then optional tokens: "@" names a
// role, Car=M gives upper case, RCH turns lookup on, Sel=-1 selects all, Cad=G aligns left, Plg
// gives a range, Obl=N makes the field optional, and Car=* masks the field and forces capitals.
TEST(EntryFormat, ReadsEntryFormatStrings)
{
    EntryFormat f = EntryFormat::parseParam("A5@CODE Car=M RCH");
    EXPECT_EQ(f.type, EntryType::Text);
    EXPECT_EQ(f.size, 5);
    EXPECT_EQ(f.role, "CODE");
    EXPECT_EQ(f.letterCase, LetterCase::Upper);
    EXPECT_TRUE(f.lookup);
    EXPECT_FALSE(f.required);

    f = EntryFormat::parseParam("A255 @FILTRE RCH Sel=-1");
    EXPECT_EQ(f.size, 255);
    EXPECT_EQ(f.role, "FILTRE");
    EXPECT_TRUE(f.selectAll);

    // Plg=1-> gives no upper value, so the upper bound comes from the size: one digit with no
    // decimals gives 9.
    f = EntryFormat::parseParam("N1.0 Cad=G Plg=1->");
    EXPECT_EQ(f.type, EntryType::Number);
    EXPECT_EQ(f.alignment, Alignment::Left);
    EXPECT_EQ(f.lowerBound(), Currency::fromUnits(1));
    EXPECT_EQ(f.upperBound(), Currency::fromUnits(9));

    f = EntryFormat::parseParam("N3.0 AFF=0: Plg=0->");
    EXPECT_TRUE(f.blankWhenZero);
    // AFF=0: is a known token, so nothing is left in unknown.
    EXPECT_TRUE(f.unknown.isEmpty());

    f = EntryFormat::parseParam("A4 Car=*");
    EXPECT_TRUE(f.masked);
    EXPECT_EQ(f.letterCase, LetterCase::Upper);

    f = EntryFormat::parseParam("D JMA RCH Obl=N");
    EXPECT_EQ(f.type, EntryType::Date);
    EXPECT_FALSE(f.required);
    EXPECT_TRUE(f.lookup);

    // A token the reader does not know is kept as written in unknown instead of being dropped.
    f = EntryFormat::parseParam("A72 Car=M TRM=N");
    EXPECT_EQ(f.unknown, QStringList { "TRM=N" });

    // With an entry format string the short format is not read.
    f = EntryFormat::parse(0, "9;M;R;S", "A9 Car=M RCH Sel=-1");
    EXPECT_EQ(f.size, 9);
    EXPECT_TRUE(f.selectAll && f.lookup);
}

// Short format options are separated by ';'. "14.2" gives the size and decimals, and ">0" gives
// the lower bound. For choices, each "&" caption is one choice, with its key taken after the '&',
// and "#F" is not counted as one. For dates, the options of "JMA;R" set both lookup and required.
TEST(EntryFormat, ReadsShortFormats)
{
    EntryFormat f = EntryFormat::parseShort(1, "14.2;>0");
    EXPECT_EQ(f.size, 14);
    EXPECT_EQ(f.decimals, 2);
    EXPECT_EQ(f.lowerBound(), Currency::zero());

    // The options of "8.0;M;B;G;O" together turn off thousands separators and set blank-when-zero,
    // required and left alignment.
    f = EntryFormat::parseShort(1, "8.0;M;B;G;O");
    EXPECT_FALSE(f.thousands);
    EXPECT_TRUE(f.blankWhenZero && f.required);
    EXPECT_EQ(f.alignment, Alignment::Left);

    f = EntryFormat::parseShort(3, "&Euro;&Franc;#F");
    ASSERT_EQ(f.choices.size(), 2);
    EXPECT_EQ(f.choices[1].key, QChar('F'));

    f = EntryFormat::parseShort(2, "JMA;R");
    EXPECT_TRUE(f.lookup && f.required);
}

TEST(EntryFormat, ErrorTextRoundsBoundsToTheDecimals)
{
    // A size of 5 digits and 2 decimals with ">0": between 0 and 99 999,99.
    EXPECT_EQ(EntryFormat::parseShort(1, "5.2;>0").errorText().toStdString(),
        "Vous devez saisir une valeur@comprise entre 0,00 et 99 999,99");
    // With an empty short format there is no size, and the default bounds of ±100 000 000 000 000
    // are shown with no decimals.
    EXPECT_EQ(EntryFormat::parseShort(1, "").errorText().toStdString(),
        "Vous devez saisir une valeur@comprise entre -100 000 000 000 000 et 100 000 000 000 000");
}

// display is the reverse of check. For example, raw 12345678900 ÷ 10000 = 1234567,89 is shown as
// "1 234 567,89". Zero under AFF=0: shows as empty, dates show a two-digit year, a month-year
// shows "07/02", a choice key shows its caption without the '&', and null shows as empty.
TEST(EntryFormat, DisplayOfValues)
{
    EXPECT_EQ(
        EntryFormat::parseParam("N13.2").display(Variant(Currency::fromRaw(12345678900))), "1 234 567,89");
    EXPECT_EQ(EntryFormat::parseShort(1, "8.0;M").display(Variant(Currency::fromUnits(1234))), "1234");
    EXPECT_EQ(EntryFormat::parseParam("N3.0 AFF=0:").display(Variant(Currency::zero())), "");
    EXPECT_EQ(EntryFormat::parseParam("N10.2").display(Variant(Currency::fromRaw(-5000))), "-0,50");
    EXPECT_EQ(
        EntryFormat::parseParam("D JMA").display(Variant(fo::vb::fromQDate(QDate(2029, 7, 5)))), "05/07/29");
    EXPECT_EQ(
        EntryFormat::parseParam("D MA").display(Variant(fo::vb::fromQDate(QDate(2002, 7, 1)))), "07/02");
    EXPECT_EQ(EntryFormat::parseShort(3, "&Oui;&Non;#F").display(Variant("N")), "Non");
    EXPECT_EQ(EntryFormat::parseParam("N10.2").display(Variant::null()), "");
}

// acceptChar returns the character to insert, or a null QChar to refuse it. '.' becomes ',' in a
// number and '/' in a date. A second comma, letters in a number, decimals in N8.0, and '-' where
// Plg=0-> allows no negatives are all refused. Car=M upper-cases é to É, while Car=m upper-cases
// only the first character.
TEST(EntryFormat, TypedCharacters)
{
    const EntryFormat amount = EntryFormat::parseParam("N10.2");
    EXPECT_EQ(amount.acceptChar('.', "12", 2), QChar(','));
    EXPECT_EQ(amount.acceptChar(',', "12,5", 4), QChar());
    EXPECT_EQ(amount.acceptChar('a', "12", 2), QChar());
    EXPECT_EQ(amount.acceptChar('-', "", 0), QChar('-'));
    EXPECT_EQ(EntryFormat::parseParam("N8.0 Plg=0->").acceptChar('-', "", 0), QChar());
    EXPECT_EQ(EntryFormat::parseParam("N8.0").acceptChar(',', "1", 1), QChar());
    EXPECT_EQ(EntryFormat::parseParam("A8 Car=M").acceptChar(QChar(0xe9), "", 0), QChar(0xc9));
    EXPECT_EQ(EntryFormat::parseParam("A30 Car=m").acceptChar('b', "", 0), QChar('B'));
    EXPECT_EQ(EntryFormat::parseParam("A30 Car=m").acceptChar('b', "B", 1), QChar('b'));
    EXPECT_EQ(EntryFormat::parseParam("D JMA").acceptChar('.', "12", 2), QChar('/'));
}

// An oversized size is dropped to 0 and its token is reported in unknown, and decimals are capped
// at 4, so "N13.9" keeps size 13 with 4 decimals. The short format refuses an oversized size as
// well.
TEST(EntryFormat, AbsurdSizesAreRefused)
{
    for (const char* param : {"A99999999999", "A2000000000", "N40000.2", "N10.99999999999"}) {
        EntryFormat f = EntryFormat::parseParam(QString::fromLatin1(param));
        EXPECT_EQ(f.size, 0) << param;
        EXPECT_LE(f.decimals, 4) << param;
        EXPECT_FALSE(f.unknown.isEmpty()) << param;
    }
    EntryFormat f = EntryFormat::parseParam("N13.9");
    EXPECT_EQ(f.size, 13);
    EXPECT_EQ(f.decimals, 4);
    f = EntryFormat::parseShort(0, "99999999999;M");
    EXPECT_EQ(f.size, 0);
}
