/*
 * Follows object references through the property tables of the type records, so a class needs no
 * code here for its bitmaps to be found; the only state is the chain of objects being visited.
 */
#include "engine/material/reachable_bitmaps.h"

#include "engine/material/bitmap.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/type_info.h"
#include "lang/type_property.h"

#include <algorithm>
#include <vector>

namespace {

using ObjectRef = eRef<eRefCounter>;

void walk(eObject* object, std::vector<const eObject*>& path) {
    if (!object || std::find(path.begin(), path.end(), object) != path.end())
        return;
    if (object->isKindOf(&eBitmap::typeInfo))
        static_cast<eBitmap*>(object)->upload();
    path.push_back(object);
    // Each class lists only its own properties, so the parents' tables are walked too.
    for (const eTypeInfo* type = object->getTypeInfo(); type; type = type->parent()) {
        const eTypeProperty* table = type->propertyTable();
        for (std::int32_t i = 0; i < type->propertyCount(); ++i) {
            const eTypeProperty& property = table[i];
            if (property.kind != PROPERTY_DATA || property.elementType() != PROPERTY_OBJECT_REF)
                continue;
            // The casts below rely on the checks above: a data property of object reference type
            // holds one reference or an array of them.
            void* field = property.fieldIn(object);
            if (!property.isArray()) {
                walk(static_cast<ObjectRef*>(field)->get(), path);
                continue;
            }
            auto& elements = *static_cast<eArray<ObjectRef>*>(field);
            for (int k = 0; k < elements.count(); ++k)
                walk(elements[k].get(), path);
        }
    }
    // Leaves the path holding ancestors only, so a sibling may reach this object again.
    path.pop_back();
}

} // namespace

void uploadReachableBitmaps(eObject* object) {
    std::vector<const eObject*> path;
    walk(object, path);
}
