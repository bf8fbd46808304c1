/*
 * Compresses a block behind room kept for the header, which is filled in last because it records
 * the final size.
 */
#include "io/zst1_writer.h"

#include "io/internal/le_bytes.h"

#include <zlib.h>

#include <stdexcept>

std::vector<std::uint8_t> makeZst1(const std::uint8_t* data, std::size_t size, int level) {
    constexpr std::size_t HEADER_SIZE = 12;
    // An upper bound at first; compress2 replaces it with the real length.
    uLongf packedSize = compressBound(uLong(size));
    std::vector<std::uint8_t> out(HEADER_SIZE + packedSize);
    if (compress2(out.data() + HEADER_SIZE, &packedSize, data, uLong(size), level) != Z_OK)
        throw std::runtime_error("cannot compress the content");
    out.resize(HEADER_SIZE + packedSize);
    putText(out, 0, "zst1");
    putUint32(out, 4, std::uint32_t(out.size()));
    putUint32(out, 8, std::uint32_t(size));
    return out;
}
