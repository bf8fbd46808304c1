#include "engine/build/asset_folder.h"

#include <gtest/gtest.h>

#include <string>

TEST(AssetFolder, IsTheAssetRootsSubFolderThatHoldsTheSource) {
    struct Case {
        const char* source;
        const char* folder;
    } cases[] = {
        {"levels\\test01\\test01.max", "levels\\test01"},
        {"Levels\\Test01\\max\\scenes\\test01.MAX", "Levels\\Test01"},
        {"characters\\zub\\rider.max", "characters\\zub"},
        {"work\\fx\\spark\\spark.max", "work\\fx\\spark"},
        // A root's name inside a longer folder name is no root.
        {"myfx\\spark\\spark.max", "myfx\\spark"},
        // A file right under a root belongs to no asset: its folder.
        {"objects\\crate.max", "objects"},
        {"scratch\\crate.max", "scratch"},
        {"crate.max", "crate"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(assetFolderOf(c.source).c_str(), c.folder) << c.source;
}
