// Reading the start-up switches.
#include "app/startup/StartupOptions.h"

#include "platform/win/CommandLine.h"

#include <QRegularExpression>

namespace fo::app {

StartupOptions StartupOptions::parse(const QString& commandLine)
{
    StartupOptions options;
    const win::CommandLine line(commandLine);
    options.empty = line.isEmpty();
    if (options.empty)
        return options;
    // The original looked for these anywhere in the upper-cased line.
    const QString upper = commandLine.toUpper();
    options.debug = upper.contains(QLatin1String("/DEBUG"));
    options.lastCompany = upper.contains(QLatin1String("/DERSOC"));
    if (const auto company = line.value(QStringLiteral("/DERSOC:")))
        options.company = company->trimmed().toUpper();
    if (const auto credentials = line.value(QStringLiteral("/UTIMOT:"))) {
        options.hasUserPassword = true;
        const qsizetype colon = credentials->indexOf(QLatin1Char(':'));
        options.user = (colon < 0 ? *credentials : credentials->left(colon)).trimmed().toUpper();
        options.password = colon < 0 ? QString() : credentials->mid(colon + 1).trimmed().toUpper();
    }
    if (const auto path = line.value(QStringLiteral("/CH:"))) {
        options.hasDataPath = true;
        options.dataPath = path->trimmed();
    }
    if (const auto identifier = line.value(QStringLiteral("/UT:")))
        options.computerIdentifier = identifier->trimmed().toUpper();
    return options;
}

QString CommandLineWithoutPassword(const QString& commandLine)
{
    // Most lines give no password: the expression is compiled (0.4 M instructions) only for one that does.
    if (!commandLine.contains(QLatin1String("/UTIMOT:"), Qt::CaseInsensitive))
        return commandLine.trimmed();
    // The value runs to the next blank followed by "/" (or a glued program switch), as CommandLine reads it.
    static const QRegularExpression credentials(
        QStringLiteral("/UTIMOT:.*?(?=\\s+/|/(?:DEBUG|DERSOC|CH:|UT:)|$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = commandLine;
    text.remove(credentials);
    return text.trimmed();
}

} // namespace fo::app
