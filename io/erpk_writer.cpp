/*
 * Packs entries as they are added and keeps them in memory until build lays out the archive. build
 * leaves the entries unchanged, so it can be called again after further adds.
 */
#include "io/erpk_writer.h"

#include "io/internal/le_bytes.h"
#include "io/zst1_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// A name field of 140 bytes and three 32-bit numbers.
constexpr std::size_t ENTRY_SIZE = 152;
constexpr std::size_t NAME_SIZE = 140;
constexpr std::size_t TRAILER_SIZE = 128;

} // namespace

void ErpkWriter::add(const std::string& name, const std::vector<std::uint8_t>& content, bool pack) {
    if (name.empty() || name.size() >= NAME_SIZE)
        throw std::invalid_argument("entry name must have 1 to 139 characters: '" + name + "'");
    Entry entry{name, content, 0, std::uint32_t(content.size())};
    if (pack) {
        // compressBound gives the largest size the packed data can need; compress2 then sets
        // packedSize to the true size, to which the buffer is cut.
        uLongf packedSize = compressBound(uLong(content.size()));
        entry.stored.resize(packedSize);
        if (compress2(entry.stored.data(), &packedSize, content.data(), uLong(content.size()), 9) != Z_OK)
            throw std::runtime_error("cannot compress '" + name + "'");
        entry.stored.resize(packedSize);
        entry.packedSize = std::uint32_t(packedSize);
    }
    _entries.push_back(std::move(entry));
}

std::vector<std::uint8_t> ErpkWriter::build() const {
    std::vector<std::uint8_t> out;
    std::vector<std::uint32_t> offsets;
    for (const Entry& entry : _entries) {
        offsets.push_back(std::uint32_t(out.size()));
        out.insert(out.end(), entry.stored.begin(), entry.stored.end());
    }
    std::size_t table = out.size();
    // The zero fill also pads the names. Two entries of 10 and 20 stored bytes get offsets 0 and
    // 10, a table at 30 and a file of 30 + 304 + 128 = 462 bytes.
    out.resize(table + ENTRY_SIZE * _entries.size() + TRAILER_SIZE, 0);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        std::size_t at = table + i * ENTRY_SIZE;
        putText(out, at, _entries[i].name);
        putUint32(out, at + NAME_SIZE, _entries[i].packedSize);
        putUint32(out, at + NAME_SIZE + 4, offsets[i]);
        putUint32(out, at + NAME_SIZE + 8, _entries[i].size);
    }
    std::size_t trailer = out.size() - TRAILER_SIZE;
    putUint32(out, trailer + 116, std::uint32_t(_entries.size()));
    putText(out, trailer + 124, "erpk");
    return out;
}
