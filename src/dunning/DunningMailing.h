// A dunning mailing: one fax letter per customer, handed to the fax server while it has fewer
// than ten of them still to send, driven by the dunning window's timer.
#pragma once

#include "dunning/DunningRun.h"

#include <QString>
#include <deque>
#include <functional>

namespace fo::dao {
class Database;
}

namespace fo::dunning {

// The mailing faxes the station queued and the fax server has not yet taken off the queue (sent
// or failed): counted from the queue itself, so a fax deleted from it counts no more.
int CountOutstandingMailingFaxes(dao::Database& faxDatabase, const QString& station);

class DunningMailing {
public:
    static constexpr int MaxOutstanding = 10;

    struct Hooks {
        // Faxes of this mailing still waiting for the server.
        std::function<int()> outstanding;
        // Prints one letter to the fax queue; false when it did not go out (interrupted or refused):
        // the mailing stops there.
        std::function<bool(const DunningEntry&)> sendLetter;
        // False for a customer the fax cannot reach (no fax number): its letter is not printed,
        // its levels stay, and notSent records it among the mailing's results.
        std::function<bool(const DunningEntry&)> hasDestination;
        std::function<void(const DunningEntry&)> notSent;
        // Around the letters of one tick (the fax printer put in place and taken away).
        std::function<void()> beginTick, endTick;
        // The outstanding count after each step (section "Mailing", key "NbFax").
        std::function<void(int)> outstandingChanged;
        // The mailing is over (finished, stopped or interrupted).
        std::function<void()> finished;
        // True while another document is being printed: the tick waits for the next one.
        std::function<bool()> busy;
    };

    explicit DunningMailing(Hooks hooks) : m_hooks(std::move(hooks)) { }

    // A mailing already running is never replaced: false.
    bool Start(std::vector<DunningEntry> entries);
    bool running() const { return m_running; }
    bool sending() const { return !m_left.empty(); }
    // Letters queued; a customer without destination is not counted.
    int sent() const { return m_sent; }
    bool interrupted() const { return m_interrupted; }
    // One timer tick: letters out while fewer than MaxOutstanding faxes wait; once every letter
    // is out and the server has sent them all, the mailing ends. True while it goes on.
    bool Tick();
    // Stops the mailing: the letters not yet printed are dropped.
    void Stop();

private:
    void finish();

    Hooks m_hooks;
    std::deque<DunningEntry> m_left;
    bool m_running = false;
    bool m_inTick = false;
    bool m_interrupted = false;
    int m_sent = 0;
};

} // namespace fo::dunning
