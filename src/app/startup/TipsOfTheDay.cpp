// The tips of the day, read from "Astuces.dat" and remembered per workstation.
#include "app/startup/TipsOfTheDay.h"

#include "core/data/DataFolderFile.h"
#include "core/data/Profiles.h"
#include "core/stations/StationState.h"
#include "platform/vb/Conversions.h"
#include "platform/win/CodePage.h"

#include <QFile>
#include <QFileInfo>

namespace fo::app {

namespace {
// Keys in the station's profile section: the tip to show at the next opening, and the start-up
// check box stored as 1 or 0.
const QString NumberKey = QStringLiteral("NumeroAstuce");
const QString ChoiceKey = QStringLiteral("CaseCochee");
} // namespace

// Each workstation keeps its own place and choice; station 3 reads and writes the section "Poste :
// 3".
QString TipsOfTheDay::profileSection()
{
    return QStringLiteral("Poste : ") + core::stationState().stationNumber;
}

// A missing or blank value counts as wanted. Otherwise the value is read by Val, so "1" gives true
// and "0" gives false.
bool TipsOfTheDay::startupWanted()
{
    const QString stored = core::ReadIni(profileSection(), ChoiceKey).trimmed();
    return stored.isEmpty() || vb::Val(stored) != 0;
}

// Splits on CR LF, a lone CR or a lone LF, and keeps empty lines. Example: "a\r\nb\rc" gives a, b,
// c, while "a\n\nb" gives a, an empty line, b.
QStringList TipsOfTheDay::parse(const QByteArray& bytes)
{
    QStringList lines;
    const QString text = win::fromCp1252(bytes);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // A CR directly followed by LF is a single line end. The LF is skipped so it does not
        // produce an extra empty line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The last line needs no line end.
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// With 5 lines: stored 7 gives (7-1)%5+1 = 2, stored 5 gives 5, and stored 0 or a negative number
// counts as 1. A count of 0 gives 0, meaning no tip.
int TipsOfTheDay::positionOf(qint64 stored, int count)
{
    if (count <= 0)
        return 0;
    if (stored < 1)
        stored = 1;
    // Reading the file round and round until the stored number lands on the same line.
    return static_cast<int>((stored - 1) % count) + 1;
}

// The state is reset first, so a failed open leaves number 0 and an empty text. The start-up
// choice is read before the start-up test, so it is known even when nothing is shown.
bool TipsOfTheDay::Open(const QString& dataFolder, bool startup)
{
    m_lines.clear();
    m_number = 0;
    const QString path = core::DataFolderFile(dataFolder, fileName());
    if (dataFolder.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_showAtStartup = startupWanted();
    if (startup && !m_showAtStartup)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_lines = parse(file.readAll());
    if (m_lines.isEmpty())
        return false;
    const QString stored = core::ReadIni(profileSection(), NumberKey).trimmed();
    // Val reads far past any file; a number beyond qint64 counts as the first tip.
    const double value = vb::Val(stored);
    // The upper bound keeps the cast within qint64. A stored "12" gives 12, which positionOf then
    // wraps by the line count.
    const qint64 n = value >= 1 && value < 9.0e18 ? static_cast<qint64>(value) : 1;
    m_number = positionOf(n, static_cast<int>(m_lines.size()));
    return true;
}

QString TipsOfTheDay::text() const
{
    if (m_number < 1 || m_number > m_lines.size())
        return {};
    return m_lines.at(m_number - 1).trimmed();
}

void TipsOfTheDay::Suivante()
{
    if (m_lines.isEmpty())
        return;
    m_number = m_number >= m_lines.size() ? 1 : m_number + 1;
}

void TipsOfTheDay::Fermer(bool showAtStartup)
{
    m_showAtStartup = showAtStartup;
    // Stores the number after the one shown, so the next opening starts one tip further on. After
    // the last tip this is count+1, which positionOf wraps back to 1.
    core::WriteIni(profileSection(), NumberKey, static_cast<qint64>(m_number) + 1);
    core::WriteIni(profileSection(), ChoiceKey, static_cast<qint64>(showAtStartup ? 1 : 0));
}

} // namespace fo::app
