// The dunning levels a letter writes on its due dates, kept so that the letter can be confirmed,
// refused or abandoned on exactly those due dates.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace fo::dao {
class Database;
}

namespace fo::dunning {

// The letters awaiting "s'est-elle correctement imprimée ?" on the running stations. A level left
// negative by a program that ended during the question belongs to no letter any more.
struct AwaitingLetters {
    std::function<bool()> hold; // this station has a letter awaiting its answer; true when noted
    std::function<void()> release;
    std::function<bool()> othersAwaiting; // another running program has one (or cannot be asked)
};

class DunningLevelStore {
public:
    using DatabaseSource = std::function<std::shared_ptr<dao::Database>()>;
    explicit DunningLevelStore(DatabaseSource database, AwaitingLetters awaiting = {});

    struct Change {
        int before = 0; // the stored value before the letter
        int after = 0; // the level the letter gives, positive
        bool pending = false; // stored negated until confirmed
    };

    // A new letter: the previous letter's due dates are no longer followed.
    void BeginLetter();
    // Writes the level a letter of letterLevel gives the due date (negated while it awaits
    // confirmation); nullopt when the due date is not found.
    std::optional<int> Raise(qint32 numEch, int letterLevel, bool detailed, bool automatic, bool pending);
    // After the question: printed keeps the new levels, otherwise each due date gets back the very
    // level it had.
    void Confirm(bool printed);
    // The letter did not go out: its due dates get back their levels.
    void Restore();
    // Levels left negative by a letter whose question was never answered (its program ended)
    // are taken as not printed, as "Non" gives them: Abs(NumRela) - 1. Nothing is done while
    // another running station awaits an answer, whose letter they may be. Returns the count.
    int CleanAbandoned();
    const std::map<qint32, Change>& changes() const { return m_changes; }
    bool hasPending() const;

private:
    // stored: written only if the row still holds that level.
    bool write(dao::Database& db, qint32 numEch, int value, std::optional<int> stored = std::nullopt);
    void releaseHold();

    DatabaseSource m_database;
    AwaitingLetters m_awaiting;
    bool m_holding = false;
    std::map<qint32, Change> m_changes;
};

} // namespace fo::dunning
