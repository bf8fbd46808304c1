/*
 * Defines the class records of the array template for its four element types, and of the point
 * array built on one of them. A template record looks up its class id and flags by its name
 * string, so the string has to match a row of the class table. Those four have eRefCounter as
 * base, while e3fXArray names eGeoArray<ePoint4>.
 */
#include "engine/scene/geo_array.h"

#include "lang/registration.h"

// The registered instances of the template take their records from their rows like any class.
#define GEO_ARRAY_RECORD(Element, Name)                                                                      \
    template <>                                                                                              \
    constinit eTypeInfo eGeoArray<Element>::typeInfo{                                                        \
        Name,         ClassTable::rowOf(Name).classId, &eRefCounter::typeInfo, eCreate<eGeoArray<Element>>,  \
        noMsgHandler, ClassTable::rowOf(Name).flags};                                                        \
    template <>                                                                                              \
    constinit std::uint32_t eGeoArray<Element>::classId = 0

GEO_ARRAY_RECORD(ushort, "eGeoArray<ushort>");
GEO_ARRAY_RECORD(ePoint2, "eGeoArray<ePoint2>");
GEO_ARRAY_RECORD(ePoint3, "eGeoArray<ePoint3>");
GEO_ARRAY_RECORD(ePoint4, "eGeoArray<ePoint4>");

E_TABLE_CLASS_RECORD(e3fXArray, eGeoArray<ePoint4>, eCreate<e3fXArray>, noMsgHandler);
