// The full-screen mesh effect gadget: its model placed in the orthographic space and prepared, the
// picture it leaves in the material, its errors, and its registration as the current effect.
#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "ui/fs_mesh_fx.h"
#include "ui/ortho_2d.h"
#include "ui/tests/ui_test_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Each test puts a model into the resource cache with putModel, makes a gadget of the same name
// and lets it find that model. The cache, the current effect and the current scene are shared by
// the whole process, so TearDown resets all three; otherwise a later test would start with this
// one's leftovers.
class FSMeshFXTest : public ::testing::Test, private QuietFatalReports {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    // The owner's name becomes part of the name of the group the gadget builds, which the first
    // test checks.
    void SetUp() override { owner->setName(eString("hud")); }
    void TearDown() override {
        gleSetCurrentFSMeshFX(nullptr);
        theFactory.clear();
        eScene::setCurrent(nullptr);
    }

    // A model with one mesh under a transform, whose material has the layers asked for; it is
    // what the resource cache answers for the model's name.
    eTriMesh* putModel(const char* name, bool material, int layers, bool mesh = true) {
        eRef<eScene> root(new eScene());
        root->setName(eString("model root"));
        // The transform hangs directly under the root. The first test looks for "frame" as the
        // direct child of the eOrtho2D, which shows that the model's root is left out of the
        // gadget's tree.
        auto* frame = new eTransform(eString("frame"), root);
        eTriMesh* made = nullptr;
        if (mesh) {
            // Stays null when no material is asked for, so the mesh is made without one. A
            // material with zero layers is a separate case, with an error message of its own.
            eRef<eMaterial> look;
            if (material) {
                look = new eMaterial();
                for (int i = 0; i < layers; ++i) {
                    auto* bitmap = new eBitmap(4, 4, eBitmap::RGBA8);
                    // 4 x 4 pixels of 4 bytes are 64 bytes. They are filled with a non-zero value
                    // so that a picture of zeros found later cannot be these pixels left in place.
                    std::fill(bitmap->getPixels(), bitmap->getPixels() + 64, std::uint8_t(0xCD));
                    look->layers.push(eRef<eTexture>(new eTexture(bitmap)));
                }
            }
            made = new eTriMesh(eString("quad"), frame, look, 0, 0, 0, 480, 272, 1);
        }
        // The name goes through getBuildOutputName and is stored together with the loading
        // function. Both have to match what the gadget asks for, or the lookup would miss this
        // model.
        theFactory.add(theGlobalSettings.getBuildOutputName(eString(name)), root, loadGroupFromFile);
        // Comes after the model's own eScene has been built, so that begin starts with the
        // fixture's scene as the current one and the first test can check that it is put back.
        eScene::setCurrent(scene);
        // Null when no mesh was asked for. The pointer is a plain one into the model's tree, and
        // the caller owns nothing.
        return made;
    }

    eRef<eFSMeshFX> gadget(const char* name) {
        // Made through the type information rather than with new. The cast is sound because the
        // type information asked is that of eFSMeshFX itself.
        eRef<eFSMeshFX> made(static_cast<eFSMeshFX*>(eFSMeshFX::typeInfo.create()));
        made->name = eString(name);
        return made;
    }

    eRef<eScene> scene{new eScene()};
    eRef<Actor> owner{new Actor()};
};

// Follows one model from the cache into the gadget: first the tree (group, eOrtho2D, frame), then
// what begin changed on the mesh, its material and the first layer's bitmap.
TEST_F(FSMeshFXTest, TheModelGoesIntoAnOrthographicSpaceWithAZeroedPicture) {
    eTriMesh* mesh = putModel("fx\\flash", true, 1);
    eRef<eFSMeshFX> fx = gadget("fx\\flash");
    fx->begin(owner, nullptr);

    eGroup* group = fx->group();
    ASSERT_NE(group, nullptr);
    // Put together from the class name, the owner's name "hud" and the gadget's name "fx\flash",
    // joined by a dot.
    EXPECT_STREQ(group->getName().c_str(), "eFSMeshFX: hud.fx\\flash");
    ASSERT_EQ(group->childCount(), 1);
    auto* ortho = dynamic_cast<eOrtho2D*>(group->child(0));
    ASSERT_NE(ortho, nullptr);
    ASSERT_EQ(ortho->childCount(), 1);
    EXPECT_STREQ(ortho->child(0)->getName().c_str(), "frame");
    EXPECT_EQ(eScene::current(), scene.get()) << "the scene current before begin is current again";

    // The gadget shares the mesh's own material, so the flag and the picture checked below are the
    // ones the mesh draws with.
    EXPECT_EQ(fx->material(), mesh->getMaterial());
    EXPECT_TRUE(fx->material()->flags & 0x1) << "two-sided";
    EXPECT_EQ(mesh->getNoCollideFlags(), eNode::COLLIDES_WITH_NOTHING);
    // Begin has replaced the layer's 4 x 4 bitmap by one of 8 x 8 pixels with 4 bytes each, which
    // gives the 256 bytes expected below.
    const eBitmap* picture = fx->material()->layers[0]->bitmap;
    EXPECT_EQ(picture->getWidth(), 8);
    EXPECT_EQ(picture->getHeight(), 8);
    EXPECT_EQ(picture->getFormat(), eBitmap::RGBX8);
    // This has to stop the test on failure, because the next check reads 256 bytes and would run
    // past the end of a smaller picture.
    ASSERT_EQ(picture->getDataSize(), 256);
    EXPECT_TRUE(
        std::all_of(picture->getPixels(), picture->getPixels() + 256, [](std::uint8_t b) { return b == 0; }));
    fx->end(owner, nullptr);
}

TEST_F(FSMeshFXTest, AModelWithoutMeshMaterialOrTextureIsTheGadgetsError) {
    struct Case {
        const char* what;
        bool mesh, material;
        int layers;
        const char* message;
    } cases[] = {
        {"no mesh", false, false, 0, "no eTriMesh found."},
        {"no material", true, false, 0, "eTriMesh found, but has no material."},
        {"no layers", true, true, 0, "no textures in material."},
    };
    // The three cases fail at successive steps of the same search: mesh, then its material, then
    // the material's layers.
    for (const Case& c : cases) {
        putModel("fx\\broken", c.material, c.layers, c.mesh);
        eRef<eFSMeshFX> fx = gadget("fx\\broken");
        std::string message;
        // The report's own print is not part of what is checked.
        stdoutOf([&] { stderrOf([&] { message = fatalMessage([&] { fx->begin(owner, nullptr); }); }); });
        // Searching backwards from position 0 can match only at the very start, so the message has
        // to begin with the case's text. The gadget's class may follow anywhere after it.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find("gadget: eFSMeshFX"), std::string::npos) << message;
        // Every round uses the same model name, so the broken model of this round must leave the
        // cache before the next is added.
        theFactory.clear();
    }
}

// Neither gadget has had begin called, so this covers the registration alone: which effect is
// current after each message or call.
TEST_F(FSMeshFXTest, ShownEffectsBecomeCurrentAndEndOrRestartReleaseThem) {
    putModel("fx\\a", true, 1);
    eRef<eFSMeshFX> first = gadget("fx\\a");
    eRef<eFSMeshFX> second = gadget("fx\\a");
    auto send = [](eFSMeshFX* fx, const char* name) {
        // Goes through the handler of the object's own type, as a message sent by name does. The
        // result 1 expected below means that the message was handled.
        eMsg msg(name);
        return fx->getTypeInfo()->handler()(fx, &msg);
    };
    // Nothing is current yet, so registering the first effect prints no warning.
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(send(first, "showEffect"), 1); }), "");
    EXPECT_EQ(gleGetCurrentFSMeshFX(), first.get());
    // The first effect is still current here. The warning does not refuse the change: the second
    // effect takes its place all the same.
    std::string warning = stdoutOf([&] { send(second, "showEffect"); });
    EXPECT_EQ(warning, "Warning: gleSetCurrentFSMeshFX function call with new mesh, when CurrentFSMeshFX was "
                       "not released\n");
    EXPECT_EQ(gleGetCurrentFSMeshFX(), second.get());
    EXPECT_EQ(send(second, "hideEffect"), 1);
    EXPECT_EQ(gleGetCurrentFSMeshFX(), nullptr);

    // An effect may also stop without a hideEffect message. Restart and end must each release it,
    // so it is shown again before each of them.
    send(first, "showEffect");
    first->restart();
    EXPECT_EQ(gleGetCurrentFSMeshFX(), nullptr);
    send(first, "showEffect");
    first->end(owner, nullptr);
    EXPECT_EQ(gleGetCurrentFSMeshFX(), nullptr);
}

} // namespace
