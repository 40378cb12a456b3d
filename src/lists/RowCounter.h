// Counting a list's rows between user events, and noticing afterwards that its table changed.
#pragma once

#include <functional>

namespace fo::lists {

class RowCounter {
public:
    static constexpr int CountingInterval = 100; // ms
    static constexpr int PollingInterval = 500; // ms
    static constexpr long FirstStep = 10;
    static constexpr double FastStep = 0.06; // s: a step this quick grows by half
    static constexpr double FastQuery = 0.5; // s: only such lists rebuild themselves

    // Seconds on a monotonic clock; tests give their own.
    using Clock = std::function<double()>;
    explicit RowCounter(Clock clock = {});

    void restart();
    bool counting() const { return m_counting; }
    long step() const { return m_step; }
    int interval() const { return m_counting ? CountingInterval : PollingInterval; }

    // One counting tick: move forwards by step rows and say whether the end was reached. The
    // step grows when the move was quick; reaching the end stops counting.
    bool tick(const std::function<bool(long step)>& move);
    void finish() { m_counting = false; }

    enum class Change { None, Rebuild, ShowRefresh };
    // The base table's count at the end of counting.
    void setTableCount(long count) { m_tableCount = count; }
    long tableCount() const { return m_tableCount; }
    // A row deleted through the list itself must not look like another station's change.
    void lowerTableCount() { --m_tableCount; }
    // A fresh count of the base table, and whether rows were written since the list read them:
    // rebuild at once only for a quick list with no marks and no print running.
    Change poll(long count, double lastQuerySeconds, bool anyMarked, bool printing, bool rowsWritten = false);

private:
    Clock m_clock;
    bool m_counting = true;
    long m_step = FirstStep;
    long m_tableCount = -1;
};

} // namespace fo::lists
