// The user interface's asset: read from its XML file with nodes, effects and weak pointers;
// effects played forwards and backwards, in series and in parallel, turned, queued and broken;
// missing effects; searches; restart.
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nothing is escaped, so names and values must not contain quotes or other characters that are
// special in XML.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// The size is fixed at 8 x 4, so only name and position differ between images; the reading test
// checks the height of 4.
std::string image(const char* name, const char* leftTop) {
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) + prop("_leftTop", "float2", leftTop) +
           prop("_size", "float2", "8,4") + "</item>";
}

// A null name leaves the _name property out, as for the children of composite effects. The node is
// given as a path starting at the document's outermost object, "$". Since opacity runs from 0 to
// 1, it equals the frames played divided by the duration: 5 of 10 frames give 0.5.
std::string blend(const char* name, const char* node, const char* duration) {
    std::string named = name ? prop("_name", "string", name) : std::string();
    return "<item value=\"eUIBlendEffect\">" + named + prop("_duration", "float", duration) +
           prop("_node", "weakPtr", node) + prop("_start", "float", "0") + prop("_end", "float", "1") +
           "</item>";
}

// A root with two images; "fade" fades the first over 10 frames, "seq" fades the first over 4
// and then the second over 4, "both" fades them together over 4 and 8.
const std::string ASSET =
    "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
    "<item value=\"eUIArrayArea\">" +
    prop("_name", "string", "root") + prop("_startInvisible", "bool", "1") +
    "<property name=\"_nodes\" type=\"objectRef[]\">" + image("a", "10,20") + image("b", "30,40") +
    "</property></item></property>"
    "<property name=\"_effects\" type=\"objectRef[]\">" +
    blend("fade", "$._nodes[0]._nodes[0]", "10") + "<item value=\"eUISerialEffect\">" +
    prop("_name", "string", "seq") + "<property name=\"_effects\" type=\"objectRef[]\">" +
    blend(nullptr, "$._nodes[0]._nodes[0]", "4") + blend(nullptr, "$._nodes[0]._nodes[1]", "4") +
    "</property></item>" + "<item value=\"eUIParallelEffect\">" + prop("_name", "string", "both") +
    "<property name=\"_effects\" type=\"objectRef[]\">" + blend(nullptr, "$._nodes[0]._nodes[0]", "4") +
    blend(nullptr, "$._nodes[0]._nodes[1]", "8") + "</property></item></property></object>";

// Every test reads the asset afresh from its file, so effects and opacities changed by one test do
// not reach the next. The node pointers are plain ones into the asset's tree and are of use only
// while the asset is held.
class UIAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void SetUp() override {
        // The file is stored under a name with a forward slash and asked for with a backslash, so
        // loading also has to cope with the separator. The asset keeps the name as it was asked
        // for.
        media.put("ui/test.exui", ASSET);
        asset = loadUIAsset("ui\\test.exui");
        // The checks in SetUp are fatal ones because each following line goes through the pointer
        // or child just checked.
        ASSERT_NE(asset, nullptr);
        root = asset->root(0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 2);
        a = root->child(0);
        b = root->child(1);
    }

    MediaFolder media;
    eRef<eUIAsset> asset;
    eUINode* root = nullptr;
    eUINode* a = nullptr;
    eUINode* b = nullptr;
};

TEST_F(UIAsset, ReadsNodesEffectsAndTheirTargetsFromItsFile) {
    ASSERT_TRUE(a->isKindOf(&eUIImage::typeInfo));
    EXPECT_STREQ(a->_name.c_str(), "a");
    EXPECT_FLOAT_EQ(b->_leftTop.x, 30.0f);
    EXPECT_FLOAT_EQ(static_cast<eUIImage*>(b)->_size.y, 4.0f);
    // Read in, the asset starts as restarted: the invisible root at 0, the others at their blend.
    EXPECT_EQ(root->getBlend(), 0.0f);
    EXPECT_EQ(a->getBlend(), 1.0f);
    auto* fade = static_cast<eUIBlendEffect*>(asset->getEffect("fade", true));
    // The path in the file has been resolved to the very node object in the tree, not to a copy.
    EXPECT_EQ(fade->node(), a);
    // The search looks inside the composite, which is not an eUIBlendEffect itself, and gives its
    // first matching child.
    EXPECT_EQ(asset->getEffect("both", true)->findByType(&eUIBlendEffect::typeInfo),
              static_cast<eUIMultiEffect*>(asset->getEffect("both", true))->effect(0));
    EXPECT_STREQ(asset->fileName().c_str(), "ui\\test.exui");
}

// In "seq" played forwards for 6 frames, the first image takes 4 and the second gets the other 2
// of its 4, so it stands at 0.5. Backwards the second goes first and reaches 0, then the first
// falls to 0.5. In "both" each child gets all the frames: after 4 the images stand at 4/4 and 4/8.
TEST_F(UIAsset, EffectsRunAsTimersOverTheirNodes) {
    struct Case {
        const char* effect;
        bool forward;
        float frames;
        float blendA;
        float blendB;
        bool playing;
    } cases[] = {
        {"fade", true, 5.0f, 0.5f, 1.0f, true},
        // Landing exactly on the end still runs; the next frame ends it.
        {"fade", true, 10.0f, 1.0f, 1.0f, true},
        {"fade", true, 10.5f, 1.0f, 1.0f, false},
        {"fade", false, 2.5f, 0.75f, 1.0f, true},
        {"fade", false, 50.0f, 0.0f, 1.0f, false},
        // The first child's leftover frames go to the second.
        {"seq", true, 6.0f, 1.0f, 0.5f, true},
        {"seq", false, 6.0f, 0.5f, 0.0f, true},
        {"seq", true, 9.0f, 1.0f, 1.0f, false},
        {"both", true, 4.0f, 1.0f, 0.5f, true},
        {"both", true, 9.0f, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        // Puts both images back to opacity 1 and stops the effect of the case before. The "fade"
        // cases rely on it, as they expect the second image untouched at 1.
        asset->restart();
        asset->playEffect(c.effect, c.forward, true);
        asset->update(c.frames);
        EXPECT_FLOAT_EQ(a->getBlend(), c.blendA) << c.effect << " " << c.frames;
        EXPECT_FLOAT_EQ(b->getBlend(), c.blendB) << c.effect << " " << c.frames;
        EXPECT_EQ(asset->isPlayingEffect(c.effect), c.playing) << c.effect << " " << c.frames;
    }
}

TEST_F(UIAsset, PlayingAgainRestartsOnlyWhenAsked) {
    asset->playEffect("fade", true, false);
    asset->update(4.0f);
    asset->playEffect("fade", true, false);
    asset->update(2.0f);
    // The second call left the running effect alone, so the frames add up: 4 + 2 of 10.
    EXPECT_FLOAT_EQ(a->getBlend(), 0.6f);
    asset->playEffect("fade", true, true);
    asset->update(2.0f);
    // This time the restart was asked for, so only the last 2 frames count.
    EXPECT_FLOAT_EQ(a->getBlend(), 0.2f);
    asset->update(100.0f);
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
}

TEST_F(UIAsset, MissingEffectsAreIgnoredUnlessRequired) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    asset->playEffect("nope", true, false);
    // The two streams are joined so that the test does not depend on which of them carries the
    // message.
    std::string said = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("UIEffect nope not found!"), std::string::npos) << said;
    EXPECT_FALSE(asset->isPlayingEffect("nope"));
    EXPECT_EQ(asset->getEffect("nope", false), nullptr);
    QuietFatalReports quiet;
    // The same missing name that gives null when not required ends in a fatal error when it is.
    EXPECT_EQ(fatalMessage([&] { asset->getEffect("nope", true); }), "UIEffect nope not found!");
}

TEST_F(UIAsset, PlayingAPlayingEffectOnlyTurnsIt) {
    asset->playEffect("fade", true, true);
    asset->update(6.0f);
    asset->playEffect("fade", false, false);
    asset->update(2.0f);
    // 6 frames forwards and 2 back leave the effect at frame 4 of 10. A restart at the end would
    // have given 0.8.
    EXPECT_FLOAT_EQ(a->getBlend(), 0.4f);
    // Back past the start it ends; played backwards from its end it starts at its end state.
    asset->update(5.0f);
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
    asset->playEffect("fade", false, true);
    // No update has run since the call, so playEffect itself puts the node into the starting
    // state.
    EXPECT_FLOAT_EQ(a->getBlend(), 1.0f);
    asset->update(1.0f);
    EXPECT_FLOAT_EQ(a->getBlend(), 0.9f);
}

// The queued effect waits for the longer child of "both", which lasts 8 frames. Landing exactly on
// frame 8 does not end it yet, so one more update is needed before "fade" begins.
TEST_F(UIAsset, AQueuedEffectStartsInTheUpdateThatEndsTheLastPlayingOne) {
    asset->playEffect("both", true, true);
    asset->queueEffect("fade", false, true);
    EXPECT_TRUE(asset->isPlayingEffect("fade")) << "queued counts as playing";
    asset->update(8.0f);
    EXPECT_FLOAT_EQ(a->getBlend(), 1.0f) << "not started while 'both' runs";
    asset->update(1.0f);
    EXPECT_FALSE(asset->isPlayingEffect("both"));
    EXPECT_TRUE(asset->isPlayingEffect("fade"));
    // The update that started "fade" passes none of its frame on to it: the opacity is still 1,
    // not 0.9.
    EXPECT_FLOAT_EQ(a->getBlend(), 1.0f) << "started at its end, going back";
    asset->update(5.0f);
    EXPECT_FLOAT_EQ(a->getBlend(), 0.5f);
    // Restart is called while the formerly queued effect is running, and must stop it like one
    // that was played directly.
    asset->restart();
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
}

TEST_F(UIAsset, BreakingTurnsOnlyAPlayingEffect) {
    testing::internal::CaptureStdout();
    // Breaking an effect that is not playing does nothing and prints nothing.
    asset->breakEffect("fade");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    asset->playEffect("fade", true, true);
    asset->update(4.0f);
    testing::internal::CaptureStdout();
    asset->breakEffect("fade");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "effect fade broken\n");
    asset->update(1.0f);
    // The break turned the effect round at frame 4, and one frame back gives 3 of 10.
    EXPECT_FLOAT_EQ(a->getBlend(), 0.3f);
}

TEST_F(UIAsset, SearchesReachIntoCompositesAndFindTheFirstOfAName) {
    eUIEffect* first = asset->getEffect("fade", true);
    auto* twin = new eUIEmptyEffect(nullptr, 1.0f);
    twin->_name = "fade";
    // Added behind the effects read from the file, so the search by name meets the original "fade"
    // first, at index 0.
    asset->addEffect(twin);
    EXPECT_EQ(asset->getEffect("fade", true), first);
    EXPECT_EQ(asset->findEffectIndex("fade"), 0);
    EXPECT_EQ(asset->findEffectByName("fade"), first);
    // This child has no name in the file. Giving it one here shows that the search by name looks
    // at the children as they are now, inside the composite.
    auto* inner = static_cast<eUIMultiEffect*>(asset->getEffect("seq", true))->effect(1);
    inner->_name = "second";
    EXPECT_EQ(asset->findEffectByName("second"), inner);
    // The file contains no eUIEmptyEffect, so the twin is the only one the search by type can
    // find.
    EXPECT_EQ(asset->findEffectByType(&eUIEmptyEffect::typeInfo), twin);
}

TEST_F(UIAsset, RestartStopsEffectsAndPutsOpacitiesBack) {
    // Moves the root away from its starting opacity of 0; without this the check after the restart
    // would pass even if nothing were put back.
    root->setCurrentBlend(1.0f);
    // Played backwards from its end, the effect has brought the first image to 0.7 after 3 frames,
    // so the 1 expected below has to come from the restart.
    asset->playEffect("fade", false, false);
    asset->update(3.0f);
    asset->restart();
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
    EXPECT_EQ(root->getBlend(), 0.0f);
    EXPECT_EQ(a->getBlend(), 1.0f);
}

TEST_F(UIAsset, AnEmbeddedAssetMovesRestartsAndUpdatesWithItsNode) {
    // A panel at (100, 50) embedding an asset whose image sits at (10, 20) and fades in 10 frames.
    const std::string embedded =
        "<property name=\"_asset\" type=\"objectRef\" value=\"eUIAsset\">"
        "<property name=\"_nodes\" type=\"objectRef[]\">" +
        image("inner", "10,20") + "</property><property name=\"_effects\" type=\"objectRef[]\">" +
        blend("fade", "$._nodes[0]._asset._nodes[0]", "10") + "</property></property>";
    // The embedded asset is written inside the outer file, so the path of its effect starts at the
    // outer asset and passes through the node's _asset to reach the image.
    media.put("ui/xref.exui", "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
                              "<item value=\"eUIXrefNode\">" +
                                  prop("_leftTop", "float2", "100,50") + embedded +
                                  "</item></property></object>");
    eRef<eUIAsset> outer = loadUIAsset("ui\\xref.exui");
    ASSERT_NE(outer, nullptr);
    ASSERT_TRUE(outer->root(0)->isKindOf(&eUIXrefNode::typeInfo));
    auto* xref = static_cast<eUIXrefNode*>(outer->root(0));
    eUIAsset* inner = xref->asset();
    ASSERT_NE(inner, nullptr);
    // The inner asset knows the node that embeds it, which ties the inner nodes' world positions
    // to that node.
    EXPECT_EQ(inner->owner(), xref);
    eUINode* picture = inner->root(0);
    // The node's 100 plus the image's own 10.
    EXPECT_FLOAT_EQ(picture->getWorldLeftTop().x, 110.0f);
    xref->setLeftTop(ePoint2(200.0f, 60.0f));
    EXPECT_FLOAT_EQ(picture->getWorldLeftTop().x, 210.0f);
    // The world position follows the node after it has moved: 60 + 20 vertically, 200 + 10
    // horizontally.
    EXPECT_FLOAT_EQ(picture->getWorldLeftTop().y, 80.0f);

    // Started on the inner asset but advanced and stopped only through the outer one, which shows
    // that update and restart are both passed down through the node.
    inner->playEffect("fade", true, true);
    outer->update(5.0f);
    EXPECT_FLOAT_EQ(picture->getBlend(), 0.5f) << "updated through the node";
    outer->restart();
    EXPECT_FALSE(inner->isPlayingEffect("fade"));
}

TEST_F(UIAsset, AFileThatIsNoAssetGivesNull) {
    // The file is well formed and its object can be made, but it is a single image and not an
    // asset.
    media.put("ui/node.exui", "<object type=\"eUIImage\"/>");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadUIAsset("ui\\node.exui"), nullptr);
    // Both captures are ended even though their text is dropped, because Google Test allows only
    // one open capture for each stream and a later test could not start its own.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace
