/*
 * Makes the triangle meshes of an actor sway by moving their vertices along the normals in sine
 * waves. begin gives each usable mesh a modifier, whose init copies the rest pose and derives a
 * weight and a phase per vertex. apply then computes the vertices from that copy and the scene
 * time, so displacements do not add up from frame to frame. The gadget's properties reach the
 * modifiers in restart, not in begin, so a changed property takes effect at the next restart.
 */
#include "gadgets/actor/wind_effect.h"

#include "data/global_settings.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eWindEffect, Gadget, eCreate<eWindEffect>, eWindEffect::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831855f;

} // namespace

void eWindEffectModifier::init(eTriMesh* mesh) {
    time = 0.0f;
    mesh->setModifier(this);
    eGeoSet* set = mesh->getGeoSet();
    e3fXArray* points = set ? set->points[set->currentCopy].get() : nullptr;
    const int n = points ? points->count : 0;
    // Cleared before the early return, so a mesh without usable data leaves empty arrays and apply
    // moves nothing.
    rest.clear();
    weights.clear();
    phases.clear();
    // Without a weight for every vertex there is no pose to take (begin warns about such meshes).
    if (n == 0 || !set->colors || set->colors->count < n)
        return;
    const e3fXArray& p = *points;
    // Finds the end vertices along the longer of the x and y extents and places a reference point
    // at right angles to the line between them, ten times its length away. For ends (0, 0) and
    // (100, 0) the point is (0, 1000).
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 1; i < n; ++i) {
        if (p[i].x < p[minX].x)
            minX = i;
        if (p[i].x > p[maxX].x)
            maxX = i;
        if (p[i].y < p[minY].y)
            minY = i;
        if (p[i].y > p[maxY].y)
            maxY = i;
    }
    const bool alongX = p[maxY].y - p[minY].y < p[maxX].x - p[minX].x;
    const ePoint4& a = p[alongX ? minX : minY];
    const ePoint4& b = p[alongX ? maxX : maxY];
    const float qx = -10.0f * (b.y - a.y);
    const float qy = 10.0f * (b.x - a.x);
    eGeoArray<ePoint4>& colors = *set->colors;
    highest = lowest = p[0].z;
    for (int i = 0; i < n; ++i) {
        rest.push(p[i]);
        // The alpha channel carries the weight and is overwritten with 1 afterwards, so it can be
        // read only once: another init on the same colours would get weight 1 for every vertex.
        weights.push(colors[i].w);
        colors[i].w = 1.0f;
        float dx = p[i].x - qx;
        float dy = p[i].y - qy;
        // With neither difference at zero, atan2 always gets a defined direction.
        if (dx == 0.0f)
            dx = 1.0f;
        if (dy == 0.0f)
            dy = 1.0f;
        // The angle is brought into 0 to 2 pi and scaled by 8. In the example above the two ends
        // get phases of about 25.1 and 24.3: the distant reference point makes the phase change
        // slowly along the mesh.
        float angle = std::atan2(dx, dy);
        if (angle < 0.0f)
            angle += TWO_PI;
        phases.push(8.0f * angle);
        highest = std::fmax(highest, p[i].z);
        lowest = std::fmin(lowest, p[i].z);
    }
    height = highest - lowest;
}

void eWindEffectModifier::setParams(float horizontal, float vertical, float side, float minimal, float speed,
                                    float verticalShiftValue, float horizontalShiftValue) {
    horizontalPower = horizontal;
    verticalPower = vertical;
    sidePower = side;
    minimalDisturbance = minimal;
    deformationSpeed = speed;
    verticalShift = verticalShiftValue;
    horizontalShift = horizontalShiftValue;
}

void eWindEffectModifier::apply(eGeoSet* geoSet) {
    e3fXArray* points = geoSet ? geoSet->points[geoSet->currentCopy].get() : nullptr;
    e3fXArray* normals = geoSet ? geoSet->normals[geoSet->currentCopy].get() : nullptr;
    if (!points || !normals)
        return;
    // The set may have changed since the rest pose was taken: only vertices all arrays hold.
    int n = rest.count();
    n = std::min(n, points->count);
    n = std::min(n, normals->count);
    // Both divisors and inputs are prepared once for all vertices. A flat mesh has height 0 and
    // uses 1 instead, which avoids dividing by zero.
    const float s = deformationSpeed * time;
    const float h = height == 0.0f ? 1.0f : height;
    const float m = minimalDisturbance;
    for (int i = 0; i < n; ++i) {
        const float theta = phases[i] * horizontalShift + s;
        // Runs from -pi at the lowest vertex to 0 at the highest. With minimalDisturbance 0.7 both
        // factors stay between 0.4 and 1. At mid height with theta 0 the sine is -1 and k1 is 0.4,
        // so weight 1 and horizontalPower 200 give a push of 80. The different rates, 0.05 and
        // 0.03, let push and drop drift out of step.
        const float a = PI * (rest[i].z - highest) / h;
        const float k1 = m + (1.0f - m) * std::sin(a + 0.05f * theta);
        const float k2 = m + (1.0f - m) * std::sin(a + 0.03f * theta);
        const float push = weights[i] * k1 * horizontalPower;
        const float drop = weights[i] * k2 * verticalPower;
        const ePoint4& normal = (*normals)[i];
        (*points)[i] = ePoint4(rest[i].x - push * normal.x, rest[i].y - push * normal.y,
                               rest[i].z - push * normal.z - drop, rest[i].w - push * normal.w);
    }
    // Stored for the next call, so the first apply after init works with time 0. Without a scene
    // the time stays 0 and the mesh holds one shape.
    eScene* scene = eScene::current();
    time = 2.0f * (scene ? scene->time : 0.0f);
}

eWindEffect::eWindEffect() = default;

eWindEffect::~eWindEffect() = default;

Actor* eWindEffect::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // On this platform no modifier is created, so restart later loops over an empty list.
    if (theGlobalSettings.isPS2OrSim()) {
        std::cout << "INFO: no eWindEffect on PS2OrSim...\n";
        return result;
    }
    eArray<eNode*> meshes;
    if (owner)
        collectNodesByNameStartsWith(meshes, owner, eString(), &eTriMesh::typeInfo);
    if (meshes.isEmpty())
        eErrorfAt(eErrorSite::here("windEffect"), "eWindEffect in actor %s couldn't find any trimesh !",
                  owner ? owner->getName().c_str() : "");
    for (eNode* node : meshes) {
        auto* mesh = static_cast<eTriMesh*>(node);
        eGeoSet* set = mesh->getGeoSet();
        // A mesh without a geometry set passes both checks; init copes with it and leaves its
        // modifier without vertices.
        if (set && set->vertexFormat != 0) {
            std::cout << colorRed << "WARNING: eWindEffect tri mesh found " << mesh->getName().c_str()
                      << ", but has unsupported vertex format" << colorEndl;
            continue;
        }
        // The weights are the colours' alphas: a mesh whose colours miss vertices has none to read.
        const e3fXArray* points = set ? set->points[set->currentCopy].get() : nullptr;
        const int vertices = points ? points->count : 0;
        if (vertices > 0 && (!set->colors || set->colors->count < vertices)) {
            std::cout << colorRed << "WARNING: eWindEffect tri mesh found " << mesh->getName().c_str()
                      << ", but its vertex colours are missing or short" << colorEndl;
            continue;
        }
        if (theGlobalSettings.isDebugFX())
            std::cout << "INFO: eWindEffect tri mesh found " << mesh->getName().c_str() << "\n";
        eRef<eWindEffectModifier> modifier(new eWindEffectModifier);
        modifiers.pushRef(modifier);
        modifier->init(mesh);
    }
    return result;
}

// Drops the gadget's own references only; the modifier set on each mesh is not taken off here.
void eWindEffect::end(Actor* owner, State* state) {
    modifiers.clear();
    Gadget::end(owner, state);
}

// The horizontal shift is scaled by 1000 on the way, so the default 3 reaches the phase formula as
// 3000.
void eWindEffect::restart() {
    for (const eRef<eWindEffectModifier>& modifier : modifiers)
        modifier->setParams(horizontalDeformationPower, verticalDeformationPower, sideDeformationPower,
                            minimalDisturbance, deformationSpeed, verticalShift, horizontalShift * 1000.0f);
}

int eWindEffect::meta(eObject* object, eMsg* msg) {
    using F = eWindEffect;
    // The properties are added and the message still goes on to Gadget, as every other message
    // does, so the base class can list its own.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("horizontalDeformationPower", propertyOffset(&F::horizontalDeformationPower),
                         200.0f);
        e->enumFloatProp("verticalDeformationPower", propertyOffset(&F::verticalDeformationPower), 15.0f);
        e->enumFloatProp("sideDeformationPower", propertyOffset(&F::sideDeformationPower), 15.0f);
        e->enumFloatProp("minimalDisturbance", propertyOffset(&F::minimalDisturbance), 0.7f);
        e->enumFloatProp("deformationSpeed", propertyOffset(&F::deformationSpeed), 1.0f);
        e->enumFloatProp("verticalShift", propertyOffset(&F::verticalShift), 3.0f);
        e->enumFloatProp("horizontalShift", propertyOffset(&F::horizontalShift), 3.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
