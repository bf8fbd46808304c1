// Reference pictures of the drawn test level as the media build makes it (its archive written by
// the archiver from the level's description), drawn by the two-pass view draw.
#include "engine/app/render_link.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/render_test_support.h"
#include "engine/scene/anim_billboard.h"
#include "engine/scene/observer.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/scene/tri_mesh.h"
#include "engine/scene/xref.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* LEVEL_ARCHIVE = QUILL_BUILT_MEDIA "/levels/draw01/_build/_output.ar";

// A picture's name, where the observer stands and what it looks at, and whether fog draws.
struct View {
    const char* reference;
    ePoint3 eye;
    ePoint3 target;
    bool fog;
};

// What the level's preparation gives the meshes here: the water effect for the water, the buffers
// and the default effect for all.
void prepareMeshes(eGroup* group) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (child->isKindOf(&eTriMesh::typeInfo)) {
            auto* mesh = static_cast<eTriMesh*>(child);
            if (mesh->getName() == "water")
                mesh->effect = DXRDR->getWaterEffect();
            mesh->prepareForDrawing();
        } else if (child->isKindOf(&eGroup::typeInfo)) {
            prepareMeshes(static_cast<eGroup*>(child));
        }
    }
}

class TestLevelPictures : public RenderFixture {
protected:
    void SetUp() override {
        if (!ClassTable::isRegistered()) {
            bindSceneArchiveClasses();
            ClassTable::registerAll();
        }
        clearDebugKeyCounts();
        startRenderer(160, 120, false);
        installDXRenderer();
        installArchiveFileAccess();
        eObject* loaded = loadObjectFromArchive(LEVEL_ARCHIVE, 139, 177);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->isKindOf(&eScene::typeInfo));
        scene = static_cast<eScene*>(loaded);
        prepareMeshes(scene);
    }
    void TearDown() override {
        scene = nullptr;
        drawSwitches |= DRAW_SWITCH_FOG;
        setRenderLink(nullptr);
        stopRenderer();
    }

    Picture draw(const View& view) {
        eRef<eObserver> observer(new eObserver(eString("eye")));
        observer->setFov(60.0f);
        observer->setNearFar(32.0f, 6000.0f);
        observer->setPosition(view.eye);
        ePoint3 direction(view.target.x - view.eye.x, view.target.y - view.eye.y, view.target.z - view.eye.z);
        direction.normalize();
        observer->setViewDir(direction);
        if (view.fog)
            drawSwitches |= DRAW_SWITCH_FOG;
        else
            drawSwitches &= ~DRAW_SWITCH_FOG;
        beginFrame(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2]);
        drawSceneView(scene, context, observer);
        DXRDR->presentFrame();
        return readPicture();
    }

    eRef<eScene> scene;
};

const View FRONT{"level_front", ePoint3(0, -700, 350), ePoint3(0, 400, 0), false};

TEST_F(TestLevelPictures, FromTwoObserversWithFogAndWater) {
    const View views[] = {
        FRONT,
        {"level_side", ePoint3(-1100, 200, 500), ePoint3(0, 450, 50), false},
        {"level_fog", ePoint3(0, -700, 350), ePoint3(0, 400, 0), true},
        {"level_water", ePoint3(350, -150, 400), ePoint3(350, 350, 0), false},
    };
    for (const View& view : views)
        EXPECT_TRUE(matchesReference(view.reference, draw(view))) << view.reference;
}

TEST_F(TestLevelPictures, AfterAForcedDeviceLossTheViewIsTheSame) {
    Picture before = draw(FRONT);
    ASSERT_TRUE(loseAndRecoverDevice());
    Picture after = draw(FRONT);
    EXPECT_TRUE(before.rgba == after.rgba);
    EXPECT_TRUE(matchesReference(FRONT.reference, after));
}

// Behind the first views: the shared lamp scene placed three times (each drawn by the xref manager
// after the view) and the flip-book flames, blended back to front.
TEST_F(TestLevelPictures, SharedScenesAndFlipBookBillboards) {
    ScopedCommonPaths media(QUILL_BUILT_MEDIA, QUILL_BUILT_MEDIA);
    eXRefManager* manager = eXRefManager::global();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->targetCount(), 1);
    prepareMeshes(manager->target(0)->getRoot());
    prepareXRefs();
    beginScene(scene);
    prepareAnimBillboardTargets();
    ASSERT_EQ(animBillboardTargets(1).size(), 1u);
    EXPECT_EQ(animBillboardTargets(1)[0]->ifl.materials.count(), 5);
    EXPECT_TRUE(matchesReference(
        "level_xrefs", draw({"level_xrefs", ePoint3(0, -2300, 300), ePoint3(0, -1500, 100), false})));
    endScene(scene);
    clearAnimBillboardTargets();
}

} // namespace
