// A benchmark's child process: spawned with posix_spawn (program path, arguments, variables added
// to this process's environment), its standard output into a given descriptor or /dev/null, its
// error stream to /dev/null unless asked; timed from just before the spawn to its exit; its CPU
// time while it runs (from /proc) and, once reaped, its CPU time and peak resident size (wait4).
// Every side of a whole-process figure is spawned and reaped this same way. Header-only, for the
// benchmark programs; main thread only.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

struct ChildOutcome {
    // The exit code, or -1 when it did not exit normally.
    int exitCode = -1;
    double wallSeconds = 0;
    // User and system time of the process and all its threads.
    double cpuSeconds = 0;
    // Peak resident set, in bytes.
    double peakBytes = 0;
};

class ChildProcess {
public:
    // outputFd: where standard output goes (-1: /dev/null); errors: keep this process's error
    // stream rather than /dev/null.
    ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& addedVariables = {},
                 int outputFd = -1, bool errors = false) {
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v)
            variables.emplace_back(*v);
        for (const std::string& added : addedVariables) {
            std::string name = added.substr(0, added.find('=') + 1);
            std::erase_if(variables,
                          [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
            variables.push_back(added);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (!errors)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        _start = std::chrono::steady_clock::now();
        int spawned = posix_spawnp(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start " + args[0]);
    }
    ~ChildProcess() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    double secondsSinceStart() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }

    // User and system time so far of the whole process (every thread), from /proc; -1 once it
    // has ended.
    double cpuSecondsSoFar() const {
        std::string path = "/proc/" + std::to_string(_pid) + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            return -1;
        char text[1024] = {};
        std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[got] = 0;
        // The fields after the command name (which may hold blanks) from its closing bracket:
        // state is field 3, utime 14 and stime 15.
        std::string line = text;
        std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            return -1;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        if (std::sscanf(line.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                        &utime, &stime) != 2)
            return -1;
        return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }

    void signal(int number) const { kill(_pid, number); }

    ChildOutcome wait() {
        ChildOutcome outcome;
        int status = 0;
        rusage usage{};
        pid_t reaped = 0;
        do
            reaped = wait4(_pid, &status, 0, &usage);
        while (reaped < 0 && errno == EINTR);
        outcome.wallSeconds = secondsSinceStart();
        _pid = -1;
        if (reaped < 0)
            return outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
        outcome.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        outcome.peakBytes = double(usage.ru_maxrss) * 1024.0;
        return outcome;
    }

private:
    pid_t _pid = -1;
    std::chrono::steady_clock::time_point _start;
};

// Runs a child to its end; a failed exit is an error naming the program.
inline ChildOutcome runChild(const std::vector<std::string>& args,
                             const std::vector<std::string>& addedVariables = {}, int outputFd = -1) {
    ChildProcess child(args, addedVariables, outputFd);
    ChildOutcome outcome = child.wait();
    if (outcome.exitCode != 0)
        throw std::runtime_error(args[0] + " failed (status " + std::to_string(outcome.exitCode) + ")");
    return outcome;
}

} // namespace bench
