// Little-endian byte writing and reading for the net game's packets. eNetWriter builds into a
// caller's buffer and raises the given fatal error ("NetMgr") before any part that would not fit;
// eNetReader never reads past the bytes it was given: a read that would is refused, the reader
// turns bad and stays bad, so a decoder may read a whole part and test once.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int NET_MAX_PACKET_SIZE = 16384;

[[noreturn]] void netFatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class eNetWriter {
public:
    eNetWriter(std::uint8_t* buffer, int capacity) noexcept : _data(buffer), _capacity(capacity) {}

    // Fatal with the message (its %s is `who`) when count more bytes do not fit.
    void need(int count, const char* message, const char* who = "") const;
    void put(const void* bytes, int count) noexcept {
        std::memcpy(_data + _size, bytes, std::size_t(count));
        _size += count;
    }
    void putByte(std::uint8_t v) noexcept { _data[_size++] = v; }
    void putWord(std::uint16_t v) noexcept {
        putByte(std::uint8_t(v));
        putByte(std::uint8_t(v >> 8));
    }
    void putDword(std::uint32_t v) noexcept {
        putWord(std::uint16_t(v));
        putWord(std::uint16_t(v >> 16));
    }
    void putQword(std::uint64_t v) noexcept {
        putDword(std::uint32_t(v));
        putDword(std::uint32_t(v >> 32));
    }
    void putFloat(float v) noexcept {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putDword(bits);
    }
    // Rewrites a word already written (a count known only later).
    void patchWord(int offset, std::uint16_t v) noexcept {
        _data[offset] = std::uint8_t(v);
        _data[offset + 1] = std::uint8_t(v >> 8);
    }

    int size() const noexcept { return _size; }
    int room() const noexcept { return _capacity - _size; }
    const std::uint8_t* data() const noexcept { return _data; }

private:
    std::uint8_t* _data;
    int _capacity;
    int _size = 0;
};

class eNetReader {
public:
    eNetReader(const std::uint8_t* data, int size) noexcept : _data(data), _size(size < 0 ? 0 : size) {}

    bool ok() const noexcept { return _ok; }
    int position() const noexcept { return _position; }
    int remaining() const noexcept { return _size - _position; }
    // Marks the packet bad (a value out of its table).
    void fail() noexcept { _ok = false; }

    // The next count bytes, or nullptr (and bad) when fewer remain.
    const std::uint8_t* take(int count) noexcept {
        if (!_ok || count < 0 || count > remaining()) {
            _ok = false;
            return nullptr;
        }
        const std::uint8_t* p = _data + _position;
        _position += count;
        return p;
    }
    bool get(void* out, int count) noexcept {
        const std::uint8_t* p = take(count);
        if (p)
            std::memcpy(out, p, std::size_t(count));
        else
            std::memset(out, 0, std::size_t(count < 0 ? 0 : count));
        return p != nullptr;
    }
    std::uint8_t byte() noexcept {
        const std::uint8_t* p = take(1);
        return p ? p[0] : 0;
    }
    std::uint16_t word() noexcept {
        const std::uint8_t* p = take(2);
        return p ? std::uint16_t(p[0] | p[1] << 8) : 0;
    }
    std::uint32_t dword() noexcept {
        const std::uint8_t* p = take(4);
        return p ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24
                 : 0;
    }
    std::uint64_t qword() noexcept {
        std::uint64_t low = dword();
        return low | std::uint64_t(dword()) << 32;
    }
    float real() noexcept {
        std::uint32_t bits = dword();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

private:
    const std::uint8_t* _data;
    int _size;
    int _position = 0;
    bool _ok = true;
};
