#include "platform/internal/small_block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char* bytes;
    std::size_t size;
    unsigned char mark;
};

Block take(std::size_t size, unsigned char mark) {
    auto* bytes = static_cast<unsigned char*>(::operator new(size));
    std::memset(bytes, mark, size);
    return Block{bytes, size, mark};
}

// The block still holds its own mark in every byte: no other block overlapped it.
bool intact(const Block& block) {
    for (std::size_t i = 0; i < block.size; ++i)
        if (block.bytes[i] != block.mark)
            return false;
    return true;
}

TEST(SmallBlockPool, EverySizeGetsAlignedBlocksThatDoNotOverlap) {
    // Around each class boundary, the largest pooled size and the first one left to the heap.
    const std::size_t sizes[] = {0,   1,   8,   15,  16,  17,  31,  32,  33,  96,
                                 112, 192, 255, 256, 257, 511, 512, 513, 4096};
    std::vector<Block> blocks;
    unsigned char mark = 1;
    for (int round = 0; round < 300; ++round)
        for (std::size_t size : sizes) {
            blocks.push_back(take(size, mark));
            mark = mark == 255 ? 1 : mark + 1;
        }
    for (const Block& block : blocks) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
        ASSERT_TRUE(intact(block)) << "block of " << block.size << " bytes was overwritten";
    }
    for (const Block& block : blocks)
        ::operator delete(block.bytes);
}

TEST(SmallBlockPool, AFreedBlockIsHandedOutAgain) {
    if (!SmallBlockPool::ENABLED)
        GTEST_SKIP() << "the sanitizers' own allocator serves every request";
    void* first = ::operator new(48);
    ::operator delete(first);
    void* again = ::operator new(40); // the same 48-byte class
    EXPECT_EQ(again, first);
    ::operator delete(again);
}

// Blocks travel between threads: taken on one, freed on another, taken again.
TEST(SmallBlockPool, BlocksFreedOnOtherThreadsStayIntact) {
    constexpr int THREADS = 4;
    constexpr int BLOCKS = 20000;
    std::vector<std::vector<Block>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &made] {
            std::mt19937 random{unsigned(t)};
            for (int i = 0; i < BLOCKS; ++i)
                made[std::size_t(t)].push_back(
                    take(std::size_t(random() % 600), static_cast<unsigned char>(t * 50 + i % 50 + 1)));
        });
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    // Each thread frees its neighbour's blocks while taking new ones.
    std::atomic<int> damaged{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &made, &damaged] {
            std::vector<Block> mine;
            for (const Block& block : made[std::size_t((t + 1) % THREADS)]) {
                if (!intact(block))
                    ++damaged;
                ::operator delete(block.bytes);
                mine.push_back(take(block.size, static_cast<unsigned char>(block.mark ^ 0xFF)));
            }
            for (const Block& block : mine) {
                if (!intact(block))
                    ++damaged;
                ::operator delete(block.bytes);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0);
}

// A thread that ends gives its cached blocks back: short-lived threads do not make the pool
// grow without bound.
TEST(SmallBlockPool, BlocksOfEndedThreadsAreUsedAgain) {
    if (!SmallBlockPool::ENABLED)
        GTEST_SKIP() << "the sanitizers' own allocator serves every request";
    constexpr std::size_t SIZE = 200;
    std::uintptr_t lowest = UINTPTR_MAX;
    std::uintptr_t highest = 0;
    for (int round = 0; round < 200; ++round) {
        std::thread([&] {
            std::vector<void*> blocks;
            for (int i = 0; i < 100; ++i)
                blocks.push_back(::operator new(SIZE));
            for (void* block : blocks) {
                lowest = std::min(lowest, reinterpret_cast<std::uintptr_t>(block));
                highest = std::max(highest, reinterpret_cast<std::uintptr_t>(block));
                ::operator delete(block);
            }
        }).join();
    }
    // Each thread caches up to a batch of fresh blocks; 200 threads that each kept theirs
    // would spread over 200 batches.
    EXPECT_LT(highest - lowest, 20 * SmallBlockPool::batchBlocks(int((SIZE + 15) / 16) - 1) * SIZE);
}

} // namespace
