/*
 * Checks the gadgets that carry an actor along a spline: a base that finds the curve and places
 * the actor on it, an extension that confines free movement to the curve and keeps a checkpoint,
 * and a walker that advances by its speed on each update. The fixtures put the actor in the same
 * group as a spline, because begin looks for the curve through the actor's parent. A place on the
 * curve is a time from 0 to 1, divided evenly among the segments. Tests set that time or run
 * updates, then read the actor's transform, the knot statuses and the events collected in the
 * shared list theHeard.
 */
#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "gadgets/actor/spline_gadgets.h"
#include "gadgets/actor/tests/collision_fixture.h"
#include "gadgets/camera/debug_mark.h"
#include "gadgets/hero/history.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "platform/debug_keys.h"
#include "script/vocabulary/boxes.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Knot {
    ePoint3 at;
    const char* name;
};

// A spline of straight segments (handles a third of the way to the neighbours).
eBezierSplineNode* makeSpline(eGroup* parent, const char* name, const std::vector<Knot>& knots) {
    auto* node = new eBezierSplineNode(eString(name), parent);
    eRef<eSpline3D> spline(new eSpline3D);
    for (size_t i = 0; i < knots.size(); ++i) {
        const ePoint3 p = knots[i].at;
        // An end knot stands in for its missing neighbour, so its outward handle lies on the knot
        // itself. A knot at 100 between 0 and 200 gets handles at 66.7 and 133.3. Handles at the
        // thirds make a segment run at even speed, so the tests can turn time into distance by
        // plain proportion.
        const ePoint3 before = i > 0 ? knots[i - 1].at : p;
        const ePoint3 after = i + 1 < knots.size() ? knots[i + 1].at : p;
        spline->addKnot(p, p + (before - p) * (1.0f / 3.0f), p + (after - p) * (1.0f / 3.0f),
                        eString(knots[i].name));
    }
    // The length is computed once the knots are in, since it depends on them. A list without knots
    // is allowed and gives a node whose curve is empty.
    spline->computeLength();
    node->splines().push(spline);
    return node;
}

// Five knots make four segments of 100 units, so knot k lies at time k / 4 and a time t lies at x
// = 400 * t. The expected numbers in the tests below follow from this.
const std::vector<Knot> FIVE_KNOTS = {{{0, 0, 0}, "start"},
                                      {{100, 0, 0}, "gate"},
                                      {{200, 0, 0}, "middle"},
                                      {{300, 0, 0}, "bridge"},
                                      {{400, 0, 0}, "end"}};

// Status arguments travel as a string object; the reference keeps it alive for the length of the
// call.
bool statusWith(eSplineBase& gadget, const char* status, const char* text) {
    eRef<eString2> argument(new eString2(eString(text)));
    return gadget.status(eString(status), argument.get());
}

// A group "path01" holding the spline "path01Shape" and the actor under test.
class SplineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The list of heard events is shared between tests, so it is emptied before and after each
        // one.
        theHeard.clear();
        root = new eGroup(eString("path01"), nullptr);
        shape = makeSpline(root.get(), "path01Shape", FIVE_KNOTS);
        actor = new HearingActor;
        actor->setName(eString("walker"));
        root->attachChild(actor.get());
    }
    void TearDown() override { theHeard.clear(); }

    eRef<eGroup> root;
    // A bare pointer: the node stays alive through its parent group, so root must outlive its use.
    eBezierSplineNode* shape = nullptr;
    eRef<HearingActor> actor;
};

TEST_F(SplineFixture, BeginFindsTheSplineAndNaviStatusesFollowTheKnotsPassed) {
    eRef<eSplineBase> base(new eSplineBase);
    base->begin(actor.get(), nullptr);
    ASSERT_EQ(base->spline.get(), shape);
    EXPECT_TRUE(statusWith(*base, "isAtNavi", "start")) << "time and prevTime 0 name the first knot";
    EXPECT_TRUE(statusWith(*base, "isAtNaviStartsWith", "sta"));
    EXPECT_FALSE(statusWith(*base, "isAtNavi", "gate"));

    // The middle knot has index 2 of 0 to 4, hence time 2 / 4 = 0.5 and x = 200.
    base->setAtNavi(eString("middle"));
    EXPECT_FLOAT_EQ(base->time, 0.5f);
    EXPECT_NEAR(actor->getLocalSRP().position.x, 200.0f, 0.01f);
    EXPECT_FALSE(base->status(eString("isAtEnd"), nullptr));

    // Passing from inside the second segment into the third names the third knot.
    base->update(nullptr);
    // In segment units the step runs from 0.45 * 4 = 1.8 to 0.55 * 4 = 2.2, so it crosses knot 2,
    // the middle one. With prevTime 0.51 it starts at 2.04, past that knot, and crosses none.
    base->time = 0.55f;
    base->prevTime = 0.45f;
    EXPECT_TRUE(statusWith(*base, "isAtNavi", "middle"));
    EXPECT_TRUE(statusWith(*base, "isAtNaviContaining", "idd"));
    base->prevTime = 0.51f;
    EXPECT_FALSE(statusWith(*base, "isAtNaviContaining", "idd")) << "both in one segment: none passed";

    // The end status has no tolerance: 0.999 is not yet the end.
    base->setAtTime(0.999f);
    EXPECT_FALSE(base->status(eString("isAtEnd"), nullptr));
    base->setAtTime(1.0f);
    EXPECT_TRUE(base->status(eString("isAtEnd"), nullptr));
}

TEST_F(SplineFixture, LookupFailuresAreFatalWithTheirTexts) {
    eRef<eSplineBase> base(new eSplineBase);
    base->begin(actor.get(), nullptr);
    EXPECT_NE(fatalMessage([&] {
                  base->setAtNavi(eString("nowhere"));
              }).find("No navi point with name (nowhere) !"),
              std::string::npos);
    eRef<HearingActor> orphan(new HearingActor);
    orphan->setName(eString("orphan"));
    eRef<eSplineBase> lost(new eSplineBase);
    EXPECT_NE(fatalMessage([&] {
                  lost->begin(orphan.get(), nullptr);
              }).find("Cannot find spline that is a parent of actor 'orphan'"),
              std::string::npos);
    eRef<eSplineBase> unset(new eSplineBase);
    // With the default spline turned off, begin does not search and so does not fail. The error
    // comes later, when the missing curve is first needed.
    unset->useDefaultSpline = false;
    unset->begin(orphan.get(), nullptr);
    EXPECT_NE(fatalMessage([&] { unset->setAtNavi(eString("start")); }).find("No spline defined !"),
              std::string::npos);
    // This spline node exists and begin accepts it, but with no knots to search it is reported in
    // the same way as no spline at all.
    eRef<eGroup> bare(new eGroup(eString("bare"), nullptr));
    makeSpline(bare.get(), "bareShape", {});
    eRef<HearingActor> onBare(new HearingActor);
    bare->attachChild(onBare.get());
    eRef<eSplineBase> knotless(new eSplineBase);
    knotless->begin(onBare.get(), nullptr);
    EXPECT_NE(fatalMessage([&] { knotless->setAtNavi(eString("start")); }).find("No spline defined !"),
              std::string::npos)
        << "a curve without knots";
}

// A single knot would put its parameter at 0 / 0.
TEST_F(SplineFixture, ASplineOfOneKnotHasEveryParameterAtThatKnot) {
    eRef<eGroup> single(new eGroup(eString("single"), nullptr));
    makeSpline(single.get(), "singleShape", {{{50, 60, 0}, "only"}});
    eRef<HearingActor> alone(new HearingActor);
    single->attachChild(alone.get());
    eRef<eSplineExtension> ext(new eSplineExtension);
    ext->begin(alone.get(), nullptr);
    ext->setAtNavi(eString("only"));
    EXPECT_EQ(ext->time, 0.0f);
    EXPECT_TRUE(statusWith(*ext, "isAtNavi", "only"));
    // The start is moved far off so that restart gives up the committed place and looks for the
    // nearest knot. That is the sole knot, which is also the last one.
    alone->setInitialSRP(eSRP(1.0f, eQuat::identity(), ePoint3(500, 500, 0)));
    ext->restart();
    EXPECT_EQ(ext->committedTime, 0.0f) << "the nearest knot is the last one: no offset";
    EXPECT_FALSE(std::isnan(alone->getLocalSRP().position.x));
}

TEST_F(SplineFixture, TheExtensionTakesOneSplineAndStaysOnIt) {
    eRef<HearingActor> hero(new HearingActor);
    hero->setName(eString("hero"));
    eRef<eSplineExtension> ext(new eSplineExtension);
    ext->useDefaultSpline = false;
    ext->begin(hero.get(), nullptr);
    eRefMsg take(eString("setSpline"), shape);
    // A result of 1 marks the message as taken by this gadget, unlike the -1 which the walker
    // returns for rtcStarted further down.
    EXPECT_EQ(eSplineExtension::meta(ext.get(), &take), 1);
    ASSERT_EQ(ext->spline.get(), shape);
    // With no checkpoint set yet, the committed time is a hair past 0, which puts the actor just
    // beyond the first knot.
    EXPECT_FLOAT_EQ(ext->time, 1e-5f) << "placed at the committed time";
    eRef<eGroup> other(new eGroup(eString("other"), nullptr));
    eRefMsg replace(eString("setSpline"), makeSpline(other.get(), "otherShape", FIVE_KNOTS));
    eSplineExtension::meta(ext.get(), &replace);
    EXPECT_EQ(ext->spline.get(), shape) << "a set spline is kept";

    // Time 0.25 is the knot at x = 100, where the path runs along x. A move of 40 along y has no
    // part in that direction, so neither the position nor the time changes.
    ext->setAtTime(0.25f);
    ePoint3 position(100, 0, 7);
    ext->constrainToSpline(position, ePoint3(0, 40, 0));
    EXPECT_EQ(position, ePoint3(100, 0, 7)) << "a move across the spline goes nowhere";
    EXPECT_FLOAT_EQ(ext->time, 0.25f);
    // Even without progress prevTime is kept a little behind time, so the two do not coincide.
    EXPECT_FLOAT_EQ(ext->prevTime, 0.25f - 1e-5f);

    ext->backTime = 0.2f;
    // A move of 50 along a path of 400 units adds 50 / 400 = 0.125 to the time, from 0.25 to
    // 0.375, and puts x at 150. The height of 7 passed in has to come out unchanged.
    ext->constrainToSpline(position, ePoint3(50, 0, 0));
    EXPECT_NEAR(position.x, 150.0f, 0.05f);
    EXPECT_NEAR(position.y, 0.0f, 0.01f);
    EXPECT_EQ(position.z, 7.0f) << "height is the physics' own";
    EXPECT_NEAR(ext->time, 0.375f, 0.001f);

    ext->constrainToSpline(position, ePoint3(-1000, 0, 0));
    EXPECT_LT(ext->time, 0.0f) << "at the begin the offset goes below 0";

    ext->setAtTime(0.5f);
    ext->prevTime = 0.4f;
    ePoint3 back(0, 0, 3);
    // Stepping back shifts the remembered times by one place: time takes prevTime, 0.4, and
    // prevTime takes backTime, the 0.2 set above. The position follows to 0.4 * 400 = 160, again
    // with its own height kept.
    ext->stepBack(back);
    EXPECT_FLOAT_EQ(ext->time, 0.4f);
    EXPECT_FLOAT_EQ(ext->prevTime, 0.2f);
    EXPECT_NEAR(back.x, 160.0f, 0.05f);
    EXPECT_EQ(back.z, 3.0f);
}

// With the developer key W toggled, the spline handed over shows in red and is never culled,
// nor are its ancestors; without it the node is left alone.
TEST_F(SplineFixture, TheDeveloperKeyMarksTheSplineHandedOver) {
    eRef<eGroup> world(new eGroup(eString("world"), nullptr));
    // A further group above root shows that the mark climbs through the whole chain of ancestors
    // and not just to the direct parent.
    world->attachChild(root.get());
    for (int presses : {0, 1}) {
        setDebugKeyCount('W', presses);
        // Gives both passes the same known mask, so a change can be put down to the key.
        shape->setLayerMask(-1);
        eRef<eSplineExtension> ext(new eSplineExtension);
        ext->useDefaultSpline = false;
        ext->begin(actor.get(), nullptr);
        eRefMsg take(eString("setSpline"), shape);
        eSplineExtension::meta(ext.get(), &take);
        ASSERT_EQ(ext->spline.get(), shape);
        if (presses == 0) {
            EXPECT_EQ(shape->getLayerMask(), -1);
            EXPECT_FALSE(shape->hasFlags(eNode::STATIC_BOUND));
            continue;
        }
        EXPECT_EQ(shape->getLayerMask(), 0xFF);
        for (eNode* node : {static_cast<eNode*>(shape), static_cast<eNode*>(root.get()),
                            static_cast<eNode*>(world.get())}) {
            EXPECT_TRUE(node->hasFlags(eNode::STATIC_BOUND)) << node->getName().c_str();
            // Culling goes by the bound, so an ancestor with a small one would hide the spline
            // with it. A radius this large keeps the node in view from anywhere in the scene.
            EXPECT_GT(node->getBound().radius, 1e9f) << node->getName().c_str();
        }
        // Taking the mark off has to restore the layer mask and release the fixed bounds on the
        // ancestors as well, or they would stay huge after the mark is gone.
        debugMarkNode(shape, 0, false);
        EXPECT_EQ(shape->getLayerMask(), -1);
        EXPECT_FALSE(world->hasFlags(eNode::STATIC_BOUND));
        EXPECT_LT(world->getBound().radius, 1e9f) << "follows its children again";
    }
    // The key counts are global and would otherwise leave the mark switched on for later tests.
    clearDebugKeyCounts();
    root->detach();
}

// A restart keeps the checkpoint unless the start point itself moved: then it snaps to the knot
// nearest the new start, just past it.
TEST_F(SplineFixture, RestartKeepsTheCommittedPlaceUnlessTheStartMoved) {
    actor->setInitialSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 0)));
    eRef<eSplineExtension> ext(new eSplineExtension);
    ext->begin(actor.get(), nullptr);
    ext->setAtTime(0.3f);
    ext->backTime = 0.25f;
    // The commit stores time 0.3 as the checkpoint that restart goes back to.
    ext->commit();
    struct Case {
        float shift;
        float time;
        float prevTime;
    } cases[] = {
        {0.5f, 0.3f, 0.3f},
        {2.0f, 1e-5f / 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        actor->setInitialSRP(eSRP(1.0f, eQuat::identity(), ePoint3(c.shift, 0, 0)));
        ext->restart();
        EXPECT_FLOAT_EQ(ext->time, c.time) << c.shift;
        EXPECT_FLOAT_EQ(ext->prevTime, c.prevTime) << c.shift;
        EXPECT_FALSE(ext->movementEnabled);
    }
    // The nearest knot to (390, 10) is the last one at 400. An offset past it would leave the
    // curve, so the time is exactly 1.
    actor->setInitialSRP(eSRP(1.0f, eQuat::identity(), ePoint3(390, 10, 0)));
    ext->restart();
    EXPECT_FLOAT_EQ(ext->time, 1.0f) << "the last knot takes no offset";
    EXPECT_NEAR(actor->getWorldSRP().position.x, 400.0f, 0.01f);
}

class WalkFixture : public SplineFixture {
protected:
    // Builds a walker on the fixture's actor. The options are set before begin, and the actor must
    // already hang in the group whose spline it should find, because begin looks it up there. With
    // a frame step of 1 the speed is the distance covered in one update.
    eRef<eSplineWalk> walker(float speed, bool looped) {
        eRef<eSplineWalk> walk(new eSplineWalk);
        walk->useDummy = false;
        walk->useGravity = false;
        walk->isLooped = looped;
        walk->begin(actor.get(), nullptr);
        walk->restart();
        walk->speed.set(speed);
        animation.setFrameStep(1.0f);
        return walk;
    }
    int heard(const char* event) { return int(heardOf(event).size()); }
    eAnimate animation;
};

TEST_F(WalkFixture, AWalkerNotLoopedReportsItsEndOnEveryUpdateThere) {
    eRef<eSplineWalk> walk = walker(0.0f, false);
    for (int i = 0; i < 3; ++i)
        walk->update(&animation);
    EXPECT_EQ(heard("reachedBegin"), 3) << "standing at 0";
    theHeard.clear();
    // At 150 per update the walker stands at 150 and 300 after two updates, with no end reported.
    // The third would reach 450 and is held at 400. That update and the three after it each report
    // the end, which makes four.
    walk->speed.set(150.0f);
    walk->update(&animation);
    walk->update(&animation);
    EXPECT_EQ(heard("reachedEnd"), 0);
    for (int i = 0; i < 4; ++i)
        walk->update(&animation);
    EXPECT_EQ(walk->time, 1.0f);
    EXPECT_EQ(heard("reachedEnd"), 4) << "the third step reaches 400 and every later one stays";
    EXPECT_EQ(walk->loopCount, 0);
}

TEST_F(WalkFixture, ALoopCountsLapsOnAClosedSplineAndJumpsBackOnAnOpenOne) {
    eRef<eGroup> ring(new eGroup(eString("ring"), nullptr));
    // The last knot repeats the first point, which makes the curve closed: a walker passing the
    // end goes on from the beginning.
    makeSpline(
        ring.get(), "ringShape",
        {{{0, 0, 0}, "a"}, {{100, 0, 0}, "b"}, {{100, 100, 0}, "c"}, {{0, 100, 0}, "d"}, {{0, 0, 0}, "a2"}});
    // The actor has to change groups before the walker is made, so that begin finds the ring and
    // not the fixture's straight spline.
    actor->detach();
    ring->attachChild(actor.get());
    eRef<eSplineWalk> walk = walker(30.0f, true);
    for (int i = 0; i < 40; ++i)
        walk->update(&animation);
    // 1200 units over a 400-unit ring.
    EXPECT_EQ(walk->loopCount, 3);
    EXPECT_EQ(heard("reachedEnd"), 3);

    actor->detach();
    root->attachChild(actor.get());
    theHeard.clear();
    eRef<eSplineWalk> open = walker(150.0f, true);
    float highest = 0.0f;
    // The steps go to 150, 300 and then past 400. On an open curve the 50 units beyond the end are
    // dropped and the walker lands exactly on 0.
    for (int i = 0; i < 3; ++i) {
        open->update(&animation);
        highest = std::max(highest, open->time);
    }
    EXPECT_EQ(heard("reachedEnd"), 1);
    EXPECT_EQ(open->time, 0.0f) << "back at the start after the wrap";
    EXPECT_NEAR(actor->getLocalSRP().position.x, 0.0f, 0.01f);
}

TEST_F(WalkFixture, ANegativeSpeedRunsBackwardsAndFacesTheOtherWay) {
    eRef<eSplineWalk> forward = walker(20.0f, false);
    // At 1 the walker takes the full heading in a single update, so one step is enough to compare
    // the two facings.
    forward->turningInterpolation = 1.0f;
    forward->setAtTime(0.5f);
    forward->update(&animation);
    const float ahead = forward->time;
    // Copied now because the second walker moves the same actor and overwrites its rotation.
    const eQuat facingAhead = actor->getLocalSRP().rotation;
    EXPECT_GT(ahead, 0.5f);

    eRef<eSplineWalk> backward = walker(-20.0f, false);
    backward->turningInterpolation = 1.0f;
    backward->setAtTime(0.5f);
    backward->update(&animation);
    EXPECT_LT(backward->time, 0.5f);
    // The y axis is turned by each rotation; opposite facings give a dot product of -1.
    const ePoint3 lookAhead = facingAhead.rotate(ePoint3(0, 1, 0));
    const ePoint3 lookBack = actor->getLocalSRP().rotation.rotate(ePoint3(0, 1, 0));
    EXPECT_NEAR(lookAhead.dot(lookBack), -1.0f, 0.01f);
}

TEST_F(WalkFixture, SetAtPercentSmoothsTowardsThePointAndKeepsTimeAtZeroWithTheTable) {
    eRef<eSplineWalk> walk = walker(0.0f, false);
    walk->useLookup = true;
    // The table holds the distance from the start at evenly spaced times, so its last entry is the
    // whole length, about 400.
    walk->generateLookups();
    ASSERT_EQ(walk->lookup.count(), eSplineWalk::LOOKUP_STEPS + 1);
    EXPECT_NEAR(walk->lookup[eSplineWalk::LOOKUP_STEPS], 400.0f, 0.5f);
    walk->setAtTime(0.3f);
    // The search begins at entry 1, whose distance is already above 0, so nothing matches and the
    // old time stays.
    walk->setAtPercent(0.0f);
    EXPECT_FLOAT_EQ(walk->time, 0.3f) << "no entry from 1 on is at most 0";
    // Puts the actor at the origin so that the smoothing can be measured: half way is x = 200, and
    // one call moves it 5% of that, to 10.
    actor->setSRP(eSRP::identity());
    actor->updateWorldSRP();
    walk->setAtPercent(0.5f);
    EXPECT_NEAR(walk->time, 0.5f, 0.001f);
    EXPECT_NEAR(actor->getLocalSRP().position.x, 10.0f, 0.1f) << "5% of the way to 200";
    EXPECT_NEAR(walk->getPercent(), 0.5f, 0.001f);
    // Counted on from the current place: 0.5 plus 100 / 400 gives 0.75.
    EXPECT_NEAR(walk->getTimeOfGivenDistant(100.0f, true), 0.75f, 0.001f);
}

// Round the ring's corner a bone leans; a cutscene start puts it straight again.
TEST_F(WalkFixture, ALeaningBoneLeansInTurnsAndStraightensForACutscene) {
    eRef<eGroup> ring(new eGroup(eString("ring"), nullptr));
    makeSpline(
        ring.get(), "ringShape",
        {{{0, 0, 0}, "a"}, {{300, 0, 0}, "b"}, {{300, 300, 0}, "c"}, {{0, 300, 0}, "d"}, {{0, 0, 0}, "a2"}});
    actor->detach();
    ring->attachChild(actor.get());
    auto* spine = new eTransform(eString("spine"), actor.get());
    // A bone name that matches nothing is caught at begin, before any walking.
    eRef<eSplineWalk> missing(new eSplineWalk);
    missing->useGravity = false;
    missing->animBoneName1 = eString("tail");
    EXPECT_NE(fatalMessage([&] { missing->begin(actor.get(), nullptr); }).find("xform 'tail' not found."),
              std::string::npos);

    eRef<eSplineWalk> walk(new eSplineWalk);
    walk->useDummy = false;
    walk->useGravity = false;
    walk->animBoneName1 = eString("spine");
    walk->begin(actor.get(), nullptr);
    walk->restart();
    ASSERT_TRUE(walk->bankingEnabled);
    // The lean is applied to bone1, the parent of the spine, so the spine follows it without its
    // own transform being written.
    ASSERT_EQ(spine->getParent(), walk->bone1);
    walk->speed.set(20.0f);
    animation.setFrameStep(1.0f);
    // Thirty updates of 20 units cover 600, which takes the walker round the corner at 300 and up
    // to the one at 600.
    for (int i = 0; i < 30; ++i) {
        walk->update(&animation);
        actor->updateWorldSRP();
    }
    EXPECT_NE(walk->bank, 0.0f);
    EXPECT_FALSE(walk->bone1->getLocalSRP().rotation.equals(walk->bone1Rotation, 1e-4f));
    // The cutscene message has to undo the lean at once, because the walker stands still from then
    // on and no later update would straighten the bone.
    eMsg cutscene(eString("rtcStarted"));
    EXPECT_EQ(eSplineWalk::meta(walk.get(), &cutscene), -1) << "others hear it too";
    EXPECT_TRUE(walk->bone1->getLocalSRP().rotation.equals(walk->bone1Rotation, 1e-6f));
    const float time = walk->time;
    walk->update(&animation);
    EXPECT_EQ(walk->time, time) << "no walking during a cutscene";
}

// Every step covers the distance asked within the tolerance, round a curved closed ring both ways,
// across the wrap and after a jump elsewhere.
TEST_F(WalkFixture, EachStepCoversItsDistanceWithinTheTolerance) {
    eRef<eGroup> ring(new eGroup(eString("ring"), nullptr));
    auto* node = new eBezierSplineNode(eString("ringShape"), ring.get());
    eRef<eSpline3D> curve(new eSpline3D);
    for (int k = 0; k <= 6; ++k) {
        // The remainder brings knot 6 back to the angle of knot 0, so both get the same
        // coordinates and the ring closes without a gap from rounding.
        const float a = float(k % 6) * 6.2831853f / 6.0f;
        const ePoint3 p(500.0f * std::cos(a), 500.0f * std::sin(a), 0.0f);
        const ePoint3 t(-std::sin(a) * 180.0f, std::cos(a) * 180.0f, 0.0f);
        curve->addKnot(p, p - t, p + t, eString("k"));
    }
    curve->computeLength();
    node->splines().push(curve);
    actor->detach();
    ring->attachChild(actor.get());
    for (float speed : {25.0f, -25.0f}) {
        eRef<eSplineWalk> walk = walker(speed, true);
        int wraps = 0;
        for (int i = 0; i < 300; ++i) {
            // The jump is made before the old time is read, so it is not measured as a step. It
            // checks that nothing kept from the step before spoils the next one.
            if (i == 150)
                walk->setAtTime(0.7f);
            const float before = walk->time;
            walk->update(&animation);
            // One step is 25 units of a ring about 3142 long, under 0.01 in time. A change above
            // 0.5 can therefore only be the wrap between 0 and 1.
            if (std::fabs(walk->time - before) > 0.5f)
                ++wraps;
            // This measures the straight chord, not the arc. For 25 units on a radius of about 500
            // the two differ by roughly 0.003, far inside the tolerance of 0.1.
            const float moved = (curve->getPoint(walk->time) - curve->getPoint(before)).length();
            ASSERT_NEAR(moved, 25.0f, 0.1f) << speed << " step " << i;
        }
        EXPECT_GE(wraps, 2) << speed;
    }
}

// The spring turns the walker round to the path's heading over many updates instead of a fixed
// share per update, and a restart leaves it at rest.
TEST_F(WalkFixture, TheTurningSpringSettlesOnThePathHeading) {
    // A first walker that turns fully in one update supplies the path's heading, against which the
    // spring is then measured.
    eRef<eSplineWalk> reference = walker(10.0f, false);
    reference->turningInterpolation = 1.0f;
    reference->update(&animation);
    const float heading = quatYaw(actor->getLocalSRP().rotation);

    eRef<eSplineWalk> walk = walker(10.0f, false);
    walk->integrateRotation = true;
    const float offset = 0.6f;
    eSRP start = actor->getLocalSRP();
    start.rotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), heading + offset) * eQuat::identity();
    actor->setSRP(start);
    const float startYaw = quatYaw(actor->getLocalSRP().rotation);
    // Angle differences are wrapped, since two headings on either side of half a turn would
    // otherwise seem almost a full turn apart. The check confirms that the walker really starts
    // 0.6 away from the path.
    ASSERT_NEAR(std::fabs(wrapAngle(startYaw - heading)), offset, 0.01f);
    walk->update(&animation);
    const float afterOne = std::fabs(wrapAngle(quatYaw(actor->getLocalSRP().rotation) - heading));
    EXPECT_LT(afterOne, offset) << "turns towards the path";
    // The bound is 0.9 * 0.6 = 0.54, while a slerp by 0.2 would already be down to 0.48 after one
    // update.
    EXPECT_GT(afterOne, 0.9f * offset) << "a spring starts slowly, unlike a slerp by 0.2";
    EXPECT_NE(walk->turnState.z, 0.0f);
    for (int i = 0; i < 40; ++i)
        walk->update(&animation);
    const eQuat settled = actor->getLocalSRP().rotation;
    EXPECT_LT(std::fabs(wrapAngle(quatYaw(settled) - heading)), 0.03f);
    // Many small turns can let a quaternion drift from unit length, which would distort the actor,
    // so the length is checked as well.
    EXPECT_NEAR(settled.x * settled.x + settled.y * settled.y + settled.z * settled.z + settled.w * settled.w,
                1.0f, 1e-4f);
    walk->restart();
    EXPECT_EQ(walk->turnState, ePoint3(0, 0, 0));
}

// On the ground the walker takes its height from the history's trace; with no surface found the
// trace has no point, and the spline's height stays.
TEST_F(WalkFixture, OnTheGroundTheHistoryTraceGivesTheHeight) {
    struct Case {
        const char* what;
        float surface;
        std::uint32_t kind;
        float expected;
    };
    // The spline lies at height 0, so a result of 0 means the trace gave nothing. A surface above
    // the walker is taken when its kind is 0 and passed over when its kind is 1.
    const Case cases[] = {{"a floor below", -20.0f, 0, -20.0f},
                          {"a ceiling of kind 0 above", 200.0f, 0, 200.0f},
                          {"a ceiling of another kind", 200.0f, 1, 0.0f},
                          {"nothing", 0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        eRef<eTransform> level(new eTransform(eString("level"), nullptr));
        level->setWorldSRP(eSRP::identity());
        const float bounds[6] = {-30, -30, 0, 30, 30, 100};
        // The box attaches itself to the actor, which is why the pointer is not kept and getALBox
        // finds it below.
        new eALBox(actor.get(), bounds);
        eTriMesh* mesh = nullptr;
        if (std::string(c.what) != "nothing") {
            eRef<eMaterial> material(new eMaterial());
            material->surface.kind = c.kind;
            const float z = c.surface;
            mesh = new eTriMesh(eString("floor"), level.get(), material, -50000, -50000, -50000, 50000, 50000,
                                50000);
            mesh->setGeoSet(triangleSet({{-5000, -5000, z},
                                         {5000, -5000, z},
                                         {5000, 5000, z},
                                         {-5000, -5000, z},
                                         {5000, 5000, z},
                                         {-5000, 5000, z}}));
            mesh->setNoCollideFlags(0);
            // The mesh has to be entered as a collider of the actor's box for the trace to find
            // it.
            actor->getALBox()->addCollider(mesh->getALBox());
        }
        eRef<eHistory> history(new eHistory);
        // The history needs the actor's box and colliders in place, and it has to be running
        // before the walker's update asks it for a height.
        history->begin(actor.get(), nullptr);
        eRef<eSplineWalk> walk = walker(10.0f, false);
        walk->moveOnGround = true;
        walk->history = history;
        walk->update(&animation);
        EXPECT_NEAR(actor->getLocalSRP().position.z, c.expected, 0.01f) << c.what;
        // Shows that the walker did move along the spline, so a height of 0 is not merely the
        // untouched starting position.
        EXPECT_GT(actor->getLocalSRP().position.x, 0.0f) << c.what;
        history->end(actor.get(), nullptr);
        // The boxes are taken off again so that the next case starts with a new box and without
        // this surface.
        if (mesh)
            mesh->setALBox(nullptr);
        actor->setALBox(nullptr);
    }
}

TEST_F(WalkFixture, AWalkerWithoutASplineIsFatal) {
    eRef<eSplineWalk> walk(new eSplineWalk);
    walk->useGravity = false;
    walk->useDefaultSpline = false;
    // Begin accepts a walker without a curve, because one may still be handed over later. The
    // first update cannot do without it and is fatal.
    walk->begin(actor.get(), nullptr);
    eAnimate step;
    EXPECT_NE(fatalMessage([&] { walk->update(&step); }).find("Spline not set !!! "), std::string::npos);
}

} // namespace
