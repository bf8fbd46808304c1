// eNgTypeEditabler: an object's set of up to MAX_MASTER_FIELDS named editable parameters
// (master fields). Each has a type and a value of its own and is bound to any number of
// fields of other objects; pushing copies the value into every bound field and lets each
// bound object update itself. The set also publishes its editables as data fields of its
// owner: the owner's getTypeInfo answers the set's run-time record, a subtype of the
// owner's class whose table lists the editables, whose values live inside the owner.
//
// The set is a member of its owner: the owner derives it from its class record in its
// constructor, returns typeInfo() from getTypeInfo, ORs pushAll into its postEdit, and
// builds its clone's set with the clone constructor. Bindings do not hold their objects;
// they must outlive the set. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "lang/type_info.h"
#include "lang/type_property.h"

#include <cstdint>

class eCloner;

inline constexpr int MAX_MASTER_FIELDS = 16;

// The type table's name of a property type code, with "[]" for an array type; the number for a
// code outside the table.
eString editableTypeName(std::int32_t type);

// One field that receives an editable's value.
struct eEditableBinding {
    eObject* object;
    // The bound field's descriptor in object's class chain.
    const eTypeProperty* property;
    // -1 for the whole field.
    std::int32_t element;
    // Written as 0 by the XML object reader; not compared.
    std::int32_t reserved;
};

// One editable: free while descriptor is null.
struct eMasterField {
    eArray<eEditableBinding> bindings;
    // The set's own entry of this editable, or null for a free slot.
    const eTypeProperty* descriptor = nullptr;
    // Where the value lives by type: objectRef, string, everything else.
    eRef<eRefCounter> objectValue;
    eString stringValue;
    // bool, int, enum, float, float2, float3, float4, quat, color3f, weakPtr, or an eArray
    // for the array types.
    alignas(8) unsigned char value[16] = {};
};
static_assert(sizeof(eArray<int>) <= sizeof(eMasterField::value),
              "an array editable keeps its eArray in place");

// The owner's run-time class: the owner's class record with the editables as its own table.
class eEditableTypeInfo : public eTypeInfo {
public:
    constexpr eEditableTypeInfo() noexcept = default;

    void derive(const eTypeInfo* base, eTypeProperty* table) noexcept;
    void setPropertyCount(std::int32_t count) noexcept { _propertyCount = count; }
};

class eNgTypeEditabler {
public:
    // An all-zero record and 16 free slots; derive before use.
    eNgTypeEditabler() noexcept = default;
    // The set of a clone of sourceOwner, whose set sits at ownerOffset as this one does in
    // its owner. Copies the editables' entries, values and bindings; each binding is
    // deferred in the cloner so that it ends up naming the clone of its object (or keeps
    // naming the object when that is not cloned). Call from the owner's clone constructor.
    eNgTypeEditabler(const eTypeInfo* ownerClass, std::int32_t ownerOffset, const eObject& sourceOwner,
                     eCloner& cloner);
    eNgTypeEditabler(const eNgTypeEditabler&) = delete;
    eNgTypeEditabler& operator=(const eNgTypeEditabler&) = delete;
    ~eNgTypeEditabler();

    // ownerOffset: the set's byte position inside its owner, from the owner's eObject address.
    void derive(const eTypeInfo* ownerClass, std::int32_t ownerOffset) noexcept;

    const eTypeInfo* typeInfo() const noexcept { return &_typeInfo; }
    eObject* owner() noexcept {
        return reinterpret_cast<eObject*>(reinterpret_cast<char*>(this) - _ownerOffset);
    }
    // One past the highest defined slot.
    int count() const noexcept { return _typeInfo.propertyCount(); }
    eMasterField* slot(int index) noexcept { return &_slots[index]; }
    const eTypeProperty* entry(int index) const noexcept { return &_entries[index]; }
    int indexOf(const eMasterField* slot) const noexcept { return int(slot - _slots); }

    // Defines an editable in the first free slot, with its initial value (zeros; a quat
    // (0, 0, 0, 1)). typeDesc: the enumeration of an enum, the class of an objectRef or
    // weakPtr. Null, after a continuable error, when all slots are taken.
    eMasterField* addEditable(const eString& name, std::int32_t type, const void* typeDesc);
    // The first editable of that exact name, or null.
    eMasterField* findEditable(const eString& name);
    // findEditable, warning and answering null when there is none or it is of another type.
    eMasterField* findEditableParam(const eString& name, std::int32_t type);

    // Appends a binding of field `property` of object to the slot.
    void bind(eMasterField* slot, eObject* object, const eTypeProperty* property, std::int32_t element,
              std::int32_t reserved);
    // The first editable, in slot order, with a binding of these three words, or null.
    eMasterField* findFieldByBinding(const eObject* object, const eTypeProperty* property,
                                     std::int32_t element);
    // True for the set's own entries.
    bool isOwnProperty(const eTypeProperty* property) const noexcept;

    // The value of a float editable; 0 for a null slot.
    static float getFloat(const eMasterField* slot) noexcept;
    // Store into the float (float2) editable of that name and apply it; false when there is
    // none or nothing reported a change.
    bool setFloat(const eString& name, float value);
    bool setFloat2(const eString& name, float x, float y);

    // Pushes one editable to its bound fields. When a binding names the owner, the owner's
    // postEdit does it (and pushes every editable); otherwise each bound object's postEdit
    // runs after its push. The OR of the postEdit results.
    bool applyField(eMasterField* slot);
    // Pushes every editable to its bound fields, calling each bound object's postEdit but
    // the owner's. The OR of the results.
    bool pushAll();

private:
    // Where slot i's value lives, by type.
    void* valuePlace(eMasterField& slot, std::int32_t type) noexcept;
    eMasterField& defineSlot(int index, const eString& name, std::int32_t type, const void* typeDesc);
    void push(const eMasterField& slot, const eEditableBinding& binding);

    std::int32_t _ownerOffset = 0;
    eEditableTypeInfo _typeInfo;
    eTypeProperty _entries[MAX_MASTER_FIELDS];
    eMasterField _slots[MAX_MASTER_FIELDS];
};
