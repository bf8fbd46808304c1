/*
 * Runs horse opponents one update at a time and checks the stick, brake and events they give out.
 * A test places checkpoints in the scene, makes a rider with start, hands over the checkpoints by
 * name prefix with collectCheckpoints and then calls frame, which returns the events of that one
 * step. The opponent writes its stick and brake into the rider's access control, where the tests
 * read them. The opponents share one static list of racers, with the hero at its head, so the
 * fixture empties it around each test and ends the riders before the scene goes.
 */
#include "gadgets/hero/access_control.h"
#include "game/rules/horse_opponent.h"
#include "game/rules/tests/gadget_test_support.h"

#include <deque>

namespace {

// A rider that declares the opponent (and, unless left out, the access control) in its root
// state; the hero "$hero" stands in the scene.
class Opponent : public SceneFixture {
protected:
    // The two refs keep script and actor alive; the plain pointers are gadgets fetched from that
    // actor, so use them only while the record holds it. control stays null when start is told to
    // leave it out.
    struct Rider {
        eRef<Script> script;
        eRef<EventActor> actor;
        eHorseOpponent* opponent = nullptr;
        eHorseAccessControl* control = nullptr;
    };

    void SetUp() override {
        SceneFixture::SetUp();
        eHorseOpponent::clearRacers();
        // 5000 units off, far beyond the riders' look-ahead of 300, so the hero makes nobody brake
        // until a test moves it.
        hero = place("$hero", 0.0f, 5000.0f);
    }
    void TearDown() override {
        for (Rider& rider : riders)
            end(rider);
        riders.clear();
        eHorseOpponent::clearRacers();
        SceneFixture::TearDown();
    }
    // Back to a scene with only the hero, for the next case of a table.
    void reset() {
        for (Rider& rider : riders)
            end(rider);
        riders.clear();
        scene->clear();
        eHorseOpponent::clearRacers();
        // Clearing the scene took the hero with it, so the member must be pointed at a new one.
        hero = place("$hero", 0.0f, 5000.0f);
    }

    // The rider stands at (x, y) facing `heading` (radians, counter-clockwise from +x).
    Rider& start(float x, float y, float heading, bool withControl = true) {
        Rider rider;
        rider.script = new Script(eString("opponent"));
        // The control is declared, begun and restarted ahead of the opponent, which reports a
        // missing control while it is being started. The slot -1 is not used, since the later
        // steps ask withControl again.
        int controlSlot = withControl ? rider.script->declareGadget(rider.script, eString("access"),
                                                                    &eHorseAccessControl::typeInfo)
                                      : -1;
        int opponentSlot =
            rider.script->declareGadget(rider.script, eString("opponent"), &eHorseOpponent::typeInfo);
        rider.actor = makeActor(rider.script, "rider");
        // Placed before begin, because the first update measures velocity from the position held
        // at the start; a rider moved here later would seem to have jumped.
        rider.actor->placeAt(ePoint3(x, y, 0.0f), facing(heading));
        if (withControl) {
            rider.control = static_cast<eHorseAccessControl*>(rider.actor->gadget(controlSlot));
            rider.control->begin(rider.actor, rider.script);
            rider.control->restart();
        }
        rider.opponent = static_cast<eHorseOpponent*>(rider.actor->gadget(opponentSlot));
        rider.opponent->begin(rider.actor, rider.script);
        rider.opponent->restart();
        riders.push_back(rider);
        return riders.back();
    }
    void end(Rider& rider) {
        // The owner checks let a test end a rider itself and TearDown pass over the same rider
        // again without a second end. The opponent goes before the control, the reverse of start.
        if (rider.opponent->owner())
            rider.opponent->end(rider.actor, rider.script);
        if (rider.control && rider.control->owner())
            rider.control->end(rider.actor, rider.script);
    }
    // Makes one update of n frames, not n updates. The events are cleared first, so the result
    // holds those of this step alone.
    Events frame(Rider& rider, float n = 1.0f) {
        rider.actor->events.clear();
        rider.opponent->update(frames(n));
        return rider.actor->events;
    }

    // The turn about the vertical that carries the horse's forward axis (0, -1, 0) to the heading.
    static eQuat facing(float heading) {
        // The forward axis lies at -90 degrees, so the turn is heading + 90: for heading 0 a
        // quarter turn carries (0, -1, 0) to (1, 0, 0). Both signs are tried and the result is
        // checked, so nothing here depends on which way turn counts its angle.
        for (float sign : {1.0f, -1.0f}) {
            const eQuat q = turn(sign * (heading + std::numbers::pi_v<float> / 2.0f));
            const ePoint3 f = q.rotate(ePoint3(0.0f, -1.0f, 0.0f));
            if (std::fabs(f.x - std::cos(heading)) < 1e-4f && std::fabs(f.y - std::sin(heading)) < 1e-4f)
                return q;
        }
        ADD_FAILURE() << "no turn faces " << heading;
        return eQuat::identity();
    }

    eTransform* hero = nullptr;
    // A deque, because start returns a reference into it and a later push_back leaves references
    // to earlier elements valid; one test holds two riders at once.
    std::deque<Rider> riders;
};

// Inside 30 degrees the stick is the square of angle / 30, positive to the right: 15 degrees give
// 0.5 squared, 0.25. The rows at 45 degrees and more expect full stick.
TEST_F(Opponent, SteersTowardTheCheckpointWithAQuadraticResponseWithin30Degrees) {
    struct Case {
        float heading;     // the rider's, degrees
        float targetAngle; // degrees from the heading, counter-clockwise (left) positive
        float stick;
    };
    // Heading 170 with the target 15 to the left puts the checkpoint at 185, which is also -175.
    // Plain subtraction would give -345 instead of 15 and so full stick to the wrong side.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.0f, -15.0f, 0.25f},
        {0.0f, 15.0f, -0.25f},
        {0.0f, -45.0f, 1.0f},
        {0.0f, 90.0f, -1.0f},
        {-90.0f, -15.0f, 0.25f},
        // Across the half turn the difference is taken the short way round.
        {170.0f, 15.0f, -0.25f},
        {-170.0f, -15.0f, 0.25f},
        {175.0f, -150.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " target " << c.targetAngle);
        Rider& rider = start(0.0f, 0.0f, degrees(c.heading));
        float a = degrees(c.heading + c.targetAngle);
        // 20000 away, so the checkpoint is not passed in the frame under test.
        place("cp1", 20000.0f * std::cos(a), 20000.0f * std::sin(a));
        rider.opponent->collectCheckpoints(eString("cp"));
        frame(rider);
        EXPECT_NEAR(rider.control->stick.x, c.stick, 1e-4f);
        EXPECT_EQ(rider.control->stickCopy.x, rider.control->stick.x);
        EXPECT_FALSE(rider.control->brake);
        reset();
    }
}

TEST_F(Opponent, AHeldStickTurnsTheReferenceHeadingUpTo60Degrees) {
    // Held right for `held` frames, the rider sees a target `angle` degrees to its right as 15
    // degrees right of its reference heading.
    struct Case {
        int held;
        float angle;
    };
    // The reference turns 1.5 degrees for a frame held: 20 frames make 30 and leave 45 - 30 = 15,
    // 40 frames make 60 and leave 75 - 60 = 15. 70 frames would make 105, but the turn ends at 60,
    // so 75 degrees still leave 15.
    for (Case c : {Case{20, 45.0f}, Case{40, 75.0f}, Case{70, 75.0f}}) {
        SCOPED_TRACE(c.held);
        Rider& rider = start(0.0f, 0.0f, 0.0f);
        // 120 degrees to the right: beyond the quadratic zone however far the reference turns.
        eTransform* cp =
            place("cp1", 20000.0f * std::cos(degrees(-120.0f)), 20000.0f * std::sin(degrees(-120.0f)));
        rider.opponent->collectCheckpoints(eString("cp"));
        for (int i = 0; i < c.held; ++i) {
            frame(rider);
            ASSERT_EQ(rider.control->stick.x, 1.0f);
        }
        EXPECT_EQ(rider.opponent->rightStickTime(), float(c.held));
        // The opponent reads the checkpoint's position afresh in its update, so moving the node is
        // enough and the list need not be collected again.
        cp->placeAt(
            ePoint3(20000.0f * std::cos(degrees(-c.angle)), 20000.0f * std::sin(degrees(-c.angle)), 0.0f),
            eQuat::identity());
        // This step works with the time held before it. With 21 frames instead of 20 the reference
        // would stand at 31.5, leaving 13.5 degrees and a stick of 0.2025.
        frame(rider);
        EXPECT_NEAR(rider.control->stick.x, 0.25f, 1e-3f);
        reset();
    }
}

// Held time adds up frames, not updates: two steps of 2 make 4. With the checkpoint straight ahead
// one step sets it to 0; counting down by the step would leave 2.
TEST_F(Opponent, ALeftStickInterruptedResetsItsTime) {
    Rider& rider = start(0.0f, 0.0f, 0.0f);
    eTransform* cp = place("cp1", 0.0f, 20000.0f);
    rider.opponent->collectCheckpoints(eString("cp"));
    frame(rider, 2.0f);
    frame(rider, 2.0f);
    EXPECT_EQ(rider.opponent->leftStickTime(), 4.0f);
    cp->placeAt(ePoint3(20000.0f, 0.0f, 0.0f), eQuat::identity());
    frame(rider, 2.0f);
    EXPECT_EQ(rider.opponent->leftStickTime(), 0.0f) << "straight ahead: no stick";
    EXPECT_EQ(rider.opponent->rightStickTime(), 0.0f);
}

// The prefix is matched without regard to case and only at the start of the name, so CP1 is in and
// xcp3 is out. The order is by bytes: capitals come before small letters, and cp10 before cp2
// because '1' is less than '2'. Numbers past 9 therefore need leading zeros to be ridden in
// numeric order.
TEST_F(Opponent, CheckpointsAreVisitedInByteOrderOfTheirNames) {
    place("cp10", 0.0f, 0.0f);
    place("cp2", 0.0f, 0.0f);
    place("CP1", 0.0f, 0.0f);
    place("xcp3", 0.0f, 0.0f);
    // Its name matches, but a plain group is not a transform and so is not collected.
    new eGroup(eString("cp0"), scene.get());
    Rider& rider = start(0.0f, 0.0f, 0.0f);
    rider.opponent->collectCheckpoints(eString("cp"));
    std::vector<std::string> names;
    for (eTransform* cp : rider.opponent->checkpoints())
        names.push_back(cp->getName().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"CP1", "cp10", "cp2"}));
}

TEST_F(Opponent, AdvancesWhenCloseOrWhenTheNextCheckpointIsNearer) {
    struct Case {
        const char* what;
        ePoint3 target, next;
        int advanced;
    };
    // In the third row the next checkpoint is 1000 from the rider and about 5099 from the target.
    // In the fourth the target is 700 away on the ground but about 3080 through space, so counting
    // heights would miss the limit of 750.
    const Case cases[] = {
        {"far target, far next", {0.0f, -5000.0f, 0.0f}, {0.0f, -9000.0f, 0.0f}, 0},
        {"target within 750", {0.0f, -700.0f, 0.0f}, {0.0f, -9000.0f, 0.0f}, 1},
        {"next nearer to the rider than to the target", {0.0f, -5000.0f, 0.0f}, {1000.0f, 0.0f, 0.0f}, 1},
        // Heights do not count.
        {"target within 750 across, far above", {0.0f, -700.0f, 3000.0f}, {0.0f, -9000.0f, 0.0f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place("cp1", 0.0f, 0.0f)->placeAt(c.target, eQuat::identity());
        place("cp2", 0.0f, 0.0f)->placeAt(c.next, eQuat::identity());
        Rider& rider = start(0.0f, 0.0f, 0.0f);
        rider.opponent->collectCheckpoints(eString("cp"));
        frame(rider);
        EXPECT_EQ(rider.opponent->getCurrentCheckpoint(), c.advanced);
        reset();
    }
    // The last checkpoint takes two frames: the first moves the index to 1, past the end, and
    // sends nothing; the second finds none left and sends "finished".
    place("cp1", 0.0f, -700.0f);
    Rider& last = start(0.0f, 0.0f, 0.0f);
    last.opponent->collectCheckpoints(eString("cp"));
    EXPECT_EQ(frame(last), Events{});
    EXPECT_EQ(last.opponent->getCurrentCheckpoint(), 1) << "the last one is passed when close";
    EXPECT_EQ(frame(last), Events{"finished"});
}

TEST_F(Opponent, AfterTheRaceItSlowsThroughTheStickAndReportsEveryFrame) {
    Rider& rider = start(0.0f, 0.0f, 0.0f);
    // No node has this prefix, so the list is empty and the race is over from the first update on.
    rider.opponent->collectCheckpoints(eString("cp"));
    ASSERT_TRUE(rider.opponent->checkpoints().isEmpty());
    EXPECT_EQ(frame(rider, 30.0f), Events{"finished"});
    // The stick's y falls from 1 by 1/60 a frame: 1 - 30/60 = 0.5, and 60 frames more bring it to
    // -0.5.
    EXPECT_FLOAT_EQ(rider.control->stick.y, 0.5f);
    EXPECT_EQ(rider.control->stick.x, 0.0f);
    EXPECT_TRUE(rider.control->brake);
    EXPECT_EQ(frame(rider, 60.0f), Events{"finished"});
    EXPECT_FLOAT_EQ(rider.control->stick.y, -0.5f) << "no bound";
    // Starts the fall from 1 again; the list is still empty, so 6 frames give 1 - 6/60 = 0.9.
    rider.opponent->startRace();
    frame(rider, 6.0f);
    EXPECT_FLOAT_EQ(rider.control->stick.y, 0.9f);
}

TEST_F(Opponent, BrakesForARacerInItsPathThatIsNearerTheCheckpoint) {
    // The rider runs 10 units a frame toward -y; its look-ahead triangles reach 300 ahead and
    // 195 to either side.
    struct Case {
        const char* what;
        ePoint3 hero;
        float targetY;
        bool brake;
    };
    // Facing -y, the rider has +x on its left. With the checkpoint at -20000 the hero at -200 is
    // nearer to it than the rider at -10; at +20000 it is farther, and the same place in the path
    // no longer brakes.
    const Case cases[] = {
        {"ahead on the left", {50.0f, -200.0f, 0.0f}, -20000.0f, true},
        {"ahead on the right", {-50.0f, -200.0f, 0.0f}, -20000.0f, true},
        {"behind", {50.0f, 200.0f, 0.0f}, -20000.0f, false},
        {"beside, beyond the spread", {400.0f, -200.0f, 0.0f}, -20000.0f, false},
        {"ahead but farther from the checkpoint", {50.0f, -200.0f, 0.0f}, 20000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->placeAt(c.hero, eQuat::identity());
        place("cp1", 0.0f, c.targetY);
        Rider& rider = start(0.0f, 0.0f, degrees(-90.0f));
        rider.opponent->collectCheckpoints(eString("cp"));
        // The step of 10 must come after start, whose position is the base of the velocity.
        // Without it the rider would stand still and look ahead at nothing.
        rider.actor->placeAt(ePoint3(0.0f, -10.0f, 0.0f), rider.actor->getWorldSRP().rotation);
        frame(rider);
        EXPECT_EQ(rider.control->brake, c.brake);
        reset();
    }
}

TEST_F(Opponent, AStandingRacerBlocksNobody) {
    // A rider that does not move has a degenerate look-ahead: nothing counts as in its path.
    hero->placeAt(ePoint3(0.0f, -100.0f, 0.0f), eQuat::identity());
    // The hero, 100 ahead, is also nearer to this checkpoint, so only the rider's own movement is
    // lacking for a brake.
    place("cp1", 0.0f, -20000.0f);
    Rider& rider = start(0.0f, 0.0f, degrees(-90.0f));
    rider.opponent->collectCheckpoints(eString("cp"));
    frame(rider);
    EXPECT_FALSE(rider.control->brake);
    frame(rider, 0.0f);
    EXPECT_FALSE(rider.control->brake) << "a zero step divides nothing";
}

// Two riders and the hero make 3 records. When the first rider ends, the gap closes and the second
// moves from index 2 to 1, so an index must not be kept across another rider's end.
TEST_F(Opponent, OneOpponentLeavingKeepsTheOthersRecords) {
    place("cp1", 0.0f, -20000.0f);
    Rider& first = start(0.0f, 0.0f, degrees(-90.0f));
    Rider& second = start(1000.0f, 0.0f, degrees(-90.0f));
    ASSERT_EQ(eHorseOpponent::racers().count(), 3);
    EXPECT_EQ(eHorseOpponent::racers()[0].node, hero);
    first.opponent->collectCheckpoints(eString("cp"));
    second.opponent->collectCheckpoints(eString("cp"));
    end(first);
    ASSERT_EQ(eHorseOpponent::racers().count(), 2);
    EXPECT_EQ(eHorseOpponent::racers()[1].node, second.actor);
    second.actor->placeAt(ePoint3(1000.0f, -10.0f, 0.0f), second.actor->getWorldSRP().rotation);
    frame(second, 2.0f);
    // Units a frame: 10 units in a step of 2 frames. The start position in the record must have
    // moved along with it.
    EXPECT_EQ(eHorseOpponent::racers()[1].velocity, ePoint3(0.0f, -5.0f, 0.0f));
    // The hero's record goes with the last opponent, although the hero still stands in the scene.
    end(second);
    EXPECT_TRUE(eHorseOpponent::racers().isEmpty()) << "the next race finds its own hero";
}

TEST_F(Opponent, WithoutAnAccessControlItWarnsOnceAndStands) {
    place("cp1", 0.0f, -20000.0f);
    // Capturing begins before start, since the report comes while the rider starts. Both streams
    // are joined, so it does not matter which one carries it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Rider& rider = start(0.0f, 0.0f, 0.0f, false);
    std::string said = testing::internal::GetCapturedStdout();
    said += testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("eHorseAccessControl"), std::string::npos) << said;
    rider.opponent->collectCheckpoints(eString("cp"));
    EXPECT_EQ(frame(rider), Events{});
    // An empty list would send "finished" at once if the rider had a control.
    rider.opponent->collectCheckpoints(eString("nothing"));
    EXPECT_EQ(frame(rider), Events{}) << "no control: no race to finish either";
}

} // namespace
