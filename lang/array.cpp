#include "lang/array.h"

#include "platform/fatal_error.h"

namespace eArrayStorage {

void* allocate(std::int64_t n, std::size_t elementSize) {
    if (n > INT32_MAX || std::uint64_t(n) * elementSize > 0xFFFFFFFFu)
        tooLarge();
    return ::operator new[](std::size_t(n) * elementSize);
}

void free(void* storage) noexcept {
    ::operator delete[](storage);
}

void tooLarge() {
    // What the allocator reports for the saturated request of an oversized array, without
    // ever handing the array a block smaller than it asked for.
    eErrorf("Failed to allocate %u bytes (new[]).\n", 0xFFFFFFFFu);
}

} // namespace eArrayStorage
