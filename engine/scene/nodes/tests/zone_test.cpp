/*
 * Tests when a zone sends its enter and leave messages, how zones and action tables come back from
 * an archive, and what a box zone draws for debugging. The fixture gives a box zone one enter
 * action, "open", and one leave action, "close", both sent to a recorder whose list the tests
 * compare. Actors reach the zone's sensor by hand or, in one test, through the axis lists of a
 * scene. A zone update then compares the recorded actors with those already known to be inside and
 * runs the actions. An actor link installed in set-up sorts nodes into classes by name and is
 * cleared in tear-down.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/zone.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct KindCase {
    const char* name;
    eAction::TargetKind kind;
};

// Among these names only the exact, case-sensitive "$observer" and "$hero" select a special kind;
// "$heroes" and "$Observer" count as object names just like "gate". Name and object replace each
// other: setTargetName() drops the object given to the constructor, and setTarget() brings the
// kind back to object even after "$hero".
TEST(ActionTargets, TheNameGivesTheKind) {
    const KindCase cases[] = {{"$observer", eAction::TARGET_OBSERVER},
                              {"$hero", eAction::TARGET_HERO},
                              {"$heroes", eAction::TARGET_OBJECT},
                              {"$Observer", eAction::TARGET_OBJECT},
                              {"gate", eAction::TARGET_OBJECT}};
    eRef<MessageRecorder> gate(new MessageRecorder("gate"));
    for (const KindCase& c : cases) {
        eAction action(gate, eString("open"), nullptr, 0.0f, false);
        action.setTargetName(eString(c.name));
        EXPECT_EQ(action.targetKind(), c.kind) << c.name;
        EXPECT_EQ(action.target(), nullptr) << "naming the target drops the object";
        action.setTarget(gate);
        EXPECT_EQ(action.targetKind(), eAction::TARGET_OBJECT);
    }
}

// The tests get a fresh zone reaching from -10 to 10 in x and y and from 0 to 100 in z. The
// sensor's class is left at its default, which the tests rely on being "Hero". Actions that a test
// adds follow the ones from set-up, so they start at index 1 of their table.
class ZoneTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        registerSceneClasses();
        setZoneActorLink(&heroes);
        zone->box = eBox3(ePoint3(-10, -10, 0), ePoint3(10, 10, 100));
        zone->enterActions().add(eAction(gate, eString("open"), nullptr, 0.0f, false));
        zone->leaveActions().add(eAction(gate, eString("close"), nullptr, 0.0f, false));
    }
    void TearDown() override {
        // The link points at the heroes member, which dies with the fixture, so it must be cleared
        // before that.
        setZoneActorLink(nullptr);
        SceneTest::TearDown();
    }

    // An actor standing at p whose box overlaps the zone's; told to the sensor unless the lists do.
    eRef<eTransform> actorAt(const char* name, const ePoint3& p, bool tell = true) {
        eRef<eTransform> actor(new eTransform(eString(name)));
        actor->setSRP(eSRP(1.0f, eQuat::identity(), p));
        actor->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);
        // The lowest corner comes first, then the highest: an actor at (0, 0, 0) gets a box from
        // (-1, -1, 0) to (1, 1, 2).
        const float bounds[6] = {p.x - 1, p.y - 1, p.z, p.x + 1, p.y + 1, p.z + 2};
        boxes.push_back(new eALBox(actor, bounds));
        if (tell)
            zone->sensor()->addCollider(boxes.back());
        actors.push_back(actor);
        return actor;
    }
    // Moves only the node and tells the sensor nothing. The actor stays recorded there, so a leave
    // comes from the zone's own point test, and moving back inside makes it enter again without
    // another addCollider().
    void moveTo(eTransform* actor, const ePoint3& p) {
        actor->setSRP(eSRP(1.0f, eQuat::identity(), p));
        actor->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);
    }
    // With the identity as world transform, the zone's box has the same coordinates in the world
    // as in the zone, so actor positions can be compared with it directly.
    void update() {
        const eSRP world = eSRP::identity();
        zone->updateFrame(nullptr, 0.0f, 0.0f, &world, false);
    }

    // Heroes are the nodes whose names begin with 'h'.
    class Heroes final : public eZoneActorLink {
    public:
        // An actor's class is read off its first letter, in lower case: "hero1" and "hpivot" are
        // heroes, "npc" is an Npc. An empty name begins with the terminating zero and so belongs
        // to neither class.
        bool isActorOfClass(eNode* node, const eString& actorClass) override {
            const char first = node->getName().c_str()[0];
            return (actorClass == "Hero" && first == 'h') || (actorClass == "Npc" && first == 'n');
        }
    };

    // Declared before the zone, so it is destroyed after it.
    Heroes heroes;
    eRef<MessageRecorder> gate{new MessageRecorder("gate")};
    eRef<eBoxZone> zone{new eBoxZone()};
    std::vector<eRef<eALBox>> boxes;
    // The sensor records actors by plain pointer: they live as long as the test.
    std::vector<eRef<eTransform>> actors;
};

// In a live scene the boxes meet through the axis lists: re-attaching the zone must drop the actors
// of the old class and record those of the new one, without complaining about either.
TEST_F(ZoneTest, SetActorClassReattachesAtTheSameIndexAndTakesTheNewClass) {
    eRef<eScene> scene(new eScene());
    eRef<eGroup> parent(new eGroup);
    scene->attachChild(parent);
    parent->attachChild(new eTransform(eString("before")));
    parent->attachChild(zone);
    parent->attachChild(new eTransform(eString("after")));
    // The zone's box must be in place before the actors' boxes are made, because these actors are
    // not handed to the sensor and have to be found by overlap.
    zone->updateBox(eSRP::identity());
    eRef<eTransform> hero = actorAt("hero", ePoint3(0, 0, 0), false);
    eRef<eTransform> npc = actorAt("npc", ePoint3(1, 0, 0), false);
    // Both actors' boxes overlap the zone's, so it is the class filter that keeps the npc out.
    EXPECT_EQ(zone->sensor()->actors(), std::vector<eNode*>{hero.get()});
    update();
    EXPECT_EQ(zone->lastActionInvoker(), hero.get());

    eRefMsg message(eString("setActorClass"), new eString2(eString("Npc")));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(eZone::meta(zone.get(), &message), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(zone->sensor()->actorClass(), "Npc");
    // Still three children with the zone between "before" and "after": it was neither added twice
    // nor moved to the end.
    ASSERT_EQ(parent->childCount(), 3);
    EXPECT_EQ(parent->child(1), zone.get());
    EXPECT_EQ(zone->sensor()->actors(), std::vector<eNode*>{npc.get()});
    update();
    // The first "open" is the hero's from the earlier update. The second update handles entries
    // before leaves, which gives the npc's "open" and then the hero's "close".
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "open", "close"}))
        << "the npc enters, the hero is no longer seen";
    // The leave ran last, so the hero is the last invoker although the sensor no longer records
    // him.
    EXPECT_EQ(zone->lastActionInvoker(), hero.get());
    ASSERT_EQ(zone->insideInfo().size(), 1u);
    EXPECT_EQ(zone->insideInfo()[0].actor, npc.get());

    // Without a parent only the filter changes.
    parent->detachChild(zone);
    zone->changeActorClass(eString("Hero"));
    EXPECT_EQ(zone->sensor()->actorClass(), "Hero");
}

// Actions added through the script calls run after the ones already in the table, hence "open"
// before "ring" and "close" before "hush". The script's invoker query answers only with a pivot,
// while lastActionInvoker() gives any node.
TEST_F(ZoneTest, NativesAddActionsAndAnswerThePivotInvoker) {
    zone->scriptAddEnterAction(gate, eString("ring"));
    zone->scriptAddLeaveAction(gate, eString("hush"));
    eRef<eTransform> hero = actorAt("hero", ePoint3(0, 0, 0));
    update();
    // A plain transform is no pivot.
    EXPECT_EQ(zone->scriptGetLastActionInvoker(), nullptr);
    // The raised point is now at z = 550, far above the zone's top at 100, so the leave actions
    // run.
    moveTo(hero, ePoint3(0, 0, 500));
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "ring", "close", "hush"}));
    // actorAt() makes plain transforms, so the pivot and its box are built by hand in the same
    // steps. The leading 'h' of its name is what makes it pass the sensor's "Hero" filter.
    eRef<ePivot> pivot(new ePivot);
    pivot->setName(eString("hpivot"));
    pivot->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 0)));
    pivot->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);
    const float bounds[6] = {-1, -1, 0, 1, 1, 2};
    boxes.push_back(new eALBox(pivot, bounds));
    zone->sensor()->addCollider(boxes.back());
    update();
    EXPECT_EQ(zone->scriptGetLastActionInvoker(), pivot.get());
}

// The test point stands 50 units above the actor: 40 below the bottom face is inside.
TEST_F(ZoneTest, ActorsEnterOnceAndLeaveWhenTheirRaisedPointIsOutside) {
    eRef<eTransform> hero = actorAt("hero", ePoint3(0, 0, -40));
    update();
    // The hero is already listed as inside, so a second update sends nothing.
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open"}));
    EXPECT_EQ(zone->lastActionInvoker(), hero.get());
    // The raised point drops to -60 + 50 = -10, below the bottom face at 0; at -40 it was at 10
    // and inside.
    moveTo(hero, ePoint3(0, 0, -60));
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "close"}));
    EXPECT_TRUE(zone->insideInfo().empty());
}

// The npc is handed to the sensor like the others but not recorded. The enter actions run once for
// each hero, in the order they were added, which leaves the second one as last invoker.
TEST_F(ZoneTest, OtherClassesAreIgnoredAndTwoEntriesGiveTwoRuns) {
    actorAt("npc", ePoint3(0, 0, 0));
    eRef<eTransform> first = actorAt("hero1", ePoint3(1, 0, 0));
    eRef<eTransform> second = actorAt("hero2", ePoint3(2, 0, 0));
    EXPECT_EQ(zone->sensor()->actors().size(), 2u);
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "open"}));
    EXPECT_EQ(zone->lastActionInvoker(), second.get());
}

// Emptying the list forgets who is inside without running the leave actions: no "close" appears
// between the two "open" messages, and the hero, who never moved, counts as new.
TEST_F(ZoneTest, EmptyingTheInsideInfoReportsTheActorEnteringAgain) {
    actorAt("hero", ePoint3(0, 0, 0));
    update();
    zone->emptyInsideInfo();
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "open"}));
}

// The second entry sends "open" but not "chime", since the last argument of that action marks it
// as once only. A restart makes it ready again and empties the inside list, so the hero still
// standing in the zone enters anew.
TEST_F(ZoneTest, OnceOnlyActionsRunUntilTheZoneRestarts) {
    zone->enterActions().add(eAction(gate, eString("chime"), nullptr, 0.0f, true));
    eRef<eTransform> hero = actorAt("hero", ePoint3(0, 0, 0));
    update();
    moveTo(hero, ePoint3(0, 0, 500));
    update();
    moveTo(hero, ePoint3(0, 0, 0));
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "chime", "close", "open"}));
    zone->restoreInitialState(nullptr);
    EXPECT_TRUE(zone->insideInfo().empty());
    gate->received.clear();
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "chime"}));
}

// The zone is never attached to this scene, yet its delayed message arrives in the scene's event
// system, so the scene has to exist before the zone is updated.
TEST_F(ZoneTest, DelayedActionsRunThroughTheScenesEventSystem) {
    eRef<eScene> scene(new eScene());
    zone->enterActions().add(eAction(gate, eString("late"), nullptr, 5.0f, false));
    actorAt("hero", ePoint3(0, 0, 0));
    update();
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open"}));
    scene->eventSys().update(5.0f);
    EXPECT_EQ(gate->received.size(), 1u) << "due exactly now runs in the next update";
    scene->eventSys().update(0.5f);
    EXPECT_EQ(gate->received, (std::vector<std::string>{"open", "late"}));
}

TEST_F(ZoneTest, TheBoxZoneArchivesItsTablesAndBox) {
    eRef<MessageRecorder> prize(new MessageRecorder("prize"));
    zone->enterActions().add(eAction(nullptr, eString("give"), prize, 2.5f, true));
    // Index 0 is the "open" action from set-up, so the new one is at index 1. One action is thus
    // stored with an object and no name, the other with a name and no object.
    zone->enterActions().action(1).setTargetName(eString("$hero"));
    zone->setName(eString("gateZone"));
    eRef<eRefCounter> back = readArchive(archiveBytes(zone.get(), 177));
    auto* read = dynamic_cast<eBoxZone*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), "gateZone");
    EXPECT_EQ(read->box.maximum.z, 100.0f);
    ASSERT_EQ(read->enterActions().count(), 2);
    ASSERT_EQ(read->leaveActions().count(), 1);
    EXPECT_NE(read->enterActions().action(0).target(), nullptr);
    EXPECT_EQ(read->enterActions().action(0).targetName(), "");
    const eAction& named = read->enterActions().action(1);
    EXPECT_EQ(named.targetKind(), eAction::TARGET_HERO);
    EXPECT_EQ(named.message(), "give");
    EXPECT_FLOAT_EQ(named.delay(), 2.5f);
    EXPECT_TRUE(named.isOnce());
    EXPECT_NE(named.parameter(), nullptr);
    EXPECT_TRUE(read->hasFlags(eNode::WORLD_MOVED)) << "the next update refits the box";
    ASSERT_NE(read->sensor(), nullptr);
    EXPECT_EQ(read->sensor()->actorClass(), "Hero");
}

// Before version 104 an action without a target object stored no name: it meant the observer.
TEST_F(ZoneTest, OldTablesWithoutATargetAddressTheObserver) {
    eRef<eActionTable> table(new eActionTable());
    table->add(eAction(nullptr, eString("look_at"), nullptr, 0.0f, false));
    table->add(eAction(nullptr, eString("look_away"), nullptr, 1.0f, false));
    eRef<eRefCounter> back = readArchive(archiveBytes(table.get(), 103), 100);
    auto* read = dynamic_cast<eActionTable*>(back.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->count(), 2);
    EXPECT_EQ(read->action(0).targetName(), "$observer");
    EXPECT_EQ(read->action(0).targetKind(), eAction::TARGET_OBSERVER);
    EXPECT_EQ(read->action(1).targetKind(), eAction::TARGET_OBSERVER);
    EXPECT_FLOAT_EQ(read->action(1).delay(), 1.0f);
}

// A camera zone's hint travels as its action's parameter; archives before 128 keep no point.
TEST_F(ZoneTest, CameraZoneHintsTravelWithTheirActions) {
    struct Case {
        int version;
        std::int32_t storedMode;
        std::int32_t readMode;
        float readPointZ;
    };
    // Mode 2 at version 177 returns with its point's z of 7. Mode 3 at version 127 returns as mode
    // 0 with a zero point, while height and distance survive in all three cases.
    const Case cases[] = {{177, 2, 2, 7.0f}, {177, 0, 0, 0.0f}, {127, 3, 0, 0.0f}};
    for (const Case& c : cases) {
        eRef<eCameraZonePacket> hint(new eCameraZonePacket());
        hint->pointMode = c.storedMode;
        hint->optimalHeight = 180.0f;
        hint->optimalDistance = 450.0f;
        hint->point = c.storedMode ? ePoint3(5.0f, 6.0f, 7.0f) : ePoint3(0.0f, 0.0f, 0.0f);
        eRef<eActionTable> table(new eActionTable());
        table->add(eAction(nullptr, eString("enterCameraZone"), hint, 0.0f, false));
        table->action(0).setTargetName(eString("$observer"));
        eRef<eRefCounter> back = readArchive(archiveBytes(table.get(), c.version), 100);
        auto* read = dynamic_cast<eActionTable*>(back.get());
        ASSERT_NE(read, nullptr) << c.version;
        auto* packet = dynamic_cast<eCameraZonePacket*>(read->action(0).parameter());
        ASSERT_NE(packet, nullptr) << c.version;
        EXPECT_EQ(packet->pointMode, c.readMode) << c.version;
        EXPECT_EQ(packet->optimalHeight, 180.0f);
        EXPECT_EQ(packet->optimalDistance, 450.0f);
        EXPECT_EQ(packet->point.z, c.readPointZ) << c.version;
    }
}

// The box zone draws itself only under its switch, green unless its layer mask's low bits name a
// colour.
TEST_F(ZoneTest, TheDebugDrawShowsTheBoxInItsMaskColourUnderTheSwitch) {
    struct Case {
        bool on;
        std::int32_t mask;
        const char* colour;
    };
    // The low 24 bits act as one byte each for red, green and blue: 0x7FFF0000 gives red and
    // 0x000000FF blue, the top byte being ignored. All 24 bits set, as in -1, means no colour was
    // chosen and gives green.
    const Case cases[] = {{false, -1, nullptr},
                          {true, -1, "(0,1,0,1)"},
                          {true, 0x00FFFFFF, "(0,1,0,1)"},
                          {true, 0x7FFF0000, "(1,0,0,1)"},
                          {true, 0x000000FF, "(0,0,1,1)"}};
    // The switches are shared beyond this test and must be put back at the end. Keep the checks in
    // the loop as EXPECT, since a failing ASSERT would return before the restore.
    const std::uint32_t saved = drawSwitches();
    zone->setName(eString("gateZone"));
    for (const Case& c : cases) {
        setDrawSwitch(DRAW_SWITCH_BOX_ZONES, c.on);
        zone->setLayerMask(c.mask);
        eRecordingDraw context;
        zone->debugDraw(context);
        const std::string text = context.text();
        if (!c.colour) {
            EXPECT_EQ(text.find("lines"), std::string::npos) << text;
            continue;
        }
        // A box has 12 edges of two vertices each, which makes 24. The name is drawn at the box's
        // centre, halfway up its height of 100.
        EXPECT_NE(text.find(std::string("lines of 24 vertices ") + c.colour), std::string::npos)
            << c.mask << "\n"
            << text;
        EXPECT_NE(text.find("axes 60"), std::string::npos) << text;
        EXPECT_NE(text.find("text \"gateZone\" at (0,0,50)"), std::string::npos) << text;
    }
    setDrawSwitches(saved);
}

TEST_F(ZoneTest, ASensorStoredWithCollidersIsFatal) {
    std::vector<std::uint8_t> bytes = archiveBytes(zone.get(), 177);
    // The sensor's collider count follows its class word, the actor class id.
    const std::uint8_t classWord[4] = {0x00, 0x00, 0xEA, 0x07};
    auto at = std::search(bytes.begin(), bytes.end(), classWord, classWord + 4);
    ASSERT_NE(at, bytes.end());
    // This is the first byte after the four of the class word, so the count becomes nonzero. The
    // check above must come first, because without a match there is nothing to index.
    at[4] = 1;
    [[maybe_unused]] LeaksIgnored leaks;
    EXPECT_EQ(fatalMessage([&] { readArchive(bytes); }),
              "eALZoneSensor: nonzero number of colliders in stream.");
}

} // namespace
