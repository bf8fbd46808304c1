/*
 * Saves the bitmaps used by the materials of a small tree and checks the names of the files that
 * appear in the output folder. The mesh helper hangs a box with its own material under a group,
 * and files lists what was written. Bitmaps are shared between meshes on purpose, since each must
 * be written once however often the walk meets it. The last test plugs in a state link to reach
 * bitmaps outside the tree.
 */
#include "engine/build/texture_dumper.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "io/host_path.h"
#include "io/image_file.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class TextureDumper : public MediaFolderTest {
protected:
    // A null name leaves the bitmap unnamed, which leads to a numbered noname file.
    static eRef<eBitmap> board(const char* name) {
        eRef<eBitmap> bitmap(new eCheckerboard(8, 8, 2, 2, eBitmap::RGBA8, 0xFFFFFFFFu, 0xFF000000u));
        if (name)
            bitmap->setName(eString(name));
        return bitmap;
    }
    // A mesh under parent drawn with the bitmaps, one layer each, and a normal map when given.
    static void mesh(eGroup* parent, std::initializer_list<eBitmap*> bitmaps, eBitmap* normal = nullptr) {
        eRef<eMaterial> material(new eMaterial());
        for (eBitmap* bitmap : bitmaps)
            material->layers.push(eRef<eTexture>(new eTexture(bitmap)));
        if (normal)
            material->normalMap = new eTexture(normal);
        // The parent group holds the new box, which is why the pointer is not kept.
        new egeo::Box(eString("box"), parent, material.get(), eBox3(ePoint3(0, 0, 0), ePoint3(1, 1, 1)));
    }
    // The listing is recursive and relative to the folder, so a file in a subfolder would show up
    // with its path. The iterator throws if the folder does not exist, so a save that failed to
    // create it fails the test as well.
    std::set<std::string> files() const {
        std::set<std::string> names;
        fs::path folder = hostPath("c:/tmp/tex");
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

    eRef<eGroup> root{new eGroup(eString("root"))};
};

TEST_F(TextureDumper, EachBitmapIsWrittenOnceUnderAFlatNameIntoAFolderMadeForIt) {
    eRef<eBitmap> shared = board("levels\\test01\\grass.tga");
    // Each dot, slash, backslash and colon becomes an underscore: six for the two upward steps,
    // then c, then two more before escape. The result is a plain name that cannot leave the
    // folder.
    eRef<eBitmap> escaping = board("..\\..\\c:/escape");
    eRef<eBitmap> first = board(nullptr);
    eRef<eBitmap> second = board(nullptr);
    eRef<eBitmap> normal = board("rock_NM.tga");
    // The DXT1 bitmap is drawn by the last mesh but has no file in the expected set.
    eRef<eBitmap> compressed(new eBitmap(8, 8, eBitmap::DXT1));
    for (int i = 0; i < 10; ++i)
        mesh(root.get(), {shared.get()});
    mesh(root.get(), {shared.get(), first.get()}, normal.get());
    mesh(root.get(), {escaping.get(), second.get(), compressed.get(), first.get()});

    saveTextures(root.get());

    EXPECT_EQ(files(),
              (std::set<std::string>{"levels_test01_grass_tga_H000.tga", "rock_NM_tga_H000.tga",
                                     "______c__escape_H000.tga", "noname_1_H000.tga", "noname_2_H000.tga"}));
    ImageData read = tgaLoad(hostPath("c:/tmp/tex/noname_1_H000.tga").c_str());
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 8);
}

TEST_F(TextureDumper, NamesCarryTheDeviceHandle) {
    // The handle is padded to three digits, so 7 gives H007, while 1234 is written in full. The
    // index appears only when the name is empty.
    EXPECT_STREQ(textureDumpName(eString("a/b\\c.d"), 0, 7).c_str(), "a_b_c_d_H007");
    EXPECT_STREQ(textureDumpName(eString(), 3, 1234).c_str(), "noname_3_H1234");
}

// Stands for the script runtime: every actor's states hold one subtree outside the tree, which
// the walk hands the action as a gadget would.
class HeldSubtreeLink : public eActorStateLink {
public:
    void walkStates(eNode*, eTraverseAction2& action) override { held->traverse(action); }
    eRef<eGroup> held{new eGroup(eString("held"))};
};

TEST_F(TextureDumper, TheBitmapsThatActorsScriptStatesHoldAreWrittenToo) {
    eRef<eBitmap> shared = board("shared");
    eRef<eBitmap> onlyHeld = board("held");
    mesh(root.get(), {shared.get()});
    root->attachChild(new Actor(), -1);
    HeldSubtreeLink link;
    mesh(link.held.get(), {shared.get(), onlyHeld.get()});

    // The link is a local object behind a global pointer, so it has to be taken out again before
    // the test returns.
    setActorStateLink(&link);
    int written = saveTexturesTo(root.get(), "c:/tmp/tex");
    setActorStateLink(nullptr);

    // The shared bitmap is met in the tree and again in the held subtree but counts once, which
    // with the held one makes two.
    EXPECT_EQ(written, 2);
    EXPECT_EQ(files(), (std::set<std::string>{"shared_H000.tga", "held_H000.tga"}));
}

} // namespace
