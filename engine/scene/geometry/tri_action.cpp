/*
 * Splits a visit into two stages: the index form looks up positions and calls the position form,
 * whose base does nothing, so a subclass may override either stage.
 */
#include "engine/scene/geometry/tri_action.h"

#include "engine/scene/geometry/geo_set.h"

void eTriAction::visitTriangle(eGeoSet*, const ePoint4*, const ePoint4*, const ePoint4*) {}

void eTriAction::visitTriangleIndices(eGeoSet* geoSet, int index0, int index1, int index2) {
    const e3fXArray* points = geoSet->points[geoSet->currentCopy];
    if (!points)
        return;
    int n = points->count;
    // With 4 points, index 4 already drops the whole triangle.
    if (index0 < 0 || index1 < 0 || index2 < 0 || index0 >= n || index1 >= n || index2 >= n)
        return;
    visitTriangle(geoSet, &points->data[index0], &points->data[index1], &points->data[index2]);
}

namespace {

ePoint3 xyz(const ePoint4* p) {
    return ePoint3(p->x, p->y, p->z);
}

} // namespace

void eDrawEdgesAction::visitTriangle(eGeoSet*, const ePoint4* point0, const ePoint4* point1,
                                     const ePoint4* point2) {
    const ePoint4* ends[6] = {point0, point1, point1, point2, point0, point2};
    // Nothing is cleared here, so repeated passes accumulate.
    for (const ePoint4* p : ends)
        vertices.push_back(xyz(p));
}
