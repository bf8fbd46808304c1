// eTriAction: the per-triangle visitor that eGeoSet::forEachTriangle calls for every triangle of
// a set, whatever its strips and indices. visitTriangleIndices gets the three vertex numbers; its
// base form passes the addresses of the three current positions to visitTriangle, and skips a
// triangle whose positions the set does not hold (a packed set without float positions).
// eDrawEdgesAction collects the three edges of every triangle as line segments for debug drawing.
#pragma once

#include "lang/math/point.h"

#include <vector>

class eGeoSet;

class eTriAction {
public:
    virtual ~eTriAction() = default;
    virtual void visitTriangle(eGeoSet* geoSet, const ePoint4* point0, const ePoint4* point1,
                               const ePoint4* point2);
    virtual void visitTriangleIndices(eGeoSet* geoSet, int index0, int index1, int index2);
};

class eDrawEdgesAction : public eTriAction {
public:
    // Six vertices a triangle: point0-point1, point1-point2, point0-point2. The caller draws them
    // as separate lines.
    void visitTriangle(eGeoSet* geoSet, const ePoint4* point0, const ePoint4* point1,
                       const ePoint4* point2) override;

    std::vector<ePoint3> vertices;
};
