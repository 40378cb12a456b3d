// Values and lines of the text exports.
#include "admin/export/ExportFormats.h"

#include "app/shared/EvaluateArithmetic.h"
#include "platform/vb/Format.h"

namespace fo::admin {

namespace {

bool blank(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() || (v.isString() && v.toString().isEmpty());
}

QString text(const vb::Variant& v)
{
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// A note typed on several lines: each line end (CR LF, CR or LF) becomes one blank, so that the
// words stay apart and a value never ends the line or the record it is written in.
QString onOneLine(QString t)
{
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

} // namespace

QString ExportFormats::formattedValue(const vb::Variant& value, int type, const QString& format)
{
    // A date without a format keeps its four-digit year: written with two, 1931 and 2031 would
    // come out alike.
    if (type == 8 && format.isEmpty() && value.isDate()) {
        const vb::Date d = value.toDate();
        return d.timePart().serial() == 0 ? vb::Format(value, QStringLiteral("dd/mm/yyyy"))
                                          : vb::Format(value, QStringLiteral("dd/mm/yyyy hh:nn:ss"));
    }
    // A box without a format is written as the field holds it, -1 or 0: its default length of 2
    // holds that, where "Vrai" and "Faux" would not fit.
    if (type == 1 && format.isEmpty() && !blank(value))
        return value.toDouble() != 0 ? QStringLiteral("-1") : QStringLiteral("0");
    if (blank(value) || format.isEmpty())
        return text(value);
    if (isNumeric(type)) {
        if (QStringLiteral("+-*/").contains(format[0])) {
            QString v = text(value);
            const int comma = v.indexOf(QLatin1Char(','));
            if (comma >= 0)
                v[comma] = QLatin1Char('.');
            return vb::Variant(app::EvaluateArithmetic(v + format)).toString();
        }
        return vb::Format(value, format);
    }
    if (type == 8) {
        QString f = format.toUpper();
        f.replace(QLatin1Char('J'), QLatin1Char('d')).replace(QLatin1Char('M'), QLatin1Char('m')).replace(QLatin1Char('A'), QLatin1Char('y'));
        return vb::Format(value, f);
    }
    return format + text(value);
}

QString ExportFormats::foldCapitals(const QString& t)
{
    static const QString from = QStringLiteral("ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ");
    static const QString to = QStringLiteral("AAAAAACEEEEIIIINOOOOOUUUUY");
    QString out = t.toUpper();
    for (QChar& c : out) {
        const int at = from.indexOf(c);
        if (at >= 0)
            c = to[at];
    }
    return out;
}

std::optional<QString> ExportFormats::fiscalValue(const vb::Variant& value, int type, int length)
{
    // A ticked box is stored as -1: written as a figure it would be negative, and never fit a
    // zone of its default length; the record carries it as 1, an unticked one as 0.
    if (type == 1) {
        if (length < 1)
            return std::nullopt;
        const bool ticked = !blank(value) && value.toDouble() != 0;
        return QString(length - 1, QLatin1Char('0')) + (ticked ? QLatin1Char('1') : QLatin1Char('0'));
    }
    if (isNumeric(type)) {
        QString v = blank(value) ? QString() : vb::Format(value, QStringLiteral("0.00"));
        const int comma = v.indexOf(QLatin1Char(','));
        if (comma >= 0)
            v[comma] = QLatin1Char('.');
        if (v.startsWith(QLatin1Char('-')) || v.size() > length)
            return std::nullopt;
        return QString(length - v.size(), QLatin1Char('0')) + v;
    }
    if (type == 8)
        return blank(value) ? QString() : vb::Format(value, QStringLiteral("yymmdd"));
    // The terminators are the reader's only landmarks: none may come from a value.
    QString t = onOneLine(text(value));
    t.replace(QChar(FieldTerminator), QLatin1Char(' '));
    int lead = 0;
    while (lead < t.size() && t[lead] == QLatin1Char(' '))
        ++lead;
    return padCut(foldCapitals(t.mid(lead)), length);
}

QString ExportFormats::padCut(const QString& t, int length)
{
    if (length <= 0)
        return {};
    return t.size() >= length ? t.left(length) : t + QString(length - t.size(), QLatin1Char(' '));
}

QString ExportFormats::separatorOf(const QString& separateur)
{
    const QString s = separateur.trimmed();
    return s.isEmpty() ? QStringLiteral("','") : s;
}

std::optional<QString> ExportFormats::zoneValue(const ExportColumn& c, const vb::Variant& value)
{
    const QString v = onOneLine(formattedValue(value, c.type, c.format));
    if ((isNumeric(c.type) || c.type == 8) && v.trimmed().size() > c.length)
        return std::nullopt;
    return v;
}

std::optional<QString> ExportFormats::plainLine(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                                int* offending)
{
    QString line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::optional<QString> v = zoneValue(columns[i], values[i]);
        if (!v) {
            if (offending)
                *offending = int(i);
            return std::nullopt;
        }
        line += padCut(*v, columns[i].length);
    }
    return line;
}

QStringList ExportFormats::cutDelimited(const QString& line, const QString& separateur)
{
    const QString s = separatorOf(separateur);
    QString body = line;
    if (body.endsWith(s[0]))
        body.chop(1);
    return body.split(s);
}

namespace {

// The line of the parts, or the index of the first part the reader would not get back.
std::optional<QString> joinedDelimited(const QStringList& parts, const QString& separateur, int* offending)
{
    const QString s = ExportFormats::separatorOf(separateur);
    const QString line = parts.join(s) + s[0];
    const QStringList back = ExportFormats::cutDelimited(line, separateur);
    for (int i = 0; i < parts.size(); ++i) {
        if (i >= back.size() || back[i] != parts[i]) {
            if (offending)
                *offending = i;
            return std::nullopt;
        }
    }
    if (back.size() != parts.size()) {
        if (offending)
            *offending = int(parts.size()) - 1;
        return std::nullopt;
    }
    return line;
}

} // namespace

std::optional<QString> ExportFormats::delimitedLine(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                                    const QString& separateur, bool suppression, int* offending)
{
    QStringList parts;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::optional<QString> zone = zoneValue(columns[i], values[i]);
        if (!zone) {
            if (offending)
                *offending = int(i);
            return std::nullopt;
        }
        QString v = padCut(*zone, columns[i].length);
        if (suppression)
            v = v.trimmed();
        parts << v;
    }
    return joinedDelimited(parts, separateur, offending);
}

std::optional<QString> ExportFormats::delimitedHeader(const std::vector<ExportColumn>& columns, const QString& separateur,
                                                      int* offending)
{
    QStringList parts;
    for (const ExportColumn& c : columns)
        parts << c.name.trimmed();
    return joinedDelimited(parts, separateur, offending);
}

std::optional<QString> ExportFormats::fiscalRecord(const std::vector<ExportColumn>& columns, const std::vector<vb::Variant>& values,
                                                   int* offending)
{
    QString record;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::optional<QString> v = fiscalValue(values[i], columns[i].type, columns[i].length);
        if (!v) {
            if (offending)
                *offending = int(i);
            return std::nullopt;
        }
        record += *v + QChar(FieldTerminator);
    }
    return record + QChar(RecordTerminator);
}

} // namespace fo::admin
