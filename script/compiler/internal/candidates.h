// The script functions a call may reach, as overload resolution wants them: a state's function
// table, position for position (a position without a function in that state is a null entry).
// A check or the code generator keeps one set per state for its whole run (CandidateSets), as
// a state's function table is complete once the declarations are checked, and finds a call's
// positions by name, so that a call costs what its name's functions cost.
#pragma once

#include "script/compiler/checks.h"
#include "script/compiler/method_resolution.h"
#include "script/runtime/actor/script.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The signatures of the functions in a state's function table, position for position. A large
// state has thousands of functions: their parameter types share one vector and their names one
// sorted table, so a set costs a few allocations however many functions it holds.
struct Candidates {
    std::vector<MethodSignature> signatures;
    std::vector<ScriptType*> parameters; // every function's, one function after another
    std::vector<const MethodSignature*> list;
    std::vector<Fnct*> fncts;

    Candidates(Script* script, State* state) {
        std::size_t count = std::size_t(state->functionSlotCount());
        signatures.resize(count);
        fncts.reserve(count);
        list.reserve(count);
        std::size_t parameterCount = 0;
        for (std::size_t p = 0; p < count; ++p) {
            int entry = state->functionSlot(int(p));
            Fnct* fnct = entry == State::NO_FUNCTION ? nullptr : script->function(entry);
            fncts.push_back(fnct);
            if (fnct)
                parameterCount += std::size_t(fnct->params.count());
        }
        // Reserved whole, so the signatures' spans stay valid as it fills.
        parameters.reserve(parameterCount);
        std::vector<std::pair<std::string_view, std::uint32_t>> named;
        named.reserve(count);
        for (std::size_t p = 0; p < count; ++p) {
            Fnct* fnct = fncts[p];
            if (!fnct) {
                list.push_back(nullptr);
                continue;
            }
            std::size_t first = parameters.size();
            for (const RuntimeType* param : fnct->params)
                parameters.push_back(scriptTypeOf(param));
            signatures[p] = {
                fnct->name.c_str(), scriptTypeOf(fnct->resultType),
                std::span<ScriptType* const>(parameters.data() + first, parameters.size() - first)};
            list.push_back(&signatures[p]);
            named.push_back({std::string_view(fnct->name.c_str()), std::uint32_t(p)});
        }
        std::stable_sort(named.begin(), named.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        _positions.reserve(named.size());
        for (const auto& [name, position] : named) {
            if (_names.empty() || _names.back().name != name)
                _names.push_back({name, std::uint32_t(_positions.size()), 0});
            _positions.push_back(position);
            ++_names.back().count;
        }
    }
    CandidateList span() const { return CandidateList(list.data(), list.size()); }
    // The positions of the functions of that name, in table order.
    std::span<const std::uint32_t> positionsOf(const char* name) const {
        std::string_view key(name ? name : "");
        auto found =
            std::lower_bound(_names.begin(), _names.end(), key,
                             [](const NameRange& range, std::string_view k) { return range.name < k; });
        if (found == _names.end() || found->name != key)
            return {};
        return std::span<const std::uint32_t>(_positions.data() + found->first, found->count);
    }

private:
    struct NameRange {
        std::string_view name;
        std::uint32_t first; // in _positions
        std::uint32_t count;
    };
    std::vector<std::uint32_t> _positions; // grouped by name, in table order within a name
    std::vector<NameRange> _names;         // sorted by name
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
