// eGeoEdge: a geometry node holding line segments (ledges, rails) as pairs of points: entries 2k
// and 2k + 1 are the ends of segment k. It has a bound and a collision role but draws nothing in
// normal drawing; debug drawing shows the segments in yellow while draw switch 0x20000 is on. A
// clone shares the point array. Main thread only.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/geometry.h"

class eGeoEdge : public eGeometry {
    E_CLASS(eGeoEdge)

    // The draw switch that shows the segments.
    static constexpr std::uint32_t DRAW_SWITCH_EDGES = 0x20000;

    eGeoEdge();
    eGeoEdge(const eGeoEdge& source, eCloner& cloner);
    ~eGeoEdge() override;

    eObject* clone(eCloner& cloner) override { return new eGeoEdge(*this, cloner); }
    // eGeometry's part, then the points: a reference from version 106, inline before.
    void serialize(Archive& archive) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    void computeLocalBox() override;

    eRef<eGeoArray<ePoint4>> edgePoints;
};
