// ePadGadget: the input gadget of an actor. Once a frame it reads the pad of the actor's player,
// shapes both sticks with its dead zone, folds the buttons and the stick directions into the pad
// state word and sends the owner one event per button edge, for exactly the buttons its script
// has handlers for (found by ePadButtonFinder at begin). The hero and horse movement, the access
// control and the look-at controllers read it natively; in a network game its word travels in
// the hero's motion history as a 5-byte replica record. Crossing-only scripts (at most three
// "cross" handlers, no other button) hear cross only in those states. Main thread only.
#pragma once

#include "gadgets/hero/replication.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/state.h"

#include <cstdint>

class eNode;
class Property;

// Bits of the pad state word.
namespace PadBits {
constexpr std::uint32_t NO_STICK = 0x1;
constexpr std::uint32_t STICK = 0x2;
constexpr std::uint32_t STICK_LEFT = 0x4;
constexpr std::uint32_t STICK_RIGHT = 0x8;
constexpr std::uint32_t STICK_UP = 0x10;
constexpr std::uint32_t STICK_DOWN = 0x20;
constexpr std::uint32_t BUTTON_24 = 0x40;
constexpr std::uint32_t BUTTON_23 = 0x80;
constexpr std::uint32_t SELECT = 0x100;
// Input button n (0 to 22) sets FIRST_BUTTON << n.
constexpr std::uint32_t FIRST_BUTTON = 0x200;
constexpr std::uint32_t CROSS = 0x8000;
constexpr std::uint32_t CIRCLE = 0x10000;
constexpr int BUTTON_COUNT = 23;
} // namespace PadBits

// The names of bits 8 to 31 (select, then input buttons 0 to 22).
extern const char* const PAD_BIT_NAMES[24];

// A stick length or axis past a dead zone, rescaled to reach 1 at full deflection and clamped to
// 0..1. A dead zone of 1 or more leaves 0 or 1; a non-finite value or dead zone reads 0.
float shapeStickLength(float length, float deadZone);

class ePadGadget : public Gadget, public eReplicationClient {
    E_CLASS(ePadGadget)

    static constexpr int REPLICA_SIZE = 5;

    ePadGadget();
    ~ePadGadget() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }
    virtual void onPropertyChanged(const char* name, Property* property, Actor* actor);

    int writeReplica(std::uint8_t* buffer) override;
    // Only a record of exactly 5 bytes with a flag byte of 0 or 1 is taken.
    void readReplica(const std::uint8_t* buffer, int size) override;
    void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) override;
    const char* replicaFault(const std::uint8_t* buffer, int size) const override;

    // The class handler: "enum", "setMovementRate", the steering messages and "propChanged".
    static int meta(eObject* object, eMsg* msg);

    // Native reads of the last update's state; none selects a pad.
    ePoint3 getLeftStick() const noexcept { return leftStick; }
    float getLeftStickLength() const noexcept { return leftLength; }
    ePoint3 getRightStick() const noexcept { return rightStick; }
    float getDeadZone() const noexcept { return deadZone; }
    bool isButtonDown(int n) const noexcept {
        return n >= 0 && n < PadBits::BUTTON_COUNT && (padState & (PadBits::FIRST_BUTTON << n)) != 0;
    }
    bool isStickActive() const noexcept { return leftLength > 0.0f; }
    eQuat getCameraYaw() const;
    eQuat getStickHeading(float x, float y, float z) const;
    // Shifts the heading history: once a frame.
    eQuat getSmoothedStickHeading();
    // 1 in the first range, 2 in the second, else 0.
    int getStickZone() const noexcept;
    void updatePlayerSlot();
    // Latched bits clear when their button is seen released; the word becomes the current one.
    void pushState(std::uint32_t word) noexcept;
    bool isInputBlocked() const noexcept;

    // The movement gadgets' names for the same reads. The stick is set as stored: y below 0 is
    // pushed up; the camera heading is about z, 0 looking along -y.
    void setLeftStick(float x, float y) noexcept;
    void setCameraHeading(float radians) noexcept;
    float stickMagnitude() const noexcept { return leftLength; }
    float driveAmount() const noexcept { return movementRate; }
    float stickThreshold() const noexcept { return deadZone; }
    float cameraHeading() const noexcept;
    eQuat stickHeading() const { return getStickHeading(leftStick.x, leftStick.y, leftStick.z); }
    // The stick's angle from forward, in radians (atan2(x, -y)).
    float stickAngle() const;

    // Script methods.
    void scriptGlobalEnable(bool on);
    float getCursorPosX() { return pointer[0]; }
    float getCursorPosY() { return pointer[1]; }
    float getCursorPosInPixelsX();
    float getCursorPosInPixelsY();
    void clearAndWaitForReleaseOfAllButtons();
    bool hasAnyActivity();

    // Shared by every pad gadget: restart turns it on.
    static bool globalEnable;
    // The left stick x and its un-negated y of the last update, for the frame statistics.
    static float statsStickX;
    static float statsStickY;

    bool reverseXStick = false;
    float movementRate = 1.0f;
    bool steeringDisabled = false;
    bool subjectiveView = false;
    std::uint32_t latchedBits = 0;
    std::uint32_t previousState = 0;
    std::uint32_t padState = 0;
    std::uint32_t handledButtons = 0;
    float deadZone = 0.1f;
    ePoint3 leftStick{0.0f, 0.0f, 0.0f};
    float leftLength = 0.0f;
    float firstRangeZone = 0.6f;
    ePoint3 rightStick{0.0f, 0.0f, 0.0f};
    bool remapActionKeysToArrows = false;
    bool stickUpIsCross = false;
    float deadZoneTime = 0.0f;
    eArray<State*> crossStates;
    bool crossOnly = false;
    bool inCrossState = false;
    eRef<eNode> uiGadget;
    int playerSlot = 0;
    ePoint3 cameraPosition{0.0f, 0.0f, 0.0f};
    ePoint3 cameraUp{0.0f, 0.0f, 0.0f};
    ePoint3 cameraDirection{0.0f, 0.0f, 0.0f};
    ePoint3 acceleration{0.0f, 0.0f, 0.0f};
    ePoint3 nunchukAcceleration{0.0f, 0.0f, 0.0f};
    float pointer[2] = {0.0f, 0.0f};
    ePoint3 headingHistory[5] = {};

private:
    // The events of the word's edges to the owner, handled buttons only.
    void sendEdges();
    void copyCamera();
    // The camera's horizontal look: its direction, or its up vector when looking straight down.
    ePoint3 cameraLook() const;
    bool _localHero = false;
    Actor* _listenedTo = nullptr;
};

// Scans a state tree for When clauses bound to one pad gadget: the mask of the buttons they
// handle, the count of "cross" handlers and the first three states that hold one.
class ePadButtonFinder : public StateAction {
public:
    ePadButtonFinder(ePadGadget* pad, eArray<State*>* crossStates) : _pad(pad), _crossStates(crossStates) {}
    void visit(State* state) override;

    std::uint32_t mask() const noexcept { return _mask; }
    int crossCount() const noexcept { return _crossCount; }

    // The button bit a handler name stands for; false when it names none.
    static bool bitOfName(const char* name, std::uint32_t& bit);

private:
    State* _state = nullptr;
    ePadGadget* _pad;
    std::uint32_t _mask = 0;
    int _crossCount = 0;
    eArray<State*>* _crossStates;
};
