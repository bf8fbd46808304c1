#include "gadgets/hero/hero_shape.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/history.h"
#include "lang/registration.h"

#include <algorithm>

namespace {

int shapeMeta(eObject* object, eMsg* msg) {
    return eGeometry::meta(object, msg);
}

constexpr std::uint32_t HURT_OBJECT = 0x20000007;
// How far above the top of the shape a ceiling still counts as the ceiling.
constexpr float CEILING_PROBE = 30.0f;
constexpr float TRACE_BELOW = 200.0f;
constexpr float TRACE_ABOVE = 600.0f;
// Walkable ground at most this far below the feet holds a hero that is not falling: it is pulled
// down onto it (a falling hero only within the caller's snap distance).
constexpr float LEVEL_SNAP = 15.0f;

} // namespace

E_TABLE_CLASS_RECORD(eHShape, eGeometry, eCreate<eHShape>, shapeMeta);

eHShape::eHShape() {
    setName(eString("eHShape"));
    setNoCollideFlags(COLLIDES_WITH_NOTHING);
}

eHShape::eHShape(const eHShape& source, eCloner& cloner) : eGeometry(source, cloner) {
    _baseHeight = source._baseHeight;
    std::copy(source._radius, source._radius + SECTIONS, _radius);
    std::copy(source._height, source._height + SECTIONS, _height);
}

void eHShape::reset() {
    _baseHeight = 0.0f;
    std::fill(_radius, _radius + SECTIONS, 0.0f);
    std::fill(_height, _height + SECTIONS, 0.0f);
}

void eHShape::setSection(int index, float radius, float height) {
    _radius[index] = radius;
    _height[index] = height;
}

void eHShape::finish() {
    invalidateBox();
}

float eHShape::totalHeight() const noexcept {
    return _baseHeight + _height[0] + _height[1] + _height[2];
}

float eHShape::maxRadius() const noexcept {
    return std::max({_radius[0], _radius[1], _radius[2]});
}

eMerekIA::eMerekIA() {
    setCollisionKind(HERO_KIND);
}

void eMerekIA::attach(eNode* actor, const eHistory& history) {
    _shape = nullptr;
    if (auto* group = dynamic_cast<eGroup*>(actor))
        for (int i = 0; i < group->childCount() && !_shape; ++i)
            _shape = dynamic_cast<eHShape*>(group->child(i));
    _skipWater = history.skipWater;
    if (history.skipHurtObject) {
        setMaterialEnabled(HURT_OBJECT, false);
        setMaterialDetected(HURT_OBJECT, false);
    }
    ignoredNode = actor;
}

void eMerekIA::reset() {
    _correction = _verticalCorrection = _ceilingOffset = ePoint3(0.0f, 0.0f, 0.0f);
    _groundKind = _ceilingKind = -1;
    _groundNode = nullptr;
    _groundNormal = ePoint3(0.0f, 0.0f, 1.0f);
    _groundMaterial = eSurfaceMaterial();
    _groundSurface = nullptr;
    _blocked = _groundFound = _ceilingFound = false;
}

float eMerekIA::shapeTop() const {
    return _shape ? _shape->totalHeight() : 115.0f;
}

void eMerekIA::visitColliders(eALBox* box) {
    runQueries(box, nullptr);
}

void eMerekIA::visitSubtree(eNode* node) {
    runQueries(nullptr, node);
}

void eMerekIA::runQueries(eALBox* box, eNode* node) {
    float radius = _shape && _shape->maxRadius() > 0.0f ? _shape->maxRadius() : 30.0f;
    float base = _shape ? _shape->baseHeight() : 15.0f;
    // The sphere rides above the step height: what lies lower is ground, not wall.
    setSphere(radius, _feet + ePoint3(0.0f, 0.0f, base + radius));
    if (box)
        iterateColliders(box);
    else if (node)
        node->accept(*this);
    eSphereResponseIA::resolve();
    _correction = ePoint3(getPushOut().x, getPushOut().y, 0.0f);

    eHeroVerticalTrace trace;
    trace.setCollisionKind(HERO_KIND);
    trace.skipWater = _skipWater;
    trace.ignoredNode = ignoredNode;
    trace.findAll = true;
    trace.setSegment(_feet, -TRACE_BELOW, TRACE_ABOVE, base);
    if (box)
        trace.iterateColliders(box);
    else if (node)
        node->accept(trace);
    _groundFound = trace.lowerKind != -1;
    _ceilingFound = trace.upperKind != -1;
    if (_groundFound) {
        _groundPoint = trace.lowerPoint;
        _groundNormal = trace.lowerNormal.z < 0.0f ? -trace.lowerNormal : trace.lowerNormal;
        _groundNode = trace.lowerNode;
        eMaterial* material = trace.lowerNode ? trace.lowerNode->getMaterial() : nullptr;
        _groundMaterial = material ? material->surface : eSurfaceMaterial();
        _groundSurface = material ? &material->surface : nullptr;
        _groundKind = trace.lowerKind;
    }
    if (_ceilingFound) {
        _ceilingPoint = trace.upperPoint;
        _ceilingKind = trace.upperKind;
    }
}

void eMerekIA::resolveVertical(float, int sign, float snap) {
    _verticalCorrection = _ceilingOffset = ePoint3(0.0f, 0.0f, 0.0f);
    std::int32_t found = _groundKind;
    _groundKind = -1;
    if (_groundFound) {
        float gap = _feet.z - _groundPoint.z;
        if (gap <= 0.0f || gap <= (sign < 0 ? snap : LEVEL_SNAP)) {
            _verticalCorrection = ePoint3(0.0f, 0.0f, -gap);
            _groundKind = found;
        } else {
            _groundNode = nullptr;
        }
    }
    if (_ceilingFound) {
        float above = _ceilingPoint.z - (_feet.z + shapeTop());
        if (above <= CEILING_PROBE) {
            if (above < 0.0f)
                _ceilingOffset = ePoint3(0.0f, 0.0f, above);
        } else {
            _ceilingKind = -1;
        }
    }
}
