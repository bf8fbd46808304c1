// The collision shape nodes level designers place instead of meshes: eCylNode, a cylinder standing
// on its origin along +z with a radius and a height, and eSphNode, a sphere of a radius at its
// origin, both in their own frame (the node's world scale scales them). They draw nothing but
// their outline, and that only while the collision debug display is on; collision queries visit
// them as shapes. Both archive their shape after the geometry's part.
#pragma once

#include "engine/scene/nodes/geometry.h"

// The collision debug display (the application's debug-draw bit 0): shape nodes draw themselves.
void setCollisionDebugDisplay(bool on) noexcept;
bool isCollisionDebugDisplay() noexcept;

class eCylNode : public eGeometry {
    E_CLASS(eCylNode)

    eCylNode();
    eCylNode(float radius, float height);
    eCylNode(const eCylNode& source, eCloner& cloner)
        : eGeometry(source, cloner), _radius(source._radius), _height(source._height) {}

    eObject* clone(eCloner& cloner) override { return new eCylNode(*this, cloner); }
    void serialize(Archive& archive) override;
    void dump(std::ostream& os, int indent) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeLocalBox() override;
    void computeBound() override;

    void setShape(float radius, float height) {
        _radius = radius;
        _height = height;
        invalidateBox();
    }
    float radius() const noexcept { return _radius; }
    float height() const noexcept { return _height; }

    static int meta(eObject* object, eMsg* msg) { return eGeometry::meta(object, msg); }

private:
    float _radius = 0.0f;
    float _height = 0.0f;
};

class eSphNode : public eGeometry {
    E_CLASS(eSphNode)

    eSphNode();
    explicit eSphNode(float radius);
    eSphNode(const eSphNode& source, eCloner& cloner) : eGeometry(source, cloner), _radius(source._radius) {}

    eObject* clone(eCloner& cloner) override { return new eSphNode(*this, cloner); }
    void serialize(Archive& archive) override;
    void dump(std::ostream& os, int indent) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeLocalBox() override;
    void computeBound() override;

    void setRadius(float radius) {
        _radius = radius;
        invalidateBox();
    }
    float radius() const noexcept { return _radius; }

    static int meta(eObject* object, eMsg* msg) { return eGeometry::meta(object, msg); }

private:
    float _radius = 0.0f;
};
