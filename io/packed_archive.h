// The packed archive "media.erpk": the game's data files in one file, each stored as it is or
// as one zlib stream. While a loading group is open on it, every file the group opens comes
// from here. Entries are found by canonical name without regard to case; one entry is open
// at a time and packed entries are inflated straight into the caller's buffer.
//
// Layout, little-endian, read from the end:
//   entries' data at the offsets the table gives
//   size - 128 - 152 n   n entries of 152 bytes: char[140] name (zero-terminated),
//                        uint32 packed size (0: stored), uint32 offset, uint32 size
//   size - 128           trailer of 128 bytes: uint32 n at 116, "erpk" at 124
//
// A damaged archive (bad magic, a table or entry outside the file, an entry larger than a
// handle serves or than its packed bytes can inflate to, bad zlib data, a read past an
// entry's end) is a fatal error naming the archive. Main thread only.
#pragma once

#include "io/file_back_end.h"

#include <cstdint>

constexpr int ERPK_TRAILER_SIZE = 128;
constexpr int ERPK_ENTRY_SIZE = 152;
constexpr int ERPK_NAME_SIZE = 140;
constexpr int ERPK_COUNT_OFFSET = 116;
constexpr int ERPK_MAGIC_OFFSET = 124;
// Deflate writes at least one bit for every 258 bytes it repeats: one packed byte never
// inflates to more than this many bytes.
constexpr std::int64_t DEFLATE_MAX_RATIO = 1032;

namespace PackedArchive {

bool isOpen();
void open();
void close();

// Serves the entries while a group is open on the archive.
FileBackEnd& backEnd();

} // namespace PackedArchive
