/*
 * Holds the process-wide draw switches and layer mask, and tests spheres and boxes against the
 * context's view planes. Both tests first move the shape by the top of the matrix stack, so the
 * planes must be in the space that matrix leads to.
 */
#include "engine/scene/core/scene_draw.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t switches = 0x40001FFF;
std::uint32_t layers = 0xFFFFFFFF;

} // namespace

std::uint32_t drawSwitches() noexcept {
    return switches;
}

void setDrawSwitches(std::uint32_t word) noexcept {
    switches = word;
}

std::uint32_t globalLayerMask() noexcept {
    return layers;
}

void setGlobalLayerMask(std::uint32_t mask) noexcept {
    layers = mask;
}

bool isInDrawnLayers(std::int32_t layerMask) noexcept {
    // A node with layer mask 0 is in no layer, whatever the global mask.
    return (std::uint32_t(layerMask) & layers) != 0;
}

void setDrawSwitch(std::uint32_t bit, bool on) {
    switches = on ? switches | bit : switches & ~bit;
}

void eSceneDraw::setViewPlanes(const ePlane* frustum, const ePlane* outer) {
    std::copy(frustum, frustum + 6, frustumPlanes);
    std::copy(outer, outer + 4, outerPlanes);
}

int eSceneDraw::testSphere(const eSphere& sphere) const {
    return testSphereUnder(getTopMatrix(), getTopScale(), sphere);
}

int eSceneDraw::testSphereUnder(const eMatrix4& top, float scale, const eSphere& sphere) const {
    if (sphere.radius < 0.0f)
        return OUTSIDE;
    ePoint3 c = top.transformPoint(sphere.centre);
    // A negative scale must not turn the radius negative, which would upset the comparisons below.
    float r = std::fabs(scale) * sphere.radius;
    bool inside = true;
    for (const ePlane& plane : frustumPlanes) {
        // With r = 2, a distance of -3 is outside, 1 crosses the plane, and 2 is still inside it.
        float d = plane.normal.dot(c) + plane.d;
        if (d < -r)
            return OUTSIDE;
        if (d < r)
            inside = false;
    }
    if (inside)
        return INSIDE;
    for (const ePlane& plane : outerPlanes)
        if (plane.normal.dot(c) + plane.d < r)
            return CROSSING_GUARD;
    return CROSSING;
}

int eSceneDraw::testBox(const eBox3& box) const {
    if (box.maximum.x < box.minimum.x)
        return OUTSIDE;
    const eMatrix4& top = getTopMatrix();
    ePoint3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: 5 takes maximum x, minimum y and maximum z.
        ePoint3 corner((i & 1) ? box.maximum.x : box.minimum.x, (i & 2) ? box.maximum.y : box.minimum.y,
                       (i & 4) ? box.maximum.z : box.minimum.z);
        corners[i] = top.transformPoint(corner);
    }
    bool marked[6] = {};
    bool anyMarked = false;
    for (int p = 0; p < 6; ++p) {
        int behind = 0;
        for (const ePoint3& corner : corners)
            if (frustumPlanes[p].normal.dot(corner) + frustumPlanes[p].d < 0.0f)
                ++behind;
        // A single plane must have all eight corners behind it to reject the box, so a box just
        // beyond a frustum edge can still count as crossing.
        if (behind == 8)
            return OUTSIDE;
        if (behind > 0) {
            marked[p] = true;
            anyMarked = true;
        }
    }
    if (!anyMarked)
        return INSIDE;
    if (marked[4] || marked[5])
        return CROSSING_GUARD;
    // Only side planes are crossed: the code of the enclosing subtree is handed on, not a new one.
    return cullState;
}
