// Windows-1252 of the platform layer behind the string functions' code page.
#include "app/startup/AnsiCodePageInstall.h"

#include "platform/vb/Strings.h"
#include "platform/win/CodePage.h"

namespace fo::app {

namespace {

QChar toUnicode(uint8_t byte)
{
    return win::fromCp1252(QByteArray(1, static_cast<char>(byte))).front();
}

int fromUnicode(QChar character)
{
    // The table writes "?" for what it lacks: only a real "?" may come back as one.
    const QByteArray bytes = win::toCp1252(QString(character));
    if (bytes.size() != 1 || (bytes.front() == '?' && character != QLatin1Char('?')))
        return -1;
    return static_cast<uint8_t>(bytes.front());
}

} // namespace

void InstallAnsiCodePage()
{
    vb::setAnsiCodePage({ toUnicode, fromUnicode });
}

} // namespace fo::app
