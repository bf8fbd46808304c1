// The hero's collision shape and collision action, least versions. eHShape: a child node of the
// hero actor holding the shape as a base height and three sections of (radius, height) stacked
// upwards. eMerekIA: the action that places that shape at the hero's feet among the colliders of a
// collision box and reports the ground and ceiling under and above it (a vertical trace) and the
// push out of the walls (a sphere response at the shape's middle). The whole action, sweeping the
// shape against the triangles, comes with the hero collision work. Main thread only.
#pragma once

#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/world/surface_material.h"

class eALBox;
class eHistory;
class eTriMesh;

class eHShape : public eGeometry {
    E_CLASS(eHShape)

    static constexpr int SECTIONS = 3;

    eHShape();
    eHShape(const eHShape& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eHShape(*this, cloner); }

    void reset();
    void setBaseHeight(float height) noexcept { _baseHeight = height; }
    void setSection(int index, float radius, float height);
    // Done with the sections: the bounds follow them.
    void finish();

    float baseHeight() const noexcept { return _baseHeight; }
    float sectionRadius(int index) const { return _radius[index]; }
    float sectionHeight(int index) const { return _height[index]; }
    float totalHeight() const noexcept;
    float maxRadius() const noexcept;

private:
    float _baseHeight = 0.0f;
    float _radius[SECTIONS] = {};
    float _height[SECTIONS] = {};
};

class eMerekIA : public eSphereResponseIA {
public:
    // The hero's collision kind.
    static constexpr int HERO_KIND = 32;

    eMerekIA();

    // Finds the actor's shape and takes the history's water and hurt switches.
    void attach(eNode* actor, const eHistory& history);
    void setWaterRange(float start, float end) noexcept {
        _waterStart = start;
        _waterEnd = end;
    }
    void setPosition(const ePoint3& feet) noexcept { _feet = feet; }
    const ePoint3& position() const noexcept { return _feet; }
    void reset();
    // The walls and the ground and ceiling of the colliders of box (or of node's subtree).
    void visitColliders(eALBox* box);
    void visitSubtree(eNode* node);
    // Settles the feet on the ground or under the ceiling found for a vertical step of motionZ
    // (sign its direction) and the snap distance.
    void resolveVertical(float motionZ, int sign, float snap);

    const ePoint3& correction() const noexcept { return _correction; }
    void clearCorrection() noexcept { _correction = ePoint3(0.0f, 0.0f, 0.0f); }
    const ePoint3& verticalCorrection() const noexcept { return _verticalCorrection; }
    const ePoint3& ceilingOffset() const noexcept { return _ceilingOffset; }
    std::int32_t groundKind() const noexcept { return _groundKind; }
    std::int32_t ceilingKind() const noexcept { return _ceilingKind; }
    const ePoint3& ceilingPoint() const noexcept { return _ceilingPoint; }
    const ePoint3& groundPoint() const noexcept { return _groundPoint; }
    const ePoint3& groundNormal() const noexcept { return _groundNormal; }
    eNode* groundNode() const noexcept { return _groundNode; }
    const eSurfaceMaterial& groundMaterial() const noexcept { return _groundMaterial; }
    // The ground mesh's own material record (it lives as long as the level); null without one.
    const eSurfaceMaterial* groundSurface() const noexcept { return _groundSurface; }
    bool isBlocked() const noexcept { return _blocked; }
    bool isWayDownClosed() const noexcept { return false; }
    bool isWayUpClosed() const noexcept { return false; }
    eHShape* shape() const noexcept { return _shape; }

private:
    void runQueries(eALBox* box, eNode* node);
    float shapeTop() const;

    eHShape* _shape = nullptr;
    float _waterStart = 0.0f;
    float _waterEnd = 110.0f;
    bool _skipWater = true;
    ePoint3 _feet{0.0f, 0.0f, 0.0f};
    ePoint3 _correction{0.0f, 0.0f, 0.0f};
    ePoint3 _verticalCorrection{0.0f, 0.0f, 0.0f};
    ePoint3 _ceilingOffset{0.0f, 0.0f, 0.0f};
    std::int32_t _groundKind = -1;
    std::int32_t _ceilingKind = -1;
    ePoint3 _groundPoint{0.0f, 0.0f, 0.0f};
    ePoint3 _groundNormal{0.0f, 0.0f, 1.0f};
    ePoint3 _ceilingPoint{0.0f, 0.0f, 0.0f};
    eNode* _groundNode = nullptr;
    eSurfaceMaterial _groundMaterial;
    const eSurfaceMaterial* _groundSurface = nullptr;
    bool _blocked = false;
    bool _groundFound = false;
    bool _ceilingFound = false;
};
