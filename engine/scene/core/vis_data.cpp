/*
 * Stores and tests the cell-and-portal records of a scene. A query on a cell asks its volumes in
 * turn, and a volume asks its planes; the mask functions gather the answers for a whole cell array
 * into bits. Serializing does not check the numbers by which cells and portals refer to each
 * other, so checkVisLimits has to run once both arrays are complete.
 */
#include "engine/scene/core/vis_data.h"

#include "lang/archive.h"
#include "platform/fatal_error.h"

// The same calls read and write, so their order is the stored format and must not change.
void eVisPortal::serialize(Archive& archive) {
    archive.serialize(cellA);
    archive.serialize(cellB);
    archive.serialize(exclusionSet);
    archive.serialize(flags);
    for (ePoint3& corner : corners)
        archive.serializePoint3(corner);
    archive.serializeString(name);
}

void eVisCell::serialize(Archive& archive) {
    archive.serialize(flags);
    archive.serializeString(name);
    archive.serializeArray(volumes, 4, [&archive](eConvexVolume& volume) {
        archive.serializeArray(volume.planes, 16, [&archive](ePlane& plane) {
            archive.serializePoint3(plane.normal);
            archive.serialize(plane.d);
        });
    });
    archive.serializeArray(portals);
    archive.serialize(weight);
}

ePoint3 eVisPortal::centre() const {
    ePoint3 sum = corners[0] + corners[1] + corners[2] + corners[3];
    return sum * 0.25f;
}

// A point is inside a plane when n . p + d is at least 0. With normal (0, 1, 0) and d = -2, y = 5
// gives 3 and y = 2 gives 0, both inside, while y = 1 gives -1 and is outside.
bool eConvexVolume::contains(const ePoint3& p) const {
    for (int i = 0; i < planes.count(); ++i)
        if (planes[i].normal.dot(p) + planes[i].d < 0.0f)
            return false;
    return true;
}

// The radius is compared with a plane distance, which holds for unit normals. With normal (0, 1,
// 0), d = -2 and radius 1.5, a centre at y = 1 gives -1 and passes, while y = 0 gives -2 and
// fails. Planes are tested one by one, so a sphere just past a corner can pass without meeting the
// volume.
bool eConvexVolume::touches(const ePoint3& centre, float radius) const {
    for (int i = 0; i < planes.count(); ++i)
        if (planes[i].normal.dot(centre) + planes[i].d < -radius)
            return false;
    return true;
}

bool eVisCell::contains(const ePoint3& p) const {
    for (int i = 0; i < volumes.count(); ++i)
        if (volumes[i].contains(p))
            return true;
    return false;
}

bool eVisCell::touches(const ePoint3& centre, float radius) const {
    for (int i = 0; i < volumes.count(); ++i)
        if (volumes[i].touches(centre, radius))
            return true;
    return false;
}

std::uint32_t cellMaskOfPoint(const eArray<eVisCell>& cells, const ePoint3& p) {
    std::uint32_t mask = 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the second bound. Cells 0 and 3
    // holding the point give mask 9; no cell gives 0, not ALL_CELLS.
    for (int i = 0; i < cells.count() && i < 32; ++i)
        if (cells[i].contains(p))
            mask |= std::uint32_t(1) << i;
    return mask;
}

std::uint32_t cellMaskOfSphere(const eArray<eVisCell>& cells, const ePoint3& centre, float radius) {
    std::uint32_t mask = 0;
    for (int i = 0; i < cells.count() && i < 32; ++i)
        if (cells[i].touches(centre, radius))
            mask |= std::uint32_t(1) << i;
    return mask;
}

// Returns an index rather than a bit, so it needs no bound of 32. Where cells overlap, array order
// decides.
int firstCellOf(const eArray<eVisCell>& cells, const ePoint3& p) {
    for (int i = 0; i < cells.count(); ++i)
        if (cells[i].contains(p))
            return i;
    return -1;
}

void checkVisLimits(const eArray<eVisCell>& cells, const eArray<eVisPortal>& portals,
                    const char* archiveName) {
    // With at most 31 cells a full mask is 0x7FFFFFFF, which stays distinct from ALL_CELLS.
    if (cells.count() > MAX_VIS_CELLS)
        eErrorf("\"%s\": %i visibility cells (at most %i).", archiveName, cells.count(), MAX_VIS_CELLS);
    if (portals.count() > MAX_VIS_PORTALS)
        eErrorf("\"%s\": %i visibility portals (at most %i).", archiveName, portals.count(), MAX_VIS_PORTALS);
    // Both ends must be stored cells; an end left at 255 is refused as well.
    for (int j = 0; j < portals.count(); ++j)
        if (portals[j].cellA >= cells.count() || portals[j].cellB >= cells.count())
            eErrorf("\"%s\": visibility portal %i joins cells %i and %i of %i.", archiveName, j,
                    portals[j].cellA, portals[j].cellB, cells.count());
    for (int i = 0; i < cells.count(); ++i)
        for (int k = 0; k < cells[i].portals.count(); ++k)
            if (cells[i].portals[k] >= portals.count())
                eErrorf("\"%s\": visibility cell %i lists portal %i of %i.", archiveName, i,
                        cells[i].portals[k], portals.count());
}
