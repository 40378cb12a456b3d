// Who has a database file open, and how: a shared or exclusive lock on its ".ldb" companion file,
// as the original engine's lock file. Open-file-description locks, so the system drops them
// when a program ends.
#pragma once

#include <QString>

namespace fo::dao {

class OpenLock {
public:
    enum class Result { Done, HeldExclusively, HeldShared, Unavailable };

    ~OpenLock();
    // Unavailable (a read-only folder) means nobody can be told apart: the open goes on.
    Result acquire(const QString& databasePath, bool exclusive);

private:
    int m_fd = -1;
};

} // namespace fo::dao
