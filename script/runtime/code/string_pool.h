// The script string pool: one program-wide table of texts shared by all scripts. Names,
// message names and string constants are 15-bit indices into it. Entries 0, 1 and 2 are
// "", "disable" and "enable" and exist before any script; the pool only grows. Main thread
// only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

namespace StringPool {

constexpr int EMPTY = 0;
constexpr int DISABLE = 1;
constexpr int ENABLE = 2;
// Indices are 15-bit.
constexpr int MAX_ENTRIES = 0x8000;

// The index of the text, -1 when absent: the length first, then the bytes.
int find(const eString& text);
// find, else appends; more than MAX_ENTRIES texts is fatal.
int add(const eString& text);
int count();
// The text at index; the empty text for an index outside the pool.
const eString& at(int index);

} // namespace StringPool
