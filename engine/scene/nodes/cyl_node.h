// eCylNode: a collision cylinder standing on its origin along +z, with a radius and a height in
// its own frame. It draws nothing; collision queries visit it as a cylinder. Its archive form is
// the geometry's (the shape is set by whoever builds it, such as a forest's collision).
#pragma once

#include "engine/scene/nodes/geometry.h"

class eCylNode : public eGeometry {
    E_CLASS(eCylNode)

    eCylNode() = default;
    eCylNode(float radius, float height) : _radius(radius), _height(height) {}
    eCylNode(const eCylNode& source, eCloner& cloner)
        : eGeometry(source, cloner), _radius(source._radius), _height(source._height) {}

    eObject* clone(eCloner& cloner) override { return new eCylNode(*this, cloner); }
    int accept(eIsectAction& visitor) override;
    void computeLocalBox() override;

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
