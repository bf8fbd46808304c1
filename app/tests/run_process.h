// Running the program (or its test host) as a child process for the end-to-end tests: its
// standard output and error go to files in a folder of the test's own, and wait collects both
// with the exit code, ending a run that overstays its limit. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    bool signalled = false;
    std::string out;
    std::string err;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Process {
public:
    // Standard input is the given file (a pseudo-terminal's, say), /dev/null by default, so that
    // a run never takes the terminal of whoever runs the tests.
    Process(const char* program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const fs::path& folder, const std::string& name,
            const fs::path& input = "/dev/null")
        : _out(folder / (name + ".out")), _err(folder / (name + ".err")) {
        _pid = fork();
        if (_pid == 0) {
            int in = open(input.c_str(), O_RDWR);
            dup2(in, STDIN_FILENO);
            int out = open(_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            for (const std::string& variable : environment)
                putenv(const_cast<char*>(variable.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
    }

    // Waits at most the given time, then ends the process by force.
    Outcome wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        Outcome outcome;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (waitpid(_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                ADD_FAILURE() << "the program did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        outcome.signalled = WIFSIGNALED(status);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = readFile(_out);
        outcome.err = readFile(_err);
        return outcome;
    }

    void signal(int number) { kill(_pid, number); }
    pid_t pid() const noexcept { return _pid; }

    // True while the process has not ended (it is not collected: wait still reports it).
    bool running() const {
        siginfo_t info = {};
        return waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    // What the process wrote to its standard error so far.
    std::string errorSoFar() const { return readFile(_err); }

    // What the process wrote to its standard output so far.
    std::string outputSoFar() const { return readFile(_out); }

private:
    fs::path _out;
    fs::path _err;
    pid_t _pid = -1;
};

// The display and sound the runs get: offscreen and silent, unless QUILL_E2E_WINDOWED is set
// (the runs then open their windows on the X server of DISPLAY and choose their sound themselves).
inline std::vector<std::string> displayVariables() {
    if (std::getenv("QUILL_E2E_WINDOWED"))
        return {};
    return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
}

// A headless, unattended run of frames frames that keeps every file it writes under home (the
// pictures a fixed step takes, the saves, the settings).
inline std::vector<std::string> levelRunVariables(const std::string& home, int frames) {
    return {"XDG_DATA_HOME=" + home,
            "XDG_CONFIG_HOME=" + home,
            "HOME=" + home,
            "SDL_VIDEODRIVER=offscreen",
            "SDL_AUDIODRIVER=dummy",
            "QUILL_UNATTENDED=1",
            "QUILL_QUIT_AFTER_FRAMES=" + std::to_string(frames),
            "ASAN_OPTIONS=detect_leaks=0"};
}

// A fixed-step level run of a program that keeps its actor-state digest (QUILL_ACTORSTATE) beside
// its outcome; the extra variables join levelRunVariables'. Every file it writes stays under folder.
struct DigestedRun {
    Outcome outcome;
    std::string digest;
};

inline DigestedRun runWithDigest(const char* program, const fs::path& folder, const std::string& tag,
                                 int frames, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extra = {}) {
    const fs::path digest = folder / (tag + ".actorstate");
    std::vector<std::string> variables = levelRunVariables(folder.string(), frames);
    variables.push_back("QUILL_ACTORSTATE=" + digest.string());
    variables.insert(variables.end(), extra.begin(), extra.end());
    Process process(program, arguments, variables, folder, tag);
    DigestedRun run;
    run.outcome = process.wait(std::chrono::seconds(240));
    run.digest = readFile(digest);
    return run;
}

inline bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The run ended with 0 and reported no error; names the outcome's output when not.
inline ::testing::AssertionResult exitedCleanly(const Outcome& outcome) {
    if (outcome.exitCode != 0)
        return ::testing::AssertionFailure() << "exit code " << outcome.exitCode << "\n"
                                             << outcome.out << outcome.err;
    if (outcome.err.find("Error[") != std::string::npos)
        return ::testing::AssertionFailure() << "an error was reported:\n" << outcome.err;
    return ::testing::AssertionSuccess();
}

// The parts appear in this order; names the first that does not.
inline ::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "'" << part << "' missing after offset " << at << " in:\n"
                                                 << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// Where the first warning of a run's output begins, or npos. The saved game's note that the sample
// game lists more levels than a save keeps comes with every save, and is no fault of the run.
inline std::size_t firstWarning(const std::string& text) {
    static const std::string LONG_LIST = "levels listed; a saved game keeps the first";
    for (std::size_t at = text.find("WARNING"); at != std::string::npos; at = text.find("WARNING", at + 1)) {
        const std::size_t end = text.find('\n', at);
        if (text.substr(at, end == std::string::npos ? std::string::npos : end - at).find(LONG_LIST) ==
            std::string::npos)
            return at;
    }
    return std::string::npos;
}

// The lines of a run's output that begin with one of keep and with none of skip, in order: what a
// level-run golden compares, free of the lines (positions, timings) that may move.
inline std::string linesStartingWith(const std::string& text, std::initializer_list<const char*> keep,
                                     std::initializer_list<const char*> skip = {}) {
    auto startsWithAny = [](const std::string& line, std::initializer_list<const char*> starts) {
        for (const char* start : starts)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    };
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (startsWithAny(line, keep) && !startsWithAny(line, skip))
            kept += line + "\n";
    return kept;
}

// The lines that linesStartingWith keeps, with a run of equal lines written once with its length
// (" x20"): a message trace whose per-frame messages would otherwise drown the rest.
inline std::string runLengthLines(const std::string& text, std::initializer_list<const char*> keep) {
    std::string kept;
    std::string last;
    int run = 0;
    auto flush = [&]() {
        if (run > 0)
            kept += last + (run > 1 ? " x" + std::to_string(run) : std::string()) + "\n";
    };
    std::istringstream lines(linesStartingWith(text, keep));
    for (std::string line; std::getline(lines, line);) {
        if (line == last) {
            ++run;
            continue;
        }
        flush();
        last = line;
        run = 1;
    }
    flush();
    return kept;
}

// The position of the last "hero: frame <n> at (<x>, <y>, <z>)" report; false without one.
inline bool lastHeroPosition(const std::string& out, int& frame, float& x, float& y, float& z) {
    std::istringstream lines(out);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        int f = 0;
        float a = 0.0f, b = 0.0f, c = 0.0f;
        if (std::sscanf(line.c_str(), "hero: frame %d at (%f, %f, %f)", &f, &a, &b, &c) == 4) {
            frame = f;
            x = a;
            y = b;
            z = c;
            found = true;
        }
    }
    return found;
}

// The pictures a run wrote (its ".tga" files anywhere under the folder) in name order, which is the
// order of their frames.
inline std::vector<fs::path> screenshotsIn(const fs::path& folder) {
    std::vector<fs::path> shots;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tga")
            shots.push_back(entry.path());
    std::sort(shots.begin(), shots.end());
    return shots;
}

} // namespace e2e
