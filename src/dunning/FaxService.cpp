// The fax service's start-up and shutdown checks.
#include "dunning/FaxService.h"

#include <QDir>

namespace fo::dunning {

void FaxService::InitFaxDatabase(const QString& dataFolder)
{
    m_database = QDir(dataFolder).filePath(QStringLiteral("FAX.MDB"));
}

QString FaxService::stopMailingText(const QString& otherUser)
{
    const QString who = otherUser.isEmpty() ? QStringLiteral("Vous avez demandé")
                                            : otherUser + QStringLiteral(" a demandé");
    return QStringLiteral("i#") + who
        + QStringLiteral(
            " l'envoi d'un mailing.@Ce traitement va être interrompu.@@Confirmez vous  l'interruption ?");
}

bool FaxService::StopMailing(const Ask& ask) const
{
    if (m_off || !m_probe)
        return true;
    const MailingInProgress mailing = m_probe();
    if (!mailing.running)
        return true;
    if (ask(stopMailingText(mailing.otherUser), QStringLiteral("Télécopie"), QStringLiteral("&Oui;-+&Non"))
        != 1)
        return false;
    if (m_stopPending)
        m_stopPending();
    return true;
}

FaxService& faxService()
{
    static FaxService service;
    return service;
}

} // namespace fo::dunning
