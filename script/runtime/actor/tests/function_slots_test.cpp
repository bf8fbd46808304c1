// A state's function map behaves as its own copy whatever the states share underneath: every
// change is checked against plain per-state tables.
#include "lang/ref.h"
#include "script/runtime/actor/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Table = std::vector<std::uint16_t>;

// Pairs real State objects with plain tables that say what their function maps must hold. Index i
// means the same state in both vectors, and a parent is given by that index too, so changes go
// through the methods below to keep the two sides in step.
struct Model {
    std::vector<eRef<State>> states;
    std::vector<Table> tables;

    // Returns the index of the new state; a parent of -1 makes a root. The table is copied from
    // the parent's, which states the expectation that addSubState starts the sub-state with the
    // parent's current slots.
    int add(int parent) {
        states.push_back(eRef<State>(new State()));
        tables.push_back(parent >= 0 ? tables[std::size_t(parent)] : Table());
        if (parent >= 0)
            states[std::size_t(parent)]->addSubState(states.back());
        return int(states.size()) - 1;
    }
    // The table grows to slot + 1 entries and the gap is filled with NO_FUNCTION: slot 5 on an
    // empty table leaves six entries, the first five without a function. Storing NO_FUNCTION grows
    // it as well.
    void set(int state, int slot, int value) {
        Table& table = tables[std::size_t(state)];
        if (int(table.size()) <= slot)
            table.resize(std::size_t(slot) + 1, State::NO_FUNCTION);
        table[std::size_t(slot)] = std::uint16_t(value);
        states[std::size_t(state)]->setFunctionSlot(slot, value);
    }
    // values[i] belongs to states[i], so the caller passes one value per state. The list is built
    // in that same order for the single call that changes them together.
    void setAll(int slot, const std::vector<int>& values) {
        std::vector<State*> list;
        for (std::size_t i = 0; i < states.size(); ++i) {
            list.push_back(states[i]);
            Table& table = tables[i];
            if (int(table.size()) <= slot)
                table.resize(std::size_t(slot) + 1, State::NO_FUNCTION);
            table[std::size_t(slot)] = std::uint16_t(values[i]);
        }
        State::setFunctionSlotOfAll(list, slot, values);
    }
    // The target never shrinks. Copying two entries over a table of four replaces slots 0 and 1
    // and leaves slots 2 and 3 as they were.
    void copy(int target, int source) {
        Table& to = tables[std::size_t(target)];
        const Table& from = tables[std::size_t(source)];
        if (to.size() < from.size())
            to.resize(from.size());
        std::copy(from.begin(), from.end(), to.begin());
        states[std::size_t(target)]->copyFunctionSlots(*states[std::size_t(source)]);
    }
    // Returns the first difference found, or an empty string when all states agree. The raw span
    // is compared first, length included, then the single-slot lookup.
    std::string mismatch() const {
        for (std::size_t i = 0; i < states.size(); ++i) {
            std::span<const std::uint16_t> got = states[i]->functionSlots();
            if (Table(got.begin(), got.end()) != tables[i])
                return "state " + std::to_string(i) + " differs";
            // The bound is inclusive on purpose: the last round asks for the slot just past the
            // end, which must answer NO_FUNCTION.
            for (std::size_t slot = 0; slot <= tables[i].size(); ++slot) {
                int want = slot < tables[i].size() ? tables[i][slot] : State::NO_FUNCTION;
                if (states[i]->functionSlot(int(slot)) != want)
                    return "state " + std::to_string(i) + " slot " + std::to_string(slot);
            }
        }
        return "";
    }
};

TEST(FunctionSlots, ASubStateKeepsItsOwnMapWhenEitherSideChanges) {
    Model m;
    int root = m.add(-1);
    m.set(root, 0, 10);
    m.set(root, 1, 11);
    int sub = m.add(root);
    int subSub = m.add(sub);
    // The parent changes after the sub-states were made; then a sub-state shadows an entry.
    m.set(root, 0, 20);
    m.set(root, 2, 22);
    m.set(sub, 1, 31);
    EXPECT_EQ(m.mismatch(), "");
    // The grandchild was made while slot 0 held 10 and slot 2 did not exist, so neither the root's
    // later 20 and 22 nor the 31 in its own parent may reach it.
    EXPECT_EQ(m.states[std::size_t(subSub)]->functionSlot(0), 10);
    EXPECT_EQ(m.states[std::size_t(subSub)]->functionSlot(2), State::NO_FUNCTION);
    EXPECT_EQ(m.states[std::size_t(root)]->functionSlot(1), 11);
}

// One new entry for every state, with the values a new function gives: the declaring state's
// subtree takes the function, every other state none.
TEST(FunctionSlots, SettingOneSlotOfEveryStateGivesEachStateItsValue) {
    struct Case {
        const char* name;
        std::vector<int> parents; // per state, -1 for the root
        std::vector<int> values;
    };
    const int no = State::NO_FUNCTION;
    const std::vector<Case> cases = {
        {"all the same", {-1, 0, 0, 1}, {5, 5, 5, 5}},     {"a subtree", {-1, 0, 0, 1}, {no, 5, no, 5}},
        {"only the root", {-1, 0, 0, 1}, {5, no, no, no}}, {"a leaf", {-1, 0, 1, 2}, {no, no, no, 5}},
        {"three values", {-1, 0, 0, 0}, {1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        Model m;
        for (int parent : c.parents)
            m.add(parent);
        // Set after the sub-states exist, so the root has one entry and the others none. Setting
        // slot 1 must then pad slot 0 of the others: in "a subtree" the root ends as 7, none and
        // state 1 as none, 5.
        m.set(0, 0, 7);
        m.setAll(1, c.values);
        EXPECT_EQ(m.mismatch(), "") << c.name;
        // Each state changes alone afterwards.
        for (int i = 0; i < int(c.values.size()); ++i)
            m.set(i, 0, 100 + i);
        EXPECT_EQ(m.mismatch(), "") << c.name;
    }
}

// A state outside the list holding the same map must not see the list's change.
TEST(FunctionSlots, AHolderOutsideTheListKeepsItsMap) {
    Model m;
    int root = m.add(-1);
    m.set(root, 0, 3);
    m.add(root);
    // Joined to the root directly and not through the model, so setAll leaves it out of its list
    // although it took over the same one-entry map.
    eRef<State> outside(new State());
    m.states[std::size_t(root)]->addSubState(outside);
    m.setAll(1, {4, 4});
    EXPECT_EQ(m.mismatch(), "");
    EXPECT_EQ(outside->functionSlotCount(), 1);
    EXPECT_EQ(outside->functionSlot(0), 3);
}

TEST(FunctionSlots, RandomChangesMatchPlainTables) {
    // The fixed seed repeats the sequence from run to run, so the round and step in a failure
    // message can be reached again.
    std::mt19937 random(38);
    for (int round = 0; round < 20; ++round) {
        Model m;
        m.add(-1);
        for (int step = 0; step < 200; ++step) {
            int count = int(m.states.size());
            // Gives a number from 0 to n - 1; n must not be 0, which holds for count because the
            // model starts with a root.
            auto pick = [&](int n) { return int(random() % unsigned(n)); };
            switch (pick(5)) {
            case 0:
                m.add(pick(count));
                break;
            case 1:
                m.set(pick(count), pick(12), pick(4) == 0 ? State::NO_FUNCTION : pick(50));
                break;
            // Mixes a value shared by about a third of the states with 60 at odd and NO_FUNCTION
            // at even indices, so one call meets both equal and differing results. Slots reach 13,
            // two past those set singly.
            case 2: {
                std::vector<int> values;
                int anchor = pick(count);
                for (int i = 0; i < count; ++i)
                    values.push_back(pick(3) == 0 ? anchor : i % 2 ? 60 : State::NO_FUNCTION);
                m.setAll(pick(14), values);
                break;
            }
            case 3:
                m.copy(pick(count), pick(count));
                break;
            default: {
                // The model lets go of a state (its parent may still hold it) for a fresh one.
                int i = pick(count);
                m.states[std::size_t(i)] = eRef<State>(new State());
                // A fresh State has an empty map, so its table must be emptied with it.
                m.tables[std::size_t(i)].clear();
                break;
            }
            }
            // Checked after every step, so the reported step is the one that broke the match.
            ASSERT_EQ(m.mismatch(), "") << "round " << round << " step " << step;
        }
    }
}

} // namespace
