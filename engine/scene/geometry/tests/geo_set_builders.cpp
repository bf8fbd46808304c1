/*
 * Implements the helpers that turn literal lists into geometry arrays and sets, and read them back
 * as plain values for comparison. The array builders return a new object as a raw pointer, which
 * the caller has to store in a reference at once. readRootInto instead drives an archive by hand
 * to fill an object that already exists.
 */
#include "engine/scene/geometry/tests/geo_set_builders.h"

#include "lang/archive.h"

#include <gtest/gtest.h>

// Values are narrowed to 16 bits, so 65536 would be stored as 0.
eGeoArray<ushort>* ushortArray(std::initializer_list<int> values) {
    auto* array = new eGeoArray<ushort>(int(values.size()));
    int i = 0;
    for (int v : values)
        array->data[i++] = ushort(v);
    return array;
}

e3fXArray* pointArray(std::initializer_list<ePoint3> values) {
    auto* array = new e3fXArray(int(values.size()));
    int i = 0;
    // Here w is 0, whereas indexedPositions stores 1; pointAt drops w, so comparisons through it
    // do not see the difference.
    for (const ePoint3& p : values)
        array->data[i++] = ePoint4(p.x, p.y, p.z, 0.0f);
    return array;
}

eRef<eGeoSet> indexedPositions(const std::vector<ePoint3>& points, const std::vector<int>& indices) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = int(points.size());
    set->points[0] = new e3fXArray(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        set->points[0]->data[i] = ePoint4(points[i].x, points[i].y, points[i].z, 1);
    set->indices = new eGeoArray<ushort>(int(indices.size()));
    for (std::size_t i = 0; i < indices.size(); ++i)
        set->indices->data[i] = ushort(indices[i]);
    return set;
}

eGeoArray<ePoint2>* coordArray(std::initializer_list<ePoint2> values) {
    auto* array = new eGeoArray<ePoint2>(int(values.size()));
    int i = 0;
    for (const ePoint2& p : values)
        array->data[i++] = p;
    return array;
}

eGeoArray<ePoint3>* vectorArray(std::initializer_list<ePoint3> values) {
    auto* array = new eGeoArray<ePoint3>(int(values.size()));
    int i = 0;
    for (const ePoint3& p : values)
        array->data[i++] = p;
    return array;
}

eGeoArray<ePoint4>* colorArray(std::initializer_list<ePoint4> values) {
    auto* array = new eGeoArray<ePoint4>(int(values.size()));
    int i = 0;
    for (const ePoint4& p : values)
        array->data[i++] = p;
    return array;
}

// A null array gives an empty list, the same result as an array without elements.
std::vector<int> valuesOf(const eGeoArray<ushort>* array) {
    std::vector<int> values;
    if (array)
        for (int i = 0; i < array->count; ++i)
            values.push_back(array->data[i]);
    return values;
}

ePoint3 pointAt(const e3fXArray* array, int i) {
    const ePoint4& p = array->data[i];
    return ePoint3(p.x, p.y, p.z);
}

void readRootInto(eObject* object, const std::vector<std::uint8_t>& bytes) {
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(0, 177, false);
    // Tag 0 announces a new object. On a mismatch ASSERT_EQ leaves only this function, and the
    // calling test continues.
    ASSERT_EQ(archive.readReferenceTag(), 0);
    std::uint32_t classId = 0;
    archive.serialize(classId);
    // The class id is read just to move past it. Registering the object before its fields are read
    // makes it entry 0, as for a root the archive creates itself, so that later back references
    // count correctly.
    archive.addObject(object);
    object->serialize(archive);
    archive.endRead();
}
