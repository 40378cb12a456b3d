// The dunning levels a letter writes on its due dates, kept so that the letter can be confirmed,
// refused or abandoned on exactly those due dates.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace fo::dao {
class Database;
}

namespace fo::dunning {

class DunningLevelStore {
public:
    using DatabaseSource = std::function<std::shared_ptr<dao::Database>()>;
    explicit DunningLevelStore(DatabaseSource database);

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
    const std::map<qint32, Change>& changes() const { return m_changes; }
    bool hasPending() const;

private:
    bool write(dao::Database& db, qint32 numEch, int value);

    DatabaseSource m_database;
    std::map<qint32, Change> m_changes;
};

} // namespace fo::dunning
