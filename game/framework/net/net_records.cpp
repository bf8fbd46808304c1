/*
 * Turns the fixed records into bytes and back, field by field, and packs rotations and layer
 * weights into smaller forms. A write and its read must go through the fields in the same order,
 * since nothing in the bytes names them. The frame record's clear() and copyFrom() set up and
 * duplicate a history frame as a whole.
 */
#include "game/framework/net/net_records.h"

#include <algorithm>
#include <cmath>

void eNetPlayerEntry::setName(const char* text) noexcept {
    // The whole field is zeroed because write() sends it and operator== compares it to the end; a
    // null text leaves an empty name.
    std::fill(std::begin(name), std::end(name), u'\0');
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it
    // to 0xFFE9.
    for (int i = 0; text && text[i] && i < NET_NAME_LENGTH; ++i)
        name[i] = char16_t(static_cast<unsigned char>(text[i]));
}

void eNetPlayerEntry::setName(const char16_t* text) noexcept {
    std::fill(std::begin(name), std::end(name), u'\0');
    for (int i = 0; text && text[i] && i < NET_NAME_LENGTH; ++i)
        name[i] = text[i];
}

void eNetPlayerEntry::write(eNetWriter& out) const noexcept {
    out.putByte(model);
    out.putByte(colour);
    out.putByte(avatar);
    out.putByte(zero);
    for (char16_t c : name)
        out.putWord(std::uint16_t(c));
}

bool eNetPlayerEntry::read(eNetReader& in) noexcept {
    model = in.byte();
    colour = in.byte();
    avatar = in.byte();
    zero = in.byte();
    for (char16_t& c : name)
        c = char16_t(in.word());
    if (!in.ok())
        return false;
    // The last of the 14 characters must be zero. Colour counts only with a model in use, where it
    // must be 0 to 6; avatar is 0 to 7 or free.
    bool valid = name[NET_NAME_LENGTH] == 0 && (avatar == NET_SLOT_FREE || avatar < NET_MAX_PLAYERS) &&
                 (model == NET_SLOT_FREE || colour < 7);
    if (!valid)
        in.fail();
    return valid;
}

void eNetActorRecord::write(eNetWriter& out) const noexcept {
    out.putWord(state);
    out.putWord(std::uint16_t(holder));
    out.putDword(nodeRefMask);
    out.putFloat(scale);
    for (float v : position)
        out.putFloat(v);
    for (std::int16_t v : rotation)
        out.putWord(std::uint16_t(v));
    out.putWord(zero);
    for (float v : velocity)
        out.putFloat(v);
    out.putWord(modelFlags);
    out.put(tracks, sizeof tracks);
    for (float v : times)
        out.putFloat(v);
    out.put(weights, sizeof weights);
}

bool eNetActorRecord::read(eNetReader& in) noexcept {
    state = in.word();
    holder = std::int16_t(in.word());
    nodeRefMask = in.dword();
    scale = in.real();
    for (float& v : position)
        v = in.real();
    for (std::int16_t& v : rotation)
        v = std::int16_t(in.word());
    zero = in.word();
    for (float& v : velocity)
        v = in.real();
    modelFlags = in.word();
    in.get(tracks, sizeof tracks);
    for (float& v : times)
        v = in.real();
    in.get(weights, sizeof weights);
    // Three bits can say up to 7 layers, but times holds 4, so a larger count must not get past
    // here.
    if (in.ok() && layerCount() > NET_MAX_LAYERS)
        in.fail();
    return in.ok();
}

void eNetBodyRecord::write(eNetWriter& out) const noexcept {
    for (float v : position)
        out.putFloat(v);
    for (float v : orientation)
        out.putFloat(v);
    for (float v : linearVelocity)
        out.putFloat(v);
    for (float v : angularVelocity)
        out.putFloat(v);
}

void eNetBodyRecord::read(eNetReader& in) noexcept {
    for (float& v : position)
        v = in.real();
    for (float& v : orientation)
        v = in.real();
    for (float& v : linearVelocity)
        v = in.real();
    for (float& v : angularVelocity)
        v = in.real();
}

void quantiseRotation(const float q[4], std::int16_t out[3]) noexcept {
    float sign = q[3] < 0 ? -1.0f : 1.0f;
    // The clamp keeps a slightly overlong component inside 16 bits; the cast truncates, so 0.5
    // becomes 16383.
    for (int i = 0; i < 3; ++i)
        out[i] = std::int16_t(std::clamp(sign * q[i], -1.0f, 1.0f) * 32767.0f);
}

void rebuildRotation(const std::int16_t in[3], float q[4]) noexcept {
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        q[i] = float(in[i]) / 32767.0f;
        sum += q[i] * q[i];
    }
    // Rounding or bad input can push the sum above 1; without the max, the square root would give
    // NaN.
    q[3] = std::sqrt(std::max(0.0f, 1.0f - sum));
}

std::uint8_t encodeLayerWeight(float weight) noexcept {
    // Written as a negated test so that NaN also gives 0.
    if (!(weight >= 0))
        return 0;
    float value = 1.0f + weight * 2.0f;
    // Steps are half a unit: 0.75 gives 2.5, stored as 2 and decoded as 0.5. Weights from 127 up
    // share 255.
    return value >= 255.0f ? 255 : std::uint8_t(value);
}

float decodeLayerWeight(std::uint8_t byte) noexcept {
    return byte == 0 ? -1.0f : float(byte - 1) * 0.5f;
}

void eNetFrameRecord::clear(int actorCount, int bodyCount) {
    rpl.makeEmpty();
    std::fill(std::begin(weapons), std::end(weapons), std::uint8_t(0));
    playersMask = 0;
    actors.assign(std::size_t(actorCount), eNetActorRecord());
    // Here -1 stands for no change; a 0 would ask for an entry with just the state word.
    changes.assign(std::size_t(actorCount), -1);
    weaponChanges = 0;
    maskChanged = false;
    bodies.assign(std::size_t(bodyCount), eNetBodyRecord());
}

void eNetFrameRecord::copyFrom(const eNetFrameRecord& other) {
    rpl = other.rpl;
    std::copy(std::begin(other.weapons), std::end(other.weapons), weapons);
    playersMask = other.playersMask;
    actors = other.actors;
    bodies = other.bodies;
    changes = other.changes;
    weaponChanges = other.weaponChanges;
    maskChanged = other.maskChanged;
}
