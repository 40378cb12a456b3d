// Help topics and the help viewer's command.
#include "HelpViewer.h"

#include <QDir>

namespace fo::core {

// Maps report kinds to help topic numbers and builds the launch request for the help viewer in the
// program folder. The viewer receives the data folder and the topic as separate arguments. Kinds
// not listed, such as 2, 9 or 12, give 0.
qint32 HelpTopicNumber(int reportKind)
{
    switch (reportKind) {
    case 1: return 5011;
    case 3: return 6051;
    case 4: return 6057;
    case 5: return 6058;
    case 6: return 6062;
    case 7: return 6066;
    case 8: return 6068;
    case 10: return 6064;
    case 11: return 5012;
    case 13: return 6034;
    case 14: return 6035;
    case 15: return 6046;
    case 16: return 6060;
    case 17: return 6061;
    case 18: return 6098;
    case 19: return 6100;
    case 20: return 6002;
    case 21: return 6059;
    default: return 0;
    }
}

namespace {
QString withSlash(const QString& folder)
{
    // An empty folder stays empty, leaving a bare program name. "C:/Prog" becomes "C:/Prog/", and
    // "C:\Prog\" is kept as it is.
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}
} // namespace

fo::win::LaunchRequest helpViewerRequest(const QString& programFolder, const QString& dataFolder, int topic)
{
    fo::win::LaunchRequest request;
    request.program = withSlash(programFolder) + QStringLiteral("VestrelHlp.Exe");
    request.arguments << QStringLiteral("/D:") + withSlash(dataFolder) + QStringLiteral("Vestrel")
                      << QStringLiteral("/P:") + QString::number(topic);
    // The viewer runs on its own, and the request asks not to wait for it.
    request.wait = false;
    return request;
}

} // namespace fo::core
