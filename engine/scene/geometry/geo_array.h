// eGeoArray<T>: the reference-counted typed array that holds every per-vertex and per-index
// stream of a geometry set (positions, normals, texture coordinates, colours, indices, strip
// lengths, skinning records). Exactly the elements it holds and no capacity: every size change
// reallocates; blocks carry 32 spare bytes behind the last element. Geometry sets share arrays by
// reference and copy one before changing it. e3fXArray keeps three-float points in 16-byte
// elements. Archive form: int32 count, then the elements' raw bytes. Main thread only.
#pragma once

#include "engine/scene/geometry/phy_vertex.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

using ushort = std::uint16_t;

// An index list that names an element beyond the array it remaps; fatal.
[[noreturn]] void geoArrayRemapOutOfRange(int index, int count);

template <class T>
class eGeoArray : public eRefCounter {
    E_CLASS(eGeoArray)
    static_assert(std::is_trivially_copyable_v<T>);

    eGeoArray() = default;
    // n elements, not initialised.
    explicit eGeoArray(int n) { resize(n); }
    eGeoArray(const eGeoArray& source, eCloner& cloner) : eRefCounter(source, cloner) { copyFrom(source); }
    eGeoArray(const eGeoArray&) = delete;
    eGeoArray& operator=(const eGeoArray&) = delete;
    ~eGeoArray() override { freeBlock(data); }

    eObject* clone(eCloner& cloner) override { return new eGeoArray(*this, cloner); }

    // Reading checks the count against the bytes the archive still holds.
    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        serializeElements(archive);
    }

    // New elements are not initialised; n <= 0 frees the block.
    void resize(int n) {
        if (n == count)
            return;
        if (n <= 0) {
            freeBlock(data);
            data = nullptr;
            count = 0;
            return;
        }
        T* block = newBlock(n);
        if (count > 0)
            std::memcpy(static_cast<void*>(block), data, std::size_t(count < n ? count : n) * sizeof(T));
        freeBlock(data);
        data = block;
        count = n;
    }
    // other must not be this array.
    void append(const eGeoArray& other) {
        int old = count;
        int added = other.count;
        resize(count + added);
        if (added > 0)
            std::memcpy(static_cast<void*>(data + old), other.data, std::size_t(added) * sizeof(T));
    }
    // Index lists: other's values moved by offset (16-bit wrap-around) behind the old ones.
    void appendOffset(const eGeoArray& other, int offset) requires std::is_same_v<T, ushort> {
        int old = count;
        append(other);
        for (int i = old; i < count; ++i)
            data[i] = ushort(data[i] + offset);
    }
    // Element i becomes old element list[i]; nothing changes when either is empty. An index at
    // or beyond the old count is fatal.
    void remap(const eGeoArray<ushort>& list) {
        if (count <= 0 || list.count <= 0)
            return;
        T* block = newBlock(list.count);
        for (int i = 0; i < list.count; ++i) {
            int from = list.data[i];
            if (from >= count) {
                freeBlock(block);
                geoArrayRemapOutOfRange(from, count);
            }
            block[i] = data[from];
        }
        freeBlock(data);
        data = block;
        count = list.count;
    }

    T& operator[](int i) noexcept { return data[i]; }
    const T& operator[](int i) const noexcept { return data[i]; }

    T* data = nullptr;
    std::int32_t count = 0;

protected:
    void serializeElements(Archive& archive) {
        std::int32_t n = count;
        archive.serializeCount(n, int(sizeof(T)));
        if (archive.isReading())
            resize(n);
        if (n > 0)
            archive.serializeBytes(data, n * int(sizeof(T)));
    }
    void copyFrom(const eGeoArray& source) {
        resize(source.count);
        if (count > 0)
            std::memcpy(static_cast<void*>(data), source.data, std::size_t(count) * sizeof(T));
    }

private:
    static T* newBlock(int n) {
        return reinterpret_cast<T*>(new std::uint8_t[std::size_t(n) * sizeof(T) + 32]);
    }
    static void freeBlock(T* block) { delete[] reinterpret_cast<std::uint8_t*>(block); }
};

// Positions and normals: x, y, z and a fourth float carried along.
class e3fXArray : public eGeoArray<ePoint4> {
    E_CLASS(e3fXArray)

    e3fXArray() = default;
    explicit e3fXArray(int n) : eGeoArray<ePoint4>(n) {}
    e3fXArray(const e3fXArray& source, eCloner& cloner) : eGeoArray<ePoint4>(source, cloner) {}

    eObject* clone(eCloner& cloner) override { return new e3fXArray(*this, cloner); }

    // The reference form of a set's positions and normals. Writing is the usual object form.
    // Reading releases the slot's array first; a new object may be stored under the class id of
    // e3fXArray or of eGeoArray<ePoint4> (the same form) and is always read as an e3fXArray; any
    // other class id, or a back-reference to an object that is no e3fXArray, is fatal.
    static void serializeRef(eRef<e3fXArray>& slot, Archive& archive);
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
eTypeInfo eGeoArray<ePhyVertex>::typeInfo;
template <>
std::uint32_t eGeoArray<ushort>::classId;
template <>
std::uint32_t eGeoArray<ePoint2>::classId;
template <>
std::uint32_t eGeoArray<ePoint3>::classId;
template <>
std::uint32_t eGeoArray<ePoint4>::classId;
template <>
std::uint32_t eGeoArray<ePhyVertex>::classId;
