// Start-up of the real program beside an empty SDL2 + OpenGL 3.3 program (empty_gl_program), both
// whole processes spawned and reaped the same way (child_process.h), as interleaved pairs
// (paired_runs.h), both ended the same way at their first presented frame: swap_quit, preloaded
// into each, ends the process as soon as its first SDL_GL_SwapWindow returns (exit code 42, checked).
//   StartUp - from the spawn to that end: the program on its sample data, with every class
//             registered, the renderer and its effects, up to its first frame (the first logo
//             step; QUILL_FREE_FRAMES=1 presents it even headless, as the peer presents); the peer
//             opens its window and context, clears and presents. Goal: at most 1.5 times the peer's.
//   PeakMemory - the peak resident set of the same two runs (wait4). Goal: at most 1.3 times.
// Both run as the machine gives them: headless under SDL's offscreen driver without a display
// (CTest's smoke run), in a window with one. Each side gets a per-user folder of its own.
// QUILL_BENCH_SMOKE=1 takes two pairs. EmptyFrame times one frame of the bare application in this
// process (no renderer installed: the shell's own cost).
#include "bench/support/child_process.h"
#include "bench/support/paired_runs.h"

#include "engine/app/application.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using bench::PairedFigure;

constexpr int SWAP_QUIT_EXIT_CODE = 42;

PairedFigure theStartUp("start-up to the first presented frame, whole process", "tembrall2",
                        "empty SDL2+GL program", bench::RatioKind::TIME, 1.5);
PairedFigure thePeakMemory("peak resident memory of the same runs", "tembrall2", "empty SDL2+GL program",
                           bench::RatioKind::TIME, 1.3, bench::MEBIBYTES);

void BM_StartUp(benchmark::State& state) {
    TemporaryFolder folder("quill-startup");
    const std::vector<std::string> variables = {"XDG_DATA_HOME=" + folder.string(), "QUILL_UNATTENDED=1",
                                                "QUILL_FREE_FRAMES=1",
                                                std::string("LD_PRELOAD=") + SWAP_QUIT_PATH};
    // Ended by swap_quit, not by a way of its own (a process that never presents would be timed to
    // its own end).
    auto toTheFirstSwap = [&](const std::vector<std::string>& args) {
        bench::ChildOutcome outcome = bench::ChildProcess(args, variables).wait();
        if (outcome.exitCode != SWAP_QUIT_EXIT_CODE)
            throw std::runtime_error(args[0] + " ended with " + std::to_string(outcome.exitCode) +
                                     ", not at its first presented frame");
        return outcome;
    };
    theStartUp.clear();
    thePeakMemory.clear();
    try {
        for (auto _ : state) {
            bench::ChildOutcome ours;
            bench::ChildOutcome peer;
            theStartUp.runPair(
                [&] {
                    ours = toTheFirstSwap({PROGRAM_PATH, "-nopcf"});
                    return ours.wallSeconds;
                },
                [&] {
                    peer = toTheFirstSwap({EMPTY_PROGRAM_PATH});
                    return peer.wallSeconds;
                });
            thePeakMemory.add(ours.peakBytes, peer.peakBytes);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    theStartUp.setCounters(state);
}

void BM_EmptyFrame(benchmark::State& state) {
    eApplication application;
    for (auto _ : state)
        application.frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame);

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("StartUp", bench::isSmokeRun() ? 2 : 15, BM_StartUp);
    return bench::runAndPrint(argc, argv, {&theStartUp, &thePeakMemory});
}
