/*
 * Turns the ground found around a followed actor into the target point of a follow camera. A
 * vertical trace sets a floor point, which may be refined onto a curved surface built from vertex
 * normals. The target update then moves a second point, the snow point, after the floor: small
 * height changes are copied at once, large ones are caught up with. The target normally blends the
 * snow point with the actor's position. A pass-through timer links these steps, and while it is
 * above zero the floor point is used directly.
 */
#include "gadgets/camera/snow_camera.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eSnowCameraCtrl, eFollowCameraCtrl, eCreate<eSnowCameraCtrl>, eSnowCameraCtrl::meta);

namespace {

// The collision kind of the snow camera's floor trace: nodes that stop the camera answer it.
constexpr int SNOW_TRACE_KIND = 16;

// (u, v, w) of p in the triangle a, b, c (p taken in its plane); false for a degenerate triangle.
bool barycentric(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& p, float out[3]) {
    ePoint3 e0 = b - a, e1 = c - a, e2 = p - a;
    float d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1);
    float d20 = e2.dot(e0), d21 = e2.dot(e1);
    float denominator = d00 * d11 - d01 * d01;
    // The negated comparison also refuses a NaN denominator, which a plain "too small" test would
    // let through.
    if (!(std::fabs(denominator) > 1e-12f))
        return false;
    // Cramer's rule on the two edge equations. For a (0,0,0), b (2,0,0), c (0,2,0) and p (1,0,0)
    // the denominator is 16, so v = 4 * 2 / 16 = 0.5, w = 0 and u = 0.5.
    float v = (d11 * d20 - d01 * d21) / denominator;
    float w = (d00 * d21 - d01 * d20) / denominator;
    out[0] = 1.0f - v - w;
    out[1] = v;
    out[2] = w;
    return true;
}

// The cubic PN triangle of the corners and their normals at barycentric (u, v, w).
ePoint3 pnTrianglePoint(const ePoint3 p[3], const ePoint3 n[3], const float b[3]) {
    // A third of the way from corner i to corner j, dropped into the tangent plane at i; this
    // needs unit normals. From (0,0,0) with normal (0,0,1) towards (3,0,3) it gives (1,0,0)
    // instead of (1,0,1).
    auto edge = [&](int i, int j) { return (p[i] * 2.0f + p[j] - n[i] * (p[j] - p[i]).dot(n[i])) / 3.0f; };
    ePoint3 b210 = edge(0, 1), b120 = edge(1, 0), b021 = edge(1, 2);
    ePoint3 b012 = edge(2, 1), b102 = edge(2, 0), b201 = edge(0, 2);
    ePoint3 e = (b210 + b120 + b021 + b012 + b102 + b201) / 6.0f;
    ePoint3 centre = (p[0] + p[1] + p[2]) / 3.0f;
    // Pushes the inner control point beyond the edge points' mean by half their offset from the
    // flat centre. With normals perpendicular to the triangle both means coincide and the surface
    // stays flat.
    ePoint3 b111 = e + (e - centre) / 2.0f;
    float u = b[0], v = b[1], w = b[2];
    return p[0] * (u * u * u) + p[1] * (v * v * v) + p[2] * (w * w * w) + b210 * (3.0f * u * u * v) +
           b120 * (3.0f * u * v * v) + b201 * (3.0f * u * u * w) + b021 * (3.0f * v * v * w) +
           b102 * (3.0f * u * w * w) + b012 * (3.0f * v * w * w) + b111 * (6.0f * u * v * w);
}

} // namespace

eSnowCameraCtrl::eSnowCameraCtrl() {
    // The same default is given to the script property in meta(); the two have to agree.
    traceToTargetRatio.set(0.6f);
}

eSnowCameraCtrl::~eSnowCameraCtrl() = default;

void eSnowCameraCtrl::restart() {
    eScene* scene = eScene::current();
    traceToTargetRatio.setTimeSource(scene ? scene->animation() : nullptr);
    if (Actor* actor = owner())
        actor->setWorldSRP(actor->getLocalSRP());
    eFollowCameraCtrl::restart();
    _relativeSteering = false;
    _passTimer = 0.0f;
}

void eSnowCameraCtrl::cutIn() {
    eFollowCameraCtrl::cutIn();
    _passTimer = 0.0f;
}

// Takes the world hit into mesh space, finds its barycentric place in the flat triangle and
// evaluates the curved patch there. On false, out is left untouched and the caller keeps its flat
// hit.
bool eSnowCameraCtrl::curvedSurfacePoint(eTriMesh* mesh, int triangle, const ePoint3& hit, ePoint3& out) {
    eGeoSet* set = mesh ? mesh->getGeoSet() : nullptr;
    if (!set)
        return false;
    const e3fXArray* normals = set->normals[set->currentCopy];
    if (!normals)
        return false;
    int vertices[3];
    ePoint3 corners[3];
    if (triangle < 0 || !getTriangleCorners(*set, std::uint32_t(triangle), vertices, corners))
        return false;
    ePoint3 n[3];
    for (int i = 0; i < 3; ++i) {
        if (vertices[i] >= normals->count)
            return false;
        const ePoint4& q = (*normals)[vertices[i]];
        n[i] = ePoint3(q.x, q.y, q.z);
        float length = n[i].length();
        if (!(length > 0.0f))
            return false;
        n[i] = n[i] / length;
    }
    eTransform* frame = mesh->getParentTransform();
    eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    // A zero scale has no inverse to bring the hit into mesh space.
    if (world.scale == 0.0f)
        return false;
    float b[3];
    if (!barycentric(corners[0], corners[1], corners[2], world.inverse().transformPoint(hit), b))
        return false;
    out = world.transformPoint(pnTrianglePoint(corners, n, b));
    return true;
}

bool eSnowCameraCtrl::traceFloorCeil() {
    ePoint3 actor = actorPosition();
    eVerticalTrace trace;
    trace.setCollisionKind(SNOW_TRACE_KIND);
    trace.findAll = true;
    trace.reset();
    trace.setSegment(actor, -10000.0f, 10000.0f, 10.0f);
    if (eALBox* box = traceBox())
        trace.iterateColliders(box);

    auto followActor = [&] {
        _floorPoint.x = actor.x;
        _floorPoint.y = actor.y;
    };
    // Tested before the timer is cleared further down, so once the limit is passed this branch
    // repeats until cutIn() or restart() zeroes the timer.
    if (_passTimer > PASS_THROUGH_HOLD) {
        // Held long enough: the camera ignores the floor until the next cut.
        followActor();
        return false;
    }
    if (trace.upperKind != -1 && trace.upperNode) {
        std::uint16_t flags = trace.upperNode->getNoCollideFlags();
        // A surface the hero passes but the camera does not stop at: only x and y follow the
        // actor, and the floor height stays as the last accepted trace left it.
        if ((flags & HERO_PASSES) && !(flags & CAMERA_STOPS)) {
            followActor();
            eScene* scene = eScene::current();
            _passTimer += scene ? scene->step : 1.0f;
            return false;
        }
    }
    // One trace without such a surface restarts the count, so the hold has to be uninterrupted.
    _passTimer = 0.0f;
    _floorKind = trace.lowerKind;

    if (trace.upperKind != -1 && (std::uint32_t(trace.upperKind) & WATER_BIT)) {
        // Under water the floor is put lookAtH below the surface unless the real bottom is higher.
        // With water at 500 and lookAtH 120 that is 380; a bottom at 400 wins.
        float surface = trace.upperPoint.z - lookAtH;
        _floorPoint = ePoint3(trace.upperPoint.x, trace.upperPoint.y, surface);
        if (trace.lowerKind != -1 && trace.lowerPoint.z > surface)
            _floorPoint.z = trace.lowerPoint.z;
        _floorNormal = ePoint3(0.0f, 0.0f, 1.0f);
        _onGround = true;
        return true;
    }
    if (trace.lowerKind != -1 && trace.lowerNode && trace.lowerTri >= 0) {
        _floorPoint = trace.lowerPoint;
        _floorNormal = trace.lowerNormal;
        _onGround = true;
        if (!disableNPatchTess) {
            ePoint3 curved;
            if (curvedSurfacePoint(trace.lowerNode, trace.lowerTri, trace.lowerPoint, curved)) {
                _floorPoint = curved;
            } else {
                // Only missing normals are reported, once per mesh; other failures, such as a
                // degenerate triangle, silently keep the flat hit.
                eGeoSet* set = trace.lowerNode->getGeoSet();
                bool noNormals = !set || !set->normals[set->currentCopy];
                if (noNormals &&
                    std::find(_warned.begin(), _warned.end(), trace.lowerNode) == _warned.end()) {
                    _warned.push_back(trace.lowerNode);
                    std::cout << "WARNING: " << trace.lowerNode->getName().c_str() << " has no normals."
                              << std::endl;
                }
            }
        }
        return true;
    }
    followActor();
    _onGround = false;
    return false;
}

// A negative _snowCounter means the snow point is locked to the floor. If the floor drops from 100
// to 0, the gap exceeds 50 and the lock opens: the snow point keeps its height of 100 until the
// interpolated actor is lower, then goes down with it. Once the floor is level with it or above,
// it lands there.
void eSnowCameraCtrl::updateTarget(float dt, float fraction) {
    eCameraTarget::updateTarget(dt, fraction);
    if (std::fabs(_snowPoint.z - _floorPoint.z) > 50.0f)
        _snowCounter = 0;
    if (_snowCounter < 0) {
        _snowPoint = _floorPoint;
        return;
    }
    ++_snowCounter;
    if (_snowPoint.z > _interpolatedActor.z) {
        _snowPoint = _interpolatedActor;
    } else {
        _snowPoint.x = _floorPoint.x;
        _snowPoint.y = _floorPoint.y;
    }
    if (_floorPoint.z >= _snowPoint.z) {
        float rise = _floorPoint.z - _snowPoint.z;
        if (rise > 0.001f) {
            // The jump in height is handed to the offset ease, whose value getTargetPoint() adds
            // to the snow point; the lock then closes again.
            startOffsetEase(rise);
            _snowCounter = -1;
        }
        _snowPoint = _floorPoint;
    }
}

void eSnowCameraCtrl::resetTracePoint() {
    eCameraTarget::resetTracePoint();
    _snowPoint = _floorPoint;
    // Starts locked, so a reset causes no catch-up from the old height.
    _snowCounter = -1;
}

ePoint3& eSnowCameraCtrl::getTargetPoint(ePoint3& out) {
    if (_relativeSteering || _passTimer > 0.0f) {
        out = _floorPoint;
        return out;
    }
    ePoint3 snow(_snowPoint.x, _snowPoint.y, _snowPoint.z + _offsetValue);
    // A ratio of 0 gives the snow point, 1 the actor. At 0.6, with heights 100 and 200 and no
    // offset, the target is at 160.
    out = lerp(snow, actorPosition(), traceToTargetRatio.get());
    return out;
}

bool eSnowCameraCtrl::isTracePointEnabled() {
    return _relativeSteering || eFollowCameraCtrl::isTracePointEnabled();
}

ePoint3& eSnowCameraCtrl::getResponsePoint(ePoint3& out, const ePoint3& point) {
    eFollowCameraCtrl::getResponsePoint(out, point);
    // During pass-through the response point may not sink below the held floor height.
    if (_passTimer > 0.0f)
        out.z = std::max(out.z, _floorPoint.z);
    return out;
}

int eSnowCameraCtrl::meta(eObject* object, eMsg* msg) {
    using S = eSnowCameraCtrl;
    auto* self = static_cast<eSnowCameraCtrl*>(object);
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("pathDirAmount", propertyOffset(&S::pathDirAmount), 0.5f);
        e->enumBoolProp("disableNPatchTess", propertyOffset(&S::disableNPatchTess), false);
        // Enumeration may run without an object, so a temporary value describes the property; the
        // null test comes only after this branch.
        FloatValue probe;
        probe.blend(nullptr, propertyOffset(&S::traceToTargetRatio), "traceToTargetRatio", msg, 0.6f);
        e->enumMessage("enableRelativeSteering", nullptr);
        e->enumMessage("disableRelativeSteering", nullptr);
        return eFollowCameraCtrl::meta(object, msg);
    }
    if (!self)
        return eFollowCameraCtrl::meta(object, msg);
    if (name == "enableRelativeSteering" || name == "disableRelativeSteering") {
        self->_relativeSteering = name == "enableRelativeSteering";
        return 1;
    }
    int answer = self->traceToTargetRatio.blend(self, propertyOffset(&S::traceToTargetRatio),
                                                "traceToTargetRatio", msg, 0.6f);
    // An answer of -1 means the property did not take the message, which then goes to the base
    // class.
    return answer != -1 ? answer : eFollowCameraCtrl::meta(object, msg);
}
