/*
 * Runs the registered benchmarks and turns their figures into ratios against a baseline.
 * runBenchmarks builds the argument list and gives Google Benchmark a SummaryReporter, whose
 * ReportRuns stores a figure per benchmark name as the batches arrive; Finalize works out the
 * ratios once the runs are over, because either side of a ratio may come in last. Ratios measured
 * elsewhere enter through addSummaryLine, and both ways end in printRatio for the screen and
 * writeSummary for the file. peakAddedMiB stands apart and measures memory in a forked child.
 */
#include "benchsupport.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::bench {

namespace {

// Builds a tab-separated record: path, database, value, aim, note. A missing value or an aim of 0
// is written as '-', so the later columns keep their places.
std::string formatLine(const std::string& path, const std::string& database, double value,
                       double aim, const std::string& note, bool haveValue) {
    std::string line = path + '\t' + database + '\t';
    char number[64];
    if (haveValue) {
        std::snprintf(number, sizeof number, "%.2f", value);
        line += number;
    } else {
        line += '-';
    }
    line += '\t';
    if (aim > 0) {
        std::snprintf(number, sizeof number, "%.2f", aim);
        line += number;
    } else {
        line += '-';
    }
    return line + '\t' + note;
}

// Appends to the file named by QEL_BENCH_SUMMARY, so several benchmark programs can share it.
// Nothing is written when the variable is unset or empty, or when the file cannot be opened.
void writeSummary(const std::string& line) {
    const char* file = std::getenv("QEL_BENCH_SUMMARY");
    if (!file || !*file)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// The verdict compares the unrounded value: 2.004 against an aim of 2 prints as 2.00x and still
// reads NOT MET.
void printRatio(std::ostream& out, const std::string& path, const std::string& database,
                double value, double aim, const std::string& note, bool haveValue) {
    char text[400];
    if (!haveValue) {
        std::snprintf(text, sizeof text, "%-10s %s: no figure (%s)\n", database.c_str(),
                      path.c_str(), note.c_str());
    } else if (aim > 0) {
        std::snprintf(text, sizeof text, "%-10s %s: %.2fx (aim at most %.2fx: %s)%s%s\n",
                      database.c_str(), path.c_str(), value, aim, value <= aim ? "met" : "NOT MET",
                      note.empty() ? "" : "; ", note.c_str());
    } else {
        std::snprintf(text, sizeof text, "%-10s %s: %.2fx%s%s\n", database.c_str(), path.c_str(),
                      value, note.empty() ? "" : "; ", note.c_str());
    }
    out << text;
}

// What is kept of one benchmark. A non-empty error makes Finalize print that text in place of a
// ratio.
struct Figure {
    double realTime = 0;
    std::map<std::string, double> counters;
    std::string error;
};

// The console table (medians and the spread of the repetitions), then the ratios from
// the median of all repetitions of each run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(std::vector<Ratio> ratios)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            // By function and arguments: "/min_time:2.000" and the like are settings.
            const std::string name =
                run.run_name.function_name +
                (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
            if (run.error_occurred) {
                m_figures[name].error = run.error_message;
                shown.push_back(run);
                continue;
            }
            // A run without repetitions yields no median aggregate, so its one iteration is the
            // figure. With several repetitions the iterations are passed over here and the median
            // aggregate is taken.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) {
                Figure& f = m_figures[name];
                // This is the time per iteration in the run's own time unit, so both sides of a
                // ratio must be registered with the same unit.
                f.realTime = run.GetAdjustedRealTime();
                for (const auto& [key, counter] : run.counters)
                    f.counters[key] = counter.value;
            }
            // Keeps the table short: of the aggregates, the median and the coefficient of
            // variation stay, while others such as the mean are dropped.
            if (run.run_type == Run::RT_Iteration || median || run.aggregate_name == "cv")
                shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const Ratio& r : m_ratios) {
            const auto measured = m_figures.find(r.measured);
            const auto baseline = m_figures.find(r.baseline);
            std::string missing;
            // The first reason found is the one shown: a name without a figure, then the measured
            // side's error, then the baseline's. The test against end() has to come first, since
            // the later branches dereference both iterators.
            if (measured == m_figures.end() || baseline == m_figures.end())
                missing = "not run";
            else if (!measured->second.error.empty())
                missing = measured->second.error;
            else if (!baseline->second.error.empty())
                missing = baseline->second.error;
            double a = 0, b = 0;
            if (missing.empty()) {
                if (r.counter.empty()) {
                    a = measured->second.realTime;
                    b = baseline->second.realTime;
                } else {
                    // Indexing yields 0 for a counter the run did not report; on the baseline side
                    // the check below then stops the division.
                    a = measured->second.counters[r.counter];
                    b = baseline->second.counters[r.counter];
                }
                if (b <= 0)
                    missing = "baseline has no figure";
            }
            const bool have = missing.empty();
            const double value = have ? a / b : 0;
            printRatio(out, r.path, r.database, value, r.aim, missing, have);
            writeSummary(formatLine(r.path, r.database, value, r.aim, missing, have));
        }
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, Figure> m_figures;
};

} // namespace

// Works on its own copy, as sorting reorders the values. An even count takes the mean of the
// middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void addSummaryLine(const std::string& path, const std::string& database, double value, double aim,
                    const std::string& note) {
    // Without a note any value is a figure, even 0. With a note, a value above 0 is still a figure
    // and the note an addition; otherwise the note is the reason for having none.
    const bool have = note.empty() || value > 0;
    printRatio(std::cout, path, database, value, aim, note, have);
    writeSummary(formatLine(path, database, value, aim, note, have));
}

int runBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios) {
    // Defaults first, so that the command line overrides them.
    const char* reps = std::getenv("QEL_BENCH_REPETITIONS");
    // Must stay alive and unchanged while args is in use, because args points into its buffer.
    std::string repetitions =
        std::string("--benchmark_repetitions=") + (reps && *reps ? reps : "5");
    std::vector<char*> args{argv[0], repetitions.data(),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_display_aggregates_only=true")};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    // The closing null matches the form of main's argv; it is added after counting, so count
    // leaves it out.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Initialize takes out the flags it knows and lowers count, so whatever remains after the
    // program name is unknown and ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    SummaryReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

namespace {
double maxRssMiB() {
    // ru_maxrss is a high-water mark that does not fall when memory is freed, so the difference of
    // two readings shows growth beyond the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}
} // namespace

// The child sends its result back through a pipe as a raw double. The result is -1 when the pipe
// cannot be made or no figure arrives.
double peakAddedMiB(const std::function<void()>& work) {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const double before = maxRssMiB();
        work();
        const double added = maxRssMiB() - before;
        (void)!write(channel[1], &added, sizeof added);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run and be flushed twice.
        _exit(0);
    }
    // The parent has to give up its own write end first: while it is open, read would wait forever
    // for a child that died without writing.
    close(channel[1]);
    double added = -1;
    (void)!read(channel[0], &added, sizeof added);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return added;
}

} // namespace qel::bench
