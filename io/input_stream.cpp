/*
 * Holds a whole file, or a copy of a memory block, and hands it out front to back. Each read or
 * skip passes require before _position moves, so the position stays between 0 and the size. The
 * object owns the block until takeData gives it away.
 */
#include "io/input_stream.h"

#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <cstring>

InputStream::InputStream(const char* path) : _name(path) {
    _data = loadFile(path, &_size, 0);
}

InputStream::InputStream(const char* name, const void* data, int size) : _name(name) {
    _size = size > 0 ? size : 0;
    _data = eFS::allocBuffer(_size);
    if (_size > 0)
        std::memcpy(_data, data, std::size_t(_size));
}

InputStream::~InputStream() {
    eFS::freeBuffer(_data);
}

void InputStream::require(std::int64_t n) const {
    // Comparing n with what is left, rather than adding it to the position, cannot overflow
    // however large n is.
    if (n < 0 || n > std::int64_t(_size) - _position)
        eErrorf("%s: reading failure at %i (requested size is %lld).", _name.c_str(), _position,
                static_cast<long long>(n));
}

void InputStream::read(void* buffer, int n) {
    require(n);
    if (n > 0)
        std::memcpy(buffer, _data + _position, std::size_t(n));
    _position += n;
}

std::uint8_t* InputStream::readNew(int n) {
    // Checked here as well as in read, so a bad size fails before the allocation.
    require(n);
    auto* buffer = new std::uint8_t[std::size_t(n) + 32]();
    read(buffer, n);
    return buffer;
}

void InputStream::skip(int n) {
    require(n);
    _position += n;
}

std::uint8_t InputStream::readU8() {
    std::uint8_t value;
    read(&value, 1);
    return value;
}

std::uint16_t InputStream::readU16() {
    std::uint8_t bytes[2];
    read(bytes, 2);
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

std::uint32_t InputStream::readU32() {
    std::uint8_t bytes[4];
    read(bytes, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

std::uint8_t* InputStream::takeData() noexcept {
    std::uint8_t* data = _data;
    // With _data null the destructor no longer frees the block, which is now the caller's.
    _data = nullptr;
    _size = 0;
    _position = 0;
    return data;
}
