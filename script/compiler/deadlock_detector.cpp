/*
 * Walks the code of the script's states once to mark the states that shifts lead to, then looks
 * for a state whose sub-states are neither default nor marked. The marks are indexed by state
 * index and cover the whole script, so a shift from anywhere in it counts.
 */
#include "script/compiler/deadlock_detector.h"

#include "platform/fatal_error.h"
#include "script/compiler/bytecode_walker.h"
#include "script/runtime/actor/script.h"

#include <vector>

namespace {

constexpr eErrorSite TOO_MANY_STATES{"DeadlockDetector", 52};
constexpr eErrorSite POSSIBLE_DEADLOCK{"DeadlockDetector", 88};

// Marks the targets of the shifts in a state's code.
class ShiftMarker : public CodeAction2 {
public:
    explicit ShiftMarker(std::vector<std::uint8_t>& marks) : _marks(marks) {}

    int shift(const WalkedShift& shift, int) override {
        // Targets outside the table are passed over. Returning CONTINUE keeps the walk going to
        // the remaining shifts.
        if (shift.target >= 0 && shift.target < int(_marks.size()))
            _marks[std::size_t(shift.target)] = 1;
        return CONTINUE;
    }

private:
    std::vector<std::uint8_t>& _marks;
};

} // namespace

void checkDeadlocks(Script* script) {
    int count = script->stateCount();
    if (count > MAX_DEADLOCK_STATES)
        eErrorfAt(TOO_MANY_STATES, "%s: too many states (%i, max %i).", script->path().c_str(), count,
                  MAX_DEADLOCK_STATES);
    std::vector<std::uint8_t> marks(std::size_t(count), 0);
    ShiftMarker marker(marks);
    for (int i = 0; i < count; ++i)
        marker.traverseState(script->state(i));
    for (int i = 0; i < count; ++i) {
        const State* state = script->state(i);
        if (state->subStateCount() == 0)
            continue;
        bool sound = false;
        // One good sub-state is enough: with A and B below a state, neither default, a shift to B
        // marks B and the state passes.
        for (int s = 0; s < state->subStateCount() && !sound; ++s) {
            const State* sub = state->subState(s);
            sound = sub->isDefault() || marks[std::size_t(sub->stateIndex())];
        }
        if (!sound)
            eErrorfAt(
                POSSIBLE_DEADLOCK,
                "Possible deadlock in state '%s'.\nFile: %s\n\nUse <default> modifier or <shift> keyword to "
                "resolve problem.",
                state->getFullName(script).c_str(), script->path().c_str());
    }
}
