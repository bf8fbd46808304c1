#include "io/host_path.h"

#include "io/folders.h"
#include "lang/text_utils.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

struct Listing {
    struct timespec changed {};
    // Lower-case name -> the names on disk with that folding, sorted.
    std::unordered_map<std::string, std::vector<std::string>> names;
};

std::unordered_map<std::string, Listing>& listings() {
    static std::unordered_map<std::string, Listing> cache;
    return cache;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Change times are coarse: two changes within one tick look like one. A listing of a
// directory changed this recently is read again before a name is declared missing.
bool changedRecently(const struct timespec& changed) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - changed.tv_sec < 2;
}

// The listing of a directory, read again when the directory changed (or, with recheck, when
// it changed recently); null when it cannot be read.
const Listing* listDirectory(const std::string& dir, bool recheck) {
    struct stat status;
    if (stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return nullptr;
    auto& cache = listings();
    auto found = cache.find(dir);
    if (found != cache.end() && sameTime(found->second.changed, status.st_mtim) &&
        !(recheck && changedRecently(status.st_mtim)))
        return &found->second;

    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return nullptr;
    Listing listing;
    listing.changed = status.st_mtim;
    while (struct dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names[strFoldCase(name)].push_back(name);
    }
    closedir(handle);
    for (auto& [folded, spellings] : listing.names)
        std::sort(spellings.begin(), spellings.end());
    return &(cache[dir] = std::move(listing));
}

const std::vector<std::string>* findSpellings(const std::string& dir, const std::string& name, bool recheck) {
    const Listing* listing = listDirectory(dir, recheck);
    if (!listing)
        return nullptr;
    auto found = listing->names.find(strFoldCase(name));
    return found == listing->names.end() ? nullptr : &found->second;
}

bool isDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::string hostPath(const char* name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':' &&
        (path.size() == 2 || path[2] == '/')) {
        std::size_t rest = path.find_first_not_of('/', 2);
        path = userFolderPath() + "/" + (rest == std::string::npos ? "" : path.substr(rest));
    }

    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) == 0)
        return path;

    bool absolute = path[0] == '/';
    std::string resolved = absolute ? "/" : "";
    std::size_t start = absolute ? 1 : 0;
    // A folder that exists as spelled is kept as it is: only the components below it are
    // matched, so a deep name costs no listing of every folder from the root down.
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        std::string folder = path.substr(0, slash);
        if (stat(folder.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                resolved = folder + '/';
                start = slash + 1;
            }
            break;
        }
    }
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        bool last = end == path.size();
        if (!component.empty()) {
            std::string spelling = component;
            if (component != "." && component != "..") {
                std::string dir = resolved.empty() ? "." : resolved;
                const std::vector<std::string>* matches = findSpellings(dir, component, false);
                if (!matches)
                    matches = findSpellings(dir, component, true);
                if (!matches) {
                    // Not on disk: the rest stays as given.
                    return resolved + path.substr(start);
                }
                bool exact = std::find(matches->begin(), matches->end(), component) != matches->end();
                spelling = exact ? component : matches->front();
            }
            resolved += spelling;
            if (!last)
                resolved += '/';
        } else if (!last && !resolved.empty() && resolved.back() != '/') {
            resolved += '/';
        }
        start = end + 1;
    }
    return resolved;
}

void forgetDirectoryListings() {
    listings().clear();
}
