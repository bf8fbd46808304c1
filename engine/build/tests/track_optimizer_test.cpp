/*
 * Registers actors with trackOptimizer, runs it, and checks which tracks, controllers and mesh
 * nodes are gone afterwards. Actors are grouped by the mesh name of their script, and a track
 * counts as used when a state of some script in the group plays it or when it is track 0. scriptOf
 * has to come first, then actorOf, then the controllers on child nodes, and addActor and the run
 * last. The registry is global, a successful run empties it, and a fatal one does not.
 */
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/track.h"
#include "engine/build/track_optimizer.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/anim.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A controller of a fixed value; controllers of the same group count as equal.
template <class T>
class FixedCtrl : public eCtrl<T> {
public:
    FixedCtrl(T value, int group, bool animated = false) : value(value), group(group), animated(animated) {}
    using eCtrl<T>::evaluate;
    // An override hides the other overloads of the same name in the base, which the using line
    // above brings back. The time is ignored, so the value is the same on every frame.
    T evaluate(float) override { return value; }
    bool isAnimated() override { return animated; }
    // Compares the group and not the value, so a test can have equal controllers with different
    // values or unequal ones with the same value. Null or a controller of another type fails the
    // cast and counts as unequal.
    bool equal(eCtrlBase* other) override {
        auto* fixed = dynamic_cast<FixedCtrl*>(other);
        return fixed && fixed->group == group;
    }
    T value;
    int group;
    bool animated;
};
using FixedFloat = FixedCtrl<float>;
using FixedSRP = FixedCtrl<eSRP>;

const char ZERO_LINE[] = "trackOptimizer: 0 tracks, 0 ctrls, 0 nodes, 0 ctrls unplugged.\n";

class TrackOptimizerTest : public FatalReportTest {
protected:
    // Actors left in the registry by a failed or fatal test would otherwise take part in the next
    // test's run.
    ~TrackOptimizerTest() override { trackOptimizer::forgetAll(); }

    // A script of that mesh whose states play the given track indices.
    Script* scriptOf(const char* mesh, const std::vector<int>& plays, bool withAnim = false) {
        eRef<Script> script = new Script(eString("walker"));
        // Null leaves the property unset, while an empty string sets it to empty; the registration
        // test needs both.
        if (mesh)
            script->setPropertyText(eString("mesh"), eString(mesh));
        if (withAnim)
            script->declareGadget(script, eString("anim"), &Anim::typeInfo);
        // One state per entry. The index is stored as given, so a test can pass -1 or an index
        // beyond the last track.
        for (std::size_t i = 0; i < plays.size(); ++i)
            script->addNewState(eString::format("s%i", int(i)))->animIndex = std::int16_t(plays[i]);
        // The fixture keeps a reference, so the raw pointer returned stays valid until the test
        // ends.
        scripts.push_back(script);
        return script;
    }

    // An actor under the root with tracks "t0".."t<n-1>" (frames 10 i to 10 i + 5, repeating).
    Actor* actorOf(const char* name, Script* script, int trackCount) {
        // Once attached, the actor is held by the root, so the pointer is good until the test
        // detaches it.
        Actor* actor = new Actor();
        actor->setName(eString(name));
        root->attachChild(actor);
        for (int i = 0; i < trackCount; ++i)
            actor->animation()->addTrack(new eTrack(eString::format("t%i", i), 10.0f * float(i),
                                                    10.0f * float(i) + 5.0f, LOOP_REPEAT));
        actor->setScript(script);
        return actor;
    }

    // Without a group each child is put in a group of its own, so no two are equal. With one, all
    // children count as equal whatever their values are.
    static eFloatMultiCtrl* visMulti(const std::vector<float>& values, int group = -1) {
        eFloatMultiCtrl* multi = new eFloatMultiCtrl();
        for (std::size_t i = 0; i < values.size(); ++i)
            multi->addChild(new FixedFloat(values[i], group < 0 ? int(i) : group));
        return multi;
    }

    static std::vector<std::string> trackNames(Actor* actor) {
        std::vector<std::string> names;
        for (int i = 0; i < actor->animation()->trackCount(); ++i)
            names.push_back(actor->animation()->track(i)->name().c_str());
        return names;
    }

    // The capture returns only the printed text, so the totals leave through the pointer when a
    // test asks for them.
    std::string runOptimizer(trackOptimizer::Totals* totals = nullptr) {
        return stdoutOf([&] {
            trackOptimizer::Totals result = trackOptimizer::run();
            if (totals)
                *totals = result;
        });
    }

    eRef<eGroup> root = new eGroup(eString("root"));
    std::vector<eRef<Script>> scripts;
};

TEST_F(TrackOptimizerTest, AnEmptyRegistryPrintsZerosAndActorsWithoutAMeshAreNotRegistered) {
    trackOptimizer::addActor(actorOf("plain", scriptOf(nullptr, {1}), 2));
    trackOptimizer::addActor(actorOf("empty", scriptOf("", {1}), 2));
    EXPECT_EQ(trackOptimizer::entryCount(), 0);
    EXPECT_EQ(runOptimizer(), ZERO_LINE);

    // Horse and hORSE fall into one entry, so mesh names are compared without regard to case. That
    // gives two entries, with two actors in the first and one in the second.
    trackOptimizer::addActor(actorOf("a", scriptOf("Horse", {1}), 2));
    trackOptimizer::addActor(actorOf("b", scriptOf("hORSE", {1}), 2));
    trackOptimizer::addActor(actorOf("c", scriptOf("dog", {1}), 2));
    ASSERT_EQ(trackOptimizer::entryCount(), 2);
    EXPECT_EQ(trackOptimizer::actorCount(0), 2);
    EXPECT_EQ(trackOptimizer::actorCount(1), 1);
    // There is nothing to remove: track 1 is played in both groups, and track 0 is kept anyway.
    EXPECT_EQ(runOptimizer(), "trackOptimizer: 0 tracks, 0 ctrls, 0 nodes, 0 ctrls unplugged.\n");
    // A finished run leaves the registry empty.
    EXPECT_EQ(trackOptimizer::entryCount(), 0);
    // Nothing new registered: zeros again.
    EXPECT_EQ(runOptimizer(), ZERO_LINE);
}

TEST_F(TrackOptimizerTest, UnusedTracksOfAGroupAreRenamedAndTheirControllersReleased) {
    // a plays track 2 (and names indices no track has); b plays track 1; nobody plays 0 or 3.
    Actor* a = actorOf("a", scriptOf("horse", {2, -1, 7}), 4);
    // Together the two scripts use tracks 1 and 2, and 0 is kept regardless, so only 3 goes. It
    // goes from both actors, which makes the 2 tracks in the printed line, although neither script
    // alone plays both 1 and 2.
    Actor* b = actorOf("b", scriptOf("horse", {1}), 4);
    eNode* blink = new eNode(eString("blink"), a);
    // One child more than tracks: the extra one is not a track's and stays.
    eFloatMultiCtrl* vis = visMulti({1, 2, 3, 4, 5});
    blink->setVisCtrl(vis);
    eTransform* bone = new eTransform(eString("bone"), b);
    eSRPMultiCtrl* srp = new eSRPMultiCtrl();
    // The children are animated and unequal, so the controller cannot be folded into a constant
    // and stays in place, losing only child 3.
    for (int i = 0; i < 4; ++i)
        srp->addChild(new FixedSRP(eSRP::identity(), i, true));
    bone->setSRPCtrl(srp);
    trackOptimizer::addActor(a);
    trackOptimizer::addActor(b);

    trackOptimizer::Totals totals;
    // The two controllers are child 3 of vis and child 3 of srp. Neither multi controller is
    // unplugged from its node.
    EXPECT_EQ(runOptimizer(&totals), "trackOptimizer: 2 tracks, 2 ctrls, 0 nodes, 0 ctrls unplugged.\n");
    // A removed track keeps its slot under a new name, so the indices stored in the script states
    // still fit.
    const std::vector<std::string> expected{"t0", "t1", "t2", "<removed>"};
    EXPECT_EQ(trackNames(a), expected);
    EXPECT_EQ(trackNames(b), expected);
    // Track 3's child goes from the visibility controller, whose other children stay.
    ASSERT_EQ(blink->getVisCtrl(), vis);
    EXPECT_NE(vis->child(0), nullptr);
    EXPECT_EQ(vis->child(3), nullptr);
    EXPECT_NE(vis->child(4), nullptr);
    EXPECT_EQ(srp->child(3), nullptr);
    EXPECT_NE(srp->child(0), nullptr);
    EXPECT_EQ(totals.tracksRemoved, 2);
}

TEST_F(TrackOptimizerTest, AnActorAloneStillLosesItsUnusedTracksButNeverTrackZero) {
    // The script has no states, so none of the three tracks is played, and still t0 survives.
    Actor* only = actorOf("only", scriptOf("cow", {}), 3);
    trackOptimizer::addActor(only);
    runOptimizer();
    EXPECT_EQ(trackNames(only), (std::vector<std::string>{"t0", "<removed>", "<removed>"}));
}

TEST_F(TrackOptimizerTest, VisibilityConstantOverTheUsedTracksBecomesTheNodesAlpha) {
    // Tracks 0 and 2 are the used ones. With 0.7 on both, the node gets alpha 0.7 and loses its
    // controller; 0.3 does the same and also hides the node, while 0.5 leaves it visible. 0.5 and
    // 0.5005 pass as constant and the first value is taken, but 0.502 is too far off. Then the
    // group decides: equal children collapse into the first one, unequal ones keep the multi
    // controller.
    struct Case {
        const char* label;
        std::vector<float> values;
        int group; // -1: every child its own
        bool animated;
        bool removed;
        float alpha;
        bool visible;
        bool shared; // replaced by its first used child
    };
    // Track 1 is unused: its value never counts.
    const Case cases[] = {
        {"0.7", {0.7f, 9.0f, 0.7f}, -1, false, true, 0.7f, true, false},
        {"0.3", {0.3f, 9.0f, 0.3f}, -1, false, true, 0.3f, false, false},
        {"within 0.001", {0.5f, 9.0f, 0.5005f}, -1, false, true, 0.5f, true, false},
        {"apart, unequal", {0.5f, 9.0f, 0.502f}, -1, false, false, 1.0f, true, false},
        {"apart, equal", {0.5f, 9.0f, 0.502f}, 4, false, false, 1.0f, true, true},
        {"animated, equal", {0.5f, 9.0f, 0.5f}, 4, true, false, 1.0f, true, true},
        {"child count differs", {0.7f, 0.7f}, 4, false, false, 1.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Playing track 2 of three leaves track 1 as the unused one, with the value 9 that would
        // spoil each constant if it counted.
        Actor* actor = actorOf("a", scriptOf("m", {2}), 3);
        eNode* node = new eNode(eString("n"), actor);
        eFloatMultiCtrl* multi = visMulti(c.values, c.group);
        // Animated children must not be turned into a fixed alpha even when the sampled values
        // agree, so that case falls through to the test for equality.
        for (eRef<eFloatCtrl>& child : multi->children())
            static_cast<FixedFloat*>(child.get())->animated = c.animated;
        // Holding the first child keeps it alive if its multi controller is released, so that the
        // pointer comparison below remains meaningful.
        eRef<eFloatCtrl> first = multi->child(0);
        node->setVisCtrl(multi);
        trackOptimizer::addActor(actor);
        trackOptimizer::Totals totals;
        runOptimizer(&totals);
        EXPECT_FLOAT_EQ(node->getAlpha(), c.alpha);
        EXPECT_EQ(node->hasFlags(eNode::VISIBLE), c.visible);
        if (c.removed)
            EXPECT_EQ(node->getVisCtrl(), nullptr);
        else if (c.shared)
            EXPECT_EQ(node->getVisCtrl(), first.get());
        else
            EXPECT_TRUE(node->getVisCtrl() && node->getVisCtrl()->isKindOf(&eFloatMultiCtrl::typeInfo));
        // Both outcomes count as one unplugged controller: removal in favour of a constant, and
        // replacement by the shared child.
        EXPECT_EQ(totals.ctrlsUnplugged, c.removed || c.shared ? 1 : 0);
        // The run has already emptied the registry, but the actor would stay under the root beside
        // the next case's actor of the same name.
        actor->detach();
    }
}

TEST_F(TrackOptimizerTest, TransformsConstantOverTheUsedTracksTakeTheValue) {
    // moved is the value on track 0. near differs from it by 0.05 in scale and 0.05 in x, both
    // below the tolerance of about 0.1, while far is 0.5 away in x.
    const eSRP moved(1.05f, eQuat::identity(), ePoint3(3, 0, 0));
    const eSRP near(1.0f, eQuat::identity(), ePoint3(3.05f, 0, 0));
    const eSRP far(1.0f, eQuat::identity(), ePoint3(3.5f, 0, 0));
    Actor* actor = actorOf("a", scriptOf("m", {1}), 2);
    eTransform* same = new eTransform(eString("same"), actor);
    eTransform* apart = new eTransform(eString("apart"), actor);
    for (auto [node, second] : {std::pair{same, near}, std::pair{apart, far}}) {
        eSRPMultiCtrl* multi = new eSRPMultiCtrl();
        // The two children get different groups, so a node whose values differ cannot fall back on
        // sharing the first child and has to keep its multi controller.
        multi->addChild(new FixedSRP(moved, 0));
        multi->addChild(new FixedSRP(second, 1));
        node->setSRPCtrl(multi);
    }
    trackOptimizer::addActor(actor);
    runOptimizer();
    EXPECT_EQ(same->getSRPCtrl(), nullptr);
    // The node takes the value of the first used track, 3 and not 3.05, and no average.
    EXPECT_FLOAT_EQ(same->getLocalSRP().position.x, 3.0f);
    EXPECT_FLOAT_EQ(same->getLocalSRP().scale, 1.05f);
    // The new local transform moves the node's contents, so its bound has to be marked for
    // recalculation.
    EXPECT_TRUE(same->hasFlags(eNode::BOUND_DIRTY));
    ASSERT_NE(apart->getSRPCtrl(), nullptr);
    EXPECT_TRUE(apart->getSRPCtrl()->isKindOf(&eSRPMultiCtrl::typeInfo));
}

TEST_F(TrackOptimizerTest, MeshesNothingSelectsAreDetachedAndInnerPivotsLeftAlone) {
    // The Anim gadget is the only one the script declares, which is why gadget(0) can be cast to
    // Anim below.
    Script* script = scriptOf("m", {1}, true);
    int slot = script->addNodeName(eString("lo_held"));
    Actor* actor = actorOf("a", script, 2);
    Anim* anim = static_cast<Anim*>(actor->gadget(0));
    anim->prefix = eString("hi_");
    anim->altGeoPrefix = eString("alt_");
    // The first and third names match the two prefixes set above, and com_ meshes are kept as
    // well. Of the two lo_ meshes, only lo_held is saved, by the node reference set below, so
    // lo_body is the one detached.
    for (const char* name : {"hi_body", "com_saddle", "alt_mane", "lo_body", "lo_held"}) {
        eTriMesh* mesh = new eTriMesh();
        mesh->setName(eString(name));
        actor->attachChild(mesh);
    }
    actor->setNodeRef(slot, actor->findChild(eString("lo_held")));
    ePivot* inner = new ePivot(eString("inner"), actor);
    eTriMesh* innerMesh = new eTriMesh();
    // Has the same unselected prefix as lo_body but hangs below another pivot, so it has to stay.
    innerMesh->setName(eString("lo_inner"));
    inner->attachChild(innerMesh);
    eFloatMultiCtrl* innerVis = visMulti({0.7f, 0.7f}, 1);
    inner->setVisCtrl(innerVis);
    // Its visibility is 0.7 on both tracks, which on a node directly in the actor's part of the
    // tree would become the alpha. Below the inner pivot the controller must survive.
    eNode* below = new eNode(eString("below"), inner);
    eFloatMultiCtrl* belowVis = visMulti({0.7f, 0.7f}, 1);
    below->setVisCtrl(belowVis);

    trackOptimizer::addActor(actor);
    EXPECT_EQ(runOptimizer(), "trackOptimizer: 0 tracks, 0 ctrls, 1 nodes, 0 ctrls unplugged.\n");
    std::vector<std::string> names;
    for (int i = 0; i < actor->childCount(); ++i)
        names.push_back(actor->child(i)->getName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"hi_body", "com_saddle", "alt_mane", "lo_held", "inner"}));
    // The inner pivot's own controller is the actor's to treat; below it nothing changes.
    EXPECT_EQ(inner->childCount(), 2);
    EXPECT_EQ(below->getVisCtrl(), belowVis);
}

TEST_F(TrackOptimizerTest, SimilarTransformsKeepToTheirTolerances) {
    // The defaults let each case name only the part that differs: x, scale or rotation.
    auto at = [](float x, float scale = 1.0f, eQuat rotation = eQuat::identity()) {
        return eSRP(scale, rotation, ePoint3(x, 0, 0));
    };
    // Builds a quaternion from an axis and an angle: the normalised axis times the sine of half
    // the angle, then the cosine. One radian about z gives about (0, 0, 0.479, 0.878).
    auto turn = [](float ax, float ay, float az, float radians) {
        float s = std::sin(radians / 2);
        float length = std::sqrt(ax * ax + ay * ay + az * az);
        return eQuat(ax / length * s, ay / length * s, az / length * s, std::cos(radians / 2));
    };
    struct Case {
        const char* label;
        eSRP a;
        eSRP b;
        bool similar;
    };
    // The passing cases differ by 0.0999 and not by exactly 0.1, where float rounding would decide
    // the result. Rotation is held much tighter, as 0.01 radians is already too much. In the last
    // case neither side is rotated, so there is no axis to compare.
    const Case cases[] = {
        {"same", at(1), at(1), true},
        {"position 0.1", at(0.5f), at(0.5999f), true},
        {"position 0.11", at(0), at(0.11f), false},
        {"scale 0.1", at(0, 1.0f), at(0, 1.0999f), true},
        {"scale 0.11", at(0, 1.0f), at(0, 1.11f), false},
        {"angle same", at(0, 1, turn(0, 0, 1, 1.0f)), at(0, 1, turn(0, 0, 1, 1.0f)), true},
        {"angle apart", at(0, 1, turn(0, 0, 1, 1.0f)), at(0, 1, turn(0, 0, 1, 1.01f)), false},
        {"axis apart", at(0, 1, turn(0, 0, 1, 1.0f)), at(0, 1, turn(0, 0.2f, 1, 1.0f)), false},
        {"no rotation, any axis", at(0), at(0, 1, eQuat(0, 0, 0, 1)), true},
    };
    for (const Case& c : cases) {
        // Both orders are tried because the answer must not depend on which transform comes first.
        EXPECT_EQ(trackOptimizer::similarSRP(c.a, c.b), c.similar) << c.label;
        EXPECT_EQ(trackOptimizer::similarSRP(c.b, c.a), c.similar) << c.label;
    }
}

TEST_F(TrackOptimizerTest, MismatchedActorsOfOneMeshAreFatal) {
    // count is the number of tracks that actor b gets, and track1 takes the place of its second
    // track. Each case departs from actor a in one respect only, so exactly one check can fire.
    struct Case {
        const char* label;
        int count;
        eTrack track1;
        const char* message;
    };
    // The name case shows that track names are compared with regard to case, unlike mesh names: T1
    // does not match t1. The messages are compared in full, with the actor registered first on the
    // left, so their wording has to stay exactly as it is.
    const Case cases[] = {
        {"count", 3, eTrack(eString("t1"), 10, 15, LOOP_REPEAT),
         "horse: [root/a [walker] (2) vs root/b [walker] (3)] numTracks does not match."},
        {"name", 2, eTrack(eString("T1"), 10, 15, LOOP_REPEAT),
         "horse: [root/a/t1 vs root/b/T1] track 1 name does match."},
        {"interval", 2, eTrack(eString("t1"), 10, 15.5f, LOOP_REPEAT),
         "horse: [root/a/t1 vs root/b/t1] track 1 inverval does match."},
        {"loop", 2, eTrack(eString("t1"), 10, 15, LOOP_SINGLE),
         "horse: [root/a/t1/1 vs root/b/t1/0] track 1 looptype does match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Actor* a = actorOf("a", scriptOf("horse", {1}), 2);
        Actor* b = actorOf("b", scriptOf("horse", {1}), 2);
        eRef<eTrack> replaced =
            new eTrack(c.track1.name(), c.track1.rangeStart(), c.track1.rangeEnd(), c.track1.loopMode());
        // Only b is rebuilt; a keeps the regular tracks from actorOf and serves as the reference.
        b->animation()->clearTracks();
        for (int i = 0; i < c.count; ++i)
            b->animation()->addTrack(i == 1 ? replaced.get()
                                            : new eTrack(eString::format("t%i", i), 10.0f * float(i),
                                                         10.0f * float(i) + 5.0f, LOOP_REPEAT));
        // Its mesh differs, so it forms a second entry after the horses. No state plays its track
        // 1, which a run that got that far would have renamed.
        Actor* later = actorOf("later", scriptOf("zebra", {}), 2);
        trackOptimizer::addActor(a);
        trackOptimizer::addActor(b);
        trackOptimizer::addActor(later);
        EXPECT_EQ(fatalMessage([&] { trackOptimizer::run(); }), c.message);
        // The entry that failed and those after it stay registered, unchanged.
        EXPECT_EQ(trackOptimizer::entryCount(), 2);
        EXPECT_EQ(trackNames(later), (std::vector<std::string>{"t0", "t1"}));
        // The fatal run left both entries registered, so they must be dropped before the next case
        // adds its own actors.
        trackOptimizer::forgetAll();
        for (Actor* actor : {a, b, later})
            actor->detach();
    }
}

} // namespace
