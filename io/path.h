// Canonical file names and small path helpers of the file layer. A canonical name uses '\'
// between segments, has no empty segments and resolves ".." against what came before it;
// case is folded as asked. Names starting with '?' are not files and stay as they are.
// Pure text functions: they never touch the disk.
#pragma once

#include "lang/string.h"

// Case modes of normalizePath and splitPath.
enum PathCase {
    PATH_UPPER = 0,
    PATH_LOWER = 1,
    PATH_KEEP = 2,
};

eString normalizePath(const char* path, int caseMode);
inline eString normalizePath(const eString& path, int caseMode) {
    return normalizePath(path.c_str(), caseMode);
}

// An empty path stays empty; a path ending in '/' or '\' stays; any other gets "/".
eString ensureTrailingSeparator(const char* path);

// For a path under the development root "c:\game...": root is the canonical text up to and
// including the first '\' from position 7, rest what follows; false (and both empty) otherwise.
bool splitRootPath(const char* path, eString& root, eString& rest);
inline bool splitDevelopmentRoot(const char* path, eString& root, eString& rest) {
    return splitRootPath(path, root, rest);
}

// The canonical path and its file name (the text after its last separator).
void splitPath(const char* path, eString& normalised, eString& name, int caseMode);

// Everything after the last '.' of name (folders included) replaced by extension, or "." and
// the extension appended when there is no '.'.
eString replaceExtension(const char* name, const char* extension);

// The folder of a data file next to a script: relativeName under subFolder, beside the
// script's own folder (the part before "/_scripts" or "/scripts", else before its last '/'),
// one folder up per leading "../". A relativeName starting with '/' is taken as it is.
eString resolveDataPath(const char* scriptPath, const char* relativeName, const char* subFolder);
