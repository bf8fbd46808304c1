/*
 * Checks how the pad gadget turns raw stick and button readings into a shaped stick, a word of
 * state bits, script events and headings for movement. Most tests declare handlers, call start(),
 * write the shared record with hold() and stick(), and run one update with frame(), which returns
 * the events that update sent. Handlers must be declared before start(), because begin() derives
 * the set of heard buttons from them. Events come from changes between updates, so the order of
 * holds and frames matters. Switches and links shared between gadgets are put back before a test
 * ends.
 */
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "gadgets/hero/tests/pad_fixture.h"
#include "lang/boxes.h"
#include "script/runtime/actor/property.h"
#include "testing/fatal_capture.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

using PadGadget = PadFixture;

// Only 0.3, 0.5 and 0.6 fall in the first range, 0.7 and 1 in the second, and 0.05 in neither
// although the stick counts as active. The corner (0.85, 0.85) has raw length 1.202, which
// rescales to about 1.22 and is cut to 1.
TEST_F(PadGadget, TheLeftStickIsShapedByTheDeadZoneAndSortedIntoRanges) {
    struct Case {
        float x, y;
        float length;
        bool stick, range0, range1;
    };
    // With the default dead zone 0.1 a raw length r gives (r - 0.1) / 0.9.
    const Case cases[] = {
        {0.1f, 0.0f, 0.0f, false, false, false},   // at the zone: nothing
        {0.55f, 0.0f, 0.5f, true, true, false},    // rescaled
        {0.85f, 0.85f, 1.0f, true, false, true},   // a corner past 1 is clamped
        {0.145f, 0.0f, 0.05f, true, false, false}, // out of the zone, in no range
        {0.37f, 0.0f, 0.3f, true, true, false},
        {0.64f, 0.0f, 0.6f, true, true, false}, // the first range's bound still counts
        {0.73f, 0.0f, 0.7f, true, false, true},
    };
    start();
    for (const Case& c : cases) {
        stick(c.x, c.y);
        frame();
        EXPECT_NEAR(pad->leftLength, c.length, 1e-5f) << c.x << ", " << c.y;
        EXPECT_EQ(says("stick"), c.stick) << c.x;
        EXPECT_EQ(says("noStick"), !c.stick) << c.x;
        EXPECT_EQ((pad->padState & PadBits::NO_STICK) != 0, !c.stick) << c.x;
        EXPECT_EQ(says("stickLength0"), c.range0) << c.x;
        EXPECT_EQ(says("stickLength1"), c.range1) << c.x;
    }
}

TEST_F(PadGadget, StickDirectionsSetTheirBitsAndUpIsStoredNegative) {
    start();
    stick(0.0f, 0.8f);
    frame();
    EXPECT_TRUE(says("stickUp"));
    EXPECT_FALSE(says("stickDown"));
    EXPECT_LT(pad->getLeftStick().y, 0.0f);
    // Equality, not a bit test: a straight push must leave no left or right bit behind.
    EXPECT_EQ(pad->padState, PadBits::STICK | PadBits::STICK_UP);
    stick(-0.8f, -0.8f);
    frame();
    EXPECT_EQ(pad->padState, PadBits::STICK | PadBits::STICK_DOWN | PadBits::STICK_LEFT);
    // The raw diagonal is 1.13 long and is clamped to 1, which leaves about 0.707 in size on each
    // axis. That is why -0.5 and 0.8 bracket it, while the raw 0.8 would fail the strict
    // comparison with 0.8.
    EXPECT_TRUE(says("leftXLt", eRef<eFloat>(new eFloat(-0.5f)).get()));
    EXPECT_TRUE(says("absleftXLt", eRef<eFloat>(new eFloat(0.8f)).get()));
    EXPECT_TRUE(says("leftLengthGT", eRef<eFloat>(new eFloat(0.9f)).get()));
}

TEST_F(PadGadget, DeadZonesOfOneAndMoreAndNonFiniteReadingsNeverGiveANaNOrAFlippedStick) {
    struct Case {
        float deadZone, axis;
        float length;
    };
    // With a zone of 1 the divisor 1 - zone is zero, and above 1 it is negative. A reading of 1e30
    // is finite but its square overflows a float, and it must still give 1. A zone of -1 turns 0.6
    // into (0.6 + 1) / 2 = 0.8, yet a centred stick stays at 0 instead of the 0.5 the formula
    // would give.
    const Case cases[] = {
        {1.0f, 0.9f, 0.0f}, {1.0f, 1.0f, 0.0f},  {1.0f, -1.0f, 0.0f}, {1.5f, 1.0f, 0.0f},
        {0.1f, NaN, 0.0f},  {0.1f, INF, 0.0f},   {0.1f, 1e30f, 1.0f}, {NaN, 0.5f, 0.0f},
        {INF, 0.5f, 0.0f},  {-1.0f, 0.0f, 0.0f}, {-1.0f, 0.6f, 0.8f},
    };
    start();
    for (const Case& c : cases) {
        pad->deadZone = c.deadZone;
        stick(c.axis, 0.0f);
        frame();
        EXPECT_NEAR(pad->leftLength, c.length, 1e-6f) << c.axis << " in zone " << c.deadZone;
        EXPECT_TRUE(std::isfinite(pad->leftStick.x) && std::isfinite(pad->leftStick.y)) << c.axis;
        EXPECT_EQ((pad->padState & PadBits::NO_STICK) != 0, pad->leftLength <= 0.0f) << c.axis;
    }
    // A corner reading past the unit circle with a zone of 1 is full deflection.
    pad->deadZone = 1.0f;
    // The raw length is 1.202, so it lies past the zone even though 1 - zone leaves nothing to
    // divide by.
    stick(0.85f, 0.85f);
    frame();
    EXPECT_EQ(pad->leftLength, 1.0f);
    EXPECT_GT(pad->leftStick.x, 0.0f) << "no flipped sign";
}

TEST_F(PadGadget, HandlersDecideWhichButtonsAreHeardUpEdgesIncluded) {
    handle({"jumpUp", "L1", "R2", "stickRight"});
    start();
    // A handler for jumpUp alone makes the gadget listen to the jump button, so the press is sent
    // as well as the release. R2 adds no bit to the mask in spite of its handler.
    EXPECT_EQ(pad->handledButtons, 0x1000u | 0x40000000u | PadBits::STICK_RIGHT);
    hold(KF_JUMP);
    hold(KF_L1);
    hold(KF_CROSS);
    hold(KF_R2);
    hold(KF_L2);
    stick(0.8f, 0.0f);
    EXPECT_EQ(frame(), (Events{"jump", "L1"})) << "cross has no handler; R2, L2 and the stick never send";
    // Status queries do not depend on handlers: cross reads as held although its event was not
    // sent.
    EXPECT_TRUE(says("cross"));
    EXPECT_FALSE(says("R2"));
    EXPECT_FALSE(says("L2"));
    hold(KF_JUMP, false);
    EXPECT_EQ(frame(), (Events{"jumpUp"}));
    hold(KF_L1, false);
    hold(KF_JUMP);
    EXPECT_EQ(frame(), (Events{"jump", "L1Up"})) << "in bit order";
}

TEST_F(PadGadget, AHandlerNamingNoButtonStopsBegin) {
    handle({"cross", "wave"});
    // The actor is bound by hand because start() would call begin() outside the capture. The
    // gadget is named first, since the message quotes its name.
    actor = new EventActor;
    actor->setScript(script);
    pad = static_cast<ePadGadget*>(actor->gadget(padSlot));
    pad->setName(eString("pad"));
    EXPECT_EQ(fatalMessage([&] { pad->begin(actor, script); }), "unknown when 'pad.wave()'");
}

// When cross is the only button handled, and in few enough states, its events are sent only while
// one of those states is active. The test enters and leaves the state directly on the pad.
TEST_F(PadGadget, CrossOnlyScriptsHearCrossOnlyInTheirStates) {
    State* ready = addState("ready");
    State* idle = addState("idle");
    handle({"cross", "crossUp"}, ready);
    start();
    ASSERT_TRUE(pad->crossOnly);
    hold(KF_CROSS);
    EXPECT_EQ(frame(), Events{}) << "outside the cross states";
    hold(KF_CROSS, false);
    // The release needs an update of its own; otherwise the next hold would follow a held button
    // and be no new press.
    frame();
    pad->onStateEnter(ready);
    hold(KF_CROSS);
    EXPECT_EQ(frame(), Events{"cross"});
    pad->onStateLeave(ready);
    hold(KF_CROSS, false);
    // Leaving the state silences the release too, although crossUp has a handler there.
    EXPECT_EQ(frame(), Events{});
    (void)idle;
}

TEST_F(PadGadget, AFourthCrossHandlerOrAnotherButtonMakesCrossFlowEverywhere) {
    struct Case {
        std::initializer_list<const char*> names;
        int states;
    };
    const Case cases[] = {{{"cross"}, 4}, {{"cross", "circle"}, 1}};
    for (const Case& c : cases) {
        // Each case needs a fresh script and pad, so the fixture is torn down and rebuilt inside
        // the loop. On the first pass this undoes the framework's own SetUp, when pad is still
        // null.
        TearDown();
        SetUp();
        for (int i = 0; i < c.states; ++i)
            handle(c.names, addState(("s" + std::to_string(i)).c_str()));
        start();
        EXPECT_FALSE(pad->crossOnly);
        // The fourth state must not be stored: the list of cross states holds at most three even
        // when the limit is passed.
        EXPECT_LE(pad->crossStates.count(), 3);
        hold(KF_CROSS);
        EXPECT_EQ(frame(), Events{"cross"});
    }
}

TEST_F(PadGadget, BlockedInputReadsNoStickAndAHeldButtonPressesOnTheFirstFreeUpdate) {
    handle({"cross", "circle"});
    start();
    eMsg off("disableSteering");
    eMsg on("enableSteering");
    pad->handleMsg(&off);
    hold(KF_CROSS);
    stick(0.9f, 0.0f);
    EXPECT_EQ(frame(), Events{});
    EXPECT_EQ(pad->padState, PadBits::NO_STICK);
    // While input is blocked, the time spent in the dead zone reads as longer than even a huge
    // threshold, so scripts see a stick long at rest.
    EXPECT_TRUE(says("inDeadZoneTimeGT", eRef<eFloat>(new eFloat(1e9f)).get()));
    pad->handleMsg(&on);
    // The press made while blocked was not consumed, so it arrives now without the button being
    // released first.
    EXPECT_EQ(frame(), Events{"cross"});

    // This switch is shared by all pad gadgets, so it is set back below; left false, it would
    // block later tests.
    ePadGadget::globalEnable = false;
    hold(KF_CIRCLE);
    EXPECT_EQ(frame(), Events{}) << "the shared switch blocks too";
    EXPECT_EQ(pad->padState, PadBits::NO_STICK);
    ePadGadget::globalEnable = true;
    pad->subjectiveView = true;
    hold(KF_CIRCLE, false);
    EXPECT_EQ(frame(), Events{}) << "a subjective view outside a network game blocks too";
    hold(KF_CIRCLE);
    // Cross was already sent before the restart and has been held since. It is sent again because
    // restart() forgets the previous buttons as well as clearing the block.
    pad->restart();
    EXPECT_TRUE(ePadGadget::globalEnable);
    EXPECT_FALSE(pad->subjectiveView);
    EXPECT_EQ(frame(), (Events{"cross", "circle"})) << "a restart sees held buttons as new";
}

TEST_F(PadGadget, ResetJumpResendsCrossAndLatchesUntilRelease) {
    handle({"cross", "crossUp", "circle"});
    start();
    hold(KF_CROSS);
    EXPECT_EQ(frame(), Events{"cross"});
    Property reset(StringPool::add(eString("resetJump")));
    reset.setBool(true);
    ePropChangedMsg changed("resetJump", &reset, actor);
    EXPECT_EQ(pad->handleMsg(&changed), 1);
    EXPECT_TRUE(says("jumpContinous"));
    // The button has not been released, yet the reset makes one update treat it as newly pressed.
    // The following update sends nothing, while the latch holds until the release clears it.
    EXPECT_EQ(frame(), Events{"cross"});
    EXPECT_TRUE(says("jumpContinous"));
    EXPECT_EQ(frame(), Events{});
    hold(KF_CROSS, false);
    EXPECT_EQ(frame(), Events{"crossUp"});
    EXPECT_FALSE(says("jumpContinous"));

    Property keep(StringPool::add(eString("resetJump")));
    keep.setBool(false);
    ePropChangedMsg unchanged("resetJump", &keep, actor);
    pad->handleMsg(&unchanged);
    EXPECT_FALSE(says("jumpContinous")) << "false consumes nothing";
}

TEST_F(PadGadget, RemappedArrowsSendTheActionEvents) {
    handle({"stickRight", "stickUp"});
    start();
    pad->remapActionKeysToArrows = true;
    stick(0.9f, 0.0f);
    // Cross has no handler here; the handled stick direction stands in for it, right for cross and
    // up for circle.
    EXPECT_EQ(frame(), Events{"cross"});
    stick(0.0f, 0.0f);
    EXPECT_EQ(frame(), Events{"crossUp"});
    stick(0.0f, 0.9f);
    EXPECT_EQ(frame(), Events{"circle"});
    pad->remapActionKeysToArrows = false;
    stick(0.9f, 0.0f);
    // The stick moves from up to right with the remap off, and not even circleUp is sent for the
    // direction it left.
    EXPECT_EQ(frame(), Events{}) << "stick events themselves are never sent";
}

class FarPlayer : public ePadPlayerLink {
public:
    int playerSlot(const Actor*) override { return slot; }
    int slot = 8;
};

// An out-of-range slot yields a state word of 0, unlike blocked input, which sets NO_STICK. Those
// updates also leave the held cross unseen, so the first valid slot reports it as a new press.
TEST_F(PadGadget, APlayerSlotPastTheTableReadsNoInput) {
    handle({"cross", "circle"});
    start();
    FarPlayer far;
    setPadPlayerLink(&far);
    hold(KF_CROSS);
    stick(0.9f, 0.0f);
    for (int slot : {8, 10, 1000}) {
        far.slot = slot;
        EXPECT_EQ(frame(), Events{}) << slot;
        EXPECT_EQ(pad->padState, 0u) << slot;
        EXPECT_EQ(pad->leftLength, 0.0f) << slot;
    }
    far.slot = 1;
    EXPECT_EQ(frame(), Events{"cross"}) << "a slot inside the table reads";
    // The link points to a local object, and TearDown still ends the pad after that object is
    // gone, so it is cleared here.
    setPadPlayerLink(nullptr);
}

class ServingHost : public ePadPlayerLink {
public:
    int playerSlot(const Actor*) override { return 1; }
    bool isServedNetHero(const Actor*) override { return served; }
    bool served = true;
};

// The pad layer's queries read the merged record of the local players; a hero that a peer plays
// on this host reads the record of its slot (slot + 1), where the peer's input arrives.
TEST_F(PadGadget, APeersHeroOnTheHostReadsItsSlotsRecord) {
    handle({"cross", "circle"});
    start();
    ServingHost host;
    setPadPlayerLink(&host);
    stick(0.9f, 0.0f);
    hold(KF_CIRCLE);
    // Slot 1 maps to record 2. The two records hold different buttons and different stick axes, so
    // a mix of them would show in the events or in leftStick.x.
    PadState& peer = getPad(2)->current;
    peer.leftY = 0.9f;
    peer.buttons[KF_CROSS] = 1;
    EXPECT_EQ(frame(), Events{"cross"});
    EXPECT_GT(std::fabs(pad->leftStick.y), 0.5f);
    EXPECT_EQ(pad->leftStick.x, 0.0f);
    host.served = false;
    // Switching records in the middle of a hold is seen as ordinary changes: cross is absent from
    // the merged record and gives a release, circle is present and gives a press.
    EXPECT_EQ(frame(), (Events{"crossUp", "circle"})) << "the local players' merged record";
    EXPECT_GT(std::fabs(pad->leftStick.x), 0.5f);
    setPadPlayerLink(nullptr);
}

TEST_F(PadGadget, TheStickHeadingIsRelativeToTheCamera) {
    struct Case {
        float cameraDegrees, x, y;
    };
    const Case cases[] = {{0, 0, -1},       {0, 1, 0},           {0, -1, 0},  {90, 0, -1},
                          {90, 0.6f, 0.8f}, {-135, -0.3f, 0.4f}, {170, 1, 0}, {45, 0, 1}};
    start();
    for (const Case& c : cases) {
        float camera = c.cameraDegrees * 3.1415927f / 180.0f;
        pad->setCameraHeading(camera);
        pad->setLeftStick(c.x, c.y);
        EXPECT_NEAR(pad->cameraHeading(), camera, 1e-5f);
        // The heading looks where the stick points: the camera's heading turned by the stick's
        // angle from forward.
        ePoint3 look = pad->stickHeading().rotate(ePoint3(0, -1, 0));
        // Forward is -y, so the stick's angle is atan2(x, -y). For a camera at 90 degrees and the
        // stick at (0.6, 0.8), that is 143.13, the sum is 233.13, and the look vector is (0.8,
        // 0.6). Comparing vectors rather than angles avoids trouble where a sum such as 170 + 90
        // passes 180.
        float want = camera + std::atan2(c.x, -c.y);
        EXPECT_NEAR(look.x, -std::sin(want), 1e-3f) << c.cameraDegrees << " " << c.x << "," << c.y;
        EXPECT_NEAR(look.y, -std::cos(want), 1e-3f) << c.cameraDegrees << " " << c.x << "," << c.y;
    }
    // A camera looking straight down takes its heading from its up vector.
    pad->cameraDirection = ePoint3(0, 0, -1);
    pad->cameraUp = ePoint3(1, 0, 0);
    // A heading h looks along (-sin h, -cos h), so -90 degrees looks along +x, the way the up
    // vector points.
    EXPECT_NEAR(pad->cameraHeading(), -3.1415927f / 2, 1e-5f);
}

TEST_F(PadGadget, TheSmoothedHeadingFollowsAHeldStickOverSixFrames) {
    start();
    pad->setCameraHeading(0.0f);
    pad->setLeftStick(1.0f, 0.0f);
    eQuat first = pad->getSmoothedStickHeading();
    for (int i = 0; i < 5; ++i)
        pad->getSmoothedStickHeading();
    ePoint3 look = pad->getSmoothedStickHeading().rotate(ePoint3(0, -1, 0));
    EXPECT_NEAR(look.x, -1.0f, 1e-3f);
    EXPECT_NEAR(first.rotate(ePoint3(0, -1, 0)).x, -1.0f, 1e-3f) << "one sample points the same way";
    // Seven calls have been made by now, enough to overwrite all the samples that were there
    // before the stick was held.
    for (const ePoint3& h : pad->headingHistory)
        EXPECT_EQ(h.x, 1.0f);
}

TEST_F(PadGadget, TheReplicaRecordCarriesTheWordAndTheFlag) {
    start();
    pad->padState = 0x8001;
    pad->reverseXStick = true;
    std::uint8_t record[8] = {};
    // Five bytes: the state word in four, lowest byte first, so 0x8001 starts 01 80, then one byte
    // for the flag.
    ASSERT_EQ(pad->writeReplica(record), 5);
    EXPECT_EQ(record[0], 0x01);
    EXPECT_EQ(record[1], 0x80);
    EXPECT_EQ(record[4], 1);

    eRef<ePadGadget> other(new ePadGadget);
    other->previousState = 0x42;
    other->readReplica(record, 5);
    EXPECT_EQ(other->padState, 0x8001u);
    EXPECT_TRUE(other->reverseXStick);
    EXPECT_EQ(other->previousState, 0x42u) << "only the word and the flag";

    std::ostringstream dump;
    other->dumpReplica(dump, record, 5);
    EXPECT_EQ(dump.str(), "pad.padState      = 8001\npad.reverseXStick = T\n");

    // Records of other lengths or with another flag byte change nothing.
    std::uint8_t bad[6] = {0xFF, 0xFF, 0, 0, 2, 0};
    for (int size : {0, 4, 6})
        other->readReplica(bad, size);
    // The length is right this time, so only the flag byte of 2 can cause the refusal. Had the
    // record been taken, the word would read 0xFFFF.
    other->readReplica(bad, 5);
    EXPECT_EQ(other->padState, 0x8001u);
}

TEST_F(PadGadget, TheHistoryDropsAndCountsAFrameWhosePadRecordIsHostile) {
    start();
    const float bounds[6] = {-50, -50, -50, 50, 50, 50};
    new eALBox(actor, bounds);
    eRef<eHistory> sender(new eHistory);
    eRef<eHistory> receiver(new eHistory);
    sender->begin(actor, nullptr);
    receiver->begin(actor, nullptr);
    eRef<ePadGadget> peerPad(new ePadGadget);
    sender->addReplicaClient(pad);
    receiver->addReplicaClient(peerPad.get());
    pad->padState = 0x10002;
    std::uint8_t record[eHistory::REPLICA_CAPACITY];
    int size = sender->writeReplica(record);
    receiver->readReplica(record, size);
    EXPECT_EQ(peerPad->padState, 0x10002u);

    eHistory::resetDroppedReplicas();
    // The pad's part closes the frame: one length byte followed by its five bytes.
    const int lengthAt = size - 6;
    struct Case {
        int at;
        std::uint8_t value;
        int size;
    };
    // A flag byte of 2, then a client length of 4 and of 6 with the record cut or grown to match.
    const Case cases[] = {{size - 1, 2, size}, {lengthAt, 4, size - 1}, {lengthAt, 6, size + 1}};
    for (const Case& c : cases) {
        std::uint8_t hostile[eHistory::REPLICA_CAPACITY + 1] = {};
        std::copy(record, record + size, hostile);
        // Changes the low byte of the pad word, so a frame applied by mistake would show as
        // 0x10055 instead of 0x10002.
        hostile[lengthAt + 1] = 0x55;
        hostile[c.at] = c.value;
        receiver->readReplica(hostile, c.size);
        EXPECT_EQ(peerPad->padState, 0x10002u);
    }
    // The counter is shared by all histories, hence the resets before and after; one drop is
    // expected for each case.
    EXPECT_EQ(eHistory::droppedReplicas(), 3);
    eHistory::resetDroppedReplicas();
    sender->end(actor, nullptr);
    receiver->end(actor, nullptr);
}

TEST_F(PadGadget, NativeSettersFeedTheMovementReads) {
    start();
    pad->setLeftStick(0.6f, -0.8f);
    EXPECT_TRUE(pad->isStickActive());
    EXPECT_FLOAT_EQ(pad->stickMagnitude(), 1.0f);
    // The setter stores the values as given, with up already negative, so no update is needed
    // before these reads. The angle from forward is about 36.9 degrees to the right.
    EXPECT_FLOAT_EQ(pad->stickAngle(), std::atan2(0.6f, 0.8f));
    eRefMsg rate(eString("setMovementRate"), eRef<eFloat>(new eFloat(0.25f)).get());
    EXPECT_EQ(pad->handleMsg(&rate), 1);
    EXPECT_EQ(pad->driveAmount(), 0.25f);
    EXPECT_EQ(pad->stickThreshold(), pad->getDeadZone());
    hold(KF_SELECT);
    hold(KF_SKIP);
    frame();
    EXPECT_TRUE(says("select"));
    EXPECT_TRUE(pad->isButtonDown(KF_SKIP));
    EXPECT_FALSE(pad->isButtonDown(KF_CROSS));
    EXPECT_FALSE(pad->isButtonDown(40)) << "past the buttons with a bit";
}

// No update runs between the steps, so the query reads the record itself. Each source is cleared
// before the next is tried. The pointer has no dead zone, and R2 counts here although it never
// sends an event.
TEST_F(PadGadget, AnyActivityIsAButtonAStickPastTheZoneOrAMovedPointer) {
    start();
    EXPECT_FALSE(pad->hasAnyActivity());
    stick(0.05f, 0.0f);
    EXPECT_FALSE(pad->hasAnyActivity());
    stick(0.2f, 0.0f);
    EXPECT_TRUE(pad->hasAnyActivity());
    stick(0.0f, 0.0f);
    record().pointerX = 0.01f;
    EXPECT_TRUE(pad->hasAnyActivity());
    record().pointerX = 0.0f;
    hold(KF_R2);
    EXPECT_TRUE(pad->hasAnyActivity());
}

} // namespace
