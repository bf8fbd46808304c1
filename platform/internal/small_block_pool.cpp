#include "platform/internal/small_block_pool.h"

#include <mutex>
#include <pthread.h>
#include <sys/mman.h>

namespace SmallBlockPool {

constinit thread_local ThreadCache cache{};
constinit std::atomic<std::uintptr_t> rangeStart{0};
constinit std::atomic<std::uintptr_t> rangeSize{0};

namespace {

// Address space is made usable in steps of this size as a class grows.
constexpr std::size_t COMMIT_STEP = std::size_t(4) << 20;
constexpr std::size_t CLASS_RANGE = std::size_t(1) << CLASS_RANGE_BITS;

struct SharedClass {
    // Full batches of batchBlocks() blocks, linked through their first blocks.
    FreeBlock* batches;
    // Single blocks given back by exiting threads.
    FreeBlock* loose;
    // The class's range: handed out below next, usable below committed.
    char* next;
    char* committed;
    char* end;
};

// One lock for the shared lists: it is taken once per batch, so it is rarely contended.
constinit std::mutex sharedLock;
constinit SharedClass shared[CLASSES]{};
// Set once the pool was set up, or found unable to be.
constinit std::atomic<bool> setUpTried{false};
pthread_key_t exitKey;

void lockForFork() {
    sharedLock.lock();
}
void unlockAfterFork() {
    sharedLock.unlock();
}

void returnThreadBlocks(void*);

// Under sharedLock.
void setUp() {
    if (!ENABLED)
        return;
    if (pthread_key_create(&exitKey, returnThreadBlocks) != 0)
        return;
    // Addresses only: nothing is usable (or counted against the system's memory) until committed.
    std::size_t size = CLASS_RANGE * CLASSES;
    void* range = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED)
        return;
    auto* start = static_cast<char*>(range);
    for (int c = 0; c < CLASSES; ++c) {
        shared[c].next = shared[c].committed = start + CLASS_RANGE * std::size_t(c);
        // A whole number of blocks, so that no block crosses into the next class.
        shared[c].end = shared[c].next + CLASS_RANGE / blockSize(c) * blockSize(c);
    }
    pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
    rangeStart.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_relaxed);
    rangeSize.store(size, std::memory_order_release);
}

// Under sharedLock. Blocks never handed out, or an empty span when the range is used up or
// the system refuses the memory.
void carveFresh(int sizeClass, std::size_t bytes, char*& spanStart, char*& spanEnd) {
    SharedClass& c = shared[sizeClass];
    spanStart = spanEnd = nullptr;
    if (std::size_t(c.end - c.next) < bytes)
        return;
    if (c.next + bytes > c.committed) {
        std::size_t step =
            std::size_t(c.next + bytes - c.committed + COMMIT_STEP - 1) / COMMIT_STEP * COMMIT_STEP;
        char* rangeEnd = reinterpret_cast<char*>(rangeStart.load(std::memory_order_relaxed)) +
                         CLASS_RANGE * std::size_t(sizeClass + 1);
        if (step > std::size_t(rangeEnd - c.committed))
            step = std::size_t(rangeEnd - c.committed);
        if (mprotect(c.committed, step, PROT_READ | PROT_WRITE) != 0)
            return;
        c.committed += step;
    }
    spanStart = c.next;
    spanEnd = c.next + bytes;
    c.next = spanEnd;
}

// Under sharedLock: gives the thread's cached and fresh blocks to the shared lists.
void spillThread(ThreadCache& local) {
    for (int c = 0; c < CLASSES; ++c) {
        FreeBlock* loose = shared[c].loose;
        for (FreeBlock* block = local.head[c]; block;) {
            FreeBlock* next = block->next;
            block->next = loose;
            loose = block;
            block = next;
        }
        for (char* block = local.fresh[c]; block != local.freshEnd[c]; block += blockSize(c)) {
            auto* freed = reinterpret_cast<FreeBlock*>(block);
            freed->next = loose;
            loose = freed;
        }
        shared[c].loose = loose;
        local.head[c] = nullptr;
        local.count[c] = 0;
        local.fresh[c] = local.freshEnd[c] = nullptr;
    }
}

// The thread-exit hook. Blocks freed later in the thread's exit go straight to the shared lists.
void returnThreadBlocks(void*) {
    ThreadCache& local = cache;
    std::lock_guard<std::mutex> guard(sharedLock);
    spillThread(local);
    local.registered = false;
    local.exited = true;
}

// Under sharedLock: makes sure the thread's blocks go back when it ends.
bool registerThread(ThreadCache& local) {
    if (local.registered)
        return true;
    if (local.exited)
        return false;
    if (pthread_setspecific(exitKey, &local) != 0)
        return false;
    local.registered = true;
    return true;
}

} // namespace

void* allocateSlow(int sizeClass) noexcept {
    if (setUpTried.load(std::memory_order_acquire) && rangeSize.load(std::memory_order_relaxed) == 0)
        return nullptr;
    ThreadCache& local = cache;
    {
        std::lock_guard<std::mutex> guard(sharedLock);
        if (!setUpTried.load(std::memory_order_relaxed)) {
            setUp();
            setUpTried.store(true, std::memory_order_release);
        }
        if (rangeSize.load(std::memory_order_relaxed) == 0)
            return nullptr;
        SharedClass& c = shared[sizeClass];
        if (!registerThread(local)) {
            // A thread on its way out takes single blocks.
            if (FreeBlock* block = c.loose) {
                c.loose = block->next;
                return block;
            }
            char* start;
            char* end;
            carveFresh(sizeClass, blockSize(sizeClass), start, end);
            return start;
        }
        std::uint32_t batch = batchBlocks(sizeClass);
        if (FreeBlock* first = c.batches) {
            c.batches = first->nextBatch;
            local.head[sizeClass] = first;
            local.count[sizeClass] = batch;
        } else if (c.loose) {
            std::uint32_t n = 1;
            FreeBlock* last = c.loose;
            while (n < batch && last->next) {
                last = last->next;
                ++n;
            }
            local.head[sizeClass] = c.loose;
            local.count[sizeClass] = n;
            c.loose = last->next;
            last->next = nullptr;
        } else {
            carveFresh(sizeClass, blockSize(sizeClass) * batch, local.fresh[sizeClass],
                       local.freshEnd[sizeClass]);
            if (!local.fresh[sizeClass])
                return nullptr;
        }
    }
    return allocate(blockSize(sizeClass));
}

void releaseSlow(FreeBlock* block, int sizeClass) noexcept {
    ThreadCache& local = cache;
    std::lock_guard<std::mutex> guard(sharedLock);
    SharedClass& c = shared[sizeClass];
    if (!registerThread(local)) {
        block->next = c.loose;
        c.loose = block;
        return;
    }
    if (local.count[sizeClass] >= batchBlocks(sizeClass)) {
        // The cached list is exactly one batch: it moves whole.
        FreeBlock* first = local.head[sizeClass];
        first->nextBatch = c.batches;
        c.batches = first;
        local.head[sizeClass] = nullptr;
        local.count[sizeClass] = 0;
    }
    block->next = local.head[sizeClass];
    local.head[sizeClass] = block;
    ++local.count[sizeClass];
}

} // namespace SmallBlockPool
