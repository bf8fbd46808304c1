// eVisGraph4: a cell graph made by an outside tool and stored as the object archive
// "\vis4.VisGraph" in a level's folder; the level build turns it into the scene's cells and
// portals. Cells are convex plane sets bounded by edges; an edge joins two points and lists the
// stretches of it one can see through. Reading refuses a graph that would not fit the scene's
// visibility limits or that refers to points or edges it does not have, naming the archive.
#pragma once

#include "engine/scene/core/vis_data.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/relocatable.h"

#include <cstdint>

struct eVisGraphCell {
    static constexpr int MAX_TAGS = 9;
    // Kept for the tool that wrote them; never read.
    std::int32_t tagCount = 0;
    std::uint16_t tags[MAX_TAGS] = {};
    eConvexVolume planes;
    eArray<std::uint16_t> edges;
};
template <>
struct eRelocatable<eVisGraphCell> : std::true_type {};

struct eVisGraphOpening {
    // Fractions of the way from the edge's first point to its second.
    float t0 = 0.0f;
    float t1 = 0.0f;
};

struct eVisGraphEdge {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    eArray<eVisGraphOpening> openings;
};
template <>
struct eRelocatable<eVisGraphEdge> : std::true_type {};

class eVisGraph4 : public eRefCounter {
    E_CLASS(eVisGraph4)

    void serialize(Archive& archive) override;

    eArray<eVisGraphCell> cells;
    eArray<ePoint3> points;
    eArray<eVisGraphEdge> edges;
};
