// The plain-file back end under the file layer. Files are found by trying the local and
// then the remote common path (names relative to them, resolved by hostPath); a file found
// under neither throws eFileNotFoundException after a log line. Names are opened without
// blocking: one found only as something else than a regular file (a folder, a pipe, a
// device) or only unreadable (with the system's reason) is a fatal error naming it. Handles
// opened for overlapped reads complete an ireadFile at the first poll or wait; others
// complete it at once. On request each opened file is listed on the console with a dot per
// read. Read failures are fatal errors. Main thread only.
#pragma once

#include "io/file_back_end.h"
#include "io/file_system.h"

#include <cstdint>
#include <cstdio>

namespace RawFS {

// The back end of the file layer outside groups: it opens with openCounted and loads up to
// MAX_LOAD_SIZE bytes.
FileBackEnd& backEnd();

// Opens a file of any size (a container that measures its own in 64 bits).
eFileHandle open(const char* path, bool overlapped);
// Opens a file whose readers count its bytes in an int: one beyond MAX_FILE_SIZE is refused
// by name.
eFileHandle openCounted(const char* path, bool overlapped);
// Reads exactly n bytes at the handle's read position.
void read(eFileHandle handle, void* buffer, int n);
void seek(eFileHandle handle, std::int64_t offset);
void close(eFileHandle handle);
std::int64_t size(eFileHandle handle);
bool exists(const char* path);

// Opens a host path as a stream, mode "rb" or "wb+", without blocking: a name that is something
// else than a regular file (a pipe would hang the open, a device never ends) gives nullptr with
// *kind saying what it is; a failed open gives nullptr with errno set and *kind null.
std::FILE* openPlainStream(const char* hostPath, const char* mode, const char** kind);

// The open listing ("-evlf", "-evrf", "-evf"): files opened through the local or the remote
// common path, at least threshold bytes large.
void setVerboseLocal(bool verbose);
void setVerboseRemote(bool verbose);
void setListingThreshold(int bytes);

int filesOpened();
// True once the open listing prints a dot for each read.
bool readsListed();

// Test seam: the open listing as a run starts (nothing verbose, no threshold, and the latch that
// makes reads print '.' and closes "]" not yet set), so that one test's listing ends with it.
void resetOpenListing();

// Test seam: from now on writeFile puts at most n more bytes on disk and then fails as on a
// full disk; a negative n lifts the limit.
void failWritesAfter(long long n);

} // namespace RawFS
