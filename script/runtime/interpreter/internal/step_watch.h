// The watch over script steps: a step (the outermost run of the interpreter, with every run
// nested in it) that takes more than the bound of the main thread's processor time without
// yielding is a loop that lost its yield. A watch thread samples the running step's mark a few
// times per bound and, past the bound, sets the stop word to that mark; the interpreter reads the
// word only at back branches and calls, so the loop's path pays one load. Counting instructions
// instead would cost the loop a counter on every back branch. The main thread marks steps; the
// watch thread only reads the mark and writes the stop word.
#pragma once

#include <atomic>
#include <cstdint>
#include <time.h>

namespace Interpreter {

class StepWatch {
public:
    // Ten seconds of processor time: a real step (a frame's update of one actor, a message
    // handler, a level's start-up code) takes microseconds to milliseconds.
    static constexpr double DEFAULT_BOUND = 10.0;

    static StepWatch& instance();

    // Around the outermost run; a step that begins starts the watch thread when this process has
    // none (a forked child has lost its parent's).
    void begin();
    void end() { _mark.store(_mark.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // Nonzero once some step passed the bound.
    const std::atomic<std::uint32_t>* stopWord() const { return &_stop; }
    // Whether the stop word names the running step; a stale word (its step ended meanwhile)
    // is cleared.
    bool stopsRunningStep();

    double bound() const { return _bound.load(std::memory_order_relaxed); }
    // For tests: a short bound, in seconds of processor time.
    void setBound(double seconds) { _bound.store(seconds, std::memory_order_relaxed); }

private:
    StepWatch() = default;
    void watch(clockid_t clock);

    // Odd while a step runs; every step has its own mark.
    std::atomic<std::uint32_t> _mark{0};
    std::atomic<std::uint32_t> _stop{0};
    std::atomic<double> _bound{DEFAULT_BOUND};
    bool _started = false;
};

} // namespace Interpreter
