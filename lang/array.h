// eArray<T>: the engine's growable array (count, capacity, items). Pushing one element
// into a full array grows the storage to 2n + 2; a bulk reservation to twice the count
// needed. Elements move between storages as plain bytes, so T must be relocatable
// (lang/relocatable.h). An element that enters by copy runs T's copy constructor (a
// string shares its block, an eRef adds a reference); one that leaves runs T's destructor.
// The array's own fields are updated before leaving elements are destroyed, so a
// destructor that reaches back into the array sees it consistent. Main thread only.
#pragma once

#include "lang/assertion.h"
#include "lang/relocatable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace eArrayStorage {
// Storage for n elements of the given size from the counted operator new[]. A request
// whose count does not fit the array's 32-bit fields, or whose byte size does not fit
// in 32 bits, is the allocator's fatal error for 0xFFFFFFFF bytes.
void* allocate(std::int64_t n, std::size_t elementSize);
void free(void* storage) noexcept;
[[noreturn]] void tooLarge();
} // namespace eArrayStorage

template <class T>
class eArray {
    static_assert(eIsRelocatable<T>,
                  "eArray moves elements by copying bytes: specialise eRelocatable<T> for a type that "
                  "is safe to move that way, or store pointers to it instead");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "eArray storage is new[]-aligned");

public:
    eArray() noexcept = default;

    // Storage for exactly `capacity` elements, the first `count` of them in use: plain
    // values uninitialised, others default-constructed.
    eArray(int count, int capacity) {
        E_ASSERT(0 <= count && count <= capacity);
        setCapacity(capacity);
        constructDefault(_items, count);
        _count = count;
    }

    eArray(const eArray& other) { copyFrom(other); }

    eArray(eArray&& other) noexcept : _count(other._count), _capacity(other._capacity), _items(other._items) {
        other._count = other._capacity = 0;
        other._items = nullptr;
    }

    eArray& operator=(const eArray& other) {
        if (this != &other) {
            eArray copy(other);
            *this = static_cast<eArray&&>(copy);
        }
        return *this;
    }

    eArray& operator=(eArray&& other) noexcept {
        if (this != &other) {
            clear();
            _count = other._count;
            _capacity = other._capacity;
            _items = other._items;
            other._count = other._capacity = 0;
            other._items = nullptr;
        }
        return *this;
    }

    ~eArray() { clear(); }

    int count() const noexcept { return _count; }
    int capacity() const noexcept { return _capacity; }
    bool isEmpty() const noexcept { return _count == 0; }
    T* items() noexcept { return _items; }
    const T* items() const noexcept { return _items; }

    T& operator[](int index) noexcept {
        E_ASSERT(0 <= index && index < _count);
        return _items[index];
    }
    const T& operator[](int index) const noexcept {
        E_ASSERT(0 <= index && index < _count);
        return _items[index];
    }
    T& last() noexcept { return (*this)[_count - 1]; }
    const T& last() const noexcept { return (*this)[_count - 1]; }

    T* begin() noexcept { return _items; }
    T* end() noexcept { return _items + _count; }
    const T* begin() const noexcept { return _items; }
    const T* end() const noexcept { return _items + _count; }

    // Storage for exactly n elements; elements from n on leave. Nothing happens when n
    // is the current capacity; 0 frees the storage.
    void setCapacity(int n) {
        E_ASSERT(n >= 0);
        if (n == _capacity)
            return;
        T* old = _items;
        int oldCount = _count;
        int kept = oldCount < n ? oldCount : n;
        T* fresh = n > 0 ? static_cast<T*>(eArrayStorage::allocate(n, sizeof(T))) : nullptr;
        relocate(fresh, old, kept);
        _items = fresh;
        _count = kept;
        _capacity = n;
        destroy(old + kept, oldCount - kept);
        eArrayStorage::free(old);
    }

    // Room for k more elements; when short, the capacity becomes 2 * (count + k).
    void reserve(int k) {
        E_ASSERT(k >= 0);
        std::int64_t needed = std::int64_t(_count) + k;
        if (_capacity < needed)
            reallocate(2 * needed);
    }

    // Appends a copy of value (which may be an element of this array); returns its index.
    int push(const T& value) {
        if (_capacity < _count + 1) {
            T* old = _items;
            T* fresh = static_cast<T*>(eArrayStorage::allocate(2 * std::int64_t(_count) + 2, sizeof(T)));
            relocate(fresh, old, _count);
            // The old storage still holds value's bytes when value is one of our elements.
            new (fresh + _count) T(value);
            _items = fresh;
            _capacity = 2 * _count + 2;
            eArrayStorage::free(old);
        } else {
            new (_items + _count) T(value);
        }
        return _count++;
    }

    // For arrays of counted references: the array keeps one reference to the object
    // whatever the caller does with its own.
    int pushRef(T ref) { return push(ref); }

    // n more elements, the capacity growing as n single pushes would grow it. Plain
    // values stay uninitialised, others are default-constructed (null references,
    // empty strings). Returns the index of the first new element.
    int addUninitialised(int n) {
        E_ASSERT(n >= 0);
        std::int64_t needed = std::int64_t(_count) + n;
        std::int64_t capacity = _capacity;
        while (capacity < needed)
            capacity = 2 * capacity + 2;
        reallocate(capacity);
        int first = _count;
        constructDefault(_items + first, n);
        _count += n;
        return first;
    }

    // n copies of value after a reservation of n; returns the old count.
    int addCopies(const T& value, int n) {
        E_ASSERT(n >= 0);
        T copy(value);
        reserve(n);
        int first = _count;
        for (int i = 0; i < n; ++i)
            new (_items + first + i) T(copy);
        _count += n;
        return first;
    }

    // Index of the first element equal to value, -1 when none.
    int find(const T& value) const {
        for (int i = 0; i < _count; ++i)
            if (equal(_items[i], value))
                return i;
        return -1;
    }

    // Clears this array, then shares every element of other in storage of exactly its count.
    void assignStrings(const eArray& other) {
        if (this == &other)
            return;
        clear();
        copyFrom(other);
    }

    // Removes one element; the later ones move down by one.
    void removeAt(int index) {
        E_ASSERT(0 <= index && index < _count);
        alignas(T) unsigned char leaving[sizeof(T)];
        std::memcpy(leaving, static_cast<const void*>(_items + index), sizeof(T));
        std::memmove(static_cast<void*>(_items + index), static_cast<const void*>(_items + index + 1),
                     sizeof(T) * std::size_t(_count - index - 1));
        --_count;
        destroy(reinterpret_cast<T*>(leaving), 1);
    }

    // Every element leaves, the storage is freed; count, capacity and items become 0.
    void clear() noexcept {
        T* old = _items;
        int oldCount = _count;
        _items = nullptr;
        _count = 0;
        _capacity = 0;
        destroy(old, oldCount);
        eArrayStorage::free(old);
    }

private:
    void reallocate(std::int64_t capacity) {
        if (capacity > INT32_MAX)
            eArrayStorage::tooLarge();
        setCapacity(int(capacity));
    }

    void copyFrom(const eArray& other) {
        if (other._count == 0)
            return;
        _items = static_cast<T*>(eArrayStorage::allocate(other._count, sizeof(T)));
        _capacity = other._count;
        for (int i = 0; i < other._count; ++i)
            new (_items + i) T(other._items[i]);
        _count = other._count;
    }

    static void relocate(T* to, const T* from, int n) noexcept {
        if (n > 0)
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), sizeof(T) * std::size_t(n));
    }

    static void constructDefault(T* first, int n) {
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            for (int i = 0; i < n; ++i)
                new (first + i) T();
    }

    static void destroy(T* first, int n) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int i = 0; i < n; ++i)
                first[i].~T();
    }

    static bool equal(const T& a, const T& b) {
        if constexpr (requires { bool(a == b); }) {
            return a == b;
        } else {
            // Byte equality is only value equality without padding bytes.
            static_assert(std::has_unique_object_representations_v<T>,
                          "eArray::find needs operator== for a record with padding or floats");
            return std::memcmp(&a, &b, sizeof(T)) == 0;
        }
    }

    std::int32_t _count = 0;
    std::int32_t _capacity = 0;
    T* _items = nullptr;
};

// An array is its count, its capacity and a pointer to storage elsewhere.
template <class T>
struct eRelocatable<eArray<T>> : std::true_type {};
