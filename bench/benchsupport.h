#pragma once

// What every benchmark shares: repetitions interleaved, figures taken from the median
// of all repetitions, and the closing summary of `./x bench`.
//
// A benchmark names its ratios (a measured case over its bare baseline, both by their
// run names) and hands them to runBenchmarks; each becomes one line of the summary.
// A figure measured outside Google Benchmark goes in with addSummaryLine.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qel::bench {

struct Ratio {
    Ratio(std::string path, std::string database, std::string measured, std::string baseline,
          double aim, std::string counter = {})
        : path(std::move(path)), database(std::move(database)), measured(std::move(measured)),
          baseline(std::move(baseline)), aim(aim), counter(std::move(counter)) {}

    std::string path;     // what the line says, e.g. "GetData, 100,000 rows / bare loop"
    std::string database; // "SQLite", "PostgreSQL", or empty
    std::string measured; // function and arguments, e.g. "PipeIntoDataSet/postgres:1"
    std::string baseline; // run name of the bare work
    double aim = 0;       // at most this ratio; 0: reported without an aim
    std::string counter;  // a user counter instead of the real time (e.g. "peak_MiB")
};

// Initialises Google Benchmark with five interleaved repetitions and aggregates only
// on screen (QEL_BENCH_REPETITIONS or the command line override them), runs the
// registered benchmarks, prints each ratio and appends it to the summary file.
// Returns main's exit status.
int runBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios);

// One line of the closing summary: `value` against `aim` (at most; 0 for none).
// An empty `note` for a figure; otherwise the note says why there is none (value
// ignored) or adds what the figure needs said.
void addSummaryLine(const std::string& path, const std::string& database, double value, double aim,
                    const std::string& note = {});

// What `work` adds to the peak resident set size, in MiB, run once in a process of
// its own (a fork: what the parent built is there, what `work` makes counts).
double peakAddedMiB(const std::function<void()>& work);

// The median of some measurements (0 for none).
double median(std::vector<double> values);

} // namespace qel::bench
