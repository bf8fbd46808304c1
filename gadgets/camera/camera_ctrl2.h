// eCameraCtrl2: what the game camera asks of a controller it blends between (the follow camera
// and its horse and snow kinds). Unlike the scene's eCameraCtrl, which places an observer itself,
// a controller here only answers: a position, a look-at point, a field of view and a roll; the
// game camera blends the answers of its ring. Implementations carry it as an extra base next to
// their gadget base. Main thread only.
//
// Calling order when the game camera makes a controller current: setZoneHint with the top hint
// (cutIn at once when a hint is present on the camera's first update); queryInterface for the
// camera target; then resetTarget and beginBlendIn when a blend is possible, else cutIn. Each
// camera step: update, then getPosition, getFov and getRoll, once per controller.
#pragma once

#include "lang/math/point.h"

class eCamera;
class eCameraZonePacket;
class eObject;
class eTransform;
class eTypeInfo;

class eCameraCtrl2 {
public:
    // The hint on top of the game camera's stack with its zone node; two nulls when it is empty.
    virtual void setZoneHint(eCameraZonePacket* hint, eTransform* zone) = 0;
    // True when the controller accepts being blended in from the present view; false when it has
    // placed itself as cutIn does instead.
    virtual bool beginBlendIn() = 0;
    virtual void cutIn() = 0;
    virtual void resetTarget() = 0;
    // Step in frames of 1/30 s.
    virtual void update(float step) = 0;
    virtual ePoint3& getPosition(ePoint3& out) = 0;
    virtual ePoint3& getLookAt(ePoint3& out) = 0;
    // Vertical field of view, radians.
    virtual float getFov() = 0;
    virtual float getRoll() = 0;
    // After the game camera cut to a scene camera.
    virtual void reset(eCamera* camera) = 0;
    // The controller as the class described, or null; asked for eCameraTarget to find the target
    // that goes with the controller.
    virtual eObject* queryInterface(const eTypeInfo* type) = 0;

protected:
    ~eCameraCtrl2() = default;
};
