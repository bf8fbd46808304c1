/*
 * Looks for an asset root at the start of the path and after each backslash, and cuts the path
 * behind the folder that follows the first root found.
 */
#include "engine/build/asset_folder.h"

#include "lang/text_utils.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* ASSET_ROOTS[] = {"levels\\",    "objects\\", "fx\\",     "characters\\",
                                       "gpobjects\\", "powerup\\", "bullets\\"};

bool rootAt(std::string_view path, std::size_t at, std::size_t& rootLength) {
    for (const char* root : ASSET_ROOTS) {
        std::size_t length = std::strlen(root);
        // Something must follow the root, so a bare "levels\" does not match.
        if (path.size() - at > length && strStartsWithNoCase(path.data() + at, root)) {
            rootLength = length;
            return true;
        }
    }
    return false;
}

} // namespace

eString assetFolderOf(const eString& sourcePath) {
    std::string_view path(sourcePath.c_str());
    for (std::size_t at = 0; at < path.size(); at = path.find('\\', at) + 1) {
        std::size_t rootLength = 0;
        if (rootAt(path, at, rootLength)) {
            std::size_t end = path.find('\\', at + rootLength);
            if (end != std::string_view::npos)
                return eString(std::string(path.substr(0, end)).c_str());
            // A file directly under a root has no sub-folder and falls back to the folder that
            // holds it.
            break;
        }
        // After the last backslash find() gives npos, and npos + 1 wraps to 0: the search would
        // start over.
        if (path.find('\\', at) == std::string_view::npos)
            break;
    }
    std::size_t slash = path.rfind('\\');
    if (slash != std::string_view::npos)
        return eString(std::string(path.substr(0, slash)).c_str());
    std::size_t dot = path.rfind('.');
    return eString(std::string(path.substr(0, dot)).c_str());
}
