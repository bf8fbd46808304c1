// Reference pictures of the drawn test level as the media build makes it (its archive written by
// the archiver from the level's description), drawn by the two-pass view draw.
#include "engine/app/level_steps.h"
#include "engine/app/render_link.h"
#include "engine/material/material.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/render/scene_view_draw.h"
#include "engine/render/tests/drawn_level_fixture.h"
#include "engine/scene/anim_billboard.h"
#include "engine/scene/billboard.h"
#include "engine/scene/multi_transform.h"
#include "engine/scene/node_search.h"
#include "engine/scene/observer.h"
#include "engine/scene/player_views.h"
#include "engine/scene/proxy.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/scene/scene_passes.h"
#include "engine/scene/static_switch.h"
#include "engine/scene/transform.h"
#include "engine/scene/tri_mesh.h"
#include "engine/scene/ws_group.h"
#include "engine/scene/ws_group_build.h"
#include "engine/scene/xref.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "testing/render_fixture.h"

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

// The buffers and the default effect for every mesh of a tree the level steps do not reach.
void prepareMeshes(eGroup* group) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (child->isKindOf(&eTriMesh::typeInfo))
            static_cast<eTriMesh*>(child)->prepareForDrawing();
        else if (child->isKindOf(&eGroup::typeInfo))
            prepareMeshes(static_cast<eGroup*>(child));
    }
}

class TestLevelPictures : public RenderFixture {
protected:
    void SetUp() override {
        registerRenderTestClasses();
        clearDebugKeyCounts();
        startRenderer(160, 120, false);
        installDXRenderer();
        // The program's start-up lighting, under which the level is drawn.
        renderLink().initGLState();
        installArchiveFileAccess();
        eObject* loaded = loadObjectFromArchive(LEVEL_ARCHIVE, 139, 177);
        ASSERT_NE(loaded, nullptr);
        ASSERT_TRUE(loaded->isKindOf(&eScene::typeInfo));
        scene = static_cast<eScene*>(loaded);
        // The geoproxy's content and the degradation list come from the media folder.
        savedRemotePath = getRemoteCommonPath();
        setRemoteCommonPath(QUILL_BUILT_MEDIA);
        runLevelSteps(scene, GEOPROXY_CATEGORY_MASK);
        compileLevelScene(scene);
    }
    void TearDown() override {
        clearAnimBillboardTargets();
        scene = nullptr;
        theFactory.clear();
        setRemoteCommonPath(savedRemotePath.c_str());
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
    eString savedRemotePath;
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

// What the level's steps made of the described level: the surface marked as water is a blended
// second-pass surface with the renderer's water effect and normal map, and the geoproxy holds its
// content with the fade distance of the degradation list.
TEST_F(TestLevelPictures, TheLevelStepsMakeTheWaterAndFillTheGeoproxy) {
    auto* water = static_cast<eTriMesh*>(findNodeByNameAndType(scene, eString("water"), &eTriMesh::typeInfo));
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getEffect(), DXRDR->getWaterEffect());
    EXPECT_EQ(water->getMaterial()->getTranspMode(), eMaterial::TM_BLEND);
    EXPECT_EQ(water->getMaterial()->normalMap.get(), DXRDR->getWaterEffect()->getNormalMap().get());
    EXPECT_EQ(water->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_2);

    auto* rock = static_cast<eProxy*>(findNodeByNameAndType(scene, eString("rock_proxy"), &eProxy::typeInfo));
    ASSERT_NE(rock, nullptr);
    ASSERT_EQ(rock->childCount(), 1);
    EXPECT_EQ(rock->child(0)->getName(), "rock");
    EXPECT_EQ(rock->getDegradeDistance(), 1450.0f);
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
    // The level steps prepared the shared scene and the billboards; the lamp's meshes lie outside
    // the level, so they get their buffers here.
    prepareMeshes(manager->target(0)->getRoot());
    ASSERT_EQ(animBillboardTargets(1).size(), 1u);
    EXPECT_EQ(animBillboardTargets(1)[0]->ifl.materials.count(), 5);
    EXPECT_TRUE(matchesReference(
        "level_xrefs", draw({"level_xrefs", ePoint3(0, -2300, 300), ePoint3(0, -1500, 100), false})));
}

// West of the centre, seen only from here: unlit surfaces that world-space groups gather.
const View WEST{"level_ws_groups", ePoint3(-3000, -1000, 350), ePoint3(-3000, 100, 60), false};

// The level's static unlit meshes gathered into world-space groups, drawn sorted by the groups'
// controllers, look as they did where they stood: from the west area built for them, and from the
// front, with and without fog.
TEST_F(TestLevelPictures, WorldSpaceGroupsDrawAsTheUngroupedLevel) {
    const View views[] = {WEST, FRONT, {"level_fog", ePoint3(0, -700, 350), ePoint3(0, 400, 0), true}};
    std::vector<Picture> ungrouped;
    for (const View& view : views)
        ungrouped.push_back(draw(view));

    std::string built = stdoutOf([&] { createWSGroups(scene); });
    ASSERT_EQ(eScene::current(), scene.get());
    insertWSGroupCtrls();

    EXPECT_NE(built.find("_numWSGroups: 1, _numMeshesReattched: 5"), std::string::npos) << built;
    auto parentOf = [&](const char* name) { return findNode(scene, eString(name))->getParent(); };
    for (const char* grouped : {"west_floor", "west_red", "west_stone", "west_blue", "west_glass"})
        EXPECT_TRUE(parentOf(grouped)->isKindOf(&eWSGroup::typeInfo)) << grouped;
    for (const char* kept : {"west_wall@kept", "west_lit", "west_sign", "ground", "pane"})
        EXPECT_FALSE(parentOf(kept)->isKindOf(&eWSGroup::typeInfo)) << kept;

    for (std::size_t i = 0; i < std::size(views); ++i) {
        Picture grouped = draw(views[i]);
        EXPECT_TRUE(matchesPicture(ungrouped[i], grouped, views[i].reference));
        EXPECT_EQ(registeredWSGroupCount(), 0);
        EXPECT_EQ(wsMeshCount(0) + wsMeshCount(1), 0);
        if (i == 0) {
            EXPECT_TRUE(matchesReference(WEST.reference, grouped));
        }
    }
}

// Beyond the lamps, looking away from the centre: the grass field (one blade drawn for every
// instance, flattened towards the far edge), the static switch with a box per player view, and the
// two kinds of billboard, which face whichever view draws them.
TEST_F(TestLevelPictures, GrassStaticSwitchAndBillboardsBeyondTheLamps) {
    auto* grass = static_cast<eMultiTransform*>(
        findNodeByNameAndType(scene, eString("grass_field"), &eMultiTransform::typeInfo));
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->getInstanceCount(), 2500);
    ASSERT_NE(findNodeByNameAndType(scene, eString("per_player"), &eStaticSwitch::typeInfo), nullptr);
    auto* screen =
        static_cast<eBillboard*>(findNodeByNameAndType(scene, eString("sign_screen"), &eBillboard::typeInfo));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isScreenAligned());
    // Billboards take their world placement from the update.
    scene->update(0.0f, 0.0f);

    const View grassView{"level_grass", ePoint3(-200, -3600, 450), ePoint3(-200, -4600, 0), false};
    EXPECT_TRUE(matchesReference(grassView.reference, draw(grassView)));
    currentViewIndex = 1;
    Picture second = draw(grassView);
    currentViewIndex = -1;
    EXPECT_TRUE(matchesReference("level_grass_view1", second));

    const View boards[] = {
        {"level_billboards", ePoint3(1000, -3800, 250), ePoint3(600, -4500, 50), false},
        {"level_billboards_side", ePoint3(200, -3900, 150), ePoint3(650, -4450, 60), false},
    };
    for (const View& view : boards)
        EXPECT_TRUE(matchesReference(view.reference, draw(view))) << view.reference;
}

} // namespace
