// Splitting of the command line into switches and values.
#include "platform/win/CommandLine.h"

namespace fo::win {

namespace {

// The valued switches of the program, which end a value even when glued to it.
const QLatin1String kGluedSwitches[] = {QLatin1String("CH:"), QLatin1String("DERSOC:"),
                                        QLatin1String("UTIMOT:"), QLatin1String("UT:"), QLatin1String("UTI:")};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A glued switch ends a plain value ("/DERSOC:ACME/UTIMOT:..."), never a path: in
// "/CH:/srv/UT:2024" the "/UT:" belongs to the folder.
bool startsSwitch(const QString& text, qsizetype i, bool blankStarts, bool inPath)
{
    if (text.at(i) != QLatin1Char('/'))
        return false;
    if (i == 0 || (blankStarts && isBlank(text.at(i - 1))))
        return true;
    if (inPath)
        return false;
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
    parse(text, true);
}

void CommandLine::parse(const QString& text, bool blankStarts)
{
    std::vector<qsizetype> starts;
    bool inPath = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!startsSwitch(text, i, blankStarts, inPath))
            continue;
        starts.push_back(i);
        qsizetype v = i + 1;
        while (v < text.size() && text.at(v) != QLatin1Char(':') && !isBlank(text.at(v)) && text.at(v) != QLatin1Char('/'))
            ++v;
        inPath = false;
        if (v < text.size() && text.at(v) == QLatin1Char(':')) {
            ++v;
            while (v < text.size() && isBlank(text.at(v)))
                ++v;
            inPath = v < text.size() && text.at(v) == QLatin1Char('/');
        }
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
    // The system already cut the line: an argument is one value even when it holds " /"
    // ("/CH:/srv/Compta /2024" quoted by the user); an argument that starts no switch continues
    // the value before it, as the blank between them did on the original's single line.
    CommandLine line;
    line.m_text = arguments.join(QLatin1Char(' '));
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('/')))
            line.parse(argument, false);
        else if (!line.m_switches.empty() && !argument.trimmed().isEmpty())
            line.m_switches.back().value = (line.m_switches.back().value + QLatin1Char(' ') + argument).trimmed();
    }
    return line;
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
