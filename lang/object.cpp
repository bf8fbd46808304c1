/*
 * Implements the base behaviour of engine objects: class records, instance and send counters,
 * zero-filled allocation, cloning, and the fatal exits of reference counting. A message passes
 * from send to the target's handleMsg, which falls back to noMsgHandler unless a class overrides
 * it. clone, describe and isKindOf ask the virtual getTypeInfo, so they act on the object's real
 * class even when called through a base pointer.
 */
#include "lang/object.h"

#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/type_property.h"
#include "platform/fatal_error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

std::int32_t eObject_InstanceCount = 0;

namespace {

std::int32_t theSendCount = 0;

} // namespace

// eObject has no parent record although it derives from eSerializable: the registry
// keeps three separate roots.
constinit eTypeInfo eInterface::typeInfo{"eInterface",   0x80000001, nullptr,
                                         eCreateNothing, nullptr,    eTypeInfo::INTERFACE};
constinit std::uint32_t eInterface::classId = 0;
// The class is abstract, so its record has eCreateNothing as factory and no message handler.
constinit eTypeInfo eSerializable::typeInfo{"eSerializable", 0x80000002, nullptr,
                                            eCreateNothing,  nullptr,    eTypeInfo::INTERFACE};
constinit std::uint32_t eSerializable::classId = 0;
constinit eTypeInfo eObject::typeInfo{"eObject", 0x00000001, nullptr, eCreate<eObject>, noMsgHandler, 0};
constinit std::uint32_t eObject::classId = 0;
constinit eTypeInfo eRefCounter::typeInfo{"eRefCounter",        0x0000200D,   &eObject::typeInfo,
                                          eCreate<eRefCounter>, noMsgHandler, 0};
constinit std::uint32_t eRefCounter::classId = 0;

const eTypeInfo* eInterface::getTypeInfo() const {
    return &typeInfo;
}

const eTypeInfo* eSerializable::getTypeInfo() const {
    return &typeInfo;
}

eObject::eObject(const eObject& source, eCloner& cloner) : eSerializable() {
    // Counted here as in the other constructors, because the destructor decrements for every
    // object.
    ++eObject_InstanceCount;
    cloner.addPair(&source, this);
}

const eTypeInfo* eObject::getTypeInfo() const {
    return &typeInfo;
}

int eObject::handleMsg(eMsg* msg) {
    return noMsgHandler(this, msg);
}

void eObject::serialize(Archive&) {}

// Creates an object of the real class but copies no fields; a class with state to carry over has
// to do that in its own override.
eObject* eObject::clone(eCloner& cloner) {
    eObject* copy = getTypeInfo()->create();
    cloner.addPair(this, copy);
    return copy;
}

bool eObject::postEdit() {
    return false;
}

eString eObject::describe() const {
    // The address is padded to at least eight digits, so 0x1234 prints as 0x00001234; longer
    // addresses print in full.
    return eString::format("[%s @ 0x%08llX]", getTypeInfo()->name(),
                           static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
}

std::int32_t eObject::sendCount() noexcept {
    return theSendCount;
}

void eObject::resetSendCount() noexcept {
    theSendCount = 0;
}

// Neither pointer may be null. The sender is set before the handler runs so that the handler can
// read it, and sending the same message on replaces it with the forwarding object.
int eObject::send(eObject* target, eMsg* msg) {
    ++theSendCount;
    msg->setSender(this);
    return target->handleMsg(msg);
}

bool eObject::isKindOf(const eTypeInfo* type) const noexcept {
    return getTypeInfo()->isDerivedFrom(type);
}

void* eObject::operator new(std::size_t size) {
    // Out of line, so the optimiser cannot drop the fill as a store before the
    // object's lifetime begins.
    void* block = ::operator new(size);
    // Constructors run after this fill, so the values they set replace the zeros.
    std::memset(block, 0, size);
    return block;
}

void eObject::operator delete(void* block) noexcept {
    ::operator delete(block);
}

bool eRefCounter::isReplicated() const {
    return true;
}

// Declared noreturn, so it relies on eErrorf not coming back; addRef would otherwise carry on and
// wrap the count to 0.
void eRefCounter::tooManyReferences() const {
    eErrorf("eRefCounter::addRef(): %s would get more than %i references.", describe().c_str(),
            int(MAX_COUNT));
}

void eRefCounter::releasedUnreferenced() const {
    eErrorf("eRefCounter::release(): %s released without a reference.", describe().c_str());
}

eWString eObject::getPropertyDisplayName(const eTypeProperty* property) const {
    return eWString(propertyDisplayName(property->name.c_str()));
}
