/*
 * Builds a save image in memory and reads one back. A save runs init, then the setters and one
 * swap per field, then endSave, which records the used size and checksum. A load needs the image
 * filled first, then beginLoad, the same swaps in the same order, since fields carry no tags, and
 * endLoad. The position, limit and direction steer swap, and the first failure of a load stops all
 * later copying. Thumbnails lie outside both the used size and the checksum.
 */
#include "io/save_game.h"

#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

eSaveGame theSaveGame;

namespace {

eSaveSizeLink theStandardSize;
eSaveSizeLink* theInstalledSize = nullptr;

void printWarning(const char* text) {
    std::cout << colorRed << text << colorDefault;
    std::cout.flush();
}

// Copies the bytes because a cast pointer could break the alignment and aliasing rules.
std::int32_t readInt32(const std::uint8_t* p) {
    std::int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

eSaveSizeLink::~eSaveSizeLink() = default;

bool eSaveSizeLink::acceptsSize(int fileSize, unsigned usedSize) {
    return isStandardSaveSize(fileSize, usedSize);
}

eSaveSizeLink& saveSizeLink() {
    return theInstalledSize ? *theInstalledSize : theStandardSize;
}

// Only the pointer is kept, so a link must be taken out again before it is destroyed.
void setSaveSizeLink(eSaveSizeLink* link) {
    theInstalledSize = link;
}

// The unsigned comparison also refuses negative sizes: -1 becomes 4294967295, while 32768 is still
// below 32769.
bool isStandardSaveSize(int fileSize, unsigned usedSize) {
    return fileSize == eSaveGame::TOTAL_SAVE_SIZE && usedSize < unsigned(eSaveGame::MAX_USED_SIZE) + 1;
}

// Zeroes the header only, so the name and summary have to be set after this call; old data and
// thumbnails stay in the image.
void eSaveGame::init() {
    std::memset(_image, 0, HEADER_SIZE);
    _pos = HEADER_SIZE;
    _size = MAX_USED_SIZE;
    _loading = false;
}

void eSaveGame::setName(const char16_t* name) {
    // Starts as zeros and is copied whole, so a short name leaves nothing of a longer one behind.
    char16_t field[NAME_LENGTH] = {};
    for (int i = 0; i < NAME_LENGTH && name[i]; ++i)
        field[i] = name[i];
    std::memcpy(_image + NAME_OFFSET, field, sizeof field);
}

eWString eSaveGame::getName() const {
    char16_t field[NAME_LENGTH];
    std::memcpy(field, _image + NAME_OFFSET, sizeof field);
    int length = 0;
    while (length < NAME_LENGTH && field[length])
        ++length;
    return eWString(field, length);
}

void eSaveGame::setSlotSummary(const void* summary) {
    std::memcpy(_image + SUMMARY_OFFSET, summary, SUMMARY_SIZE);
}

void eSaveGame::getSlotSummary(void* summary) const {
    std::memcpy(summary, _image + SUMMARY_OFFSET, SUMMARY_SIZE);
}

void eSaveGame::swap(void* p, int n) {
    assert(n >= 0 && "a field has no negative size");
    // Added in 64 bits so that a huge n cannot overflow the sum and seem to fit.
    bool fits = std::int64_t(_pos) + n <= _size;
    if (!_loading) {
        if (!fits)
            eErrorf("eSaveGame::swap: buffer overrun. (_pos=%i + sz=%i > _size=%i).\n", _pos, n, _size);
        std::memcpy(_image + _pos, p, std::size_t(n));
    } else if (_ok) {
        // Once this is false the branch is not entered again, which keeps the warning to one. The
        // caller's field is left untouched by a failed read, so it needs a sensible value
        // beforehand.
        _ok = fits;
        if (!_ok) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "eSaveGame::swap: FAILED: end of stream reached. (_pos=%i + sz=%i > _size=%i).\n",
                          _pos, n, _size);
            printWarning(text);
        } else {
            std::memcpy(p, _image + _pos, std::size_t(n));
        }
    }
    _pos += n;
}

// Goes through swap, so a load skips the same padding that the save wrote. While saving it cannot
// pass the limit, because 32,768 is itself a multiple of 4.
void eSaveGame::alignTo4() {
    while (_pos % 4 != 0) {
        std::uint8_t zero = 0;
        swap(&zero, 1);
    }
}

// Aligning comes first because the used size and checksum depend on the final position: data
// ending at 130 is padded to 132, and the sum covers (132 - 120) / 4 = 3 words. Name and summary
// are not written here and are not covered by the checksum.
void eSaveGame::endSave() {
    alignTo4();
    std::memcpy(_image, MAGIC, 8);
    std::memcpy(_image + USED_SIZE_OFFSET, &_pos, 4);
    std::uint32_t sum = checksum(_image, _pos);
    std::memcpy(_image + CHECKSUM_OFFSET, &sum, 4);
}

// Position, limit and direction change only on success, so after false the caller must not go on
// to swap. The used size is checked before the checksum because it decides how far the checksum
// reads.
bool eSaveGame::beginLoad(int fileSize) {
    _ok = true;
    char text[256];
    if (std::memcmp(_image, MAGIC, 8) != 0) {
        // The header bytes as text, up to their first zero (never past the header); bytes a
        // terminal would act on are shown as \xNN rather than sent to it.
        std::string shown;
        for (int i = 0; i < HEADER_SIZE && _image[i] != 0; ++i) {
            char byte[8];
            // The backslash is escaped as well, so a \x in the output always starts an escaped
            // byte.
            bool printable = _image[i] >= 0x20 && _image[i] < 0x7F && _image[i] != '\\';
            std::snprintf(byte, sizeof byte, printable ? "%c" : "\\x%02X", unsigned(_image[i]));
            shown += byte;
        }
        std::snprintf(text, sizeof text, "WARNING: invalid savegame: bad magic <%.*s>.\n",
                      int(std::min<std::size_t>(shown.size(), 200)), shown.c_str());
        printWarning(text);
        _ok = false;
        return false;
    }
    if (fileSize & 3) {
        printWarning("WARNING: invalid savegame: size & 3.\n");
        _ok = false;
        return false;
    }
    std::int32_t usedSize = readInt32(_image + USED_SIZE_OFFSET);
    bool sizeAccepted = saveSizeLink().acceptsSize(fileSize, unsigned(usedSize));
    // A used size inside the header would leave the data a negative length; one past the data
    // area would let the load read the thumbnails or beyond, whatever size test is installed.
    if (!sizeAccepted || usedSize < HEADER_SIZE || usedSize > MAX_USED_SIZE) {
        std::snprintf(text, sizeof text,
                      "WARNING: invalid savegame: wrong save size (fileSize=%i, head.size=%i, "
                      "eSaveGame::TOTAL_SAVE_SIZE=%i).\n",
                      fileSize, usedSize, TOTAL_SAVE_SIZE);
        printWarning(text);
        _ok = false;
        return false;
    }
    std::uint32_t stored;
    std::memcpy(&stored, _image + CHECKSUM_OFFSET, 4);
    std::uint32_t computed = checksum(_image, usedSize);
    if (stored != computed) {
        std::snprintf(
            text, sizeof text,
            "WARNING: invalid savegame: wrong checksum (head.chksum=0x%08X, chksum of data=0x%08X).\n",
            stored, computed);
        printWarning(text);
        _ok = false;
        return false;
    }
    _size = usedSize;
    _pos = HEADER_SIZE;
    _loading = true;
    return true;
}

// With a used size of 132, reading up to 129 is aligned to 132 and passes; reading up to 126 gives
// 128 and leaves 4 bytes over. Leftover data returns false but does not clear the health flag.
bool eSaveGame::endLoad() {
    alignTo4();
    if (!_ok)
        return false;
    if (_pos == _size)
        return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "WARNING: eSaveGame::endLoad(): Extra data present (%i bytes), _pos=%i, _size=%i.\n",
                  _size - _pos, _pos, _size);
    printWarning(text);
    return false;
}

// Does nothing once the load has failed, so only the first reason is reported.
void eSaveGame::failLoad(const char* reason) {
    if (!_ok)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "WARNING: invalid savegame: %s.\n", reason);
    printWarning(text);
    _ok = false;
}

void eSaveGame::clearThumbnails() {
    if (!_thumbnailsWritten)
        return;
    std::memset(_image + THUMBNAIL_OFFSET, 0, std::size_t(THUMBNAIL_COUNT) * THUMBNAIL_SIZE);
}

std::uint8_t* eSaveGame::thumbnail(int i) {
    assert(i >= 0 && i < THUMBNAIL_COUNT);
    // Set when the pointer is handed out, since writes through it cannot be seen here.
    _thumbnailsWritten = true;
    return _image + THUMBNAIL_OFFSET + std::size_t(i) * THUMBNAIL_SIZE;
}

const std::uint8_t* eSaveGame::thumbnail(int i) const {
    assert(i >= 0 && i < THUMBNAIL_COUNT);
    return _image + THUMBNAIL_OFFSET + std::size_t(i) * THUMBNAIL_SIZE;
}

// Being const, it picks the const overload and does not mark the thumbnails as written. A picture
// of nothing but zero bytes counts as absent.
bool eSaveGame::hasThumbnail(int i) const {
    return !isAllZero(thumbnail(i), THUMBNAIL_SIZE);
}

void eSaveGame::setThumbnail(int i, const void* pixels) {
    std::memcpy(thumbnail(i), pixels, THUMBNAIL_SIZE);
}

bool eSaveGame::isAllZero(const void* p, int n) {
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    for (int i = 0; i < n; ++i)
        if (bytes[i])
            return false;
    return true;
}

// The division drops trailing bytes that do not fill a word, and a used size of 120 gives 0.
std::uint32_t eSaveGame::checksum(const std::uint8_t* image, int usedSize) {
    std::uint32_t sum = 0;
    for (int i = 0; i < (usedSize - HEADER_SIZE) / 4; ++i) {
        std::uint32_t word;
        std::memcpy(&word, image + HEADER_SIZE + 4 * i, 4);
        sum += word;
    }
    return sum;
}
