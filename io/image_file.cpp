/*
 * Reads BMP, TGA and DDS pictures into ImageData and writes bitmaps out as BMP or TGA. The BMP and
 * TGA readers check the header, read the file's pixels into a block big enough for four bytes
 * each, convert them there to R, G, B order and put the top row first. The DDS reader only checks
 * the header and keeps the file whole. The writers test the view with checkWritable and send their
 * bytes through writeFileBytes, which accepts the null stream that openFileForWrite returns when a
 * file could not be created.
 */
#include "io/image_file.h"

#include "io/host_path.h"
#include "io/input_stream.h"
#include "io/path.h"
#include "lang/file_retry.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The 14-byte file header and the 40-byte info header, read in one go.
constexpr int BMP_HEADER_SIZE = 54;
constexpr int BMP_INFO_SIZE = 40;
constexpr int BMP_MAX_WIDTH = 8192;
constexpr int TGA_HEADER_SIZE = 18;
constexpr int DDS_HEADER_SIZE = 128;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 34 12 in
// hex gives 0x1234.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Callers check the sides and the length of the data first, because the allocation follows the
// numbers in the header. The palette stays null for formats without one.
ImageData newImage(const InputStream& in, int width, int height, std::int32_t format) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.name = in.name();
    // Widening conversions work in place, so the block holds the widest form.
    image.pixels = allocateImageBuffer(std::int64_t(width) * height * 4);
    if (ImageFormat::isPaletted(format))
        image.palette = ImageBuffer(new std::uint8_t[PALETTE_ALLOCATION]());
    return image;
}

// Expects rows packed without padding. The two ends move towards each other, so the middle row of
// an odd height stays where it is.
void flipRows(std::uint8_t* pixels, int width, int height, int pixelBytes) {
    std::size_t rowBytes = std::size_t(width) * std::size_t(pixelBytes);
    std::vector<std::uint8_t> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels + rowBytes * std::size_t(top);
        std::uint8_t* b = pixels + rowBytes * std::size_t(bottom);
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

// Swaps whole pixels, so the channel order inside each is kept. With width 5, columns 0 and 4 and
// then 1 and 3 change places, and column 2 stays.
void mirrorRows(std::uint8_t* pixels, int width, int height, int pixelBytes) {
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + std::size_t(y) * std::size_t(width) * std::size_t(pixelBytes);
        for (int left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes,
                             row + right * pixelBytes);
    }
}

} // namespace

ImageData bmpLoad(const char* path) {
    InputStream in(path);
    return bmpLoad(in);
}

// Takes palette and pixels in sequence straight after the headers. Wrong input ends in eErrorf,
// which does not return; the code after each check relies on that.
ImageData bmpLoad(InputStream& in) {
    const char* name = in.name().c_str();
    std::uint8_t header[BMP_HEADER_SIZE];
    in.read(header, BMP_HEADER_SIZE);
    // Only the 40-byte info header and uncompressed pixels (0 at byte 30) are accepted.
    if (header[0] != 'B' || header[1] != 'M' || le32(header + 14) != BMP_INFO_SIZE || le32(header + 30) != 0)
        eErrorf("bmpLoad: \"%s\": not supported BMP format!", name);
    auto width = std::int32_t(le32(header + 18));
    auto height = std::int32_t(le32(header + 22));
    // BMP rows are padded to four bytes. A width that is a multiple of 4 needs no padding at any
    // accepted depth (4 pixels of 24 bits take 12 bytes), so all rows can be read as one block.
    if (width <= 0 || width % 4 != 0 || width > BMP_MAX_WIDTH)
        eErrorf("bmpLoad: \"%s\": invalid bitmap width.", name);
    // Top-down files (negative height) are not supported.
    if (height <= 0)
        eErrorf("bmpLoad: \"%s\": invalid bitmap height.", name);
    int bitsPerPixel = le16(header + 28);
    std::int64_t count = std::int64_t(width) * height;

    if (bitsPerPixel == 8) {
        std::uint32_t coloursUsed = le32(header + 46);
        // A count of 0 stands for the full palette in BMP, and a count above 256 is cut to it.
        // With 16 colours, 64 bytes are read.
        int entries = coloursUsed == 0 || coloursUsed > PALETTE_ENTRIES ? PALETTE_ENTRIES : int(coloursUsed);
        // Asked for before newImage allocates, so a short file is met before memory is taken for
        // it.
        in.require(std::int64_t(entries) * 4 + count);
        ImageData image = newImage(in, width, height, ImageFormat::PAL8_RGBX8);
        std::uint8_t* palette = image.palette.get();
        // Entries the file does not supply stay white; the swap below does not change them.
        std::memset(palette, 255, PALETTE_BYTES);
        in.read(palette, entries * 4);
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            std::uint8_t* entry = palette + 4 * i;
            // The file has blue first. Its fourth byte is replaced by 255, as the format carries
            // no alpha.
            std::swap(entry[0], entry[2]);
            entry[3] = 255;
        }
        in.read(image.pixels.get(), int(count));
        flipRows(image.pixels.get(), width, height, 1);
        return image;
    }
    if (bitsPerPixel == 24 || bitsPerPixel == 32) {
        int fileBytes = bitsPerPixel / 8;
        in.require(count * fileBytes);
        ImageData image = newImage(in, width, height, ImageFormat::RGBX8);
        std::uint8_t* pixels = image.pixels.get();
        in.read(pixels, int(count * fileBytes));
        // Widen from the end so each pixel is read before its place is overwritten.
        for (std::int64_t i = count - 1; i >= 0; --i) {
            const std::uint8_t* from = pixels + i * fileBytes;
            // The channels go to locals first because source and target can overlap. With 24 bits,
            // pixel 2 is read from bytes 6 to 8 and written to 8 to 11, then pixel 1 from 3 to 5
            // to 4 to 7.
            std::uint8_t b = from[0], g = from[1], r = from[2];
            std::uint8_t a = fileBytes == 4 ? from[3] : 255;
            std::uint8_t* to = pixels + i * 4;
            to[0] = r;
            to[1] = g;
            to[2] = b;
            to[3] = a;
        }
        // Accepted files start with the bottom row, while ImageData wants the top one first. The
        // pixels are four bytes wide by now, whatever the file had.
        flipRows(pixels, width, height, 4);
        return image;
    }
    eErrorf("%s: unsupported bmp bpp: %i", name, bitsPerPixel);
}

ImageData tgaLoad(const char* path) {
    InputStream in(path);
    return tgaLoad(in);
}

// Handles uncompressed palettised, true-colour and grey pictures. Each branch leaves its pixels in
// file order, and the switch on the origin at the end turns them all the same way.
ImageData tgaLoad(InputStream& in) {
    const char* name = in.name().c_str();
    std::uint8_t header[TGA_HEADER_SIZE];
    in.read(header, TGA_HEADER_SIZE);
    int idLength = header[0];
    int mapType = header[1];
    int imageType = header[2];
    int mapFirst = le16(header + 3);
    int mapLength = le16(header + 5);
    int mapEntryBits = header[7];
    int width = le16(header + 12);
    int height = le16(header + 14);
    int bitsPerPixel = header[16];
    int descriptor = header[17];
    // The low four bits count alpha bits and the next two give the corner of the first pixel: 0x28
    // means 8 alpha bits and origin 2, top left.
    int alphaBits = descriptor & 15;
    int origin = descriptor >> 4 & 3;
    if (width == 0)
        eErrorf("tgaLoad: \"%s\": invalid bitmap width.", name);
    if (height == 0)
        eErrorf("tgaLoad: \"%s\": invalid bitmap height.", name);
    if (descriptor >> 6)
        eErrorf("tgaLoad: \"%s\": interleave is not supported.", name);
    std::int64_t count = std::int64_t(width) * height;

    ImageData image;
    int pixelBytes = 4;
    if (mapType == 1 && imageType == 1) {
        if (bitsPerPixel != 8)
            eErrorf("tgaLoad: \"%s\": need 8 bit indexed color (bpp=%i)\n", name, bitsPerPixel);
        if (mapEntryBits != 24 && mapEntryBits != 32)
            eErrorf("tgaLoad: \"%s\": need 24 / 32 bits per pallette! (bpcmap=%i)\n", name, mapEntryBits);
        // Both numbers come from 16-bit fields, so their sum cannot overflow an int. The check
        // keeps the read below inside the palette block.
        if (mapFirst + mapLength > PALETTE_ENTRIES)
            eErrorf("tgaLoad: \"%s\": palette too large! (cmapid(%i)+cmapcount(%i)>256)\n", name, mapFirst,
                    mapLength);
        int entryBytes = mapEntryBits / 8;
        in.require(idLength + std::int64_t(mapLength) * entryBytes + count);
        image = newImage(in, width, height, ImageFormat::PAL8_RGBX8);
        std::uint8_t* palette = image.palette.get();
        // The identification field lies between header and palette and is not used, but it has to
        // be passed to reach the data.
        in.skip(idLength);
        // Entries are placed by the file's entry size. With mapFirst 16 and 3-byte entries they
        // begin at byte 48, and the widening below moves them to byte 64.
        in.read(palette + mapFirst * entryBytes, mapLength * entryBytes);
        in.read(image.pixels.get(), int(count));
        if (entryBytes == 3) {
            // Runs from the last entry down, since entry i moves from 3 * i to 4 * i and an upward
            // pass would overwrite entries not yet read. Entries missing from the file come out
            // black with alpha 255.
            for (int i = PALETTE_ENTRIES - 1; i >= 0; --i) {
                std::uint8_t b = palette[3 * i], g = palette[3 * i + 1], r = palette[3 * i + 2];
                palette[4 * i] = r;
                palette[4 * i + 1] = g;
                palette[4 * i + 2] = b;
                palette[4 * i + 3] = 255;
            }
        } else {
            // Static, so the warning appears once per run rather than once per picture.
            static bool warned = false;
            if (!warned) {
                warned = true;
                eWarningf("32bit indexed TARGA - please check color order\nFile: '%s'.", name);
            }
        }
        // Indices stay one byte wide, and the flips below must step by that.
        pixelBytes = 1;
    } else if (mapType == 0 && imageType == 2) {
        // The accepted pairs are 24 bits without alpha, 32 bits with 0 or 8 alpha bits, and 16
        // bits with one.
        bool accepted = (bitsPerPixel == 24 && alphaBits == 0) ||
                        (bitsPerPixel == 32 && (alphaBits == 0 || alphaBits == 8)) ||
                        (bitsPerPixel == 16 && alphaBits == 1);
        if (!accepted)
            eErrorf("tgaLoad: \"%s\": not supported TGA format! (bpp=%i, bpa=%i)", name, bitsPerPixel,
                    alphaBits);
        int fileBytes = bitsPerPixel / 8;
        in.require(idLength + count * fileBytes);
        // With no alpha bits declared the format is RGBX8, even when the file has a fourth byte;
        // that byte is still copied.
        image = newImage(in, width, height, alphaBits == 0 ? ImageFormat::RGBX8 : ImageFormat::RGBA8);
        std::uint8_t* pixels = image.pixels.get();
        in.skip(idLength);
        in.read(pixels, int(count * fileBytes));
        // Goes backwards because pixels of 2 or 3 bytes grow to 4 in the same block.
        for (std::int64_t i = count - 1; i >= 0; --i) {
            const std::uint8_t* from = pixels + i * fileBytes;
            std::uint8_t r, g, b, a;
            if (fileBytes == 2) {
                unsigned v = le16(from);
                // Each 5-bit channel moves to the top of its byte and the low three bits stay 0.
                // 0xFC00 gives r = 248, g = 0, b = 0 and, from the top bit, a = 255.
                r = std::uint8_t(v >> 7 & 0xF8);
                g = std::uint8_t(v >> 2 & 0xF8);
                // Needs no mask, because the cast drops the bits above the byte.
                b = std::uint8_t(v << 3);
                a = v & 0x8000 ? 255 : 0;
            } else {
                b = from[0];
                g = from[1];
                r = from[2];
                a = fileBytes == 4 ? from[3] : 255;
            }
            std::uint8_t* to = pixels + i * 4;
            to[0] = r;
            to[1] = g;
            to[2] = b;
            to[3] = a;
        }
    } else if (mapType == 0 && imageType == 3) {
        if (bitsPerPixel != 8 || mapEntryBits != 0)
            eErrorf("tgaLoad: \"%s\": not supported TGA format! (bpp=%i, bpa=%i, head.bpcmap=%i)", name,
                    bitsPerPixel, alphaBits, mapEntryBits);
        in.require(idLength + count);
        image = newImage(in, width, height, ImageFormat::RGBX8);
        std::uint8_t* pixels = image.pixels.get();
        in.skip(idLength);
        in.read(pixels, int(count));
        for (std::int64_t i = count - 1; i >= 0; --i) {
            // Copied first, as pixel 0 is written over the byte it is read from.
            std::uint8_t grey = pixels[i];
            std::uint8_t* to = pixels + i * 4;
            to[0] = to[1] = to[2] = grey;
            to[3] = 255;
        }
    } else {
        eErrorf("tgaLoad: \"%s\": compression not supported! (cmaptype=%i, imagetype=%i)", name, mapType,
                imageType);
    }

    std::uint8_t* pixels = image.pixels.get();
    // Bit 0 of the origin means right and bit 1 means top. The result must start at the top left,
    // so origin 2 needs no work and origin 1 needs both turns.
    switch (origin) {
    case 0: // bottom left
        flipRows(pixels, width, height, pixelBytes);
        break;
    case 1: // bottom right
        flipRows(pixels, width, height, pixelBytes);
        mirrorRows(pixels, width, height, pixelBytes);
        break;
    case 3: // top right
        mirrorRows(pixels, width, height, pixelBytes);
        break;
    default: // top left
        break;
    }
    return image;
}

ImageData ddsLoad(const char* name, bool checkFourCC) {
    eString fileName = replaceExtension(name, "dds");
    InputStream in(fileName.c_str());
    ImageData image = ddsLoad(in, checkFourCC);
    // The stream overload stored the name of the file it read; callers get back the name they
    // asked for.
    image.name = name;
    return image;
}

// Examines the header in the stream's own buffer and then takes that buffer over, so no pixels are
// copied. The offsets count from the start of the file, including the four-byte mark.
ImageData ddsLoad(InputStream& in, bool checkFourCC) {
    const char* name = in.name().c_str();
    const std::uint8_t* data = in.data();
    if (in.size() < DDS_HEADER_SIZE || std::memcmp(data, "DDS ", 4) != 0)
        eErrorf("ddsLoad: \"%s\": not a DDS file (%i bytes, the header alone takes %i).", name, in.size(),
                DDS_HEADER_SIZE);
    auto height = std::int32_t(le32(data + 12));
    auto width = std::int32_t(le32(data + 16));
    std::uint32_t formatFlags = le32(data + 80);
    // The fifth byte stays 0, which ends the code for strcmp and for the warning's %s.
    char fourCC[5] = {};
    std::memcpy(fourCC, data + 84, 4);
    std::uint32_t rgbBits = le32(data + 88);
    if (width <= 0 || height <= 0)
        eErrorf("ddsLoad: \"%s\": invalid size %i x %i.", name, width, height);

    // The first level must be in the file: the renderer reads it without looking further.
    // Sides are below 2^31, so block counts and pixel counts fit 64 bits; bytes per pixel are
    // compared by division rather than multiplied out.
    std::int64_t available = in.size() - DDS_HEADER_SIZE;
    // Compressed data come in blocks of 4 x 4 pixels and partial blocks count in full: 5 x 4 gives
    // 2 * 1 = 2 blocks, or 16 bytes as DXT1 and 32 as DXT5.
    std::int64_t blocks = (std::int64_t(width) + 3) / 4 * ((std::int64_t(height) + 3) / 4);
    std::int64_t pixels = std::int64_t(width) * height;
    std::int64_t needed = 0;
    // Flag 0x4 says the four-character code is valid; 0x40 below marks uncompressed RGB, where the
    // bit count applies instead.
    bool hasFourCC = (formatFlags & 0x4) != 0;
    if (hasFourCC && std::strcmp(fourCC, "DXT1") == 0)
        needed = blocks * 8;
    else if (hasFourCC && (std::strcmp(fourCC, "DXT2") == 0 || std::strcmp(fourCC, "DXT3") == 0 ||
                           std::strcmp(fourCC, "DXT4") == 0 || std::strcmp(fourCC, "DXT5") == 0))
        needed = blocks * 16;
    else if (std::int64_t pixelBytes = rgbBits / 8;
             !hasFourCC && (formatFlags & 0x40) != 0 && pixelBytes > 0) {
        // The pixel count can approach 2^62 and the size of a pixel 2^29, so the product may not
        // fit 64 bits.
        if (pixels > std::numeric_limits<std::int64_t>::max() / pixelBytes)
            eErrorf(
                "ddsLoad: \"%s\": the file holds %lld bytes of pixels, its header describes %lld pixels of "
                "%lld bytes.",
                name, static_cast<long long>(available), static_cast<long long>(pixels),
                static_cast<long long>(pixelBytes));
        needed = pixels * pixelBytes;
    }
    if (available < needed)
        eErrorf("ddsLoad: \"%s\": the file holds %i bytes of pixels, its header describes %lld.", name,
                in.size() - DDS_HEADER_SIZE, static_cast<long long>(needed));

    // checkFourCC only adds this warning; the picture is loaded either way.
    if (checkFourCC && hasFourCC && std::strcmp(fourCC, "DXT1") != 0)
        eWarningf("Zły format pliku DDS.\n\nW tym momencie pliki DDS są obsługiwane w formatach DXT1 i "
                  "DXT1a.\nWczytano plik w formacie '%s'.\n\nPlik: %s",
                  fourCC, name);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64. Both
    // sides are known to be above 0 here, and a failure only warns.
    auto isPowerOfTwo = [](std::int32_t side) { return (side & (side - 1)) == 0; };
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        eWarningf("Niewlaściwe wymiary textury %d x %d\n", width, height);

    ImageData image;
    image.width = width;
    image.height = height;
    image.format = ImageFormat::FILE_IMAGE;
    image.name = in.name();
    // Size and name are taken before takeData hands the buffer over to the image.
    image.fileImageSize = in.size();
    image.fileImage = FileImageBuffer(in.takeData());
    return image;
}

namespace {

// The pictures the writers take: palettised ones, and 3- or 4-byte ones in R, G, B order.
void checkWritable(const ImageView& image, const char* writer) {
    bool paletted = ImageFormat::isPaletted(image.format);
    int bytes = ImageFormat::bytesPerPixel(image.format);
    // DXT1 and file images report one byte a pixel and unknown codes none, so all of them are
    // refused, as is a palettised picture without its palette.
    bool known = paletted ? image.palette != nullptr : (bytes == 3 || bytes == 4);
    if (!known || !image.pixels || image.width <= 0 || image.height <= 0)
        eErrorf("%s: a %ix%i picture of format %i can not be written.", writer, image.width, image.height,
                image.format);
}

} // namespace

void bmpSave(std::FILE* stream, const ImageView& image) {
    checkWritable(image, "bmpSave");
    bool paletted = ImageFormat::isPaletted(image.format);
    std::uint32_t w = std::uint32_t(image.width), h = std::uint32_t(image.height);
    std::uint32_t pixelBytes = paletted ? w * h : 3 * w * h;
    // The palette sits between header and pixels. A palettised 64 x 32 picture has its pixels at
    // 54 + 1024 = 1078 and a file size of 1078 + 2048 = 3126.
    std::uint32_t offset = paletted ? BMP_HEADER_SIZE + PALETTE_BYTES : BMP_HEADER_SIZE;
    std::uint8_t header[BMP_HEADER_SIZE] = {'B', 'M'};
    put32(header + 2, offset + pixelBytes);
    put32(header + 10, offset);
    put32(header + 14, BMP_INFO_SIZE);
    put32(header + 18, w);
    put32(header + 22, h);
    put16(header + 26, 1);
    put16(header + 28, paletted ? 8 : 24);
    put32(header + 34, pixelBytes);
    put32(header + 46, paletted ? 256 : 0);
    put32(header + 50, paletted ? 256 : 0);
    writeFileBytes(header, BMP_HEADER_SIZE, stream);

    if (paletted) {
        std::uint8_t palette[PALETTE_BYTES];
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            const std::uint8_t* from = image.palette + 4 * i;
            // Red and blue change places again, back to the file's blue-first order; the fourth
            // byte goes out unchanged.
            palette[4 * i] = from[2];
            palette[4 * i + 1] = from[1];
            palette[4 * i + 2] = from[0];
            palette[4 * i + 3] = from[3];
        }
        writeFileBytes(palette, PALETTE_BYTES, stream);
        // Writes the bottom row first. Testing before the decrement lets the unsigned counter
        // visit row 0 and then stop.
        for (std::uint32_t row = h; row-- > 0;)
            writeFileBytes(image.pixels + std::size_t(row) * w, int(w), stream);
        return;
    }
    int fromBytes = ImageFormat::bytesPerPixel(image.format);
    // All rows are gathered here so that they go out in a single write.
    std::vector<std::uint8_t> rows(pixelBytes);
    std::uint8_t* to = rows.data();
    for (std::uint32_t row = h; row-- > 0;) {
        const std::uint8_t* from = image.pixels + std::size_t(row) * w * std::size_t(fromBytes);
        for (std::uint32_t x = 0; x < w; ++x, from += fromBytes, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    writeFileBytes(rows.data(), int(pixelBytes), stream);
}

void bmpSaveFile(const char* path, const ImageView& image) {
    // Checked before the file is opened, so a refused picture does not truncate an existing file.
    // bmpSave checks again for those who call it directly.
    checkWritable(image, "bmpSave");
    std::FILE* stream = openFileForWrite(path, "wb");
    bmpSave(stream, image);
    if (stream)
        std::fclose(stream);
}

void tgaSave(const char* path, const ImageView& image) {
    checkWritable(image, "tgaSave");
    std::FILE* stream = openFileForWrite(path, "wb");
    bool paletted = ImageFormat::isPaletted(image.format);
    std::uint32_t w = std::uint32_t(image.width), h = std::uint32_t(image.height);
    std::uint8_t header[TGA_HEADER_SIZE] = {};
    put16(header + 12, w);
    put16(header + 14, h);
    // Declares the top left origin, so rows go out in stored order and tgaLoad has nothing to
    // turn.
    header[17] = 0x20;
    std::size_t count = std::size_t(w) * h;
    std::vector<std::uint8_t> body;
    if (paletted) {
        header[1] = 1;
        header[2] = 1;
        put16(header + 5, 256);
        header[7] = 24;
        header[16] = 8;
        // 256 palette entries of 3 bytes take 768; their alpha is dropped.
        body.resize(768 + count);
        for (int i = 0; i < PALETTE_ENTRIES; ++i) {
            body[3 * i] = image.palette[4 * i + 2];
            body[3 * i + 1] = image.palette[4 * i + 1];
            body[3 * i + 2] = image.palette[4 * i];
        }
        std::memcpy(body.data() + 768, image.pixels, count);
    } else {
        header[2] = 2;
        // The swizzled formats also hold four bytes a pixel but are written with three. The source
        // pointer therefore steps by the source's pixel size, not by fromBytes.
        bool fourBytes = image.format == ImageFormat::RGBA8 || image.format == ImageFormat::RGBX8;
        int fromBytes = fourBytes ? 4 : 3;
        header[16] = std::uint8_t(fourBytes ? 32 : 24);
        // Declares 8 alpha bits for RGBA8 alone, so tgaLoad gives back RGBA8 or RGBX8 as it was
        // saved.
        header[17] |= image.format == ImageFormat::RGBA8 ? 8 : 0;
        body.resize(count * std::size_t(fromBytes));
        const std::uint8_t* from = image.pixels;
        for (std::size_t i = 0; i < count; ++i, from += ImageFormat::bytesPerPixel(image.format)) {
            std::uint8_t* to = body.data() + i * std::size_t(fromBytes);
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (fourBytes)
                to[3] = from[3];
        }
    }
    writeFileBytes(header, TGA_HEADER_SIZE, stream);
    writeFileBytes(body.data(), int(body.size()), stream);
    if (stream)
        std::fclose(stream);
}

// Tries until the file opens or the retry is declined, in which case the result is null. The
// caller closes the stream. The question names the path as given, not the host path.
std::FILE* openFileForWrite(const char* path, const char* mode) {
    std::string host = hostPath(path);
    for (;;) {
        if (std::FILE* stream = std::fopen(host.c_str(), mode))
            return stream;
        if (!askRetryFileCreation(path))
            return nullptr;
    }
}

void writeFileBytes(const void* data, int n, std::FILE* stream) {
    // A null stream means the file was given up earlier, so the writers need no test of their own
    // before each write.
    if (!stream || n == 0)
        return;
    // With an element size of 1, fwrite returns the bytes written. A short write only warns, and
    // the caller carries on.
    if (std::fwrite(data, 1, std::size_t(n), stream) != std::size_t(n))
        eWarningf("cannot write %i bytes file.", n);
}
