// The program idle: its CPU share of one core while it runs headless (SDL's offscreen video
// driver, the dummy audio driver) on its sample data and nothing changes, on its plain start and
// with the level test01 loaded ("-automatic test01"). Each sample spawns the program
// (child_process.h), reads its CPU time (every thread, from /proc) over windows of its run, then
// ends it as closing its window does (SIGTERM, exit code 0):
//   - the logos: from 1 s to 5 s after the spawn, while the logo screens fade (goal at most 50%);
//   - idle: IDLE_SECONDS from twice the time a run that quits after its first frame takes
//     (measured before each sample), the start-up then over (goal at most 5%);
//   - the whole run from the spawn, start-up included (no goal).
// The two starts alternate their order from one sample to the next. QUILL_BENCH_SMOKE=1 takes one
// short sample of each.
#include "bench/support/child_process.h"
#include "bench/support/paired_runs.h"

#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double IDLE_GOAL = 0.05;
constexpr double LOGO_GOAL = 0.50;
constexpr double LOGO_FROM = 1.0;
constexpr double LOGO_SECONDS = 4.0;

double idleSeconds() {
    return bench::isSmokeRun() ? 1.0 : 10.0;
}

struct Start {
    const char* label;
    std::vector<std::string> args;
    std::vector<double> idle;
    std::vector<double> logos;
    std::vector<double> whole;
    std::vector<double> startUp;
};

std::vector<Start> theStarts = {
    {"plain start", {PROGRAM_PATH, "-nopcf"}, {}, {}, {}, {}},
    {"test01 loaded", {PROGRAM_PATH, "-nopcf", "-automatic", "test01"}, {}, {}, {}, {}}};

void sleepFor(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The CPU share over the next `seconds` of the program's run.
double shareOver(bench::ChildProcess& program, double seconds) {
    double cpuBefore = program.cpuSecondsSoFar();
    double wallBefore = program.secondsSinceStart();
    sleepFor(seconds);
    double cpuAfter = program.cpuSecondsSoFar();
    double wallAfter = program.secondsSinceStart();
    if (cpuBefore < 0 || cpuAfter < 0)
        throw std::runtime_error("the program ended before it was closed");
    return (cpuAfter - cpuBefore) / (wallAfter - wallBefore);
}

void sample(Start& start, const std::vector<std::string>& variables) {
    std::vector<std::string> quitting = variables;
    quitting.push_back("QUILL_QUIT_AFTER_FRAMES=1");
    double startUp = bench::runChild(start.args, quitting).wallSeconds;
    bench::ChildProcess program(start.args, variables);
    sleepFor(LOGO_FROM);
    double logos = shareOver(program, LOGO_SECONDS);
    sleepFor(2.0 * startUp - program.secondsSinceStart());
    double idle = shareOver(program, idleSeconds());
    program.signal(SIGTERM);
    bench::ChildOutcome outcome = program.wait();
    if (outcome.exitCode != 0)
        throw std::runtime_error("the program did not run until it was closed");
    start.startUp.push_back(startUp);
    start.logos.push_back(logos);
    start.idle.push_back(idle);
    start.whole.push_back(outcome.cpuSeconds / outcome.wallSeconds);
}

void BM_IdleHeadless(benchmark::State& state) {
    TemporaryFolder folder("quill-idle");
    const std::vector<std::string> variables = {"XDG_DATA_HOME=" + folder.string(), "QUILL_UNATTENDED=1",
                                                "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    bool reversed = false;
    try {
        for (auto _ : state) {
            std::size_t count = theStarts.size();
            for (std::size_t i = 0; i < count; ++i)
                sample(theStarts[reversed ? count - 1 - i : i], variables);
            reversed = !reversed;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (!theStarts[0].idle.empty())
        state.counters["idle share"] = bench::spreadOf(theStarts[0].idle).median;
}

void printShare(const char* title, const std::vector<double>& shares, double goal) {
    bench::Spread s = bench::spreadOf(shares);
    std::printf("  %s: %.1f%% of one core [%.1f-%.1f]", title, s.median * 100, s.low * 100, s.high * 100);
    if (goal > 0)
        std::printf(" (goal <= %.0f%%: %s)", goal * 100, s.median <= goal ? "met" : "MISSED");
    std::printf(", %zu runs\n", shares.size());
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("IdleHeadless", bench::isSmokeRun() ? 1 : 5, BM_IdleHeadless);
    int result = bench::runAndPrint(argc, argv, {});
    std::printf("Medians of the runs, [first-third quartile].\n");
    for (const Start& start : theStarts) {
        if (start.idle.empty())
            continue;
        std::printf("%s: start-up (to the first frame and out) %.0f ms\n", start.label,
                    bench::spreadOf(start.startUp).median * 1e3);
        char title[96];
        std::snprintf(title, sizeof title, "the logos, %.0f s from %.0f s after the spawn", LOGO_SECONDS,
                      LOGO_FROM);
        printShare(title, start.logos, LOGO_GOAL);
        std::snprintf(title, sizeof title, "idle headless, %.0f s after start-up", idleSeconds());
        printShare(title, start.idle, IDLE_GOAL);
        printShare("the same runs from the spawn, start-up included", start.whole, 0);
    }
    return result;
}
