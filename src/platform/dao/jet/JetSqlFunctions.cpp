// Registration of the dialect's collation, functions and aggregates on an SQLite connection.
#include "JetSqlFunctions.h"

#include "JetDate.h"

#include "platform/vb/Format.h"
#include "platform/vb/RuntimeError.h"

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
    static JetSqlFunctions::FormatHook hook;
    return hook;
}

JetSqlFunctions::Clock& clock()
{
    static JetSqlFunctions::Clock c;
    return c;
}

const char* const kOverflow = "Dépassement de capacité";
const char* const kTypeMismatch = "Incompatibilité de type";
const char* const kBadCall = "Appel de procédure ou argument incorrect";
const char* const kDivByZero = "Division par zéro";

QString text(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return JetSqlFunctions::cstr(sqlite3_value_double(v));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
    }
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void resultText(sqlite3_context* ctx, const QString& s)
{
    QByteArray utf8 = s.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A number read the way the runtime converts a value: text in French notation ("12,5") or plain.
bool toNumber(sqlite3_value* v, double& out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: out = double(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
    case SQLITE_TEXT: {
        QString s = text(v).trimmed();
        s.remove(u' ');
        s.remove(u'\u00A0');
        s.replace(u',', u'.');
        bool ok = false;
        out = s.toDouble(&ok);
        if (!ok && (s.compare(u"Vrai", Qt::CaseInsensitive) == 0 || s.compare(u"True", Qt::CaseInsensitive) == 0)) {
            out = -1;
            ok = true;
        } else if (!ok && (s.compare(u"Faux", Qt::CaseInsensitive) == 0 || s.compare(u"False", Qt::CaseInsensitive) == 0)) {
            out = 0;
            ok = true;
        }
        return ok;
    }
    default: return false;
    }
}

// Day number of a value: numbers are day numbers, texts are read as dd/mm/yyyy [hh:mm[:ss]].
bool toDate(sqlite3_value* v, double& out)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) {
        out = sqlite3_value_double(v);
        return true;
    }
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4}))?\s*(?:(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    auto m = re.match(text(v));
    if (!m.hasMatch() || (m.capturedLength(1) == 0 && m.capturedLength(4) == 0))
        return false;
    double days = 0;
    if (m.capturedLength(1)) {
        int d = m.captured(1).toInt(), mo = m.captured(2).toInt(), y = JetDate::expandYear(m.captured(3).toInt());
        if (!QDate::isValid(y, mo, d))
            return false;
        days = JetDate::fromYmd(y, mo, d);
    }
    if (m.capturedLength(4)) {
        int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        if (h > 23 || mi > 59 || s > 59)
            return false;
        days += (h * 3600 + mi * 60 + s) / 86400.0;
    }
    out = days;
    return true;
}

double bankersRound(double x, int decimals = 0)
{
    double scale = std::pow(10.0, decimals);
    // Correct the binary representation first so that 2.5 cents do not read as 2.4999...
    double scaled = x * scale;
    double nearest = std::nearbyint(scaled);
    if (std::fabs(scaled - nearest) < 1e-9 * std::max(1.0, std::fabs(scaled)))
        return nearest / scale;
    return std::nearbyint(std::round(scaled * 1e6) / 1e6) / scale;
}

#define FN(name) void name(sqlite3_context* ctx, int argc, sqlite3_value** argv)
#define NULL_IN(i) \
    if (isNull(argv[i])) { \
        sqlite3_result_null(ctx); \
        return; \
    }

FN(jetLike)
{
    NULL_IN(0);
    NULL_IN(1);
    sqlite3_result_int(ctx, JetSqlFunctions::like(text(argv[0]), text(argv[1])) ? 1 : 0);
}

FN(jetConcat)
{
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
}

FN(jetCstr)
{
    NULL_IN(0);
    int type = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    if (type == 8) {
        double d;
        if (toDate(argv[0], d)) {
            resultText(ctx, vb::Variant(vb::Date(d)).toString());
            return;
        }
    }
    resultText(ctx, text(argv[0]));
}

FN(jetFormat)
{
    // Typed as the field is: a date column arrives as a day number and must format as a date.
    int type = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    vb::Variant value;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: value = vb::Variant::null(); break;
    case SQLITE_INTEGER:
        value = type == 8 ? vb::Variant(vb::Date(sqlite3_value_double(argv[0])))
            : type == 1 ? vb::Variant(sqlite3_value_int64(argv[0]) != 0)
                        : vb::Variant::fromInt64(sqlite3_value_int64(argv[0]));
        break;
    case SQLITE_FLOAT: {
        double d = sqlite3_value_double(argv[0]);
        value = type == 8 ? vb::Variant(vb::Date(d)) : vb::Variant(d);
        if (type == 5) {
            try {
                value = vb::Variant(vb::Currency::fromDouble(d));
            } catch (const vb::RuntimeError&) {
            }
        }
        break;
    }
    default: {
        double d;
        value = type == 8 && toDate(argv[0], d) ? vb::Variant(vb::Date(d)) : vb::Variant(text(argv[0]));
        break;
    }
    }
    QString format = argc > 1 && !isNull(argv[1]) ? text(argv[1]) : QString();
    try {
        const auto& hook = formatHook();
        resultText(ctx, hook ? hook(value, format, type) : vb::Format(value, format));
    } catch (const vb::RuntimeError& e) {
        QByteArray msg = e.description().toUtf8();
        sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
    }
}

FN(jetLeft)
{
    NULL_IN(0);
    qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0 || isNull(argv[1])) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    resultText(ctx, text(argv[0]).left(n));
}

FN(jetRight)
{
    NULL_IN(0);
    qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0 || isNull(argv[1])) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    resultText(ctx, text(argv[0]).right(n));
}

FN(jetMid)
{
    NULL_IN(0);
    qint64 start = sqlite3_value_int64(argv[1]);
    qint64 len = argc > 2 && !isNull(argv[2]) ? sqlite3_value_int64(argv[2]) : -1;
    if (start < 1 || isNull(argv[1]) || (argc > 2 && len < 0 && !isNull(argv[2]))) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    QString s = text(argv[0]);
    resultText(ctx, start > s.size() ? QString() : s.mid(start - 1, len));
}

FN(jetStr)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    resultText(ctx, JetSqlFunctions::str(d));
}

FN(jetVal)
{
    if (isNull(argv[0])) {
        sqlite3_result_error(ctx, "Utilisation incorrecte de Null", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER || sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    double v = JetSqlFunctions::val(text(argv[0]));
    if (v == std::trunc(v) && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, qint64(v));
    else
        sqlite3_result_double(ctx, v);
}

FN(jetUcase) { NULL_IN(0); resultText(ctx, text(argv[0]).toUpper()); }
FN(jetLcase) { NULL_IN(0); resultText(ctx, text(argv[0]).toLower()); }
FN(jetLen) { NULL_IN(0); sqlite3_result_int64(ctx, text(argv[0]).size()); }

QString trimBlanks(const QString& s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    while (left && b < e && s[b] == u' ')
        ++b;
    while (right && e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

FN(jetTrim) { NULL_IN(0); resultText(ctx, trimBlanks(text(argv[0]), true, true)); }
FN(jetLtrim) { NULL_IN(0); resultText(ctx, trimBlanks(text(argv[0]), true, false)); }
FN(jetRtrim) { NULL_IN(0); resultText(ctx, trimBlanks(text(argv[0]), false, true)); }
FN(jetSpace) { NULL_IN(0); resultText(ctx, QString(std::max<qint64>(0, sqlite3_value_int64(argv[0])), u' ')); }
FN(jetChr)
{
    NULL_IN(0);
    qint64 c = sqlite3_value_int64(argv[0]);
    if (c < 0 || c > 255) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    resultText(ctx, QString(QChar(char16_t(c))));
}
FN(jetAsc)
{
    NULL_IN(0);
    QString s = text(argv[0]);
    if (s.isEmpty()) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    sqlite3_result_int(ctx, s[0].unicode());
}
FN(jetString)
{
    NULL_IN(0);
    NULL_IN(1);
    QString c = text(argv[1]);
    QChar ch = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? (c.isEmpty() ? QChar() : c[0]) : QChar(char16_t(sqlite3_value_int(argv[1])));
    if (ch.isNull()) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    resultText(ctx, QString(std::max<qint64>(0, sqlite3_value_int64(argv[0])), ch));
}
FN(jetInstr)
{
    int i = 0;
    qint64 start = 1;
    if (argc >= 3) {
        NULL_IN(0);
        start = sqlite3_value_int64(argv[0]);
        i = 1;
    }
    NULL_IN(i);
    NULL_IN(i + 1);
    if (start < 1) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    bool binary = argc == 4 && sqlite3_value_int(argv[3]) == 0;
    QString s = text(argv[i]), t = text(argv[i + 1]);
    if (start > s.size() && !t.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3_result_int64(ctx, s.indexOf(t, start - 1, binary ? Qt::CaseSensitive : Qt::CaseInsensitive) + 1);
}
FN(jetSgn)
{
    NULL_IN(0);
    double d = sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
}

void numberResult(sqlite3_context* ctx, sqlite3_value* original, double v)
{
    if (sqlite3_value_type(original) == SQLITE_INTEGER && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, qint64(v));
    else
        sqlite3_result_double(ctx, v);
}

FN(jetInt)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    numberResult(ctx, argv[0], std::floor(d));
}
FN(jetFix)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    numberResult(ctx, argv[0], std::trunc(d));
}
FN(jetRound)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    int decimals = argc > 1 && !isNull(argv[1]) ? sqlite3_value_int(argv[1]) : 0;
    if (decimals < 0 || decimals > 15) {
        sqlite3_result_error(ctx, kBadCall, -1);
        return;
    }
    numberResult(ctx, argv[0], bankersRound(d, decimals));
}
FN(jetCcur)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    if (std::fabs(d) > 922337203685477.5807) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    sqlite3_result_double(ctx, bankersRound(d, 4));
}
FN(jetCdbl)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    sqlite3_result_double(ctx, d);
}
void toInteger(sqlite3_context* ctx, sqlite3_value* v, double lo, double hi)
{
    double d;
    if (!toNumber(v, d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    d = bankersRound(d);
    if (d < lo || d > hi) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
    sqlite3_result_int64(ctx, qint64(d));
}
FN(jetClng) { NULL_IN(0); toInteger(ctx, argv[0], -2147483648.0, 2147483647.0); }
FN(jetCint) { NULL_IN(0); toInteger(ctx, argv[0], -32768.0, 32767.0); }
FN(jetCbool)
{
    NULL_IN(0);
    double d;
    if (!toNumber(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    sqlite3_result_int(ctx, d != 0 ? -1 : 0);
}
FN(jetCdate)
{
    NULL_IN(0);
    double d;
    if (!toDate(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    sqlite3_result_double(ctx, d);
}
FN(jetDatevalue)
{
    NULL_IN(0);
    double d;
    if (!toDate(argv[0], d)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    sqlite3_result_double(ctx, std::trunc(d));
}
FN(jetDateserial)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    sqlite3_result_double(ctx, JetDate::fromYmd(sqlite3_value_int(argv[0]), sqlite3_value_int(argv[1]), sqlite3_value_int(argv[2])));
}
FN(jetTimeserial)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    qint64 secs = sqlite3_value_int64(argv[0]) * 3600 + sqlite3_value_int64(argv[1]) * 60 + sqlite3_value_int64(argv[2]);
    sqlite3_result_double(ctx, secs / 86400.0);
}

int intervalCode(const QString& s)
{
    static const QStringList names = { "yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s" };
    return int(names.indexOf(s.toLower()));
}

FN(jetDateadd)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    int iv = intervalCode(text(argv[0]));
    double n = std::trunc(sqlite3_value_double(argv[1]));
    double d;
    if (iv < 0 || !toDate(argv[2], d)) {
        sqlite3_result_error(ctx, iv < 0 ? kBadCall : kTypeMismatch, -1);
        return;
    }
    double frac = d - std::trunc(d);
    int y, m, day;
    JetDate::toYmd(d, y, m, day);
    double result;
    switch (iv) {
    case 0: case 1: case 2: {
        int months = int(n) * (iv == 0 ? 12 : iv == 1 ? 3 : 1);
        QDate base(y, m, 1);
        QDate target = base.addMonths(months);
        int dd = std::min(day, target.daysInMonth());
        result = JetDate::fromYmd(target.year(), target.month(), dd) + frac;
        break;
    }
    case 3: case 4: case 5: result = d + n; break;
    case 6: result = d + 7 * n; break;
    case 7: result = d + n / 24.0; break;
    case 8: result = d + n / 1440.0; break;
    default: result = d + n / 86400.0; break;
    }
    sqlite3_result_double(ctx, result);
}

qint64 totalSeconds(double d) { return qint64(std::llround(d * 86400.0)); }
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

FN(jetDatediff)
{
    for (int i = 0; i < 3; ++i)
        NULL_IN(i);
    int iv = intervalCode(text(argv[0]));
    double d1, d2;
    if (iv < 0 || !toDate(argv[1], d1) || !toDate(argv[2], d2)) {
        sqlite3_result_error(ctx, iv < 0 ? kBadCall : kTypeMismatch, -1);
        return;
    }
    int y1, m1, dd1, y2, m2, dd2;
    JetDate::toYmd(d1, y1, m1, dd1);
    JetDate::toYmd(d2, y2, m2, dd2);
    qint64 s1 = totalSeconds(d1), s2 = totalSeconds(d2);
    qint64 r;
    switch (iv) {
    case 0: r = y2 - y1; break;
    case 1: r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3); break;
    case 2: r = (y2 * 12 + m2) - (y1 * 12 + m1); break;
    case 3: case 4: r = qint64(std::floor(d2)) - qint64(std::floor(d1)); break;
    case 5: r = (qint64(std::floor(d2)) - qint64(std::floor(d1))) / 7; break;
    case 6: r = floorDiv(qint64(std::floor(d2)) - 1, 7) - floorDiv(qint64(std::floor(d1)) - 1, 7); break; // Sundays crossed
    case 7: r = floorDiv(s2, 3600) - floorDiv(s1, 3600); break;
    case 8: r = floorDiv(s2, 60) - floorDiv(s1, 60); break;
    default: r = s2 - s1; break;
    }
    sqlite3_result_int64(ctx, r);
}

FN(jetDatepart)
{
    NULL_IN(1);
    int iv = intervalCode(text(argv[0]));
    double d;
    if (iv < 0 || !toDate(argv[1], d)) {
        sqlite3_result_error(ctx, iv < 0 ? kBadCall : kTypeMismatch, -1);
        return;
    }
    QDateTime dt = JetDate::toDateTime(d);
    int r = 0;
    switch (iv) {
    case 0: r = dt.date().year(); break;
    case 1: r = (dt.date().month() - 1) / 3 + 1; break;
    case 2: r = dt.date().month(); break;
    case 3: r = dt.date().dayOfYear(); break;
    case 4: r = dt.date().day(); break;
    case 5: r = dt.date().dayOfWeek() % 7 + 1; break; // Sunday = 1
    case 6: r = (dt.date().dayOfYear() + QDate(dt.date().year(), 1, 1).dayOfWeek() % 7 - 1) / 7 + 1; break;
    case 7: r = dt.time().hour(); break;
    case 8: r = dt.time().minute(); break;
    default: r = dt.time().second(); break;
    }
    sqlite3_result_int(ctx, r);
}

QDateTime now()
{
    const auto& c = clock();
    return c ? c() : QDateTime::currentDateTime();
}

FN(jetNow) { sqlite3_result_double(ctx, JetDate::fromDateTime(now())); }
FN(jetDateToday) { sqlite3_result_double(ctx, JetDate::fromDateTime(QDateTime(now().date(), QTime(0, 0)))); }
FN(jetTime) { sqlite3_result_double(ctx, now().time().msecsSinceStartOfDay() / 1000 / 86400.0); }

FN(jetIdiv)
{
    NULL_IN(0);
    NULL_IN(1);
    double a, b;
    if (!toNumber(argv[0], a) || !toNumber(argv[1], b)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    qint64 ia = qint64(bankersRound(a)), ib = qint64(bankersRound(b));
    if (ib == 0) {
        sqlite3_result_error(ctx, kDivByZero, -1);
        return;
    }
    sqlite3_result_int64(ctx, ia / ib);
}
FN(jetMod)
{
    NULL_IN(0);
    NULL_IN(1);
    double a, b;
    if (!toNumber(argv[0], a) || !toNumber(argv[1], b)) {
        sqlite3_result_error(ctx, kTypeMismatch, -1);
        return;
    }
    qint64 ia = qint64(bankersRound(a)), ib = qint64(bankersRound(b));
    if (ib == 0) {
        sqlite3_result_error(ctx, kDivByZero, -1);
        return;
    }
    sqlite3_result_int64(ctx, ia % ib);
}
FN(jetPow)
{
    NULL_IN(0);
    NULL_IN(1);
    sqlite3_result_double(ctx, std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// Exact sums of amounts: each value is taken back to its ten-thousandths.
struct CurrencyAccumulator {
    qint64 sum;
    qint64 count;
    bool overflow;
};

void curStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* acc = static_cast<CurrencyAccumulator*>(sqlite3_aggregate_context(ctx, sizeof(CurrencyAccumulator)));
    if (!acc || isNull(argv[0]) || acc->overflow)
        return;
    double d;
    if (!toNumber(argv[0], d)) {
        acc->overflow = true;
        return;
    }
    double scaled = std::nearbyint(d * 10000.0);
    if (!(std::fabs(scaled) < 9.2e18)) {
        acc->overflow = true;
        return;
    }
    if (__builtin_add_overflow(acc->sum, qint64(scaled), &acc->sum))
        acc->overflow = true;
    ++acc->count;
}

void curSumFinal(sqlite3_context* ctx)
{
    auto* acc = static_cast<CurrencyAccumulator*>(sqlite3_aggregate_context(ctx, 0));
    if (acc && acc->overflow) {
        sqlite3_result_error(ctx, kOverflow, -1);
        return;
    }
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
        sqlite3_result_error(ctx, kOverflow, -1);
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
    sqlite3_value* value;
    bool seen;
};

void firstStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* acc = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, sizeof(FirstLast)));
    if (acc && !acc->seen) {
        acc->value = sqlite3_value_dup(argv[0]);
        acc->seen = true;
    }
}

void lastStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* acc = static_cast<FirstLast*>(sqlite3_aggregate_context(ctx, sizeof(FirstLast)));
    if (acc) {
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
    for (int i = 0; i < la && ascii; ++i)
        ascii = pa[i] < 0x80;
    for (int i = 0; i < lb && ascii; ++i)
        ascii = pb[i] < 0x80;
    if (ascii) {
        int n = std::min(la, lb);
        for (int i = 0; i < n; ++i) {
            int ca = pa[i] >= 'a' && pa[i] <= 'z' ? pa[i] - 32 : pa[i];
            int cb = pb[i] >= 'a' && pb[i] <= 'z' ? pb[i] - 32 : pb[i];
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        return la == lb ? 0 : (la < lb ? -1 : 1);
    }
    return JetSqlFunctions::compareText(QString::fromUtf8(reinterpret_cast<const char*>(a), la),
        QString::fromUtf8(reinterpret_cast<const char*>(b), lb));
}

#undef FN
#undef NULL_IN

} // namespace

void JetSqlFunctions::setFormatHook(FormatHook hook) { formatHook() = std::move(hook); }
void JetSqlFunctions::setClock(Clock c) { clock() = std::move(c); }

int JetSqlFunctions::registerAll(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    int rc = sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, collateJetText);
    if (rc != SQLITE_OK)
        return rc;
    struct Def {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Def defs[] = {
        { "jet_like", 2, jetLike, true }, { "jet_concat", -1, jetConcat, true }, { "jet_cstr", -1, jetCstr, true },
        { "jet_format", -1, jetFormat, true }, { "jet_left", 2, jetLeft, true }, { "jet_right", 2, jetRight, true },
        { "jet_mid", -1, jetMid, true }, { "jet_str", 1, jetStr, true }, { "jet_val", 1, jetVal, true },
        { "jet_ucase", 1, jetUcase, true }, { "jet_lcase", 1, jetLcase, true }, { "jet_len", 1, jetLen, true },
        { "jet_trim", 1, jetTrim, true }, { "jet_ltrim", 1, jetLtrim, true }, { "jet_rtrim", 1, jetRtrim, true },
        { "jet_space", 1, jetSpace, true }, { "jet_chr", 1, jetChr, true }, { "jet_asc", 1, jetAsc, true },
        { "jet_string", 2, jetString, true }, { "jet_instr", -1, jetInstr, true }, { "jet_sgn", 1, jetSgn, true },
        { "jet_int", 1, jetInt, true }, { "jet_fix", 1, jetFix, true }, { "jet_round", -1, jetRound, true },
        { "jet_ccur", 1, jetCcur, true }, { "jet_cdbl", 1, jetCdbl, true }, { "jet_clng", 1, jetClng, true },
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
