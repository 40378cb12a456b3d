// The wait for other stations, measured on a monotonic clock so that midnight changes nothing.
#include "core/stations/StationWaitDialog.h"

#include "core/errors/ErrorServices.h"
#include "core/state/ProgramState.h"

#include <QRegularExpression>

namespace fo::core {

// The computer's name is the first quoted name after "ordinateur" in the error text. An empty
// error text speaks of one or more stations. A text without such a quote, or with an empty or
// blank quoted name, speaks of one unnamed station.
QString StationWaitDialog::warningText(const QString& errorText)
{
    QString who;
    static const QRegularExpression computer(QStringLiteral("ordinateur '([^']*)'"));
    const QRegularExpressionMatch m = computer.match(errorText);
    if (errorText.isEmpty())
        who = QStringLiteral("par un ou plusieurs autres postes.");
    else if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
        who = QStringLiteral("par le poste ") + m.captured(1).trimmed() + QLatin1Char('.');
    else
        who = QStringLiteral("par un autre poste.");
    return QStringLiteral("!#Temps de réponse anormalement élevé : le logiciel attend"
                          "@la fin des traitements effectués ")
        + who
        + QStringLiteral("@@Pour poursuivre normalement le traitement en cours vous"
                         "@pouvez choisir d'attendre que ces traitements se terminent."
                         "@@Si vous choisissez d'interrompre le traitement en cours,"
                         "@vous perdrez les données non enregistrées.");
}

QString StationWaitDialog::interruptText(const QString& dataFolder)
{
    return QStringLiteral("!#Le traitement va être interrompu."
                          "@@Si le problème persiste, veuillez faire sortir tous les"
                          "@utilisateurs et détruisez le fichier TacheRes.Dat@du répertoire ")
        + dataFolder;
}

bool StationWaitDialog::waitForOtherStations(qint64& startMs, const QString& errorText, int delaySeconds)
{
    // A delay of zero or less falls back to DefaultDelaySeconds, 120 s.
    const int delay = delaySeconds > 0 ? delaySeconds : DefaultDelaySeconds;
    const ErrorServices& services = errorServices();
    services.ShowStatusMessage(waitText());
    // Until the delay has passed since startMs, the waiter rests m_pauseMs and asks for another
    // try. With delay 120, tries go on until 120000 ms have elapsed.
    if (m_clock.nowMs() - startMs < qint64(delay) * 1000) {
        m_clock.sleepMs(m_pauseMs);
        return true;
    }
    // At the default delay the wait ends without asking anything, and the caller decides what to
    // show.
    if (delay == DefaultDelaySeconds)
        return false;
    const int answer = services.ShowMessage(
        warningText(errorText), QStringLiteral("Réseau"), QStringLiteral("+&Attendre;-&Interrompre"));
    // Answer 1 restarts the delay: startMs becomes now, so a whole new delay passes before the
    // question comes back.
    if (answer == 1) {
        services.ShowWaitCursor();
        services.ShowStatusMessage(waitText());
        startMs = m_clock.nowMs();
        return true;
    }
    // Any other answer shows interruptText with the program's data folder and gives up.
    services.ShowMessage(interruptText(programState().dataFolder), QStringLiteral("Interrompre"));
    return false;
}

StationWaiter& programStationWaiter()
{
    // One function-local static is built on the first call, with the system clock and a 10 ms
    // pause. Every caller shares it.
    static StationWaitDialog waiter;
    return waiter;
}

} // namespace fo::core
