/*
 * Implements the script library of string, number, quaternion and transform helpers as thin calls
 * into the core, plus the switchable link that projects points to the screen. One static instance
 * serves both scripts and native callers of mathHelpers. The projection helper reaches the
 * renderer only through screenProjectionLink, which falls back to a link that answers false while
 * none is installed. The helpers keep no state between calls; the installed link is the one thing
 * here that changes at run time.
 */
#include "script/runtime/gadgets/math_helpers.h"

#include "engine/scene/core/transform.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <climits>
#include <cmath>

namespace {

// Declared ahead because the class record below needs its address.
int mathHelpersMsgHandler(eObject* object, eMsg* msg);

eScreenProjectionLink theOffScreen;
eScreenProjectionLink* theInstalledProjection = nullptr;

} // namespace

E_TABLE_CLASS_RECORD(eMathHelpers, Gadget, eCreate<eMathHelpers>, mathHelpersMsgHandler);

namespace {

// Statics of one file are initialised in the order of their definitions, so this must stand above
// the line that names it.
eMathHelpers theOneMathHelpers;

// Scripts find the one instance under this name; it is given once the gadget exists.
const bool theMathHelpersNamed = (theOneMathHelpers.setName(eString("math")), true);

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The nearest transform above the node.
eTransform* parentTransform(eNode* node) {
    // The search begins at the parent, so the node itself is never the answer; plain groups on the
    // way are skipped.
    for (eGroup* parent = node->getParent(); parent; parent = parent->getParent())
        if (parent->isKindOf(&eTransform::typeInfo))
            return static_cast<eTransform*>(parent);
    return nullptr;
}

} // namespace

bool eMathHelpers::cmpStr(const eString& a, const eString& b) {
    return a == b;
}

bool eMathHelpers::cmpWstr(const eWString& a, const eWString& b) {
    const char16_t* p = a.c_str();
    const char16_t* q = b.c_str();
    // Checking *p alone is enough to stay inside both texts: if b ends first, its terminator
    // differs from *p and stops the loop. "abc" against "ab" stops at 'c' and 0, which gives
    // false.
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return *p == *q;
}

bool eMathHelpers::istartsStr(const eString& a, const eString& b) {
    return a.iStartsWith(b);
}

bool eMathHelpers::strContains(const eString& a, const eString& b) {
    // A match at index 0 counts, so the test is against -1 and not for a positive index.
    return a.find(b) != -1;
}

eString eMathHelpers::addStr(const eString& a, const eString& b) {
    return a + b;
}

float eMathHelpers::computeYaw(const eQuat& q) {
    return quatYaw(q);
}

eQuat eMathHelpers::slerp(const eQuat& a, const eQuat& b, float t) {
    return quatSlerp(a, b, t);
}

float eMathHelpers::rand() {
    return randFloat();
}

eQuat eMathHelpers::invertQuat(const eQuat& q) {
    return q.inverse();
}

eQuat eMathHelpers::mulQuat(const eQuat& a, const eQuat& b) {
    return a * b;
}

eQuat eMathHelpers::buildYawQuatFromHeadingVec(const ePoint3& v) {
    // The vector is negated because the forward axis is -Y: a heading of (2, 0, 0) is passed on as
    // (-2, 0, 0).
    return eQuat::fromHeading(ePoint3(-v.x, -v.y, -v.z));
}

eQuat eMathHelpers::buildQuat(float x, float y, float z, float angle) {
    return eQuat::fromAxisAngle(x, y, z, angle);
}

bool eMathHelpers::convert3DPointInto2DScreenSpace(ePoint3 p) {
    return screenProjectionLink().project(p, 1.0f);
}

float eMathHelpers::floor(float x) {
    return std::floor(x);
}

void eMathHelpers::convertToParent(eTransform* source, eTransform* target) {
    if (!source || !target) {
        warningf("convertToParent: the %s transform is null.", source ? "target" : "source");
        return;
    }
    // Without a transform above it, the target's local transform is its world transform.
    eTransform* parent = parentTransform(target);
    // Taking the parent's world transform out of the source's leaves the local part, which the
    // parent's transform turns back into the source's world transform.
    target->setSRP(parent ? source->getWorldSRP().mulInverse(parent->getWorldSRP()) : source->getWorldSRP());
    // The bound was computed for the old placement and has to be built again.
    target->markBoundDirty();
}

int eMathHelpers::strLen(const eString& s) {
    return s.length();
}

int eMathHelpers::scanIntFrom(int start, const eString& s) {
    // A start equal to the length passes this test, but then the scan meets the terminator at once
    // and start is returned as well.
    if (start < 0 || start > s.length())
        return start;
    const char* p = s.c_str() + start;
    while (*p && !isDigit(*p))
        ++p;
    if (!*p)
        return start;
    // Digits beyond the range of an int saturate.
    long long value = 0;
    // Saturating at each digit keeps the long long far from overflow: once at INT_MAX, a further 9
    // gives 21474836479, which is cut back to INT_MAX.
    for (; isDigit(*p); ++p)
        value = value * 10 + (*p - '0') > INT_MAX ? INT_MAX : value * 10 + (*p - '0');
    return int(value);
}

int eMathHelpers::scanInt(const eString& s) {
    // A result of 0 can mean the number 0 or no digits at all.
    return scanIntFrom(0, s);
}

eString eMathHelpers::intToString(int n) {
    return eString::format("%i", n);
}

float eMathHelpers::computePIFactor(float t, float p) {
    return easeOutPow(t, p);
}

float eMathHelpers::clamp(float value, float min, float max) {
    // The lower bound is tested first, which decides the result when min is above max: clamp(1, 2,
    // 0) gives 2.
    if (min > value)
        return min;
    if (max < value)
        return max;
    return value;
}

eMathHelpers& mathHelpers() noexcept {
    return theOneMathHelpers;
}

eScreenProjectionLink::~eScreenProjectionLink() = default;

bool eScreenProjectionLink::project(ePoint3&, float) {
    return false;
}

eScreenProjectionLink& screenProjectionLink() {
    return theInstalledProjection ? *theInstalledProjection : theOffScreen;
}

// Only the pointer is kept, so the caller must install null or another link before destroying this
// one.
void setScreenProjectionLink(eScreenProjectionLink* link) {
    theInstalledProjection = link;
}

namespace {

void declareInterface(eEnumMsg* msg) {
    (void)msg;
}

int mathHelpersMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace
