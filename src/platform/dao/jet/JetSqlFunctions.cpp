// Registration of the dialect's collation, functions and aggregates on an SQLite connection.
#include "JetSqlFunctions.h"

#include "platform/vb/Conversions.h"
#include "platform/vb/DateTime.h"
#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"
#include "platform/vb/Strings.h"

#include <QRegularExpression>
#include <QStringList>
#include <sqlite3.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace fo::jet {

namespace {

JetSqlFunctions::FormatHook& formatHook()
{
    // One function-local static hook is shared by every connection in the process. An empty hook
    // means the runtime's own Format is used.
    static JetSqlFunctions::FormatHook hook;
    return hook;
}

const char* const kOverflow = "Dépassement de capacité";

// A column value as the runtime sees it; typeCode is the declared type when the translator knows it.
vb::Variant toVariant(sqlite3_value* v, int typeCode = 0)
{
    // typeCode uses the schema's codes: 8 Date, 1 Boolean, 5 Currency. Integers in a Date column
    // become day numbers, and Boolean columns become true for any non-zero value, so both -1 and 1
    // read as True.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return vb::Variant::null();
    case SQLITE_INTEGER: {
        qint64 i = sqlite3_value_int64(v);
        if (typeCode == 8)
            return vb::Variant(vb::Date(double(i)));
        if (typeCode == 1)
            return vb::Variant(i != 0);
        return vb::Variant::fromInt64(i);
    }
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(v);
        if (typeCode == 8)
            return vb::Variant(vb::Date(d));
        // A REAL in a Currency column becomes an exact amount only below 9e14 in magnitude. Larger
        // values stay doubles and are not scaled into ten-thousandths.
        if (typeCode == 5 && std::fabs(d) < 9e14)
            return vb::Variant(vb::Currency::fromDouble(d));
        return vb::Variant(d);
    }
    // Both TEXT and BLOB values reach this branch and are read as UTF-8 text of the stored byte
    // length.
    default:
        return vb::Variant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    }
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    QByteArray utf8 = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A runtime value stored the way the database stores it: yes/no -1/0, dates and amounts as REAL.
void result(sqlite3_context* ctx, const vb::Variant& v)
{
    switch (v.type()) {
    case vb::VarType::Empty:
    case vb::VarType::Null: sqlite3_result_null(ctx); break;
    // Yes/No is stored as -1 for True, matching how the database stores it, rather than SQLite's
    // 1.
    case vb::VarType::Boolean: sqlite3_result_int(ctx, v.boolValue() ? -1 : 0); break;
    case vb::VarType::Byte: sqlite3_result_int(ctx, v.byteValue()); break;
    case vb::VarType::Integer: sqlite3_result_int(ctx, v.intValue()); break;
    case vb::VarType::Long: sqlite3_result_int64(ctx, v.longValue()); break;
    case vb::VarType::Single: sqlite3_result_double(ctx, double(v.singleValue())); break;
    case vb::VarType::Double: sqlite3_result_double(ctx, v.doubleValue()); break;
    // Amounts and dates leave as REAL, so a Currency result loses its exact ten-thousandths form
    // on the way back to SQLite.
    case vb::VarType::Currency: sqlite3_result_double(ctx, v.currencyValue().toDouble()); break;
    case vb::VarType::Date: sqlite3_result_double(ctx, v.dateValue().serial()); break;
    case vb::VarType::String: resultText(ctx, v.stringValue()); break;
    }
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

QString text(sqlite3_value* v) { return vb::CStr(toVariant(v)); }

// Runs a runtime function; its run-time errors become SQL errors with the runtime's French text.
template <class F>
void guarded(sqlite3_context* ctx, F f)
{
    try {
        f();
    } catch (const vb::RuntimeError& e) {
        QByteArray msg = e.description().toUtf8();
        // Only vb::RuntimeError is turned into an SQL error, with the runtime's own description
        // text. No other exception type is caught here.
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
}

#define FN(name) void name(sqlite3_context* ctx, int argc, sqlite3_value** argv)
// Returns SQL NULL before the runtime function is called, so a Null argument gives Null instead of
// a runtime error.
#define NULL_IN(i) \
    if (isNull(argv[i])) { \
        sqlite3_result_null(ctx); \
        return; \
    }

FN(jetLike)
{
    NULL_IN(0);
    NULL_IN(1);
    // like() is called with the pattern first. The SQL function takes the pattern as argument 0
    // and the value as argument 1.
    guarded(ctx, [&] { sqlite3_result_int(ctx, JetSqlFunctions::like(text(argv[0]), text(argv[1])) ? 1 : 0); });
}

// Works as the & operator does: Null parts are skipped, so 'a' & Null & 'b' gives 'ab'. Only when
// every part is Null, or no argument is given, is the result Null.
FN(jetConcat)
{
    guarded(ctx, [&] {
        QString out;
        bool any = false;
        for (int i = 0; i < argc; ++i) {
            if (isNull(argv[i]))
                continue;
            any = true;
            out += text(argv[i]);
        }
        if (any)
            resultText(ctx, out);
        else
            sqlite3_result_null(ctx);
    });
}

FN(jetCstr)
{
    NULL_IN(0);
    // The optional second argument is the field's declared type, so that a Date or Yes/No column
    // converts as that type and not as a bare number.
    int type = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    guarded(ctx, [&] { resultText(ctx, vb::CStr(toVariant(argv[0], type))); });
}

FN(jetFormat)
{
    // Typed as the field is: a date column arrives as a day number and must format as a date.
    int type = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    guarded(ctx, [&] {
        vb::Variant value = toVariant(argv[0], type);
        // A Date field can hold a text value. When that text parses as a date, it is formatted as
        // a date. Otherwise it is formatted as the text it is.
        if (type == 8 && value.isString()) {
            if (auto d = vb::parseDate(value.stringValue()))
                value = vb::Variant(*d);
        }
        // A missing or Null format gives an empty format string, which the Format function handles
        // itself.
        QString format = argc > 1 && !isNull(argv[1]) ? text(argv[1]) : QString();
        const auto& hook = formatHook();
        resultText(ctx, hook ? hook(value, format, type) : vb::Format(value, format));
    });
}

// Whole-number arguments go through the runtime's CLng, so text such as '3' works and values out
// of range raise the runtime's own error.
int intArg(sqlite3_value* v) { return vb::CLng(toVariant(v)); }

FN(jetLeft)
{
    NULL_IN(0);
    guarded(ctx, [&] { resultText(ctx, vb::Left(text(argv[0]), intArg(argv[1]))); });
}

FN(jetRight)
{
    NULL_IN(0);
    guarded(ctx, [&] { resultText(ctx, vb::Right(text(argv[0]), intArg(argv[1]))); });
}

FN(jetMid)
{
    NULL_IN(0);
    guarded(ctx, [&] {
        // -1 stands for "to the end of the string" when no length is given or the length is Null.
        // An explicit negative length is refused on the next line instead.
        int length = argc > 2 && !isNull(argv[2]) ? intArg(argv[2]) : -1;
        if (argc > 2 && !isNull(argv[2]) && length < 0)
            throw vb::RuntimeError(vb::err::InvalidProcedureCall, QStringLiteral("Argument ou appel de procédure incorrect"));
        resultText(ctx, vb::Mid(text(argv[0]), intArg(argv[1]), length));
    });
}

FN(jetStr)
{
    NULL_IN(0);
    guarded(ctx, [&] { resultText(ctx, vb::StrText(toVariant(argv[0]))); });
}

FN(jetVal)
{
    guarded(ctx, [&] {
        // Unlike most functions here, Val(Null) is an error (94) and not a Null result.
        if (isNull(argv[0]))
            throw vb::RuntimeError(94, QStringLiteral("Utilisation incorrecte de Null"));
        // A value that is already numeric is returned unchanged, keeping its SQLite storage type.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
            sqlite3_result_value(ctx, argv[0]);
            return;
        }
        double v = vb::Val(text(argv[0]));
        // Whole results below 9e15 in magnitude come back as INTEGER, so Val('12') gives 12 and
        // Val('1.5') gives 1.5 as REAL.
        if (v == std::trunc(v) && std::fabs(v) < 9e15)
            sqlite3_result_int64(ctx, qint64(v));
        else
            sqlite3_result_double(ctx, v);
    });
}

FN(jetUcase) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::UCase(text(argv[0]))); }); }
FN(jetLcase) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::LCase(text(argv[0]))); }); }
FN(jetLen) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int(ctx, vb::Len(text(argv[0]))); }); }
FN(jetTrim) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::Trim(text(argv[0]))); }); }
FN(jetLtrim) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::LTrim(text(argv[0]))); }); }
FN(jetRtrim) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::RTrim(text(argv[0]))); }); }
FN(jetSpace) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::Space(intArg(argv[0]))); }); }
FN(jetChr) { NULL_IN(0); guarded(ctx, [&] { resultText(ctx, vb::Chr(intArg(argv[0]))); }); }
FN(jetAsc) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int(ctx, vb::Asc(text(argv[0]))); }); }
FN(jetString)
{
    NULL_IN(0);
    NULL_IN(1);
    guarded(ctx, [&] {
        int count = intArg(argv[0]);
        // A text second argument supplies the repeated character. A number is first turned into
        // its character with Chr, so String(3, 65) and String(3, 'A') both give 'AAA'.
        if (sqlite3_value_type(argv[1]) == SQLITE_TEXT)
            resultText(ctx, vb::String(count, text(argv[1])));
        else
            resultText(ctx, vb::String(count, vb::Chr(intArg(argv[1]))));
    });
}
// With 3 or 4 arguments the start position comes first, so i shifts the two strings to argv[1] and
// argv[2]. With 2 arguments the search starts at 1.
FN(jetInstr)
{
    // Queries compare text as the database does: without regard to case, unless told 0 (binary).
    int i = argc >= 3 ? 1 : 0;
    if (i)
        NULL_IN(0);
    NULL_IN(i);
    NULL_IN(i + 1);
    guarded(ctx, [&] {
        int start = i ? intArg(argv[0]) : 1;
        // Only a fourth argument equal to 0 selects a binary comparison. If it is left out, the
        // comparison ignores case.
        vb::CompareMode mode = argc == 4 && intArg(argv[3]) == 0 ? vb::CompareMode::Binary : vb::CompareMode::Text;
        sqlite3_result_int(ctx, vb::InStr(start, text(argv[i]), text(argv[i + 1]), mode));
    });
}
FN(jetSgn) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int(ctx, vb::Sgn(toVariant(argv[0]))); }); }
FN(jetInt) { NULL_IN(0); guarded(ctx, [&] { result(ctx, vb::Int(toVariant(argv[0]))); }); }
FN(jetFix) { NULL_IN(0); guarded(ctx, [&] { result(ctx, vb::Fix(toVariant(argv[0]))); }); }
FN(jetRound)
{
    NULL_IN(0);
    guarded(ctx, [&] {
        int decimals = argc > 1 && !isNull(argv[1]) ? intArg(argv[1]) : 0;
        result(ctx, vb::Round(toVariant(argv[0]), decimals));
    });
}
// Rounds to an amount through the runtime's CCur, then stores the amount as REAL, as result() does
// for Currency.
FN(jetCcur) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_double(ctx, vb::CCur(toVariant(argv[0])).toDouble()); }); }
FN(jetCdbl) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_double(ctx, vb::CDbl(toVariant(argv[0]))); }); }
FN(jetClng) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int64(ctx, vb::CLng(toVariant(argv[0]))); }); }
// Passes its argument through unchanged, but raises the overflow error when a number falls outside
// the 32-bit Long range. Text and Null are never range-checked.
FN(jetLong)
{
    (void)argc;
    const int type = sqlite3_value_type(argv[0]);
    const double v = type == SQLITE_INTEGER ? double(sqlite3_value_int64(argv[0])) : sqlite3_value_double(argv[0]);
    // The negated range test also catches a NaN REAL, because every comparison with NaN is false.
    if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && !(v >= -2147483648.0 && v <= 2147483647.0)) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}
FN(jetCint) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int(ctx, vb::CInt(toVariant(argv[0]))); }); }
// Yes/No results follow the database's convention: -1 for True and 0 for False.
FN(jetCbool) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_int(ctx, vb::CBool(toVariant(argv[0])) ? -1 : 0); }); }
FN(jetCdate) { NULL_IN(0); guarded(ctx, [&] { sqlite3_result_double(ctx, vb::CDate(toVariant(argv[0])).serial()); }); }
FN(jetDatevalue)
{
    NULL_IN(0);
    // datePart drops the time of day, so DateValue of a date with a time gives midnight of that
    // day.
    guarded(ctx, [&] { sqlite3_result_double(ctx, vb::CDate(toVariant(argv[0])).datePart().serial()); });
}
FN(jetDateserial)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    guarded(ctx, [&] {
        sqlite3_result_double(ctx, vb::DateSerial(intArg(argv[0]), intArg(argv[1]), intArg(argv[2])).serial());
    });
}
FN(jetTimeserial)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    guarded(ctx, [&] {
        sqlite3_result_double(ctx, vb::TimeSerial(intArg(argv[0]), intArg(argv[1]), intArg(argv[2])).serial());
    });
}
// Dates arrive typed as code 8, so a stored number is read as a day number before CDate converts
// it.
vb::Date dateArg(sqlite3_value* v) { return vb::CDate(toVariant(v, 8)); }

FN(jetDateadd)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    guarded(ctx, [&] {
        sqlite3_result_double(ctx, vb::DateAdd(text(argv[0]), vb::CDbl(toVariant(argv[1])), dateArg(argv[2])).serial());
    });
}
FN(jetDatediff)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    guarded(ctx, [&] { sqlite3_result_int64(ctx, vb::DateDiff(text(argv[0]), dateArg(argv[1]), dateArg(argv[2]))); });
}
FN(jetDatepart)
{
    NULL_IN(1);
    guarded(ctx, [&] {
        // The interval is compared in lower case, so 'YYYY' and 'yyyy' give the same result.
        const QString interval = text(argv[0]).toLower();
        const vb::Date d = dateArg(argv[1]);
        int r;
        if (interval == u"yyyy")
            r = vb::Year(d);
        else if (interval == u"q")
            r = (vb::Month(d) - 1) / 3 + 1;
        else if (interval == u"m")
            r = vb::Month(d);
        else if (interval == u"y")
            r = vb::toQDate(d).dayOfYear();
        else if (interval == u"d")
            r = vb::Day(d);
        else if (interval == u"w")
            r = vb::Weekday(d);
        else if (interval == u"ww")
            r = int(vb::DateDiff(QStringLiteral("ww"), vb::DateSerial(vb::Year(d), 1, 1), d)) + 1;
        else if (interval == u"h")
            r = vb::Hour(d);
        else if (interval == u"n")
            r = vb::Minute(d);
        else if (interval == u"s")
            r = vb::Second(d);
        else
            throw vb::RuntimeError(vb::err::InvalidProcedureCall, QStringLiteral("Argument ou appel de procédure incorrect"));
        sqlite3_result_int(ctx, r);
    });
}

// Reads the runtime's clock, so a clock set by the runtime changes what the now, date and time
// functions return.
QDateTime now() { return vb::currentClock().now(); }

FN(jetNow) { sqlite3_result_double(ctx, vb::fromQDateTime(now()).serial()); }
FN(jetDateToday) { sqlite3_result_double(ctx, vb::fromQDate(now().date()).serial()); }
// The date is fixed at 30 December 1899, day zero of the serial count, so only the time of day
// remains as a fraction of a day.
FN(jetTime) { sqlite3_result_double(ctx, vb::fromQDateTime(QDateTime(QDate(1899, 12, 30), now().time())).serial()); }

FN(jetIdiv)
{
    NULL_IN(0);
    NULL_IN(1);
    guarded(ctx, [&] { result(ctx, vb::opIntDiv(toVariant(argv[0]), toVariant(argv[1]))); });
}
FN(jetMod)
{
    NULL_IN(0);
    NULL_IN(1);
    guarded(ctx, [&] { result(ctx, vb::opMod(toVariant(argv[0]), toVariant(argv[1]))); });
}
FN(jetPow)
{
    NULL_IN(0);
    NULL_IN(1);
    guarded(ctx, [&] { result(ctx, vb::opPow(toVariant(argv[0]), toVariant(argv[1]))); });
}

// Exact sums of amounts: each value is taken back to its ten-thousandths.
struct CurrencyAccumulator {
    qint64 sum;
    qint64 count;
    bool overflow;
    bool mismatch;
};

void curStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // SQLite zeroes the context on first allocation, so the sum, count and both flags start at
    // zero and false.
    auto* acc = static_cast<CurrencyAccumulator*>(sqlite3_aggregate_context(ctx, sizeof(CurrencyAccumulator)));
    if (!acc || isNull(argv[0]) || acc->overflow)
        return;
    double d = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        d = sqlite3_value_double(argv[0]);
    } else {
        try {
            d = vb::CDbl(toVariant(argv[0]));
        } catch (const vb::RuntimeError&) {
            acc->mismatch = true;
            acc->overflow = true;
            return;
        }
    }
    // Rounds to the nearest ten-thousandth: 12.34 becomes 123400. nearbyint uses the current
    // rounding mode.
    double scaled = std::nearbyint(d * 10000.0);
    // 9.2e18 sits just under the qint64 limit, so the cast below cannot overflow. The negated test
    // also catches NaN.
    if (!(std::fabs(scaled) < 9.2e18)) {
        acc->overflow = true;
        return;
    }
    // An overflow flag set by a failed addition stops every later step, and the final reports an
    // overflow error.
    if (__builtin_add_overflow(acc->sum, qint64(scaled), &acc->sum))
        acc->overflow = true;
    ++acc->count;
}

void curSumFinal(sqlite3_context* ctx)
{
    // A size of 0 does not allocate, so acc is null when no row reached the step, as with an empty
    // group.
    auto* acc = static_cast<CurrencyAccumulator*>(sqlite3_aggregate_context(ctx, 0));
    if (acc && acc->overflow) {
        // The error text names a type mismatch when a value could not be converted, and an
        // overflow otherwise.
        sqlite3_result_error(ctx, acc->mismatch ? "Incompatibilité de type" : kOverflow, -1);
        return;
    }
    // Groups with only Null values, or with no rows at all, give Null, as SUM does.
    if (!acc || acc->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, double(acc->sum) / 10000.0);
}

void curAvgFinal(sqlite3_context* ctx)
{
    auto* acc = static_cast<CurrencyAccumulator*>(sqlite3_aggregate_context(ctx, 0));
    if (acc && acc->overflow) {
        sqlite3_result_error(ctx, acc->mismatch ? "Incompatibilité de type" : kOverflow, -1);
        return;
    }
    if (!acc || acc->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // Average to the ten-thousandth, halves to even.
    qint64 q = acc->sum / acc->count, r = acc->sum % acc->count;
    qint64 twice = 2 * (r < 0 ? -r : r);
    if (twice > acc->count || (twice == acc->count && (q % 2 != 0)))
        q += acc->sum < 0 ? -1 : 1;
    sqlite3_result_double(ctx, double(q) / 10000.0);
}

struct FirstLast {
    // An owned copy made with sqlite3_value_dup, because argv values do not outlive the step call.
    sqlite3_value* value;
    bool seen;
};

void firstStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* acc = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, sizeof(FirstLast)));
    // Only the first row is copied. A Null first value is kept as a Null value, not skipped.
    if (acc && !acc->seen) {
        acc->value = sqlite3_value_dup(argv[0]);
        acc->seen = true;
    }
}

void lastStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* acc = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, sizeof(FirstLast)));
    if (acc) {
        // Each later row replaces the copy, freeing the previous one. Freeing a null pointer is a
        // no-op, which covers the first row.
        sqlite3_value_free(acc->value);
        acc->value = sqlite3_value_dup(argv[0]);
        acc->seen = true;
    }
}

void firstLastFinal(sqlite3_context* ctx)
{
    auto* acc = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, 0));
    if (!acc || !acc->value) {
        sqlite3_result_null(ctx);
        return;
    }
    // sqlite3_result_value copies the value, so the duplicate can be freed right after.
    sqlite3_result_value(ctx, acc->value);
    sqlite3_value_free(acc->value);
    acc->value = nullptr;
}

int collateJetText(void*, int la, const void* a, int lb, const void* b)
{
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    // Plain ASCII, the usual case, compares without decoding.
    bool ascii = true;
    // Both strings are scanned completely before any comparison, and the fast path is taken only
    // if neither holds a byte of 0x80 or above.
    for (int i = 0; i < la && ascii; ++i)
        ascii = pa[i] < 0x80;
    for (int i = 0; i < lb && ascii; ++i)
        ascii = pb[i] < 0x80;
    if (ascii) {
        int n = std::min(la, lb);
        for (int i = 0; i < n; ++i) {
            // Only a-z are folded to upper case, so 'abc' and 'ABC' compare equal, and 'abc'
            // against 'ABD' gives -1. When one string is a prefix of the other, the shorter one
            // sorts first.
            int ca = pa[i] >= 'a' && pa[i] <= 'z' ? pa[i] - 32 : pa[i];
            int cb = pb[i] >= 'a' && pb[i] <= 'z' ? pb[i] - 32 : pb[i];
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }
    // Text outside ASCII is decoded from UTF-8 and compared by compareText, which holds the
    // dialect's full comparison rules.
    return JetSqlFunctions::compareText(QString::fromUtf8(reinterpret_cast<const char*>(a), la),
        QString::fromUtf8(reinterpret_cast<const char*>(b), lb));
}

#undef FN
#undef NULL_IN

} // namespace

void JetSqlFunctions::setFormatHook(FormatHook hook) { formatHook() = std::move(hook); }

int JetSqlFunctions::registerAll(sqlite3* db)
{
    // With both switches off, a double-quoted token is always an identifier, so a misspelt "field"
    // fails instead of turning into a string.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // The collation is registered first. Any failure returns the SQLite status at once, leaving
    // the later functions unregistered.
    int rc = sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, collateJetText);
    if (rc != SQLITE_OK)
        return rc;
    struct Def {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // An argument count of -1 marks a function that takes a variable number of arguments and
    // checks argc itself.
    static const Def defs[] = {
        { "jet_like", 2, jetLike, true }, { "jet_concat", -1, jetConcat, true }, { "jet_cstr", -1, jetCstr, true },
        { "jet_format", -1, jetFormat, true }, { "jet_left", 2, jetLeft, true }, { "jet_right", 2, jetRight, true },
        { "jet_mid", -1, jetMid, true }, { "jet_str", 1, jetStr, true }, { "jet_val", 1, jetVal, true },
        { "jet_ucase", 1, jetUcase, true }, { "jet_lcase", 1, jetLcase, true }, { "jet_len", 1, jetLen, true },
        { "jet_trim", 1, jetTrim, true }, { "jet_ltrim", 1, jetLtrim, true }, { "jet_rtrim", 1, jetRtrim, true },
        { "jet_space", 1, jetSpace, true }, { "jet_chr", 1, jetChr, true }, { "jet_asc", 1, jetAsc, true },
        { "jet_string", 2, jetString, true }, { "jet_instr", -1, jetInstr, true }, { "jet_sgn", 1, jetSgn, true },
        { "jet_int", 1, jetInt, true }, { "jet_fix", 1, jetFix, true }, { "jet_round", -1, jetRound, true },
        { "jet_ccur", 1, jetCcur, true }, { "jet_cdbl", 1, jetCdbl, true }, { "jet_clng", 1, jetClng, true }, { "jet_long", 1, jetLong, true },
        { "jet_cint", 1, jetCint, true }, { "jet_cbool", 1, jetCbool, true }, { "jet_cdate", 1, jetCdate, true },
        { "jet_datevalue", 1, jetDatevalue, true }, { "jet_dateserial", 3, jetDateserial, true },
        { "jet_timeserial", 3, jetTimeserial, true }, { "jet_dateadd", 3, jetDateadd, true },
        { "jet_datediff", 3, jetDatediff, true }, { "jet_datepart", 2, jetDatepart, true },
        { "jet_now", 0, jetNow, false }, { "jet_date", 0, jetDateToday, false }, { "jet_time", 0, jetTime, false },
        { "jet_idiv", 2, jetIdiv, true }, { "jet_mod", 2, jetMod, true }, { "jet_pow", 2, jetPow, true },
    };
    for (const Def& d : defs) {
        int flags = SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0);
        rc = sqlite3_create_function_v2(db, d.name, d.args, flags, nullptr, d.fn, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    const int aggFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Both amount aggregates share curStep and differ only in their final function. jet_first and
    // jet_last share firstLastFinal in the same way.
    rc = sqlite3_create_function_v2(db, "cur_sum", 1, aggFlags, nullptr, nullptr, curStep, curSumFinal, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "cur_avg", 1, aggFlags, nullptr, nullptr, curStep, curAvgFinal, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "jet_first", 1, aggFlags, nullptr, nullptr, firstStep, firstLastFinal, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "jet_last", 1, aggFlags, nullptr, nullptr, lastStep, firstLastFinal, nullptr);
    return rc;
}

} // namespace fo::jet
