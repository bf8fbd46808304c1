/*
 * Deep-copies object graphs. eCloner::clone has the source make its copy, then walks the property
 * tables of the source's class chain, coming back into clone for each object reference it must
 * copy. The pair list is shared by the whole recursion and ends it on cycles, so a clone must be
 * recorded before its fields are copied. Weak pointers are first copied as they stand and queued;
 * once the outermost call has its graph, those whose targets were cloned are redirected.
 */
#include "lang/cloner.h"

#include "lang/internal/property_value.h"
#include "lang/object.h"
#include "lang/type_info.h"
#include "lang/type_property.h"
#include "platform/fatal_error.h"

#include <cstring>

namespace {

// Bitmaps are shared by every clone, whatever the cloner's mode.
constexpr std::uint32_t BITMAP_CLASS_ID = 0x1001;

using PropertyValue::ObjectRef;
using PropertyValue::WeakPtr;

void copyObjectRef(const ObjectRef& from, ObjectRef& to, eCloner& cloner) {
    eRefCounter* object = from.get();
    if (object && object->getTypeInfo()->classId() != BITMAP_CLASS_ID)
        object = static_cast<eRefCounter*>(cloner.clone(object));
    // For a bitmap this shares the source's object; otherwise the field takes a reference to the
    // clone, which had none when newly made.
    to = object;
}

void copyWeakPtr(WeakPtr from, WeakPtr& to, eObject* owner, eCloner& cloner) {
    // The source's target is stored at once, so a pointer out of the graph is already right if no
    // clone of it turns up.
    to = from;
    if (from)
        cloner.addFixup(owner, &to, from);
}

// One value of the given type (no array flag) from `from` to `to`, both inside their objects.
void copyValue(std::int32_t type, const void* from, void* to, eObject* clone, eCloner& cloner) {
    // A size of 0 means the type isn't plain bytes and needs the switch below.
    if (int size = PropertyValue::plainSize(type)) {
        std::memcpy(to, from, std::size_t(size));
        return;
    }
    switch (type) {
    case PROPERTY_STRING:
        *static_cast<eString*>(to) = *static_cast<const eString*>(from);
        break;
    case PROPERTY_OBJECT_REF:
        copyObjectRef(*static_cast<const ObjectRef*>(from), *static_cast<ObjectRef*>(to), cloner);
        break;
    case PROPERTY_WEAK_PTR:
        copyWeakPtr(*static_cast<const WeakPtr*>(from), *static_cast<WeakPtr*>(to), clone, cloner);
        break;
    default:
        // Types without a stored value keep what the clone constructor left.
        break;
    }
}

void copyArray(std::int32_t elementType, const void* from, void* to, eObject* clone, eCloner& cloner) {
    PropertyValue::visitArray(to, elementType, [&](auto& target) {
        using Array = std::remove_reference_t<decltype(target)>;
        const Array& source = *static_cast<const Array*>(from);
        // Sized in full before any element is copied: a queued weak pointer keeps the address of
        // its element, which later growth would move.
        resizeArrayByType(&target, source.count(), elementType);
        for (int i = 0; i < source.count(); ++i)
            copyValue(elementType, &source[i], &target[i], clone, cloner);
    });
}

// Restores the nesting depth however a clone call ends (a fatal report may throw).
class DepthScope {
public:
    explicit DepthScope(int& depth) noexcept : _depth(depth) { ++_depth; }
    ~DepthScope() { --_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& _depth;
};

} // namespace

eObject* eCloner::clone(eObject* source) {
    if (!source)
        return nullptr;
    // Also finds a clone whose fields are still being copied. If A refers to B and B back to A,
    // cloning B's field returns the unfinished copy of A instead of recursing forever.
    int known = findPair(source);
    if (known >= 0)
        return _pairs[known].clone;

    // Read before DepthScope raises the depth, so only the outermost call sees 0.
    bool topLevel = _depth == 0;
    eObject* copy;
    {
        DepthScope scope(_depth);
        copy = source->clone(*this);
        if (!copy)
            eErrorf("no clone in %s.", source->getTypeInfo()->name());
        copyFields(source, copy, *this);
    }
    // The scope has closed and the depth is 0 again, so a clone made by a postEdit in here is a
    // top-level call that resolves its own fixups.
    if (topLevel)
        resolveFixups();
    copy->postEdit();
    return copy;
}

void eCloner::addPair(const eObject* source, eObject* clone) {
    _pairs.reserve(1);
    _pairs.push({source, clone});
}

int eCloner::findPair(const eObject* source) const noexcept {
    for (int i = 0; i < _pairs.count(); ++i)
        if (_pairs[i].source == source)
            return i;
    return -1;
}

eObject* eCloner::findClone(const eObject* source) const noexcept {
    int index = findPair(source);
    return index >= 0 ? _pairs[index].clone : nullptr;
}

void eCloner::addFixup(eObject* owner, eObject** field, eObject* source) {
    _fixups.push({owner, field, source});
}

void eCloner::copyFields(const eObject* source, eObject* clone, eCloner& cloner) {
    // The same offsets are applied to both objects, so the clone must have the layout of the
    // source, whose type alone selects the tables.
    const char* from = reinterpret_cast<const char*>(source);
    char* to = reinterpret_cast<char*>(clone);
    for (const eTypeInfo* type = source->getTypeInfo(); type; type = type->parent()) {
        const eTypeProperty* table = type->propertyTable();
        for (std::int32_t i = 0; i < type->propertyCount(); ++i) {
            const eTypeProperty& property = table[i];
            // An outside field belongs to the source alone; the clone has none.
            if (property.kind != PROPERTY_DATA || property.address)
                continue;
            if (property.isArray())
                copyArray(property.elementType(), from + property.offset, to + property.offset, clone,
                          cloner);
            else
                copyValue(property.type, from + property.offset, to + property.offset, clone, cloner);
        }
    }
}

void eCloner::resolveFixups() {
    // Taken out first: a postEdit below may clone again through this cloner.
    eArray<Fixup> fixups(static_cast<eArray<Fixup>&&>(_fixups));
    for (const Fixup& fixup : fixups) {
        eObject* target = findClone(fixup.source);
        if (!target)
            continue;
        *fixup.field = target;
        // An owner cloned in a nested call had its postEdit while this field still named the
        // source, so it runs again, once per redirected field.
        fixup.owner->postEdit();
    }
}

void resizeArrayByType(void* array, int count, std::int32_t elementType) {
    PropertyValue::visitArray(array, elementType, [count](auto& target) {
        using Element = std::remove_reference_t<decltype(target[0])>;
        // Emptying first makes the reservation in addCopies start from zero: a count of 3 gives
        // capacity 6, and a count of 0 allocates nothing. Copying Element{} zeroes plain values,
        // which addUninitialised would leave unset.
        target.clear();
        target.addCopies(Element{}, count);
    });
}
