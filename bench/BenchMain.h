// The main of every benchmark: its fixtures made before any clock starts, and its runs repeated
// and interleaved at random unless the command line says otherwise, so that a ratio is taken
// between runs made alike.
#pragma once

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace fo_bench {

// FO_BENCH_SMALL=1: each benchmark runs once at a small size, as the test suite runs them so that
// none stops working unseen; its figures then mean nothing. The process fails when a run does.
inline bool small()
{
    static const bool on = [] {
        const char* v = std::getenv("FO_BENCH_SMALL");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

// A size of the benchmark's own: a thousandth of it when small, never below one batch of rows.
inline int sized(long long n) { return small() ? int(std::min<long long>(n, std::max<long long>(60, n / 1000))) : int(n); }

class FailureReporter : public benchmark::ConsoleReporter {
public:
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.error_occurred)
                failed = true;
        ConsoleReporter::ReportRuns(runs);
    }
};

inline int run(int argc, char** argv, const std::function<void()>& fixtures = {})
{
    static char repetitions[] = "--benchmark_repetitions=3";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    };
    static char once[] = "--benchmark_repetitions=1";
    static char inOrder[] = "--benchmark_enable_random_interleaving=false";
    static char shortest[] = "--benchmark_min_time=0.001";
    if (!given("--benchmark_repetitions"))
        args.push_back(small() ? once : repetitions);
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(small() ? inOrder : interleaving);
    if (small() && !given("--benchmark_min_time"))
        args.push_back(shortest);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    if (fixtures)
        fixtures();
    if (small()) {
        FailureReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        return reporter.failed ? 1 : 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace fo_bench
