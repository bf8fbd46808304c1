/*
 * Keeps a fixed set of named, typed values inside an owning object and copies them into bound
 * fields of other objects. Deriving links the run-time class record to the entry table; defining
 * an editable then takes a free slot, prepares its value and describes it in the entry of the same
 * index, so that reflection on the owner finds the value by offset. A setter stores into the slot
 * and applies it, either through the owner's postEdit or by pushing to each binding. A slot counts
 * as taken while its descriptor is set.
 */
#include "lang/editabler.h"

#include "lang/assertion.h"
#include "lang/cloner.h"
#include "lang/internal/property_value.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "platform/fatal_error.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace {

using PropertyValue::ObjectRef;
using PropertyValue::WeakPtr;

} // namespace

eString editableTypeName(std::int32_t type) {
    std::int32_t element = type & ~PROPERTY_ARRAY;
    if (element < 0 || element >= PROPERTY_TYPE_COUNT || (type & ~(PROPERTY_ARRAY | 0x1F)) != 0)
        return eString::format("%d", int(type));
    eString name(propertyTypeNames[element].name);
    if (type & PROPERTY_ARRAY)
        name += "[]";
    return name;
}

namespace {

// An array editable keeps an eArray of its element type in the slot's value bytes.
void constructArrayValue(eMasterField& slot, std::int32_t type) {
    PropertyValue::visitArray(slot.value, type & ~PROPERTY_ARRAY, [](auto& array) {
        using Array = std::remove_reference_t<decltype(array)>;
        // The slot's bytes are raw storage, so the array's lifetime has to be started here and
        // ended by destroyArrayValue; using the array before this would touch an object that does
        // not exist yet.
        new (&array) Array();
    });
}

void destroyArrayValue(eMasterField& slot, std::int32_t type) {
    PropertyValue::visitArray(slot.value, type & ~PROPERTY_ARRAY, [](auto& array) {
        using Array = std::remove_reference_t<decltype(array)>;
        array.~Array();
    });
}

bool isOccupied(const eMasterField& slot) noexcept {
    return slot.descriptor != nullptr;
}

} // namespace

void eEditableTypeInfo::derive(const eTypeInfo* base, eTypeProperty* table) noexcept {
    _classId = base->classId();
    _name = base->name();
    _parent = base;
    _flags = base->flags();
    _factory = base->factory();
    _handler = base->handler();
    _propertyTable = table;
    _propertyCount = 0;
}

eNgTypeEditabler::eNgTypeEditabler(const eTypeInfo* ownerClass, std::int32_t ownerOffset,
                                   const eObject& sourceOwner, eCloner& cloner) {
    derive(ownerClass, ownerOffset);
    // Works only if both owners have the same layout, since the source set is located by this
    // set's offset.
    const eNgTypeEditabler& source =
        *reinterpret_cast<const eNgTypeEditabler*>(reinterpret_cast<const char*>(&sourceOwner) + ownerOffset);
    _typeInfo.setPropertyCount(source.count());
    for (int i = 0; i < MAX_MASTER_FIELDS; ++i) {
        const eTypeProperty& from = source._entries[i];
        eTypeProperty& to = _entries[i];
        to.kind = from.kind;
        to.type = from.type;
        // Offsets count from the owner, so they hold in the clone as they stand.
        to.offset = from.offset;
        to.name = from.name;
        to.typeDesc = from.typeDesc;
        to.handler = from.handler;
        for (int k = 0; k < 4; ++k)
            to.attributes[k] = from.attributes[k];
    }

    eObject* newOwner = owner();
    for (int i = 0; i < MAX_MASTER_FIELDS; ++i) {
        const eMasterField& from = source._slots[i];
        if (!isOccupied(from))
            continue;
        eMasterField& to = _slots[i];
        std::int32_t type = from.descriptor->type;
        to.bindings.setCapacity(from.bindings.count());
        for (const eEditableBinding& binding : from.bindings)
            to.bindings.push(binding);
        to.objectValue = from.objectValue;
        to.stringValue = from.stringValue;
        if (type & PROPERTY_ARRAY)
            // Filled by the deep copy's field pass, which sees this editable as a field.
            constructArrayValue(to, type);
        else
            std::memcpy(to.value, from.value, sizeof to.value);
        // Points at the clone's own entry, not the source's, and marks the slot as taken, which
        // the destructor relies on to end an array value.
        to.descriptor = &_entries[i];
        // Addresses are taken only after the last push, because a growing array may move its
        // elements; the bindings must stay in place until the cloner has applied its fixups.
        for (int k = 0; k < to.bindings.count(); ++k)
            cloner.addFixup(newOwner, &to.bindings[k].object, from.bindings[k].object);
    }
}

eNgTypeEditabler::~eNgTypeEditabler() {
    for (eMasterField& slot : _slots)
        if (isOccupied(slot) && (slot.descriptor->type & PROPERTY_ARRAY))
            destroyArrayValue(slot, slot.descriptor->type);
}

void eNgTypeEditabler::derive(const eTypeInfo* ownerClass, std::int32_t ownerOffset) noexcept {
    _ownerOffset = ownerOffset;
    _typeInfo.derive(ownerClass, _entries);
}

// Reference and string values live in typed members so that copying and destruction manage them;
// everything else, arrays included, goes into the 16 raw bytes.
void* eNgTypeEditabler::valuePlace(eMasterField& slot, std::int32_t type) noexcept {
    switch (type) {
    case PROPERTY_OBJECT_REF:
        return &slot.objectValue;
    case PROPERTY_STRING:
        return &slot.stringValue;
    default:
        return slot.value;
    }
}

eMasterField& eNgTypeEditabler::defineSlot(int index, const eString& name, std::int32_t type,
                                           const void* typeDesc) {
    E_ASSERT(_typeInfo.parent() && "derive the editable set before defining editables");
    // If index lies past the count, the skipped entries are marked as class entries before the
    // count covers them: with count 2 and index 4, entries 2 and 3 are marked and the count
    // becomes 5.
    for (int i = count(); i < index; ++i)
        _entries[i].kind = PROPERTY_CLASS_ENTRY;
    if (index >= count())
        _typeInfo.setPropertyCount(index + 1);

    eMasterField& slot = _slots[index];
    slot.descriptor = &_entries[index];
    void* place = valuePlace(slot, type);
    if (type == PROPERTY_QUAT) {
        // The other plain types start from the zeros the slot already holds, but four zeros would
        // be no rotation.
        const eQuat identity = eQuat::identity();
        std::memcpy(slot.value, &identity, sizeof identity);
    } else if (type & PROPERTY_ARRAY) {
        constructArrayValue(slot, type);
    }

    eTypeProperty& entry = _entries[index];
    entry.kind = PROPERTY_DATA;
    entry.type = type;
    // Measured from the owner, not from the set: an owner at 1000 with the value at 1400 gives
    // 400.
    entry.offset = std::int32_t(static_cast<char*>(place) - reinterpret_cast<char*>(owner()));
    entry.name = name;
    entry.typeDesc = typeDesc;
    entry.handler = nullptr;
    for (eAttribute*& attribute : entry.attributes)
        attribute = nullptr;
    return slot;
}

// Names are not checked for duplicates; findEditable stops at the first match, so a second
// editable of the same name is not found by name.
eMasterField* eNgTypeEditabler::addEditable(const eString& name, std::int32_t type, const void* typeDesc) {
    for (int i = 0; i < MAX_MASTER_FIELDS; ++i)
        if (!isOccupied(_slots[i]))
            return &defineSlot(i, name, type, typeDesc);
    eContinuableErrorf("Too many editables. Max %i. [Increase MAX_MASTER_FIELDS.]", MAX_MASTER_FIELDS);
    return nullptr;
}

eMasterField* eNgTypeEditabler::findEditable(const eString& name) {
    for (eMasterField& slot : _slots)
        if (isOccupied(slot) && slot.descriptor->name == name)
            return &slot;
    return nullptr;
}

eMasterField* eNgTypeEditabler::findEditableParam(const eString& name, std::int32_t type) {
    eMasterField* slot = findEditable(name);
    if (!slot) {
        eWarningf("Editable param '%s' not found.", name.c_str());
        return nullptr;
    }
    // Types must match exactly, because the setters copy the raw bytes of the type they asked for.
    if (slot->descriptor->type != type) {
        eWarningf("Editable param '%s' found, but is not of type '%s' (got '%s').", name.c_str(),
                  editableTypeName(type).c_str(), editableTypeName(slot->descriptor->type).c_str());
        return nullptr;
    }
    return slot;
}

// Binding copies nothing yet; the field receives the value at the next push. The slot must not be
// null.
void eNgTypeEditabler::bind(eMasterField* slot, eObject* object, const eTypeProperty* property,
                            std::int32_t element, std::int32_t reserved) {
    slot->bindings.push({object, property, element, reserved});
}

eMasterField* eNgTypeEditabler::findFieldByBinding(const eObject* object, const eTypeProperty* property,
                                                   std::int32_t element) {
    for (eMasterField& slot : _slots) {
        if (!isOccupied(slot))
            continue;
        for (const eEditableBinding& binding : slot.bindings)
            if (binding.object == object && binding.property == property && binding.element == element)
                return &slot;
    }
    return nullptr;
}

bool eNgTypeEditabler::isOwnProperty(const eTypeProperty* property) const noexcept {
    return property >= _entries && property < _entries + MAX_MASTER_FIELDS;
}

float eNgTypeEditabler::getFloat(const eMasterField* slot) noexcept {
    if (!slot)
        return 0.0f;
    float value;
    // Takes the leading bytes as they are; the caller must know that the slot holds a float.
    std::memcpy(&value, slot->value, sizeof value);
    return value;
}

bool eNgTypeEditabler::setFloat(const eString& name, float value) {
    eMasterField* slot = findEditableParam(name, PROPERTY_FLOAT);
    if (!slot)
        return false;
    std::memcpy(slot->value, &value, sizeof value);
    return applyField(slot);
}

bool eNgTypeEditabler::setFloat2(const eString& name, float x, float y) {
    eMasterField* slot = findEditableParam(name, PROPERTY_FLOAT2);
    if (!slot)
        return false;
    const ePoint2 value(x, y);
    std::memcpy(slot->value, &value, sizeof value);
    return applyField(slot);
}

void eNgTypeEditabler::push(const eMasterField& slot, const eEditableBinding& binding) {
    std::int32_t type = slot.descriptor->type;
    // A field of another type cannot take the value: writing it would corrupt the field.
    if (binding.property->type != type)
        return;
    void* target = binding.property->fieldIn(binding.object);
    // Types with a plain size are copied byte for byte; the rest need the handling below, and a
    // type without a case is left alone.
    if (int size = PropertyValue::plainSize(type)) {
        std::memcpy(target, slot.value, std::size_t(size));
        return;
    }
    switch (type) {
    case PROPERTY_STRING:
        *static_cast<eString*>(target) = slot.stringValue;
        break;
    case PROPERTY_OBJECT_REF:
        *static_cast<ObjectRef*>(target) = slot.objectValue.get();
        break;
    case PROPERTY_WEAK_PTR:
        std::memcpy(target, slot.value, sizeof(WeakPtr));
        break;
    default:
        break;
    }
}

bool eNgTypeEditabler::applyField(eMasterField* slot) {
    eObject* self = owner();
    // One binding to the owner is enough to hand over the whole job: the owner's postEdit is
    // expected to call pushAll, which covers this slot's other bindings too.
    for (const eEditableBinding& binding : slot->bindings)
        if (binding.object == self)
            return self->postEdit();
    bool changed = false;
    // By index: a postEdit may bind further fields.
    for (int i = 0; i < slot->bindings.count(); ++i) {
        // Copied, because postEdit may add a binding and so move the array under a reference.
        const eEditableBinding binding = slot->bindings[i];
        push(*slot, binding);
        // The results are combined without short-circuiting, so later objects are still updated
        // after one reports a change.
        changed |= binding.object->postEdit();
    }
    return changed;
}

bool eNgTypeEditabler::pushAll() {
    eObject* self = owner();
    bool changed = false;
    for (eMasterField& slot : _slots) {
        if (!isOccupied(slot))
            continue;
        for (int i = 0; i < slot.bindings.count(); ++i) {
            const eEditableBinding binding = slot.bindings[i];
            push(slot, binding);
            // The owner's postEdit is what calls pushAll, so calling it here would recurse without
            // end.
            if (binding.object != self)
                changed |= binding.object->postEdit();
        }
    }
    return changed;
}
