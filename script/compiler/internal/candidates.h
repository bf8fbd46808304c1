// The script functions a call may reach, as overload resolution wants them: a state's function
// table, position for position (a position without a function in that state is a null entry).
#pragma once

#include "script/compiler/checks.h"
#include "script/compiler/method_resolution.h"
#include "script/runtime/actor/script.h"

#include <vector>

// The signatures of the functions in a state's function table, position for position.
struct Candidates {
    std::vector<MethodSignature> signatures;
    std::vector<std::vector<ScriptType*>> parameters;
    std::vector<const MethodSignature*> list;
    std::vector<Fnct*> fncts;

    Candidates(Script* script, State* state) {
        int count = state->functionSlots().count();
        signatures.resize(std::size_t(count));
        parameters.resize(std::size_t(count));
        for (int p = 0; p < count; ++p) {
            int entry = state->functionSlot(p);
            Fnct* fnct = entry == State::NO_FUNCTION ? nullptr : script->function(entry);
            fncts.push_back(fnct);
            if (!fnct) {
                list.push_back(nullptr);
                continue;
            }
            for (const RuntimeType* param : fnct->params)
                parameters[std::size_t(p)].push_back(scriptTypeOf(param));
            signatures[std::size_t(p)] = {fnct->name.c_str(), scriptTypeOf(fnct->resultType),
                                          parameters[std::size_t(p)]};
            list.push_back(&signatures[std::size_t(p)]);
        }
    }
    CandidateList span() const { return CandidateList(list.data(), list.size()); }
};
