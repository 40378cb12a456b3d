// Reading and writing one preference definition record.
#include "app/preferences/PreferenceDefinition.h"

#include <array>

namespace fo::app {

namespace {

struct Field {
    QStringView text;
    bool quoted = false;
};

// A record holds fourteen fields; one more is enough to tell a longer record.
constexpr int MaxFields = 15;

// Splits a record the way the delimited-text reader does: blanks before a field are skipped, a
// quoted text runs to the next quote, anything up to the next "," after it is ignored. The fields
// are views of the line; the count is -1 when a quote is left open.
int splitFields(QStringView line, std::array<Field, MaxFields>& fields)
{
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        Field f;
        if (i < n && line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0)
                return -1;
            f.text = line.mid(i + 1, close - i - 1);
            f.quoted = true;
            i = close + 1;
            const qsizetype comma = line.indexOf(u',', i);
            i = comma < 0 ? n : comma;
        } else {
            const qsizetype comma = line.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            f.text = line.mid(i, end - i).trimmed();
            i = end;
        }
        if (count == MaxFields)
            return count + 1;
        fields[size_t(count++)] = f;
        if (i >= n)
            break;
        ++i; // the ","
    }
    return count;
}

std::optional<int> integerField(const Field& f)
{
    if (f.quoted)
        return std::nullopt;
    const QStringView t = f.text;
    if (t.compare(QLatin1String("#TRUE#"), Qt::CaseInsensitive) == 0)
        return -1;
    if (t.compare(QLatin1String("#FALSE#"), Qt::CaseInsensitive) == 0 || t.isEmpty())
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString quoted(const QString& text)
{
    QString t = text;
    t.replace(u'"', u'\'');
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    return u'"' + t + u'"';
}

} // namespace

int PreferenceDefinition::entryType() const
{
    static const QString letters = QStringLiteral("TNDMCH");
    const qsizetype i = type.isEmpty() ? -1 : letters.indexOf(type.at(0).toUpper());
    return i < 0 ? 0 : int(i);
}

QString PreferenceDefinition::toRecordLine() const
{
    QStringList parts { quoted(id), quoted(section), QString::number(niv), quoted(nom), quoted(defaut),
        quoted(format), quoted(type), quoted(condition), QString::number(modifiable),
        QString::number(visible), quoted(note), quoted(recherche), QString::number(parPoste),
        QString::number(tester) };
    return parts.join(u',');
}

std::optional<PreferenceDefinition> PreferenceDefinition::fromRecordLine(QStringView line)
{
    std::array<Field, MaxFields> f;
    if (splitFields(line, f) != 14)
        return std::nullopt;
    const auto niv = integerField(f[2]);
    const auto modifiable = integerField(f[8]);
    const auto visible = integerField(f[9]);
    const auto parPoste = integerField(f[12]);
    const auto tester = integerField(f[13]);
    if (!niv || !modifiable || !visible || !parPoste || !tester)
        return std::nullopt;
    PreferenceDefinition d;
    d.id = f[0].text.toString();
    d.section = f[1].text.toString();
    d.niv = *niv;
    d.nom = f[3].text.toString();
    d.defaut = f[4].text.toString();
    d.format = f[5].text.toString();
    d.type = f[6].text.toString();
    d.condition = f[7].text.toString();
    d.modifiable = *modifiable;
    d.visible = *visible;
    d.note = f[10].text.toString();
    d.recherche = f[11].text.toString();
    d.parPoste = *parPoste;
    d.tester = *tester;
    return d;
}

} // namespace fo::app
