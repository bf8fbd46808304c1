// The digest test aids: an environment variable names a file that gets one line per frame or
// step, "<frame> <crc32>", so that two runs can be compared line by line. The file opens at the
// first write; without the variable nothing is opened or written. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

class eDigestFile {
public:
    // The variable's name is kept, not copied: pass a literal.
    explicit eDigestFile(const char* variable) noexcept : _variable(variable) {}
    ~eDigestFile();
    eDigestFile(const eDigestFile&) = delete;
    eDigestFile& operator=(const eDigestFile&) = delete;

    // Whether a file is named (reads the variable on the first call).
    bool isOn();
    void write(std::int64_t frame, std::uint32_t crc);
    // Closes the file; the next write reads the variable again (tests change it).
    void reset();

private:
    const char* _variable;
    std::FILE* _file = nullptr;
    bool _opened = false;
};

// Folds raw bytes into a checksum begun with crc32Reset: the length, then the bytes as
// little-endian words, the last one padded with zeros.
void crc32AddBytes(std::uint32_t& crc, const void* bytes, int size);
