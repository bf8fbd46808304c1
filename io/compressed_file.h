// The file under a level stream, read ahead with asynchronous reads. In plain mode these
// calls pass straight to the plain back end. In compressed mode (setStreamCompression) the
// file read is the "zst1" file of the same name with "z" appended, inflated while it is
// read, with 128 KB reads of compressed data kept one ahead of the decompressor.
//
// zst1 file, little-endian:
//   0  "zst1"
//   4  int32 required size: the whole file, header included
//   8  int32 unpacked size
//   12 one zlib stream (with its header) of the unpacked content
//
// One compressed file may be open at a time. A truncated or damaged file, or a read past
// the unpacked content, is a fatal error naming the file. Main thread only.
#pragma once

#include "io/file_system.h"

#include <cstdint>

constexpr int ZST1_HEADER_SIZE = 12;

void setStreamCompression(bool compressed);
bool isStreamCompressed();

// In compressed mode the handle is a token that stands for the one open compressed file.
eFileHandle zstOpen(const char* name, bool asynchronous);
// The unpacked size (compressed mode) or the file's size.
int zstSize(eFileHandle handle);
// Starts filling buffer with the next n bytes; zstSync waits until it is full.
void zstRead(eFileHandle handle, void* buffer, int n);
void zstSync(eFileHandle handle);
// Compressed files seek forward only (by inflating and dropping the bytes between).
void zstSeek(eFileHandle handle, int offset);
void zstClose(eFileHandle handle);
