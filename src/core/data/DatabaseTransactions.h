// The workspace transaction behind BeginTransaction, CommitTransaction and RollbackTransaction.
#pragma once

#include <QString>

namespace fo::core {

// An engine outcome: 0 when done, else the engine's error number and text.
struct EngineOutcome {
    int number = 0;
    QString text;

    bool ok() const { return number == 0; }
};

// The last write the engine refused (an update, a deletion, a commit), noted even when nothing
// was shown: a caller that writes with its messages off gives it as its reason. The conflicts
// carry their own text; number 0 when nothing was refused since it was cleared.
EngineOutcome& lastRefusedWrite();

// Implemented over the database workspace; tests replace it.
class DatabaseTransactions {
public:
    virtual ~DatabaseTransactions() = default;
    virtual EngineOutcome begin() = 0;
    // Commits with the engine's force-flush option.
    virtual EngineOutcome commit() = 0;
    virtual EngineOutcome rollback() = 0;
};

// Does nothing and always succeeds: for a program run without databases.
class NoDatabaseTransactions final : public DatabaseTransactions {
public:
    EngineOutcome begin() override { return {}; }
    EngineOutcome commit() override { return {}; }
    EngineOutcome rollback() override { return {}; }
};

} // namespace fo::core
