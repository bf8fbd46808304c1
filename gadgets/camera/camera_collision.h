// The camera collision of the follow camera: the viewer filter, which eases the camera toward its
// computed place in spherical coordinates around the look-at point with a limited turn rate, and
// the resolver cameraCDR, which looks at the polygons the camera query finds between the camera and
// its target, classifies how they block the view and answers with one of the RT_ responses (a turn
// about the vertical, a pitch, a shorter distance, a step over a floor edge). Lengths are world
// units, time steps frames of 1/30 s, angles radians. The resolver uses the program's one camera
// query and is not reentrant. Main thread only.
#pragma once

#include "lang/math/point.h"

class eALBox;

// The response codes; each one's name is its debug-graph label.
enum eCameraResponse : int {
    RT_NONE = 0,
    RT_RD_TUNING = 5,
    RT_YRR_BT = 10,
    RT_YRR_PRU = 15,
    RT_YRR_PRD = 20,
    RT_YRR_SIMPLE = 25,
    RT_YRL_BT = 30,
    RT_YRL_PRU = 35,
    RT_YRL_PRD = 40,
    RT_YRL_SIMPLE = 45,
    RT_PRD_YRL = 50,
    RT_PRD_YRR = 55,
    RT_RD = 60,
    RT_SEP_YRR_RD = 65,
    RT_SEP_YRL_RD = 70,
    RT_SEP_RD = 75,
    RT_PRD = 80,
    RT_PRU = 85,
    RT_FLOOR_DOWN = 90,
    RT_FAIL = 95,
};

// "RT_..." for a code, "" for any other value.
const char* cameraResponseName(int code);

// What the resolver keeps for one follow camera between its calls.
struct CameraCollisionState {
    // Automatic-turn velocity in -1..1: positive after turns of side YRR, negative after side YRL.
    float yawVel = 0.0f;
    float responseCode = -1.0f;
    // The heading turns the follow camera applied in its present update.
    float turnSum = 0.0f;
};

void initCollisionState(CameraCollisionState& state);
void clearTurnSum(CameraCollisionState& state);

// The viewer filter of one follow camera.
class eViewerFilter {
public:
    // out moves from the filtered place toward desired, around lookAt, by at most 10 degrees per
    // frame unit (90 while turning, never more than 90 per call) in yaw and pitch.
    void filterView(ePoint3& out, const ePoint3& desired, const ePoint3& lookAt, float dt, bool turning);
    // The next filterView starts from its desired place.
    void resetViewFilter() noexcept { _reset = true; }

    float distance() const noexcept { return _distance; }
    float yaw() const noexcept { return _yaw; }
    float pitch() const noexcept { return _pitch; }

private:
    bool _reset = true;
    float _distance = 0.0f;
    float _yaw = 0.0f;
    float _pitch = 0.0f;
};

// Resolves the desired camera p against the level as seen from s raised by heightOffset; the
// candidates are the colliders of box. range: the distance the camera may ease back out to (below
// or at 0 it never grows). True when a distance reduction moved the camera (codes 60, 65, 70, 75).
// With the debug key 'l' switched on, out is the working camera whatever was found.
bool cameraCDR(ePoint3& out, CameraCollisionState& state, const ePoint3& p, const ePoint3& unusedA,
               const ePoint3& s, const ePoint3& unusedB, eALBox* box, float heightOffset, bool tuning,
               bool skipWater, float range, bool subjectiveView, float dt);
