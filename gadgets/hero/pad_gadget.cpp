/*
 * Turns one player's pad input into a state word and script events. When a state begins, the pad
 * scans its handlers into a mask of wanted buttons. Each update then picks the pad record, copies
 * the camera, shapes the sticks, builds a new word and pushes it over the old one. The difference
 * between the two words, cut down to the mask, is what gets sent to the owner. The heading methods
 * combine the camera and stick left by the last update, and the replica methods carry the word and
 * the reverse flag as bytes.
 */
#include "gadgets/hero/pad_gadget.h"

#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "lang/math/geometry.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/string_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Entry i names the bit SELECT << i, so entry 7, "cross", is 0x100 << 7 = 0x8000. sendEdges
// indexes by this rule, so the order must stay in step with the bits and with its release names.
const char* const PAD_BIT_NAMES[24] = {
    "select", "accept", "cancel", "speed",  "jump",   "brake",  "notes", "cross",
    "circle", "quad",   "tri",    "start",  "skip",   "dup",    "dleft", "dright",
    "ddown",  "debug1", "debug2", "debug3", "debug4", "debug5", "L1",    "R1",
};

bool ePadGadget::globalEnable = true;
float ePadGadget::statsStickX = 0.0f;
float ePadGadget::statsStickY = 0.0f;

namespace {

// 65536 units make a full turn, so 90 degrees becomes 16384. The cast in rotationAboutZDegrees
// drops the fraction toward zero.
constexpr float DEGREES_TO_ANGLE16 = 182.04445f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
// The input layer's numbers of the buttons that set bits 6 to 8.
constexpr int INPUT_BUTTON_23 = 23;
constexpr int INPUT_BUTTON_24 = 24;
constexpr int INPUT_SELECT = 26;
// Players of the game's table; the pad records behind record 0 are one more each.
constexpr int MAX_PLAYER_SLOTS = 8;

eQuat rotationAboutZDegrees(float degrees) {
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(degrees * DEGREES_TO_ANGLE16));
}

// An axis reads -1..1; anything else from a device or a peer is bounded, and what is not a number
// reads as centred.
float boundedAxis(float value) {
    // The finite test comes before the clamp because a clamp lets NaN through. It also makes an
    // infinite axis read 0 rather than 1.
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// (x, -y, 0) of the axes, scaled to its shaped length; returns that length.
float shapeStick(float x, float y, float deadZone, ePoint3& stick) {
    // Negating y makes a stick pushed up point to negative y, which the direction bits and
    // headings depend on. With a dead zone of 0.1, a full diagonal (1, 1) has length 1.414, is
    // shaped to 1, and leaves stick at about (0.707, -0.707).
    stick = ePoint3(boundedAxis(x), -boundedAxis(y), 0.0f);
    float length = stick.normalizeGetLength();
    float shaped = shapeStickLength(length, deadZone);
    stick = stick * shaped;
    return shaped;
}

// The first name of the finder's list contained in the handler's name wins.
struct NamedBit {
    const char* name;
    std::uint32_t bit;
};
// Matching is by substring, so "crossUp" finds "cross" and a release handler asks for the same bit
// as a press handler. R2 and L2 carry no bit: they count as known names and raise no error, but
// add nothing to the mask.
constexpr NamedBit FINDER_NAMES[] = {
    {"select", 0x100},
    {"stickLeft", 0x4},
    {"stickRight", 0x8},
    {"stickUp", 0x10},
    {"stickDown", 0x20},
    {"accept", 0x200},
    {"cancel", 0x400},
    {"speed", 0x800},
    {"jump", 0x1000},
    {"brake", 0x2000},
    {"notes", 0x4000},
    {"cross", 0x8000},
    {"circle", 0x10000},
    {"quad", 0x20000},
    {"tri", 0x40000},
    {"start", 0x80000},
    {"skip", 0x100000},
    {"dup", 0x200000},
    {"dleft", 0x400000},
    {"dright", 0x800000},
    {"ddown", 0x1000000},
    {"debug1", 0x2000000},
    {"debug2", 0x4000000},
    {"debug3", 0x8000000},
    {"debug4", 0x10000000},
    {"debug5", 0x20000000},
    {"L1", 0x40000000},
    {"R1", 0x80000000},
    {"R2", 0},
    {"L2", 0},
};

constexpr eErrorSite UNKNOWN_WHEN{"padgadget", 190};

} // namespace

float shapeStickLength(float length, float deadZone) {
    float shaped = applyDeadZone(length, deadZone);
    return std::clamp(shaped, 0.0f, 1.0f);
}

ePadGadget::ePadGadget() = default;

ePadGadget::~ePadGadget() = default;

// ---- begin, end and the finder

bool ePadButtonFinder::bitOfName(const char* name, std::uint32_t& bit) {
    for (const NamedBit& entry : FINDER_NAMES) {
        if (std::strstr(name, entry.name)) {
            bit = entry.bit;
            return true;
        }
    }
    return false;
}

// Runs for each state the traversal reaches, adding to the same mask and count, so a finder serves
// one scan only.
void ePadButtonFinder::visit(State* state) {
    _state = state;
    Actor* actor = _pad->owner();
    int padIndex = Actor::indexOfGadget(actor, _pad);
    for (int i = 0; i < state->whenCount(); ++i) {
        When* when = state->when(i);
        // Clauses of the owner's other gadgets are skipped by source index, since their event
        // names say nothing about this pad.
        if (!when || !when->isKindOf(&WhenGadget::typeInfo) || when->sourceIndex() != padIndex)
            continue;
        const char* name = StringPool::at(when->nameIndex()).c_str();
        std::uint32_t bit = 0;
        if (!bitOfName(name, bit))
            eErrorfAt(UNKNOWN_WHEN, "unknown when '%s.%s()'", _pad->name().c_str(), name);
        _mask |= bit;
        if (std::strstr(name, "cross")) {
            // The count goes on past three although the states are no longer stored; begin needs
            // the true total to tell whether the stored list is complete. "cross" and "crossUp" in
            // one state count as two.
            ++_crossCount;
            if (_crossCount <= 3)
                _crossStates->push(_state);
        }
    }
}

namespace {

// begin registers this handler with the pad itself as listener, which is what makes the downcast
// valid. The flag takes effect through isInputBlocked.
int beginSubjectiveView(eObject* gadget, eMsg*) {
    static_cast<ePadGadget*>(gadget)->subjectiveView = true;
    return -1;
}

int endSubjectiveView(eObject* gadget, eMsg*) {
    static_cast<ePadGadget*>(gadget)->subjectiveView = false;
    return -1;
}

} // namespace

Actor* ePadGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The actor keeps its listeners for good: once is enough however often the state is entered.
    if (owner && owner != _listenedTo) {
        _listenedTo = owner;
        owner->addListener(this, &beginSubjectiveView, "beginSubjectiveView", nullptr);
        owner->addListener(this, &endSubjectiveView, "endSubjectiveView", nullptr);
    }
    deadZoneTime = 0.0f;
    crossOnly = false;
    // The finder appends to this array, so states from an earlier begin must be cleared before the
    // traversal.
    crossStates.clear();
    ePadButtonFinder finder(this, &crossStates);
    if (state)
        state->traverse(finder);
    handledButtons = finder.mask();
    eScene* scene = eScene::current();
    uiGadget = scene ? findNode(scene, eString("UserInterfaceGadget")) : nullptr;
    // The mask must be exactly CROSS: one "jump" handler makes it 0x9000 and lifts the
    // restriction. With four cross handlers the stored states would be incomplete, so cross is
    // then sent in every state.
    crossOnly = finder.crossCount() <= 3 && handledButtons == PadBits::CROSS;
    inCrossState = false;
    updatePlayerSlot();
    return result;
}

void ePadGadget::end(Actor* owner, State* state) {
    // The scene may go before the next begin finds its node again.
    uiGadget = nullptr;
    Gadget::end(owner, state);
}

void ePadGadget::onStateEnter(State* entered) {
    if (crossStates.find(entered) >= 0)
        inCrossState = true;
}

// In a change between two cross states, the leave has to arrive before the enter; the other way
// round the flag would end up false inside a cross state.
void ePadGadget::onStateLeave(State* left) {
    if (crossStates.find(left) >= 0)
        inCrossState = false;
}

void ePadGadget::restart() {
    Gadget::restart();
    deadZoneTime = 0.0f;
    // With both words empty, a button still held after the restart counts as newly pressed at the
    // next update.
    previousState = padState = 0;
    movementRate = 1.0f;
    latchedBits = 0;
    subjectiveView = steeringDisabled = reverseXStick = false;
    cameraPosition = cameraUp = cameraDirection = ePoint3(0.0f, 0.0f, 0.0f);
    leftStick = rightStick = ePoint3(0.0f, 0.0f, 0.0f);
    leftLength = 0.0f;
    for (ePoint3& h : headingHistory)
        h = ePoint3(0.0f, 0.0f, 0.0f);
    globalEnable = true;
}

// ---- the frame

void ePadGadget::updatePlayerSlot() {
    playerSlot = padPlayerLink().playerSlot(owner());
}

bool ePadGadget::isInputBlocked() const noexcept {
    // Subjective view blocks input only outside a net game; the other two switches block it in
    // both.
    bool netGame = mpGame().netIndex() >= 0;
    return steeringDisabled || (subjectiveView && !netGame) || !globalEnable;
}

void ePadGadget::copyCamera() {
    // A pad without a slot looks through observer 0. The application's observer stands in only for
    // slot 0 or no slot, and when none is found the camera copied last stays in use.
    eObserver* observer = mpGame().observer(playerSlot < 0 ? 0 : playerSlot);
    if (!observer && playerSlot <= 0 && theApplication)
        observer = theApplication->getObserver();
    if (!observer)
        return;
    cameraPosition = observer->getPosition();
    cameraUp = observer->getUp();
    cameraDirection = observer->getForward();
}

void ePadGadget::update(eAnimate*) {
    updatePlayerSlot();
    bool netGame = mpGame().netIndex() >= 0;
    bool netClient = netGame && !mpGame().isHost();
    if (netClient && playerSlot < 0)
        return;
    // A slot past the player table or the pad records reads no input either.
    if (playerSlot >= MAX_PLAYER_SLOTS || playerSlot + 1 >= PAD_RECORD_COUNT)
        return;
    _localHero = padPlayerLink().isLocalNetHero(owner());
    // Without a slot this selects record 0. The exits above come before this call; a return added
    // below it would skip the selectPad(0) at the end and leave this record selected.
    selectPad(_localHero ? 1 : playerSlot + 1);
    // The pad layer's queries read the local players' merged record; a peer's hero on this host
    // reads the record of its slot, where the peer's input arrives.
    const ePadDevice* served =
        playerSlot >= 0 && padPlayerLink().isServedNetHero(owner()) ? getPad(playerSlot + 1) : nullptr;
    auto down = [served](int button) {
        return served ? served->isButtonDown(button) : isPadButtonDown(button);
    };
    copyCamera();
    bool blocked = isInputBlocked();

    std::uint32_t word = 0;
    if (down(INPUT_BUTTON_23))
        word |= PadBits::BUTTON_23;
    if (down(INPUT_BUTTON_24))
        word |= PadBits::BUTTON_24;
    if (down(INPUT_SELECT))
        word |= PadBits::SELECT;
    // Button 6 sets 0x200 << 6 = 0x8000, which is CROSS, and button 22 sets the top bit.
    for (int n = 0; n < PadBits::BUTTON_COUNT; ++n)
        if (down(n))
            word |= PadBits::FIRST_BUTTON << n;

    float x = served ? served->getLeftX() : getPadLeftX();
    float y = served ? served->getLeftY() : getPadLeftY();
    // Both axes are turned round, not x alone, and before shaping, so the heading and the
    // direction bits follow.
    if (reverseXStick) {
        x = -x;
        y = -y;
    }
    acceleration = getPadAcceleration();
    nunchukAcceleration = getPadNunchukAcceleration();
    ePoint2 at = getPadPointer();
    pointer[0] = at.x;
    pointer[1] = at.y;
    leftLength = shapeStick(x, y, deadZone, leftStick);
    if (leftLength > 0.0f && (_localHero || (mpGame().playerCount() <= 1 && !netGame)))
        notifyPadActivity();
    if (served)
        shapeStick(served->getRightX(), served->getRightY(), deadZone, rightStick);
    else
        shapeStick(getPadRightX(), getPadRightY(), deadZone, rightStick);

    if (leftLength > 0.0f) {
        deadZoneTime = 0.0f;
    } else {
        leftStick = ePoint3(0.0f, 0.0f, 0.0f);
        leftLength = 0.0f;
        eScene* scene = eScene::current();
        // Adds up the time the stick has been centred. This happens before the blocked test, so a
        // stick held over while input is blocked still keeps the timer at 0.
        deadZoneTime += scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
    }
    // Blocking empties the word instead of skipping the push. If jump is held throughout, its
    // release goes unsent while blocked, and the first update after unblocking sees a fresh press
    // and sends "jump" again.
    if (blocked) {
        leftLength = 0.0f;
        leftStick = rightStick = ePoint3(0.0f, 0.0f, 0.0f);
        word = 0;
    }
    statsStickX = leftStick.x;
    statsStickY = -leftStick.y;

    if (leftLength <= 0.0f) {
        word |= PadBits::NO_STICK;
    } else if (!blocked) {
        // A diagonal sets two direction bits: up and right together give 0x2 | 0x10 | 0x8 = 0x1a.
        word |= PadBits::STICK;
        if (leftStick.y > 0.0f)
            word |= PadBits::STICK_DOWN;
        if (leftStick.y < 0.0f)
            word |= PadBits::STICK_UP;
        if (leftStick.x < 0.0f)
            word |= PadBits::STICK_LEFT;
        if (leftStick.x > 0.0f)
            word |= PadBits::STICK_RIGHT;
    }
    // Pushed even when nothing may be sent, so an edge that falls in a silent frame is dropped.
    // Cross pressed outside a cross state and held on entering one sends no press there.
    pushState(word);

    // On a net client only the local hero's pad sends events.
    bool maySend = !blocked && (!crossOnly || inCrossState) && !(netClient && !_localHero);
    if (maySend)
        sendEdges();
    selectPad(0);
}

void ePadGadget::pushState(std::uint32_t word) noexcept {
    if (!(word & PadBits::CROSS))
        latchedBits &= ~PadBits::CROSS;
    if (!(word & PadBits::CIRCLE))
        latchedBits &= ~PadBits::CIRCLE;
    previousState = padState;
    padState = word;
}

void ePadGadget::sendEdges() {
    Actor* actor = owner();
    if (!actor)
        return;
    // An edge is a bit set in one word and clear in the other: 0x1 followed by 0x8002 gives
    // pressed 0x8000 when only cross is handled. No bit can be in both results.
    std::uint32_t pressed = padState & ~previousState & handledButtons;
    std::uint32_t released = previousState & ~padState & handledButtons;
    if (!(pressed | released))
        return;
    // Sends may re-enter this gadget (a handler setting resetJump): the edges were taken first.
    if (remapActionKeysToArrows) {
        struct Remap {
            std::uint32_t bit;
            const char* press;
            const char* release;
        };
        static constexpr Remap REMAPS[] = {{PadBits::STICK_RIGHT, "cross", "crossUp"},
                                           {PadBits::STICK_UP, "circle", "circleUp"},
                                           {PadBits::STICK_LEFT, "tri", "triUp"},
                                           {PadBits::STICK_DOWN, "quad", "quadUp"}};
        for (const Remap& r : REMAPS) {
            if (pressed & r.bit)
                sendMsg(actor, r.press);
            else if (released & r.bit)
                sendMsg(actor, r.release);
        }
    }
    // Must match PAD_BIT_NAMES entry for entry, because the loop below uses one index for both.
    static const char* const RELEASE_NAMES[24] = {
        "selectUp", "acceptUp", "cancelUp", "speedUp",  "jumpUp",   "brakeUp",  "notesUp", "crossUp",
        "circleUp", "quadUp",   "triUp",    "startUp",  "skipUp",   "dupUp",    "dleftUp", "drightUp",
        "ddownUp",  "debug1Up", "debug2Up", "debug3Up", "debug4Up", "debug5Up", "L1Up",    "R1Up",
    };
    for (int i = 0; i < 24; ++i) {
        std::uint32_t bit = PadBits::SELECT << i;
        if (pressed & bit)
            sendMsg(actor, PAD_BIT_NAMES[i]);
        else if (released & bit)
            sendMsg(actor, RELEASE_NAMES[i]);
    }
}

// ---- headings

ePoint3 ePadGadget::cameraLook() const {
    ePoint3 direction(cameraDirection.x, cameraDirection.y, 0.0f);
    ePoint3 up(cameraUp.x, cameraUp.y, 0.0f);
    float directionLength = direction.normalizeGetLength();
    float upLength = up.normalizeGetLength();
    // Before any camera was copied the view is the default one, along -y.
    if (directionLength == 0.0f && upLength == 0.0f)
        return ePoint3(0.0f, -1.0f, 0.0f);
    // Flattening leaves little of a direction that points steeply down, so the longer of the two
    // vectors gives the steadier heading. Equal lengths go to the direction.
    return directionLength < upLength ? up : direction;
}

eQuat ePadGadget::getCameraYaw() const {
    ePoint3 look = cameraLook();
    return rotationAboutZDegrees(std::atan2(look.y, look.x) * RADIANS_TO_DEGREES);
}

eQuat ePadGadget::getStickHeading(float x, float y, float) const {
    eQuat c = getCameraYaw();
    ePoint3 f = c.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    f.z = 0.0f;
    f.normalize();
    ePoint3 s(x, -y, 0.0f);
    s.normalize();
    // Rounding can push the product of two unit vectors past 1, where acos has no answer.
    float a = std::acos(std::clamp(f.dot(s), -1.0f, 1.0f)) * RADIANS_TO_DEGREES;
    // acos covers only 0 to 180 degrees and cannot tell the two sides of f apart. The sign of x in
    // the camera's frame decides, turning 90 into 270 on the negative side.
    if (c.inverse().rotate(s).x < 0.0f)
        a = 360.0f - a;
    return rotationAboutZDegrees(a - 90.0f);
}

eQuat ePadGadget::getSmoothedStickHeading() {
    ePoint3 v = leftStick;
    // The weights add up to 1 and the current stick counts once, as the sum is taken before the
    // shift. After a steady push is released, the old direction lasts five more calls, with 0.7 of
    // it left in the first.
    ePoint3 sum = v * 0.3f + headingHistory[0] * 0.2f + headingHistory[1] * 0.15f +
                  headingHistory[2] * 0.15f + headingHistory[3] * 0.1f + headingHistory[4] * 0.1f;
    // Runs from the oldest entry down, so no value is overwritten before it has been copied.
    for (int i = 4; i > 0; --i)
        headingHistory[i] = headingHistory[i - 1];
    headingHistory[0] = v;
    eQuat q = getStickHeading(sum.x, sum.y, sum.z);
    q.normalize();
    ePoint3 w = q.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    float angle = std::fmod(std::atan2(-w.x, -w.y) * RADIANS_TO_DEGREES, 360.0f);
    return rotationAboutZDegrees(angle);
}

int ePadGadget::getStickZone() const noexcept {
    // With the default ranges, 0.5 is zone 1, 0.8 is zone 2 and 0.05 is zone 0, although
    // isStickActive is true for it. The small margin keeps a length rounded just above the limit
    // in zone 1.
    if (deadZone < leftLength && leftLength <= firstRangeZone + 0.00001f)
        return 1;
    if (firstRangeZone < leftLength && leftLength <= 1.00001f)
        return 2;
    return 0;
}

// Applies no dead zone, and limits only the length: (3, 4) is stored as given while leftLength
// becomes 1. The next update that reads the pad replaces both.
void ePadGadget::setLeftStick(float x, float y) noexcept {
    leftStick = ePoint3(x, y, 0.0f);
    float length = leftStick.length();
    leftLength = std::isfinite(length) ? std::clamp(length, 0.0f, 1.0f) : 0.0f;
}

// cameraHeading undoes this, returning the angle wrapped to -pi..pi. The up vector is vertical so
// that it flattens to nothing and cameraLook picks the direction.
void ePadGadget::setCameraHeading(float radians) noexcept {
    cameraDirection = ePoint3(-std::sin(radians), -std::cos(radians), 0.0f);
    cameraUp = ePoint3(0.0f, 0.0f, 1.0f);
}

float ePadGadget::cameraHeading() const noexcept {
    ePoint3 look = cameraLook();
    // Negated zeros would make atan2 return -pi, not 0.
    if (look.x == 0.0f && look.y == 0.0f)
        return 0.0f;
    return std::atan2(-look.x, -look.y);
}

float ePadGadget::stickAngle() const {
    return std::atan2(leftStick.x, -leftStick.y);
}

// ---- replica

int ePadGadget::writeReplica(std::uint8_t* buffer) {
    // The word fills bytes 0 to 3 and the flag byte 4, so the buffer needs room for REPLICA_SIZE
    // bytes.
    putReplicaU32(buffer, padState);
    buffer[4] = reverseXStick ? 1 : 0;
    return REPLICA_SIZE;
}

// Null means the record is well formed. The size is tested before byte 4 is read, and the bits of
// the word are not checked.
const char* ePadGadget::replicaFault(const std::uint8_t* buffer, int size) const {
    if (!buffer || size != REPLICA_SIZE)
        return "pad record is not 5 bytes";
    if (buffer[4] > 1)
        return "pad flag byte is neither 0 nor 1";
    return nullptr;
}

// A malformed record changes nothing. A good one replaces padState but not previousState, and
// sends no events itself.
void ePadGadget::readReplica(const std::uint8_t* buffer, int size) {
    if (replicaFault(buffer, size))
        return;
    padState = getReplicaU32(buffer);
    reverseXStick = buffer[4] != 0;
}

// Prints what the buffer holds, not the gadget's own fields, and checks it first because the reads
// below need all five bytes.
void ePadGadget::dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) {
    if (const char* fault = replicaFault(buffer, size)) {
        stream << "pad: malformed replica (" << fault << ")\n";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "pad.padState      = %x\n", unsigned(getReplicaU32(buffer)));
    stream << text << "pad.reverseXStick = " << (buffer[4] ? 'T' : 'F') << "\n";
}
