/*
 * Condenses a frame record into two CRC-32s and logs them as text. The digest functions keep no
 * state between calls; the singleton owns the log file, and a null handle means logging is off.
 * Callers compute both digests first, then hand them to write.
 */
#include "game/framework/net/net_digest.h"

#include "game/framework/net/net_server_frame.h"
#include "lang/crc32.h"

#include <cstdlib>
#include <vector>

namespace {

// The size goes in first, so zero padding in the last word cannot pass for data. Bytes 01 02 03 04
// 05 fold as 5, 0x04030201, 0x00000005.
void foldBytes(std::uint32_t& crc, const std::uint8_t* bytes, int size) {
    crc32AddWord(crc, std::uint32_t(size));
    for (int i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4 && i + k < size; ++k)
            word |= std::uint32_t(bytes[i + k]) << (8 * k);
        crc32AddWord(crc, word);
    }
}

} // namespace

std::uint32_t digestRecord(const eNetFrameRecord& record, const std::uint8_t* rpl, int rplSize,
                           const std::uint8_t* actorMode) {
    std::vector<std::uint8_t> bytes(record.actors.size() * NET_ACTOR_RECORD_SIZE +
                                    record.bodies.size() * NET_BODY_RECORD_SIZE);
    eNetWriter out(bytes.data(), int(bytes.size()));
    for (std::size_t i = 0; i < record.actors.size(); ++i)
        if (!actorMode || (actorMode[i] & NET_ACTOR_REPLICATED))
            record.actors[i].write(out);
    for (const eNetBodyRecord& body : record.bodies)
        body.write(out);
    std::uint32_t crc;
    crc32Reset(crc);
    // Skipped actors leave the buffer's tail unused, so only the bytes written count.
    foldBytes(crc, bytes.data(), out.size());
    foldBytes(crc, rpl, rplSize);
    crc32Finish(crc);
    return crc;
}

std::uint32_t digestStates(const eNetFrameRecord& record) {
    std::uint32_t crc;
    crc32Reset(crc);
    for (const eNetActorRecord& actor : record.actors)
        crc32AddWord(crc, actor.state);
    crc32Finish(crc);
    return crc;
}

eNetDigest& eNetDigest::instance() {
    static eNetDigest digest;
    return digest;
}

eNetDigest::eNetDigest() {
    reopen();
}

void eNetDigest::reopen() {
    if (_file)
        std::fclose(_file);
    // Without this, an unset or empty variable would leave the closed handle in use.
    _file = nullptr;
    const char* path = std::getenv("QUILL_NETSTATE");
    if (path && path[0])
        _file = std::fopen(path, "w");
}

eNetDigest::~eNetDigest() {
    if (_file)
        std::fclose(_file);
}

void eNetDigest::write(const char* side, int frame, std::uint32_t record, std::uint32_t states) {
    if (!_file)
        return;
    std::fprintf(_file, "%s %d %s %08X states %08X\n", side, frame, side[0] == 's' ? "record" : "mirror",
                 record, states);
    // Flushed per line, so finished lines survive an abrupt end of the run.
    std::fflush(_file);
}
