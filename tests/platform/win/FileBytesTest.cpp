// Small files read over and over: the bytes kept between reads never hide a change of the file.
#include "platform/win/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fo::win;

namespace {

enum class Change { InPlace, Renamed, Removed };

void put(const QString& path, Change how, const QByteArray& bytes, long long mtimeSec)
{
    if (how == Change::Removed) {
        QFile::remove(path);
        return;
    }
    const QString target = how == Change::Renamed ? path + QStringLiteral(".new") : path;
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    const timespec times[2] = { { time_t(mtimeSec), 0 }, { time_t(mtimeSec), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    if (how == Change::Renamed) {
        ASSERT_EQ(::rename(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }
}

long long realtimeNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Read with a clock a day ahead, every file looks old enough for its bytes to be kept: each
// change must still move something the next read compares (the file, its size or a time).
TEST(FileBytesTest, EveryChangeOfAKeptFileIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ste.ini"));
    const QString other = dir.filePath(QStringLiteral("Autre.ini"));
    put(other, Change::InPlace, "[Autre]\r\n", 1'600'000'000);
    const long long t = 1'700'000'000;
    const struct {
        const char* name;
        Change how;
        QByteArray bytes; // expected read after the change; empty: no file
        long long mtime;
    } steps[] = {
        { "first read", Change::InPlace, "[A]\r\nX=1\r\n", t },
        { "read again unchanged", Change::InPlace, "[A]\r\nX=1\r\n", t },
        { "same size in place, another time", Change::InPlace, "[A]\r\nX=2\r\n", t + 1 },
        { "same size and time, another file put in its place", Change::Renamed, "[A]\r\nX=3\r\n", t + 1 },
        { "longer in place, the time set back", Change::InPlace, "[A]\r\nX=30\r\n", t + 1 },
        { "removed", Change::Removed, "", 0 },
        { "made again as it was", Change::InPlace, "[A]\r\nX=30\r\n", t + 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        put(path, step.how, step.bytes, step.mtime);
        const long long dayAhead = realtimeNs() + 86'400'000'000'000LL;
        EXPECT_EQ(CurrentFileBytesAt(path, dayAhead), step.bytes);
        EXPECT_EQ(CurrentFileBytesAt(other, dayAhead), QByteArray("[Autre]\r\n"));
        EXPECT_EQ(CurrentFileBytesAt(path, dayAhead), step.bytes);
    }
}

// A file written moments ago may be written again within the same tick of the file system's
// clock, size and times unchanged: its bytes are read again at every look-up.
TEST(FileBytesTest, AFileWrittenMomentsAgoIsReadAgainEachTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("StePref.Dat"));
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const QByteArray bytes = "[POINT]" + QByteArray::number(i % 10) + "\r\n";
        // The same time each round: only the change time, in the file system's coarse ticks,
        // would tell the rounds apart.
        put(path, Change::InPlace, bytes, 1'700'000'000);
        EXPECT_EQ(CurrentFileBytes(path), bytes);
    }
}
