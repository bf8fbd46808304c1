// The ticker screen's drift and text placement, and the signatures sheet's ticks, range warning,
// closing and "finished" answers.
#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/flowing_text.h"
#include "game/screens/screen_classes.h"
#include "game/screens/signatures.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The value goes into the XML unescaped, so callers must pass text without quotes, ampersands or
// angle brackets.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// The blend runs from 0 to 1 over 10 frames, and the checks below count on that length: 4 frames
// played backwards from 1 leave 0.6. The node argument is a path from the asset's root, such as
// "$._nodes[0]", so the order of the nodes in each asset matters.
std::string blend(const char* name, const std::string& node) {
    return "<item value=\"eUIBlendEffect\">" + prop("_name", "string", name) +
           prop("_duration", "float", "10") + prop("_node", "weakPtr", node) + prop("_start", "float", "0") +
           prop("_end", "float", "1") + "</item>";
}

// The name is what the screen looks the area up by, so it has to match the "leftText" or
// "rightText" that the tests ask for.
std::string textArea(const char* name) {
    return "<item value=\"eUITextArea\">" + prop("_name", "string", name) +
           prop("_maxSpace", "float2", "400,30") + "</item>";
}

// "show" fades only the first node, leftText, whichever side drifts. The drift test therefore
// reads the blend from leftText in both of its cases.
const std::string TICKER = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">" +
                           textArea("leftText") + textArea("rightText") +
                           "</property><property name=\"_effects\" type=\"objectRef[]\">" +
                           blend("show", "$._nodes[0]") + "</property></object>";

// A signature place: a plate whose "checked" fades it in.
const std::string PLACE = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
                          "<item value=\"eUIImage\">" +
                          prop("_size", "float2", "40,20") +
                          "</item></property><property name=\"_effects\" type=\"objectRef[]\">" +
                          blend("checked", "$._nodes[0]") + "</property></object>";

// Turns a zero-based i into a one-based name: place(0) is "sig1" and place(3) is "sig4". All
// places share one asset, and each plays "checked" on its own.
std::string place(int i) {
    return "<item value=\"eUIXrefNode\">" + prop("_name", "string", "sig" + std::to_string(i + 1)) +
           prop("_asset", "objectRef", "ui\\place.exui") + "</item>";
}

// Four places make 1 to 4 the valid signature numbers, which the range checks below rely on.
const std::string SHEET = "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">" +
                          place(0) + place(1) + place(2) + place(3) +
                          "</property><property name=\"_effects\" type=\"objectRef[]\">" +
                          blend("show", "$._nodes[0]") + "</property></object>";

// Widens each char to one UTF-16 unit without decoding, so it is right for ASCII text only.
eWString wide(const char* text) {
    eWString result;
    for (const char* c = text; *c; ++c)
        result += char16_t(*c);
    return result;
}

// Notes the name of each message before the normal handling, so the order of arrival is kept and
// Actor still reacts as usual.
class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return Actor::handleMsg(msg);
    }
    std::vector<std::string> received;
};

// The class tables are registered once for the suite, while the assets are written anew for each
// test. place.exui has to be there as well as the sheet, since the sheet refers to it by path.
class TextScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerScreenClassTable();
        registerUIAssetType();
        registerBitmapAssetType();
    }
    void SetUp() override {
        media.put("ui/ticker.exui", TICKER);
        media.put("ui/sheet.exui", SHEET);
        media.put("ui/place.exui", PLACE);
    }
    // The drawer is a global that outlives the test, so it is ended here and not left to the next
    // test.
    void TearDown() override { theUIDrawer.end(nullptr, nullptr); }

    MediaFolder media;
};

// The speed is left at its default, which the expected numbers put at half a unit a frame: 30
// frames give 15, positive for the left text and negative for the right one.
TEST_F(TextScreens, TheTickerDriftsItsSideAtItsSpeed) {
    const struct {
        bool isLeft;
        const char* moving;
        const char* still;
        float x;
    } cases[] = {{true, "leftText", "rightText", 15.0f}, {false, "rightText", "leftText", -15.0f}};
    for (const auto& c : cases) {
        eFlowingText ticker;
        ticker._rootAssetFilename = "ui\\ticker.exui";
        ticker._isLeft = c.isLeft;
        // Set before begin(); both areas are then expected to carry this size, also the one that
        // gets no text.
        ticker._fontSize = 1.5f;
        ticker.begin(nullptr, nullptr);
        auto* moving = static_cast<eUITextArea*>(ticker.getNode(c.moving));
        auto* still = static_cast<eUITextArea*>(ticker.getNode(c.still));
        EXPECT_EQ(moving->_align, eUITextArea::LEFT);
        ticker.setText(wide("Nowy rekord"));
        EXPECT_EQ(moving->getText(), wide("Nowy rekord"));
        EXPECT_TRUE(still->getText().isEmpty());
        EXPECT_FLOAT_EQ(moving->_fontSize, 1.5f);
        EXPECT_FLOAT_EQ(still->_fontSize, 1.5f);
        // Five frames would move the text by 2.5 if the ticker were already running.
        ticker.advance(5.0f);
        EXPECT_EQ(moving->getOffset().x, 0.0f) << "nothing moves before start";
        ticker.start();
        for (int i = 0; i < 30; ++i) // one second
            ticker.advance(1.0f);
        EXPECT_FLOAT_EQ(moving->getOffset().x, c.x) << c.moving;
        EXPECT_FLOAT_EQ(moving->getOffset().y, 50.0f);
        EXPECT_EQ(still->getOffset().x, 0.0f);
        eUINode* shown = ticker.getNode("leftText");
        // The 30 frames run well past the 10 of the effect, so the blend has stopped at its end
        // value.
        EXPECT_FLOAT_EQ(shown->getBlend(), 1.0f) << "\"show\" played forwards";
        ticker.stop();
        // Checks two things at once: a running ticker would drift 2 more units here, and the
        // effect goes back from 1 by 4/10 to 0.6.
        ticker.advance(4.0f);
        EXPECT_FLOAT_EQ(moving->getOffset().x, c.x) << "stopped";
        EXPECT_FLOAT_EQ(shown->getBlend(), 0.6f) << "\"show\" plays backwards";
        // Started again first, so that it is restart() that has to stop it.
        ticker.start();
        ticker.restart();
        EXPECT_FALSE(ticker.isRunning());
        ticker.end(nullptr, nullptr);
    }
}

TEST_F(TextScreens, SignaturesTickOneByOneAndEveryActionFinishes) {
    eRef<RecordingActor> owner(new RecordingActor);
    eSignaturesSheet sheet;
    sheet._rootAssetFilename = "ui\\sheet.exui";
    sheet.begin(owner.get(), nullptr);
    EXPECT_TRUE(sheet.isClosed());
    // The numbers are one-based, so 0 is refused just like 5 and -1. A refused number must log the
    // error and must not open the sheet.
    for (int index : {0, 5, -1}) {
        const std::string out = stderrOf([&] { sheet.showSignature(index); });
        EXPECT_NE(out.find("eSignaturesSheet::showSignature index out of range"), std::string::npos) << index;
        EXPECT_TRUE(sheet.isClosed()) << index;
    }
    // The highest valid number: it opens the sheet and ticks "sig4" alone.
    sheet.showSignature(4);
    EXPECT_FALSE(sheet.isClosed());
    EXPECT_TRUE(sheet.findAsset("sig4")->isPlayingEffect("checked"));
    EXPECT_FALSE(sheet.findAsset("sig1")->isPlayingEffect("checked"));

    // Only "ok" closes the sheet, but this action counts towards the "finished" messages below as
    // well.
    sheet.processAction("other");
    EXPECT_FALSE(sheet.isClosed());
    sheet.processAction("ok");
    EXPECT_TRUE(sheet.isClosed());
    EXPECT_EQ(sheet.getActionID(), "ok");
    // The owner may receive other messages too, so only the "finished" ones are counted: one for
    // "other" and one for "ok".
    std::vector<std::string> finished;
    for (const std::string& name : owner->received)
        if (name == "finished")
            finished.push_back(name);
    EXPECT_EQ(finished.size(), 2u) << "any action, not only \"ok\"";
    // Opened again, so that the closed state afterwards is the work of restart().
    sheet.showSignature(1);
    sheet.restart();
    EXPECT_TRUE(sheet.isClosed());
    sheet.end(nullptr, nullptr);
}

// The sample assets of both screens, from the built media, bind and run.
TEST_F(TextScreens, TheSampleAssetsBind) {
    // The paths point at the built media while this object lives, so both screens are loaded and
    // run inside its scope.
    ScopedCommonPaths paths(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eFlowingText ticker;
    ticker._rootAssetFilename = "ui\\test\\flowing.exui";
    ticker.begin(nullptr, nullptr);
    ticker.setText(wide("Runde 2"));
    ticker.start();
    ticker.advance(12.0f);
    EXPECT_FLOAT_EQ(ticker.getNode("ticker")->getBlend(), 1.0f);
    // 12 frames at half a unit each give 6.
    EXPECT_FLOAT_EQ(ticker.getNode("leftText")->getOffset().x, 6.0f);
    ticker.end(nullptr, nullptr);

    eSignaturesSheet sheet;
    sheet._rootAssetFilename = "ui\\test\\signatures.exui";
    sheet.begin(nullptr, nullptr);
    sheet.showSignature(2);
    sheet.updateFrames(10.0f);
    // In the sample asset the tick is the second root node of a place, hence root(1). The third
    // place, which was not signed, must stay at 0.
    EXPECT_FLOAT_EQ(sheet.findAsset("sig2")->root(1)->getBlend(), 1.0f) << "the tick shows";
    EXPECT_FLOAT_EQ(sheet.findAsset("sig3")->root(1)->getBlend(), 0.0f);
    sheet.end(nullptr, nullptr);
}

} // namespace
