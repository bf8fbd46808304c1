/*
 * Builds the final argument list in two passes over static arrays. expandCommandLine first
 * replaces the response files on the command line and moves the result out of ptrsOut; buildArgv
 * then fills ptrsOut again from the configuration file and appends the saved command line.
 * parseConfigFile, scanConfigText and collectConfigToken call one another, so an included or
 * response file puts its tokens at the place where it is named. Token text from files is copied
 * into opts, because a file's buffer is freed once it is scanned.
 */
#include "io/config_file.h"

#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "io/path.h"
#include "lang/switch_table.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char DEFAULT_CONFIG_NAME[] = "tembrall2.ini";
// Takes the place of "-nopcf" in the list; it is a writable array because the entries are char*.
char fluffy[] = "-fluffy";

// The list being collected, and the expanded command line.
char* ptrsOut[MAX_PTRS + 1];
char* commandLine[MAX_PTRS + 1];
int commandLineCount = 0;

// Filled from the front and never compacted. The list holds pointers into it, so optsUsed may go
// back to 0 only when a new list is begun.
char opts[OPTS_SIZE];
int optsUsed = 0;

// "p:/game/", whose drive letter "-cp<d>" and "-rcp<d>" overwrite.
char drivePattern[] = "p:/game/";

// Canonical lower-case names of the files being read, outermost first.
std::vector<std::string> openFiles;

// Where the token being collected comes from, for the overrun reports: a file and line, or
// the command line (no file).
const char* tokenFile = nullptr;
int tokenLine = 0;

std::string tokenOrigin() {
    if (!tokenFile)
        return "command line";
    return std::string(tokenFile) + "(" + std::to_string(tokenLine) + ")";
}

const char* sourceFileName() {
    const char* name = __FILE__;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void printCommonPath(const char* which, const eString& path) {
    std::printf(" %s common path is: '%s' \n", which, path.c_str());
    std::fflush(stdout);
}

// The path switches answer whether they took the token.
struct PathSwitches {};

bool takeLocalPath(PathSwitches&, const char*, const char* path) {
    setLocalCommonPath(path);
    printCommonPath("local", getLocalCommonPath());
    return true;
}

// "-cp" and a drive letter.
bool takeLocalDrive(PathSwitches& switches, const char* token, const char* drive) {
    // Exactly one letter may follow: "-cpd" gives "d:/game/", while "-cpdx" is not taken.
    if (std::strlen(token) != 4)
        return false;
    drivePattern[0] = drive[0];
    return takeLocalPath(switches, token, drivePattern);
}

bool takeRemotePath(PathSwitches&, const char*, const char* path) {
    setRemoteCommonPath(path);
    printCommonPath("remote", getRemoteCommonPath());
    return true;
}

// "-rcp" and a drive letter.
bool takeRemoteDrive(PathSwitches& switches, const char* token, const char* drive) {
    if (std::strlen(token) != 5)
        return false;
    drivePattern[0] = drive[0];
    return takeRemotePath(switches, token, drivePattern);
}

bool takeLogFile(PathSwitches&, const char*, const char* path) {
    std::printf("use log '%s' \n", path);
    std::fflush(stdout);
    setLogFilePath(path);
    return true;
}

// "-cp=" must stand before "-cp", and "-rcp=" before "-rcp": a bare "-cp=" is four characters long
// and would otherwise pass as a drive named "=".
bool takePathSwitch(const char* token) {
    // In the order they are tested; letter case counts.
    static constexpr eSwitch<PathSwitches, bool> SWITCHES[] = {
        {"-cp=", eSwitchMatch::BEGINS, takeLocalPath},   {"-cp", eSwitchMatch::BEGINS, takeLocalDrive},
        {"-rcp=", eSwitchMatch::BEGINS, takeRemotePath}, {"-rcp", eSwitchMatch::BEGINS, takeRemoteDrive},
        {"-l=", eSwitchMatch::BEGINS, takeLogFile},
    };
    PathSwitches switches;
    return dispatchSwitch(SWITCHES, switches, token, eSwitchCase::EXACT, false);
}

} // namespace

// With pathSwitches false, switches such as "-cp=" stay in the list as plain entries; the last
// pass of buildArgv takes them out.
void collectConfigToken(int& count, char* token, bool copy, bool pathSwitches) {
    if (pathSwitches && takePathSwitch(token))
        return;
    if (token[0] == '@') {
        parseConfigFile(count, token + 1, pathSwitches);
        return;
    }
    if (strEndsWithNoCase(token, ".erf")) {
        parseConfigFile(count, token, pathSwitches);
        return;
    }
    char* entry = token;
    if (copy) {
        int n = int(std::strlen(token));
        // The total stays below OPTS_SIZE: with 2040 bytes used, a token of 6 characters fits
        // (2047 with its terminator) and one of 7 does not.
        if (optsUsed + n + 1 >= OPTS_SIZE)
            eErrorf("%s: no room for '%s' in the option text.\n%s: buffer overrun (\"opts\"). incease "
                    "OPTS_SIZE(%i)",
                    tokenOrigin().c_str(), token, sourceFileName(), OPTS_SIZE);
        entry = opts + optsUsed;
        std::memcpy(entry, token, std::size_t(n) + 1);
        optsUsed += n + 1;
    }
    // The array has one slot more than MAX_PTRS, kept for the null that ends the list.
    if (count >= MAX_PTRS)
        eErrorf("%s: no room for '%s' in the argument list.\n%s: buffer overrun (\"ptrsOut\"). incease "
                "MAX_PTRS(%i)",
                tokenOrigin().c_str(), token, sourceFileName(), MAX_PTRS);
    ptrsOut[count++] = entry;
}

void scanConfigText(int& count, const char* path, char* text, bool pathSwitches) {
    int line = 1;
    char* p = text;
    while (*p) {
        char c = *p;
        if (isSpace(c)) {
            if (c == '\n')
                ++line;
            ++p;
        } else if (c == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                ++p;
        } else if (c == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n')
                    ++line;
                ++p;
            }
            if (!*p)
                eErrorf("%s(%i): open comment '/*'.", path, line);
            p += 2;
        } else if (std::strncmp(p, "#include", 8) == 0) {
            char* directive = p;
            p += 8;
            while (isSpace(*p)) {
                if (*p == '\n')
                    ++line;
                ++p;
            }
            char* close = *p == '"' ? std::strchr(p + 1, '"') : nullptr;
            if (!close)
                eErrorf("Bad #include \"xxx\" format: ('%s').", directive);
            std::string name(p + 1, close);
            parseConfigFile(count, name.c_str(), pathSwitches);
            p = close + 1;
        } else {
            char* token = p;
            while (*p && !isSpace(*p))
                ++p;
            // The last token may end at the text's own zero, which must not be stepped over, or
            // the outer loop would run past the buffer.
            if (*p) {
                if (*p == '\n')
                    ++line;
                *p++ = 0;
            }
            tokenFile = path;
            tokenLine = line;
            collectConfigToken(count, token, true, pathSwitches);
        }
    }
}

void parseConfigFile(int& count, const char* path, bool pathSwitches) {
    // A path under the local common path is cut to its relative part: with "c:/game/", the path
    // "c:/game/sub/a.erf" becomes "sub/a.erf". Any other path is loaded under the name given.
    std::string local = normalizePath(getLocalCommonPath(), PATH_KEEP).c_str();
    std::string canonical = normalizePath(path, PATH_KEEP).c_str();
    std::string name = path;
    if (strStartsWithNoCase(canonical.c_str(), local.c_str()))
        name = canonical.substr(local.size());

    std::string key = normalizePath(name.c_str(), PATH_LOWER).c_str();
    // Only files still being read are compared, so a file may be included twice in a row, but
    // a.ini including b.ini including a.ini is refused.
    for (const std::string& open : openFiles) {
        if (open == key) {
            std::string chain;
            for (const std::string& file : openFiles)
                chain += file + " -> ";
            eErrorf("%s: #include cycle (%s%s).", path, chain.c_str(), key.c_str());
        }
    }

    int size = 0;
    // The one extra byte is the zero on which the scanner stops; it lies outside size, so the
    // search below does not find it.
    std::uint8_t* text = loadFile(name.c_str(), &size, 1);
    // The scanner stops at a zero byte: one inside the file would silently cut it short.
    if (const void* zero = std::memchr(text, 0, std::size_t(size))) {
        int line =
            1 + int(std::count(reinterpret_cast<const char*>(text), static_cast<const char*>(zero), '\n'));
        eFS::freeBuffer(text);
        eErrorf("%s(%i): zero byte in the text (the file is not a text file).", name.c_str(), line);
    }
    // Added only after loading, so a missing file throws with openFiles unchanged.
    openFiles.push_back(key);
    try {
        scanConfigText(count, name.c_str(), reinterpret_cast<char*>(text), pathSwitches);
    } catch (...) {
        // An exception from a nested file passes through here at each level, and each level drops
        // its own name and text.
        openFiles.pop_back();
        eFS::freeBuffer(text);
        throw;
    }
    openFiles.pop_back();
    eFS::freeBuffer(text);
}

void expandCommandLine(int& argc, char**& argv) {
    int count = 0;
    if (argc > 0)
        ptrsOut[count++] = argv[0];
    for (int i = 1; i < argc; ++i) {
        // An earlier response file leaves tokenFile pointing at a name that no longer exists, so
        // it is cleared before each token.
        tokenFile = nullptr;
        collectConfigToken(count, argv[i], true, false);
    }
    std::memcpy(commandLine, ptrsOut, sizeof(char*) * std::size_t(count));
    commandLine[count] = nullptr;
    commandLineCount = count;
    argc = count;
    argv = commandLine;
}

namespace {

void reportMissingMediaFolder(const char* configName) {
    std::string media = getRemoteCommonPath().c_str();
    std::error_code unused;
    std::printf(std::filesystem::is_directory(media, unused)
                    ? "The media folder '%s' has no \"%s\".\n"
                    : "The media folder '%s' does not exist (no \"%s\").\n",
                media.c_str(), configName);
    std::fflush(stdout);
}

} // namespace

void buildArgv(int& argc, char**& argv, const char* configName) {
    optsUsed = 0;
    openFiles.clear();
    expandCommandLine(argc, argv);

    bool skipConfig = false;
    for (int i = 1; i < commandLineCount; ++i) {
        if (std::strcmp(commandLine[i], "-nopcf") == 0) {
            commandLine[i] = fluffy;
            skipConfig = true;
        }
        // "-loadtest" reaches a hook that does nothing here, and stays in the list.
    }

    const char* name = configName ? configName : DEFAULT_CONFIG_NAME;
    int count = 0;
    if (commandLineCount > 0)
        ptrsOut[count++] = commandLine[0];
    if (!skipConfig) {
        try {
            parseConfigFile(count, name, true);
        } catch (const eFileNotFoundException& missing) {
            // Without its configuration the program has no media: say where it looked.
            if (missing.getName() == eString(name))
                reportMissingMediaFolder(name);
            // Passed on whichever file was missing; the report above is only for the configuration
            // file itself, not for one it includes.
            throw;
        }
    }
    // Path switches on the command line are applied only now, after the configuration file has
    // been read, so they cannot change where it is looked for. Nothing is copied, as the first
    // pass has already put the text in opts.
    for (int i = 1; i < commandLineCount; ++i) {
        tokenFile = nullptr;
        collectConfigToken(count, commandLine[i], false, true);
    }
    ptrsOut[count] = nullptr;
    argc = count;
    argv = ptrsOut;
}
