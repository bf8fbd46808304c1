// eSaveGame: the save-game image, one fixed block of 819,200 bytes that the memory card writes
// to and reads from a slot file whole. A 120-byte header (magic, profile name, used size,
// checksum, slot summary) is followed by the serialised data, at most 32,768 bytes with the
// header, and from offset 32,768 by nine DXT1 thumbnails of 512 x 336. The same object saves and
// loads: swap copies a field into the image while saving and out of it while loading, so one
// routine per saved object serves both directions. theSaveGame is the one image of the run,
// shared by all savers and loaders. Main thread only.
#pragma once

#include "lang/string.h"

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "save images are little-endian byte for byte");

class eSaveGame {
public:
    static constexpr int TOTAL_SAVE_SIZE = 819200;
    static constexpr int HEADER_SIZE = 120;
    // Header and data together never pass this while saving.
    static constexpr int MAX_USED_SIZE = 32768;
    static constexpr int NAME_LENGTH = 20;
    static constexpr int SUMMARY_SIZE = 64;
    static constexpr int THUMBNAIL_OFFSET = 32768;
    static constexpr int THUMBNAIL_COUNT = 9;
    static constexpr int THUMBNAIL_WIDTH = 512;
    static constexpr int THUMBNAIL_HEIGHT = 336;
    // A DXT1 picture takes half a byte a pixel.
    static constexpr int THUMBNAIL_SIZE = THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT / 2;
    static constexpr char MAGIC[9] = "f3sg.3\n\r";

    // Header offsets.
    static constexpr int NAME_OFFSET = 8;
    static constexpr int USED_SIZE_OFFSET = 48;
    static constexpr int CHECKSUM_OFFSET = 52;
    static constexpr int SUMMARY_OFFSET = 56;

    // Begins a save: a zero header, position 120, limit 32,768, saving.
    void init();
    // At most 20 code units, the rest zero (no terminator when the name fills the field).
    void setName(const char16_t* name);
    eWString getName() const;
    void setSlotSummary(const void* summary);
    void getSlotSummary(void* summary) const;

    // Saving: copies n bytes from p into the image; passing the limit is fatal. Loading: copies
    // n bytes out of the image while the load is healthy; reading past the used size warns once
    // and stops all further copying. The position moves on by n either way.
    void swap(void* p, int n);
    // Zero bytes up to the next multiple of 4.
    void alignTo4();
    // Aligns, then writes the header: magic, name, used size, checksum and summary.
    void endSave();
    // Checks an image just filled from a file of fileSize bytes: magic, size, the memory card's
    // size test and the checksum. False (with a warning) when the slot cannot be loaded.
    bool beginLoad(int fileSize);
    // Aligns; false when the load failed or data were left over.
    bool endLoad();
    // Fails the current load with "WARNING: invalid savegame: <reason>." (damaged saved state
    // found by a loader after the header checks).
    void failLoad(const char* reason);

    void clearThumbnails();
    // Thumbnail i (0-8): THUMBNAIL_SIZE bytes of DXT1 blocks.
    std::uint8_t* thumbnail(int i);
    const std::uint8_t* thumbnail(int i) const;
    bool hasThumbnail(int i) const;
    void setThumbnail(int i, const void* pixels);

    static bool isAllZero(const void* p, int n);
    // The wrapping sum of the 32-bit words from offset 120, (usedSize - 120) / 4 of them.
    static std::uint32_t checksum(const std::uint8_t* image, int usedSize);

    std::uint8_t* data() noexcept {
        _thumbnailsWritten = true;
        return _image;
    }
    const std::uint8_t* data() const noexcept { return _image; }
    int size() const noexcept { return _size; }
    int pos() const noexcept { return _pos; }
    bool isLoading() const noexcept { return _loading; }
    bool isOk() const noexcept { return _ok; }

private:
    std::int32_t _size = 0;
    std::int32_t _pos = 0;
    bool _loading = false;
    bool _ok = false;
    // Until a thumbnail or the whole image is handed out for writing, the thumbnails are the zeros
    // the image starts with, and clearing them would only fault in 774 KB of untouched pages.
    bool _thumbnailsWritten = false;
    std::uint8_t _image[TOTAL_SAVE_SIZE] = {};
};

extern eSaveGame theSaveGame;

// The size test of beginLoad, which the memory card above this layer decides: it installs its
// link when it is made; without one (or after setSaveSizeLink(nullptr)) the standard test applies.
class eSaveSizeLink {
public:
    virtual ~eSaveSizeLink();
    virtual bool acceptsSize(int fileSize, unsigned usedSize);
};

// The installed link, or the one that applies the standard test.
eSaveSizeLink& saveSizeLink();
// Not owned; null goes back to the standard test.
void setSaveSizeLink(eSaveSizeLink* link);
// True exactly when the file holds a whole image and the used size is at most 32,768.
bool isStandardSaveSize(int fileSize, unsigned usedSize);
