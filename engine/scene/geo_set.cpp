/*
 * Keeps the live count of geometry sets, returns their draw buffers through the installed hook and
 * counts their triangles.
 */
#include "engine/scene/geo_set.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eGeoSet, eRefCounter, eCreate<eGeoSet>, noMsgHandler);

std::int32_t eGeoSet::liveCount = 0;
void (*freeGeoSetBuffersHook)(GeoSetBuffers* buffers) = nullptr;

eGeoSet::eGeoSet() {
    ++liveCount;
}

eGeoSet::~eGeoSet() {
    destroy();
    delete[] packedVertices;
    --liveCount;
}

void eGeoSet::destroy() {
    if (staticBuffer && freeGeoSetBuffersHook)
        freeGeoSetBuffersHook(staticBuffer);
    staticBuffer = nullptr;
}

int eGeoSet::getNumTriangles() const {
    int n = indices ? indices->count : numVertices;
    // A strip of k entries makes k - 2 triangles: strips of 5 and 4 make 9 - 4 = 5.
    if (strips)
        return n - 2 * strips->count;
    return n / 3;
}
