// The two small tracers the hero collision action uses against cylinder nodes. eDIACyilinderTrace
// runs one vertical segment through a node and hands every surface it crosses to its owning
// eMerekIA, as floor and ceiling contacts, or, under a jump attack on destroyable material, as the
// node's "destroy" when a hit lies under the feet. eTraceCylinderAndGetClosest traces short
// segments against one cylinder in its own space and keeps the hit nearest in plan to a reference
// point. Both live on the stack of one visit. Main thread only.
#pragma once

#include "engine/scene/nodes/tracer.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"

class eMerekIA;

class eDIACyilinderTrace : public eTracer {
public:
    // The segment from..to (world); position is the query's (hits are recorded relative to it).
    eDIACyilinderTrace(eMerekIA& owner, const ePoint3& from, const ePoint3& to, const ePoint3& position,
                       bool destroy);

    // Runs the segment through node; true when anything was recorded or a destroy was found.
    bool run(eNode* node);
    bool destroyFound() const noexcept { return _destroyFound; }

    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

private:
    eMerekIA& _owner;
    ePoint3 _position;
    bool _destroy;
    bool _destroyFound = false;
};

class eTraceCylinderAndGetClosest {
public:
    // world: the cylinder's frame (it stands on its origin along +z); reference: the world point
    // plan distances are measured from.
    eTraceCylinderAndGetClosest(const ePoint3& reference, const eSRP& world);
    virtual ~eTraceCylinderAndGetClosest() = default;

    // The world segment from..to against the cylinder of radius and height; every hit goes to hook.
    void trace(const ePoint3& from, const ePoint3& to, float radius, float height);
    // A hit in the cylinder's space, with its outward normal there.
    virtual void hook(const ePoint3& local, const ePoint3& localNormal);

    bool found = false;
    float nearestDistance = 99999.0f;
    ePoint3 nearestPoint{0.0f, 0.0f, 0.0f};
    ePoint3 nearestNormal{0.0f, 0.0f, 0.0f};

private:
    ePoint3 _reference;
    eSRP _world;
    eSRP _inverse;
};
