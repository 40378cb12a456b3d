// The reminder of the backup planned for today, offered when the program is left.
#pragma once
#include <QString>
#include <functional>
#include <optional>

namespace fo::admin {

// Today's line of the backup plan (table Sauvegarde): whether today's weekday is ticked and
// whether today's backup was already made.
struct BackupPlanToday {
    bool planned = false;
    bool done = false;
    // False when the company profile says the planned backup runs without a question.
    bool ask = true;
};

class ScheduledBackup {
public:
    using Ask = std::function<int(const QString& text, const QString& title, const QString& buttons)>;

    // Where today's plan is read; nullopt while no company database is open. Filled by the
    // backup planning when it exists; empty: no plan, nothing asked.
    void setPlanSource(std::function<std::optional<BackupPlanToday>()> source)
    {
        m_source = std::move(source);
    }
    // Runs today's backup with the planned method.
    void setRunner(std::function<void()> run) { m_run = std::move(run); }

    void CheckScheduledBackup(const Ask& ask) const;

    static QString questionText();

private:
    std::function<std::optional<BackupPlanToday>()> m_source;
    std::function<void()> m_run;
};

ScheduledBackup& scheduledBackup();

} // namespace fo::admin
