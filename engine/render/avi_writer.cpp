/*
 * Writes an AVI file in one pass and then goes back to fill in what was unknown at the start. open
 * writes a fixed header with zeros for the sizes and counts, writeFrame appends chunks and notes
 * their offsets, and close adds the index and patches the zeros. The offsets below mirror the
 * order of the writes in open, so the two must change together.
 */
#include "engine/render/avi_writer.h"

#include <cstring>

namespace {

// Offsets of the fields close fills in.
constexpr long RIFF_SIZE_AT = 4;
// RIFF header 12, list header 12, chunk header 8, then four 4-byte fields: 48.
constexpr long AVIH_TOTAL_FRAMES_AT = 12 + 12 + 8 + 16;
constexpr long STRH_LENGTH_AT = 12 + 12 + 8 + 56 + 12 + 8 + 32;
// The movi list starts at byte 212, so its size is at 216, its type at 220 and the first frame at
// 224.
constexpr long MOVI_SIZE_AT = 12 + 12 + 8 + 56 + 12 + 8 + 56 + 8 + 40 + 4;
constexpr std::uint32_t HEADER_LIST_SIZE = 4 + 8 + 56 + 12 + 8 + 56 + 8 + 40;
constexpr std::uint32_t AVIF_HASINDEX = 0x10;
constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;

struct Bytes {
    std::vector<std::uint8_t> data;

    void fourCC(const char* code) { data.insert(data.end(), code, code + 4); }
    void u32(std::uint32_t v) {
        // Lowest byte first, as RIFF wants it, whatever the machine's own order.
        for (int i = 0; i < 4; ++i)
            data.push_back(std::uint8_t(v >> (8 * i)));
    }
    void u16(std::uint16_t v) {
        data.push_back(std::uint8_t(v));
        data.push_back(std::uint8_t(v >> 8));
    }
};

} // namespace

eAviWriter::~eAviWriter() {
    if (_file)
        close();
}

bool eAviWriter::open(const char* path, int width, int height, int fps) {
    // A writer that is still open is refused, so the file in hand is not lost; after close it can
    // be used again.
    if (_file || width <= 0 || height <= 0 || fps <= 0)
        return false;
    _file = std::fopen(path, "wb");
    if (!_file)
        return false;
    _width = width;
    _height = height;
    _frameOffsets.clear();
    const std::uint32_t frameSize = getFrameSize();

    Bytes b;
    b.fourCC("RIFF");
    b.u32(0);
    b.fourCC("AVI ");
    b.fourCC("LIST");
    b.u32(HEADER_LIST_SIZE);
    b.fourCC("hdrl");
    b.fourCC("avih");
    b.u32(56);
    // Whole microseconds per frame, 33333 at 30 fps. The stream header below carries the exact
    // rate as fps over 1.
    b.u32(std::uint32_t(1000000 / fps));
    b.u32(frameSize * std::uint32_t(fps));
    b.u32(0);
    b.u32(AVIF_HASINDEX);
    b.u32(0); // total frames
    b.u32(0);
    b.u32(1);
    b.u32(frameSize);
    b.u32(std::uint32_t(width));
    b.u32(std::uint32_t(height));
    for (int i = 0; i < 4; ++i)
        b.u32(0);
    b.fourCC("LIST");
    b.u32(4 + 8 + 56 + 8 + 40);
    b.fourCC("strl");
    b.fourCC("strh");
    b.u32(56);
    b.fourCC("vids");
    b.fourCC("DIB ");
    b.u32(0);
    b.u16(0);
    b.u16(0);
    b.u32(0);
    b.u32(1);
    b.u32(std::uint32_t(fps));
    b.u32(0);
    b.u32(0); // length in frames
    b.u32(frameSize);
    b.u32(0xFFFFFFFFu);
    b.u32(0);
    b.u16(0);
    b.u16(0);
    b.u16(std::uint16_t(width));
    b.u16(std::uint16_t(height));
    b.fourCC("strf");
    b.u32(40);
    b.u32(40);
    b.u32(std::uint32_t(width));
    // A positive height means the bottom row comes first.
    b.u32(std::uint32_t(height));
    b.u16(1);
    b.u16(32);
    b.u32(0);
    b.u32(frameSize);
    for (int i = 0; i < 4; ++i)
        b.u32(0);
    b.fourCC("LIST");
    b.u32(0); // movi size
    b.fourCC("movi");
    _moviStart = MOVI_SIZE_AT + 4;
    if (std::fwrite(b.data.data(), 1, b.data.size(), _file) != b.data.size()) {
        close();
        return false;
    }
    return true;
}

bool eAviWriter::writeFrame(const std::uint8_t* bgrx) {
    if (!_file)
        return false;
    // Taken before the chunk header, since the index points there. The first frame gives 224 - 220
    // = 4.
    long at = std::ftell(_file);
    Bytes b;
    b.fourCC("00db");
    // Four bytes a pixel keep the size even, so the chunk needs no padding byte.
    b.u32(getFrameSize());
    if (at < 0 || std::fwrite(b.data.data(), 1, b.data.size(), _file) != b.data.size() ||
        std::fwrite(bgrx, 1, getFrameSize(), _file) != getFrameSize())
        return false;
    // Noted only after both writes succeed, so a frame cut short never enters the index.
    _frameOffsets.push_back(std::uint32_t(at - _moviStart));
    return true;
}

// Overwrites four bytes and leaves the file position behind them, so it may run only after
// everything has been appended.
bool eAviWriter::patch(long offset, std::uint32_t value) {
    Bytes b;
    b.u32(value);
    return std::fseek(_file, offset, SEEK_SET) == 0 && std::fwrite(b.data.data(), 1, 4, _file) == 4;
}

bool eAviWriter::close() {
    if (!_file)
        return false;
    bool ok = std::fseek(_file, 0, SEEK_END) == 0;
    long moviEnd = std::ftell(_file);
    Bytes index;
    index.fourCC("idx1");
    // Sixteen bytes an entry: three frames give 48.
    index.u32(std::uint32_t(_frameOffsets.size() * 16));
    for (std::uint32_t offset : _frameOffsets) {
        index.fourCC("00db");
        index.u32(AVIIF_KEYFRAME);
        index.u32(offset);
        index.u32(getFrameSize());
    }
    ok =
        ok && moviEnd > 0 && std::fwrite(index.data.data(), 1, index.data.size(), _file) == index.data.size();
    long end = ok ? std::ftell(_file) : -1;
    const std::uint32_t frames = std::uint32_t(_frameOffsets.size());
    // The RIFF size leaves out its own 8-byte header; the movi size counts from the list type
    // onwards.
    ok = ok && end > 0 && patch(RIFF_SIZE_AT, std::uint32_t(end - 8)) &&
         patch(MOVI_SIZE_AT, std::uint32_t(moviEnd - MOVI_SIZE_AT - 4)) &&
         patch(AVIH_TOTAL_FRAMES_AT, frames) && patch(STRH_LENGTH_AT, frames);
    // fclose stands first so that it runs even after a failure; its result counts because buffered
    // data may be written only now.
    ok = std::fclose(_file) == 0 && ok;
    _file = nullptr;
    return ok;
}
