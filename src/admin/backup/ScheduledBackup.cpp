// Asking for today's planned backup.
#include "admin/backup/ScheduledBackup.h"

namespace fo::admin {

QString ScheduledBackup::questionText()
{
    return QStringLiteral("?#La sauvegarde programmée aujourd'hui@n'a pas encore été effectuée.")
        + QStringLiteral("@@Souhaitez-vous la réaliser maintenant ?");
}

// When the plan asks, only answer 1 (the first button) runs the backup. Any other answer shows a
// notice instead. When the plan does not ask, the backup runs straight away, provided a runner is
// set.
void ScheduledBackup::CheckScheduledBackup(const Ask& ask) const
{
    if (!m_source)
        return;
    const std::optional<BackupPlanToday> today = m_source();
    if (!today || !today->planned || today->done)
        return;
    if (today->ask && ask(questionText(), QStringLiteral("Sauvegarde"), QStringLiteral("+&Oui;-&Non")) != 1) {
        ask(QStringLiteral("i#Sauvegarde non effectuée."), QStringLiteral("Avertissement"), {});
        return;
    }
    if (m_run)
        m_run();
}

// One instance for the whole program, built at its first call.
ScheduledBackup& scheduledBackup()
{
    static ScheduledBackup backup;
    return backup;
}

} // namespace fo::admin
