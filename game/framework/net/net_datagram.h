// The datagram of the UDP transport: a 12-byte header (the magic "qnt1", a kind byte, three zero
// bytes, the frame number as a little-endian int32) and a payload. Data carries one packet of the
// net game (at most NET_MAX_PAYLOAD bytes); hello carries the joining player's name (1 to
// NET_MAX_NAME bytes, no zero byte); a server's welcome carries nothing once the peer has joined,
// or the NET_COOKIE bytes that answer a hello; join carries that cookie back and the name; bye
// and keepalive carry nothing. checkDatagram is the one gate every received datagram passes; it
// reads only the bytes it is given.
#pragma once

#include <cstdint>

enum class eNetDatagramKind : std::uint8_t {
    HELLO = 1,
    WELCOME = 2,
    DATA = 3,
    BYE = 4,
    KEEPALIVE = 5,
    JOIN = 6
};

constexpr int NET_DATAGRAM_HEADER = 12;
constexpr int NET_MAX_PAYLOAD = 16384;
constexpr int NET_MAX_NAME = 31;
constexpr int NET_COOKIE = 4;
constexpr int NET_MAX_DATAGRAM = NET_DATAGRAM_HEADER + NET_MAX_PAYLOAD;

struct eNetDatagramHeader {
    eNetDatagramKind kind = eNetDatagramKind::DATA;
    std::int32_t frame = 0;
};

void encodeDatagramHeader(std::uint8_t out[NET_DATAGRAM_HEADER], eNetDatagramKind kind, std::int32_t frame);

// header holds min(length, NET_DATAGRAM_HEADER) bytes of a datagram of length bytes in all; payload
// holds min(length - header, payloadBytes) of its payload. Returns why the datagram is refused, or
// null when it is sound (and fills out).
const char* checkDatagram(const std::uint8_t* header, long length, const std::uint8_t* payload,
                          int payloadBytes, eNetDatagramHeader& out);
