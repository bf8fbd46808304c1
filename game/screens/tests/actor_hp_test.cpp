// The energy bar over an actor: its meshes and where the billboard goes, the clamped value, the
// fade with distance, and pictures left empty.
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/screens/actor_hp.h"
#include "game/screens/tests/screen_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/media_folder_test.h"
#include "ui/ui_mesh_mod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One opaque white pixel.
std::vector<std::uint8_t> tinyTarga() {
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
}

// Puts one actor, "rider", into a scene and hangs the energy bar on it as a gadget. SetUp does not
// begin the bar, so a test can set offsets or picture names first and then call start().
class ActorHP : public MediaFolderTest {
protected:
    void SetUp() override {
        registerScreenClassTable();
        // Both pictures must be in the media folder before start() builds the meshes. Tests that
        // name them use the path below menu/UserInterface, with a backslash.
        put("menu/UserInterface/AuraEnergy/pasek-aura.tga", tinyTarga());
        put("menu/UserInterface/AuraEnergy/powerbarramka.tga", tinyTarga());
        scene = new eScene();
        eScene::setCurrent(scene.get());
        script = new Script(eString("rider"));
        // The script hands out the gadget's slot number. It is kept so that a test can put a fresh
        // bar into the same place.
        slot = script->declareGadget(script.get(), eString("energy"), &eActorHP::typeInfo);
        owner = new Actor;
        owner->setName(eString("rider"));
        owner->setScript(script.get());
        scene->attachChild(owner.get());
        bar = new eActorHP;
        owner->setGadget(slot, bar.get());
    }
    void TearDown() override {
        bar = nullptr;
        owner = nullptr;
        script = nullptr;
        // The current scene is cleared before the fixture gives up its own reference, so the
        // global does not outlast it.
        eScene::setCurrent(nullptr);
        scene = nullptr;
    }
    void start() {
        bar->begin(owner.get(), script.get());
        bar->restart();
    }

    eRef<eScene> scene;
    eRef<Script> script;
    eRef<Actor> owner;
    eRef<eActorHP> bar;
    int slot = -1;
};

// Checks the chain from owner to billboard to facing node, with frame and bar side by side under
// the facing node. Hiding and showing is checked on the billboard, the top of that chain.
TEST_F(ActorHP, HangsFrameAndBarOnABillboardUnderTheOwner) {
    start();
    ASSERT_TRUE(bar->billboard());
    EXPECT_STREQ(bar->billboard()->getName().c_str(), "eActorHP billboard - rider");
    EXPECT_EQ(bar->attachNode(), owner.get()) << "no bone: the owner itself";
    EXPECT_EQ(bar->billboard()->getParent(), owner.get());
    ASSERT_TRUE(bar->frameNode() && bar->barNode());
    EXPECT_STREQ(bar->frameNode()->getName().c_str(), "frame mesh");
    EXPECT_STREQ(bar->barNode()->getName().c_str(), "bar mesh");
    ASSERT_TRUE(bar->facing());
    EXPECT_EQ(bar->facing()->getParent(), bar->billboard());
    EXPECT_EQ(bar->frameNode()->getParent(), bar->facing());
    EXPECT_EQ(bar->barNode()->getParent(), bar->facing());
    EXPECT_TRUE(bar->frameModifier()->isFrozen()) << "the frame never follows the value";
    EXPECT_FALSE(bar->barModifier()->isFrozen());

    bar->hide();
    EXPECT_FALSE(bar->billboard()->isEnabled());
    bar->show();
    EXPECT_TRUE(bar->billboard()->isEnabled());
}

// The screen-aligned billboard shows its x-z plane (z up) to the camera: a quad left in the
// modifier's x-y plane would be seen edge-on, a line.
TEST_F(ActorHP, FrameAndBarStandInTheBillboardsScreenPlaneAtTheOffset) {
    bar->offsetX = 10.0f;
    bar->offsetY = 5.0f;
    start();
    for (eTriMesh* mesh : {bar->frameNode(), bar->barNode()}) {
        SCOPED_TRACE(mesh->getName().c_str());
        // Minimum 1 and maximum -1 make an inverted, empty box, so it grows from the mesh's points
        // alone. A box starting at the origin would drag 0 into the result and spoil the y and z
        // minimums below.
        eBox3 local(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
        mesh->getGeoSet()->computeBox(local);
        ASSERT_FALSE(local.isEmpty());
        const eQuat turn = bar->facing()->getLocalSRP().rotation;
        eBox3 shown(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
        // The three bits of corner choose maximum or minimum per axis: 5 is binary 101, so maximum
        // x, minimum y, maximum z. All eight corners are turned because a rotation can swap which
        // one is the extreme.
        for (int corner = 0; corner < 8; ++corner)
            shown.extend(turn.rotate(ePoint3(corner & 1 ? local.maximum.x : local.minimum.x,
                                             corner & 2 ? local.maximum.y : local.minimum.y,
                                             corner & 4 ? local.maximum.z : local.minimum.z)));
        // With offsetX 10 the quad runs from -54 to 74 across. Turned upright it has no thickness
        // in y, so both y limits equal offsetY, 5. Its height runs from 172 to 188 around 180, a
        // value this test does not set.
        EXPECT_NEAR(shown.minimum.x, 10.0f - 64.0f, 1e-3f);
        EXPECT_NEAR(shown.maximum.x, 10.0f + 64.0f, 1e-3f);
        EXPECT_NEAR(shown.minimum.y, 5.0f, 1e-3f) << "flat, at the offset's depth";
        EXPECT_NEAR(shown.maximum.y, 5.0f, 1e-3f);
        EXPECT_NEAR(shown.minimum.z, 180.0f - 8.0f, 1e-3f) << "upright, the offset above the owner";
        EXPECT_NEAR(shown.maximum.z, 180.0f + 8.0f, 1e-3f);
    }
}

TEST_F(ActorHP, ValueIsClampedToPercent) {
    start();
    // Covers a value below the range, one above it, one inside it and both ends. The results are
    // compared exactly, since clamping returns either a limit or the input unchanged.
    const struct {
        float given;
        float shown;
    } cases[] = {{-5.0f, 0.0f}, {250.0f, 100.0f}, {42.5f, 42.5f}, {0.0f, 0.0f}, {100.0f, 100.0f}};
    for (const auto& c : cases) {
        bar->setValue(c.given);
        EXPECT_EQ(bar->barModifier()->percentage(), c.shown) << c.given;
        EXPECT_TRUE(bar->barModifier()->isDirty());
    }
}

// Uses the gadget's own near and far distances, and needs no start(). Below 1000 the bar is
// opaque; from there alpha is 1 - d / 3000, so it drops at once from 1 to about 0.667, reaches 1/3
// at 2000 and is 0 from 3000 on.
TEST_F(ActorHP, FadesBetweenNearAndFar) {
    const struct {
        float d;
        float alpha;
    } cases[] = {{0.0f, 1.0f},
                 {999.9f, 1.0f},
                 {1000.0f, 1.0f - 1000.0f / 3000.0f},
                 {2000.0f, 1.0f / 3.0f},
                 {2999.0f, 1.0f / 3000.0f},
                 {3000.0f, 0.0f},
                 {50000.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(bar->alphaAt(c.d), c.alpha, 1e-5f) << c.d;

    bar->fovFar = 0.0f;
    bar->fovNear = -1.0f;
    EXPECT_EQ(bar->alphaAt(0.0f), 0.0f) << "at or past a zero far distance nothing shows";
    // The distance -50 lies between near -100 and far -10, where the fade formula would give 1 - 5
    // = -4. The expected 1 shows that the formula is not used for a negative far distance.
    bar->fovFar = -10.0f;
    bar->fovNear = -100.0f;
    EXPECT_EQ(bar->alphaAt(-50.0f), 1.0f) << "a negative far distance never divides";
}

TEST_F(ActorHP, EmptyPicturesLeaveTheirMeshOut) {
    struct Case {
        const char* barFile;
        const char* frameFile;
        bool bar;
        bool frame;
        // The billboard joins the scene only when the bar has a picture: a frame alone is still
        // built, but its billboard is not attached to the owner.
        bool billboardInScene;
    } cases[] = {
        {"", "AuraEnergy\\powerbarramka.tga", false, true, false},
        {"AuraEnergy\\pasek-aura.tga", "", true, false, true},
        {"", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.barFile) + " | " + c.frameFile);
        // Each case gets a new gadget in the same slot, so no meshes are left over from the
        // previous one. The file names are set before start(), which builds from them.
        bar = new eActorHP;
        owner->setGadget(slot, bar.get());
        bar->filenameBar = eString(c.barFile);
        bar->filenameFrame = eString(c.frameFile);
        start();
        EXPECT_EQ(bar->barNode() != nullptr, c.bar);
        EXPECT_EQ(bar->frameNode() != nullptr, c.frame);
        // True only if a billboard exists and hangs under the owner, so a missing billboard and an
        // unattached one both count as not in the scene.
        EXPECT_EQ(bar->billboard() && bar->billboard()->getParent() == owner.get(), c.billboardInScene);
        // None of these may touch a missing mesh.
        bar->setValue(50.0f);
        bar->hide();
        bar->show();
        bar->update(nullptr);
    }
}

} // namespace
