// The progress of a long task in percent and the estimate of its remaining time, in French.
#pragma once

#include <QString>

namespace fo::core {

class ProgressEstimate {
public:
    // What one step changes on the progress window.
    struct Step {
        int percent = 0;
        bool percentChanged = false;
        bool clamped = false;     // the step was outside 0..total: hide the remaining time
        bool hideRemaining = false; // the estimate ended (one second or less left)
        bool showRemaining = false; // remainingText is new and must be shown
        QString remainingText;
    };

    // Starts a run at 'now' (seconds on any steady clock). Without the switch no time is estimated.
    void start(int total, double now, bool estimateRemaining = true);
    Step step(int current, double now);
    // Time spent on a question is not time of the task.
    void shiftStart(double seconds);

    int total() const { return m_total; }
    bool estimating() const { return m_running; }

    // Seconds rounded up to the next multiple of 600 from an hour, of 60 from a minute, else of 10;
    // an exact multiple also goes up one step.
    static int roundedRemaining(int seconds);
    // "1 heure 10 minutes restantes ...", "1 minute restante ...", "50 secondes restantes ...".
    static QString remainingText(int seconds);

private:
    int m_total = 0;
    double m_start = 0;
    bool m_running = false;
    bool m_switch = true;
    int m_lastPercent = -1;
    int m_lastShown = 0;
};

} // namespace fo::core
