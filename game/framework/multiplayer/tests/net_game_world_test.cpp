/*
 * Checks the game's net world against small levels written as scripts, a physics world and a hero
 * with real movement gadgets. The actor fixtures load a script, start its scene and look up their
 * actor's index in theActors, because the net world addresses actors by that index. Most tests
 * send state or input one way, then read it back through the engine objects or a second capture.
 * Pads, players and physics clients are global, so the tests that use them clean up at their end.
 */
#include "engine/scene/core/observer.h"
#include "engine/window/pads.h"
#include "gadgets/hero/base_physics.h"
#include "gadgets/hero/hero_classes.h"
#include "gadgets/hero/pad_gadget.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/multiplayer/net_game_world.h"
#include "game/framework/multiplayer/net_hero_step.h"
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_server_frame.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Walker's first reference is itself and its second the lamp; the mask has no bit for the first,
// so bit 0 is the lamp. Beacon is simulated and must therefore report mode 0.
const char* const LEVEL = R"(
script Lamp {
}
script Walker {
    node self Actor "."
    node lamp Lamp "../lamp"
    state Idle {
    }
    state Busy {
    }
}
script Beacon simulated {
}
scene {
    actor lamp Lamp
    actor walker Walker
    actor beacon Beacon
}
)";

// Gives the index within the script, the number that travels in the state word, or -1 when no
// state has the name.
int stateNamed(Actor* actor, const char* name) {
    Script* script = actor->script();
    for (int i = 0; i < script->stateCount(); ++i)
        if (script->state(i)->name() == name)
            return i;
    return -1;
}

class GameNetWorld : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        load(LEVEL);
        ::testing::internal::CaptureStdout();
        // Whatever starting the scene prints is captured and dropped.
        startScene(fixture().scene());
        ::testing::internal::GetCapturedStdout();
        walker = fixture().actor("walker");
        lamp = fixture().actor("lamp");
        for (int i = 0; i < theActors.count(); ++i)
            if (theActors[i] == walker)
                index = i;
    }

    Actor* walker = nullptr;
    Actor* lamp = nullptr;
    // Stays -1 if the walker is not in theActors, which the tests using it assert first.
    int index = -1;
    eGameNetWorld world;
};

TEST_F(GameNetWorld, OnlyActorsTheServerRunsAreReplicated) {
    ASSERT_EQ(world.actorCount(), theActors.count());
    for (int i = 0; i < theActors.count(); ++i)
        EXPECT_EQ(world.actorMode(i), theActors[i] == fixture().actor("beacon") ? 0 : NET_ACTOR_REPLICATED)
            << theActors[i]->getName().c_str();
}

// What the server captures, a client applies: flags, active state, the node references' switches
// and the transform come back as they were.
TEST_F(GameNetWorld, CapturedActorAppliedElsewhereComesBackTheSame) {
    ASSERT_GE(index, 0);
    int busy = stateNamed(walker, "Busy");
    ASSERT_GE(busy, 0);
    syncActorState(walker, busy);
    // Visibility goes off while UPDATE goes on, so a record with all flags set or all clear would
    // fail.
    walker->setVisible(false);
    walker->setFlags(eNode::UPDATE, true);
    lamp->setEnabled(false);
    const float half = 0.70710678f;
    // With z and w both negative this is the same rotation as with both positive, which is the
    // form expected after the apply.
    walker->setSRP(eSRP(2.0f, eQuat(0.0f, 0.0f, -half, -half), ePoint3(1.0f, -2.0f, 3.5f)));

    eNetActorRecord sent;
    world.captureActor(index, sent);
    EXPECT_EQ(sent.state & NET_STATE_VISIBLE, 0);
    EXPECT_NE(sent.state & NET_STATE_ENABLED, 0);
    EXPECT_NE(sent.state & NET_STATE_NODE_400, 0);
    // The state index starts at bit 4, above the flag bits; index 1 would sit there as 0x10.
    EXPECT_EQ((sent.state & NET_STATE_INDEX) >> 4, busy);
    EXPECT_EQ(sent.nodeRefMask, 0u) << "the lamp (second reference) is switched off";
    EXPECT_EQ(sent.holder, NET_NO_HOLDER);
    // 0.70710678 * 32767 is 23169.77, and the expected value drops the fraction.
    EXPECT_EQ(sent.rotation[2], 23169) << "w < 0 travels negated";

    // The client's copy differs in everything before the record arrives.
    syncActorState(walker, stateNamed(walker, "Idle"));
    walker->setVisible(true);
    walker->setFlags(eNode::UPDATE, false);
    lamp->setEnabled(true);
    walker->setSRP(eSRP::identity());
    world.applyActor(index, sent);

    EXPECT_EQ(walker->innermostState(), walker->script()->state(busy));
    EXPECT_FALSE(walker->isVisible());
    EXPECT_TRUE(walker->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(lamp->isEnabled());
    const eSRP& srp = walker->getLocalSRP();
    EXPECT_FLOAT_EQ(srp.scale, 2.0f);
    EXPECT_FLOAT_EQ(srp.position.y, -2.0f);
    // The rotation travelled as integers, so it returns only to within a rounding step of about
    // 0.00003, hence the tolerance.
    EXPECT_NEAR(srp.rotation.z, half, 1e-4f);
    EXPECT_NEAR(srp.rotation.w, half, 1e-4f);
    eNetActorRecord again;
    world.captureActor(index, again);
    // Compares whole records bytewise, so a rotation that drifted by one unit on the second
    // capture would fail too.
    EXPECT_EQ(std::memcmp(&again, &sent, sizeof sent), 0) << "capture after apply gives the same record";
}

TEST_F(GameNetWorld, LevelCheckValueFollowsTheLevelsStructure) {
    auto crcOf = [&] {
        std::uint32_t crc = 0;
        world.foldLevelCrc(crc);
        return crc;
    };
    std::uint32_t before = crcOf();
    EXPECT_EQ(crcOf(), before);
    walker->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(5.0f, 0.0f, 0.0f)));
    EXPECT_EQ(crcOf(), before) << "where actors stand is no part of the structure";
    // Even a null reference counts, since it lengthens the actor's list.
    walker->addArchivedNodeRef(nullptr);
    EXPECT_NE(crcOf(), before) << "one node reference more";
}

TEST_F(GameNetWorld, IndicesOutsideTheActorsAreIgnored) {
    eNetActorRecord record;
    // A value other than zero shows whether the capture clears the record or merely leaves it
    // alone.
    record.position[0] = 7.0f;
    // count() is the first index past the end.
    world.captureActor(theActors.count(), record);
    EXPECT_EQ(record.position[0], 0.0f) << "an empty record";
    world.applyActor(-1, record);
    EXPECT_EQ(world.playerActor(-1), -1);
    EXPECT_EQ(world.playerActor(99), -1);
}

} // namespace

namespace {

// A client's input reaches its slot's pad and its player's observer; this machine's input is
// read from the first local pad and its player's observer.
TEST_F(GameNetWorld, InputTravelsThroughThePadsAndThePlayersObserver) {
    resetPads();
    eRef<eObserver> observer(new eObserver());
    theMPGame.clearPlayers();
    theMPGame.addPlayer(walker, observer.get());

    eNetInput in;
    // Bits 0 and 1 are expected on pad buttons 6 and 7.
    in.buttons = 0x03;
    in.analogX = 127;
    in.direction[0] = 1, in.direction[1] = 0, in.direction[2] = 0;
    world.applyInput(2, 0, in);
    // Slots count from 0 and pads from 1, so slot 2 drives pad 3.
    EXPECT_EQ(getPad(3)->current.buttons[6], 1);
    EXPECT_EQ(getPad(3)->current.buttons[7], 1);
    EXPECT_FLOAT_EQ(getPad(3)->current.leftX, 1.0f);
    EXPECT_FLOAT_EQ(observer->getForward().x, 1.0f);

    for (float bad : {NAN, INFINITY}) {
        // x is zeroed as well, so accepting the bad direction would show in the forward vector
        // checked below.
        in.direction[0] = 0, in.direction[1] = bad;
        world.applyInput(2, 0, in);
        EXPECT_FLOAT_EQ(observer->getForward().x, 1.0f) << "a direction that is not a number is ignored";
    }

    // Button 24 is expected as bit 5, 0x20. The stick at -1 is fully forward and reads as -127.
    getPad(1)->current.buttons[24] = 1;
    getPad(1)->current.leftY = -1.0f;
    eNetInput out;
    world.readInput(0, out);
    EXPECT_EQ(out.buttons, 0x20);
    EXPECT_EQ(out.analogY, -127);
    // The observer still has the direction applied earlier, as the bad ones changed nothing.
    EXPECT_FLOAT_EQ(out.direction[0], 1.0f);
    eNetInput none;
    world.readInput(-1, none);
    EXPECT_EQ(none.direction[0], 0.0f) << "no player, no observer";

    float position[3] = {5, 6, 7};
    ePoint3 before = walker->getLocalSRP().position;
    world.placeActor(index, position);
    EXPECT_FLOAT_EQ(walker->getLocalSRP().position.y, 6.0f);
    // Shows that the walker did not already stand at y = 6, so the check above proves a move.
    EXPECT_NE(before.y, 6.0f);
    theMPGame.clearPlayers();
    resetPads();
}

} // namespace

#include "engine/world/ode_world.h"

namespace {

// Counts the calls by which physics objects hear that bodies have changed.
class HookCounter : public ePhysicsStepClient {
public:
    void worldHook(eOdeWorldBase*) override { ++hooks; }
    bool needsStaticTriMeshes() override { return false; }
    int hooks = 0;
};

TEST(GameNetBodies, ABodyCapturedAppliedElsewhereAndSyncedComesBackTheSame) {
    eGameNetWorld net;
    // Must come before the test's first call of theOdeWorld().
    EXPECT_EQ(net.bodyCount(), 0) << "no physics world, no bodies";
    HookCounter client;
    registerPhysicsStepClient(&client);
    eOdeWorld& world = theOdeWorld();
    dxBody* sender = createOdeSphereBody(world, 5.0f, 0.001f, "ball");
    dxBody* receiver = createOdeSphereBody(world, 5.0f, 0.001f, "other ball");
    ASSERT_EQ(net.bodyCount(), 2);
    // The rotation has unit length (0.36 + 0.64 = 1), so normalising it would not change the
    // values compared.
    const eOdeBodyState moving{{10, -20, 30}, {0.0f, 0.6f, 0.0f, 0.8f}, {1, 2, 3}, {0.5f, 0, -0.5f}};
    setOdeBodyState(sender, moving);

    eNetBodyRecord record;
    net.captureBody(0, record);
    // The record goes through its byte form, so the test covers write and read as well as capture
    // and apply.
    std::uint8_t bytes[NET_BODY_RECORD_SIZE];
    eNetWriter out(bytes, NET_BODY_RECORD_SIZE);
    record.write(out);
    eNetBodyRecord received;
    eNetReader in(bytes, out.size());
    received.read(in);
    // Relies on bodies being indexed in the order they were created: 0 is the sender, 1 the
    // receiver.
    net.applyBody(1, received);
    net.syncBodies();
    // One notice for the whole sync; applying a body gives none of its own.
    EXPECT_EQ(client.hooks, 1);

    eOdeBodyState state = getOdeBodyState(receiver);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(state.position[i], moving.position[i]);
        EXPECT_FLOAT_EQ(state.linearVelocity[i], moving.linearVelocity[i]);
        EXPECT_FLOAT_EQ(state.angularVelocity[i], moving.angularVelocity[i]);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(state.rotation[i], moving.rotation[i]);
    net.applyBody(7, received); // past the bodies: nothing
    destroyOdeBody(sender);
    destroyOdeBody(receiver);
    // The registered client is a local of this test, so it has to be taken out before it goes out
    // of scope.
    unregisterPhysicsStepClient(&client);
}

} // namespace

namespace {

// A rider whose script walks at the top and flies in a state of its own, with a contact check
// (which moves nothing) declared after the walking gadget.
const char* const RIDERS = R"(
script Rider {
    key cylinder.radius = 30.0
    key cylinder.height = 100.0
    gadget eHistory history
    gadget ePadGadget pad
    gadget eWalkingPhysics walk
    gadget eHeroContactCheck contact
    state Fly {
        gadget ePhysics free
    }
}
script Stone {
}
scene {
    actor rider Rider
    actor stone Stone
}
)";

class GameNetHero : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Class registration outlasts a single test, so classes that already have an id or a known
        // name are skipped. This has to precede load, as the script names these gadget classes.
        for (const eClassRegistration& registration : heroClassRegistrations())
            if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
                Object::registerClass(registration);
        load(RIDERS);
        ::testing::internal::CaptureStdout();
        startScene(fixture().scene());
        ::testing::internal::GetCapturedStdout();
        rider = fixture().actor("rider");
        for (int i = 0; i < theActors.count(); ++i)
            if (theActors[i] == rider)
                index = i;
    }
    // Looks through the rider's gadget slots, passing over empty ones; null when no gadget has the
    // name.
    Gadget* gadgetNamed(const char* name) {
        for (int i = 0; i < rider->gadgetCount(); ++i)
            if (Gadget* g = rider->gadget(i); g && g->name() == name)
                return g;
        return nullptr;
    }

    Actor* rider = nullptr;
    int index = -1;
    eGameNetWorld world;
};

// The step a prediction replays is the innermost active state's movement gadget; the record the
// server sends carries the velocity of the rider's motion history.
TEST_F(GameNetHero, PredictionStepsTheActiveMovementGadgetAndTheRecordCarriesItsVelocity) {
    ASSERT_GE(index, 0);
    EXPECT_EQ(activeMovementGadget(*rider), gadgetNamed("walk")) << "the contact check moves nothing";
    EXPECT_EQ(activeMovementGadget(*fixture().actor("stone")), nullptr);

    eNetInput forward;
    // Full forward: 127 becomes a stick y of -1, and the view along -y gives heading 0, so the
    // rider should run towards -y.
    forward.analogY = 127;
    forward.direction[1] = -1.0f;
    const ePoint3 before = rider->getLocalSRP().position;
    // Ten steps of 1/30 s, a third of a second of running.
    for (int i = 0; i < 10; ++i)
        world.predictHero(index, forward, 1.0f / 30.0f);
    const ePoint3 after = rider->getLocalSRP().position;
    EXPECT_LT(after.y, before.y - 10.0f) << "ran ahead";
    auto* pad = static_cast<ePadGadget*>(gadgetNamed("pad"));
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getLeftStick().y, 0.0f) << "the pad holds its own input again";

    eNetActorRecord record;
    world.captureActor(index, record);
    // The record adds the ground's velocity to the motion vector; equality here means the ground
    // adds nothing in y.
    EXPECT_FLOAT_EQ(record.velocity[1], rider->motionVector.y);
    // Rules out that the two values matched only because both were zero.
    EXPECT_LT(record.velocity[1], -1.0f);

    int fly = -1;
    for (int i = 0; i < rider->script()->stateCount(); ++i)
        if (rider->script()->state(i)->name() == "Fly")
            fly = i;
    ASSERT_GE(fly, 0);
    syncActorState(rider, fly);
    // The walking gadget still belongs to the rider, but the state's own gadget is found first.
    EXPECT_EQ(activeMovementGadget(*rider), gadgetNamed("free"));
    // With the inner gadget disabled, the search must not fall back to the walking one.
    static_cast<eBasePhysics*>(gadgetNamed("free"))->disabled = true;
    EXPECT_EQ(activeMovementGadget(*rider), nullptr) << "a disabled gadget steps nothing";
}

} // namespace
