/*
 * Writes frame checksums to a file that is opened once, on demand, and folds byte blocks into a
 * checksum.
 */
#include "lang/digest_file.h"

#include "lang/crc32.h"

#include <cinttypes>
#include <cstdlib>

eDigestFile::~eDigestFile() {
    reset();
}

bool eDigestFile::isOn() {
    if (!_opened) {
        // Set before the attempt, so a missing variable or a failed open is not tried again until
        // reset.
        _opened = true;
        const char* path = std::getenv(_variable);
        if (path && path[0])
            _file = std::fopen(path, "w");
    }
    return _file != nullptr;
}

void eDigestFile::write(std::int64_t frame, std::uint32_t crc) {
    if (!isOn())
        return;
    std::fprintf(_file, "%" PRId64 " %08X\n", frame, crc);
    std::fflush(_file);
}

void eDigestFile::reset() {
    if (_file)
        std::fclose(_file);
    _file = nullptr;
    _opened = false;
}

void crc32AddBytes(std::uint32_t& crc, const void* bytes, int size) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // The length keeps padded blocks apart: the bytes 1 and 1, 0 both give the word 1, but their
    // lengths differ.
    crc32AddWord(crc, std::uint32_t(size));
    for (int i = 0; i < size; i += 4) {
        std::uint32_t word = 0;
        for (int k = 0; k < 4 && i + k < size; ++k)
            word |= std::uint32_t(data[i + k]) << (8 * k);
        crc32AddWord(crc, word);
    }
}
