// Sequential level streams "<group>.PAK": every file a loading group needs, in the order the
// loader opens them, so a level loads with one forward read of one file. The common part
// comes first, then one block per language, of which the group reads only the one chosen.
// Reading is double-buffered (128 KB pieces, one in flight); an archive read inside the group
// takes its bytes straight from the buffers (grab).
//
// Stream file, little-endian; the first 256 bytes are the header:
//   0   "VELK"
//   4   int32 size of the common part, header included (a multiple of 128)
//   8   not read
//   12  int32 number of language blocks, at most 20
//   16  char[80] stream name (the group name), zero-terminated
//   96  20 x {char[4] language code, int32 block size (a multiple of 128)}
// Items start on 128-byte boundaries of the file:
//   0   "item"
//   4   int32 data size
//   8   not read
//   16  char[112] name, zero-terminated; a name starting with '*' only answers fileExists
//   128 data, padded with zeros to the next 128-byte boundary
//
// Items are opened in stream order (others are skipped), read, and closed one at a time;
// seeking is not possible. Any inconsistency is a fatal error naming the stream.
#pragma once

#include "io/file_back_end.h"

#include <cstdint>

constexpr int STREAM_HEADER_SIZE = 256;
constexpr int STREAM_ITEM_HEADER_SIZE = 128;
constexpr int STREAM_ALIGNMENT = 128;
constexpr int STREAM_MAX_LANGUAGES = 20;
constexpr int STREAM_NAME_SIZE = 80;
constexpr int STREAM_ITEM_NAME_SIZE = 112;

namespace LevelStream {

bool isOpen();

// Opens the stream "<group>.PAK" when a group begins, choosing the block of its language, and
// serves the group's items from it.
FileBackEnd& backEnd();

} // namespace LevelStream
