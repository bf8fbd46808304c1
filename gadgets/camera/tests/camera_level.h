// A level for the camera collision tests: meshes of world-space triangles below one transform at
// the identity, each a collider of the asker's box as the game camera's box would list it.
#pragma once

#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/math/point.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct Triangle {
    ePoint3 a, b, c;
};

// Two triangles of the quad a, b, c, d (in that order around it).
inline void addQuad(std::vector<Triangle>& out, const ePoint3& a, const ePoint3& b, const ePoint3& c,
                    const ePoint3& d) {
    out.push_back({a, b, c});
    out.push_back({a, c, d});
}

class CameraLevel : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh of the triangles with its collision box; noCollide and the surface kind as given.
    eTriMesh* addMesh(const std::vector<Triangle>& triangles, std::uint16_t noCollide = 0,
                      std::uint32_t kind = 0);
    eALBox* box() const { return asker->getALBox(); }

    eRef<eTransform> frame;
    eRef<eObserver> asker;
    std::vector<Triangle> all;
};

// The distance of p from the nearest point of the triangle.
float distanceToTriangle(const ePoint3& p, const Triangle& t);
// Whether the segment from..to passes through the triangle.
bool segmentHits(const ePoint3& from, const ePoint3& to, const Triangle& t);
