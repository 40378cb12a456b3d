// The progress of a long task and its remaining time.
#include "ProgressEstimate.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace fo::core {

// Turns a task's current count into a whole percentage and estimates the time left from the time
// since start. start arms a run, each step reports only what changed since the previous one, and
// shiftStart removes paused time. Once the estimate falls to one second or less it stops until the
// next start.
void ProgressEstimate::start(int total, double now, bool estimateRemaining)
{
    m_total = total;
    m_start = now;
    m_running = true;
    m_switch = estimateRemaining;
    m_lastPercent = -1;
    m_lastShown = 0;
}

void ProgressEstimate::shiftStart(double seconds)
{
    if (m_running)
        m_start += seconds;
}

ProgressEstimate::Step ProgressEstimate::step(int current, double now)
{
    Step s;
    if (m_total == 0)
        return s;
    // The ratio is floored and clamped to -1..101 before the int cast, so huge ratios cannot
    // overflow. For example, 250 of 200 gives 125, which is kept as 101, then shown as 100 with
    // clamped set.
    const double exact = std::floor(static_cast<double>(current) / m_total * 100.0);
    int percent = static_cast<int>(std::clamp(exact, -1.0, 101.0));
    if (percent < 0 || percent > 100) {
        percent = std::clamp(percent, 0, 100);
        s.clamped = true;
    }
    s.percent = percent;
    if (percent == m_lastPercent)
        return s;
    s.percentChanged = true;
    m_lastPercent = percent;
    const double elapsed = now - m_start;
    // There is no estimate below 2 %, before 5 seconds, when switched off, or once it has ended.
    if (percent < 2 || !m_running || !m_switch || elapsed < 5)
        return s;
    // Example: 25 % after 30 s leaves floor(30 × 3) = 90 s. That is rounded up to 120 and shown as
    // "2 minutes restantes ...".
    const double left = std::floor(elapsed * (100.0 / percent - 1.0));
    if (left <= 1) {
        s.hideRemaining = true;
        m_running = false; // no estimate again until the next start
        return s;
    }
    const int rounded = roundedRemaining(static_cast<int>(std::min(left, 1e9)));
    // The text is reported only when the rounded value changes, so small drifts do not repaint it.
    if (rounded != m_lastShown) {
        m_lastShown = rounded;
        s.showRemaining = true;
        s.remainingText = remainingText(rounded);
    }
    return s;
}

int ProgressEstimate::roundedRemaining(int seconds)
{
    // Examples: 45 gives 50, 60 gives 120, and 3600 gives 4200.
    const int unit = seconds >= 3600 ? 600 : seconds >= 60 ? 60 : 10;
    return (seconds / unit + 1) * unit;
}

QString ProgressEstimate::remainingText(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds % 3600 / 60;
    const int rest = seconds % 60;
    QStringList parts;
    bool plural = false;
    if (hours > 0) {
        parts << QString::number(hours) + QStringLiteral(" heure") + (hours > 1 ? QStringLiteral("s") : QString());
        plural = plural || hours > 1;
    }
    if (minutes > 0) {
        parts << QString::number(minutes) + QStringLiteral(" minute") + (minutes > 1 ? QStringLiteral("s") : QString());
        plural = plural || minutes > 1;
    }
    // Seconds appear only below one minute and are always plural, while "1 heure" alone stays
    // singular.
    if (hours == 0 && minutes == 0) {
        parts << QString::number(rest) + QStringLiteral(" secondes");
        plural = true;
    }
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" restante") + (plural ? QStringLiteral("s") : QString())
        + QStringLiteral(" ...");
}

} // namespace fo::core
