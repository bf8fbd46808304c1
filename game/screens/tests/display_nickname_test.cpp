// The nickname over an actor: its size with the observer's distance, where it lands on the screen
// (also behind the camera), and the label's life from begin through setNickName and showNickName.
#include "engine/scene/core/transform.h"
#include "game/screens/display_nickname.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/math/point.h"
#include "script/runtime/actor/actor.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>

namespace {

// Checks the nickname label in two ways. Plain tables run the size and placement arithmetic
// without a begun label, and a fixture follows a live label that has an owner actor and fonts. The
// placement cases share the screen size below, so expected positions are written as fractions of
// it. The live tests compare the label with a width measured separately through the font, so they
// hold whatever the glyph sizes are.
constexpr float W = 448.0f * 4.0f / 3.0f;
constexpr float H = 448.0f;

// The factor is 3000 divided by the distance, held at 1 up to 3000: 4000 gives 0.75 and 15000
// gives 0.2. Past 15000 it drops straight to 0, which the 15001 case pins.
TEST(DisplayNickname, ShrinksWithDistanceAndVanishesFarAway) {
    const struct {
        float d;
        float factor;
    } cases[] = {{0.0f, 1.0f},    {1000.0f, 1.0f},  {3000.0f, 1.0f},  {4000.0f, 0.75f},
                 {6000.0f, 0.5f}, {15000.0f, 0.2f}, {15001.0f, 0.0f}, {1e9f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(eDisplayNickname::sizeFactor(c.d), c.factor, 1e-6f) << c.d;
}

TEST(DisplayNickname, PlacesTheLabelOnTheScreen) {
    eRef<eDisplayNickname> label = new eDisplayNickname;
    const struct {
        const char* what;
        ePoint4 clip;
        float d;
        float x, y, scale;
    } cases[] = {
        // In view: the perspective divide, the label lifted by 16 at full size.
        {"centre at 3000", {0.0f, 0.0f, 50.0f, 200.0f}, 3000.0f, W * 0.5f, H * 0.5f - 16.0f, 0.75f},
        {"top right at 6000", {100.0f, 100.0f, 50.0f, 100.0f}, 6000.0f, W, -8.0f, 0.375f},
        // Behind the camera: x divided by 100, y at the bottom edge.
        {"behind", {-50.0f, 30.0f, 5.0f, -20.0f}, 2000.0f, 0.25f * W, H - 16.0f, 0.75f},
        {"at the camera", {40.0f, 30.0f, 5.0f, 1.0f}, 2000.0f, 0.7f * W, H - 16.0f, 0.75f},
        // Between w 1 and 100 both rules blend: at w 50.5 half of each.
        {"blend", {0.0f, 50.5f, 5.0f, 50.5f}, 20000.0f, W * 0.5f, H * 0.5f, 0.0f},
    };
    // At full size the scale is 0.75, times the distance factor: at 6000 that is 0.75 * 0.5 =
    // 0.375, and the lift shrinks to 16 * 0.5 = 8. In the blend case y is halfway between the top
    // edge and the bottom edge, and at 20000 the factor is 0, so there is no lift.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const eDisplayNickname::Placement p = label->place(c.clip, c.d, W, H);
        EXPECT_NEAR(p.position.x, c.x, 1e-3f);
        EXPECT_NEAR(p.position.y, c.y, 1e-3f);
        EXPECT_EQ(p.position.z, 0.0f);
        EXPECT_NEAR(p.scale, c.scale, 1e-6f);
    }
}

class NicknameLabel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerScreenClassTable(); }
    void SetUp() override {
        // Both font globals are filled before the label exists, because begin and setNickName
        // measure text.
        uiTextFont = buildBuiltInFont();
        uiTextFontCopy = buildBuiltInFont();
        owner = new Actor;
        label = new eDisplayNickname;
    }
    void TearDown() override {
        label = nullptr;
        owner = nullptr;
        uiTextFontCopy = nullptr;
        uiTextFont = nullptr;
    }
    // Reads the label's own scale, so it can only be called while the label is alive.
    float widthOf(const char16_t* text) const { return uiTextFontCopy->getTextWidth(text, label->scale); }

    eRef<Actor> owner;
    eRef<eDisplayNickname> label;
};

// begin empties the name but leaves the offset computed from the earlier one, so the two can
// disagree until the next setNickName.
TEST_F(NicknameLabel, ANameGivenBeforeBeginOnlyMeasures) {
    label->setNickName(eString("Ann"));
    label->begin(owner.get(), nullptr);
    EXPECT_TRUE(label->nickname().isEmpty());
    ASSERT_TRUE(label->textField() && label->anchor());
    EXPECT_EQ(label->textField()->getParent(), label->anchor());
    EXPECT_EQ(label->textField()->capacity(), eDisplayNickname::CAPACITY);
    EXPECT_EQ(label->textField()->laidOutCount(), 0) << "the label starts empty";
    EXPECT_FLOAT_EQ(label->textField()->origin.x, -widthOf(u"Ann")) << "but placed for the old name";
    EXPECT_FLOAT_EQ(label->textField()->size, label->scale);
}

// After begin the same call also lays out the glyphs, one for each of the eight letters, and
// shifts the text left by its full width.
TEST_F(NicknameLabel, SetNickNameShowsAndOffsetsTheText) {
    label->begin(owner.get(), nullptr);
    label->setNickName(eString("Rosalind"));
    EXPECT_EQ(label->textField()->laidOutCount(), 8);
    EXPECT_FLOAT_EQ(label->textWidth(), widthOf(u"Rosalind"));
    EXPECT_FLOAT_EQ(label->textField()->origin.x, -label->textWidth());
    EXPECT_GT(label->textWidth(), 0.0f);
}

TEST_F(NicknameLabel, ShowingTogglesTheAnchorAndRestartShows) {
    label->begin(owner.get(), nullptr);
    label->showNickName(false);
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(label->anchor()->isEnabled());
    label->restart();
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->anchor()->isEnabled());
}

} // namespace
