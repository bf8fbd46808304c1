#include "script/compiler/deadlock_detector.h"

#include "platform/fatal_error.h"
#include "script/compiler/bytecode_walker.h"
#include "script/runtime/bytecode.h"
#include "script/runtime/opcodes.h"
#include "script/runtime/script.h"
#include "script/runtime/when.h"

#include <vector>

namespace {

// Marks the targets of the shifts in a code block.
void markShifts(const Fnct* fnct, const State* state, std::vector<std::uint8_t>& marks) {
    if (!fnct)
        return;
    const std::uint8_t* ip = fnct->codeStart();
    const std::uint8_t* end = ip + fnct->codeLength();
    while (ip < end) {
        int opcode = *ip++;
        if (opcode >= OP_SHIFT0 && opcode <= OP_SHIFT3) {
            int index = Bytecode::readIndex(ip);
            if (index < state->shiftTargetCount()) {
                int target = state->shiftTarget(index).target;
                if (target >= 0 && target < int(marks.size()))
                    marks[std::size_t(target)] = 1;
            }
        }
        if (!skipOperands(opcode, ip, end))
            return;
    }
}

} // namespace

void checkDeadlocks(Script* script) {
    int count = script->stateCount();
    if (count > MAX_DEADLOCK_STATES)
        eErrorfAt("DeadlockDetector", 52, "%s: too many states (%i, max %i).", script->path().c_str(), count,
                  MAX_DEADLOCK_STATES);
    std::vector<std::uint8_t> marks(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const State* state = script->state(i);
        for (int kind : {BLOCK_ENTER, BLOCK_UPDATE, BLOCK_LEAVE, BLOCK_STATECODE})
            markShifts(state->codeBlock(kind), state, marks);
        for (int w = 0; w < state->whenCount(); ++w)
            markShifts(state->when(w)->code(), state, marks);
    }
    for (int i = 0; i < count; ++i) {
        const State* state = script->state(i);
        if (state->subStateCount() == 0)
            continue;
        bool sound = false;
        for (int s = 0; s < state->subStateCount() && !sound; ++s) {
            const State* sub = state->subState(s);
            sound = sub->isDefault() || marks[std::size_t(sub->stateIndex())];
        }
        if (!sound)
            eErrorfAt(
                "DeadlockDetector", 88,
                "Possible deadlock in state '%s'.\nFile: %s\n\nUse <default> modifier or <shift> keyword to "
                "resolve problem.",
                state->getFullName(script).c_str(), script->path().c_str());
    }
}
