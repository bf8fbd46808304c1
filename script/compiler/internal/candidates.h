// The script functions a call may reach, as overload resolution wants them: a state's function
// table, position for position (a position without a function in that state is a null entry).
// A check or the code generator keeps one set per state for its whole run (CandidateSets), as
// a state's function table is complete once the declarations are checked, and finds a call's
// positions by name, so that a call costs what its name's functions cost.
#pragma once

#include "script/compiler/checks.h"
#include "script/compiler/method_resolution.h"
#include "script/runtime/actor/script.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The signatures of the functions in a state's function table, position for position.
struct Candidates {
    std::vector<MethodSignature> signatures;
    std::vector<std::vector<ScriptType*>> parameters;
    std::vector<const MethodSignature*> list;
    std::vector<Fnct*> fncts;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> positionsByName;

    Candidates(Script* script, State* state) {
        int count = state->functionSlotCount();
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
            positionsByName[std::string_view(fnct->name.c_str())].push_back(std::uint32_t(p));
        }
    }
    CandidateList span() const { return CandidateList(list.data(), list.size()); }
    // The positions of the functions of that name, in table order.
    std::span<const std::uint32_t> positionsOf(const char* name) const {
        auto found = positionsByName.find(std::string_view(name ? name : ""));
        if (found == positionsByName.end())
            return {};
        return found->second;
    }
};

// One Candidates per (script, function table), built at first use: states that share their
// table share the set.
class CandidateSets {
public:
    Candidates& of(Script* script, State* state) {
        std::unique_ptr<Candidates>& set = _sets[{script, state->functionSlotsKey()}];
        if (!set)
            set = std::make_unique<Candidates>(script, state);
        return *set;
    }

private:
    std::map<std::pair<const Script*, const void*>, std::unique_ptr<Candidates>> _sets;
};
