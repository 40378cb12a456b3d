// A small file read over and over (profiles, preference values): its bytes read again only when
// the file may have changed since the last read on this thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace fo::win {

// The file's bytes as they are now; a missing or unreadable file gives none. The file is opened
// at every call (so that a network client revalidates what it knows of it) and its identity,
// size and times compared with those of the last read on this thread; the bytes kept are given
// back only when all are unchanged and the times were already old enough at that read that a
// write within the same tick of the file system's clock cannot hide behind them.
QByteArray CurrentFileBytes(const QString& path);
// The same with the real-time clock's reading given (nanoseconds since the epoch), for tests.
QByteArray CurrentFileBytesAt(const QString& path, long long realtimeNs);

// Bytes given back by CurrentFileBytes unchanged share their data: compared without reading them.
inline bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

} // namespace fo::win
