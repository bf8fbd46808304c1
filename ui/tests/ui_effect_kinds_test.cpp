// The effects that change a node, read from an asset: each kind drives its property, the kind
// checks warn on loading and leave other nodes alone, a move played back past its start ends,
// the peak blend, and the typed-out text.
#include "data/lang.h"

#include "io/resource_cache.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/font.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_effect_spell.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The value is pasted in unescaped, so callers must pass text without quotes, ampersands or angle
// brackets.
std::string prop(const char* name, const char* type, const std::string& value) {
    return std::string("<property name=\"") + name + "\" type=\"" + type + "\" value=\"" + value + "\"/>";
}

// Takes properties that prop() has already written out, joined by plain concatenation. The result
// can be an element of an objectRef[] property, as in both lists of assetWith().
std::string item(const char* type, const std::string& properties) {
    return std::string("<item value=\"") + type + "\">" + properties + "</item>";
}

// Root nodes: 0 an image, 1 a text area on the tag "hello", 2 a cross-reference node.
std::string assetWith(const std::string& effects) {
    // The order of the nodes is a contract: simple() refers to them by index, and image() and
    // text() cast roots 0 and 1 without a check. Add new nodes at the end.
    return "<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">" +
           item("eUIImage", prop("_name", "string", "img") + prop("_size", "float2", "8,4")) +
           item("eUITextArea", prop("_name", "string", "text") + prop("_maxSpace", "float2", "300,40") +
                                   prop("_tag", "string", "hello")) +
           item("eUIXrefNode", prop("_name", "string", "xref")) +
           "</property><property name=\"_effects\" type=\"objectRef[]\">" + effects + "</property></object>";
}

// A simple effect of 10 frames named "e" on the root node at index.
std::string simple(const char* type, int node, const std::string& startEnd) {
    // Ten frames make update(5) land exactly half way, which the expected values rely on. The node
    // is given as a path into the asset, so node 1 becomes "$._nodes[1]".
    return item(type, prop("_name", "string", "e") + prop("_duration", "float", "10") +
                          prop("_node", "weakPtr", "$._nodes[" + std::to_string(node) + "]") + startEnd);
}

// Both ends share one type. An effect whose ends have other property names, such as the rotation
// with its degrees, spells them out with prop() instead.
std::string pair(const char* type, const char* start, const char* end) {
    return prop("_start", type, start) + prop("_end", type, end);
}

// The cast is unchecked and holds because assetWith() puts the image first among the root nodes.
eUIImage* image(eUIAsset* asset) {
    return static_cast<eUIImage*>(asset->root(0));
}

// Likewise unchecked: root 1 has to stay the text area.
eUITextArea* text(eUIAsset* asset) {
    return static_cast<eUITextArea*>(asset->root(1));
}

// The string is copied out before the temporary narrow string dies, so the result can be kept and
// shows up readably in a failed comparison.
std::string narrow(const eWString& text) {
    return text.toNarrow().c_str();
}

// The class table and the fonts are set up once for the suite, while the tag "hello" is set again
// before each test because a test may change it.
class UIEffectKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerUIClassTable();
        // Fonts that an earlier suite in the same process left loaded are dropped first, so that
        // the measured widths come from this loadFonts call.
        releaseFonts();
        loadFonts(1);
    }
    static void TearDownTestSuite() { releaseFonts(); }

    void SetUp() override { setHello("Hello"); }
    static void setHello(const char* text) {
        // The old entry goes first, so calling this twice, as SetUp and then a test do, leaves one
        // "hello" and not two. The removal works by prefix: other tags that start with "hello"
        // would go as well.
        theLang.removeTagsStartingWith("hello");
        theLang.addTag("hello", eWString(text), 0);
    }

    // Loads the asset; what the loading printed goes to `printed`.
    eRef<eUIAsset> load(const std::string& effects) {
        // Each case is a new file under the same name: read afresh.
        theFactory.clear();
        // The file must be written before the load below. It is stored under a forward slash and
        // asked for with a backslash, so the loading also relies on the two being treated alike.
        media.put("ui/kinds.exui", assetWith(effects));
        eRef<eUIAsset> asset;
        std::string errors;
        // The inner capture takes stderr and the outer one stdout. The two are joined afterwards,
        // stdout first, so `printed` does not keep the order in which mixed messages came out.
        printed = stdoutOf([&] { errors = stderrOf([&] { asset = loadUIAsset("ui\\kinds.exui"); }); });
        printed += errors;
        // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_NE(asset, nullptr);
        return asset;
    }

    MediaFolder media;
    std::string printed;
};

// Each case plays a 10-frame effect for 5 frames, so every expected value is the middle of its
// start and end. A new effect kind needs just one more row here.
TEST_F(UIEffectKinds, EachKindDrivesItsPropertyHalfway) {
    struct Case {
        const char* name;
        std::string effect;
        std::function<void(eUIAsset*)> check;
    } cases[] = {
        {"move", simple("eUIMoveEffect", 0, pair("float2", "0,0", "100,-20")),
         [](eUIAsset* a) {
             // Half way from 0 to 100 is 50, and from 0 to -20 is -10: the axes move independently
             // and may go negative.
             EXPECT_FLOAT_EQ(image(a)->getOffset().x, 50.0f);
             EXPECT_FLOAT_EQ(image(a)->getOffset().y, -10.0f);
         }},
        {"rotate",
         simple("eUIRotateEffect", 0,
                prop("_startDegrees", "float", "10") + prop("_endDegrees", "float", "90")),
         [](eUIAsset* a) { EXPECT_FLOAT_EQ(image(a)->getRuntimeRotation(), 50.0f); }},
        {"blend", simple("eUIBlendEffect", 0, pair("float", "0", "0.5")),
         [](eUIAsset* a) { EXPECT_FLOAT_EQ(image(a)->getBlend(), 0.25f); }},
        {"resize", simple("eUIResizeEffect", 0, pair("float2", "1,1", "2,3")),
         [](eUIAsset* a) {
             // The start is 1, not 0, so the middle of 1 and 2 is 1.5 and that of 1 and 3 is 2. An
             // effect that scaled the end value alone would give 1 and 1.5.
             EXPECT_FLOAT_EQ(image(a)->getRuntimeScale().x, 1.5f);
             EXPECT_FLOAT_EQ(image(a)->getRuntimeScale().y, 2.0f);
         }},
        {"crop", simple("eUICropEffect", 0, pair("float4", "0,0,0,0", "0.2,0.4,0,0.6")),
         [](eUIAsset* a) {
             // The four components differ, so a swapped side would show. The third stays 0 because
             // both its ends are 0.
             const ePoint4& crop = image(a)->getRuntimeCrop();
             EXPECT_FLOAT_EQ(crop.x, 0.1f);
             EXPECT_FLOAT_EQ(crop.y, 0.2f);
             EXPECT_FLOAT_EQ(crop.z, 0.0f);
             EXPECT_FLOAT_EQ(crop.w, 0.3f);
         }},
        {"colour on an image", simple("eUIColorEffect", 0, pair("color3f", "1,0,0", "0,0,1")),
         [](eUIAsset* a) { EXPECT_EQ(image(a)->_color, ePoint3(0.5f, 0.0f, 0.5f)); }},
        {"colour on a text area", simple("eUIColorEffect", 1, pair("color3f", "1,0,0", "0,0,1")),
         [](eUIAsset* a) {
             EXPECT_EQ(text(a)->_fontColor, ePoint3(0.5f, 0.0f, 0.5f));
             // The colour has three channels, and the effect must leave the opacity of the text
             // alone.
             EXPECT_FLOAT_EQ(text(a)->alpha(), 1.0f);
         }},
        {"font size", simple("eUIFontSizeEffect", 1, pair("float", "1", "2")),
         [](eUIAsset* a) {
             // Laid out again at the new size: as wide as a fresh area at 1.5.
             eRef<eUITextArea> same(new eUITextArea);
             // The same space as the area in the asset, so that both lay out the word under equal
             // conditions.
             same->_maxSpace = ePoint2(300.0f, 40.0f);
             same->setSizeFactor(1.5f);
             same->setText(eWString("Hello"));
             ASSERT_EQ(text(a)->lines().count(), 1);
             EXPECT_FLOAT_EQ(text(a)->lines()[0].width, same->lines()[0].width);
             // Guards the comparison above: if the size factor were ignored in both areas, their
             // widths would still agree.
             EXPECT_GT(same->lines()[0].width, uiTextFont->getTextWidth(u"Hello", 1.0f));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<eUIAsset> asset = load(c.effect);
        // A node of the right kind must load without any message, the counterpart of the warnings
        // tested below.
        EXPECT_EQ(printed, "");
        asset->playEffect(eString("e"), true, true);
        asset->update(5.0f);
        EXPECT_TRUE(asset->isPlayingEffect(eString("e")));
        c.check(asset.get());
    }
}

// Four cases put an effect on a node of the wrong kind and the last one gives no node. Loading
// must still succeed and playing must do nothing, so a mistake in an asset costs a warning and not
// the screen.
TEST_F(UIEffectKinds, KindChecksWarnOnLoadingAndLeaveOtherNodesAlone) {
    struct Case {
        std::string effect;
        const char* warning;
    } cases[] = {
        {simple("eUIColorEffect", 2, pair("color3f", "1,0,0", "0,0,1")),
         "eUIColorEffect 'e' can be used only with [eUIImage] or [eUIParticleEmiter] or [eUITextArea].\n"
         "Got [eUIXrefNode] 'xref'"},
        {simple("eUICropEffect", 1, pair("float4", "0,0,0,0", "1,1,1,1")),
         "eUICropEffect 'e' can be used only with [eUIImage].\nGot [eUITextArea] 'text'"},
        {simple("eUIFontSizeEffect", 0, pair("float", "1", "3")),
         "eUIFontSizeEffect 'e' can be used only with [eUITextArea].\nGot [eUIImage] 'img'"},
        {item("eUISpellEffect", prop("_name", "string", "e") + prop("_node", "weakPtr", "$._nodes[0]") +
                                    prop("_timePerLetter", "float", "2")),
         "eUISpellEffect 'e' can be used only with [eUITextArea].\nGot [eUIImage] 'img'"},
        {item("eUIMoveEffect", prop("_name", "string", "e") + pair("float2", "0,0", "5,5")),
         "[eUIMoveEffect] 'e': Affected node is not set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        eRef<eUIAsset> asset = load(c.effect);
        EXPECT_NE(printed.find(c.warning), std::string::npos) << printed;
        // Measured before playing, because the font size case would change it: from 1 to 3 the
        // factor would be 2 after 5 frames.
        float textWidth = text(asset.get())->lines()[0].width;
        asset->playEffect(eString("e"), true, true);
        asset->update(5.0f);
        // These checks run for every case. The crop effect would have shown 0.5 here and the move
        // 2.5 if either had reached the image.
        EXPECT_EQ(image(asset.get())->getRuntimeCrop(), ePoint4(0.0f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(image(asset.get())->getOffset(), ePoint2(0.0f, 0.0f));
        EXPECT_FLOAT_EQ(text(asset.get())->lines()[0].width, textWidth);
        EXPECT_EQ(narrow(text(asset.get())->getText()), "Hello");
    }
}

// The steps run on one effect and build on each other: elapsed time goes 15, 5, 0 and then tries
// -2. Landing exactly on the start gives no leftover; the step beyond it returns the whole -2 and
// leaves the node at 0.
TEST_F(UIEffectKinds, MovePlayedBackEndsOnTheStepPastItsStart) {
    eRef<eUIImage> node(new eUIImage);
    eRef<eUIMoveEffect> move(
        new eUIMoveEffect(nullptr, node.get(), 1.0f, ePoint2(0.0f, 0.0f), ePoint2(100.0f, 0.0f)));
    // The constructor takes seconds while the clock counts frames, 30 to the second. The steps
    // below are in frames.
    ASSERT_FLOAT_EQ(move->_duration, 30.0f);
    struct Step {
        float dt;
        float leftover;
        float x;
    } steps[] = {
        {15.0f, 0.0f, 50.0f}, {-10.0f, 0.0f, 50.0f / 3.0f}, {-5.0f, 0.0f, 0.0f}, {-2.0f, -2.0f, 0.0f}};
    for (const Step& s : steps) {
        EXPECT_FLOAT_EQ(move->advance(s.dt), s.leftover) << s.dt;
        // A tolerance is used because 5 of 30 frames gives 100 / 6, which has no exact float.
        EXPECT_NEAR(node->getOffset().x, s.x, 1e-4f) << s.dt;
        EXPECT_FLOAT_EQ(node->getOffset().y, 0.0f);
    }
}

// One second is 30 frames, so the peak lies at 15. Steps of 7.5 frames pass 0.5, 1, 0.5 and 0.
TEST_F(UIEffectKinds, PeakBlendShowsTheNodeFullyAtHalfTimeOnly) {
    eRef<eUIImage> node(new eUIImage);
    eRef<eUIBlendEffect> blend(new eUIBlendEffect(nullptr, node.get(), 1.0f, 0.0f, 1.0f));
    // With the linear course the same four steps would give 0.25, 0.5, 0.75 and 1.
    blend->setInterpolationType(eUISimpleEffect::LINEAR_PEAK);
    struct Step {
        float dt;
        float blend;
    } steps[] = {{7.5f, 0.5f}, {7.5f, 1.0f}, {7.5f, 0.5f}, {7.5f, 0.0f}};
    for (const Step& s : steps) {
        EXPECT_EQ(blend->advance(s.dt), 0.0f);
        EXPECT_FLOAT_EQ(node->getBlend(), s.blend);
    }
    // The step before ended exactly on frame 30 and still counted as running, so this whole frame
    // comes back as leftover.
    EXPECT_FLOAT_EQ(blend->advance(1.0f), 1.0f);
}

// No duration is written: the effect derives it from the text and the time per letter, which is in
// frames.
std::string spell(const char* timePerLetter, bool workOnTag) {
    return item("eUISpellEffect", prop("_name", "string", "e") + prop("_node", "weakPtr", "$._nodes[1]") +
                                      prop("_timePerLetter", "float", timePerLetter) +
                                      prop("_workOnTag", "bool", workOnTag ? "1" : "0"));
}

TEST_F(UIEffectKinds, SpellTypesTheTextWhereTheWholeWordStands) {
    eRef<eUIAsset> asset = load(spell("2", true));
    EXPECT_EQ(printed, "");
    auto* effect = static_cast<eUISpellEffect*>(asset->getEffect(eString("e"), true));
    // Five letters of "Hello" at 2 frames each.
    EXPECT_FLOAT_EQ(effect->duration(), 10.0f);
    eUITextArea* area = text(asset.get());
    // Loaded assets start restarted: nothing shows yet.
    ASSERT_EQ(area->lines().count(), 1);
    EXPECT_EQ(narrow(area->lines()[0].text), "");

    asset->playEffect(eString("e"), true, true);
    asset->update(5.0f);
    // 5 frames / 2 per letter is 2.5, and a letter appears only when its time is complete, hence
    // two.
    EXPECT_EQ(narrow(area->lines()[0].text), "He");
    // Despite the name, partialLines() holds the whole word here, while lines() holds the part
    // typed so far.
    EXPECT_EQ(narrow(area->partialLines()[0].text), "Hello");
    EXPECT_FLOAT_EQ(area->lines()[0].width, uiTextFont->getTextWidth(u"Hello", 1.0f))
        << "the line is laid out as the whole word";
    asset->update(5.0f);
    // At exactly 10 frames all letters stand but the effect still counts as playing. It takes the
    // next update, which goes past the end, to finish it.
    EXPECT_EQ(narrow(area->lines()[0].text), "Hello");
    EXPECT_TRUE(asset->isPlayingEffect(eString("e")));
    asset->update(1.0f);
    EXPECT_FALSE(asset->isPlayingEffect(eString("e")));
    // Rewinding must also reach the text area, not just the clock, or the full word would stay
    // visible before a replay.
    effect->rewind();
    EXPECT_EQ(narrow(area->lines()[0].text), "");
}

TEST_F(UIEffectKinds, SpellOffTheTagKeepsTheLoadedTextAndTheTagsDuration) {
    eRef<eUIAsset> asset = load(spell("2", false));
    auto* effect = static_cast<eUISpellEffect*>(asset->getEffect(eString("e"), true));
    // The table changes after loading: the effect keeps what the area held.
    setHello("Hi");
    // Still five letters of 2 frames. Counting the new tag text "Hi" would give 4.
    EXPECT_FLOAT_EQ(effect->duration(), 10.0f);
    eUITextArea* area = text(asset.get());
    effect->advance(4.0f);
    EXPECT_EQ(narrow(area->lines()[0].text), "He");
    // Far past the end, the letter count has to stop at the length of the text.
    effect->advance(100.0f);
    EXPECT_EQ(narrow(area->lines()[0].text), "Hello");
    EXPECT_EQ(narrow(area->partialLines()[0].text), "Hello");
}

// With no time per letter, the number of letters cannot be found by dividing the elapsed time, so
// zero is a case of its own: a duration of 0 and the full text.
TEST_F(UIEffectKinds, SpellWithoutTimePerLetterShowsTheWholeTextAtOnce) {
    eRef<eUIAsset> asset = load(spell("0", true));
    auto* effect = static_cast<eUISpellEffect*>(asset->getEffect(eString("e"), true));
    EXPECT_FLOAT_EQ(effect->duration(), 0.0f);
    // Checked before any advance: the restart at loading, which blanks a timed spell, already
    // shows the whole word here.
    EXPECT_EQ(narrow(text(asset.get())->lines()[0].text), "Hello");
    // With a zero duration nothing is used up, so a following effect would get the full 3 frames.
    EXPECT_FLOAT_EQ(effect->advance(3.0f), 3.0f);
    EXPECT_EQ(narrow(text(asset.get())->lines()[0].text), "Hello");
}

} // namespace
