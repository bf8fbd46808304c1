/*
 * Defines the static type record and class id of the three box classes, all directly under
 * eRefCounter. Being constinit, they hold their values before any dynamic initialiser runs; the
 * ids start at 0.
 */
#include "lang/boxes.h"

constinit eTypeInfo eInt::typeInfo{"eInt",        0x1020F156,   &eRefCounter::typeInfo,
                                   eCreate<eInt>, noMsgHandler, 0};
constinit std::uint32_t eInt::classId = 0;
constinit eTypeInfo eFloat::typeInfo{"eFloat",        0x1020F152,   &eRefCounter::typeInfo,
                                     eCreate<eFloat>, noMsgHandler, 0};
constinit std::uint32_t eFloat::classId = 0;
constinit eTypeInfo eFloatTriple::typeInfo{"eFloatTriple",        0x1020F154,   &eRefCounter::typeInfo,
                                           eCreate<eFloatTriple>, noMsgHandler, 0};
constinit std::uint32_t eFloatTriple::classId = 0;
