// The reference of the file writers: the same bytes written by this process in one call and
// flushed to the medium, with no process started around it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace fo_bench {

inline bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Written under a temporary name, flushed, given its name, and the folder flushed (the name on
// the medium too) when placed, as the bank file is; else written and flushed in place.
inline bool writeSameBytes(const QString& path, const QByteArray& bytes, bool placed)
{
    if (placed)
        QFile::remove(path); // given only to a file that does not hold the name yet, as the writer's
    const QString written = placed ? path + QStringLiteral(".ref~") : path;
    const int fd = ::open(QFile::encodeName(written).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (!flushed)
        return false;
    if (!placed)
        return true;
    return std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0
        && syncPath(QFileInfo(path).absolutePath());
}

} // namespace fo_bench

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <vector>

namespace fo_bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The writer and its reference one after the other at each iteration, in turn first: the ratio of
// each pair, min / median / max, and the writer's time as the iteration's.
inline void alternate(benchmark::State& state, const std::function<bool()>& writer, const std::function<bool()>& reference)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [](const std::function<bool()>& f, bool& ok) {
        const auto start = Clock::now();
        ok = f() && ok;
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ratios, writerMs, referenceMs;
    bool ok = true;
    for (auto _ : state) {
        double w, r;
        if (ratios.size() % 2) {
            w = timed(writer, ok);
            r = timed(reference, ok);
        } else {
            r = timed(reference, ok);
            w = timed(writer, ok);
        }
        writerMs.push_back(w);
        referenceMs.push_back(r);
        ratios.push_back(w / r);
        state.SetIterationTime(w / 1000);
    }
    if (!ok)
        state.SkipWithError("write failed");
    std::sort(ratios.begin(), ratios.end());
    state.counters["writer_ms"] = median(writerMs);
    state.counters["reference_ms"] = median(referenceMs);
    state.counters["ratio_min"] = ratios.empty() ? 0 : ratios.front();
    state.counters["ratio_med"] = median(ratios);
    state.counters["ratio_max"] = ratios.empty() ? 0 : ratios.back();
}

} // namespace fo_bench
