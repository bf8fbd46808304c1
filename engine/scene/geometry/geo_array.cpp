/*
 * Defines the class records of the geometry arrays and reads and writes references to point
 * arrays. A record finds its class id and flags under its name string, and that string may differ
 * from the C++ element type, as for eAABBNode and std::uint32_t. Reading a point array bypasses
 * the usual object form, so that data stored under either of two class ids ends up as an
 * e3fXArray.
 */
#include "engine/scene/geometry/geo_array.h"

#include "engine/scene/geometry/aabb_tree.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

// The registered instances of the template take their records from their rows like any class.
#define GEO_ARRAY_RECORD(Element, Name)                                                                      \
    template <>                                                                                              \
    constinit eTypeInfo eGeoArray<Element>::typeInfo{                                                        \
        Name,         ClassTable::rowOf(Name).classId, &eRefCounter::typeInfo, eCreate<eGeoArray<Element>>,  \
        noMsgHandler, ClassTable::rowOf(Name).flags};                                                        \
    template <>                                                                                              \
    constinit std::uint32_t eGeoArray<Element>::classId = 0

GEO_ARRAY_RECORD(ushort, "eGeoArray<ushort>");
GEO_ARRAY_RECORD(ePoint2, "eGeoArray<ePoint2>");
GEO_ARRAY_RECORD(ePoint3, "eGeoArray<ePoint3>");
GEO_ARRAY_RECORD(ePoint4, "eGeoArray<ePoint4>");
GEO_ARRAY_RECORD(ePhyVertex, "eGeoArray<ePhyVertex>");
GEO_ARRAY_RECORD(eAABBNode, "eGeoArray<eABB>");
GEO_ARRAY_RECORD(std::uint32_t, "eGeoArray<uint>");

E_TABLE_CLASS_RECORD(e3fXArray, eGeoArray<ePoint4>, eCreate<e3fXArray>, noMsgHandler);

void geoArrayRemapOutOfRange(int index, int count) {
    eErrorf("eGeoArray::remap(): index %i names no element of an array of %i.", index, count);
}

void e3fXArray::serializeRef(eRef<e3fXArray>& slot, Archive& archive) {
    if (!archive.isReading()) {
        archive.serializeRef(slot);
        return;
    }
    slot = nullptr;
    std::int32_t tag = archive.readReferenceTag();
    if (tag == 1)
        return;
    // Tags from 2 up refer to an object the archive already knows, so the slot shares that array
    // and no elements follow.
    if (tag >= 2) {
        slot = static_cast<e3fXArray*>(archive.objectOfTag(tag, &e3fXArray::typeInfo));
        return;
    }
    std::uint32_t storedId = 0;
    archive.serialize(storedId);
    if (storedId != e3fXArray::typeInfo.classId() && storedId != eGeoArray<ePoint4>::typeInfo.classId())
        eErrorf("%s: class id 0x%08X where a point array is expected.", archive.name(), storedId);
    e3fXArray* array = new e3fXArray();
    slot = array;
    // Registered before its elements are read, so that the array takes its number in the order in
    // which objects appear and later tags can find it. The slot already holds its reference by
    // then.
    archive.addObject(array);
    array->serializeElements(archive);
}
