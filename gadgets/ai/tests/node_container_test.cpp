/*
 * Checks how an eNodeContainer gathers nodes from an actor's tree and passes messages on to them.
 * begin() does the collecting, so prefix and flags must be set before it, and the sorted order it
 * leaves decides which node an index means. An indexed send uses up the index, so setObjectIndex()
 * is needed again before the next one. The same sends can be reached through meta(), with the
 * method name and a boxed argument in an eRefMsg.
 */
#include "gadgets/ai/node_container.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/random.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// A lamp post actor with three lamps and a bench under it.
class NodeContainerTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        post = addPlain("post", ePoint3(0, 0, 0));
        // Mixed case and unsorted order let the tests tell matching from sorting. The children
        // vector keeps this order, so 0 is Lamp_c, 1 is lamp_a, 2 is the bench and 3 is LAMP_b,
        // whereas container indices follow the sorted names.
        for (const char* name : {"Lamp_c", "lamp_a", "bench", "LAMP_b"}) {
            auto* child = new EnemyActor;
            child->setName(eString(name));
            post->attachChild(child, -1);
            children.emplace_back(child);
        }
    }
    eRef<eNodeContainer> collect(const char* prefix, int flags) {
        eRef<eNodeContainer> c(new eNodeContainer);
        c->prefix = eString(prefix);
        c->flags = flags;
        c->begin(post.get(), nullptr);
        return c;
    }
    std::vector<std::string> names(const eNodeContainer& c) {
        std::vector<std::string> out;
        for (const auto& n : c.nodes)
            out.push_back(n->getName().c_str());
        return out;
    }
    eRef<Actor> post;
    std::vector<eRef<EnemyActor>> children;
};

TEST_F(NodeContainerTest, NodesAreCollectedByPrefixAndClassAndSortedByName) {
    auto lamps = collect("LaMp", eNodeContainer::FLAG_ACTOR);
    // The prefix matches in any case, but sorting does not fold case: 'L' comes before 'l', and
    // 'A' before 'a', so LAMP_b precedes Lamp_c and lamp_a comes last.
    EXPECT_EQ(names(*lamps), (std::vector<std::string>{"LAMP_b", "Lamp_c", "lamp_a"})) << "byte order";
    auto all = collect("", 0);
    EXPECT_EQ(all->length(), 5) << "the post itself and its four children";
    std::string out = stdoutOf([&] { collect("tree", 31); });
    EXPECT_THAT(out, HasSubstr("WARNING: no nodes found (prefix='tree'"));
    EXPECT_EQ(all->at(5), nullptr);
    EXPECT_EQ(all->at(-1), nullptr);
}

TEST_F(NodeContainerTest, MessagesGoToAllToOneOrToARandomSelection) {
    auto lamps = collect("lamp", eNodeContainer::FLAG_ACTOR);
    lamps->forwardMsgToAll(eString("on"));
    for (int i : {0, 1, 3})
        EXPECT_EQ(children[std::size_t(i)]->count("on"), 1);
    EXPECT_EQ(children[2]->count("on"), 0);

    lamps->setObjectIndex(2);
    lamps->forwardMsg(eString("off"));
    EXPECT_EQ(children[1]->count("off"), 1) << "lamp_a is the third by name";
    EXPECT_EQ(lamps->childIndex, -1);

    // The local copy is stepped three times with the generator's own formula, wrapping in 32 bits.
    // Comparing seeds proves the number of draws without depending on which lamps were picked.
    std::uint32_t seed = randomSeed = 77;
    lamps->forwardMsgToRnd(eString("blink"));
    for (int i = 0; i < 3; ++i)
        seed = seed * 214013u + 2531011u;
    EXPECT_EQ(randomSeed, seed) << "one draw per node, whatever it answers";

    lamps->forwardMsgToActor(eString("dim"), eString("Lamp_c"));
    EXPECT_EQ(children[0]->count("dim"), 1);
    eRef<eRefMsg> bare(new eRefMsg(eString("forwardMsgToAll"), nullptr));
    EXPECT_EQ(eNodeContainer::meta(lamps.get(), bare.get()), -1);
    // The bare message above returned -1 and forwarded nothing: Lamp_c heard "on" once from the
    // direct call and once from this boxed one, which makes the 2 below.
    eRef<eRefMsg> boxed(new eRefMsg(eString("forwardMsgToAll"), new eString2(eString("on"))));
    EXPECT_EQ(eNodeContainer::meta(lamps.get(), boxed.get()), 1);
    EXPECT_EQ(children[0]->count("on"), 2);
}

TEST_F(NodeContainerTest, IndexErrorsAreFatal) {
    QuietFatalReports quiet;
    auto lamps = collect("lamp", eNodeContainer::FLAG_ACTOR);
    // Three lamps give the valid indices 0 to 2, so 3 is the first one past the end.
    EXPECT_THAT(fatalMessage([&] { lamps->setObjectIndex(3); }), HasSubstr("Invalid child index specified"));
    EXPECT_THAT(fatalMessage([&] { lamps->setObjectIndex(-1); }), HasSubstr("Invalid child index specified"));
    // No index has been accepted yet, so here it is the send itself that is fatal.
    EXPECT_THAT(fatalMessage([&] { lamps->forwardMsg(eString("x")); }),
                HasSubstr("Invalid child index (did you forget to call setChildIndex()...?)"));
}

} // namespace
