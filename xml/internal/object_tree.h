// What the object-file reader and writer share: the type names, where each reflected field
// type keeps its value (the layouts the deep copy uses too), the walk over an object's
// owned references, and the table of object paths that weak pointers are written as.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "lang/type_info.h"
#include "lang/type_property.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ObjectTree {

using ObjectRef = eRef<eRefCounter>;
using WeakPtr = eObject*;

// The type table's name of a type code without the array flag ("?" out of range), and the
// same with "[]" for an array code.
const char* typeName(std::int32_t type);
eString typeText(std::int32_t type);

// The number of elements of the array field at `array`, -1 for element types no array holds.
int arrayCount(const void* array, std::int32_t elementType);
// Where element index of that array keeps its value; null past the end or for such types.
void* arrayElement(void* array, std::int32_t elementType, int index);

// Calls visit(child, property, index) for every non-null owned reference of object: objectRef
// fields (index -1) and objectRef array elements, classes from the most derived, entries in
// table order.
template <class Visit>
void forEachReference(eObject* object, Visit&& visit) {
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent()) {
        const eTypeProperty* table = type->propertyTable();
        for (std::int32_t i = 0; table && i < type->propertyCount(); ++i) {
            const eTypeProperty& property = table[i];
            if (property.kind != PROPERTY_DATA || property.elementType() != PROPERTY_OBJECT_REF)
                continue;
            if (!property.isArray()) {
                if (eRefCounter* child = static_cast<ObjectRef*>(property.fieldIn(object))->get())
                    visit(child, &property, -1);
                continue;
            }
            eArray<ObjectRef>& array = *static_cast<eArray<ObjectRef>*>(property.fieldIn(object));
            for (int k = 0; k < array.count(); ++k)
                if (eRefCounter* child = array[k].get())
                    visit(child, &property, k);
        }
    }
}

// The path of every object reachable from a root through objectRef fields and arrays: "$"
// for the root, P + "." + field and P + "." + field + "[" + i + "]" below it. An object
// reached twice keeps the path it was found at first (depth first, fields in walk order).
class Paths {
public:
    explicit Paths(eObject* root);

    // Null when the object is not in the tree.
    const eString* pathOf(const eObject* object) const;
    // Null when no object has that path.
    eObject* objectAt(const eString& path) const;
    // The objects of the tree in the order they were found.
    const std::vector<eObject*>& objects() const noexcept { return _objects; }

private:
    std::vector<eObject*> _objects;
    std::vector<eString> _paths;
    std::unordered_map<const eObject*, std::size_t> _byObject;
    std::unordered_map<std::string, std::size_t> _byPath;
};

} // namespace ObjectTree
