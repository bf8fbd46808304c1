// eMathHelpers: the script gadget "math", a library of the math and string functions the
// script language lacks: string comparison, search, joining and number parsing, quaternion
// building and interpolation, random numbers, clamping, an ease curve, screen projection and
// re-parenting of transforms. It has no state; each method is a thin function over the core's
// strings and math. One static instance (mathHelpers) lives for the whole run and enters the
// static pool at start-up; native code calls it directly too. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eTransform;

class eMathHelpers : public Gadget {
    E_CLASS(eMathHelpers)

    eMathHelpers() = default;

    bool cmpStr(const eString& a, const eString& b);
    // Unit by unit up to the first terminator.
    bool cmpWstr(const eWString& a, const eWString& b);
    // a starts with b, ASCII case ignored.
    bool istartsStr(const eString& a, const eString& b);
    bool strContains(const eString& a, const eString& b);
    eString addStr(const eString& a, const eString& b);
    float computeYaw(const eQuat& q);
    eQuat slerp(const eQuat& a, const eQuat& b, float t);
    float rand();
    eQuat invertQuat(const eQuat& q);
    eQuat mulQuat(const eQuat& a, const eQuat& b);
    // The rotation about +Z that turns the local forward axis -Y towards v.
    eQuat buildYawQuatFromHeadingVec(const ePoint3& v);
    eQuat buildQuat(float x, float y, float z, float angle);
    // True when the point lies in front of the camera and inside the view; the point is a copy,
    // so its screen position goes nowhere.
    bool convert3DPointInto2DScreenSpace(ePoint3 p);
    float floor(float x);
    // Gives target the local transform that makes its world transform source's.
    void convertToParent(eTransform* source, eTransform* target);
    int strLen(const eString& s);
    // The integer at the first decimal digit from index start on, read as "%d" reads it (a sign
    // before the digits is skipped with everything else); start when there is none.
    int scanIntFrom(int start, const eString& s);
    int scanInt(const eString& s);
    eString intToString(int n);
    // 1 - (1 - t)^p below 1, else 1.
    float computePIFactor(float t, float p);
    // min when min > value, else max when max < value, else value.
    float clamp(float value, float min, float max);
};

// The one instance.
eMathHelpers& mathHelpers() noexcept;

// The projection of a world point to the virtual 2D screen: the renderer installs its link at
// start-up; the base puts no point on the screen. Not owned.
class eScreenProjectionLink {
public:
    virtual ~eScreenProjectionLink();

    // True when the point lies in front of the camera, within limit of the view; the point
    // becomes its screen position.
    virtual bool project(ePoint3& point, float limit);
};

// The installed link, or the base.
eScreenProjectionLink& screenProjectionLink();
// Null puts the base back.
void setScreenProjectionLink(eScreenProjectionLink* link);
