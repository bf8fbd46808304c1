// The archive forms of the core classes: strings, class records, messages, boxes and the
// math types.
#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/math/srp.h"
#include "lang/msg.h"
#include "lang/string.h"
#include "lang/type_info.h"

#include <cstring>

void eString::serialize(Archive& archive, eString& string) {
    archive.serializeString(string);
}

// A class record travels as its bare 4-byte id, with 0 for null, and takes no entry in the
// archive's table. Writing leaves record unchanged.
Archive& TypeInfo::serializeRef(Archive& archive, const eTypeInfo*& record) {
    std::uint32_t classId = record ? record->classId() : 0;
    archive.serialize(classId);
    if (archive.isReading())
        record = classId == 0 ? nullptr : TypeInfo::getTypeInfo(classId);
    return archive;
}

// The same calls read and write, so their order is the file layout: base fields first, then the
// derived message's own. Reading _sender takes no reference, unlike the serializeRef in eRefMsg.
void eMsg::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeString(_name);
    archive.serializeObject(_sender);
}

void eFloatMsg::serialize(Archive& archive) {
    eMsg::serialize(archive);
    archive.serialize(_value);
}

void eStringMsg::serialize(Archive& archive) {
    eMsg::serialize(archive);
    archive.serializeString(_value);
}

void eBoolMsg::serialize(Archive& archive) {
    eMsg::serialize(archive);
    archive.serialize(_value);
}

void eIntMsg::serialize(Archive& archive) {
    eMsg::serialize(archive);
    archive.serialize(_value);
}

void eRefMsg::serialize(Archive& archive) {
    eMsg::serialize(archive);
    archive.serializeRef(_object);
}

void eInt::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serialize(_value);
}

void eFloat::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serialize(_value);
}

void eFloatTriple::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializePoint3(_value);
}

// eSRP::serialize copies 16 and 12 raw bytes into these types, so padding or an extra member would
// break it.
static_assert(sizeof(eQuat) == 16 && sizeof(ePoint3) == 12, "the math types are plain float records");

namespace {

// Field by field: writing, and reading across the end of the buffer.
[[gnu::noinline]] void serializeSRPFields(Archive& archive, eSRP& srp) {
    archive.serialize(srp.scale);
    archive.serializeQuat(srp.rotation);
    archive.serializePoint3(srp.position);
}

} // namespace

void eSRP::serialize(Archive& archive) {
    // Node trees hold one per node: one bounds check for the whole record.
    if (const std::uint8_t* bytes = archive.readInPlace(32)) {
        // scale fills bytes 0 to 3, rotation 4 to 19 and position 20 to 31, 32 in all.
        std::memcpy(&scale, bytes, 4);
        std::memcpy(&rotation, bytes + 4, 16);
        std::memcpy(&position, bytes + 20, 12);
        return;
    }
    // A null from readInPlace leaves the cursor where it was, so the fields start at the same
    // byte. With 20 bytes left in the buffer, scale and rotation still come from it and position
    // takes the slow path.
    serializeSRPFields(archive, *this);
}
