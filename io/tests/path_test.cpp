/*
 * Checks the functions that take apart, clean up and join path names. They are tested on text
 * alone, mostly with tables that pair an input with its expected result, and no files are needed.
 * normalizePath and the split functions give backslashes, while resolveDataPath gives forward
 * slashes. The common paths differ from the rest in that they are set by one call and read back by
 * another.
 */
#include "io/file_system.h"
#include "io/folders.h"
#include "io/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NormalizeCase {
    const char* path;
    int mode;
    const char* expected;
};

TEST(Path, NormalizePathGivesTheCanonicalForm) {
    // In the first path the outer spaces go, the doubled separator becomes one and b\.. cancels
    // out, but the leading dot stays. A question mark ends the processing: what follows keeps its
    // case and slashes, so a/B?X/y in upper case gives A\B?X/y. A .. with nothing before it is
    // kept.
    const NormalizeCase cases[] = {
        {"  ./a//b\\..\\Tex.TGA ", PATH_LOWER, ".\\a\\tex.tga"},
        {"  ./a//b\\..\\Tex.TGA ", PATH_KEEP, ".\\a\\Tex.TGA"},
        {"  ./a//b\\..\\Tex.TGA ", PATH_UPPER, ".\\A\\TEX.TGA"},
        {"?actor x", PATH_LOWER, "?actor x"},
        {"?Actor X", PATH_UPPER, "?Actor X"},
        {"a/b?x/y", PATH_LOWER, "a\\b?x/y"},
        {"a/B?X/y", PATH_UPPER, "A\\B?X/y"},
        {"a\\b\\..\\c", PATH_KEEP, "a\\c"},
        {"..\\a", PATH_KEEP, "..\\a"},
        {"a\\.\\b", PATH_KEEP, "a\\.\\b"},
        {"x..y", PATH_KEEP, "y"},
        {"a/", PATH_KEEP, "a\\"},
        {"//a///b", PATH_KEEP, "a\\b"},
        {"a/b/c/../../d", PATH_KEEP, "a\\d"},
        {"", PATH_KEEP, ""},
        {"   ", PATH_KEEP, ""},
    };
    for (const NormalizeCase& c : cases)
        EXPECT_STREQ(normalizePath(c.path, c.mode).c_str(), c.expected)
            << "'" << c.path << "' mode " << c.mode;
}

TEST(Path, NormalizePathKeepsSegmentsOfAnyLength) {
    // 5000 characters are more than a usual path buffer holds, so a fixed limit on a segment would
    // show here.
    std::string longName(5000, 'x');
    EXPECT_EQ(std::string(normalizePath(("dir/" + longName).c_str(), PATH_KEEP).c_str()), "dir\\" + longName);
}

TEST(Path, SplitRootPathFindsTheDevelopmentRoot) {
    // The root folder must be followed by a separator: c:/game has none and is not found, and
    // neither is a game folder on drive d. The root keeps the case it was given and ends in a
    // backslash.
    struct Case {
        const char* path;
        bool found;
        const char* root;
        const char* rest;
    } cases[] = {
        {"c:/Game/levels/x.ar", true, "c:\\Game\\", "levels\\x.ar"},
        {"C:\\games\\y\\z.ar", true, "C:\\games\\", "y\\z.ar"},
        {"d:/game/x", false, "", ""},
        {"c:/game", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both start with old text because a path that does not match must leave them empty, not
        // unchanged.
        eString root("old"), rest("old");
        EXPECT_EQ(splitRootPath(c.path, root, rest), c.found) << c.path;
        EXPECT_STREQ(root.c_str(), c.root) << c.path;
        EXPECT_STREQ(rest.c_str(), c.rest) << c.path;
    }
}

TEST(Path, SplitPathGivesTheNameAfterTheLastSeparator) {
    eString normalised, name;
    // The name is cut from the normalised path, so it is in lower case too.
    splitPath("Levels/Town/../Farm/Map.AR", normalised, name, PATH_LOWER);
    EXPECT_STREQ(normalised.c_str(), "levels\\farm\\map.ar");
    EXPECT_STREQ(name.c_str(), "map.ar");
    splitPath("plain", normalised, name, PATH_KEEP);
    EXPECT_STREQ(name.c_str(), "plain");
}

TEST(Path, ReplaceExtensionUsesTheLastDotAnywhere) {
    EXPECT_STREQ(replaceExtension("tex.tga", "dds").c_str(), "tex.dds");
    EXPECT_STREQ(replaceExtension("tex", "dds").c_str(), "tex.dds");
    EXPECT_STREQ(replaceExtension("dir.old/tex", "dds").c_str(), "dir.dds");
}

TEST(Path, ResolveDataPathFindsDataBesideTheScript) {
    // The script's file name is dropped, then a last folder called scripts or _scripts. Each
    // leading ../ takes off one more folder before the sub folder is put in: levels/farm with
    // ../common/neigh.wav becomes levels, then levels/_sound/common/neigh.wav. An absolute name is
    // returned as it is, and an empty one gives the folder without a trailing separator.
    struct Case {
        const char* script;
        const char* relative;
        const char* sub;
        const char* expected;
    } cases[] = {
        {"levels\\farm\\_scripts\\horse.def", "neigh.wav", "_sound", "levels/farm/_sound/neigh.wav"},
        {"levels/farm/scripts/horse.def", "neigh.wav", "", "levels/farm/neigh.wav"},
        {"levels/farm/horse.def", "../common/neigh.wav", "_sound", "levels/_sound/common/neigh.wav"},
        {"levels/farm/_scripts/horse.def", "/abs/x.wav", "_sound", "/abs/x.wav"},
        {"horse.def", "x.wav", "", "/x.wav"},
        {"levels/farm/_scripts/horse.def", "", "_sound", "levels/farm/_sound"},
        {"a/b/c/d.def", "../../x", "", "a/x"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(resolveDataPath(c.script, c.relative, c.sub).c_str(), c.expected)
            << c.script << " " << c.relative;
}

TEST(Path, CommonPathsGetATrailingSeparator) {
    setLocalCommonPath("");
    EXPECT_STREQ(getLocalCommonPath().c_str(), "");
    setLocalCommonPath("c:\\dir");
    // A slash is added when there is no separator at the end, and a backslash already there counts
    // as one. An empty path stays empty, as a lone slash would mean the root folder.
    EXPECT_STREQ(getLocalCommonPath().c_str(), "c:\\dir/");
    setRemoteCommonPath("media\\");
    EXPECT_STREQ(getRemoteCommonPath().c_str(), "media\\");
}

TEST(Path, FolderOfPathKeepsTheLastSeparator) {
    EXPECT_STREQ(folderOfPath("D:\\Games\\x\\game.exe").c_str(), "D:\\Games\\x\\");
    EXPECT_STREQ(folderOfPath("/opt/quill/bin/quill").c_str(), "/opt/quill/bin/");
    EXPECT_STREQ(folderOfPath("game").c_str(), "g");
    EXPECT_STREQ(folderOfPath("/game").c_str(), "/");
}

} // namespace
