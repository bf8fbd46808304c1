/*
 * Tests the lookup from a frame to a pair of block targets and a blend between them, for a single
 * controller and for the one that chooses its entry by the newest track. The second kind reaches
 * the animation through a global link, which the fixture clears after each test. A round trip
 * checks the stored ranges.
 */
#include "engine/anim/block_index_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"

#include <gtest/gtest.h>

namespace {

class BlockIndex : public AnimClassesTest {
protected:
    // The link's callback returns a pointer to a test's local animation, which must not be
    // reachable once that test is over.
    void TearDown() override { setPivotAnimationLink(nullptr); }
};

eRef<eBlockIndexCtrl> blocks(std::initializer_list<eBlockRange> ranges) {
    eRef<eBlockIndexCtrl> ctrl(new eBlockIndexCtrl);
    for (const eBlockRange& range : ranges)
        ctrl->addBlock(range);
    return ctrl;
}

// An interval includes its start but not its end: frame 10 already belongs to the gap, with blend
// 0. Within a gap the blend is the fraction covered, so 13 between 12 and 16 gives 0.25. Before
// the first interval both targets are 0, and after the last its target holds.
TEST_F(BlockIndex, IntervalsGiveTheirTargetAndGapsBlendToTheNext) {
    eRef<eBlockIndexCtrl> two = blocks({{3, 0, 0, 10, 0}, {7, 0, 20, 30, 0}});
    eRef<eBlockIndexCtrl> three = blocks({{3, 0, 0, 10, 0}, {5, 0, 10, 12, 0}, {9, 0, 16, 30, 0}});
    eRef<eBlockIndexCtrl> single = blocks({{4, 0, 10, 20, 0}});
    struct Case {
        eBlockIndexCtrl* ctrl;
        float frame;
        int a, b;
        float blend;
    } cases[] = {
        {two, 5, 3, 3, 0},        {two, 15, 3, 7, 0.5f},     {two, 25, 7, 7, 0},    {two, -1, 0, 0, 0},
        {two, 10, 3, 7, 0},       {two, 19.5f, 3, 7, 0.95f}, {two, 300, 7, 7, 0},   {three, 11, 5, 5, 0},
        {three, 13, 5, 9, 0.25f}, {three, 9.9f, 3, 3, 0},    {single, 10, 4, 4, 0}, {single, 25, 4, 4, 0},
        {single, 1000, 4, 4, 0},  {single, 9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The starting values of -1 match no expected result, so an output left unwritten would
        // fail.
        std::int32_t a = -1, b = -1;
        float blend = -1;
        ASSERT_TRUE(c.ctrl->lookup(a, b, blend, c.frame)) << c.frame;
        EXPECT_EQ(a, c.a) << c.frame;
        EXPECT_EQ(b, c.b) << c.frame;
        EXPECT_NEAR(blend, c.blend, 1e-6f) << c.frame;
    }
    std::int32_t a, b;
    float blend;
    EXPECT_FALSE(blocks({})->lookup(a, b, blend, 0.0f));
}

// The link's lambdas capture nothing, so they find the test's local animation through this
// pointer.
eAnimate* theAnimation = nullptr;

TEST_F(BlockIndex, TheMultiControllerAsksTheNewestTracksEntry) {
    eAnimate animation;
    for (const char* name : {"idle", "blink", "talk"})
        animation.addTrack(new eTrack(eString(name), 0.0f, 100.0f, LOOP_QUARTZ));
    theAnimation = &animation;
    setPivotAnimationLink([](eObject*) -> const eAnimate* { return theAnimation; });

    eMultiBlockIndexCtrl multi;
    multi.perTrack().pushRef(blocks({{2, 0, 0, 10, 0}}));
    // Track 1 gets a null entry and track 2 none at all; lookup has to answer false for both.
    multi.perTrack().pushRef(nullptr);
    std::int32_t a = -1, b = -1;
    float blend = -1;
    struct Case {
        const char* what;
        int track;
        bool answers;
    } cases[] = {
        {"a track with its controller", 0, true},
        {"a track without one", 1, false},
        {"a track past the entries", 2, false},
    };
    for (const Case& c : cases) {
        animation.play(c.track, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(multi.lookup(a, b, blend), c.answers) << c.what;
    }
    // The loop ended on track 2, so track 0 is played again; its frame 0 lies in the interval of
    // target 2.
    animation.play(0, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(multi.lookup(a, b, blend));
    EXPECT_EQ(a, 2);
    setPivotAnimationLink([](eObject*) -> const eAnimate* { return nullptr; });
    EXPECT_FALSE(multi.lookup(a, b, blend)) << "no animation state";
}

TEST_F(BlockIndex, ArchivesKeepTheRangesAndTheirReservedWords) {
    // The reserved words get distinct values, so a dropped or swapped one would show.
    eRef<eBlockIndexCtrl> ctrl = blocks({{3, 1.5f, 0, 10, 77}, {7, -2.0f, 20, 30, -1}});
    eRef<eBlockIndexCtrl> back = roundTrip(ctrl.get(), 177);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->blockCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back->block(i).targetID, ctrl->block(i).targetID);
        EXPECT_EQ(back->block(i).reservedA, ctrl->block(i).reservedA);
        EXPECT_EQ(back->block(i).intervalStart, ctrl->block(i).intervalStart);
        EXPECT_EQ(back->block(i).intervalEnd, ctrl->block(i).intervalEnd);
        EXPECT_EQ(back->block(i).reservedB, ctrl->block(i).reservedB);
    }
}

} // namespace
