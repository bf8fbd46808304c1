#include "script/runtime/interpreter/internal/step_watch.h"

#include <chrono>
#include <pthread.h>
#include <thread>
#include <time.h>

namespace Interpreter {

namespace {

double secondsOf(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

} // namespace

StepWatch& StepWatch::instance() {
    static StepWatch* watch = [] {
        // Threads do not survive fork: a child starts its own watch at its first step.
        pthread_atfork(nullptr, nullptr, [] { StepWatch::instance()._started = false; });
        return new StepWatch;
    }();
    return *watch;
}

void StepWatch::begin() {
    if (!_started) [[unlikely]] {
        _started = true;
        _stop.store(0, std::memory_order_relaxed);
        // Processor time of the stepping thread, not the wall clock, so that a busy machine or
        // a stopped process makes no endless step.
        clockid_t clock = CLOCK_MONOTONIC;
        if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
            clock = CLOCK_MONOTONIC;
        std::thread(&StepWatch::watch, this, clock).detach();
    }
    _mark.store(_mark.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool StepWatch::stopsRunningStep() {
    std::uint32_t stop = _stop.load(std::memory_order_relaxed);
    if (stop != 0 && stop == _mark.load(std::memory_order_relaxed))
        return true;
    _stop.compare_exchange_strong(stop, 0, std::memory_order_relaxed);
    return false;
}

void StepWatch::watch(clockid_t clock) {
    std::uint32_t seen = 0;
    double started = 0.0;
    for (;;) {
        double bound = this->bound();
        // A few samples per bound: a step is stopped at most an eighth of the bound late.
        double pause = bound / 8 < 0.001 ? 0.001 : bound / 8 > 0.25 ? 0.25 : bound / 8;
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        std::uint32_t mark = _mark.load(std::memory_order_acquire);
        if (!(mark & 1)) {
            seen = mark;
            continue;
        }
        double now = secondsOf(clock);
        if (mark != seen) {
            seen = mark;
            started = now;
        } else if (now - started >= bound) {
            _stop.store(mark, std::memory_order_relaxed);
        }
    }
}

} // namespace Interpreter
