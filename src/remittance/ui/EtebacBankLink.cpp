// The installation's bank link.
#include "remittance/ui/EtebacBankLink.h"

#include "core/data/Profiles.h"
#include "core/state/ProgramState.h"
#include "core/stations/StationState.h"
#include "core/ui/ShowMessage.h"
#include "platform/win/Launcher.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace fo::remittance {

QString EtebacProgramPath()
{
    // A non-empty profile entry wins. With neither that entry nor a program folder, the path is
    // empty.
    const QString configured = core::ReadIni(EtebacSection, QStringLiteral("Programme"));
    if (!configured.isEmpty())
        return configured;
    const QString folder = core::programState().programFolder;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("ETEBAC.EXE"));
}

EtebacSettings StationEtebacSettings(win::Launcher* launcher)
{
    EtebacSettings s;
    s.program = EtebacProgramPath();
    const QDir company(core::programState().companyFolder);
    // For station 3 this gives the section name followed by "3", with ".ini" for the parameter
    // file and ".lck" for the lock, both in the company folder.
    const QString name = EtebacSection + core::stationState().stationNumber;
    s.parameterFile = company.filePath(name + QStringLiteral(".ini"));
    s.lockFile = company.filePath(name + QStringLiteral(".lck"));
    s.launcher = launcher;
    return s;
}

bool EtebacBankLink::handOver(const BankFileDelivery& delivery, QString& error)
{
    // Made once and shared by every hand-over that was given no launcher of its own.
    static win::ProcessLauncher processes;
    EtebacLink link(StationEtebacSettings(m_launcher ? m_launcher : &processes));
    // A QPointer, so a window deleted while the transfer runs is not re-enabled afterwards.
    QPointer<QWidget> caller = QApplication::activeWindow();
    if (caller)
        caller->setEnabled(false);
    const EtebacResult result = link.EtebacTransfer(
        { delivery.action, delivery.subscriber, delivery.card, delivery.path, delivery.title });
    if (caller)
        caller->setEnabled(true);
    if (result.sent)
        return true;
    // A refusal is shown here and the error text is left empty, so the caller has nothing more to
    // report.
    if (!result.refusal.isEmpty()) {
        core::ShowMessage(result.refusal, QStringLiteral("Communication"));
        error.clear();
        return false;
    }
    // The return text for the action comes first. The failure text is added after an '@' when both
    // are present, or stands alone when there is no return text.
    error = link.EtebacReturnText(delivery.action);
    if (!result.failure.isEmpty())
        error += (error.isEmpty() ? QString() : QStringLiteral("@")) + result.failure;
    return false;
}

} // namespace fo::remittance
