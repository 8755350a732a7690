#pragma once
// A console reporter that keeps each run's time so that a benchmark program
// can print the ratio of its own code against a reference after the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kelm_bench
{

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // the machine may be shared: CPU time, and with repetitions their median, which comes
        // after the repetitions and is kept over them
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                {
                    const std::string name = run.run_name.str();
                    times[name] = run.GetAdjustedCPUTime();
                    medians[name] = true;
                    // and under its own name, for a ratio that names the median
                    times[run.benchmark_name()] = run.GetAdjustedCPUTime();
                }
            }
            else if (!medians[run.benchmark_name()])
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }

    /** Our time over theirs, or 0 when either did not run. */
    double ratio(const char* ours, const char* theirs) const
    {
        const auto a = times.find(ours);
        const auto b = times.find(theirs);
        return a == times.end() || b == times.end() || b->second <= 0 ? 0.0 : a->second / b->second;
    }

    /** Prints our time over theirs, for a comparison without a goal. */
    void printRatio(const char* ours, const char* theirs) const
    {
        const double ratio = this->ratio(ours, theirs);
        if (ratio > 0)
            std::printf("ratio %s / %s = %.3f\n", ours, theirs, ratio);
    }

    void printRatio(const char* ours, const char* theirs, double goal) const
    {
        const double ratio = this->ratio(ours, theirs);
        if (ratio <= 0)
            return;
        std::printf("ratio %s / %s = %.3f (goal <= %.2f): %s\n", ours, theirs, ratio, goal,
                    ratio <= goal ? "met" : "missed");
    }

private:
    std::map<std::string, double> times;
    std::map<std::string, bool> medians;
};

/** Initialises Google Benchmark with repetitions interleaved by default, so that a neighbour's load
 * falls on both sides of a ratio alike; a flag given on the command line comes later and wins. */
inline void InitializeInterleaved(int* argc, char** argv)
{
    static std::vector<char*> args;
    args.assign(argv, argv + *argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    *argc = count;
}

} // namespace kelm_bench
