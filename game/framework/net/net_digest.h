// A test aid for net runs: with QUILL_NETSTATE naming a file, each side writes one line per server
// frame with CRC-32s of the state record it holds for that frame (the server's history record,
// the client's copy rebuilt from packets: actor and body records and the frame's replicator
// frame) and of its actors' state words, so that two runs or the two sides can be compared line
// by line. Records rebuilt from actors are not digested. Off (nothing opened) without the variable.
#pragma once

#include "game/framework/net/net_records.h"

#include <cstdint>
#include <cstdio>

// With actor modes, only the replicated actors' records count: the others run on each side and
// never travel, so a client's copy of them keeps the level's start.
std::uint32_t digestRecord(const eNetFrameRecord& record, const std::uint8_t* rpl, int rplSize,
                           const std::uint8_t* actorMode = nullptr);
std::uint32_t digestStates(const eNetFrameRecord& record);

class eNetDigest {
public:
    static eNetDigest& instance();
    ~eNetDigest();
    // Closes the file and opens the one QUILL_NETSTATE names now (read once at first use otherwise).
    void reopen();
    bool isOn() const noexcept { return _file != nullptr; }
    // "sv <frame> record <crc> states <crc>" or "cl <frame> mirror <crc> states <crc>".
    void write(const char* side, int frame, std::uint32_t record, std::uint32_t states);

private:
    eNetDigest();
    std::FILE* _file = nullptr;
};
