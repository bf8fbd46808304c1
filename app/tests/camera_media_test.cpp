// The cameras' built media read with the program's classes: the shake archive's "+Dummy01" is a
// transform whose combined controller's position jitters over 20 frames from rest back to rest; the
// camera level's corner zone carries its hint to "$observer", its east zone blends to the placed
// path camera on its rail and back; the steering icon is a small picture with clear ground.
#include "app/tests/built_media_test.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "engine/scene/nodes/zone.h"
#include "io/image_file.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

class CameraMedia : public BuiltMediaTest {};

// "+Dummy01" holds a combined controller whose position jitters from rest back to rest in 20 frames.
void expectJitter(eGroup* shake) {
    eNode* dummy = findNode(shake, eString("+Dummy01"));
    ASSERT_TRUE(dummy && dummy->isKindOf(&eTransform::typeInfo));
    auto* combined = dynamic_cast<eSRPCombineCtrl*>(static_cast<eTransform*>(dummy)->getSRPCtrl());
    ASSERT_TRUE(combined && combined->position());
    eCtrl<ePoint3>* position = combined->position();
    for (float frame : {0.0f, 20.0f, 25.0f})
        EXPECT_EQ(position->evaluate(frame), ePoint3(0, 0, 0)) << frame;
    float largest = 0.0f;
    for (int frame = 1; frame < 20; ++frame)
        largest = std::max(largest, position->evaluate(float(frame)).length());
    EXPECT_GT(largest, 2.0f);
    EXPECT_LT(largest, 10.0f) << "a jitter, not a move";
}

TEST_F(CameraMedia, TheShakeIsATwentyFrameJitterFromRestToRest) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    // Read by its own name, and where the effect-proxy loader looks for it.
    for (const char* file : {"fx/shaking_camera_offset.ar", "fx/shaking_camera_offset/_build/_output.ar"}) {
        SCOPED_TRACE(file);
        eRef<eGroup> shake = load(file);
        ASSERT_TRUE(shake);
        expectJitter(shake.get());
    }
}

TEST_F(CameraMedia, TheCornerZoneHintsTheGameCameraAndTheEastZoneBlendsToThePathCamera) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> level = load("levels/camera01/_build/_output.ar");
    ASSERT_TRUE(level);

    auto* corner = dynamic_cast<eBoxZone*>(findNode(level.get(), eString("cornerZone")));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->sensor()->actorClass(), "Walker");
    ASSERT_EQ(corner->enterActions().count(), 2);
    const eAction& hint = corner->enterActions().action(0);
    EXPECT_EQ(hint.targetKind(), eAction::TARGET_OBSERVER);
    EXPECT_EQ(hint.message(), "enterCameraZone");
    auto* packet = dynamic_cast<eCameraZonePacket*>(hint.parameter());
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->pointMode, 1);
    EXPECT_EQ(packet->optimalHeight, 250.0f);
    EXPECT_EQ(packet->optimalDistance, 190.0f);
    EXPECT_EQ(packet->point, ePoint3(-100, 100, 250));
    // The hint's point is in the space of the transform above the zone.
    EXPECT_EQ(corner->getParentTransform(), findNode(level.get(), eString("corner")));
    EXPECT_EQ(corner->enterActions().action(1).targetKind(), eAction::TARGET_HERO);
    ASSERT_EQ(corner->leaveActions().count(), 2);
    EXPECT_EQ(corner->leaveActions().action(0).message(), "leaveCameraZone");
    EXPECT_EQ(corner->leaveActions().action(0).targetKind(), eAction::TARGET_OBSERVER);

    auto* path = dynamic_cast<eBoxZone*>(findNode(level.get(), eString("pathZone")));
    auto* camera = dynamic_cast<eCamera*>(findNode(level.get(), eString("pathCam")));
    ASSERT_TRUE(path && camera);
    auto* rail = dynamic_cast<ePathCamCtrl*>(camera->getCameraCtrl());
    ASSERT_TRUE(rail);
    EXPECT_EQ(static_cast<eNode*>(rail->spline()), findNode(level.get(), eString("camRail")));
    EXPECT_TRUE(camera->isLookAtHero());
    ASSERT_EQ(path->enterActions().count(), 2);
    ASSERT_EQ(path->leaveActions().count(), 2);
    // The level's validation redirects both to "$observer" with the camera as parameter.
    EXPECT_EQ(path->enterActions().action(0).target(), camera);
    EXPECT_EQ(path->enterActions().action(0).message(), "blend_to_camera_bidir_search");
    EXPECT_EQ(path->leaveActions().action(0).target(), camera);
    EXPECT_EQ(path->leaveActions().action(0).message(), "blend_to_game_camera");
}

TEST_F(CameraMedia, TheSteeringIconIsASmallPictureOnClearGround) {
    const std::string path = (std::filesystem::path(QUILL_BUILD_MEDIA) / "misc/camera.tga").string();
    ImageData icon = tgaLoad(path.c_str());
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.format, ImageFormat::RGBA8);
    const std::uint8_t* pixels = icon.pixels.get();
    int opaque = 0;
    for (int i = 0; i < 32 * 32; ++i)
        opaque += pixels[i * 4 + 3] == 255;
    EXPECT_EQ(pixels[3], 0) << "a clear corner";
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 32 * 32 - 100);
}

} // namespace
