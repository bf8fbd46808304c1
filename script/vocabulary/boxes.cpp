/*
 * Defines the class records of the two boxed values and how they are archived, base part first and
 * then their own fields.
 */
#include "script/vocabulary/boxes.h"

#include "lang/archive.h"

constinit eTypeInfo eString2::typeInfo{"eString2",        0x1320F152,   &eRefCounter::typeInfo,
                                       eCreate<eString2>, noMsgHandler, 0};
constinit std::uint32_t eString2::classId = 0;
constinit eTypeInfo eFloatPair::typeInfo{"eFloatPair",        0x1020F153,   &eRefCounter::typeInfo,
                                         eCreate<eFloatPair>, noMsgHandler, 0};
constinit std::uint32_t eFloatPair::classId = 0;

void eString2::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeString(_value);
}

// The call order is the archived layout: data written with the floats in the other order would
// load them exchanged.
void eFloatPair::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serialize(_first);
    archive.serialize(_second);
}
