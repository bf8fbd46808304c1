/*
 * Flies a hero from take-off to arrival and checks the path, the messages and the recorded state.
 * The launcher's trunk holds the destination, the holder on the hero keeps the trunk that was
 * taken, and the physics gadget reads it from there when the flight starts. A test therefore
 * places both actors, takes off, and then counts frames with fly(), reading fakePos, flyTime and
 * reachedEnd on the way. Further tests cover which messages make the launcher throw, a changed
 * range, the replica record and the need for a holder.
 */
#include "gadgets/hero/spring_physics.h"
#include "gadgets/hero/spring_trunk.h"
#include "gadgets/hero/tests/movement_fixture.h"
#include "lang/boxes.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Looks for the exact name anywhere in the list, so it tells neither how often nor in which order
// messages came.
bool heard(const RecordingActor& actor, const char* name) {
    return std::find(actor.received.begin(), actor.received.end(), name) != actor.received.end();
}

// A hero with a spring trunk holder and spring physics beside a launcher actor.
class SpringFlight : public MovementTest {
protected:
    void SetUp() override {
        // Comes first because the hero used below is made by the base fixture.
        MovementTest::SetUp();
        launcher = new RecordingActor;
        launcher->setName(eString("launcher"));
        trunk = new eSpringTrunk2;
        trunk->begin(launcher, nullptr);
        holder = new eSpringTrunkHolder;
        holder->begin(actor, nullptr);
        spring = new eSpringPhysics2;
        // The holder has to be set before the gadget is started, since beginning without one is
        // fatal.
        spring->setTrunkHolder(holder);
        start(spring.get());
    }
    void TearDown() override {
        // The trunk and holder are ended while the actors they were begun on still exist, before
        // the base fixture takes down its own.
        trunk->end(launcher, nullptr);
        holder->end(actor, nullptr);
        MovementTest::TearDown();
    }
    // The launcher at L throwing to destination; the hero at `from`.
    void place(const ePoint3& from, const ePoint3& L, const ePoint3& destination) {
        // The actors are placed directly, so the world placement is simply a copy of the local
        // one.
        actor->setSRP(eSRP(1.0f, eQuat::identity(), from));
        actor->setWorldSRP(actor->getLocalSRP());
        launcher->setSRP(eSRP(1.0f, eQuat::identity(), L));
        launcher->setWorldSRP(launcher->getLocalSRP());
        trunk->destination = destination;
    }
    void takeOff() {
        // Taking the trunk must come first: a flight started with an empty holder gets no master.
        holder->take(trunk);
        spring->startFlyUp();
    }
    void fly(int count) {
        for (int i = 0; i < count; ++i) {
            // A step moves the local placement. Copying it to the world one stands in for the
            // scene update, so that the next step starts from where this one ended.
            spring->step(1.0f);
            actor->setWorldSRP(actor->getLocalSRP());
        }
    }

    eRef<RecordingActor> launcher;
    eRef<eSpringTrunk2> trunk;
    eRef<eSpringTrunkHolder> holder;
    eRef<eSpringPhysics2> spring;
};

TEST_F(SpringFlight, AFlightOf1009ArrivesInItsSeventeenthFrameOnTheTarget) {
    place({0, 0, 0}, {0, 0, 0}, {1009, 0, 0});
    takeOff();
    EXPECT_TRUE(heard(*actor, "springTrunk2"));
    // The speed falls from 100 to the end speed 0.9, on average 50.45, and 1009 / 50.45 = 20
    // frames. The loss per frame is (100 - 0.9) / 20 = 4.955.
    EXPECT_FLOAT_EQ(spring->totalFlyTime, 20.0f);
    fly(1);
    EXPECT_NEAR(spring->fakePos.x, 100.0f, 1e-3f);
    fly(1);
    EXPECT_NEAR(spring->fakePos.x, 195.045f, 1e-3f) << "the speed falls by 4.955 a frame";
    // After n frames the distance is 100n - 4.955 * n(n - 1) / 2. For 16 that is 1600 - 594.6 =
    // 1005.4, still short of 1009. For 17 it is 1700 - 673.88 = 1026.12, so the flight ends there,
    // before its nominal 20 frames.
    fly(14);
    EXPECT_FALSE(spring->reachedEnd) << "16 frames fly 1005.4";
    EXPECT_FALSE(heard(*actor, "reachedEnd"));
    EXPECT_LT(position().x, 1009.0f);
    fly(1);
    EXPECT_TRUE(spring->reachedEnd);
    EXPECT_TRUE(heard(*actor, "reachedEnd"));
    // The last frame would overshoot, so the hero is put on the target itself.
    EXPECT_NEAR(position().x, 1009.0f, 1e-3f);
    EXPECT_NEAR(actor->motionVector.x, 0.9f, 1e-5f) << "the launcher's end speed along its direction";

    // The flight is over: the hero keeps its end speed until its script changes state.
    fly(1);
    EXPECT_NEAR(position().x, 1009.9f, 1e-3f);
    // The flight faces the way it goes: forward (-y) along +x.
    ePoint3 forward = actor->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0));
    EXPECT_NEAR(forward.x, 1.0f, 1e-3f);
}

TEST_F(SpringFlight, TheHeroFollowsAnEasedPathWithoutColliding) {
    // The wall stands across the path at y = -300, well before the target at y = -1009.
    addWallFacingPlusY(-300.0f);
    place({0, 0, 0}, {0, 0, 0}, {0, -1009, 0});
    takeOff();
    fly(8);
    EXPECT_LT(position().y, -300.0f) << "walls do not stop a flight";
    EXPECT_EQ(history->groundType, -1);
    // With the 8 frames before this makes 17, the same count as for the equally long flight along
    // x.
    fly(9);
    EXPECT_TRUE(spring->reachedEnd);
    EXPECT_NEAR(position().y, -1009.0f, 1e-3f);
}

TEST_F(SpringFlight, AFlightStartingOnItsTargetArrivesAtOnce) {
    // Start and target coincide, so there is neither a distance nor a direction to fly. One step
    // must end the flight and leave the hero where it is.
    place({50, 50, 0}, {0, 0, 0}, {50, 50, 0});
    takeOff();
    fly(1);
    EXPECT_TRUE(spring->reachedEnd);
    EXPECT_NEAR(position().x, 50.0f, 1e-5f);
    EXPECT_NEAR(position().y, 50.0f, 1e-5f);
}

TEST_F(SpringFlight, OnlyAMostlyVerticalFlightIsVertical) {
    struct Case {
        ePoint3 target;
        bool vertical;
    };
    // Over a rise of 50 a sideways part of 4 still counts as vertical and one of 6 no longer does,
    // so the limit lies between these two slopes.
    const Case cases[] = {{{0, 0, 50}, true}, {{6, 0, 50}, false}, {{4, 0, 50}, true}};
    for (const Case& c : cases) {
        place({0, 0, 0}, {0, 0, 0}, c.target);
        takeOff();
        EXPECT_EQ(spring->status(eString("hasVerticalSpringTrajectory"), nullptr), c.vertical) << c.target.x;
    }
}

TEST_F(SpringFlight, TheLauncherThrowsOnTouchUnlessNotByTouchButAlwaysWhenSteppedOn) {
    struct Case {
        bool notByTouch;
        bool enabled;
        bool steppedOnto;
        bool thrown;
    };
    // notByTouch blocks a touch but not a step onto the trunk, while a trunk that is not enabled
    // throws in neither case.
    const Case cases[] = {
        {false, true, false, true},   {true, true, false, false},  {true, true, true, true},
        {false, false, false, false}, {false, false, true, false},
    };
    for (const Case& c : cases) {
        actor->received.clear();
        launcher->received.clear();
        trunk->notByTouch = c.notByTouch;
        trunk->springEnabled = c.enabled;
        int answer;
        if (c.steppedOnto) {
            // The hero's motion history tells the ground actor it was stepped on.
            eRef<eFloat> speed(new eFloat(-3.0f));
            eRefMsg msg(eString("merek_stepped_onto"), speed);
            // The trunk finds the hero through the sender here, because the message itself carries
            // the speed. A touch carries the hero as its content.
            msg.setSender(history.get());
            answer = eSpringTrunk2::hearSteppedOnto(trunk.get(), &msg);
        } else {
            eRefMsg msg(eString("touch"), actor.get());
            answer = eSpringTrunk2::hearTouch(trunk.get(), &msg);
        }
        EXPECT_EQ(answer, -1) << "others hear the message too";
        EXPECT_EQ(heard(*actor, "on_spring_trunk_2"), c.thrown) << c.notByTouch << c.enabled << c.steppedOnto;
        EXPECT_EQ(heard(*launcher, "merekOnMe"), c.thrown) << c.notByTouch << c.enabled << c.steppedOnto;
    }
}

TEST_F(SpringFlight, AnExtendedRangeScalesTheTargetAndFlyingDownForgetsTheLauncher) {
    place({0, 0, 0}, {100, 0, 0}, {500, 0, 0});
    // The target moves along the line from the launcher: 100 + (500 - 100) * 0.5 = 300. The factor
    // has no effect until extendMasterRange() is called.
    trunk->jumpAttackRangeScale = 0.5f;
    takeOff();
    spring->extendMasterRange();
    EXPECT_NEAR(trunk->targetPoint().x, 300.0f, 1e-4f);
    // Flying down lets go of the master and takes back its extended range, so the target is at 500
    // again for the next flight.
    spring->startFlyDown();
    EXPECT_EQ(spring->master, nullptr);
    EXPECT_FALSE(trunk->rangeExtended);
    EXPECT_FLOAT_EQ(spring->flyDownSpeed, 100.0f);
    EXPECT_EQ(spring->flyDownMode, 3);
    EXPECT_NEAR(trunk->targetPoint().x, 500.0f, 1e-4f);

    // Empties the holder, so the new flight finds no launcher to start from.
    holder->restart();
    spring->startFlyUp();
    EXPECT_EQ(spring->master, nullptr) << "no launcher taken, no flight";
}

TEST_F(SpringFlight, TheRecordCarriesTheFlightAndIsThreeBytesAfterRestart) {
    // The record names the launcher by its index in theActors, low byte first, so it must be
    // registered before the record is written.
    const int launcherIndex = theActors.push(launcher.get());
    place({0, 0, 0}, {0, 0, 0}, {0, 0, 1009});
    takeOff();
    fly(3);
    std::uint8_t bytes[eSpringPhysics2::REPLICA_FLYING_SIZE];
    ASSERT_EQ(spring->writeReplica(bytes), eSpringPhysics2::REPLICA_FLYING_SIZE);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), launcherIndex);

    // The launcher here has no gadget table to find its trunk in, so the mirror has no master.
    eRef<eSpringPhysics2> mirror(new eSpringPhysics2);
    mirror->readReplica(bytes, eSpringPhysics2::REPLICA_FLYING_SIZE);
    EXPECT_EQ(mirror->master, nullptr);
    EXPECT_FALSE(mirror->reachedEnd);
    // Three frames were flown, so fakePos is 300 - 4.955 * 3 = 285.135 along z, the value in the
    // dump below.
    EXPECT_FLOAT_EQ(mirror->flyTime, 3.0f);
    EXPECT_TRUE(mirror->fakePos.equals(spring->fakePos, 0.0f));
    EXPECT_FLOAT_EQ(mirror->distanceToDest, 1009.0f);
    EXPECT_FLOAT_EQ(mirror->totalFlyTime, 20.0f);

    std::ostringstream dump;
    spring->dumpReplica(dump, bytes, eSpringPhysics2::REPLICA_FLYING_SIZE);
    EXPECT_EQ(dump.str(), "springP.master           = launcher\n"
                          "springP.reachedEnd       = F\n"
                          "springP.flyTime          = 3\n"
                          "springP.fakePos          = (0, 0, 285.135)\n"
                          "springP.startPoint       = (0, 0, 0)\n"
                          "springP.iniDirection     = (0, 0, 1)\n"
                          "springP.demandDirection  = (0, 0, 1)\n"
                          "springP.distanceToDest   = 1009\n"
                          "springP.totalFlyTime     = 20\n");

    // A record cut short of what its flag announces changes nothing.
    eRef<eSpringPhysics2> untouched(new eSpringPhysics2);
    // The flag in the record says that a flight follows, which takes more than 10 bytes. The
    // reader must notice this before it stores anything, so the gadget keeps its initial state.
    untouched->readReplica(bytes, 10);
    EXPECT_TRUE(untouched->reachedEnd);
    EXPECT_EQ(untouched->master, nullptr);

    // An index past the registered actors leaves no master either.
    bytes[0] = 0xFE;
    // The two bytes now read 0xFFFE, which is 65534. That is one below the 0xFFFF of a record
    // without a launcher, so it has to be caught by the range check and not as the mark for none.
    bytes[1] = 0xFF;
    mirror->readReplica(bytes, eSpringPhysics2::REPLICA_FLYING_SIZE);
    EXPECT_EQ(mirror->master, nullptr);
    EXPECT_FALSE(mirror->reachedEnd);

    // After a restart there is no launcher and no flight, so the record shrinks to the index
    // 0xFFFF and the flag 1.
    spring->restart();
    ASSERT_EQ(spring->writeReplica(bytes), eSpringPhysics2::REPLICA_ARRIVED_SIZE);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 1);
    // Empties the stream, which would otherwise still hold the first dump in front of the second.
    dump.str("");
    spring->dumpReplica(dump, bytes, 3);
    EXPECT_EQ(dump.str(), "springP.master           = <null>\nspringP.reachedEnd       = T\n");
    // theActors is not part of the fixture, so the launcher has to be taken out again by the test
    // that put it in.
    theActors.removeAt(launcherIndex);
}

TEST_F(MovementTest, ASpringFlightNeedsATrunkHolder) {
    eRef<eSpringPhysics2> lone(new eSpringPhysics2);
    // The other companions are given, so the holder is the only thing missing when begin is
    // called. The plain movement fixture is used because SpringFlight would supply one.
    lone->setCompanions(history.get(), pad);
    std::string message = fatalMessage([&] { lone->begin(actor, nullptr); });
    EXPECT_NE(message.find("eSpringTrunkHolder gadget is needed to use eSpringPhysics2"), std::string::npos)
        << message;
    lone->end(actor, nullptr);
}

} // namespace
