// eGeoArray<T>: the reference-counted typed array that holds every per-vertex and per-index
// stream of a geometry set (positions, normals, texture coordinates, colours, indices, strip
// lengths). Exactly the elements it holds and no capacity: every size change reallocates;
// blocks carry 32 spare bytes behind the last element. Geometry sets share arrays by reference
// and copy one before changing it. e3fXArray keeps three-float points in 16-byte elements.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>
#include <cstring>

using ushort = std::uint16_t;

template <class T>
class eGeoArray : public eRefCounter {
    E_CLASS(eGeoArray)

    eGeoArray() = default;
    // n elements, not initialised.
    explicit eGeoArray(int n) { resize(n); }
    eGeoArray(const eGeoArray&) = delete;
    eGeoArray& operator=(const eGeoArray&) = delete;
    ~eGeoArray() override { delete[] reinterpret_cast<std::uint8_t*>(data); }

    // New elements are not initialised; n <= 0 frees the block.
    void resize(int n) {
        if (n == count)
            return;
        if (n <= 0) {
            delete[] reinterpret_cast<std::uint8_t*>(data);
            data = nullptr;
            count = 0;
            return;
        }
        T* block = reinterpret_cast<T*>(new std::uint8_t[std::size_t(n) * sizeof(T) + 32]);
        if (count > 0)
            std::memcpy(static_cast<void*>(block), data, std::size_t(count < n ? count : n) * sizeof(T));
        delete[] reinterpret_cast<std::uint8_t*>(data);
        data = block;
        count = n;
    }
    void append(const eGeoArray& other) {
        int old = count;
        resize(count + other.count);
        if (other.count > 0)
            std::memcpy(static_cast<void*>(data + old), other.data, std::size_t(other.count) * sizeof(T));
    }

    T& operator[](int i) noexcept { return data[i]; }
    const T& operator[](int i) const noexcept { return data[i]; }

    T* data = nullptr;
    std::int32_t count = 0;
};

// Positions and normals: x, y, z and a fourth float carried along.
class e3fXArray : public eGeoArray<ePoint4> {
    E_CLASS(e3fXArray)

    e3fXArray() = default;
    explicit e3fXArray(int n) : eGeoArray<ePoint4>(n) {}
};

template <>
eTypeInfo eGeoArray<ushort>::typeInfo;
template <>
eTypeInfo eGeoArray<ePoint2>::typeInfo;
template <>
eTypeInfo eGeoArray<ePoint3>::typeInfo;
template <>
eTypeInfo eGeoArray<ePoint4>::typeInfo;
template <>
std::uint32_t eGeoArray<ushort>::classId;
template <>
std::uint32_t eGeoArray<ePoint2>::classId;
template <>
std::uint32_t eGeoArray<ePoint3>::classId;
template <>
std::uint32_t eGeoArray<ePoint4>::classId;
