// The records of a scene's cell-and-portal visibility block, as the level build writes them and
// scene archives store them: portals, cells (the union of convex volumes, with the portals that
// border them) and the segments kept for inspecting a build. Plain values, stored by value in the
// scene's arrays; what the run-time makes of them belongs to the visibility code.
#pragma once

#include "lang/array.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/relocatable.h"
#include "lang/string.h"

#include <cstdint>

class Archive;

struct eVisPortal {
    // The two cells the portal joins (255: none).
    std::uint8_t cellA = 255;
    std::uint8_t cellB = 255;
    // Bit j: a view that passed this portal may not pass portal j further along.
    std::uint64_t exclusionSet = 0;
    // Bit 0: open.
    std::uint8_t flags = 1;
    ePoint3 corners[4] = {};
    eString name;

    void serialize(Archive& archive);
};
template <>
struct eRelocatable<eVisPortal> : std::true_type {};

// The inner sides of its planes.
struct eConvexVolume {
    eArray<ePlane> planes;
};
template <>
struct eRelocatable<eConvexVolume> : std::true_type {};

struct eVisCell {
    std::int32_t flags = 0;
    eString name;
    eArray<eConvexVolume> volumes;
    // The portals bordering the cell, in the order they are tried.
    eArray<std::uint8_t> portals;
    std::int32_t weight = 0;

    void serialize(Archive& archive);
};
template <>
struct eRelocatable<eVisCell> : std::true_type {};

struct eVisDebugSegment {
    float color[4] = {};
    ePoint3 from;
    ePoint3 to;
};
static_assert(sizeof(eVisDebugSegment) == 40);
