// Small builders for geometry-set tests: arrays from lists, a byte writer for archives written by
// hand, and the bytes of a set written at a version.
#pragma once

#include "engine/scene/geometry/geo_set.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

eGeoArray<ushort>* ushortArray(std::initializer_list<int> values);
e3fXArray* pointArray(std::initializer_list<ePoint3> values);
eGeoArray<ePoint2>* coordArray(std::initializer_list<ePoint2> values);
eGeoArray<ePoint3>* vectorArray(std::initializer_list<ePoint3> values);
eGeoArray<ePoint4>* colorArray(std::initializer_list<ePoint4> values);
std::vector<int> valuesOf(const eGeoArray<ushort>* array);
ePoint3 pointAt(const e3fXArray* array, int i);
// A set of positions only (w = 1), indexed as a triangle list.
eRef<eGeoSet> indexedPositions(const std::vector<ePoint3>& points, const std::vector<int>& indices);

// The fields of an archive's root object read into an existing object (whose class may have no
// factory), as the archive would read a new one.
void readRootInto(eObject* object, const std::vector<std::uint8_t>& bytes);

// Little-endian archive bytes, field by field.
struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    ByteWriter& i32(std::int32_t v) { return raw(&v, 4); }
    ByteWriter& u32(std::uint32_t v) { return raw(&v, 4); }
    ByteWriter& u16(std::uint16_t v) { return raw(&v, 2); }
    ByteWriter& u8(std::uint8_t v) { return raw(&v, 1); }
    ByteWriter& f32(float v) { return raw(&v, 4); }
    ByteWriter& raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    // "velk", the version and an entry count.
    ByteWriter& header(std::int32_t version) { return raw("velk", 4).i32(version).i32(100); }
};
