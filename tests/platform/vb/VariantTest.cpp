// The runtime's operators on Variant: Null, Empty, coercions, result types and promotion.
#include "VbPrinters.h"

#include "platform/vb/DateTime.h"
#include "platform/vb/RuntimeError.h"

#include <QSet>
#include <gtest/gtest.h>
#include "support/TestValues.h"

using namespace fo::vb;

namespace {

using fotest::errorOf;

// Null is the runtime's Null kind, kept apart from the default-constructed Empty Variant().
const Variant Null = Variant::null();
const Variant True(true);
const Variant False(false);

} // namespace

TEST(Variant, KindsStayApart)
{
    EXPECT_EQ(Variant().type(), VarType::Empty);
    EXPECT_EQ(Null.type(), VarType::Null);
    EXPECT_EQ(Variant("").type(), VarType::String);
    EXPECT_EQ(Variant(int16_t(1)).type(), VarType::Integer);
    EXPECT_EQ(Variant(1).type(), VarType::Long);
    EXPECT_EQ(Variant(uint8_t(1)).type(), VarType::Byte);
    EXPECT_EQ(Variant(1.0f).type(), VarType::Single);
    EXPECT_EQ(Variant(Date(1)).type(), VarType::Date);
    // sameAs compares the kind as well as the value: Integer 1 and Long 1 differ, and so do Empty
    // and "".
    EXPECT_FALSE(Variant(int16_t(1)).sameAs(Variant(1)));
    EXPECT_TRUE(Null.sameAs(Variant::null()));
    EXPECT_FALSE(Variant().sameAs(Variant("")));
    // Five billion is beyond the Long range, so fromInt64 returns a Double equal to 5e9.
    EXPECT_EQ(Variant::fromInt64(5000000000LL), Variant(5e9));
    // Six inserts with one repeated Long 1 leave five keys. The set therefore keeps Integer 1,
    // Long 1 and "1" apart, and Null apart from Empty, which means == and hashing include the
    // kind.
    QSet<Variant> keys{Variant(1), Variant(int16_t(1)), Variant("1"), Variant::null(), Variant(), Variant(1)};
    EXPECT_EQ(keys.size(), 5);
    EXPECT_TRUE(keys.contains(Variant(int16_t(1))));
}

TEST(Variant, NullPropagates)
{
    const Variant one(1);
    // Every arithmetic and comparison operator, Not and Xor return Null when an operand is Null,
    // even Null = Null. Concatenating two Nulls also gives Null.
    for (const Variant& r : {Null + one, one - Null, Null * one, one / Null, opIntDiv(Null, one), opMod(one, Null),
                             opPow(Null, one), -Null, opEq(Null, Null), opEq(Null, one), opLt(one, Null),
                             opNot(Null), opXor(Null, True), opConcat(Null, Null)})
        EXPECT_TRUE(r.isNull()) << static_cast<int>(r.type());
    // A single Null or Empty operand of a concatenation acts as an empty string. Numbers and
    // booleans are converted with a decimal comma and "Vrai".
    EXPECT_EQ(opConcat(Null, "x"), Variant("x"));
    EXPECT_EQ(opConcat("a", Variant(1.5)), Variant("a1,5"));
    EXPECT_EQ(opConcat(Variant(), Variant(true)), Variant("Vrai"));
    // And and Or are three-valued: False decides And and True decides Or despite a Null operand,
    // and any other pair stays Null. With an Integer 0, the result keeps the Integer kind.
    EXPECT_EQ(opAnd(Null, False), False);
    EXPECT_TRUE(opAnd(Null, True).isNull());
    EXPECT_EQ(opOr(Null, True), True);
    EXPECT_TRUE(opOr(Null, False).isNull());
    EXPECT_EQ(opAnd(Null, Variant(int16_t(0))), Variant(int16_t(0)));
}

TEST(Variant, ArithmeticTypesAndPromotion)
{
    struct Case {
        const char* name;
        Variant result;
        Variant expected;
    } cases[] = {
        {"Integer overflow -> Long", Variant(int16_t(32767)) + Variant(int16_t(1)), Variant(32768)},
        {"Integer product -> Long", Variant(int16_t(200)) * Variant(int16_t(200)), Variant(40000)},
        {"Long overflow -> Double", Variant(2147483647) + Variant(1), Variant(2147483648.0)},
        {"Byte overflow -> Integer", Variant(uint8_t(255)) + Variant(uint8_t(1)), Variant(int16_t(256))},
        {"Byte below zero -> Integer", Variant(uint8_t(1)) - Variant(uint8_t(2)), Variant(int16_t(-1))},
        {"Byte stays Byte", Variant(uint8_t(2)) + Variant(uint8_t(3)), Variant(uint8_t(5))},
        {"negate -32768", -Variant(int16_t(-32768)), Variant(32768)},
        {"Integer + Long", Variant(int16_t(1)) + Variant(1), Variant(2)},
        {"Single + Long -> Double", Variant(1.5f) + Variant(1), Variant(2.5)},
        {"Booleans -> Integer", True + True, Variant(int16_t(-2))},
        {"Empty + Empty", Variant() + Variant(), Variant(int16_t(0))},
        {"Empty + Byte", Variant() + Variant(uint8_t(4)), Variant(uint8_t(4))},
        {"Empty + text", Variant() + Variant("x"), Variant("x")},
        {"text + text", Variant("1") + Variant("2"), Variant("12")},
        {"numeric text + number", Variant("1,5") + Variant(2), Variant(3.5)},
        {"text - text", Variant("5") - Variant("2"), Variant(3.0)},
        {"Currency + Long", Variant(Currency::fromRaw(15000)) + Variant(2), Variant(Currency::fromRaw(35000))},
        {"Currency exact sum", Variant(Currency::fromRaw(1000)) + Variant(Currency::fromRaw(2000)) - Variant(Currency::fromRaw(3000)),
         Variant(Currency::zero())},
        {"Currency x Currency", Variant(Currency::fromRaw(15000)) * Variant(Currency::fromRaw(15000)), Variant(Currency::fromRaw(22500))},
        {"Currency x Integer", Variant(Currency::fromRaw(12345)) * Variant(int16_t(3)), Variant(Currency::fromRaw(37035))},
        {"Currency + Double -> Double", Variant(Currency::fromRaw(15000)) + Variant(0.25), Variant(1.75)},
        {"Date + number", Variant(DateSerial(2001, 1, 31)) + Variant(30), Variant(DateSerial(2001, 3, 2))},
        {"Date - Date", Variant(DateSerial(2001, 3, 2)) - Variant(DateSerial(2001, 1, 31)), Variant(30.0)},
        {"Date - number", Variant(DateSerial(2001, 3, 2)) - Variant(1), Variant(DateSerial(2001, 3, 1))},
        {"division -> Double", Variant(1) / Variant(4), Variant(0.25)},
        {"Integer division -> Double", Variant(int16_t(1)) / Variant(int16_t(3)), Variant(1.0 / 3)},
        {"Single division", Variant(1.0f) / Variant(int16_t(4)), Variant(0.25f)},
        {"int div", opIntDiv(Variant(7), Variant(2)), Variant(3)},
        {"int div negative", opIntDiv(Variant(-7), Variant(2)), Variant(-3)},
        {"int div rounds operands", opIntDiv(Variant(2.5), Variant(1)), Variant(2)},
        {"int div Integer overflow", opIntDiv(Variant(int16_t(-32768)), Variant(int16_t(-1))), Variant(32768)},
        {"mod sign of dividend", opMod(Variant(-7), Variant(2)), Variant(-1)},
        {"mod negative divisor", opMod(Variant(7), Variant(-2)), Variant(1)},
        {"mod rounds operands", opMod(Variant(5.5), Variant(2)), Variant(0)},
        {"mod Integer", opMod(Variant(int16_t(7)), Variant(int16_t(4))), Variant(int16_t(3))},
        {"power", opPow(Variant(2), Variant(10)), Variant(1024.0)},
        {"not boolean", opNot(True), False},
        {"not integer", opNot(Variant(int16_t(0))), Variant(int16_t(-1))},
        {"and integers", opAnd(Variant(int16_t(12)), Variant(int16_t(10))), Variant(int16_t(8))},
        {"and bytes", opAnd(Variant(uint8_t(12)), Variant(uint8_t(10))), Variant(uint8_t(8))},
        {"and boolean with integer", opAnd(True, Variant(int16_t(5))), Variant(int16_t(5))},
        {"or booleans", opOr(False, True), True},
        {"xor", opXor(True, True), False},
    };
    // The case name streamed after the check tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

// Expected error numbers: a zero divisor gives 11, but 0 / 0 gives 6, the same as Currency or
// Double overflow. A divisor of 0.4 rounds to 0 and Empty counts as 0, so both also give 11.
// Non-numeric text gives 13, the root of a negative number gives 5, and compare, unlike the op
// functions, raises 94 on Null.
TEST(Variant, ArithmeticErrors)
{
    EXPECT_EQ(errorOf([] { return Variant(1) / Variant(0); }), 11);
    EXPECT_EQ(errorOf([] { return Variant(0) / Variant(0); }), 6);
    EXPECT_EQ(errorOf([] { return opIntDiv(Variant(1), Variant(0.4)); }), 11);
    EXPECT_EQ(errorOf([] { return opMod(Variant(1), Variant()); }), 11);
    EXPECT_EQ(errorOf([] { return Variant("a") + Variant(1); }), 13);
    EXPECT_EQ(errorOf([] { return Variant("a") * Variant("b"); }), 13);
    EXPECT_EQ(errorOf([] { return Variant(Currency::max()) + Variant(Currency::fromRaw(1)); }), 6);
    EXPECT_EQ(errorOf([] { return Variant(1e308) * Variant(10.0); }), 6);
    EXPECT_EQ(errorOf([] { return opPow(Variant(-8), Variant(0.5)); }), 5);
    EXPECT_EQ(errorOf([] { return compare(Null, Variant(1)); }), 94);
}

// Numeric text compares as a number ("9" < 10), and other text sorts after every number. Empty
// equals both 0 and "", fromRaw(1000) equals 0.1, and a date equals text read day first.
TEST(Variant, Comparisons)
{
    struct Case {
        const char* name;
        Variant result;
        Variant expected;
    } cases[] = {
        {"Long = Double", opEq(Variant(1), Variant(1.0)), True},
        {"text order", opLt(Variant("abc"), Variant("abd")), True},
        {"binary case", opEq(Variant("ABC"), Variant("abc")), False},
        {"text case", opEq(Variant("ABC"), Variant("abc"), CompareMode::Text), True},
        {"text accents case", opEq(Variant("été"), Variant("ÉTÉ"), CompareMode::Text), True},
        {"number vs numeric text", opEq(Variant(10), Variant("10")), True},
        {"numeric text compares as number", opLt(Variant("9"), Variant(10)), True},
        {"number before other text", opLt(Variant(10), Variant("abc")), True},
        {"text after number", opGt(Variant("abc"), Variant(10)), True},
        {"Empty = 0", opEq(Variant(), Variant(0)), True},
        {"Empty = \"\"", opEq(Variant(), Variant("")), True},
        {"Currency = Double", opEq(Variant(Currency::fromRaw(1000)), Variant(0.1)), True},
        {"Currency = Long", opEq(Variant(Currency::fromRaw(20000)), Variant(2)), True},
        {"Currency order", opLt(Variant(Currency::fromRaw(-1)), Variant(Currency::zero())), True},
        {"Boolean is -1", opEq(True, Variant(-1)), True},
        {"Date vs date text", opEq(Variant(DateSerial(2001, 12, 25)), Variant("25/12/2001")), True},
        {"ne", opNe(Variant(1), Variant(2)), True},
        {"le", opLe(Variant(2), Variant(2)), True},
        {"ge", opGe(Variant(1), Variant(2)), False},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
}

// The accessors use the same conversions. "1 234,5" reads as 1234.5 with a blank group separator
// and a decimal comma, and 2.5 becomes 2. Empty gives 0 and an empty string, while Null raises 94.
TEST(Variant, AccessorsFollowConversions)
{
    EXPECT_EQ(Variant("1 234,5").toDouble(), 1234.5);
    EXPECT_EQ(Variant(2.5).toInt(), 2);
    EXPECT_EQ(Variant().toString(), QString());
    EXPECT_EQ(Variant().toLong(), 0);
    EXPECT_EQ(errorOf([] { return Null.toLong(); }), 94);
    EXPECT_EQ(errorOf([] { return Null.toString(); }), 94);
}

// A value moved into a slot (a field's edit buffer): the slot reads the value whatever it held
// before, also once the value is gone, and a value moved into a slot without a string of its own
// gives its string up rather than sharing it.
TEST(Variant, MovedIntoASlotTheValueIsTheSlotsAlone)
{
    // Kept so the end of the test can check that no move changed the text the cases were copied
    // from.
    const QString text = QStringLiteral("abc").repeated(10);
    struct Case {
        Variant value, slot;
    };
    const Case cases[] = {
        { Variant(text), Null },
        { Variant(text), Variant(1) },
        { Variant(text), Variant(QStringLiteral("x").repeated(20)) },
        { Variant(2), Variant(text) },
        { Variant(Currency::fromRaw(5)), Variant(2.5) },
        { Null, Variant(text) },
    };
    for (const Case& c : cases) {
        // Copies the case, so c.value and c.slot stay intact for the comparisons after the move.
        Variant slot = c.slot;
        const bool slotHadText = slot.isString();
        {
            Variant value = c.value;
            value.moveInto(slot);
            // When the slot held no string, the source's string must now be null: the slot took
            // the string instead of sharing it. When the slot did hold text, nothing is checked
            // about the source.
            if (!slotHadText)
                EXPECT_TRUE(value.stringValue().isNull()) << value.stringValue().toStdString();
        }
        // Checked after value has gone out of scope, so the slot must not depend on the source
        // still existing.
        EXPECT_TRUE(slot.sameAs(c.value)) << slot.toString().toStdString();
    }
    EXPECT_EQ(text, QStringLiteral("abc").repeated(10));
}
