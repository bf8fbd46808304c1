#include "io/named_block_store.h"

#include "io/save_game.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

struct Lookup {
    int index;
    std::int64_t offset;
};

// The entry's name, never reading past its field.
std::string_view entryName(const eNamedBlockStore::Entry& entry) {
    return std::string_view(entry.name, strnlen(entry.name, eNamedBlockStore::NAME_SIZE));
}

// The first entry of exactly that name, and the offset of its block; index -1 and the offset
// after the last block when none has it. A name only contained in another ("Avatar" in
// "My_Avatar") is another block: owners pick names freely, and one must not land in another's.
Lookup find(const eNamedBlockStore& store, const char* name) {
    std::int64_t offset = 0;
    int entries =
        store.count < eNamedBlockStore::MAX_BLOCKS ? int(store.count) : eNamedBlockStore::MAX_BLOCKS;
    for (int i = 0; i < entries; ++i) {
        if (entryName(store.directory[i]) == name)
            return {i, offset};
        offset += store.directory[i].size;
    }
    return {-1, offset};
}

bool inside(std::int64_t offset, int n) {
    return offset >= 0 && n >= 0 && offset + n <= eNamedBlockStore::DATA_SIZE;
}

// An access of another size than the block's would spill into the next block or leave part
// of the record unread; it is refused.
bool sizeDiffers(const char* operation, const eNamedBlockStore::Entry& entry, int n) {
    if (entry.size == n)
        return false;
    std::cout << colorRed << "WARNING: " << operation << ": block '" << std::string(entryName(entry))
              << "' holds " << entry.size << " bytes, not " << n << "; refused." << colorEndl;
    return true;
}

// A store read from a save may be full of blocks this program never asks for: a new block that
// does not fit is then left out with a warning (a read gives zeros) rather than ending a game
// whose load was accepted.
bool noRoom(const eNamedBlockStore& store, const char* name, std::int64_t offset, int n) {
    if (store.count >= eNamedBlockStore::MAX_BLOCKS) {
        std::cout << colorRed << "WARNING: writeBlock: no room for block '" << name << "': all "
                  << eNamedBlockStore::MAX_BLOCKS << " blocks are in use; not kept." << colorEndl;
        return true;
    }
    if (!inside(offset, n)) {
        std::cout << colorRed << "WARNING: writeBlock: no room for block '" << name << "' of " << n
                  << " bytes (" << offset << " of " << eNamedBlockStore::DATA_SIZE
                  << " bytes in use); not kept." << colorEndl;
        return true;
    }
    return false;
}

} // namespace

void eNamedBlockStore::writeBlock(const char* name, const void* p, int n) {
    Lookup block = find(*this, name);
    if (block.index < 0) {
        std::size_t length = std::strlen(name);
        if (length >= NAME_SIZE)
            eErrorf("writeBlock: block name '%s' is longer than %i characters.", name, NAME_SIZE - 1);
        if (noRoom(*this, name, block.offset, n))
            return;
        Entry& entry = directory[count];
        std::memset(entry.name, 0, NAME_SIZE);
        std::memcpy(entry.name, name, length);
        entry.size = n;
        ++count;
    } else if (!inside(block.offset, n)) {
        eErrorf("writeBlock: block '%s' of %i bytes at %lld does not fit the store.", name, n,
                static_cast<long long>(block.offset));
    } else if (sizeDiffers("writeBlock", directory[block.index], n)) {
        return;
    }
    if (n > 0)
        std::memcpy(data + block.offset, p, std::size_t(n));
}

int eNamedBlockStore::blockSize(const char* name) const {
    const Lookup at = find(*this, name);
    return at.index < 0 ? -1 : directory[at.index].size;
}

bool eNamedBlockStore::readBlock(const char* name, void* p, int n) {
    static const std::uint8_t zeros[DATA_SIZE] = {};
    bool created = find(*this, name).index < 0;
    if (created)
        writeBlock(name, zeros, n);
    Lookup block = find(*this, name);
    if (created && block.index < 0) {
        if (n > 0)
            std::memset(p, 0, std::size_t(n));
        return true;
    }
    if (!inside(block.offset, n))
        eErrorf("readBlock: block '%s' of %i bytes at %lld does not fit the store.", name, n,
                static_cast<long long>(block.offset));
    if (sizeDiffers("readBlock", directory[block.index], n)) {
        if (n > 0)
            std::memset(p, 0, std::size_t(n));
        return false;
    }
    if (n > 0)
        std::memcpy(p, data + block.offset, std::size_t(n));
    return created;
}

void eNamedBlockStore::clearBlockStore() {
    std::memset(directory, 0, sizeof directory);
    std::memset(data, 0, sizeof data);
    count = 0;
}

void eNamedBlockStore::resetBlockCount() {
    count = 0;
}

bool eNamedBlockStore::isConsistent(eString* reason) const {
    if (count > MAX_BLOCKS) {
        *reason = eString::format("named block store holds %u blocks (at most %i)", count, MAX_BLOCKS);
        return false;
    }
    std::int64_t used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Entry& entry = directory[i];
        if (entryName(entry).size() == NAME_SIZE) {
            *reason = eString::format("named block %u has an unterminated name", i);
            return false;
        }
        used += entry.size;
        if (entry.size < 0 || used > DATA_SIZE) {
            *reason = eString::format("named block '%s' of %i bytes does not fit the store",
                                      std::string(entryName(entry)).c_str(), entry.size);
            return false;
        }
    }
    return true;
}

void eNamedBlockStore::swap(eSaveGame& image) {
    image.swap(this, int(sizeof *this));
    if (!image.isLoading())
        return;
    eString reason;
    if (image.isOk() && !isConsistent(&reason)) {
        image.failLoad(reason.c_str());
        clearBlockStore();
    }
}
