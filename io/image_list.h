// Image lists (".ifl"): a text file naming the pictures of a flip-book animation, one per line,
// each optionally followed by a repeat count. This reads the lines; the renderer's image-list
// bitmap loads the pictures. Main thread only.
#pragma once

#include "lang/string.h"

#include <vector>

struct IflEntry {
    // Relative to the list's folder.
    eString picture;
    // At least 1.
    int count = 1;
};

// Reads the list through the file layer. Text after '#' or ';' is a comment, lines are trimmed
// and empty ones skipped; trailing decimal digits are the count and the one character before
// them is dropped as the separator. A nested list is a continuable error and is skipped, as are
// counts of 0; a line over 1,023 characters is fatal.
std::vector<IflEntry> readIflFile(const char* fileName);
// The same over text already in memory. listName names the list in the nested-list error,
// readerName (the local common path and the list's name) in the overflow error.
std::vector<IflEntry> parseIflText(const char* listName, const char* readerName, const char* text, int size);
