// The fax service as start-up and shutdown see it: its database and a mailing in progress.
#pragma once
#include <QString>
#include <functional>

namespace fo::dunning {

// A mailing being sent: by this user (empty) or by another one.
struct MailingInProgress {
    bool running = false;
    QString otherUser;
};

class FaxService {
public:
    using Ask = std::function<int(const QString& text, const QString& title, const QString& buttons)>;

    // Remembers "FAX.MDB" of the data folder. The service stays off until a fax server is
    // configured: no outside fax program exists on this platform by default.
    void InitFaxDatabase(const QString& dataFolder);
    const QString& databasePath() const { return m_database; }

    bool switchedOff() const { return m_off; }
    void setSwitchedOff(bool off) { m_off = off; }

    // Where a running mailing is found, and how its pending faxes are marked not in progress
    // (EnCours "N" in ListeFax); the dunning fills them when it has a fax queue.
    void setMailingProbe(std::function<MailingInProgress()> probe) { m_probe = std::move(probe); }
    void setStopPending(std::function<void()> stop) { m_stopPending = std::move(stop); }

    // True when the program may close: the service is off, no mailing runs, or the user
    // confirms its interruption (the pending faxes are then stopped).
    bool StopMailing(const Ask& ask) const;

    static QString stopMailingText(const QString& otherUser = {});

private:
    QString m_database;
    bool m_off = true;
    std::function<MailingInProgress()> m_probe;
    std::function<void()> m_stopPending;
};

// The program's fax service.
FaxService& faxService();

} // namespace fo::dunning
