// Whole numbers of the linked programs.
#include "automation/BusNumbers.h"

#include <QDBusVariant>
#include <QRegularExpression>
#include <cmath>

namespace fo::automation {

namespace {

QVariant plain(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

std::optional<qint64> refused(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return std::nullopt;
}

} // namespace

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
    case QMetaType::ULongLong:
        wide = static_cast<long double>(v.toULongLong());
        whole = true;
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        whole = std::isfinite(d) && std::floor(d) == d;
        wide = d;
        break;
    }
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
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
            wide = t.startsWith(QLatin1Char('-')) ? -1e30L : 1e30L;
        }
        break;
    }
    case QMetaType::UnknownType:
        return refused(reason, QStringLiteral("La valeur de ") + name + QStringLiteral(" est absente (Null)."));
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
    n = static_cast<qint64>(wide);
    return n;
}

} // namespace fo::automation
