/*
 * Checks the registry on a pool of the test's own, apart from the global one. The fixture makes 33
 * gadgets of distinct classes, one more than the pool takes, and the tests enter them to try
 * slots, lookups, duplicates and overflow. Calls to begin, restart and end are written to a shared
 * log that shows their order. Nodes are tried through a local holder variable that the test
 * changes behind the pool's back.
 */
#include "script/runtime/actor/static_pool.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Shared by all tests and never emptied by the fixture, so a test that reads it clears it first.
std::vector<std::string> calls;

// Gadgets of distinct classes: the pool takes one gadget per class.
template <int N>
class eSingleton : public Gadget {
    // The template argument gives each instance a typeInfo of its own, though all carry the class
    // name "eSingleton", which is why the expected messages show the same name for different
    // classes.
    E_CLASS(eSingleton)
    explicit eSingleton(const char* name) { setName(eString(name)); }
    // The suffix appears if an owner or a state is passed, so a plain "begin g2" in the log proves
    // both were null.
    Actor* begin(Actor* owner, State* state) override {
        calls.push_back("begin " + std::string(name().c_str()) + (owner || state ? " owned" : ""));
        return Gadget::begin(owner, state);
    }
    void end(Actor* owner, State* state) override {
        calls.push_back("end " + std::string(name().c_str()) + (owner || state ? " owned" : ""));
        Gadget::end(owner, state);
    }
    void restart() override { calls.push_back("restart " + std::string(name().c_str())); }
};

template <int N>
constinit eTypeInfo eSingleton<N>::typeInfo{"eSingleton",   0x7E573000u + N, &Gadget::typeInfo,
                                            eCreateNothing, noMsgHandler,    0};
template <int N>
constinit std::uint32_t eSingleton<N>::classId = 0;

template <int... N>
std::vector<Gadget*> makeGadgets(std::integer_sequence<int, N...>) {
    // A braced list is evaluated from left to right, so the gadget at index i is named "g" plus i
    // and has class eSingleton<i>.
    return {new eSingleton<N>(("g" + std::to_string(N)).c_str())...};
}

class StaticPoolTest : public ::testing::Test {
protected:
    // The pool holds no references, so the fixture owns the gadgets and deletes them, entered or
    // not.
    ~StaticPoolTest() override {
        for (Gadget* gadget : gadgets)
            delete gadget;
    }
    StaticPool pool;
    std::vector<Gadget*> gadgets = makeGadgets(std::make_integer_sequence<int, 33>());
};

TEST_F(StaticPoolTest, TakesThirtyTwoGadgetsInSlotOrder) {
    for (int i = 0; i < StaticPool::MAX_GADGETS; ++i)
        EXPECT_EQ(pool.addGadget(gadgets[i]), i);
    EXPECT_EQ(pool.gadgetCount(), 32);
    EXPECT_EQ(fatalMessage([&] { pool.addGadget(gadgets[32]); }),
              "StaticPool: too many gadgets in pool [increase MAX_GADGETS(32)]; gadget: g32 [eSingleton]");
    // The refused gadget must leave the count as it was.
    EXPECT_EQ(pool.gadgetCount(), 32);
    EXPECT_EQ(pool.indexOfName("g7"), 7);
    EXPECT_EQ(pool.indexOfName("G7"), -1);
    EXPECT_EQ(pool.indexOfGadget(gadgets[31]), 31);
    EXPECT_EQ(pool.indexOfGadget(gadgets[32]), -1);
    EXPECT_EQ(pool.indexOfClass(gadgets[5]->getTypeInfo()), 5);
    EXPECT_EQ(pool.indexOfClass(&Gadget::typeInfo), -1) << "only the exact class counts";
}

TEST_F(StaticPoolTest, DuplicatesAreFatal) {
    pool.addGadget(gadgets[0]);
    // The same object also repeats its name and class; the message shows that the object check
    // comes first.
    EXPECT_EQ(fatalMessage([&] { pool.addGadget(gadgets[0]); }),
              "StaticPool: gadget g0 [eSingleton] already registered (object duplication).");
    // A different class, so the name is the sole clash; the gadget below has a new name and
    // clashes by class alone.
    eSingleton<1> sameName("g0");
    EXPECT_EQ(fatalMessage([&] { pool.addGadget(&sameName); }),
              "StaticPool: gadget g0 [eSingleton] already registered (name duplication).");
    eSingleton<0> sameClass("other");
    EXPECT_EQ(fatalMessage([&] { pool.addGadget(&sameClass); }),
              "StaticPool: gadget other [eSingleton] already registered (type duplication).");
    EXPECT_EQ(pool.gadgetCount(), 1);
}

TEST_F(StaticPoolTest, BeginsRestartsAndEndsEveryGadgetUnownedInSlotOrder) {
    // Entered as 2, then 0, so the expected log tells slot order from the order of names or
    // creation.
    pool.addGadget(gadgets[2]);
    pool.addGadget(gadgets[0]);
    calls.clear();
    pool.beginAll();
    pool.restartAll();
    pool.endAll();
    const std::vector<std::string> expected = {"begin g2",   "begin g0", "restart g2",
                                               "restart g0", "end g2",   "end g0"};
    EXPECT_EQ(calls, expected);
}

class Node : public eRefCounter {};

TEST_F(StaticPoolTest, NodesAreReadFromTheirHolderAtEveryUse) {
    Node first, second;
    Node* holder = &first;
    EXPECT_EQ(pool.addNode("a_menu", &eRefCounter::typeInfo, "ui/menu/_scripts/Menu", &holder), 0);
    EXPECT_EQ(pool.node(0), &first);
    // Changes the variable and tells the pool nothing; the next read must give the new node.
    holder = &second;
    EXPECT_EQ(pool.node(0), &second);
    EXPECT_STREQ(pool.nodeEntry(0).script, "ui/menu/_scripts/Menu");
    EXPECT_EQ(pool.nodeEntry(0).type, nullptr);
}

TEST_F(StaticPoolTest, NodesTakeSixteenAndNoGadgetName) {
    pool.addGadget(gadgets[0]);
    // A null holder value will do, since entering a node needs the variable's address and this
    // test never reads the node.
    Node* holder = nullptr;
    EXPECT_EQ(fatalMessage([&] { pool.addNode("g0", &eRefCounter::typeInfo, nullptr, &holder); }),
              "StaticPool: node g0 [eRefCounter] already registered (name duplication).");
    static const char* names[17] = {"n0", "n1",  "n2",  "n3",  "n4",  "n5",  "n6",  "n7", "n8",
                                    "n9", "n10", "n11", "n12", "n13", "n14", "n15", "n16"};
    // The refused node took no slot, so numbering still starts at 0. All sixteen share one holder
    // and class; their names alone differ.
    for (int i = 0; i < StaticPool::MAX_NODES; ++i)
        EXPECT_EQ(pool.addNode(names[i], &eRefCounter::typeInfo, nullptr, &holder), i);
    EXPECT_EQ(fatalMessage([&] { pool.addNode(names[16], &eRefCounter::typeInfo, nullptr, &holder); }),
              "StaticPool: too many gadgets in pool [increase MAX_NODES(16)]; node: n16 [eRefCounter]");
    EXPECT_EQ(pool.nodeCount(), 16);
}

} // namespace
