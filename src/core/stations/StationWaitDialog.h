// WaitForOtherStations as the program runs it: silent at the default delay, else the user
// chooses to wait on or to interrupt.
#pragma once

#include "core/stations/StationWaiter.h"

namespace fo::core {

class StationWaitDialog final : public StationWaiter {
public:
    // pauseMs: the rest between two attempts, so that a wait does not spin a processor.
    explicit StationWaitDialog(win::WaitClock& clock = win::WaitClock::system(), int pauseMs = 10)
        : m_clock(clock)
        , m_pauseMs(pauseMs)
    {
    }

    bool waitForOtherStations(qint64& startMs, const QString& errorText, int delaySeconds) override;
    win::WaitClock& clock() override { return m_clock; }

    static QString waitText() { return QStringLiteral("Transaction en cours, veuillez patienter ... "); }
    // The warning of a wait that lasted the whole delay; the error text may name the computer.
    static QString warningText(const QString& errorText);
    static QString interruptText(const QString& dataFolder);

private:
    win::WaitClock& m_clock;
    int m_pauseMs;
};

// The program's waiter (the real clock), used by the database helpers and the transactions.
StationWaiter& programStationWaiter();

} // namespace fo::core
