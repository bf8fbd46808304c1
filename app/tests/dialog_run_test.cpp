// A fatal error of the program in a real window, on an X server of the test's own (Xvfb): the
// error dialog waits only for a person who started the program from no terminal, and a signal
// still ends the run while it waits.
#include "app/tests/run_process.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace e2e;
using namespace std::chrono_literals;

// An X server on a free display, ended with the fixture.
class XServer {
public:
    XServer() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            close(pipeEnds[0]);
            int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(pipeEnds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeEnds[1]);
        // Xvfb writes its display number once it accepts clients; nothing when it cannot start.
        char text[16] = {};
        std::size_t length = 0;
        ssize_t got = 0;
        while (length < sizeof text - 1 &&
               (got = read(pipeEnds[0], text + length, sizeof text - 1 - length)) > 0) {
            length += static_cast<std::size_t>(got);
            if (text[length - 1] == '\n')
                break;
        }
        close(pipeEnds[0]);
        if (length > 0 && text[length - 1] == '\n')
            _display = ":" + std::string(text, length - 1);
    }
    ~XServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when no server could be started.
    const std::string& display() const { return _display; }

private:
    pid_t _pid = -1;
    std::string _display;
};

// The secondary side of a new pseudo-terminal, for a run that a person starts in a terminal.
class PseudoTerminal {
public:
    PseudoTerminal() {
        _main = posix_openpt(O_RDWR | O_NOCTTY);
        if (_main >= 0 && grantpt(_main) == 0 && unlockpt(_main) == 0)
            _path = ptsname(_main);
    }
    ~PseudoTerminal() {
        if (_main >= 0)
            close(_main);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return _path; }

private:
    int _main = -1;
    std::string _path;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class DialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (_server.display().empty())
            GTEST_SKIP() << "no X server (Xvfb) to open windows on";
    }

    // A run in a window that a person could answer, but for the terminal.
    std::vector<std::string> environment() const {
        return {"DISPLAY=" + _server.display(),
                "SDL_VIDEODRIVER=x11",
                "SDL_AUDIODRIVER=dummy",
                "QUILL_UNATTENDED=0",
                "XDG_DATA_HOME=" + _folder.string(),
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    XServer _server;
    TemporaryFolder _folder{"quill-dialog"};
};

TEST_F(DialogRun, TerminalRunsAndCommandLineActionsPrintTheReportAndEndWithOne) {
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool fromTerminal;
        const char* missing;
    } cases[] = {
        {"level-from-terminal", {"nosuchlevel"}, true, "nosuchlevel/misc.ini\n"},
        {"script-tool", {"-ps=missing.def"}, false, "missing.def\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Process process(PROGRAM_PATH, c.arguments, environment(), _folder.path(), c.name,
                        c.fromTerminal ? fs::path(terminal.path()) : fs::path("/dev/null"));
        Outcome outcome = process.wait(60s);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
        EXPECT_EQ(occurrences(outcome.err, "Quillmere Error: File not found:"), 1u) << outcome.err;
        EXPECT_TRUE(endsWith(outcome.err, c.missing)) << outcome.err;
    }
}

TEST_F(DialogRun, WithoutATerminalTheDialogWaitsAndASignalEndsTheRunWithOne) {
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        Process process(PROGRAM_PATH, {"nosuchlevel"}, environment(), _folder.path(),
                        "dialog-" + std::to_string(number));
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (process.running() && process.outputSoFar().find("nosuchlevel/misc.ini") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        // The report is on the console; the dialog holds the run until it is answered.
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(process.running());
        EXPECT_EQ(process.errorSoFar().find("Quillmere Error"), std::string::npos) << process.errorSoFar();
        process.signal(number);
        Outcome outcome = process.wait(30s);
        EXPECT_FALSE(outcome.signalled);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
    }
}

} // namespace
