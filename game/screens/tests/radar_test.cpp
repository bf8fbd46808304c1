// The radar on a small asset and a level folder of its own: zero properties, ranges and zoom from
// the map corners, crops, dot placement with the rim fade and the heading, the removal order of
// pending targets, the map cache per level folder, coinciding corners and the effect errors.
#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/material/material.h"
#include "engine/material/material_classes.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/radar.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds a radar asset as XML text and a level folder with pictures and misc.ini, then drives an
// eUIRadar through begin, advance and its target calls and reads the resulting nodes. The string
// helpers compose the dot and radar assets, which the fixture writes to a media folder before each
// test. A level must be made current before begin(), which takes the map and its corners from it;
// advance() then moves range, crop and dots. The loaded misc.ini, the level path and the map cache
// are global, so the fixture resets them around every test.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

std::string blend(const char* effect, const char* duration) {
    // The weak pointer "$._nodes[0]" binds the effect to the first node of the asset that holds
    // it, so in the dot asset both effects act on "spot". The blend runs from 0 to 1 over the
    // duration in frames.
    return "<item value=\"eUIBlendEffect\">" + prop("_name", "string", effect) +
           prop("_duration", "float", duration) + prop("_node", "weakPtr", "$._nodes[0]") +
           prop("_start", "float", "0") + prop("_end", "float", "1") + "</item>";
}

std::string image(const char* name, const char* size) {
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) + prop("_size", "float2", size) +
           prop("_maxSpace", "float2", size) + "</item>";
}

// A dot's own asset: "appear" fades its spot in over 10 frames and "flash" fades it over 4.
const std::string DOT = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">" +
                        image("spot", "8,8") +
                        "</property><property name=\"_effects\" type=\"objectRef[]\">" +
                        blend("appear", "10") + blend("flash", "4") + "</property></object>";

// A base dot embedding the dot asset.
std::string baseDot(const char* name) {
    // The asset is named by its file, with a backslash; the fixture stores it as "ui/dot.exui".
    return "<item value=\"eUIXrefNode\">" + prop("_name", "string", name) +
           prop("_maxSpace", "float2", "8,8") + prop("_asset", "objectRef", "ui\\dot.exui") + "</item>";
}

// The tests find "background", "map", "dots" and "point" by name, so the names must stay. The two
// base dots sit inside "dots" as patterns: addTarget picks one by name, and a test below expects
// "dots" to count the added dots alone.
const std::string RADAR = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
                          "<item value=\"eUIArrayArea\">" +
                          prop("_name", "string", "radar") + prop("_maxSpace", "float2", "100,100") +
                          "<property name=\"_nodes\" type=\"objectRef[]\">" + image("background", "100,100") +
                          image("map", "100,100") + "<item value=\"eUIArrayArea\">" +
                          prop("_name", "string", "dots") + prop("_maxSpace", "float2", "100,100") +
                          "<property name=\"_nodes\" type=\"objectRef[]\">" + baseDot("kropka") +
                          baseDot("meta") + "</property></item>" + image("point", "8,8") +
                          "</property></item></property></object>";

void putPicture(const MediaFolder& media, const std::string& name) {
    // Sixteen pixels of four bytes, all 200. The view merely points into this vector, which must
    // therefore live until tgaSave has returned.
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
    ImageView view;
    view.width = 4;
    view.height = 4;
    view.format = ImageFormat::RGBA8;
    view.pixels = pixels.data();
    media.put(name, "");
    tgaSave(media.pathOf(name).c_str(), view);
}

eQuat turnedBy(float degrees) {
    // A quaternion holds the sine and cosine of half the angle, hence 360 instead of 180. For 90
    // degrees the half is about 0.785 and the result (0, 0, 0.707, 0.707).
    const float half = degrees * 3.14159265f / 360.0f;
    return eQuat(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// SetUp prepares the files and properties but does not begin the radar, so a test can still change
// properties or the level before it calls begin().
class Radar : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerScreenClassTable();
        // A cross-reference node names its asset's file, as in the game.
        registerUIAssetType();
    }
    void SetUp() override {
        // The cache is kept per level folder, and the tests reuse "levels/r1"; without this a test
        // could see the corners of the one before.
        eUIRadar::clearMapCache();
        media.put("ui/radar.exui", RADAR);
        media.put("ui/dot.exui", DOT);
        putPicture(media, "ui/radar/placeholder.tga");
        putPicture(media, "ui/radar/radar_alpha.tga");
        // Corners 1500 by 2000 apart: a diagonal of 2500, so a step of 100 and a range of 400.
        level("levels/r1", "[0,0]", "[1500,2000]");
        radar._rootAssetFilename = "ui\\radar.exui";
        radar._radarSize = 100.0f;
        // With a range of 400 the window around this point spans 100 to 900 in x and 600 to 1400
        // in y, wholly inside the map.
        avatar.placeAt(ePoint3(500.0f, 1000.0f, 0.0f), eQuat::identity());
    }
    void TearDown() override {
        // The radar ends before the drawer and the global settings it worked with are reset.
        radar.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        theMiscINI.clear();
        theGlobalSettings.levelPathB = eString();
        eUIRadar::clearMapCache();
    }
    // A level folder with a map and misc.ini corners (none when empty), made current.
    void level(const std::string& folder, const std::string& min, const std::string& max, bool map = true) {
        if (map)
            putPicture(media, folder + "/map.tga");
        // The first entry is written in any case, so a level without corners still has a misc.ini
        // with content to load.
        std::string ini = "heroScript = \"Nobody\"\n";
        if (!min.empty())
            ini += "mapMin = \"" + min + "\"\nmapMax = \"" + max + "\"\n";
        media.put(folder + "/misc.ini", ini);
        // misc.ini is loaded by the path with forward slashes, while the level path set below has
        // backslashes, the form the radar's messages show.
        theMiscINI.load(folder.c_str());
        std::string path = folder;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        theGlobalSettings.levelPathB = path.c_str();
    }
    void begin() {
        radar.begin(nullptr, nullptr);
        // The avatar is set after begin() and tracked by pointer: tests move it later and expect
        // the next advance() to follow.
        radar.setAvatar(&avatar);
    }
    eTransform* target(float x, float y) {
        // The fixture holds a reference to every target, so the raw pointers handed to the radar
        // stay valid for the whole test. The order of creation is the index into targets.
        targets.push_back(eRef<eTransform>(new eTransform(eString("t"))));
        targets.back()->placeAt(ePoint3(x, y, 0.0f), eQuat::identity());
        return targets.back().get();
    }
    float dotBlend(int i) const { return radar.dotAt(i)->_blend; }

    // Declared first and so destroyed last, after the radar that used its files.
    MediaFolder media;
    eUIRadar radar;
    eTransform avatar;
    std::vector<eRef<eTransform>> targets;
};

TEST_F(Radar, ZeroPropertiesTakeDefaultsAndTheCornersSetTheRanges) {
    // Zero asks for the default; the changes must come before begin(), which fills the values in.
    radar._radarSize = 0.0f;
    radar._maxRadarRange = 0.0f;
    radar._maxNumTargets = 0;
    begin();
    EXPECT_FLOAT_EQ(radar._radarSize, 110.0f) << "not the declared 130";
    EXPECT_EQ(radar._maxNumTargets, 128);
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 400.0f);
    EXPECT_FLOAT_EQ(radar.targetRange(), 400.0f);
    EXPECT_FALSE(radar.isPlaceholderMap());
    // The type is checked before the cast, so a "map" node of another class ends in the assertion
    // below and not in an invalid cast.
    eMaterial* material = radar.getNode("map")->isKindOf(&eUIImage::typeInfo)
                              ? static_cast<eUIImage*>(radar.getNode("map"))->getMaterial()
                              : nullptr;
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->layers.count(), 2) << "the disc mask is the second layer";
}

TEST_F(Radar, ZoomStaysWithinThreeToSevenStepsAndTheRangeFollows) {
    begin();
    // A step is 100 here, so the target range runs from 300 to 700. The second "plus" and the last
    // "minus" meet these limits and change nothing.
    const struct {
        const char* action;
        float range;
    } cases[] = {{"plus", 300.0f},  {"plus", 300.0f},  {"minus", 400.0f}, {"minus", 500.0f},
                 {"minus", 600.0f}, {"minus", 700.0f}, {"minus", 700.0f}};
    for (const auto& c : cases) {
        // Only the target range changes at once; without an advance() the shown range stays at
        // 400, where the next part starts.
        radar.processAction(c.action);
        EXPECT_FLOAT_EQ(radar.targetRange(), c.range) << c.action;
    }
    EXPECT_TRUE(radar.getActionID().isEmpty()) << "zoom actions are consumed";
    radar.processAction("other");
    EXPECT_EQ(radar.getActionID(), "other");

    // The range moves 500 a frame unit toward the target, then back when it overshoots.
    radar.advance(0.1f);
    // 400 + 500 * 0.1 = 450, and the next call adds 500 * 0.5 = 250 to land on 700.
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 450.0f);
    radar.advance(0.5f);
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 700.0f);
}

TEST_F(Radar, TheMapIsCroppedToTheWindowAroundTheCentre) {
    // The crop holds the fractions cut off at left, right, top and bottom, where the top is the
    // largest world y. For (500, 1000) the window ends at x 900 and y 1400, which cuts 600 / 1500
    // on the right and (2000 - 1400) / 2000 = 0.3 at the top.
    const struct {
        float x, y;
        ePoint4 crop;
    } cases[] = {
        {500.0f, 1000.0f, ePoint4(100.0f / 1500.0f, 600.0f / 1500.0f, 0.3f, 0.3f)},
        {400.0f, 400.0f, ePoint4(0.0f, 700.0f / 1500.0f, 0.6f, 0.0f)},
        // Beyond the picture's edge the fractions go negative, as computed.
        {0.0f, 0.0f, ePoint4(-400.0f / 1500.0f, 1100.0f / 1500.0f, 0.8f, -0.2f)},
    };
    begin();
    auto* map = static_cast<eUIImage*>(radar.getNode("map"));
    for (const auto& c : cases) {
        avatar.placeAt(ePoint3(c.x, c.y, 0.0f), eQuat::identity());
        // The range already equals its target, so this frame changes the crop through the avatar's
        // position alone.
        radar.advance(1.0f);
        EXPECT_NEAR(map->_crop.x, c.crop.x, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(map->_crop.y, c.crop.y, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(map->_crop.z, c.crop.z, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(map->_crop.w, c.crop.w, 1e-5f) << c.x << "," << c.y;
    }
}

TEST_F(Radar, DotsSitAroundTheCentreAndFadeOnTheRim) {
    // Half the radar is 50 units for a range of 400 world units: 8 world units a radar unit.
    const struct {
        float dx, dy;
        bool always;
        ePoint2 position;
        float blend;
    } cases[] = {
        {0.0f, 400.0f, false, ePoint2(0.0f, -50.0f), 0.0f},  // on the rim
        {0.0f, 4000.0f, false, ePoint2(0.0f, -50.0f), 0.0f}, // held to the rim
        {300.0f, 0.0f, false, ePoint2(37.5f, 0.0f), 1.25f},  // deeper inside, above 1
        {0.0f, -320.0f, false, ePoint2(0.0f, 40.0f), 1.0f},  // 10 units inside
        {0.0f, 396.0f, false, ePoint2(0.0f, -49.5f), 0.0f},  // within 1 unit of the rim
        {-392.0f, 0.0f, false, ePoint2(-49.0f, 0.0f), 0.1f}, // 1 unit inside
        {0.0f, 4000.0f, true, ePoint2(0.0f, -50.0f), 1.0f},  // always visible keeps its opacity
    };
    begin();
    for (const auto& c : cases)
        radar.addTarget(target(500.0f + c.dx, 1000.0f + c.dy), "kropka", c.always);
    radar.advance(1.0f);
    // Targets were added in the order of the table and none is removed, so dot i belongs to case
    // i.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        EXPECT_NEAR(radar.dotAt(i)->_leftTop.x, c.position.x, 1e-4f) << i;
        EXPECT_NEAR(radar.dotAt(i)->_leftTop.y, c.position.y, 1e-4f) << i;
        EXPECT_NEAR(dotBlend(i), c.blend, 1e-4f) << i;
    }
}

TEST_F(Radar, TheHeadingTurnsTheMapOrThePointer) {
    // A turn of 90 degrees about z gives the engine's yaw of 90 degrees.
    const struct {
        bool rotateBg;
        float degrees;
        float map, dot, point;
    } cases[] = {
        {true, 0.0f, -180.0f, 180.0f, 0.0f},
        {true, 90.0f, -90.0f, 90.0f, 0.0f},
        {false, 90.0f, 0.0f, 0.0f, -270.0f},
    };
    for (const auto& c : cases) {
        // The radar is ended first so that begin() starts afresh with the changed property.
        radar.end(nullptr, nullptr);
        radar._rotateBg = c.rotateBg;
        begin();
        radar.addTarget(target(600.0f, 1000.0f), "kropka", false);
        avatar.placeAt(ePoint3(500.0f, 1000.0f, 0.0f), turnedBy(c.degrees));
        radar.advance(1.0f);
        const std::string at = "rotateBg " + std::to_string(c.rotateBg) + " at " + std::to_string(c.degrees);
        EXPECT_NEAR(radar.getNode("map")->_rotationDegrees, c.map, 1e-3f) << at;
        EXPECT_NEAR(radar.getNode("background")->_rotationDegrees, c.map, 1e-3f) << at;
        EXPECT_NEAR(radar.getNode("dots")->_rotationDegrees, c.map, 1e-3f) << at;
        EXPECT_NEAR(radar.dotAt(0)->_rotationDegrees, c.dot, 1e-3f) << at;
        EXPECT_NEAR(radar.getNode("point")->_rotationDegrees, c.point, 1e-3f) << at;
        // Drops this case's target, so that dotAt(0) is the new dot in the next one.
        radar.restart();
    }
}

TEST_F(Radar, OnlyTheFirstPendingRemovalCompletesEachFrame) {
    begin();
    eTransform* a = target(500.0f, 1100.0f);
    eTransform* b = target(500.0f, 1200.0f);
    eTransform* c = target(500.0f, 1300.0f);
    eTransform* d = target(500.0f, 900.0f);
    for (eTransform* t : {a, b, c, d})
        radar.addTarget(t, "kropka", false);
    // "appear" lasts 10 frames. Removal plays it backward, so it has to be complete for the fade
    // to take the full 10 frames counted below.
    radar.advance(20.0f); // every "appear" has ended
    radar.removeTarget(a);
    radar.removeTarget(b);
    radar.removeTarget(b); // twice: once pending
    radar.removeTarget(c);
    ASSERT_EQ(radar.pendingRemovals().count(), 3);
    radar.advance(5.0f);
    EXPECT_EQ(radar.targetCount(), 4) << "the dots still fade";
    radar.advance(5.0f); // the backward effects stand at their start
    radar.advance(1.0f); // and end here
    // getTargetAt returns null past the last target, which ends the loop.
    auto remaining = [&] {
        std::vector<eTransform*> list;
        eString name;
        for (int i = 0; radar.getTargetAt(i, &name); ++i)
            list.push_back(radar.getTargetAt(i, &name));
        return list;
    };
    // Targets a, b, c, d lose a, and d fills its slot. The pending list a, b, c is closed up in
    // the same way, so it now reads c, b.
    EXPECT_EQ(remaining(), (std::vector<eTransform*>{d, b, c})) << "the last target took the first's place";
    radar.advance(1.0f);
    // Although b also finished fading, c is now the first pending removal. It is the last target
    // as well, so nothing moves into its place.
    EXPECT_EQ(remaining(), (std::vector<eTransform*>{d, b})) << "the third, moved to the front, goes next";
    radar.advance(1.0f);
    EXPECT_EQ(remaining(), (std::vector<eTransform*>{d}));
    EXPECT_EQ(radar.getNode("dots")->childCount(), 1) << "\"dots\" holds the remaining dots";
    // Filled beforehand to show that a failed lookup empties the name instead of leaving it alone.
    eString name = "x";
    EXPECT_EQ(radar.getTargetAt(1, &name), nullptr);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(Radar, AddingAPendingTargetRevivesItsDot) {
    begin();
    eTransform* a = target(500.0f, 1100.0f);
    radar.addTarget(a, "kropka", false);
    radar.advance(20.0f);
    radar.removeTarget(a);
    // Four of the ten fading frames have passed, so the dot is partly faded but still listed when
    // it is added again.
    radar.advance(4.0f);
    radar.addTarget(a, "meta", true); // revives, changes nothing else
    EXPECT_EQ(radar.pendingRemovals().count(), 0);
    // Longer than a whole fade: a removal still pending would have taken the target out by now.
    radar.advance(30.0f);
    ASSERT_EQ(radar.targetCount(), 1);
    eString name;
    radar.getTargetAt(0, &name);
    // The base dot is chosen when a target is first added, so the "meta" of the second call has no
    // effect.
    EXPECT_EQ(name, "kropka");
    EXPECT_FLOAT_EQ(static_cast<eUIXrefNode*>(radar.dotAt(0))->asset()->root(0)->getBlend(), 1.0f);
}

TEST_F(Radar, TargetsBeyondTheLimitAreIgnoredAndAMissingBaseDotIsFatal) {
    // A small limit, already reached by the first two targets; the calls after them are dropped
    // without an error.
    radar._maxNumTargets = 2;
    begin();
    radar.addTarget(target(0.0f, 0.0f), "kropka", false);
    radar.addTarget(target(0.0f, 0.0f), "meta", false);
    radar.addTarget(target(0.0f, 0.0f), "kropka", false);
    radar.addTarget(nullptr, "kropka", false);
    EXPECT_EQ(radar.targetCount(), 2);
    EXPECT_EQ(radar.getNode("dots")->childCount(), 2) << "the base dots themselves are not drawn";
    // Each dot plays its own copy of the effects.
    auto spot = [&](int i) { return static_cast<eUIXrefNode*>(radar.dotAt(i))->asset()->root(0); };
    // Lets both dots finish "appear", so the spot that does not flash stands at 1 for the
    // comparison.
    radar.advance(20.0f);
    radar.playTargetEffect(targets[0].get(), "flash", true, true);
    radar.advance(2.0f);
    // "flash" takes 4 frames, so after 2 the first spot is at 2 / 4 = 0.5. A shared effect would
    // have changed the second spot too.
    EXPECT_FLOAT_EQ(spot(0)->getBlend(), 0.5f);
    EXPECT_FLOAT_EQ(spot(1)->getBlend(), 1.0f);

    // Raised so that the next target is not ignored as one too many before its dot name matters.
    radar._maxNumTargets = 10;
    QuietFatalReports quiet;
    // The expected text is Polish for "No base dot named nope". An unknown dot name stops the
    // program, unlike an unknown target or effect in the next test.
    EXPECT_NE(fatalMessage([&] {
                  radar.addTarget(target(0.0f, 0.0f), "nope", false);
              }).find("Brak bazowej kropki o nazwie nope"),
              std::string::npos);
}

TEST_F(Radar, EffectsOnUnknownTargetsWarnAndMissingEffectsAreErrors) {
    begin();
    eTransform* listed = target(0.0f, 0.0f);
    radar.addTarget(listed, "kropka", false);
    eTransform* stranger = target(0.0f, 0.0f);
    // The other targets are named "t"; a name of its own shows that the warning quotes the target
    // it was asked about.
    stranger->setName(eString("stranger"));
    const std::string warned = stderrOf([&] { radar.playTargetEffect(stranger, "flash", true, true); });
    EXPECT_TRUE(contains(warned, "Can't perform effect 'flash' on 'stranger'. 'stranger' was not added"))
        << warned;
    // The target is listed but its dot has no "spin". That is reported on stderr and the call
    // returns, so play goes on.
    const std::string error = stderrOf([&] { radar.playTargetEffect(listed, "spin", true, true); });
    EXPECT_TRUE(contains(error, "Potrzebny efekt 'spin' dla 'eUIXrefNode' kropka")) << error;
}

TEST_F(Radar, CoincidingCornersWarnShowTheWholeMapAndHideTheDots) {
    // No corners at all, then equal x, then equal y. Having no extent along one axis is enough to
    // make the map degenerate, because the crop and scale divide by the extents.
    const struct {
        const char* min;
        const char* max;
    } cases[] = {{"", ""}, {"[100,0]", "[100,2000]"}, {"[0,50]", "[1500,50]"}};
    for (const auto& c : cases) {
        // All three cases use the folder "levels/flat", so the cache has to be emptied or the
        // later ones would keep the first one's corners.
        eUIRadar::clearMapCache();
        radar.end(nullptr, nullptr);
        level("levels/flat", c.min, c.max);
        // The warning is printed while the radar begins, so begin() itself runs inside the
        // capture.
        const std::string out = stderrOf([&] { begin(); });
        EXPECT_TRUE(radar.isMapDegenerate()) << c.min;
        EXPECT_TRUE(contains(out, "of level 'levels\\flat' coincide")) << out;
        // Close to the avatar and always visible, so neither the rim fade nor the distance can
        // explain the opacity of 0 checked below.
        radar.addTarget(target(520.0f, 1010.0f), "kropka", true);
        radar.advance(1.0f);
        auto* map = static_cast<eUIImage*>(radar.getNode("map"));
        EXPECT_EQ(map->_crop.x, 0.0f);
        EXPECT_EQ(map->_crop.w, 0.0f);
        EXPECT_TRUE(std::isfinite(radar._maxRadarRange));
        EXPECT_TRUE(std::isfinite(radar.dotAt(0)->_leftTop.x));
        EXPECT_EQ(dotBlend(0), 0.0f) << "hidden, even when always visible";
        // Zooming works in steps taken from the map's diagonal, so it too must give a finite range
        // for such corners.
        radar.processAction("plus");
        EXPECT_TRUE(std::isfinite(radar.targetRange()));
        radar.restart();
    }
}

TEST_F(Radar, TheMapCacheBelongsToOneLevelFolder) {
    begin();
    radar.end(nullptr, nullptr);
    // The same folder keeps the cached corners, even when misc.ini changed.
    level("levels/r1", "[0,0]", "[3000,4000]");
    begin();
    EXPECT_FLOAT_EQ(radar.mapMax().x, 1500.0f);
    radar.end(nullptr, nullptr);
    // Another level loads its own map.
    level("levels/r2", "[-100,-100]", "[200,300]");
    begin();
    EXPECT_FLOAT_EQ(radar.mapMin().x, -100.0f);
    EXPECT_FLOAT_EQ(radar.mapMax().y, 300.0f);
    // The corners are 300 by 400 apart, a diagonal of 500. A step is a 25th of it, 20, and the
    // starting range is four steps, 80.
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 4.0f * 500.0f / 25.0f);
}

TEST_F(Radar, AMissingMapShowsThePlaceholderUncropped) {
    // The corners are valid and just the picture is left out, so this is not the degenerate case:
    // range and dot positions are still computed.
    level("levels/nomap", "[0,0]", "[1500,2000]", false);
    begin();
    EXPECT_TRUE(radar.isPlaceholderMap());
    radar.addTarget(target(600.0f, 1000.0f), "kropka", false);
    radar.advance(1.0f);
    auto* map = static_cast<eUIImage*>(radar.getNode("map"));
    EXPECT_EQ(map->_crop.x, 0.0f);
    // The target is 100 world units to the right at 8 units per radar unit: 100 / 8 = 12.5.
    EXPECT_FLOAT_EQ(radar.dotAt(0)->_leftTop.x, 12.5f) << "dots are still placed";
}

TEST_F(Radar, JustMapPlacesDotsOverTheWholeMap) {
    // Must be set before begin(), where the second material layer is left out and the pointer and
    // background are hidden.
    radar._justMap = true;
    begin();
    EXPECT_EQ(radar.getNode("point")->_blend, 0.0f);
    EXPECT_EQ(radar.getNode("background")->_blend, 0.0f);
    auto* map = static_cast<eUIImage*>(radar.getNode("map"));
    EXPECT_EQ(map->getMaterial()->layers.count(), 1) << "no disc mask";
    // The lower right corner of the map, 750 right of and 1000 below its centre. The avatar's
    // position plays no part here.
    radar.addTarget(target(1500.0f, 0.0f), "kropka", false);
    radar.advance(1.0f);
    EXPECT_EQ(map->_crop.x, 0.0f);
    EXPECT_EQ(map->_crop.y, 0.0f);
    // Centre (750, 1000); 100 units of map width over 1500 world units.
    EXPECT_NEAR(radar.dotAt(0)->_leftTop.x, 50.0f, 1e-4f);
    // The scale of the width serves both axes, so a map taller than wide gives 66.7, beyond the
    // half size of 50. The dot is neither held to a rim nor faded.
    EXPECT_NEAR(radar.dotAt(0)->_leftTop.y, 100.0f * 1000.0f / 1500.0f, 1e-3f);
    EXPECT_EQ(dotBlend(0), 1.0f);
}

TEST_F(Radar, RestartForgetsTargetsAndTheAvatar) {
    begin();
    radar.addTarget(target(0.0f, 0.0f), "kropka", false);
    // The target is left in the middle of its removal, so restart has to empty the pending list as
    // well as the targets and their dots.
    radar.removeTarget(targets[0].get());
    radar.restart();
    EXPECT_EQ(radar.targetCount(), 0);
    EXPECT_EQ(radar.pendingRemovals().count(), 0);
    EXPECT_EQ(radar.getNode("dots")->childCount(), 0);
}

// With the debug switch the radar names what it is asked; redirected output carries no colour codes.
TEST_F(Radar, DebugLinesArePlainTextWhenRedirected) {
    begin();
    // Switched on after begin(), so the captured text holds the lines of the two calls and nothing
    // else. It is a global switch and is turned off again before the check, so that a failure
    // cannot leave it on.
    theGlobalSettings.debugUI = true;
    eTransform* listed = target(0.0f, 0.0f);
    const std::string out = stdoutOf([&] {
        radar.addTarget(listed, "kropka", true);
        radar.playTargetEffect(listed, "flash", true, true);
    });
    theGlobalSettings.debugUI = false;
    EXPECT_EQ(out, "addTarget: t, dotName=kropka, isAlwaysVisible=true\nplayTargetEffect: flash\n");
}

TEST_F(Radar, AHubMapIsShownFirstAndEitherMapCanBeChosen) {
    putPicture(media, "levels/r1/hub_map.tga");
    // Replaces the file written by SetUp. The values in memory are still the old ones until the
    // load below, which has to come before begin().
    media.put("levels/r1/misc.ini", "mapMin = \"[0,0]\"\nmapMax = \"[1500,2000]\"\nhubMapMin = \"[0,0]\"\n"
                                    "hubMapMax = \"[3000,4000]\"\n");
    theMiscINI.load("levels/r1");
    begin();
    EXPECT_FLOAT_EQ(radar.mapMax().x, 3000.0f) << "the hub map while the level has one";
    // A value that neither map would give, to show that loadHubMap sets the range again. The range
    // jumps there at once and does not glide as after a zoom.
    radar._maxRadarRange = 50.0f;
    radar.loadHubMap(false);
    EXPECT_FLOAT_EQ(radar.mapMax().x, 1500.0f);
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 400.0f);
    EXPECT_FLOAT_EQ(radar.targetRange(), 400.0f);
    auto* map = static_cast<eUIImage*>(radar.getNode("map"));
    EXPECT_EQ(map->getMaterial()->layers.count(), 2);
    radar.loadHubMap(true);
    // The hub map measures 3000 by 4000, a diagonal of 5000: a step of 200 and a range of 800.
    EXPECT_FLOAT_EQ(radar._maxRadarRange, 800.0f);

    radar.end(nullptr, nullptr);
    // The same level still has its hub map, so the choice of the level map below comes from this
    // property alone.
    radar._justMap = true;
    begin();
    EXPECT_FLOAT_EQ(radar.mapMax().x, 1500.0f) << "the level map with justMap";
}

} // namespace
