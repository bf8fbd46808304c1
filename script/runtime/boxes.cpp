#include "script/runtime/boxes.h"

#include "platform/fatal_error.h"

constinit eTypeInfo eString2::typeInfo{"eString2",        0x1320F152,   &eRefCounter::typeInfo,
                                       eCreate<eString2>, noMsgHandler, 0};
constinit std::uint32_t eString2::classId = 0;
constinit eTypeInfo eFloatPair::typeInfo{"eFloatPair",        0x1020F153,   &eRefCounter::typeInfo,
                                         eCreate<eFloatPair>, noMsgHandler, 0};
constinit std::uint32_t eFloatPair::classId = 0;

// The archive forms belong with the object archive; until it exists, using one is a
// clear fatal error rather than a silently empty record.
void eString2::serialize(Archive&) {
    eErrorf("eString2::serialize(): the object archive is not built.");
}
void eFloatPair::serialize(Archive&) {
    eErrorf("eFloatPair::serialize(): the object archive is not built.");
}
