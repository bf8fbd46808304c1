// eRef<T>: the smart reference that owns exactly one counted reference to an object
// derived from eRefCounter (or null). Copying adds a reference, destruction and
// reassignment release one (which may delete the object). It converts to T* so it can
// be passed where a plain pointer is expected; a plain pointer taken from it owns
// nothing. Main thread only, like the counts themselves.
#pragma once

#include "lang/relocatable.h"

#include <type_traits>

template <class T>
class eRef {
public:
    eRef() noexcept = default;
    eRef(std::nullptr_t) noexcept {}
    eRef(T* object) : _object(object) {
        if (_object)
            _object->addRef();
    }
    eRef(const eRef& other) : eRef(other._object) {}
    eRef(eRef&& other) noexcept : _object(other._object) { other._object = nullptr; }
    template <class U>
    requires std::is_convertible_v<U*, T*> eRef(const eRef<U>& other) : eRef(other.get()) {}

    ~eRef() {
        if (_object)
            _object->release();
    }

    // Nothing happens when object is the one held. Otherwise object gets its reference
    // before the held one is released: that release may delete objects which were
    // keeping `object` alive.
    void assign(T* object) {
        if (object == _object)
            return;
        if (object)
            object->addRef();
        T* old = _object;
        _object = object;
        if (old)
            old->release();
    }

    eRef& operator=(T* object) {
        assign(object);
        return *this;
    }
    eRef& operator=(const eRef& other) {
        assign(other._object);
        return *this;
    }
    eRef& operator=(eRef&& other) {
        if (this != &other) {
            T* taken = other._object;
            other._object = nullptr;
            T* old = _object;
            _object = taken;
            if (old)
                old->release();
        }
        return *this;
    }
    eRef& operator=(std::nullptr_t) {
        assign(nullptr);
        return *this;
    }

    T* get() const noexcept { return _object; }
    T* operator->() const noexcept { return _object; }
    T& operator*() const noexcept { return *_object; }
    operator T*() const noexcept { return _object; }

private:
    T* _object = nullptr;
};

template <class T>
struct eRelocatable<eRef<T>> : std::true_type {};
