/*
 * Writes and reads the client's frame packet. Both functions walk the same field order by hand, so
 * a change to one needs the matching change in the other. The optional parts follow the fixed
 * head, each present only when its flag bit is set.
 */
#include "game/framework/net/net_client_packet.h"

int buildClientPacket(const eClPacket& p, eNetWriter& out) {
    // Has to cover the whole fixed head, 4 + 1 + 3 + 4 + 12 = 24 bytes, because the put calls
    // below do not check the room themselves.
    out.need(NET_MIN_FRAME_PACKET, "cl: cli/header buffer overrun.");
    out.putDword(std::uint32_t(p.ack));
    out.putByte(p.flags);
    out.put("\0\0\0", 3);
    out.putByte(p.input.buttons);
    out.putByte(std::uint8_t(p.input.analogX));
    out.putByte(std::uint8_t(p.input.analogY));
    out.putByte(p.weapon);
    for (float v : p.input.direction)
        out.putFloat(v);
    if (p.flags & CL_ENTRY) {
        out.need(NET_PLAYER_ENTRY_SIZE, "cl: cli/nick buffer overrun.");
        p.entry.write(out);
    }
    if (p.flags & CL_TEXT) {
        out.need(1 + p.text.size, "%s: textblk: buffer overrun.", "cl: cli");
        out.putByte(std::uint8_t(p.text.size));
        if (p.text.size > 0)
            out.put(p.text.data, p.text.size);
    }
    return out.size();
}

const char* readClientPacket(const std::uint8_t* data, int size, eClPacket& p) {
    if (size < NET_MIN_FRAME_PACKET)
        return "shorter than a client packet";
    if (size > NET_MAX_PACKET_SIZE)
        return "longer than a packet";
    eNetReader in(data, size);
    p.ack = std::int32_t(in.dword());
    p.flags = in.byte();
    in.take(3);
    p.input.buttons = in.byte();
    p.input.analogX = std::int8_t(in.byte());
    p.input.analogY = std::int8_t(in.byte());
    p.weapon = in.byte();
    for (float& v : p.input.direction)
        v = in.real();
    // From here on a refusal leaves p partly filled, so test the result before using it.
    if (p.flags & CL_ENTRY && !p.entry.read(in))
        return "bad player entry";
    p.text = {};
    if (p.flags & CL_TEXT && !readTextBlock(in, p.text))
        return "text block cut short";
    if (in.remaining() != 0)
        return "bytes after the last part";
    return nullptr;
}
