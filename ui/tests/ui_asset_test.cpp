// The user interface's stand-in asset: read from its XML file with nodes, effects and weak
// pointers; effects played as timers forwards and backwards, in series and in parallel; missing
// effects; restart.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

std::string image(const char* name, const char* leftTop) {
    return "<item value=\"eUIImage\">" + prop("_name", "string", name) + prop("_leftTop", "float2", leftTop) +
           prop("_size", "float2", "8,4") + "</item>";
}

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

class UIAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ClassTable::isRegistered()) {
            // The interface's gadgets stand on the runtime's Gadget.
            bindScriptRuntimeClasses();
            bindXmlClasses();
            bindSceneClasses();
            ClassTable::bind(materialClassRegistrations());
            bindUIClasses();
            ClassTable::registerAll();
        }
    }
    void SetUp() override {
        media.put("ui/test.exui", ASSET);
        asset = loadUIAsset("ui\\test.exui");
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
    EXPECT_EQ(fade->node(), a);
    EXPECT_EQ(asset->getEffect("both", true)->findByType(&eUIBlendEffect::typeInfo),
              static_cast<eUIMultiEffect*>(asset->getEffect("both", true))->effect(0));
    EXPECT_STREQ(asset->fileName().c_str(), "ui\\test.exui");
}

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
    EXPECT_FLOAT_EQ(a->getBlend(), 0.6f);
    asset->playEffect("fade", true, true);
    asset->update(2.0f);
    EXPECT_FLOAT_EQ(a->getBlend(), 0.2f);
    asset->update(100.0f);
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
}

TEST_F(UIAsset, MissingEffectsAreIgnoredUnlessRequired) {
    asset->playEffect("nope", true, false);
    EXPECT_FALSE(asset->isPlayingEffect("nope"));
    EXPECT_EQ(asset->getEffect("nope", false), nullptr);
    QuietFatalReports quiet;
    EXPECT_EQ(fatalMessage([&] { asset->getEffect("nope", true); }), "UIEffect nope not found!");
}

TEST_F(UIAsset, RestartStopsEffectsAndPutsOpacitiesBack) {
    root->setCurrentBlend(1.0f);
    asset->playEffect("fade", false, false);
    asset->update(3.0f);
    asset->restart();
    EXPECT_FALSE(asset->isPlayingEffect("fade"));
    EXPECT_EQ(root->getBlend(), 0.0f);
    EXPECT_EQ(a->getBlend(), 1.0f);
}

TEST_F(UIAsset, AFileThatIsNoAssetGivesNull) {
    media.put("ui/node.exui", "<object type=\"eUIImage\"/>");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(loadUIAsset("ui\\node.exui"), nullptr);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace
