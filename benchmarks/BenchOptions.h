// What the benchmarks share: the sizes and repeats of a run taken from the command line, the
// minimum, median and maximum of repeated runs, and the machine's load beside the figures.
//
//     BenchOptions options = TakeBenchOptions(argc, argv, {1000, 10000, 100000}, 5);
//     for (int size : options.Sizes)
//         Repeated(benchmark::RegisterBenchmark("BM_Open", Open)->Arg(size), options.Repeats);
//
//     build-x/benchmarks/bench_x --sizes=1000,10000 --repeats=10
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct BenchOptions {
    QList<int> Sizes;
    int Repeats = 1;
};

// Takes --sizes=a,b,... and --repeats=n out of the arguments; the defaults where they are absent.
inline BenchOptions TakeBenchOptions(int &argc, char **argv, const QList<int> &sizes, int repeats)
{
    BenchOptions options{sizes, repeats};
    const auto value = [](const char *argument, const char *option) -> const char * {
        const size_t length = std::strlen(option);
        return std::strncmp(argument, option, length) == 0 ? argument + length : nullptr;
    };
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (const char *list = value(argv[i], "--sizes=")) {
            options.Sizes.clear();
            for (const QByteArray &size : QByteArray(list).split(','))
                if (size.toInt() > 0)
                    options.Sizes << size.toInt();
        } else if (const char *count = value(argv[i], "--repeats=")) {
            options.Repeats = std::max(1, QByteArray(count).toInt());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (options.Sizes.isEmpty())
        options.Sizes = sizes;
    return options;
}

inline double BenchMin(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double BenchMax(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Repetitions reported as min, median and max (the mean and deviation too, as Google Benchmark
// gives them).
inline benchmark::internal::Benchmark *Repeated(benchmark::internal::Benchmark *bench, int repeats)
{
    return bench->Repetitions(repeats)
        ->ComputeStatistics("min", BenchMin)
        ->ComputeStatistics("max", BenchMax)
        ->DisplayAggregatesOnly(repeats > 1);
}

// The load average of the last minute, as uptime shows it.
inline double LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// The load at the start of the run in the context block of the output.
inline void AddLoadContext()
{
    benchmark::AddCustomContext("load_average_1min", std::to_string(LoadAverage()));
}

// A memory figure of /proc/self/status ("VmRSS:" the resident size, "VmHWM:" the peak since the
// last reset), in KiB; 0 where the file cannot be read.
inline double ProcessMemoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Runs the benchmarks that registerAll registers with the options, after Google Benchmark took its
// own arguments and the load went into the context; 1 for an argument nobody knows.
template <typename Register>
inline int RunBenchmarks(int &argc, char **argv, const BenchOptions &options, Register registerAll)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    AddLoadContext();
    registerAll(options);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
