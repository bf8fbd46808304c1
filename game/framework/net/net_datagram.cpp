/*
 * Writes and validates the fixed header in front of a transport datagram. The check goes from
 * length to magic, zero bytes and kind, so no header byte is read before the length proves it is
 * there. The payload rules then depend on the kind.
 */
#include "game/framework/net/net_datagram.h"

#include <cstring>

namespace {

constexpr std::uint8_t MAGIC[4] = {'q', 'n', 't', '1'};

} // namespace

void encodeDatagramHeader(std::uint8_t out[NET_DATAGRAM_HEADER], eNetDatagramKind kind, std::int32_t frame) {
    std::memcpy(out, MAGIC, 4);
    out[4] = static_cast<std::uint8_t>(kind);
    out[5] = out[6] = out[7] = 0;
    auto bits = static_cast<std::uint32_t>(frame);
    // Shifting the unsigned copy keeps negative frames intact: -1 goes out as four 0xFF bytes and
    // is read back as -1.
    for (int i = 0; i < 4; ++i)
        out[8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

const char* checkDatagram(const std::uint8_t* header, long length, const std::uint8_t* payload,
                          int payloadBytes, eNetDatagramHeader& out) {
    if (length < NET_DATAGRAM_HEADER)
        return "short header";
    if (std::memcmp(header, MAGIC, 4) != 0)
        return "bad magic";
    if (header[5] != 0 || header[6] != 0 || header[7] != 0)
        return "bad header";
    std::uint8_t kind = header[4];
    if (kind < 1 || kind > 6)
        return "unknown kind";
    long size = length - NET_DATAGRAM_HEADER;
    // out is filled from here on, even when a payload rule below refuses the datagram.
    out.kind = static_cast<eNetDatagramKind>(kind);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(header[8 + i]) << (8 * i);
    out.frame = static_cast<std::int32_t>(bits);
    switch (out.kind) {
    case eNetDatagramKind::DATA:
        return size > NET_MAX_PAYLOAD ? "oversized payload" : nullptr;
    case eNetDatagramKind::HELLO:
        // size follows from the datagram's full length, payloadBytes is what the caller holds; the
        // last test keeps memchr inside the buffer.
        if (size < 1 || size > NET_MAX_NAME || size > payloadBytes)
            return "bad name length";
        return std::memchr(payload, 0, static_cast<std::size_t>(size)) ? "bad name" : nullptr;
    case eNetDatagramKind::WELCOME:
        return size != 0 && size != NET_COOKIE ? "unexpected payload" : nullptr;
    case eNetDatagramKind::JOIN:
        // A 4-byte cookie plus a name of 1 to 31 bytes: sizes 5 to 35 pass. The zero search skips
        // the cookie, which may contain zero bytes.
        if (size <= NET_COOKIE || size > NET_COOKIE + NET_MAX_NAME || size > payloadBytes)
            return "bad join length";
        return std::memchr(payload + NET_COOKIE, 0, static_cast<std::size_t>(size - NET_COOKIE)) ? "bad name"
                                                                                                 : nullptr;
    default:
        return size != 0 ? "unexpected payload" : nullptr;
    }
}
