// eCloner: the context of one deep copy. It remembers which source object became which
// clone (no references held), so an object reached twice is cloned once and shared or
// cyclic structures keep their shape; it copies every reflected data field of each clone;
// and it defers weak pointers until the graph is cloned, so that one into the graph ends
// up naming the copy and one out of it keeps naming the source. Lives on the caller's
// stack for one copy (one or several roots); the sources must outlive it. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"

#include <cstdint>

class eObject;

class eCloner {
public:
    // Mode 0, which every caller passes, shares heavy resources (bitmaps of textures,
    // controllers of nodes) with the source; any other mode clones them.
    explicit eCloner(int mode = 0) noexcept : _shareResources(mode == 0) {}
    eCloner(const eCloner&) = delete;
    eCloner& operator=(const eCloner&) = delete;
    ~eCloner() = default;

    bool sharesResources() const noexcept { return _shareResources; }

    // The clone of source (null for null): the one made earlier through this cloner, or a
    // new one whose reflected fields are copied and whose postEdit has run. An object
    // whose clone operation answers null is fatal. At the end of each top-level call the
    // weak pointers deferred so far are redirected. The new clone holds no reference yet.
    eObject* clone(eObject* source);
    // The same for a referenced object; the reference passed in is dropped on return,
    // and the clone is returned for the caller to keep in its own eRef.
    template <class T>
    T* clone(eRef<T> source) {
        return static_cast<T*>(clone(static_cast<eObject*>(source.get())));
    }

    // Records that source became clone; clone constructors call it (through eObject's)
    // before they copy anything.
    void addPair(const eObject* source, eObject* clone);
    // The clone recorded for source, or null when it was not cloned yet.
    eObject* findClone(const eObject* source) const noexcept;
    // Defers the weak pointer at `field` inside `owner`, currently naming source: when
    // source is cloned by the end of the top-level clone, the field gets its clone and
    // owner's postEdit runs. The field must stay where it is until then.
    void addFixup(eObject* owner, eObject** field, eObject* source);

    // Copies the reflected data fields of source's class chain from source into clone,
    // cloning referenced objects through cloner.
    static void copyFields(const eObject* source, eObject* clone, eCloner& cloner);
    // Redirects the deferred weak pointers whose targets were cloned, then forgets them all.
    void resolveFixups();

private:
    struct Pair {
        const eObject* source;
        eObject* clone;
    };
    struct Fixup {
        eObject* owner;
        eObject** field;
        eObject* source;
    };

    // Index of source's pair, -1 when none.
    int findPair(const eObject* source) const noexcept;

    // Nesting of clone calls in progress; 0 means the next call is a top-level one.
    int _depth = 0;
    bool _shareResources;
    eArray<Pair> _pairs;
    eArray<Fixup> _fixups;
};

// Makes the eArray field at `array`, whose elements have the type code elementType (without
// the array flag), hold count default elements (zeros, empty strings, null references) after
// letting its old elements go. Arrays of types without a stored value are left alone.
void resizeArrayByType(void* array, int count, std::int32_t elementType);
