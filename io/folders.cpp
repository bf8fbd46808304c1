/*
 * Works out the folders of a run and starts the core modules. configureFinalWin32Directories
 * derives the media folder from the executable's path, then tries to enter the per-user folder and
 * uses the media folder for both paths if that fails. userFolderPath answers with the folder
 * recorded there, or computes it afresh. initCoreModules acts once, so a link must be installed
 * before it.
 */
#include "io/folders.h"

#include "io/file_system.h"
#include "lang/crc32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char USER_FOLDER_NAME[] = "Quillmere";
const char MEDIA_FOLDER_NAME[] = "media/";

std::string configuredUserFolder;
bool coreModulesPending = true;
eCoreModulesLink theNoCoreModules;
eCoreModulesLink* theInstalledCoreModules = nullptr;

// The local application-data folder of this platform, or "" when there is none.
std::string localAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over and HOME is tried instead.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share";
    return "";
}

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    // Starts at 1 to skip the root slash: "/a/b/c" makes "/a", then "/a/b". Failures here are
    // ignored, as the final stat decides.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    // EEXIST also comes back for a plain file.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

eString folderOfPath(const char* path) {
    int n = int(std::strlen(path));
    if (n == 0)
        return eString();
    for (int i = n - 1; i >= 1; --i)
        if (path[i] == '\\' || path[i] == '/')
            return eString(path, i + 1);
    // Also covers a separator at index 0: "/x" yields "/".
    return eString(path, 1);
}

void configureFinalWin32Directories(const char* programPath) {
    char executable[PATH_MAX + 1];
    // readlink writes no terminating zero, so the length goes along with the buffer.
    ssize_t n = readlink("/proc/self/exe", executable, PATH_MAX);
    eString exePath = n > 0 ? eString(executable, int(n)) : eString(programPath ? programPath : "");
    eString media = folderOfPath(exePath.c_str()) + MEDIA_FOLDER_NAME;
    setRemoteCommonPath(media.c_str());

    std::string appData = localAppDataFolder();
    if (appData.empty()) {
        std::printf("Unable to 'getLocalAppDataDir'\n");
        setLocalCommonPath(media.c_str());
        return;
    }
    std::string userFolder = appData + "/" + USER_FOLDER_NAME;
    if (!makeFolders(userFolder) || chdir(userFolder.c_str()) != 0) {
        std::printf("Unable to _wchdir: %s\n", userFolder.c_str());
        setLocalCommonPath(media.c_str());
        return;
    }
    // Recorded only after chdir succeeded, because "./" depends on it.
    configuredUserFolder = userFolder;
    setLocalCommonPath("./");
}

std::string userFolderPath() {
    if (!configuredUserFolder.empty())
        return configuredUserFolder;
    std::string appData = localAppDataFolder();
    return appData.empty() ? "." : appData + "/" + USER_FOLDER_NAME;
}

void initCoreModules() {
    if (!coreModulesPending)
        return;
    // Cleared first, so a nested call from the link returns at once.
    coreModulesPending = false;
    installArchiveFileAccess();
    crc32BuildTable();
    coreModulesLink().startCoreModules();
}

eCoreModulesLink::~eCoreModulesLink() = default;

void eCoreModulesLink::startCoreModules() {}

eCoreModulesLink& coreModulesLink() {
    return theInstalledCoreModules ? *theInstalledCoreModules : theNoCoreModules;
}

void setCoreModulesLink(eCoreModulesLink* link) {
    theInstalledCoreModules = link;
}
