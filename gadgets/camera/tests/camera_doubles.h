// Test doubles for the game camera: a controller that is its own camera target (as the follow
// camera is), a scene-camera controller that puts the observer at a point, and a position
// controller for shakes.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/core/observer.h"
#include "gadgets/camera/camera_ctrl2.h"
#include "gadgets/camera/camera_target.h"

#include <vector>

// A double that answers from public fields, which a test may change between calls, and that
// records calls as counters or lists. Because it is both target and controller, one object shows
// what reached either interface.
class FakeController : public eCameraTarget, public eCameraCtrl2 {
public:
    explicit FakeController(const ePoint3& at = ePoint3(0.0f, 0.0f, 0.0f)) : pos(at) {}

    // Packet and zone are pushed together, so hints[i] and hintZones[i] belong to the same call.
    // Both are plain pointers that keep nothing alive.
    void setZoneHint(eCameraZonePacket* packet, eTransform* zone) override {
        hints.push_back(packet);
        hintZones.push_back(zone);
    }
    bool beginBlendIn() override {
        ++blendIns;
        return blendAnswer;
    }
    void cutIn() override { ++cutIns; }
    void resetTarget() override { ++targetResets; }
    void update(float step) override { steps.push_back(step); }
    ePoint3& getPosition(ePoint3& out) override { return out = pos; }
    ePoint3& getLookAt(ePoint3& out) override { return out = look; }
    float getFov() override { return fov; }
    float getRoll() override { return roll; }
    void reset(eCamera*) override { ++resets; }
    // Matches by the address of the type info, so asking for a base type gets null. The cast picks
    // the eCameraTarget part of the object, whose address can differ from that of the eCameraCtrl2
    // part.
    eObject* queryInterface(const eTypeInfo* type) override {
        return type == &eCameraTarget::typeInfo ? static_cast<eCameraTarget*>(this) : nullptr;
    }

    void trackActor() override { ++tracks; }
    // Drops the step and keeps the fraction, so the list shows how many updates came and in what
    // order.
    void updateTarget(float, float fraction) override { fractions.push_back(fraction); }
    void endFrame() override { ++ends; }
    ePoint3 getLookAtPoint() override { return look; }
    void fitTargetInView(eGameCamera*, const ePoint3& at, float) override { fittedAt = at; }
    bool allowsSubSteps() override { return subSteps; }
    bool isSubjectiveView() override { return subjective; }
    bool canSteer(bool) override { return steer; }
    bool canSteerYaw(bool) override { return yaw; }
    bool canSteerPitch(bool) override { return pitch; }

    ePoint3 pos;
    ePoint3 look{0.0f, 100.0f, 0.0f};
    // Starts at a point unlike pos and look, so a test can tell that no fit was asked for.
    ePoint3 fittedAt{-1.0f, -1.0f, -1.0f};
    float fov = 1.0f;
    float roll = 0.0f;
    bool blendAnswer = true;
    bool subSteps = false;
    bool subjective = false;
    bool steer = true;
    bool yaw = true;
    bool pitch = true;
    int blendIns = 0;
    int cutIns = 0;
    int targetResets = 0;
    int resets = 0;
    int tracks = 0;
    int ends = 0;
    std::vector<float> steps;
    std::vector<float> fractions;
    std::vector<eCameraZonePacket*> hints;
    std::vector<eTransform*> hintZones;
};

// Puts the observer at a fixed point, as a placed camera's controller does.
class PlaceAt : public eCameraCtrl {
public:
    explicit PlaceAt(const ePoint3& at) : point(at) {}
    // Sets the position alone and ignores both time arguments; the observer's rotation stays as
    // the caller left it.
    void evaluate(eObserver* observer, float, float) override {
        observer->setPosition(point);
        ++evaluations;
    }
    void notify(std::int32_t) override {}
    void reset(eObserver*) override {}

    ePoint3 point;
    int evaluations = 0;
};

// (frame, 0, 0): a shake offset that grows with time.
class RampCtrl : public eCtrl<ePoint3> {
public:
    ePoint3 evaluate(float frame) override { return ePoint3(frame, 0.0f, 0.0f); }
};
