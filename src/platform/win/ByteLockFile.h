// A file shared between stations, read and written at byte positions and locked by byte ranges.
#pragma once

#include "platform/win/IoStatus.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace fo::win {

enum class LockOutcome {
    Done,
    EmptyRange, // last before first: nothing to do
    HeldByOther, // another handle, in this process or another, holds part of the range
    NotLocked, // unlock of a range this handle does not hold
    SystemError, // anything else; never to be taken for success
};

struct LockResult {
    LockOutcome outcome = LockOutcome::Done;
    int error = 0; // errno for SystemError

    bool done() const { return outcome == LockOutcome::Done; }
};

// Locks are Linux open-file-description locks: each ByteLockFile opens its own description, so
// two handles conflict even inside one process and closing one never drops another's locks, as
// with the original system's byte locks. Like those, a range overlapping one this handle already
// holds is refused, and an unlock must name exactly a range that was locked. The system drops
// every lock of a handle when it is closed or its process ends.
// Positions are 1-based throughout.
class ByteLockFile {
public:
    ByteLockFile() = default;
    ~ByteLockFile();
    ByteLockFile(const ByteLockFile&) = delete;
    ByteLockFile& operator=(const ByteLockFile&) = delete;
    ByteLockFile(ByteLockFile&& other) noexcept;
    ByteLockFile& operator=(ByteLockFile&& other) noexcept;

    // Opens for reading and writing, creating the file when missing.
    IoStatus open(const QString& path);
    bool isOpen() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }
    void close();

    LockResult lock(qint64 first, qint64 last);
    LockResult unlock(qint64 first, qint64 last);

    // Reads buffer.size() bytes at the position into the buffer; bytes past the end of the file
    // keep what the buffer held. Returns the number read, or -1 on a system failure.
    qint64 readAt(qint64 position, QByteArray& buffer);
    // Reads up to length bytes; fewer at the end of the file, empty on failure.
    QByteArray readAt(qint64 position, qint64 length);
    // Writes all bytes at the position; false on a system failure (see lastError).
    bool writeAt(qint64 position, const QByteArray& bytes);

    qint64 size() const; // -1 on failure
    bool sync();
    int lastError() const { return m_lastError; }

private:
    struct Range {
        qint64 first;
        qint64 last;
    };

    int m_fd = -1;
    int m_lastError = 0;
    QString m_path;
    std::vector<Range> m_held;
};

} // namespace fo::win
