/*
 * Turns file names into canonical text and takes them apart. One scanner, normalize(), does the
 * work for normalizePath(), splitRootPath() and splitPath(), which differ in what they cut from
 * its result. The extension and script helpers work on the text directly, and resolveDataPath()
 * answers with '/' where canonical names have '\'.
 */
#include "io/path.h"

#include "lang/text_utils.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Folds ASCII letters only, whatever the locale; PATH_KEEP matches neither test and returns c
// unchanged.
char foldCase(char c, int caseMode) {
    if (caseMode == PATH_LOWER && c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    if (caseMode == PATH_UPPER && c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    return c;
}

eString toEString(const std::string& text) {
    return eString(text.data(), int(text.size()));
}

// Collects a segment at a time and moves it to out at the next separator. "a/b/../c" grows to
// "a\b\", falls back to "a\" at the second dot and ends as "a\c". Leading and repeated separators
// vanish, but one at the end stays as a single '\'.
std::string normalize(const char* path, int caseMode) {
    if (path[0] == '?')
        return path;
    // Text from the first '?' on is set aside and added back unfolded: "Dir/A?X/Y" in lower case
    // gives "dir\a?X/Y".
    const char* query = std::strchr(path, '?');
    const char* end = query ? query : path + std::strlen(path);
    while (path < end && isSpace(*path))
        ++path;
    while (end > path && isSpace(end[-1]))
        --end;

    std::string out;
    std::string segment;
    std::vector<std::size_t> segmentStarts; // output length before each open segment
    char previous = 0;
    for (const char* p = path; p < end; previous = *p++) {
        char c = *p;
        if (isSeparator(c)) {
            if (!isSeparator(previous) && !segment.empty()) {
                out += segment;
                out += '\\';
                segment.clear();
            }
        } else if (c == '.' && previous == '.' && !segmentStarts.empty()) {
            // "..": drop the segment it closes, together with whatever this one held.
            out.resize(segmentStarts.back());
            segmentStarts.pop_back();
            segment.clear();
        } else {
            // A dot opens no segment, otherwise the first dot of ".." would register itself and
            // the second would drop that instead of the folder before. With no folder to drop, a
            // leading ".." is kept as text.
            if (segment.empty() && c != '.')
                segmentStarts.push_back(out.size());
            segment += foldCase(c, caseMode);
        }
    }
    out += segment;
    if (query)
        out += query;
    return out;
}

} // namespace

eString normalizePath(const char* path, int caseMode) {
    // Text in memory is its own key, and may be long: one copy.
    if (path[0] == '?')
        return eString(path);
    return toEString(normalize(path, caseMode));
}

eString ensureTrailingSeparator(const char* path) {
    std::size_t n = std::strlen(path);
    if (n == 0 || isSeparator(path[n - 1]))
        return eString(path);
    return eString(path) + "/";
}

// The 7 is the length of the development root, so the search runs on to the end of that folder's
// name: "c:/game_x/data/a.txt" splits into "c:\game_x\" and "data\a.txt". A path without a
// separator after that name gives false.
bool splitRootPath(const char* path, eString& root, eString& rest) {
    std::string canonical = normalize(path, PATH_KEEP);
    root.clear();
    rest.clear();
    static const char DEVELOPMENT_ROOT[] = "c:\\game";
    if (canonical.size() < 7 || !strStartsWithNoCase(canonical.c_str(), DEVELOPMENT_ROOT))
        return false;
    std::size_t separator = canonical.find('\\', 7);
    if (separator == std::string::npos)
        return false;
    root = toEString(canonical.substr(0, separator + 1));
    rest = toEString(canonical.substr(separator + 1));
    return true;
}

// The name is the whole text when there is no separator, and empty when the path ends in one.
void splitPath(const char* path, eString& normalised, eString& name, int caseMode) {
    std::string canonical = normalize(path, caseMode);
    std::size_t separator = canonical.find_last_of('\\');
    normalised = toEString(canonical);
    name = toEString(separator == std::string::npos ? canonical : canonical.substr(separator + 1));
}

// The extension is passed without its dot: "map.old.txt" with "dat" becomes "map.old.dat", and
// "map" becomes "map.dat".
eString replaceExtension(const char* name, const char* extension) {
    std::string text = name;
    std::size_t dot = text.find_last_of('.');
    if (dot == std::string::npos)
        text += '.';
    else
        text.resize(dot + 1);
    text += extension;
    return toEString(text);
}

// For the script "c:/game/maps/_scripts/a.txt", the name "../snd/x.wav" and the subfolder "data",
// the base is "c:/game/maps", one level up makes it "c:/game", and the result is
// "c:/game/data/snd/x.wav".
eString resolveDataPath(const char* scriptPath, const char* relativeName, const char* subFolder) {
    auto forwardSlashes = [](const char* text) {
        std::string s = text;
        for (char& c : s)
            if (c == '\\')
                c = '/';
        return s;
    };
    std::string script = forwardSlashes(scriptPath);
    std::string relative = forwardSlashes(relativeName);
    std::string sub = forwardSlashes(subFolder);
    if (!relative.empty() && relative[0] == '/')
        return toEString(relative);

    int levelsUp = 0;
    // Only leading "../" parts are counted; one further along stays in the text.
    while (relative.compare(0, 3, "../") == 0) {
        relative.erase(0, 3);
        ++levelsUp;
    }
    auto cutBeforeLastSlash = [](std::string& s) {
        std::size_t slash = s.find_last_of('/');
        s.resize(slash == std::string::npos ? 0 : slash);
    };
    std::string base = script;
    std::size_t cut = base.find("/_scripts");
    if (cut == std::string::npos)
        cut = base.find("/scripts");
    if (cut != std::string::npos)
        base.resize(cut);
    else
        cutBeforeLastSlash(base);
    for (int i = 0; i < levelsUp; ++i)
        cutBeforeLastSlash(base);

    std::string result = base;
    if (!sub.empty())
        result += "/" + sub;
    if (!relative.empty())
        result += "/" + relative;
    // Takes off one final '/', which a relative name ending in a slash would leave.
    if (!result.empty() && result.back() == '/')
        result.pop_back();
    return toEString(result);
}
