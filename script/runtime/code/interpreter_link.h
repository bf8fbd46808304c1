// How compiled code runs: Fnct::exec and Fnct::runAfter hand the run to the interpreter, whose
// library sits above the code's and the actors'. The interpreter installs itself at start-up
// (with the runtime's classes); until then no code runs: every run ends at once (RUN_ENDED).
// Not owned. Main thread only.
#pragma once

#include <cstdint>

class Actor;
class Fnct;
class State;

// What a run of code ended with. 0-3: a shift with that many parameters.
enum RunResult : int {
    RUN_ENDED = -1,
    RUN_YIELDED = -2,
    RUN_ABANDONED = -3,
};

// A shift a run asks for, filled by the shift instructions and read by State::shift and the first
// gadget's setShiftParams: the target state and the state that stays active (indices into the
// script's state table), and the shift's parameters.
struct ShiftRecord {
    std::int16_t target = 0;
    std::int16_t upTo = 0;
    float param = 0.0f;
    std::uint8_t param2 = 0;
    std::uint8_t param3 = 0;
    std::uint8_t paramCount = 0;
};

class eInterpreterLink {
public:
    virtual ~eInterpreterLink();

    // Fnct::exec: runs fnct's code for the actor on behalf of state from the start offset, or
    // (resume) continues the run suspended on the actor's frame stack.
    virtual int exec(ShiftRecord& shift, Fnct* fnct, Actor* actor, State* state, bool resume,
                     int startOffset);
    // Fnct::runAfter: the body of an after instruction.
    virtual int runAfter(Fnct* fnct, Actor* actor, int key);
};

// The installed interpreter, or the base.
eInterpreterLink& interpreterLink();
// Null puts the base back.
void setInterpreterLink(eInterpreterLink* link);
