// Figures measured as interleaved pairs: each sample runs our side and its peer back to back,
// the order alternating from one sample to the next, so that drift, noise and cache state fall
// on both sides alike. A figure is the median of the per-pair ratios with its spread (the
// interquartile range), printed beside its goal together with both sides' median times.
// Header-only, for the benchmark programs; main thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// QUILL_BENCH_SMOKE=1 (CTest's smoke runs): a few samples, enough to show the benchmark works.
inline bool isSmokeRun() {
    const char* value = std::getenv("QUILL_BENCH_SMOKE");
    return value && value[0] && value[0] != '0';
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds one call of f takes.
template <class F>
double timed(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return secondsSince(start);
}

// A sample's median and its interquartile range.
struct Spread {
    double median = 0;
    double low = 0;  // first quartile
    double high = 0; // third quartile
};

inline double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    double at = q * double(sorted.size() - 1);
    std::size_t below = std::size_t(std::floor(at));
    std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
}

inline Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75)};
}

// What a figure's samples measure and how they are printed: seconds as milliseconds, or bytes
// as mebibytes.
struct Unit {
    const char* name;
    double scale;
};
inline constexpr Unit MILLISECONDS{"ms", 1e3};
inline constexpr Unit MEBIBYTES{"MiB", 1.0 / (1024.0 * 1024.0)};

// How a pair's two times make its ratio.
enum class RatioKind {
    SPEED, // the peer's time over ours: above 1 when ours is faster
    TIME,  // our time over the peer's: above 1 when ours is slower
};

class PairedFigure {
public:
    // title names the figure; goal is a lower bound for SPEED and an upper bound for TIME. A figure
    // without a goal explains another (a fixed cost, say).
    PairedFigure(std::string title, std::string ours, std::string peer, RatioKind kind,
                 std::optional<double> goal, Unit unit = MILLISECONDS)
        : _title(std::move(title)), _ours(std::move(ours)), _peer(std::move(peer)), _kind(kind), _goal(goal),
          _unit(unit) {}

    void clear() {
        _oursSeconds.clear();
        _peerSeconds.clear();
        _ratios.clear();
    }

    // One pair; each side returns what it measured (seconds, or the figure's unit). Even samples
    // run ours first.
    template <class Ours, class Peer>
    void runPair(Ours&& ours, Peer&& peer) {
        double o = 0;
        double p = 0;
        if (_oursSeconds.size() % 2 == 0) {
            o = ours();
            p = peer();
        } else {
            p = peer();
            o = ours();
        }
        add(o, p);
    }

    void add(double oursSeconds, double peerSeconds) {
        _oursSeconds.push_back(oursSeconds);
        _peerSeconds.push_back(peerSeconds);
        _ratios.push_back(_kind == RatioKind::SPEED ? peerSeconds / oursSeconds : oursSeconds / peerSeconds);
    }

    bool empty() const { return _ratios.empty(); }
    double oursMedian() const { return spreadOf(_oursSeconds).median; }
    double peerMedian() const { return spreadOf(_peerSeconds).median; }
    double ratio() const { return spreadOf(_ratios).median; }
    bool met() const { return !_goal || (_kind == RatioKind::SPEED ? ratio() >= *_goal : ratio() <= *_goal); }

    // The medians as counters of the benchmark that took the samples.
    void setCounters(benchmark::State& state) const {
        if (empty())
            return;
        state.counters[_ours + " " + _unit.name] = oursMedian() * _unit.scale;
        state.counters[_peer + " " + _unit.name] = peerMedian() * _unit.scale;
        state.counters["ratio"] = ratio();
    }

    // "title: ours 12.3 ms [12.0-12.9], peer ...; ratio 1.23x [1.20-1.30] (goal >= 1.00x: met), n pairs"
    void print(std::FILE* out) const {
        if (empty())
            return;
        Spread o = spreadOf(_oursSeconds);
        Spread p = spreadOf(_peerSeconds);
        Spread r = spreadOf(_ratios);
        char goal[64] = "no goal";
        if (_goal)
            std::snprintf(goal, sizeof goal, "goal %s %.2fx: %s",
                          _kind == RatioKind::SPEED ? ">=" : "<=", *_goal, met() ? "met" : "MISSED");
        double k = _unit.scale;
        const char* u = _unit.name;
        std::fprintf(
            out, "%s: %s %.2f %s [%.2f-%.2f], %s %.2f %s [%.2f-%.2f]; %s %.2fx [%.2f-%.2f] (%s), %zu pairs\n",
            _title.c_str(), _ours.c_str(), o.median * k, u, o.low * k, o.high * k, _peer.c_str(),
            p.median * k, u, p.low * k, p.high * k, _kind == RatioKind::SPEED ? "speed" : "time", r.median,
            r.low, r.high, goal, _ratios.size());
    }

private:
    std::string _title;
    std::string _ours;
    std::string _peer;
    RatioKind _kind;
    std::optional<double> _goal;
    Unit _unit;
    std::vector<double> _oursSeconds;
    std::vector<double> _peerSeconds;
    std::vector<double> _ratios;
};

inline void printLegend(std::FILE* out) {
    std::fprintf(out, "Medians of interleaved pairs, [first-third quartile]; speed = peer time / our time, "
                      "time = our time / peer time.\n");
}

// A benchmark whose every iteration takes one sample of its figures, timed in milliseconds.
template <class Run>
void registerSampled(const std::string& name, int samples, Run&& run) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Run>(run))
        ->Iterations(samples)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Runs the registered benchmarks, then prints the legend and the figures; main's result.
inline int runAndPrint(int argc, char** argv, const std::vector<const PairedFigure*>& figures) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    printLegend(stdout);
    for (const PairedFigure* figure : figures)
        figure->print(stdout);
    return 0;
}

} // namespace bench
