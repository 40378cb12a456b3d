// Whole numbers of the linked programs.
#include "automation/BusNumbers.h"

#include "platform/vb/DateTime.h"

#include <QDBusVariant>
#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace fo::automation {

namespace {

// Unwraps a QDBusVariant so the type checks below see the value it carries. A wrapped number would
// otherwise fall to the default case and be refused as not whole.
QVariant plain(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Fills the reason only when the caller passed somewhere to put it, and always yields nullopt, so
// a caller can return its result directly.
std::optional<qint64> refused(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return std::nullopt;
}

} // namespace

// Each accepted type sets a wide value and whether it is whole. One range check at the end then
// covers every type the bus can carry.
std::optional<qint64> WholeNumberFromClient(const QVariant& raw, NumberRange range, const QString& name, QString* reason)
{
    const QVariant v = plain(raw);
    const QString shown = v.toString();
    std::optional<qint64> n;
    // Parsed wide, then compared: a number too large for 64 bits is out of range too, never cut.
    long double wide = 0;
    bool whole = false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        wide = static_cast<long double>(v.toLongLong());
        whole = true;
        break;
    // Read as unsigned so that a value above the qint64 maximum stays large and fails the range
    // check.
    case QMetaType::ULongLong:
        wide = static_cast<long double>(v.toULongLong());
        whole = true;
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole only when finite with no fraction: 3.0 passes, while 3.5, NaN and infinities are
        // refused as not whole.
        whole = std::isfinite(d) && std::floor(d) == d;
        wide = d;
        break;
    }
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        // Blank or spaces-only text counts as Null, giving the same message as an absent value.
        if (t.isEmpty())
            return refused(reason, QStringLiteral("La valeur de ") + name + QStringLiteral(" est absente (Null)."));
        bool ok = false;
        const qlonglong parsed = t.toLongLong(&ok);
        if (ok) {
            wide = parsed;
            whole = true;
        } else {
            // Digits beyond 64 bits: a whole number, out of any range.
            static const QRegularExpression digits(QStringLiteral("^[-+]?[0-9]+$"));
            whole = digits.match(t).hasMatch();
            // Text such as "99999999999999999999" fails toLongLong. A digit string gets ±1e30,
            // outside every NumberRange, so it is refused as out of range. Any other text is
            // refused as not whole.
            wide = t.startsWith(QLatin1Char('-')) ? -1e30L : 1e30L;
        }
        break;
    }
    case QMetaType::UnknownType:
        return refused(reason, QStringLiteral("La valeur de ") + name + QStringLiteral(" est absente (Null)."));
    // Other types, such as bool, keep whole false and are refused as not a whole number.
    default:
        break;
    }
    if (!whole)
        return refused(reason,
            QStringLiteral("La valeur de ") + name + QStringLiteral(" doit être un nombre entier (« ") + shown
                + QStringLiteral(" » reçu)."));
    if (wide < static_cast<long double>(range.minimum) || wide > static_cast<long double>(range.maximum))
        return refused(reason,
            QStringLiteral("La valeur de ") + name + QStringLiteral(" (") + shown + QStringLiteral(") est hors de sa plage (")
                + QString::number(range.minimum) + QStringLiteral(" à ") + QString::number(range.maximum)
                + QStringLiteral(")."));
    // Reached only within range, so the conversion keeps the value.
    n = static_cast<qint64>(wide);
    return n;
}

namespace {

// 30/12/1899, day 0 of the program's dates.
constexpr qint64 DayZeroJulian = 2415019;

} // namespace

// An absent value or blank text gives Null. Any value that is not a string is refused before
// parsing.
std::optional<vb::Variant> DateFromClient(const QVariant& raw, const QString& name, QString* reason)
{
    const QVariant v = plain(raw);
    if (!v.isValid())
        return vb::Variant::null();
    if (v.typeId() != QMetaType::QString) {
        refused(reason, QStringLiteral("La valeur de ") + name
                + QStringLiteral(" doit être une date « aaaa-mm-jj » (« ") + v.toString() + QStringLiteral(" » reçu)."));
        return std::nullopt;
    }
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return vb::Variant::null();
    // ISO is tried first, then dd/MM/yyyy. "2024-02-30" fails both.
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    // Qt reads four-digit years only: a longer or signed year is out of range, not a word.
    static const QRegularExpression wideYear(QStringLiteral("^[-+]?[0-9]{5,}-[0-9]{2}-[0-9]{2}$|^[0-9]{2}/[0-9]{2}/[-+]?[0-9]{5,}$"));
    // A five-digit or signed year, such as "10000-01-01", matches wideYear. It skips this refusal
    // and gets the out-of-range message below.
    if (!d.isValid() && !wideYear.match(t).hasMatch()) {
        refused(reason, QStringLiteral("La valeur de ") + name
                + QStringLiteral(" n'est pas une date « aaaa-mm-jj » (« ") + t + QStringLiteral(" » reçu)."));
        return std::nullopt;
    }
    // "0050-01-01" parses, but year 50 is below 100 and refused.
    if (!d.isValid() || d.year() < 100 || d.year() > 9999) {
        refused(reason, QStringLiteral("La date ") + name + QStringLiteral(" (« ") + t
                + QStringLiteral(" ») est hors des dates que le programme tient : du 01/01/0100 au 31/12/9999."));
        return std::nullopt;
    }
    return vb::Variant(vb::fromQDate(d));
}

QString DateTextForClient(double serial)
{
    // Non-finite or huge serials give "", which keeps the Julian day sum within range.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e9)
        return {};
    // The fraction (time of day) is dropped: 2.5 becomes day 2, 2415021, which is 1900-01-01; -0.5
    // becomes day 0, 1899-12-30.
    return QDate::fromJulianDay(DayZeroJulian + static_cast<qint64>(std::trunc(serial))).toString(Qt::ISODate);
}

} // namespace fo::automation
