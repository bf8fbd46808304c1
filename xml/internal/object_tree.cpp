/*
 * Finds values inside reflected objects by type code and gives names to the objects of an owned
 * tree. The array helpers share one switch that turns a type code into the concrete eArray type.
 * Paths walks the tree once in its constructor and fills two parallel lists, with one index by
 * object and one by path text. Its lookups reflect the tree as it was then, so build it after the
 * tree is complete.
 */
#include "xml/internal/object_tree.h"

#include <algorithm>
#include <utility>

namespace ObjectTree {

namespace {

template <class Visit>
bool visitArray(const void* array, std::int32_t elementType, Visit&& visit) {
    // The cast lets the same switch serve arrayCount, which just calls count(), and arrayElement,
    // which hands out a writable address.
    void* field = const_cast<void*>(array);
    switch (elementType) {
    case PROPERTY_BOOL:
        visit(*static_cast<eArray<bool>*>(field));
        return true;
    case PROPERTY_INT:
    case PROPERTY_ENUM:
        visit(*static_cast<eArray<std::int32_t>*>(field));
        return true;
    case PROPERTY_FLOAT:
        visit(*static_cast<eArray<float>*>(field));
        return true;
    case PROPERTY_FLOAT2:
        visit(*static_cast<eArray<ePoint2>*>(field));
        return true;
    case PROPERTY_FLOAT3:
    case PROPERTY_COLOR3F:
        visit(*static_cast<eArray<ePoint3>*>(field));
        return true;
    case PROPERTY_QUAT:
        visit(*static_cast<eArray<eQuat>*>(field));
        return true;
    case PROPERTY_FLOAT4:
        visit(*static_cast<eArray<ePoint4>*>(field));
        return true;
    case PROPERTY_STRING:
        visit(*static_cast<eArray<eString>*>(field));
        return true;
    case PROPERTY_OBJECT_REF:
        visit(*static_cast<eArray<ObjectRef>*>(field));
        return true;
    case PROPERTY_WEAK_PTR:
        visit(*static_cast<eArray<WeakPtr>*>(field));
        return true;
    default:
        // The visitor was not called, so arrayCount keeps its -1 and arrayElement its null.
        return false;
    }
}

} // namespace

const char* typeName(std::int32_t type) {
    return 0 <= type && type < PROPERTY_TYPE_COUNT ? propertyTypeNames[type].name : "?";
}

eString typeText(std::int32_t type) {
    // The array flag is masked off first, since typeName accepts nothing but plain codes below the
    // table's size.
    eString text = typeName(type & ~PROPERTY_ARRAY);
    if (type & PROPERTY_ARRAY)
        text += "[]";
    return text;
}

int arrayCount(const void* array, std::int32_t elementType) {
    int count = -1;
    visitArray(array, elementType, [&](auto& items) { count = items.count(); });
    return count;
}

void* arrayElement(void* array, std::int32_t elementType, int index) {
    void* element = nullptr;
    visitArray(array, elementType, [&](auto& items) {
        if (0 <= index && index < items.count())
            element = &items[index];
    });
    return element;
}

Paths::Paths(eObject* root) {
    // Depth first with an explicit stack: in-memory trees may be deep.
    std::vector<std::pair<eObject*, eString>> pending{{root, eString("$")}};
    while (!pending.empty()) {
        // Both values are copied out before pop_back destroys the entry; the walk below also
        // pushes to the same vector.
        eObject* object = pending.back().first;
        eString path = pending.back().second;
        pending.pop_back();
        // Ends reference cycles too: an object that leads back to itself is dropped here the
        // second time.
        if (_byObject.count(object))
            continue;
        std::size_t index = _objects.size();
        _objects.push_back(object);
        _paths.push_back(path);
        _byObject.emplace(object, index);
        _byPath.emplace(path.c_str(), index);
        // Marks where this object's children begin. With two entries pending and children A, B, C
        // pushed at 2, 3, 4, the reversal puts A at 4, where it is taken next, and leaves the two
        // older entries alone.
        std::size_t firstChild = pending.size();
        forEachReference(object, [&](eRefCounter* child, const eTypeProperty* property, int k) {
            eString childPath = path + "." + property->name;
            if (k >= 0)
                childPath += eString::format("[%i]", k);
            pending.push_back({child, childPath});
        });
        // Children are taken from the back: reverse them so the first field comes first.
        std::reverse(pending.begin() + std::ptrdiff_t(firstChild), pending.end());
    }
}

const eString* Paths::pathOf(const eObject* object) const {
    auto found = _byObject.find(object);
    return found == _byObject.end() ? nullptr : &_paths[found->second];
}

eObject* Paths::objectAt(const eString& path) const {
    auto found = _byPath.find(path.c_str());
    return found == _byPath.end() ? nullptr : _objects[found->second];
}

} // namespace ObjectTree
