// The program idle: its CPU share of one core while it runs headless (SDL's offscreen video
// driver, the dummy audio driver) on its sample data and nothing changes. Each sample spawns the
// program (child_process.h), lets it start, reads its CPU time (every thread, from /proc) at the
// start and the end of a window of IDLE_SECONDS, then ends it as closing its window does
// (SIGTERM, exit code 0). Printed: the idle share (the window's CPU seconds over its wall
// seconds), goal at most 10% of one core, and the share of the whole run from the spawn, start-up
// included. The start-up is taken as over after twice the time a run that quits after its first
// frame takes (measured before each sample). QUILL_BENCH_SMOKE=1 takes one short sample.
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

constexpr double GOAL = 0.10;

double idleSeconds() {
    return bench::isSmokeRun() ? 1.0 : 10.0;
}

std::vector<double> theIdleShares;
std::vector<double> theWholeShares;
std::vector<double> theStartUpSeconds;

void sleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void BM_IdleHeadless(benchmark::State& state) {
    TemporaryFolder folder("quill-idle");
    const std::vector<std::string> variables = {"XDG_DATA_HOME=" + folder.string(), "QUILL_UNATTENDED=1",
                                                "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    std::vector<std::string> quitting = variables;
    quitting.push_back("QUILL_QUIT_AFTER_FRAMES=1");
    try {
        for (auto _ : state) {
            double startUp = bench::runChild({PROGRAM_PATH}, quitting).wallSeconds;
            bench::ChildProcess program({PROGRAM_PATH}, variables);
            sleepFor(2.0 * startUp);
            double cpuBefore = program.cpuSecondsSoFar();
            double wallBefore = program.secondsSinceStart();
            sleepFor(idleSeconds());
            double cpuAfter = program.cpuSecondsSoFar();
            double wallAfter = program.secondsSinceStart();
            program.signal(SIGTERM);
            bench::ChildOutcome outcome = program.wait();
            if (outcome.exitCode != 0 || cpuBefore < 0 || cpuAfter < 0)
                throw std::runtime_error("the program did not run until it was closed");
            theStartUpSeconds.push_back(startUp);
            theIdleShares.push_back((cpuAfter - cpuBefore) / (wallAfter - wallBefore));
            theWholeShares.push_back(outcome.cpuSeconds / outcome.wallSeconds);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    if (!theIdleShares.empty())
        state.counters["idle share"] = bench::spreadOf(theIdleShares).median;
}

void printShare(const char* title, const std::vector<double>& shares, bool withGoal) {
    bench::Spread s = bench::spreadOf(shares);
    std::printf("%s: %.1f%% of one core [%.1f-%.1f]", title, s.median * 100, s.low * 100, s.high * 100);
    if (withGoal)
        std::printf(" (goal <= %.0f%%: %s)", GOAL * 100, s.median <= GOAL ? "met" : "MISSED");
    std::printf(", %zu runs\n", shares.size());
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("IdleHeadless", bench::isSmokeRun() ? 1 : 5, BM_IdleHeadless);
    int result = bench::runAndPrint(argc, argv, {});
    if (theIdleShares.empty())
        return result;
    bench::Spread startUp = bench::spreadOf(theStartUpSeconds);
    std::printf(
        "Medians of the runs, [first-third quartile]; start-up (to the first frame and out) %.0f ms.\n",
        startUp.median * 1e3);
    char title[96];
    std::snprintf(title, sizeof title, "idle headless run, %.0f s after start-up", idleSeconds());
    printShare(title, theIdleShares, true);
    printShare("the same runs from the spawn, start-up included", theWholeShares, false);
    return result;
}
