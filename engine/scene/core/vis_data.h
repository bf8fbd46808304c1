// The records of a scene's cell-and-portal visibility block, as the level build writes them and
// scene archives store them: portals, cells (the union of convex volumes, with the portals that
// border them) and the segments kept for inspecting a build. Plain values, stored by value in the
// scene's arrays. The point and sphere tests on cells are here; the walk through the portals is
// the scene's (eScene::visibleCells).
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
    // The average of the four corners.
    ePoint3 centre() const;
    void addExclusion(int portal) noexcept { exclusionSet |= std::uint64_t(1) << portal; }
    bool isOpen() const noexcept { return (flags & 1) != 0; }
};
template <>
struct eRelocatable<eVisPortal> : std::true_type {};

// The inner sides of its planes.
struct eConvexVolume {
    eArray<ePlane> planes;

    // On the inner side of every plane (a point on a plane is inside); no planes: every point.
    bool contains(const ePoint3& p) const;
    // Not wholly behind any plane; no planes: every sphere.
    bool touches(const ePoint3& centre, float radius) const;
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
    // In any of its volumes; a cell without volumes holds nothing.
    bool contains(const ePoint3& p) const;
    bool touches(const ePoint3& centre, float radius) const;
};
template <>
struct eRelocatable<eVisCell> : std::true_type {};

struct eVisDebugSegment {
    float color[4] = {};
    ePoint3 from;
    ePoint3 to;
};
static_assert(sizeof(eVisDebugSegment) == 40);

// A cell mask has bit i for cell i; all ones stands for every cell.
constexpr std::uint32_t ALL_CELLS = 0xFFFFFFFF;
// The walk shifts masks by cell and portal numbers, so no more may be stored.
constexpr int MAX_VIS_CELLS = 31;
constexpr int MAX_VIS_PORTALS = 64;

// Bit i for every cell i holding the point, or touched by the sphere.
std::uint32_t cellMaskOfPoint(const eArray<eVisCell>& cells, const ePoint3& p);
std::uint32_t cellMaskOfSphere(const eArray<eVisCell>& cells, const ePoint3& centre, float radius);
// The lowest-numbered cell holding the point, or -1.
int firstCellOf(const eArray<eVisCell>& cells, const ePoint3& p);

// Fatal, naming the archive, when the cells and portals break the limits or refer to a cell or
// portal that does not exist.
void checkVisLimits(const eArray<eVisCell>& cells, const eArray<eVisPortal>& portals,
                    const char* archiveName);
