/*
 * Checks how a multi-controller mixes its children by the playback records of an eAnimate. Each
 * record names a track, the child with the same index answers for it at the record's own frame,
 * and the answers are folded together from the oldest record to the newest by their weights. The
 * fixture supplies the tracks and a short way to start a blend; the tests then play, update and
 * evaluate, in that order. Further tests cover missing children, hashing, dumping, installing a
 * track, archives and clones.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives each test an eAnimate of its own, without records, whose tracks 0, 1 and 2 match the first
// three child slots of a multi-controller.
class MultiCtrl : public AnimClassesTest {
protected:
    // Three tracks whose frames run unbounded.
    void SetUp() override {
        for (const char* name : {"idle", "walk", "trot"})
            animation.addTrack(new eTrack(eString(name), 0.0f, 100.0f, LOOP_QUARTZ));
    }
    // A record of the track that blends in over 10 frames and has come `blended` of them.
    void blendIn(int track, float blended) { animation.play(track, 10.0f, blended, 0.0f); }

    eAnimate animation;
};

// Keys (0, from) and (10, to), then holding.
eFloatLeafCtrl* ramp(float from, float to) {
    // The tangents are flat, so the value eases in and out between the keys. The pointer comes
    // back bare, with no eRef holding it; the callers hand it to a multi-controller.
    auto* ctrl = new eFloatLeafCtrl;
    ctrl->addKey(eFloatKey{0.0f, from, 0.0f, 0.0f});
    ctrl->addKey(eFloatKey{10.0f, to, 0.0f, 0.0f});
    return ctrl;
}

eQuat aboutZ(float degrees) {
    return eQuat::fromAxisAngle(ePoint3(0, 0, 1), degrees * 3.14159265f / 180.0f);
}

TEST_F(MultiCtrl, PlayingTracksBlendByTheWeightsOfTheNewerRecords) {
    eFloatMultiCtrl multi;
    for (float value : {0.0f, 8.0f, 100.0f})
        multi.addChild(new eFloatLeafCtrl(value));
    // `newer` runs from older to newer, and each entry is mixed over the result so far as (1 - w)
    // * result + w * child. With tracks 1 at 0.5 and 2 at 0.25 the result goes 0, 4, then 0.75 * 4
    // + 0.25 * 100 = 28. Playing 2 before 1, both at 0.5, gives 50 and then 29, so the order of
    // the records matters.
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> newer; // track, blended frames of 10
        float expected;
    } cases[] = {
        {"one record", {}, 0.0f},
        {"newer at weight 0", {{1, 0.0f}}, 0.0f},
        {"newer at weight 1", {{1, 10.0f}}, 8.0f},
        {"half and half", {{1, 5.0f}}, 4.0f},
        {"a quarter", {{1, 2.5f}}, 2.0f},
        {"three tracks", {{1, 5.0f}, {2, 2.5f}}, 0.75f * 4.0f + 0.25f * 100.0f},
        {"newest first in the ring order", {{2, 5.0f}, {1, 5.0f}}, 0.5f * 50.0f + 0.5f * 8.0f},
    };
    for (const Case& c : cases) {
        // The oldest record's own weight does not count: it starts half blended.
        animation.play(0, 0.0f, 0.0f, 0.0f);
        // play has to come first, as it makes the head record whose weight is changed here. The
        // same eAnimate serves each case, so playing track 0 with no blend time must also clear
        // the records of the case before; otherwise they would still be mixed in.
        animation.head().weight = 0.5f;
        for (auto [track, blended] : c.newer)
            blendIn(track, blended);
        EXPECT_FLOAT_EQ(multi.evaluate(animation), c.expected) << c.what;
    }
}

// A track blending in over 10 frames: the weight rises each update until the older record drops
// out, and each record's child is asked at that record's own frame.
TEST_F(MultiCtrl, AFadingTrackHandsOverAndEachRecordKeepsItsFrame) {
    eFloatMultiCtrl multi;
    multi.addChild(ramp(0.0f, 10.0f)); // follows its frame until 10
    multi.addChild(new eFloatLeafCtrl(-20.0f));
    animation.play(0, 0.0f, 0.0f, 0.0f);
    // Puts track 0 at frame 2 before track 1 starts, so the two records run at different frames
    // from here on.
    animation.update(2.0f);
    blendIn(1, 0.0f);
    for (int step = 1; step <= 10; ++step) {
        animation.update(1.0f);
        const float weight = float(step) / 10.0f;
        // Works out the older share from a plain frame. At step 5 track 0 is at frame 7, where the
        // ramp gives 7.84, so the blend is 0.5 * 7.84 - 0.5 * 20 = -6.08. From step 8 on the ramp
        // holds 10.
        const float older = multi.child(0)->evaluate(2.0f + float(step));
        float expected = step < 10 ? (1.0f - weight) * older + weight * -20.0f : -20.0f;
        EXPECT_NEAR(multi.evaluate(animation), expected, 1e-4f) << "after " << step << " frames";
    }
    // At weight 1 the newer record hides the older one, which is then removed from the records and
    // not merely ignored.
    EXPECT_EQ(animation.activeCount(), 1);
}

TEST_F(MultiCtrl, SRPsSlerpTheirRotationAndBlendPositionAndScale) {
    eSRPMultiCtrl multi;
    multi.addChild(new eSRPCombineCtrl(new eFloatLeafCtrl(1.0f), new eRotationLeafCtrl(aboutZ(0)),
                                       new ePoint3LeafCtrl(ePoint3(0, 0, 0))));
    multi.addChild(new eSRPCombineCtrl(new eFloatLeafCtrl(3.0f), new eRotationLeafCtrl(aboutZ(90)),
                                       new ePoint3LeafCtrl(ePoint3(10, -4, 2))));
    animation.play(0, 0.0f, 0.0f, 0.0f);
    blendIn(1, 5.0f);
    eSRP srp = multi.evaluate(animation);
    EXPECT_FLOAT_EQ(srp.scale, 2.0f);
    EXPECT_TRUE(srp.position.equals(ePoint3(5, -2, 1), 1e-5f));
    // Both parts weigh one half. Averaging the quaternions by component would give w = 0.854,
    // while the rotation by 45 degrees has w = cos(22.5 degrees) = 0.924, so the tolerance tells
    // the two apart.
    EXPECT_TRUE(srp.rotation.equals(aboutZ(45), 1e-5f)) << "the half-way rotation, not a chord";
    EXPECT_EQ(multi.evaluate(37.0f), multi.child(0)->evaluate(37.0f)) << "a plain frame asks the first child";
}

TEST_F(MultiCtrl, DeltasBlendTheRecordsChangesOverTheirOuterFrames) {
    ePoint3MultiCtrl multi;
    // One unit a frame along x: unit tangents make the segment straight, and it goes on beyond.
    auto* moving = new ePoint3LeafCtrl;
    moving->addKey(ePoint3Key{0.0f, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    moving->addKey(ePoint3Key{1.0f, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    moving->setOutOfRange(4, 4);
    multi.addChild(moving);
    // Stands still away from the origin: its change is zero, so a 7 leaking into the result would
    // mean that positions were mixed instead of changes.
    multi.addChild(new ePoint3LeafCtrl(ePoint3(7, 7, 7)));
    animation.play(0, 0.0f, 100.0f, 0.0f);
    animation.update(2.0f);
    // The delta covers the last update: two frames at one unit a frame. After the next update it
    // is one unit at weight 0.5 plus nothing from the still child, which makes 0.5.
    ePoint3 alone = multi.delta(animation);
    EXPECT_NEAR(alone.x, 2.0f, 1e-3f);
    blendIn(1, 4.0f);
    animation.update(1.0f); // the newer record, standing still, weighs 0.5 now
    ePoint3 blended = multi.delta(animation);
    EXPECT_NEAR(blended.x, 0.5f, 1e-3f);
    EXPECT_EQ(blended.y, 0.0f);
}

TEST_F(MultiCtrl, MissingChildrenFallBackToTheFirst) {
    // Makes two slots without a child; slot 0 is filled next and slot 1 stays null. The newer
    // records below have full weight, so a result of 3 can come only from child 0 standing in for
    // them. With no children at all, the answer is zero.
    eFloatMultiCtrl multi(2, nullptr);
    multi.setChild(0, new eFloatLeafCtrl(3.0f));
    animation.play(0, 0.0f, 0.0f, 0.0f);
    blendIn(1, 10.0f); // an empty slot
    EXPECT_EQ(multi.evaluate(animation), 3.0f);
    blendIn(2, 10.0f); // beyond the children
    EXPECT_EQ(multi.evaluate(animation), 3.0f);
    EXPECT_EQ(eFloatMultiCtrl().evaluate(animation), 0.0f);
}

TEST_F(MultiCtrl, AnimatedWhenAChildMovesOrTheChildrenDisagreeAtTheStart) {
    // The children are created while the table is built, and the loop hands each of them to one
    // multi-controller. The third row's ramp runs from 0 to 0, yet counts as animated, because a
    // leaf with keys does.
    struct Case {
        const char* what;
        std::vector<eFloatCtrl*> children;
        bool animated;
    } cases[] = {
        {"alike constants", {new eFloatLeafCtrl(1.0f), new eFloatLeafCtrl(1.0f)}, false},
        {"different constants", {new eFloatLeafCtrl(1.0f), new eFloatLeafCtrl(2.0f)}, true},
        {"a later child keyed", {new eFloatLeafCtrl(0.0f), ramp(0.0f, 0.0f)}, true},
        {"the first keyed", {ramp(1.0f, 2.0f)}, true},
    };
    for (const Case& c : cases) {
        eFloatMultiCtrl multi;
        for (eFloatCtrl* child : c.children)
            multi.addChild(child);
        EXPECT_EQ(multi.isAnimated(), c.animated) << c.what;
    }
}

TEST_F(MultiCtrl, EqualityHashAndDumpFollowTheChildren) {
    eRef<eFloatLeafCtrl> shared(new eFloatLeafCtrl(1.0f));
    // Holds one child in both slots, while b gets two separate but equal ones, so equality and
    // hash must look at the children's content.
    eFloatMultiCtrl a(2, shared), b;
    b.addChild(new eFloatLeafCtrl(1.0f));
    b.addChild(new eFloatLeafCtrl(1.0f));
    EXPECT_TRUE(a.equal(&b));
    EXPECT_EQ(a.hash(), b.hash());
    b.addChild(shared);
    EXPECT_FALSE(a.equal(&b)) << "child counts differ";
    eSRPMultiCtrl srp;
    EXPECT_FALSE(srp.equal(&a));
    EXPECT_EQ(srp.hash(), 0xefc6e6a0u ^ 0x9010u);
    const std::uint32_t child = shared->hash();
    // For each child in turn the running value is rotated by 16 bits and the child's hash is xored
    // in. The rotation makes the order of unlike children matter.
    EXPECT_EQ(a.hash(), std::rotl(std::rotl((2u + 0x1df8dcd4u) ^ 0x9010u, 16) ^ child, 16) ^ child);

    std::ostringstream dump;
    a.dump(dump, 2);
    std::ostringstream address;
    address << static_cast<const void*>(shared.get());
    // A controller met for the second time in one dump is written as its address and <instance>
    // instead of being spelled out again. Children are indented two spaces further than their
    // parent.
    EXPECT_EQ(dump.str(), "  [eMultiCtrl<eFloatCtrl>]2 keys\n    [eLeafCtrl<eFloatKey>]const value: 1\n"
                          "    [eLeafCtrl<eFloatKey>] " +
                              address.str() + " <instance>\n");
}

TEST_F(MultiCtrl, InstallingATrackWrapsWhatTheSlotHeld) {
    eRef<eFloatLeafCtrl> before(new eFloatLeafCtrl(1.0f));
    eRef<eFloatLeafCtrl> walk(new eFloatLeafCtrl(2.0f));
    // A plain controller in the slot becomes the child of each track but the installed one, so the
    // other tracks go on as before. With nothing in the slot, the other children stay null.
    eRef<eFloatMultiCtrl> held = installTrackCtrl<eFloatCtrl>(before, 1, 3, walk);
    ASSERT_EQ(held->childCount(), 3);
    EXPECT_EQ(held->child(0), before.get());
    EXPECT_EQ(held->child(1), walk.get());
    EXPECT_EQ(held->child(2), before.get());
    EXPECT_EQ(installTrackCtrl<eFloatCtrl>(held, 2, 3, walk), held) << "a multi-controller takes the track";
    EXPECT_EQ(held->child(2), walk.get());
    eRef<eFloatMultiCtrl> empty = installTrackCtrl<eFloatCtrl>(nullptr, 0, 2, walk);
    EXPECT_EQ(empty->child(0), walk.get());
    EXPECT_EQ(empty->child(1), nullptr);
}

TEST_F(MultiCtrl, ArchivesKeepTheChildrenAndWhichOfThemAreShared) {
    // Fills slots 0 and 2 of the multi-controller, and lacks a scale and a position, so null parts
    // go through the archive too.
    eRef<eSRPCombineCtrl> rest(new eSRPCombineCtrl(nullptr, new eRotationLeafCtrl(aboutZ(30)), nullptr));
    eRef<eSRPMultiCtrl> multi(new eSRPMultiCtrl(3, rest));
    multi->setChild(1, new eSRPCombineCtrl(new eFloatLeafCtrl(2.0f), nullptr, nullptr));

    eRef<eRefCounter> loaded = readArchive(archiveBytes(multi, 177), 0);
    ASSERT_TRUE(loaded && loaded->isKindOf(&eSRPMultiCtrl::typeInfo));
    auto* copy = static_cast<eSRPMultiCtrl*>(loaded.get());
    EXPECT_TRUE(copy->equal(multi));
    EXPECT_EQ(copy->child(0), copy->child(2)) << "one shared child reads back as one object";
    EXPECT_NE(copy->child(0), copy->child(1));
    blendIn(1, 5.0f);
    EXPECT_EQ(copy->evaluate(animation), multi->evaluate(animation));

    eRef<eCtrlBase> clone(static_cast<eCtrlBase*>(eCloner().clone(multi)));
    EXPECT_TRUE(clone->equal(multi));
    EXPECT_EQ(static_cast<eSRPMultiCtrl*>(clone.get())->child(0), rest.get()) << "clones share the children";
}

TEST_F(MultiCtrl, DamagedArchivesAreRefusedWithTheirFault) {
    std::vector<std::uint8_t> good =
        archiveBytes(eRef<eFloatMultiCtrl>(new eFloatMultiCtrl(1, new eFloatLeafCtrl(4.0f))), 177);
    // The count follows the header (12 bytes) and the multi-controller's tag and class id.
    constexpr std::size_t COUNT_AT = 20;
    // Overwrites the count in a copy, so `good` stays intact for the later cases.
    auto withCount = [&](std::int32_t count) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(&bytes[COUNT_AT], &count, 4);
        return bytes;
    };
    std::vector<std::uint8_t> wrongKind =
        archiveBytes(eRef<eFloatMultiCtrl>(new eFloatMultiCtrl(1, new eFloatLeafCtrl(4.0f))), 177);
    const std::uint32_t pointClass = ePoint3LeafCtrl::typeInfo.classId();
    // The count takes four bytes and the child's tag another four, which puts the child's class id
    // at 20 + 8 = 28. Changing it alone makes the reader meet a point controller where a float one
    // belongs.
    std::memcpy(&wrongKind[COUNT_AT + 8], &pointClass, 4);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"no child", withCount(0), "has no child controller"},
        {"count past the end", withCount(1000), "bad element count"},
        {"negative count", withCount(-1), "bad element count"},
        {"a point controller as a float child", wrongKind, "eLeafCtrl<ePoint3Key>"},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 3), "ends early"},
    };
    // Must outlive the loop, because a read that is broken off can leave objects behind.
    [[maybe_unused]] LeaksIgnored leaks;
    for (const Case& c : cases) {
        // A case passes when the reader throws an eErrorfException that contains the expected
        // words; returning normally is recorded as a failure and the loop goes on.
        try {
            eRef<eRefCounter> read = readArchive(c.bytes, 0);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const eErrorfException& e) {
            EXPECT_NE(std::string(e.getMessage().c_str()).find(c.message), std::string::npos)
                << c.what << ": " << e.getMessage().c_str();
        }
    }
}

} // namespace
