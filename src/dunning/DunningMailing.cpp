// The dunning mailing.
#include "dunning/DunningMailing.h"

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/jet/JetQuote.h"

namespace fo::dunning {

// Counts ListeFax rows flagged Mailing whose Concepteur is the station, quoted as Jet text. An
// empty result reads as 0.
int CountOutstandingMailingFaxes(dao::Database& faxDatabase, const QString& station)
{
    auto rs = faxDatabase.OpenRecordset(
        QStringLiteral("SELECT Count(*) FROM ListeFax WHERE Mailing = True AND Concepteur = ")
            + jet::JetQuote::text(station),
        dao::dbOpenSnapshot);
    return rs->isEOF() ? 0 : rs->value(0).toInt();
}

// The entries are copied into the queue, and the interrupted flag and the sent count restart from
// zero.
bool DunningMailing::Start(std::vector<DunningEntry> entries)
{
    if (m_running)
        return false;
    m_left.assign(entries.begin(), entries.end());
    m_running = true;
    m_interrupted = false;
    m_sent = 0;
    return true;
}

void DunningMailing::Stop()
{
    if (!m_running)
        return;
    m_left.clear();
    m_interrupted = true;
    // A Stop called from a hook during Tick only empties the queue and marks the mailing
    // interrupted. Tick then finishes it after its loop, so finished never runs in the middle of
    // that loop.
    if (!m_inTick)
        finish();
}

void DunningMailing::finish()
{
    m_running = false;
    m_left.clear();
    if (m_hooks.finished)
        m_hooks.finished();
}

bool DunningMailing::Tick()
{
    // A tick re-entered from a hook returns at once with the current state.
    if (!m_running || m_inTick)
        return m_running;
    // While another document prints, nothing is counted or sent, and the mailing goes on.
    if (m_hooks.busy && m_hooks.busy())
        return true;
    m_inTick = true;
    // A missing hook or a negative count reads as 0.
    auto outstanding = [this] { return m_hooks.outstanding ? std::max(0, m_hooks.outstanding()) : 0; };
    int waiting = outstanding();
    if (!m_left.empty() && waiting < MaxOutstanding) {
        if (m_hooks.beginTick)
            m_hooks.beginTick();
        // The count is read again after each letter. With 7 waiting and each letter adding one,
        // three letters go out before the limit of 10 is reached.
        while (m_running && !m_left.empty() && waiting < MaxOutstanding) {
            const DunningEntry entry = m_left.front();
            m_left.pop_front();
            // A customer without a destination is reported through notSent. It is neither counted
            // nor treated as an interruption.
            if (m_hooks.hasDestination && !m_hooks.hasDestination(entry)) {
                if (m_hooks.notSent)
                    m_hooks.notSent(entry);
                continue;
            }
            // A missing sendLetter hook, or a refused letter, drops every letter not yet sent.
            if (!m_hooks.sendLetter || !m_hooks.sendLetter(entry)) {
                m_left.clear();
                m_interrupted = true;
                break;
            }
            ++m_sent;
            waiting = outstanding();
            if (m_hooks.outstandingChanged)
                m_hooks.outstandingChanged(waiting);
        }
        if (m_hooks.endTick)
            m_hooks.endTick();
    } else if (m_hooks.outstandingChanged) {
        // With nothing sent in this tick, the count is still reported, so the display follows the
        // server as it empties the queue.
        m_hooks.outstandingChanged(waiting);
    }
    m_inTick = false;
    // Everything handed over and sent (or taken off the queue): the mailing is over. An
    // interrupted mailing does not wait for the faxes already queued.
    if (m_left.empty() && (waiting == 0 || m_interrupted))
        finish();
    return m_running;
}

} // namespace fo::dunning
