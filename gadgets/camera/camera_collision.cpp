/*
 * Moves a camera out of the geometry around its line to the point it looks at, and separately
 * smooths a view's distance and angles. cameraCDR applies the turn left over from earlier calls,
 * builds a volume between camera and target in the shared query and collects the polygons in it.
 * The Resolver then chooses a yaw, a pitch, a shorter distance or a mix of them from the sides the
 * polygons touch. The side it turned to feeds back into the caller's yaw velocity, so a turn
 * gathers speed and dies away over several calls. The query's planes and axes belong to the last
 * volume built, so the volume must be rebuilt before a moved camera is resolved further.
 */
#include "gadgets/camera/camera_collision.h"

#include "gadgets/camera/camera_isect.h"
#include "lang/math/geometry.h"
#include "platform/debug_keys.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using List = eCameraIsectAction::List;

constexpr float R29 = CAMERA_SPHERE_RADIUS;
constexpr float PI = 3.14159265f;

// SIDE_YRR turns towards smaller headings and raises yawVel; SIDE_YRL does the opposite.
enum Side { SIDE_NONE = 0, SIDE_YRR = 2, SIDE_YRL = 3 };

// Zero points along +y and the angle grows towards +x, so (1, 0) gives a quarter turn. The view
// filter measures its yaw from +x instead; the two must not be mixed.
float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

float elevationOf(const ePoint3& v) {
    return std::atan2(v.z, length2D(v));
}

// Adds a to the heading of v.
ePoint3 turnAboutZ(const ePoint3& v, float a) {
    float c = std::cos(a), s = std::sin(a);
    return ePoint3(c * v.x + s * v.y, c * v.y - s * v.x, v.z);
}

// The axis must have unit length. The minus before the cross product makes a positive angle turn
// the same way as turnAboutZ: (1, 0, 0) about +z by a quarter turn gives (0, -1, 0).
ePoint3 turnAbout(const ePoint3& v, const ePoint3& axis, float a) {
    float c = std::cos(a), s = std::sin(a);
    return v * c - axis.cross(v) * s + axis * (axis.dot(v) * (1.0f - c));
}

// One call of the resolver: the shared query, the caller's inputs and the turn side chosen.
struct Resolver {
    eCameraIsectAction& q;
    CameraCollisionState& state;
    float dt;
    bool subjectiveView;
    // Greatest distance the camera may grow back to; zero or less means it never moves outwards.
    float range;
    // The look-at point raised by the height offset; every turn and every change of distance is
    // made about it.
    ePoint3 t;
    // Written by yawAway alone and read by cameraCDR afterwards to drive the yaw velocity.
    int turnSide = SIDE_NONE;

    // How far the collected polygons extend along the plane's normal.
    float planeSpread(const ePlane& plane) const {
        return q.maxPlaneDistance(eCameraIsectAction::ALL, plane) -
               q.minPlaneDistance(eCameraIsectAction::ALL, plane);
    }
    bool widerThanHigh(eCameraIsectAction::Plane sidePlane) const {
        return planeSpread(q.plane(sidePlane)) > planeSpread(q.plane(eCameraIsectAction::PLANE_T));
    }
    float centreSpread(List list) const {
        return q.maxPlaneDistance(list, q.centrePlane()) - q.minPlaneDistance(list, q.centrePlane());
    }

    ePoint3 yawAway(int side, List list, bool sweep, const ePoint3& x);
    ePoint3 pitchUp(List list, const ePoint3& x) const;
    ePoint3 pitchDown(List list, const ePoint3& x) const;
    bool reduceDistance(ePoint3& out, const ePoint3& x, List list, bool listFlag, float reach) const;
    bool floorDown(ePoint3& out) const;
    // The classification of the collected polygons; false when the chosen response failed.
    bool classify(ePoint3& out, int& code);
    bool surrounded(ePoint3& out, int& code);
};

// Turns the camera about the target until its sphere clears the listed polygons on the chosen
// side. Only vertices between camera and target set turnSide; a contact found by the sweep widens
// the turn but does not by itself feed the yaw velocity.
ePoint3 Resolver::yawAway(int side, List list, bool sweep, const ePoint3& x) {
    const ePoint3 q0 = t - x;
    const float c = length2D(q0);
    // The angle the sphere's radius takes up seen from the target, used as the margin beyond each
    // vertex.
    const float m = std::atan2(R29, c);
    const ePoint3 h = ePoint3(q0.x, q0.y, 0.0f).normalized();
    const float h0 = headingOf(x - t);
    const ePlane front(h, -h.dot(x));
    const ePlane behind(-h, h.dot(x));
    turnSide = SIDE_NONE;
    float a = 0.0f;
    for (int i = 0; i < q.listCount(list); ++i) {
        const eCameraPolygon& polygon = q.polygon(q.listEntry(list, i));
        if (polygon.count < 3)
            continue;
        eCameraPolygon part = polygon;
        if (part.clip(front, 0)) {
            for (int k = 0; k < part.count; ++k) {
                float e = wrapAngle(headingOf(part.at(k) - t) - h0);
                a = side == SIDE_YRR ? std::fmin(a, e - m) : std::fmax(a, e + m);
                turnSide = side;
            }
        }
        part = polygon;
        if (!sweep || !part.clip(behind, 0))
            continue;
        // The sphere swept toward the camera from the side it turns to: a wall there behind the
        // camera makes the turn at least as wide as the free way up to it.
        const ePoint3 direction = side == SIDE_YRR ? q.side() : -q.side();
        float j = CAMERA_NO_CONTACT;
        eCameraIsectAction::responseSpherePoly(j, x - direction * 100.0f, direction, part);
        if (j < CAMERA_NO_CONTACT) {
            // The sweep starts 100 units out, so a contact after 70 lies 30 from the camera. A
            // contact beyond 100 is past the camera and gives the opposite sign, which fmin or
            // fmax then ignores.
            float extent = std::atan2(100.0f - j, c);
            a = side == SIDE_YRR ? std::fmin(a, -extent) : std::fmax(a, extent);
        }
    }
    // One call turns by at most twice the margin. With m = 0.1 and vertices at -0.15 and 0.05,
    // SIDE_YRR asks for -0.25 and gets -0.2.
    a = std::fmin(std::fmax(a, -2.0f * m), 2.0f * m);
    return t + turnAboutZ(x - t, a);
}

// Compares elevations seen from the target: the sphere's lowest point must rise to the highest
// vertex in front of the camera. A lowest point at 0.1 and a vertex at 0.3 give -0.2, and negative
// angles raise the camera. With nothing higher the angle stays 0.
ePoint3 Resolver::pitchUp(List list, const ePoint3& x) const {
    const float e0 = elevationOf((x - t) - q.up() * R29);
    const ePlane front(q.forward(), -q.forward().dot(x));
    float a = 0.0f;
    for (int i = 0; i < q.listCount(list); ++i) {
        eCameraPolygon part = q.polygon(q.listEntry(list, i));
        if (part.count < 3 || !part.clip(front, 0))
            continue;
        for (int k = 0; k < part.count; ++k)
            a = std::fmin(a, e0 - elevationOf(part.at(k) - t));
    }
    return t + turnAbout(x - t, q.side(), a);
}

// Mirror of pitchUp: it measures from the sphere's highest point and lowers the camera, with a
// positive angle, to the lowest vertex. The side and up axes come from the query, so x must be the
// camera its volume was built for.
ePoint3 Resolver::pitchDown(List list, const ePoint3& x) const {
    const float e0 = elevationOf((x - t) + q.up() * R29);
    const ePlane front(q.forward(), -q.forward().dot(x));
    const ePlane behind(-q.forward(), q.forward().dot(x));
    const float c = (x - t).length();
    float a = 0.0f;
    for (int i = 0; i < q.listCount(list); ++i) {
        const eCameraPolygon& polygon = q.polygon(q.listEntry(list, i));
        if (polygon.count < 3)
            continue;
        eCameraPolygon part = polygon;
        if (part.clip(front, 0))
            for (int k = 0; k < part.count; ++k)
                a = std::fmax(a, e0 - elevationOf(part.at(k) - t));
        // As the turns do: swept up from below, a ledge behind the camera widens the step down.
        part = polygon;
        if (!part.clip(behind, 0))
            continue;
        float j = CAMERA_NO_CONTACT;
        eCameraIsectAction::responseSpherePoly(j, x - q.up() * 100.0f, q.up(), part);
        if (j < CAMERA_NO_CONTACT)
            a = std::fmax(a, std::atan2(100.0f - j, c));
    }
    return t + turnAbout(x - t, q.side(), a);
}

// Slides the sphere from the target towards the camera and stops it at the first contact. On
// false, out is not written and the caller must choose another response.
bool Resolver::reduceDistance(ePoint3& out, const ePoint3& x, List list, bool listFlag, float reach) const {
    const ePoint3 s = (x - t).normalized();
    const float d = (x - t).length();
    // Growing back is slow, to avoid a jump outwards once a blocker is gone: with dt 1, a distance
    // of 200 and a reach of 300, the camera goes to 204.
    const float growth = std::fmin(dt * 4.0f, 6.0f);
    float j = CAMERA_NO_CONTACT;
    for (int i = 0; i < q.listCount(list); ++i)
        eCameraIsectAction::responseSpherePoly(j, t, s, q.polygon(q.listEntry(list, i)));
    if (j >= CAMERA_NO_CONTACT) {
        out = reach > 0.0f && reach > d ? t + s * std::fmin(reach, d + growth) : x;
        return true;
    }
    // A contact within 60 units would bring the camera too close, so it fails here unless the view
    // is subjective or the caller passes listFlag to accept it.
    if (!subjectiveView && !listFlag && j <= 60.0f)
        return false;
    float e = j;
    if (reach <= 0.0f && e >= d) {
        out = x;
        return true;
    }
    if (reach > 0.0f) {
        // The distance may not drop by more than 30 per frame unit.
        if (dt > 0.0f && e < d - dt * 30.0f)
            return false;
        e = std::fmin(std::fmin(e, d + growth), reach);
    } else {
        e = std::fmin(e, d);
    }
    out = t + s * e;
    return true;
}

// Cuts the polygons with the centre plane and pitches the camera to see over the highest cut. When
// the camera is already high enough it returns true with the position unchanged.
bool Resolver::floorDown(ePoint3& out) const {
    const ePoint3 w = q.camera();
    const ePoint3 d = t - w;
    const ePoint3 h = ePoint3(d.x, d.y, 0.0f).normalized();
    const ePlane& centre = q.centrePlane();
    bool found = false;
    float hmax = -CAMERA_NO_CONTACT;
    float rmax = -CAMERA_NO_CONTACT;
    for (int i = 0; i < q.polygonCount(); ++i) {
        const eCameraPolygon& polygon = q.polygon(i);
        for (int k = 0; k < polygon.count; ++k) {
            const ePoint3& a = polygon.at(k);
            const ePoint3& b = polygon.at((k + 1) % polygon.count);
            float ca = centre.normal.dot(a) + centre.d;
            float cb = centre.normal.dot(b) + centre.d;
            // Both ends on one side means no crossing, and nearly equal distances would make the
            // division below blow up. Distances of 2 and -6 cross a quarter of the way along.
            if (ca * cb > 0.0f || std::fabs(ca - cb) <= 1e-6f)
                continue;
            ePoint3 x = a + (b - a) * (ca / (ca - cb)) - t;
            hmax = std::fmax(hmax, x.z);
            rmax = std::fmax(rmax, x.dot(h));
            found = true;
        }
    }
    out = w;
    // Fails when each crossing lies behind the camera, seen along the level direction to the
    // target.
    if (!found || rmax < -length2D(w - t))
        return false;
    // Height and reach are separate maxima, so this point may combine two crossings and lie on no
    // polygon.
    const ePoint3 y = t + h * rmax + ePoint3(0.0f, 0.0f, hmax);
    // The highest crossing must be above the target and more than 15 below the camera: at 40 above
    // the target it passes for a camera at 60 but not at 50.
    if (!(y.z > t.z && y.z + 15.0f < w.z))
        return false;
    float a = elevationOf((w - t) - q.up() * R29) - elevationOf(y - t);
    if (a < 0.0f)
        out = t + turnAbout(w - t, q.side(), a);
    return true;
}

// Handles blockers on all four sides, where no single turn is free.
bool Resolver::surrounded(ePoint3& out, int& code) {
    using Q = eCameraIsectAction;
    const ePoint3 w = q.camera();
    bool ok;
    if (q.listCount(Q::L_SIDE) == 0 || q.listCount(Q::R_SIDE) == 0) {
        code = RT_RD;
        ok = reduceDistance(out, w, Q::ALL, true, range);
    } else {
        const float dL = q.minPlaneDistance(Q::L_SIDE, q.plane(Q::PLANE_F));
        const float dR = q.minPlaneDistance(Q::R_SIDE, q.plane(Q::PLANE_F));
        // The side more than 21 units nearer to this plane is turned away from, and the other side
        // then limits the distance. With dL 80 and dR 50 the camera turns from the right list;
        // with dL 60 the sides count as equal and the floor response is tried first.
        if (dL > dR + 21.0f) {
            code = RT_SEP_YRR_RD;
            ePoint3 turned = yawAway(SIDE_YRR, Q::R_SIDE, false, w);
            ok = reduceDistance(out, turned, Q::L_SIDE, false, range);
        } else if (dR > dL + 21.0f) {
            code = RT_SEP_YRL_RD;
            ePoint3 turned = yawAway(SIDE_YRL, Q::L_SIDE, false, w);
            ok = reduceDistance(out, turned, Q::R_SIDE, false, range);
        } else {
            code = RT_FLOOR_DOWN;
            ok = floorDown(out);
            if (!ok) {
                code = RT_SEP_RD;
                ok = reduceDistance(out, w, Q::ALL, true, range);
            }
        }
    }
    // Even a response that worked is refused when it ends within a sphere radius of the target in
    // plan.
    return ok && length2D(out - t) >= R29;
}

bool Resolver::classify(ePoint3& out, int& code) {
    using Q = eCameraIsectAction;
    const ePoint3 w = q.camera();
    const std::uint32_t bits = q.clipFlags();
    const bool b = bits & Q::BIT_B, top = bits & Q::BIT_T, r = bits & Q::BIT_R, l = bits & Q::BIT_L;
    out = w;
    // All six low bits must be clear for the camera to stay put. A blocker flagged only by bits
    // other than the four named above goes on to the next branch as left-clear.
    if ((bits & 63u) == 0) {
        code = RT_NONE;
        return true;
    }
    // One side clear: a pitch when the blockers are wider than high, else a turn to the clear side.
    if (!l || !r) {
        // With both sides clear the left test wins, so the turn is SIDE_YRR.
        const bool yrr = !l;
        // Blockers at both bottom and top rule out a pitch, since either direction would meet one
        // of them.
        if (!(b && top) && widerThanHigh(yrr ? Q::PLANE_L : Q::PLANE_R)) {
            code = b ? (yrr ? RT_YRR_PRU : RT_YRL_PRU) : (yrr ? RT_YRR_PRD : RT_YRL_PRD);
            out = b ? pitchUp(Q::ALL, w) : pitchDown(Q::ALL, w);
        } else {
            code = b && top ? (yrr ? RT_YRR_BT : RT_YRL_BT) : (yrr ? RT_YRR_SIMPLE : RT_YRL_SIMPLE);
            out = yawAway(yrr ? SIDE_YRR : SIDE_YRL, Q::ALL, true, w);
        }
        return true;
    }
    if (!b) {
        if (q.listCount(Q::L_SIDE) > 0 && q.listCount(Q::R_SIDE) > 0) {
            const float m = centreSpread(Q::L_SIDE);
            const float n = centreSpread(Q::R_SIDE);
            // The far wider side is turned away from after stepping down below the other.
            const bool lWider = n * 2.5f < m;
            // Spreads of 100 on the left and 30 on the right qualify, as 75 is below 100; with 50
            // on the right they do not, and the plain pitch down follows.
            if (lWider || n > m * 2.5f) {
                code = lWider ? RT_PRD_YRL : RT_PRD_YRR;
                const ePoint3 lowered = pitchDown(lWider ? Q::R_SIDE : Q::L_SIDE, w);
                // The lowered camera needs its own volume: yawAway sweeps along the query's side
                // axis, and the turning list is cut again by the new top plane before it is
                // measured.
                q.buildVolume(lowered, t);
                const List turnList = lWider ? Q::L_SIDE : Q::R_SIDE;
                q.reclipList(turnList, q.plane(Q::PLANE_T));
                out = yawAway(lWider ? SIDE_YRL : SIDE_YRR, turnList, true, lowered);
                return true;
            }
        }
        code = RT_PRD;
        out = pitchDown(Q::ALL, w);
        return true;
    }
    if (top)
        return surrounded(out, code);
    code = RT_PRU;
    out = pitchUp(Q::ALL, w);
    return true;
}

constexpr const char* RESPONSE_NAMES[] = {"RT_NONE",    "RT_RD_TUNING",  "RT_YRR_BT",     "RT_YRR_PRU",
                                          "RT_YRR_PRD", "RT_YRR_SIMPLE", "RT_YRL_BT",     "RT_YRL_PRU",
                                          "RT_YRL_PRD", "RT_YRL_SIMPLE", "RT_PRD_YRL",    "RT_PRD_YRR",
                                          "RT_RD",      "RT_SEP_YRR_RD", "RT_SEP_YRL_RD", "RT_SEP_RD",
                                          "RT_PRD",     "RT_PRU",        "RT_FLOOR_DOWN", "RT_FAIL"};
// Codes step by 5, so a name's index is its code divided by 5. This checks the number of names
// only; their order must be kept in step with the codes by hand.
static_assert(std::size(RESPONSE_NAMES) * 5 == RT_FAIL + 5);

// Angles in 16-bit units of a full turn, as the filter steps them.
constexpr float UNITS_PER_RADIAN = 10430.378f;
constexpr float RADIANS_PER_UNIT = 0.0000958738f;

// Going through a signed integer lets the mask wrap negative angles: a quarter turn backwards,
// about -16384, becomes about 49152.
std::uint16_t toUnits(float angle) {
    return std::uint16_t(std::int32_t(angle * UNITS_PER_RADIAN) & 0xFFFF);
}

float stepAngle(float current, float target, float step) {
    std::uint16_t from = toUnits(current);
    // Read as a signed 16-bit number, the difference takes the shorter way round: from 3.1 to -3.1
    // radians is a step of about 0.08 through the half turn, not 6.2 back through zero.
    std::int16_t difference = std::int16_t(std::uint16_t(toUnits(target) - from));
    float stepUnits = step * UNITS_PER_RADIAN;
    std::uint16_t result;
    if (std::fabs(float(difference)) < stepUnits)
        result = toUnits(target);
    else
        result = std::uint16_t(from + (difference > 0 ? 1 : -1) * std::int32_t(stepUnits));
    return float(std::int16_t(result)) * RADIANS_PER_UNIT;
}

} // namespace

const char* cameraResponseName(int code) {
    // The -1 set by initCollisionState is no code and gives an empty name.
    if (code < 0 || code > RT_FAIL || code % 5 != 0)
        return "";
    return RESPONSE_NAMES[code / 5];
}

void initCollisionState(CameraCollisionState& state) {
    state.yawVel = 0.0f;
    state.responseCode = -1.0f;
    state.turnSum = 0.0f;
}

// A zero sum agrees with either direction, so cameraCDR's automatic turn is not held back.
void clearTurnSum(CameraCollisionState& state) {
    state.turnSum = 0.0f;
}

void eViewerFilter::filterView(ePoint3& out, const ePoint3& desired, const ePoint3& lookAt, float dt,
                               bool turning) {
    const ePoint3 v = desired - lookAt;
    const float distance = v.length();
    const float yaw = std::atan2(v.y, v.x);
    const float pitch = elevationOf(v);
    // The first call after a reset jumps straight to the wanted view instead of swinging there
    // from old angles.
    if (_reset) {
        _distance = distance;
        _yaw = yaw;
        _pitch = pitch;
        _reset = false;
    }
    // Angles move 10 degrees per unit of dt, or 90 while turning, and at most 90 in one call. At
    // dt 0 they stand still, whereas the distance still follows, held only by the wide limit
    // below.
    const float limit = std::fmin(dt * (turning ? 1.5707964f : 0.17453292f), 1.5707964f);
    const float change = std::fmin(std::fmax(distance - _distance, -40000.0f), 40000.0f);
    _distance = std::fmax(_distance + change, 0.0f);
    _yaw = stepAngle(_yaw, yaw, limit);
    _pitch = stepAngle(_pitch, pitch, limit);
    const float across = _distance * std::cos(_pitch);
    out = lookAt + ePoint3(across * std::cos(_yaw), across * std::sin(_yaw), _distance * std::sin(_pitch));
}

bool cameraCDR(ePoint3& out, CameraCollisionState& state, const ePoint3& p, const ePoint3&, const ePoint3& s,
               const ePoint3&, eALBox* box, float heightOffset, bool tuning, bool skipWater, float range,
               bool subjectiveView, float dt) {
    eCameraIsectAction& q = theCameraIsectAction();
    eCameraIsectAction::Use use(q);
    q.resetQuery();
    q.setQueryFlags(skipWater, tuning);
    Resolver resolver{q, state, dt, subjectiveView, range, s + ePoint3(0.0f, 0.0f, heightOffset)};
    const ePoint3 t = resolver.t;
    ePoint3 w = p;

    // The automatic turn keeps turning the way the last turns went, unless the follow camera
    // turned the other way in this update.
    const float sign = std::fabs(state.yawVel) < 0.001f ? 0.0f : (state.yawVel > 0.0f ? 1.0f : -1.0f);
    // The last factor is 3 degrees per unit of dt. The minus applied below makes a positive
    // velocity lower the heading, the same way as a SIDE_YRR turn.
    const float g = easeInOut(std::fabs(state.yawVel), 0.5f, 0.5f) * sign * 0.05235988f;
    if (state.yawVel != 0.0f && dt > 0.0f) {
        const float o = -g * dt;
        if (state.turnSum * o >= 0.0f)
            w = t + turnAboutZ(w - t, o);
    }
    q.buildVolume(w, t);
    q.collectPolygons(box);
    // Both pushes must be non-zero. A pitch push of 2 and a yaw push of 1 turn the camera by 2
    // degrees about the side axis and then by -3 degrees about the vertical.
    if (!subjectiveView && q.yawPush() != 0.0f && q.pitchPush() != 0.0f) {
        w = t + turnAbout(w - t, q.side(), q.pitchPush() * PI / 180.0f);
        w = t + turnAboutZ(w - t, -3.0f * q.yawPush() * PI / 180.0f);
        q.buildVolume(w, t);
    }
    q.drawQueryStats();

    int code = RT_NONE;
    bool ok = false;
    // Tuning tries the shorter distance first; if that fails, classify replaces both the position
    // and the code.
    if (tuning) {
        code = RT_RD_TUNING;
        ok = resolver.reduceDistance(out, w, eCameraIsectAction::ALL, false, range);
    }
    if (!ok)
        ok = resolver.classify(out, code);

    // Velocity changes by 0.2 per unit of dt, so it takes 5 units from rest to full. Without a
    // turn it falls back and stops at zero: 0.1 at dt 1 becomes 0, not -0.1.
    if (dt > 0.0f && resolver.turnSide == SIDE_YRR)
        state.yawVel = std::fmin(state.yawVel + dt * 0.2f, 1.0f);
    else if (dt > 0.0f && resolver.turnSide == SIDE_YRL)
        state.yawVel = std::fmax(state.yawVel - dt * 0.2f, -1.0f);
    else if (state.yawVel > 0.0f)
        state.yawVel = std::fmax(state.yawVel - dt * 0.2f, 0.0f);
    else if (state.yawVel < 0.0f)
        state.yawVel = std::fmin(state.yawVel + dt * 0.2f, 0.0f);

    if (!ok) {
        code = RT_FAIL;
        // The fallback is the camera after the automatic turn and push, not the position passed
        // in.
        out = w;
    }
    // The toggle discards only the resolved position; the velocity, response code and return value
    // still come from the full calculation.
    if (isDebugKeyToggled('l')) {
        static bool told = false;
        if (!told) {
            told = true;
            std::printf("cameraCDR disabled.\n");
        }
        out = w;
    }
    state.responseCode = float(code);
    // True only for the responses that end in a shortened distance; the tuning reduction and the
    // floor response return false.
    return code == RT_RD || code == RT_SEP_YRR_RD || code == RT_SEP_YRL_RD || code == RT_SEP_RD;
}
