/*
 * Packs and unpacks the little-endian fields of replica records and prints them as text. Floats
 * travel as their 32-bit patterns through the integer helpers, so both sides share one byte order.
 */
#include "gadgets/hero/replication.h"

#include "lang/object.h"

#include <cstdio>
#include <cstring>
#include <typeinfo>

const char* replicaClientName(const eReplicationClient* client) {
    if (!client)
        return "<null>";
    if (const auto* object = dynamic_cast<const eObject*>(client))
        return object->getTypeInfo()->name();
    return typeid(*client).name();
}

// Shifting makes the layout independent of the machine: 0x01020304 is stored as 04 03 02 01.
void putReplicaU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(value >> (8 * i));
}

void putReplicaFloat(std::uint8_t* at, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putReplicaU32(at, bits);
}

std::uint32_t getReplicaU32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

float getReplicaFloat(const std::uint8_t* at) {
    std::uint32_t bits = getReplicaU32(at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void dumpReplicaLine(std::ostream& stream, const char* label, const ePoint3& p) {
    char text[160];
    // snprintf cuts an overlong line to the buffer, losing the end of the text and its newline.
    std::snprintf(text, sizeof text, "%s(%g, %g, %g)\n", label, double(p.x), double(p.y), double(p.z));
    stream << text;
}

void dumpReplicaLine(std::ostream& stream, const char* label, float value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%g\n", label, double(value));
    stream << text;
}
