// The runtime's operators on Variant: result types, Null propagation and overflow promotion.
#include "Conversions.h"
#include "DateTime.h"
#include "RuntimeError.h"
#include "Strings.h"
#include "Variant.h"

#include <cmath>
#include <optional>

namespace fo::vb {

namespace {

[[noreturn]] void raise(int number)
{
    // The message comes from errorText, so the number and its text always match.
    throw RuntimeError(number, errorText(number));
}

// Arithmetic ranks, least to most precise, as the original orders them.
enum class Rank { Byte, Integer, Long, Single, Currency, Double };

bool isText(const Variant& v)
{
    return v.type() == VarType::String;
}

// The rank an operand takes in arithmetic; text must read as a number (else 13) and ranks Double.
Rank rankOf(const Variant& v)
{
    // The rank decides which representation a mixed operation computes in. Empty and Boolean rank
    // as Integer. Null, Date, Double and any unlisted type rank as Double.
    switch (v.type()) {
    case VarType::Byte:
        return Rank::Byte;
    case VarType::Empty:
    case VarType::Integer:
    case VarType::Boolean:
        return Rank::Integer;
    case VarType::Long:
        return Rank::Long;
    case VarType::Single:
        return Rank::Single;
    case VarType::Currency:
        return Rank::Currency;
    case VarType::String:
        // The parsed value is discarded here; the text is only checked, and CDbl converts it again
        // later.
        if (!parseNumber(v.stringValue()))
            raise(err::TypeMismatch);
        return Rank::Double;
    default:
        return Rank::Double;
    }
}

Rank resultRank(const Variant& a, const Variant& b)
{
    // Against Empty the other operand decides alone. For example, Empty + Byte 5 stays Byte rather
    // than being widened to Integer.
    if (a.isEmpty() && !b.isEmpty())
        return rankOf(b);
    if (b.isEmpty() && !a.isEmpty())
        return rankOf(a);
    const Rank ra = rankOf(a), rb = rankOf(b);
    // Neither Single nor Long holds the other's full range, so the pair widens to Double. For
    // example, Long 16777217 * Single 1 is a Double.
    if ((ra == Rank::Single && rb == Rank::Long) || (ra == Rank::Long && rb == Rank::Single))
        return Rank::Double;
    return std::max(ra, rb);
}

Variant integral(long long n, Rank rank)
{
    // Overflow promotes: Byte -> Integer -> Long -> Double.
    if (rank == Rank::Byte && n >= 0 && n <= 255)
        return Variant(static_cast<uint8_t>(n));
    // A Byte result out of 0..255 falls through to this test, because Rank::Byte is at or below
    // Integer. For example, Byte 200 + Byte 100 = 300 becomes Integer 300.
    if (rank <= Rank::Integer && n >= INT16_MIN && n <= INT16_MAX)
        return Variant(static_cast<int16_t>(n));
    // Integer 32767 + 1 = 32768 fails the 16-bit test and becomes Long. A Long sum beyond 32 bits
    // becomes Double.
    if (n >= INT32_MIN && n <= INT32_MAX)
        return Variant(static_cast<int32_t>(n));
    return Variant(static_cast<double>(n));
}

Variant checkedDouble(double d)
{
    // Infinity or NaN from a Double operation raises overflow instead of being stored.
    if (!std::isfinite(d))
        raise(err::Overflow);
    return Variant(d);
}

Variant checkedSingle(double d)
{
    if (!std::isfinite(d))
        raise(err::Overflow);
    // This is the largest finite float. A larger finite result is kept as a Double rather than
    // becoming infinity.
    if (std::fabs(d) > 3.402823466e38)
        return Variant(d); // Single overflow promotes to Double
    return Variant(static_cast<float>(d));
}

Currency multiplyCurrency(Currency a, Currency b)
{
    // Exact product of ten-thousandths, rounded half to even back to four decimals.
    const __int128 p = static_cast<__int128>(a.raw()) * b.raw();
    // The product of two raw values carries the scale twice, so dividing by Scale once restores a
    // raw value. C++ division truncates toward zero, so rest has the sign of p.
    __int128 q = p / Currency::Scale;
    const __int128 rest = p % Currency::Scale;
    const __int128 twice = rest * 2;
    // This rounds the truncated quotient half to even. On an exact half a positive q of 3 becomes
    // 4 and a q of 2 stays 2. The second branch does the same for negative products, moving away
    // from zero.
    if (twice > Currency::Scale || (twice == Currency::Scale && (q & 1)))
        ++q;
    else if (twice < -Currency::Scale || (twice == -Currency::Scale && (q & 1)))
        --q;
    // The 128-bit product cannot overflow, but the rounded quotient may not fit a 64-bit raw
    // value.
    if (q > INT64_MAX || q < INT64_MIN)
        raise(err::Overflow);
    return Currency::fromRaw(static_cast<int64_t>(q));
}

enum class Op { Add, Sub, Mul };

Variant arithmetic(const Variant& a, const Variant& b, Op op)
{
    // Empty + Empty is Integer 0. This case is checked here because resultRank would otherwise
    // rank both operands independently.
    const Rank rank = (a.isEmpty() && b.isEmpty()) ? Rank::Integer : resultRank(a, b);
    switch (rank) {
    case Rank::Byte:
    case Rank::Integer:
    case Rank::Long: {
        // The operation is done in 64 bits, so even Long * Long (at most about 2^62) cannot
        // overflow before integral() picks the result type.
        const long long x = CLng(a), y = CLng(b);
        const long long r = op == Op::Add ? x + y : (op == Op::Sub ? x - y : x * y);
        return integral(r, rank);
    }
    case Rank::Single: {
        // Single operands are combined in double precision; checkedSingle then narrows the result
        // or promotes it to Double when it is too large for a float.
        const double x = CSng(a), y = CSng(b);
        const double r = op == Op::Add ? x + y : (op == Op::Sub ? x - y : x * y);
        return checkedSingle(r);
    }
    case Rank::Currency: {
        const Currency x = CCur(a), y = CCur(b);
        if (op == Op::Add)
            return Variant(x + y);
        if (op == Op::Sub)
            return Variant(x - y);
        // A whole factor keeps the product exact without rounding.
        if (a.type() != VarType::Currency && a.type() != VarType::Single)
            return Variant(y * static_cast<int64_t>(CLng(a)));
        if (b.type() != VarType::Currency && b.type() != VarType::Single)
            return Variant(x * static_cast<int64_t>(CLng(b)));
        // A Single factor, or two Currency factors, take the rounded 128-bit product.
        return Variant(multiplyCurrency(x, y));
    }
    case Rank::Double:
        break;
    }
    // The Double rank, which covers Dates, Doubles and readable text, is computed here after the
    // switch.
    const double x = CDbl(a), y = CDbl(b);
    return checkedDouble(op == Op::Add ? x + y : (op == Op::Sub ? x - y : x * y));
}

Variant dateResult(double serial)
{
    // A serial that is not finite or falls outside these bounds raises overflow rather than
    // producing a Date.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        raise(err::Overflow);
    return Variant(Date(serial));
}

// Operands of "\", Mod and the logical operators: whole numbers with their kind.
struct Whole {
    // The whole-number value; Boolean True is stored as -1.
    long long value;
    // The narrowest rank the result may take.
    Rank rank;
    // Set only for a Boolean operand, so that the logical operators can keep the result Boolean.
    bool boolean;
};

Whole whole(const Variant& v)
{
    switch (v.type()) {
    case VarType::Byte:
        return {v.byteValue(), Rank::Byte, false};
    case VarType::Boolean:
        return {v.boolValue() ? -1 : 0, Rank::Integer, true};
    case VarType::Empty:
        return {0, Rank::Integer, false};
    case VarType::Integer:
        return {v.intValue(), Rank::Integer, false};
    default:
        // Long, Single, Double, Currency, Date and text all go through CLng and rank Long, so the
        // result of "\" or Mod on them is never Byte or Integer.
        return {CLng(v), Rank::Long, false};
    }
}

std::optional<int> compareValues(const Variant& a, const Variant& b, CompareMode mode)
{
    // nullopt means the result is unknown. The op* functions turn it into Null, and compare()
    // raises 94 instead.
    if (a.isNull() || b.isNull())
        return std::nullopt;
    auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    // Empty facing text counts as the empty string, and two Empties fall through to the numeric
    // compare as 0 = 0.
    const bool ta = isText(a) || (a.isEmpty() && isText(b));
    const bool tb = isText(b) || (b.isEmpty() && isText(a));
    if (ta && tb) {
        const QString x = a.isEmpty() ? QString() : a.stringValue();
        const QString y = b.isEmpty() ? QString() : b.stringValue();
        return StrComp(x, y, mode);
    }
    if (ta || tb) {
        // A text against a number: as numbers when it reads as one (a date against a date),
        // otherwise the number sorts first.
        const Variant& text = ta ? a : b;
        const Variant& other = ta ? b : a;
        std::optional<double> n;
        if (other.type() == VarType::Date) {
            if (auto d = parseDate(text.stringValue()))
                n = d->serial();
        }
        if (!n)
            n = parseNumber(text.stringValue());
        // Text that reads as neither a date nor a number sorts after any number: text against a
        // number gives 1, and a number against text gives -1.
        if (!n)
            return ta ? 1 : -1;
        const Variant converted(*n);
        // The converted side is a Double, so the recursive call takes a numeric path and does not
        // come back here.
        return ta ? compareValues(converted, other, mode) : compareValues(other, converted, mode);
    }
    if (a.type() == VarType::Currency || b.type() == VarType::Currency) {
        auto raw = [](const Variant& v) -> std::optional<__int128> {
            switch (v.type()) {
            case VarType::Currency:
                return v.currencyValue().raw();
            case VarType::Integer:
            case VarType::Long:
            case VarType::Byte:
            case VarType::Boolean:
            case VarType::Empty:
                // Whole numbers are scaled up to raw Currency in 128 bits, so Currency 3 equals
                // Long 3 exactly, with no rounding through double.
                return static_cast<__int128>(CLng(v)) * Currency::Scale;
            default:
                return std::nullopt;
            }
        };
        const auto x = raw(a), y = raw(b);
        if (x && y)
            return sign(*x, *y);
        // Against a floating value, as doubles: Currency 0,1 equals the Double 0.1.
        return sign(CDbl(a), CDbl(b));
    }
    return sign(CDbl(a), CDbl(b));
}

Variant truth(std::optional<int> c, bool (*test)(int))
{
    // A comparison involving Null yields Null rather than False.
    if (!c)
        return Variant::null();
    return Variant(test(*c));
}

} // namespace

QString errorText(int number)
{
    switch (number) {
    case 3:
        return QStringLiteral("Return sans GoSub");
    case 5:
        return QStringLiteral("Appel de procédure ou argument incorrect");
    case 6:
        return QStringLiteral("Dépassement de capacité");
    case 7:
        return QStringLiteral("Mémoire insuffisante");
    case 9:
        return QStringLiteral("L'indice n'appartient pas à la sélection");
    case 11:
        return QStringLiteral("Division par zéro");
    case 13:
        return QStringLiteral("Type incompatible");
    case 52:
        return QStringLiteral("Nom ou numéro de fichier incorrect");
    case 53:
        return QStringLiteral("Fichier introuvable");
    case 55:
        return QStringLiteral("Fichier déjà ouvert");
    case 61:
        return QStringLiteral("Disque plein");
    case 62:
        return QStringLiteral("L'entrée dépasse la fin de fichier");
    case 70:
        return QStringLiteral("Permission refusée");
    case 75:
        return QStringLiteral("Erreur d'accès au chemin/fichier");
    case 76:
        return QStringLiteral("Chemin d'accès introuvable");
    case 91:
        return QStringLiteral("Variable objet ou variable bloc With non définie");
    case 94:
        return QStringLiteral("Utilisation incorrecte de Null");
    default:
        // Any number not listed, including application-defined numbers, gets this generic text.
        return QStringLiteral("Erreur définie par l'application ou par l'objet");
    }
}

Variant operator+(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    // Text + text concatenates, and Empty joins as "". For example, "a" + Empty is "a". Text
    // against a number instead takes the arithmetic path, so "1" + 2 is Double 3.
    if ((isText(a) || a.isEmpty()) && (isText(b) || b.isEmpty()) && !(a.isEmpty() && b.isEmpty()))
        return Variant((a.isEmpty() ? QString() : a.stringValue()) + (b.isEmpty() ? QString() : b.stringValue()));
    if (a.isDate() || b.isDate())
        return dateResult(CDbl(a) + CDbl(b));
    return arithmetic(a, b, Op::Add);
}

Variant operator-(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    // The difference of two Dates is a plain Double count of days, not a Date.
    if (a.isDate() && b.isDate())
        return checkedDouble(a.dateValue().serial() - b.dateValue().serial());
    // A Date minus a number stays a Date, and so does a number minus a Date.
    if (a.isDate())
        return dateResult(a.dateValue().serial() - CDbl(b));
    if (b.isDate())
        return dateResult(CDbl(a) - b.dateValue().serial());
    return arithmetic(a, b, Op::Sub);
}

Variant operator*(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    // A product involving a Date is a Double, never a Date.
    if (a.isDate() || b.isDate())
        return checkedDouble(CDbl(a) * CDbl(b));
    return arithmetic(a, b, Op::Mul);
}

Variant operator/(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    // rankOf is called first so that text which does not read as a number raises a type mismatch
    // before any division.
    const Rank ra = rankOf(a), rb = rankOf(b);
    const double x = CDbl(a), y = CDbl(b);
    if (y == 0)
        raise(x == 0 ? err::Overflow : err::DivisionByZero);
    // The result is Single only when at least one side is Single and neither side ranks Long,
    // Currency or Double. For example, Integer / Single is Single, Long / Single is Double, and
    // Integer / Integer is Double.
    const bool single = (ra == Rank::Single || rb == Rank::Single) && ra <= Rank::Single && rb <= Rank::Single &&
                        ra != Rank::Long && rb != Rank::Long;
    if (a.type() == VarType::Currency && b.type() == VarType::Currency)
        return checkedDouble(static_cast<double>(static_cast<long double>(a.currencyValue().raw()) / b.currencyValue().raw()));
    return single ? checkedSingle(static_cast<float>(x) / static_cast<float>(y)) : checkedDouble(x / y);
}

Variant operator-(const Variant& a)
{
    switch (a.type()) {
    case VarType::Null:
        // Negation keeps Null as Null.
        return a;
    case VarType::Empty:
        return Variant(int16_t(0));
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
        // Integer -32768 negated is 32768, which integral() promotes to Long.
        return integral(-static_cast<long long>(CLng(a)), Rank::Integer);
    case VarType::Long:
        // Long -2147483648 negated does not fit 32 bits and becomes Double.
        return integral(-static_cast<long long>(a.longValue()), Rank::Long);
    case VarType::Single:
        return Variant(-a.singleValue());
    case VarType::Currency:
        return Variant(-a.currencyValue());
    case VarType::Date:
        return dateResult(-a.dateValue().serial());
    default:
        // Double, text and any other remaining type are negated as a Double. Text that is not
        // numeric fails inside CDbl.
        return checkedDouble(-CDbl(a));
    }
}

Variant opIntDiv(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const Whole x = whole(a), y = whole(b);
    if (y.value == 0)
        raise(err::DivisionByZero);
    return integral(x.value / y.value, std::max(x.rank, y.rank));
}

Variant opMod(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const Whole x = whole(a), y = whole(b);
    if (y.value == 0)
        raise(err::DivisionByZero);
    // The remainder takes the sign of the dividend, so -7 Mod 2 is -1 and 7 Mod -2 is 1.
    return integral(x.value % y.value, std::max(x.rank, y.rank));
}

Variant opPow(const Variant& a, const Variant& b)
{
    if (a.isNull() || b.isNull())
        return Variant::null();
    const double x = CDbl(a), y = CDbl(b);
    // A negative base with a fractional exponent, or zero raised to a negative power, raises
    // invalid procedure call. Every other result is a Double.
    if ((x < 0 && y != std::trunc(y)) || (x == 0 && y < 0))
        raise(err::InvalidProcedureCall);
    return checkedDouble(std::pow(x, y));
}

Variant opConcat(const Variant& a, const Variant& b)
{
    // Only Null & Null is Null; with one Null side the result is the other side as text.
    if (a.isNull() && b.isNull())
        return Variant::null();
    return Variant((a.isNull() ? QString() : CStr(a)) + (b.isNull() ? QString() : CStr(b)));
}

int compare(const Variant& a, const Variant& b, CompareMode mode)
{
    const auto c = compareValues(a, b, mode);
    // This is the sorting variant, so a Null on either side is an error rather than a Null result.
    if (!c)
        raise(94);
    return *c;
}

Variant opEq(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c == 0; });
}

Variant opNe(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c != 0; });
}

Variant opLt(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c < 0; });
}

Variant opLe(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c <= 0; });
}

Variant opGt(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c > 0; });
}

Variant opGe(const Variant& a, const Variant& b, CompareMode mode)
{
    return truth(compareValues(a, b, mode), [](int c) { return c >= 0; });
}

namespace {

Variant bitwiseResult(long long value, const Whole& x, const Whole& y)
{
    // Two Booleans give a Boolean, so True And False is False. A Boolean mixed with a number gives
    // a number.
    if (x.boolean && y.boolean)
        return Variant(value != 0);
    const Rank rank = std::max(x.rank, y.rank);
    // A Byte keeps only the low 8 bits and an Integer the low 16. For example, Not Integer 0 is
    // ~0, which is -1.
    if (rank == Rank::Byte)
        return Variant(static_cast<uint8_t>(value & 0xFF));
    if (rank == Rank::Integer)
        return Variant(static_cast<int16_t>(value));
    return Variant(static_cast<int32_t>(value));
}

Variant asBitwise(const Whole& w)
{
    // The operand is returned unchanged in its own kind, with Byte and Integer results narrowed as
    // in bitwiseResult.
    return bitwiseResult(w.value, w, w);
}

bool allBits(const Whole& w)
{
    // The all-ones pattern is 255 for a Byte, and -1 for the other kinds, which includes True.
    return w.rank == Rank::Byte ? w.value == 0xFF : w.value == -1;
}

} // namespace

Variant opNot(const Variant& a)
{
    if (a.isNull())
        return a;
    const Whole w = whole(a);
    // For example, Not Byte 0 is ~0 masked to 255, while Not True is False.
    return bitwiseResult(~w.value, w, w);
}

Variant opAnd(const Variant& a, const Variant& b)
{
    if (a.isNull() && b.isNull())
        return Variant::null();
    if (a.isNull() || b.isNull()) {
        // Null And False is False: every bit is known to be 0.
        const Whole w = whole(a.isNull() ? b : a);
        // Null with any nonzero operand stays Null, because the bits where the operand has a 1 are
        // unknown.
        return w.value == 0 ? asBitwise(w) : Variant::null();
    }
    const Whole x = whole(a), y = whole(b);
    return bitwiseResult(x.value & y.value, x, y);
}

Variant opOr(const Variant& a, const Variant& b)
{
    if (a.isNull() && b.isNull())
        return Variant::null();
    if (a.isNull() || b.isNull()) {
        const Whole w = whole(a.isNull() ? b : a);
        // Null Or True is True and Null Or Byte 255 is 255, because every bit is already 1. Any
        // other operand leaves the result Null.
        return allBits(w) ? asBitwise(w) : Variant::null();
    }
    const Whole x = whole(a), y = whole(b);
    return bitwiseResult(x.value | y.value, x, y);
}

Variant opXor(const Variant& a, const Variant& b)
{
    // Xor needs both sides to know any bit, so a Null on either side gives Null.
    if (a.isNull() || b.isNull())
        return Variant::null();
    const Whole x = whole(a), y = whole(b);
    return bitwiseResult(x.value ^ y.value, x, y);
}

} // namespace fo::vb
