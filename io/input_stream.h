// InputStream: a bounds-checked byte reader over a whole file loaded through the file layer
// (or over bytes already in memory). Every read that would pass the end of the data is a
// fatal error naming the file, the position and the size asked for, so readers of outside
// data never look past what was loaded. Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>

class InputStream {
public:
    // Loads the whole file; a missing file fails in the file layer.
    explicit InputStream(const char* path);
    // A copy of size bytes at data, reported under name.
    InputStream(const char* name, const void* data, int size);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream();

    // Copies the next n bytes.
    void read(void* buffer, int n);
    // The next n bytes in a new[] block of n + 32 bytes (the slack zeroed).
    std::uint8_t* readNew(int n);
    void skip(int n);
    // Reports the reading failure now when fewer than n bytes are left; lets a reader refuse
    // a header before it allocates what the header asks for.
    void require(std::int64_t n) const;

    // Little-endian fields.
    std::uint8_t readU8();
    std::uint16_t readU16();
    std::uint32_t readU32();

    const eString& name() const noexcept { return _name; }
    int size() const noexcept { return _size; }
    int position() const noexcept { return _position; }
    int remaining() const noexcept { return _size - _position; }
    const std::uint8_t* data() const noexcept { return _data; }

    // Hands the loaded bytes over (a block to free with eFS::freeBuffer); the stream is
    // empty afterwards.
    std::uint8_t* takeData() noexcept;

private:
    eString _name;
    int _size = 0;
    int _position = 0;
    std::uint8_t* _data = nullptr;
};
