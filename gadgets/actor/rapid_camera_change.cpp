/*
 * Decides whether the step between two camera poses is a cut, testing rotation angle, rotation
 * axis and position in that order and returning true at the first one beyond its limit. One debug
 * flag, shared by the whole program, adds console output and does not alter the result.
 */
#include "gadgets/actor/rapid_camera_change.h"

#include "lang/math/print.h"
#include "lang/math/rotation.h"

#include <cmath>
#include <iostream>

namespace {

bool theRtcDebug = false;

} // namespace

void setRtcDebug(bool on) noexcept {
    theRtcDebug = on;
}

bool isRtcDebug() noexcept {
    return theRtcDebug;
}

bool eFixRapidCameraChanges::isRapidChange(const eSRP& a, const eSRP& b) {
    const eRotation ra = eRotation::fromQuat(a.rotation);
    const eRotation rb = eRotation::fromQuat(b.rotation);
    // Angles count 65536 to the turn, so the factor is 360/65536: a difference of 1000 gives 5.49
    // degrees and is rapid, while 900 gives 4.94 and goes on to the axis test.
    const float angleDiffDegrees = float(ra.angle - rb.angle) * 0.0054931640625f;
    if (std::fabs(angleDiffDegrees) > 5.0f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid rotation angle change: angleDiffDegrees="
                      << angleDiffDegrees << "\n";
        return true;
    }
    const float rotDot = ra.axis.dot(rb.axis);
    // The absolute value lets an axis and its exact opposite through.
    if (std::fabs(rotDot) < 0.7f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid rotation axis change: rotDot=" << rotDot << "\n";
        return true;
    }
    // Between the two limits the pose is only logged; the position still decides.
    if (rotDot < 0.99f && theRtcDebug) {
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid rotation axis change: rotDot=" << rotDot << "\n";
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid rotation axis change: ";
        printRotation(std::cout, ra) << " vs ";
        printRotation(std::cout, rb) << "\n";
    }
    const ePoint3 d = a.position - b.position;
    const float posDist = std::sqrt(d.dot(d));
    if (posDist > 10.0f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid position change: posDist=" << posDist << "\n";
        return true;
    }
    if (posDist > 5.0f && theRtcDebug)
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid position change: posDist=" << posDist << "\n";
    return false;
}
