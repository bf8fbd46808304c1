// The radar of contest01 drawn headless from the built sample media (enlarged) against a reviewed
// picture: the map turned by the contestant's heading of 30 degrees, two obstacles inside the disc,
// the finish held to the rim (always visible) and an obstacle dot half faded 5 units inside the rim.
// The map is drawn square: the disc mask needs the "SeparateOpacity1" technique.
// QUILL_UPDATE_REFERENCES=1 rewrites the picture.
#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/scene/core/transform.h"
#include "game/screens/radar.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "ui/tests/ui_picture_fixture.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class RadarPicture : public UIPictureFixture {
protected:
    static void SetUpTestSuite() {
        registerScreenClassTable();
        registerBitmapAssetType();
        // As in the game: a cross-reference node names its asset's file.
        registerUIAssetType();
    }
    void TearDown() override {
        radar.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        theMiscINI.clear();
        theGlobalSettings.levelPathB = eString();
        eUIRadar::clearMapCache();
        UIPictureFixture::TearDown();
    }
    eTransform* target(const ePoint3& at) {
        targets.push_back(eRef<eTransform>(new eTransform(eString("t"))));
        targets.back()->placeAt(at, eQuat::identity());
        return targets.back().get();
    }

    eUIRadar radar;
    eTransform contestant;
    std::vector<eRef<eTransform>> targets;
};

TEST_F(RadarPicture, TurnedByTheHeadingWithAnEdgeDotHalfFaded) {
    eUIRadar::clearMapCache();
    theMiscINI.load("levels\\contest01");
    theGlobalSettings.levelPathB = "levels\\contest01";
    radar._rootAssetFilename = "ui\\test\\radar.exui";
    radar._radarSize = 0.0f; // 110, the asset's size
    radar.begin(nullptr, nullptr);
    ASSERT_FALSE(radar.isMapDegenerate());
    ASSERT_FALSE(radar.isPlaceholderMap());
    const float half = 30.0f * 3.14159265f / 360.0f;
    contestant.placeAt(ePoint3(0.0f, 800.0f, 0.0f), eQuat(0.0f, 0.0f, std::sin(half), std::cos(half)));
    radar.setAvatar(&contestant);
    const float range = radar._maxRadarRange;
    radar.addTarget(target(ePoint3(0.0f, 0.0f, 0.0f)), "kropka", false);
    radar.addTarget(target(ePoint3(300.0f, 1200.0f, 0.0f)), "kropka", false);
    radar.addTarget(target(ePoint3(0.0f, -22450.0f, 0.0f)), "meta", true);
    // 50 of the 55 units to the rim: 5 units inside it, half faded.
    radar.addTarget(target(ePoint3(-range * 50.0f / 55.0f, 800.0f, 0.0f)), "kropka", false);
    radar.rootAsset()->playEffect("show", true, true);
    for (int i = 0; i < 20; ++i)
        radar.advance(1.0f);
    ASSERT_NEAR(radar.dotAt(3)->_blend, 0.5f, 1e-3f);
    ASSERT_EQ(radar.dotAt(2)->_blend, 1.0f) << "always visible on the rim";

    // Enlarged in the middle of the picture, so that the dots can be told apart.
    eUINode* whole = radar.getNode("radar");
    whole->_alignment = 4;
    whole->_leftTop = ePoint2(0.0f, 0.0f);
    whole->_scale = ePoint2(3.6f, 3.6f);
    Picture picture = draw([&] { radar.draw(context.get()); });
    EXPECT_TRUE(matchesReference("radar_turned", picture));
}

} // namespace
