// The main of every benchmark: its fixtures made before any clock starts, and its runs repeated
// and interleaved at random unless the command line says otherwise, so that a ratio is taken
// between runs made alike.
#pragma once

#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <vector>

namespace fo_bench {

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
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    if (fixtures)
        fixtures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace fo_bench
