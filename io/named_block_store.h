// eNamedBlockStore: a small directory of named, fixed-size blocks kept inside the level list's
// saved state, so that missions, results, rankings and customisation keep their own records
// without a field in the level list's layout. It is serialised whole with one swap, so its
// 10,244 bytes are part of the save file. A block's size is fixed when it is created and its
// data follow the blocks before it without gaps. A lookup finds the first entry of exactly the
// name asked for; an access of another size than the block's is refused with a warning (a
// refused read gives zeros). Every access stays inside the store, even over a damaged one; a
// damaged store read from a save fails that load. Main thread only.
#pragma once

#include "lang/string.h"

#include <cstdint>

class eSaveGame;

struct eNamedBlockStore {
    static constexpr int MAX_BLOCKS = 64;
    static constexpr int NAME_SIZE = 28;
    static constexpr int DATA_SIZE = 8192;

    struct Entry {
        // Zero-terminated.
        char name[NAME_SIZE];
        std::int32_t size;
    };

    Entry directory[MAX_BLOCKS];
    std::uint8_t data[DATA_SIZE];
    std::uint32_t count;

    // Copies n bytes into the block, creating it with size n when no entry has the name. A new block
    // that does not fit (64 blocks, 8,192 bytes) is left out with a warning; a name longer than 27
    // characters is fatal.
    void writeBlock(const char* name, const void* p, int n);
    // Copies n bytes of the block out; a missing block is created with n zero bytes first (zeros
    // without a block when it does not fit). True when the block has just been created.
    bool readBlock(const char* name, void* p, int n);
    // The size of the block of exactly that name, -1 when there is none; creates nothing.
    int blockSize(const char* name) const;
    // Zeroes directory and data, count 0.
    void clearBlockStore();
    // Count 0 only.
    void resetBlockCount();

    // Whether the count, the names and the sizes describe blocks inside the store; otherwise
    // reason says what is wrong.
    bool isConsistent(eString* reason) const;
    // Swaps the store whole; after reading it checks the store, and a damaged one fails the
    // load and is cleared.
    void swap(eSaveGame& image);
};

static_assert(sizeof(eNamedBlockStore::Entry) == 32);
static_assert(sizeof(eNamedBlockStore) == 10244, "the store is saved byte for byte");
