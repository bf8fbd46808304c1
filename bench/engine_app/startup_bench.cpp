// The application shell's costs: the time from the start of a process to its first frame (a
// child process runs the application main headless, with every class registered and the
// renderer that draws nothing, and reports when its first frame begins), and the cost of one
// empty frame of the application (draw, input, one sub-step, end of frame).
#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/window/timer.h"
#include "lang/registration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int theReportPipe = -1;
std::int64_t theStartNanoseconds = 0;

std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reports the time to its first frame, then ends the loop.
class FirstFrameApplication : public eApplication {
public:
    void frame(float step) override {
        if (!_reported) {
            _reported = true;
            std::int64_t elapsed = nowNanoseconds() - theStartNanoseconds;
            [[maybe_unused]] ssize_t written = write(theReportPipe, &elapsed, sizeof elapsed);
            requestQuit();
        }
        eApplication::frame(step);
    }

private:
    bool _reported = false;
};

// The sample data the start-up reads: the first "media" folder above the executable.
std::string mediaFolder() {
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path())
        if (std::filesystem::exists(folder / "media" / "localization" / "langs.cfg"))
            return (folder / "media").string() + "/";
    return "media/";
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    std::string remotePath = "-rcp=" + mediaFolder();
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        std::int64_t start = nowNanoseconds();
        pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            theReportPipe = report[1];
            theStartNanoseconds = start;
            setenv("XDG_DATA_HOME", folder.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            setenv("SDL_AUDIODRIVER", "dummy", 0);
            setenv("QUILL_UNATTENDED", "1", 1);
            ClassTable::registerAll();
            char program[] = "tembrall2";
            char noConfiguration[] = "-nopcf";
            char* argv[] = {program, noConfiguration, remotePath.data(), nullptr};
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            appMain(3, argv, [] { return static_cast<eApplication*>(new FirstFrameApplication); });
        }
        close(report[1]);
        std::int64_t elapsed = 0;
        ssize_t got = read(report[0], &elapsed, sizeof elapsed);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof elapsed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not reach its first frame");
            break;
        }
        state.SetIterationTime(double(elapsed) * 1e-9);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmptyFrame(benchmark::State& state) {
    eApplication application;
    for (auto _ : state)
        application.frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame);

} // namespace

BENCHMARK_MAIN();
