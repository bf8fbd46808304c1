// What every part of the file layer shares: the opaque file handle, the layer's buffers and the
// largest sizes it serves. A handle means something only to the back end that gave it. Sizes
// are measured in 64 bits; a file or entry beyond these limits is refused by name before any
// buffer is allocated for it.
#pragma once

#include <cstdint>

// An opaque file handle; NO_FILE when there is none.
using eFileHandle = int;
constexpr eFileHandle NO_FILE = -1;

// The largest file or entry a handle serves: readers count its bytes in an int.
constexpr std::int64_t MAX_FILE_SIZE = 0x7FFFFFFF;
// The largest file loaded whole into one buffer: nothing the game loads whole comes near it,
// and a larger one is damage rather than data.
constexpr std::int64_t MAX_LOAD_SIZE = std::int64_t(1) << 30;

namespace eFS {

std::uint8_t* allocBuffer(int n);
// Null is ignored.
void freeBuffer(void* buffer);

} // namespace eFS
