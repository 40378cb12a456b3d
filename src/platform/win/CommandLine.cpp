// Splitting of the command line into switches and values.
#include "platform/win/CommandLine.h"

namespace fo::win {

namespace {

// The valued switches of the program, which end a value even when glued to it.
const QLatin1String kGluedSwitches[] = {QLatin1String("CH:"), QLatin1String("DERSOC:"),
                                        QLatin1String("UTIMOT:"), QLatin1String("UT:"), QLatin1String("UTI:")};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

bool startsSwitch(const QString& text, qsizetype i)
{
    if (text.at(i) != QLatin1Char('/'))
        return false;
    if (i == 0 || isBlank(text.at(i - 1)))
        return true;
    const QStringView rest = QStringView(text).mid(i + 1);
    for (const QLatin1String& name : kGluedSwitches) {
        if (rest.startsWith(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

CommandLine::CommandLine(const QString& text)
    : m_text(text)
{
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (startsSwitch(text, i))
            starts.push_back(i);
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        const QString segment = text.mid(starts[k], end - starts[k]).trimmed();
        qsizetype cut = 1;
        while (cut < segment.size() && segment.at(cut) != QLatin1Char(':') && !isBlank(segment.at(cut)))
            ++cut;
        if (cut < segment.size() && segment.at(cut) == QLatin1Char(':'))
            ++cut;
        m_switches.push_back({segment.left(cut), segment.mid(cut).trimmed()});
    }
}

CommandLine CommandLine::fromArguments(const QStringList& arguments)
{
    return CommandLine(arguments.join(QLatin1Char(' ')));
}

bool CommandLine::has(const QString& name) const
{
    for (const Switch& s : m_switches) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0
            || (!name.endsWith(QLatin1Char(':'))
                && s.name.compare(name + QLatin1Char(':'), Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

std::optional<QString> CommandLine::value(const QString& name) const
{
    for (const Switch& s : m_switches) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s.value;
    }
    return std::nullopt;
}

} // namespace fo::win
