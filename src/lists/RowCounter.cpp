// Counting a list's rows in growing steps.
#include "RowCounter.h"

#include <QElapsedTimer>
#include <cmath>
#include <memory>

namespace fo::lists {

RowCounter::RowCounter(Clock clock)
    : m_clock(std::move(clock))
{
    // Without a clock, a started QElapsedTimer is shared into the lambda, keeping it alive as long
    // as the function. Its nanoseconds are returned as seconds.
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return double(timer->nsecsElapsed()) / 1e9; };
    }
}

void RowCounter::restart()
{
    m_counting = true;
    m_step = FirstStep;
}

// Times one move. Reaching the end stops counting; a move quicker than FastStep grows the step by
// half, rounded. Example: 10, 15, 23, 35. A slow move keeps the step. When not counting, it
// returns true at once.
bool RowCounter::tick(const std::function<bool(long step)>& move)
{
    if (!m_counting)
        return true;
    const double start = m_clock();
    const bool end = move(m_step);
    const double took = m_clock() - start;
    if (end) {
        m_counting = false;
        return true;
    }
    if (took < FastStep)
        m_step = long(std::lround(double(m_step) * 1.5));
    return false;
}

// An unchanged count with no writes changes nothing. Otherwise the new count is stored, so the
// same count on the next poll gives None.
RowCounter::Change RowCounter::poll(long count, double lastQuerySeconds, bool anyMarked, bool printing, bool rowsWritten)
{
    if (count == m_tableCount && !rowsWritten)
        return Change::None;
    m_tableCount = count;
    if (!anyMarked && lastQuerySeconds < FastQuery && !printing)
        return Change::Rebuild;
    return Change::ShowRefresh;
}

} // namespace fo::lists
