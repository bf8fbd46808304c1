// eAviWriter: writes a RIFF AVI file of one uncompressed 32-bit video stream ('DIB ' frames of
// blue, green, red, unused bytes, bottom row first) with an index that marks every frame a key
// frame. The frame count and the index are completed by close; a file never closed lacks them.
// Each call reports failure by returning false; the file is then left as far as it was written.
#pragma once

#include "lang/string.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class eAviWriter {
public:
    eAviWriter() = default;
    eAviWriter(const eAviWriter&) = delete;
    eAviWriter& operator=(const eAviWriter&) = delete;
    ~eAviWriter();

    // Creates the file and writes its headers for frames of width x height at a rate of fps.
    bool open(const char* path, int width, int height, int fps);
    // Appends one frame of width x height x 4 bytes.
    bool writeFrame(const std::uint8_t* bgrx);
    // Writes the index, fills in the counts and closes the file.
    bool close();

    bool isOpen() const noexcept { return _file != nullptr; }
    int getFrameCount() const noexcept { return int(_frameOffsets.size()); }
    std::uint32_t getFrameSize() const noexcept {
        return std::uint32_t(_width) * std::uint32_t(_height) * 4u;
    }

private:
    bool patch(long offset, std::uint32_t value);

    std::FILE* _file = nullptr;
    int _width = 0;
    int _height = 0;
    // Offsets of the frame chunks from the "movi" list type, as the index gives them.
    std::vector<std::uint32_t> _frameOffsets;
    long _moviStart = 0;
};
