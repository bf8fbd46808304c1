// The fields of the script being compiled grouped by the state that owns them, so that entering
// a state declares its fields at the cost of those fields, not of every field of the script.
// Fields are indexed as they are added (an owner never changes). Main thread only.
#pragma once

#include "script/runtime/actor/script.h"

#include <algorithm>
#include <vector>

class FieldsByState {
public:
    // The indices of the fields code of state sees as its own (seesFieldsOf), in field order.
    const std::vector<int>& seenBy(const Script* script, const State* state) {
        for (; _indexed < script->fieldCount(); ++_indexed) {
            int owner = script->field(_indexed).stateIndex;
            if (owner < 0)
                continue;
            if (std::size_t(owner) >= _byOwner.size())
                _byOwner.resize(std::size_t(owner) + 1);
            _byOwner[std::size_t(owner)].push_back(_indexed);
        }
        _seen.clear();
        int owners = 0;
        for (const State* s = state; s; s = s->baseState()) {
            int owner = s->stateIndex();
            if (owner < 0 || owner >= script->stateCount() || script->state(owner) != s ||
                std::size_t(owner) >= _byOwner.size())
                continue;
            const std::vector<int>& fields = _byOwner[std::size_t(owner)];
            _seen.insert(_seen.end(), fields.begin(), fields.end());
            ++owners;
        }
        if (owners > 1) {
            std::sort(_seen.begin(), _seen.end());
            _seen.erase(std::unique(_seen.begin(), _seen.end()), _seen.end());
        }
        return _seen;
    }

private:
    std::vector<std::vector<int>> _byOwner;
    std::vector<int> _seen;
    int _indexed = 0;
};
