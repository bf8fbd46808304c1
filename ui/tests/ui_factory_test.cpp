// Code-built UI: nine-slice frames and their inner overlays, the big frame's and the message box's
// appear effects, labels placed at a corner, and the pulse effect; a frame whose picture is missing;
// a screen's message box. The frames load the generated frame pictures of the built media.
#include "data/lang.h"

#include "engine/material/bitmap.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/temporary_folder.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_fonts.h"
#include "ui/ui_root.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Tolerance for layout in pixels and for times in frames, both of which come out of chained float
// sums.
constexpr float EPS = 1e-3f;

// Fonts, media paths and a screen-sized parent are made anew for each test, so layout results do
// not depend on the order of the tests.
class UIFactory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerUIClassTable();
        registerBitmapAssetType();
    }
    void SetUp() override {
        releaseFonts();
        loadFonts(1);
        // Points the file lookup at the built media for as long as the object lives. It is a
        // pointer so that TearDown can end it at a chosen moment.
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
        screen = new eUIArrayArea;
        screen->_maxSpace = ePoint2(uiScreenWidth(), uiScreenHeight());
    }
    void TearDown() override {
        // The nodes go before the paths and the fonts, so that no text area outlives the fonts it
        // was measured with.
        screen = nullptr;
        paths.reset();
        releaseFonts();
    }

    // Advances the effect by whole steps until it reports its end; the frames it took.
    static float runToEnd(eUIEffect* effect, float step) {
        // An effect that ends exactly on a step still answers 0, so the end shows one step later.
        // Taking the leftover off corrects this: 9 frames in steps of 0.5 are seen at 9.5 with 0.5
        // left.
        float frames = 0.0f;
        // The cap turns an effect that never ends into a -1 that fails the caller's check, instead
        // of a hanging test.
        for (int i = 0; i < 10000; ++i) {
            const float left = effect->advance(step);
            frames += step;
            if (left > 0.0f)
                return frames - left;
        }
        return -1.0f;
    }

    std::unique_ptr<ScopedCommonPaths> paths;
    eRef<eUIArrayArea> screen;
};

TEST_F(UIFactory, ABigFrameHoldsNineSlicesAroundItsMiddle) {
    eRef<eUISerialEffect> hide(new eUISerialEffect);
    eRef<eUIFactory::eUIBigFrame> big(new eUIFactory::eUIBigFrame(
        hide.get(), screen.get(), false, ePoint2(10.0f, 20.0f), ePoint2(300.0f, 200.0f)));
    eUIFactory::eFrame* frame = big->frame();
    ASSERT_NE(frame, nullptr);
    // The corners are 16 pixels on each side: 300 - 32 = 268 and 200 - 32 = 168.
    EXPECT_FLOAT_EQ(frame->middleSize().x, 268.0f);
    EXPECT_FLOAT_EQ(frame->middleSize().y, 168.0f);
    // Row by row from the top left: index 4 is the middle and 8 the bottom right corner. Edges
    // stretch along one axis, corners along none.
    const ePoint2 sizes[9] = {{16, 16},  {268, 16}, {16, 16},  {16, 168}, {268, 168},
                              {16, 168}, {16, 16},  {268, 16}, {16, 16}};
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(frame->piece(i), nullptr);
        EXPECT_FLOAT_EQ(frame->piece(i)->getSize().x, sizes[i].x) << "slice " << i;
        EXPECT_FLOAT_EQ(frame->piece(i)->getSize().y, sizes[i].y) << "slice " << i;
    }
    EXPECT_NE(frame->pattern(), nullptr);
    EXPECT_NE(frame->colorMask(), nullptr);
    ASSERT_NE(big->flash(), nullptr);
    EXPECT_EQ(big->flash()->pattern(), nullptr) << "the flash has no pattern";

    // The offsets read next are set by this call, so it has to come first.
    frame->placePieces();
    // The last corner starts after one corner and the middle: 16 + 268 and 16 + 168.
    EXPECT_FLOAT_EQ(frame->piece(8)->getOffset().x, 284.0f);
    EXPECT_FLOAT_EQ(frame->piece(8)->getOffset().y, 184.0f);
    const eUIRect inner = frame->innerRect();
    const ePoint2 at = frame->getWorldLeftTop();
    EXPECT_NEAR(inner.x0 - at.x, 5.5f, EPS) << "the overlays start 11/32 into the corners";
    EXPECT_NEAR(inner.y0 - at.y, 5.5f, EPS);
    // 11/32 of a 16-pixel corner is 5.5, which leaves 10.5 of each corner under the overlays, on
    // both sides of the middle.
    EXPECT_NEAR(inner.x1 - inner.x0, 10.5f + 268.0f + 10.5f, EPS);
    EXPECT_NEAR(inner.y1 - inner.y0, 10.5f + 168.0f + 10.5f, EPS);
    EXPECT_EQ(hide->effectCount(), 2) << "the hide parent hides the flash and the frame";
}

TEST_F(UIFactory, TheBigFrameAppearsInItsTimeWithOrWithoutFlash) {
    struct Case {
        bool withoutFlash;
        // The flash accounts for the difference of 0.3 seconds, or 9 frames: 43.5 against 34.5 in
        // all.
        float seconds;
    } cases[] = {{false, 1.45f}, {true, 1.15f}};
    for (const Case& c : cases) {
        eRef<eUIFactory::eUIBigFrame> big(new eUIFactory::eUIBigFrame(
            nullptr, screen.get(), c.withoutFlash, ePoint2(0.0f, 0.0f), ePoint2(300.0f, 200.0f)));
        EXPECT_EQ(big->flash() == nullptr, c.withoutFlash);
        eUISerialEffect* appear = big->appearEffect();
        EXPECT_NEAR(runToEnd(appear, 0.5f), c.seconds * 30.0f, EPS) << "without flash " << c.withoutFlash;
    }

    eRef<eUIFactory::eUIBigFrame> big(new eUIFactory::eUIBigFrame(
        nullptr, screen.get(), false, ePoint2(0.0f, 0.0f), ePoint2(300.0f, 200.0f)));
    eUISerialEffect* appear = big->appearEffect();
    // The first 12 frames are a wait. Landing exactly on its end does not start the next effect,
    // so a small extra step is needed before the growth shows.
    appear->advance(12.0f);
    appear->advance(0.01f);
    EXPECT_NEAR(big->getRuntimeScale().y, 0.0f, 0.01f) << "it grows from zero height";
    EXPECT_NEAR(big->getRuntimeScale().x, 1.0f, EPS);
    // Completes the 10.5 frames of growth that the 0.01 began. The 3 frames after it bring the
    // height back from 1.1 to 1.
    appear->advance(10.49f);
    EXPECT_NEAR(big->getRuntimeScale().y, 1.1f, 0.01f) << "and overshoots by a tenth";
    appear->advance(3.0f);
    EXPECT_NEAR(big->getRuntimeScale().y, 1.0f, EPS);
    EXPECT_NEAR(big->getBlend(), 1.0f, EPS);
    // A 9-frame wait and half of the 9-frame flash. Together with the 25.5 frames before and the
    // second half of the flash this makes the 43.5 checked above.
    appear->advance(9.0f + 4.5f);
    EXPECT_NEAR(big->flash()->getBlend(), 0.5f, 0.01f) << "the flash peaks half way";
}

// Modes 1, 2 and 3 bring the box in from the left, the right and the top. It runs 10.5 frames to a
// point slightly past its place and 3 frames back. Offsets are relative to that place, so the end
// is 0 in every mode.
TEST_F(UIFactory, AMessageBoxSlidesInByItsMode) {
    const float W = uiScreenWidth(), H = uiScreenHeight();
    struct Case {
        int mode;
        ePoint2 start, overshoot;
    } cases[] = {
        {1, {-1.5f * W, 0.0f}, {30.0f, 0.1f}},
        {2, {1.5f * W, 0.0f}, {-30.0f, 0.1f}},
        {3, {0.0f, -H}, {0.0f, 30.0f}},
    };
    for (const Case& c : cases) {
        eRef<eUISerialEffect> hide(new eUISerialEffect);
        eRef<eUIFactory::eUISmallFrameWithText> box(new eUIFactory::eUISmallFrameWithText(
            hide.get(), screen.get(), eWString("Saved."), false, ePoint2(-1.0f, -1.0f), 1.0f, c.mode));
        eUISerialEffect* appear = box->appearEffect();
        // The start offset is applied on the first advance, not on building. The step is small
        // enough for the movement to stay within the tolerance of 0.1.
        appear->advance(0.0001f);
        EXPECT_NEAR(box->getOffset().x, c.start.x, 0.1f) << "mode " << c.mode;
        EXPECT_NEAR(box->getOffset().y, c.start.y, 0.1f) << "mode " << c.mode;
        // Takes off the small first step so that the slide stands exactly on its 10.5 frames, the
        // moment of overshoot.
        appear->advance(10.5f - 0.0001f);
        EXPECT_NEAR(box->getOffset().x, c.overshoot.x, 0.01f) << "mode " << c.mode;
        EXPECT_NEAR(box->getOffset().y, c.overshoot.y, 0.01f) << "mode " << c.mode;
        appear->advance(3.0f);
        EXPECT_NEAR(box->getOffset().x, 0.0f, EPS) << "mode " << c.mode;
        EXPECT_NEAR(runToEnd(appear, 0.5f), 18.0f, EPS) << "a pause and the flash follow";
        hide->advance(100.0f);
        // Hiding uses the same place to the left for each of the three modes, wherever the box
        // came from.
        EXPECT_NEAR(box->getOffset().x, -1.5f * W, EPS) << "hiding parks it off screen";
    }

    eRef<eUISerialEffect> hide(new eUISerialEffect);
    eRef<eUIFactory::eUISmallFrameWithText> still(new eUIFactory::eUISmallFrameWithText(
        hide.get(), screen.get(), eWString("Saved."), true, ePoint2(0.1f, 0.2f), 1.0f, 0));
    // Without a slide there is also no way to hide by moving off, so the hide parent fades this
    // box to 0 instead.
    EXPECT_EQ(still->appearEffect()->effectCount(), 0) << "mode 0 has no appear motion";
    hide->advance(1.0f);
    EXPECT_FLOAT_EQ(still->getBlend(), 0.0f) << "it is hidden instead";
    // The position is a fraction of the parent's space, which SetUp made as large as the screen.
    EXPECT_NEAR(still->_leftTop.x, 0.1f * uiScreenWidth(), EPS) << "placed where asked";
}

TEST_F(UIFactory, AMessageBoxFitsItsTextAndCentresItself) {
    // The position (-1, -1) asks for centring, unlike the fractions used for a box with a fixed
    // place.
    eRef<eUIFactory::eUISmallFrameWithText> box(new eUIFactory::eUISmallFrameWithText(
        nullptr, screen.get(), eWString("Saved."), false, ePoint2(-1.0f, -1.0f), 1.0f, 1));
    const ePoint2 text = box->text()->getContentSize();
    const ePoint2 size = box->getMaxSpace();
    // The box grows from the measured text by a fixed 32 by 24 pixels, so the text must be set and
    // laid out before the size is known.
    EXPECT_NEAR(size.x, text.x + 32.0f, EPS);
    EXPECT_NEAR(size.y, text.y + 24.0f, EPS);
    EXPECT_NEAR(box->_leftTop.x + size.x / 2.0f, uiScreenWidth() / 2.0f, EPS);
    EXPECT_NEAR(box->_leftTop.y + size.y / 2.0f, uiScreenHeight() / 2.0f, EPS);
    // The two 16-pixel corners take up the extra 32 pixels, leaving the middle exactly as wide as
    // the text.
    EXPECT_NEAR(box->frame()->middleSize().x, text.x, EPS);
}

// A label is placed by its measured size. With share (1, 1) its bottom right corner sits on the
// point; with (0, 0.5) its left edge does, centred in height. The checks add share times size to
// the top left and expect the point.
TEST_F(UIFactory, ALabelEndsAtItsCorner) {
    const ePoint2 box = screen->getMaxSpace();
    struct Case {
        int anchor;
        // The fraction of the label's size that lies left of and above the anchor point.
        ePoint2 share;
        // As a fraction of the parent's space. It is used when the position passed to createLabel
        // is (0, 0).
        ePoint2 point;
    } cases[] = {
        {0, {1.0f, 1.0f}, {0.92f, 0.905f}},  {1, {0.5f, 0.5f}, {0.5f, 0.925f}},
        {2, {0.0f, 0.5f}, {0.075f, 0.925f}}, {3, {0.0f, 0.5f}, {0.075f, 0.075f}},
        {5, {1.0f, 1.0f}, {0.92f, 0.075f}},
    };
    for (const Case& c : cases) {
        eRef<eUIArrayArea> parent(new eUIArrayArea);
        parent->_maxSpace = box;
        eUITextArea* label = eUIFactory::createLabel(parent.get(), nullptr, eWString("Round 2"), c.anchor,
                                                     ePoint2(0.0f, 0.0f), true);
        const ePoint2 size = label->getContentSize();
        // With an empty size the share would drop out of the sums below and a wrong one would
        // pass.
        ASSERT_GT(size.x, 0.0f);
        EXPECT_NEAR(label->_leftTop.x + c.share.x * size.x, c.point.x * box.x, 0.01f)
            << "anchor " << c.anchor;
        EXPECT_NEAR(label->_leftTop.y + c.share.y * size.y, c.point.y * box.y, 0.01f)
            << "anchor " << c.anchor;
        EXPECT_EQ(parent->childCount(), 2) << "the frame, then the text";
    }

    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->_maxSpace = box;
    // A position other than (0, 0) replaces the anchor's own point, but the anchor still decides
    // which corner lies on it: for 0, the text ends at half the width.
    eUITextArea* placed =
        eUIFactory::createLabel(parent.get(), nullptr, eWString("Here"), 0, ePoint2(0.5f, 0.5f), false);
    EXPECT_EQ(parent->childCount(), 1) << "no frame";
    EXPECT_NEAR(placed->_leftTop.x + placed->getContentSize().x, 0.5f * box.x, 0.01f);
}

TEST_F(UIFactory, AHighlightFadesAPictureInUnderTheTextsParentAndGrowsTheText) {
    eRef<eUIArrayArea> entry(new eUIArrayArea);
    entry->_maxSpace = ePoint2(200.0f, 40.0f);
    eRef<eUITextArea> text(new eUITextArea);
    entry->addChildAt(text.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
    text->setText(eWString("Options"));
    // Taken before the highlight exists, as the base for the growth checked at the end.
    const float width = text->lines()[0].width;
    eRef<eUIParallelEffect> reset(new eUIParallelEffect);
    eRef<eUIParallelEffect> highlight =
        eUIFactory::createHighlightEffect(text.get(), reset.get(), eString("ui\\gadgets\\white.tga"));
    // The order matters to the lines below: effect 0 is the fade, and its node is the only handle
    // the test has on the new picture.
    ASSERT_EQ(highlight->effectCount(), 2);
    auto* fade = static_cast<eUISimpleEffect*>(highlight->effect(0));
    auto* image = static_cast<eUIImage*>(fade->node());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getParent(), entry.get()) << "the underlay lies under the text's parent";
    EXPECT_FLOAT_EQ(image->getBlend(), 0.0f);
    EXPECT_FLOAT_EQ(image->getMaxSpace().x, 200.0f) << "with the parent's box";
    // The highlight may draw beyond the area of the entry it lies in.
    EXPECT_TRUE(image->_ignoreDrawingArea);

    EXPECT_NEAR(runToEnd(highlight.get(), 0.5f), 9.0f, EPS) << "0.3 s";
    // The fade ends at half opacity, not full, and the text ends 3.5 percent wider.
    EXPECT_NEAR(image->getBlend(), 0.5f, EPS);
    EXPECT_NEAR(text->lines()[0].width, width * 1.035f, EPS);
    // Building the highlight also gave the reset parent an effect, so playing that alone is enough
    // to take the picture away.
    reset->advance(1.0f);
    EXPECT_FLOAT_EQ(image->getBlend(), 0.0f) << "the reset parent hides it again";
}

// The second splits into four quarters of 7.5 frames: up to 1.2, back to 1, down to 1 / 1.2, about
// 0.833, and back to 1. Ending on 1 lets the pulse be repeated without a jump.
TEST_F(UIFactory, APulseSwellsThenShrinksByItsFactor) {
    eRef<eUIImage> node(new eUIImage);
    eRef<eUISerialEffect> pulse = eUIFactory::createPulseEffect(node.get(), 1.0f, 1.2f);
    EXPECT_TRUE(node->_ignoreDrawingArea);
    const struct {
        float until;
        float scale;
    } steps[] = {{7.5f, 1.2f}, {15.0f, 1.0f}, {22.5f, 1.0f / 1.2f}, {30.0f, 1.0f}};
    float now = 0.0f;
    for (const auto& step : steps) {
        // The table holds absolute times while advance() takes a step, hence the difference.
        pulse->advance(step.until - now);
        now = step.until;
        EXPECT_NEAR(node->getRuntimeScale().x, step.scale, EPS) << "at " << now / 30.0f << " s";
        EXPECT_NEAR(node->getRuntimeScale().y, step.scale, EPS) << "at " << now / 30.0f << " s";
    }
}

} // namespace

// A frame whose picture is missing throws; whoever catches it (a screen's caller, fuzzing, tests)
// must find the parent as before: a half-built frame left in it would be freed while held.
TEST_F(UIFactory, AFrameWithAMissingPictureLeavesItsParentAsItWas) {
    TemporaryFolder media("quill-factory-media");
    // The frames' pictures, but not the flash's: the failure comes after the frame itself is built.
    for (const char* folder : {"ui/frame", "ui/frame2"}) {
        // The parent folders have to exist first, because a recursive copy creates just the last
        // folder of its target.
        fs::create_directories(media / folder);
        fs::copy(fs::path(QUILL_BUILD_MEDIA) / folder, media / folder, fs::copy_options::recursive);
    }
    const struct {
        // The name for the trace. The build function is expected to throw before it returns.
        const char* what;
        std::function<void(eUIArrayArea*)> build;
    } cases[] = {
        {"big frame",
         [](eUIArrayArea* parent) {
             eRef<eUISerialEffect> hide(new eUISerialEffect);
             // The result is dropped on purpose: the constructor throws and the language frees the
             // memory. The hide effect is local, so unwinding releases it together with whatever
             // the constructor had added to it.
             new eUIFactory::eUIBigFrame(hide.get(), parent, false, ePoint2(10.0f, 20.0f),
                                         ePoint2(300.0f, 200.0f));
         }},
        {"message box at a place",
         [](eUIArrayArea* parent) {
             new eUIFactory::eUISmallFrameWithText(nullptr, parent, eWString("Saved."), false,
                                                   ePoint2(0.1f, 0.2f), 1.0f, 1);
         }},
        {"centred message box",
         [](eUIArrayArea* parent) {
             // Centring takes another way through the constructor than a fixed place does, so it
             // needs its own case.
             new eUIFactory::eUISmallFrameWithText(nullptr, parent, eWString("Saved."), false,
                                                   ePoint2(-1.0f, -1.0f), 1.0f, 1);
         }},
    };
    // Overrides the paths set in SetUp. It is a local, so it ends before TearDown resets the outer
    // ones, and the two scopes nest properly.
    ScopedCommonPaths missing(media.string(), media.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pictures loaded by earlier tests are cached; this one must look for them again.
        theFactory.clear();
        eRef<eUIArrayArea> parent(new eUIArrayArea);
        parent->_maxSpace = screen->_maxSpace;
        // A child that was there before shows that the cleanup removes the half-built frame alone
        // and not the whole list.
        eRef<eUIImage> before(new eUIImage);
        parent->addChild(before.get());
        // Read after adding the child, so the comparison at the end also catches a content size
        // still stretched by the removed frame.
        const ePoint2 content = parent->getContentSize();
        std::string message;
        try {
            c.build(parent.get());
        } catch (const eException& e) {
            // Copied, because the exception is gone after the handler. If nothing was thrown, the
            // message stays empty and the search below fails.
            message = e.getMessage().c_str();
        }
        // Naming the flash shows that the frame's own pictures were found, so the failure came
        // late enough to leave something to undo.
        EXPECT_NE(message.find("frame_flash"), std::string::npos)
            << "the missing picture is reported: " << message;
        ASSERT_EQ(parent->childCount(), 1);
        EXPECT_EQ(parent->child(0), before.get());
        EXPECT_EQ(parent->getContentSize().x, content.x);
        EXPECT_EQ(parent->getContentSize().y, content.y);
        // The parent still updates and draws what it holds.
        parent->update(1.0f);
        parent->draw(nullptr, eUIRect{0.0f, 0.0f, 640.0f, 448.0f}, 1.0f);
    }
    // Drops what was cached from the temporary folder, so that later tests load from the built
    // media again.
    theFactory.clear();
}

// A screen's script asks for a message box in one of its areas: the box plays its slide as the
// screen's "messageBox" effect and ends where it was placed.
TEST_F(UIFactory, AScreenSlidesAMessageBoxIntoItsArea) {
    theLang.clearTags();
    // The box is given the tag "saved" and not the text, so the table must hold it before the box
    // is built.
    theLang.addTag("saved", eWString(u"Saved."), 0);
    eUIRoot ui;
    ui.begin(nullptr, nullptr);
    eRef<eUIArrayArea> area(new eUIArrayArea);
    area->_name = "panel";
    eRef<eUIImage> picture(new eUIImage);
    picture->_name = "picture";
    area->addChild(picture.get());
    ui.addNode(area.get(), ePoint2(100.0f, 50.0f), ePoint2(300.0f, 200.0f));
    // Comes after the nodes are added: the calls below look up "panel" and "picture" by name.
    ui.collectNodes();

    ui.addMessageBox("panel", "saved", ePoint2(0.5f, 0.25f), 1.0f, 1);
    ASSERT_EQ(area->childCount(), 2);
    // Child 0 is the picture, so the box is the second child. The cast is unchecked and relies on
    // the count asserted above.
    auto* box = static_cast<eUIFactory::eUISmallFrameWithText*>(area->child(1));
    EXPECT_TRUE(box->text()->getText() == eWString(u"Saved."));
    // The fractions apply to the area, not the screen: 0.5 * 300 = 150 and 0.25 * 200 = 50.
    EXPECT_NEAR(box->_leftTop.x, 150.0f, EPS);
    EXPECT_NEAR(box->_leftTop.y, 50.0f, EPS);
    ASSERT_TRUE(ui.isPlaying(eString("messageBox")));
    ui.updateFrames(1.0f);
    // The slide starts at 1.5 screen widths to the left, so after one frame it is still more than
    // one width away.
    EXPECT_LT(box->getOffset().x, -uiScreenWidth()) << "it starts off screen to the left";
    // The box needs 31.5 frames: 10.5 and 3 for the slide and 18 for the pause and the flash. The
    // limit of 40 leaves room and keeps a stuck effect from hanging the test.
    for (int i = 0; i < 40 && ui.isPlaying(eString("messageBox")); ++i)
        ui.updateFrames(1.0f);
    EXPECT_FALSE(ui.isPlaying(eString("messageBox")));
    EXPECT_EQ(ui.getLastEffect(), "messageBox");
    EXPECT_NEAR(box->getOffset().x, 0.0f, EPS) << "settled on its place";
    // A screen that was disabled since its restart plays the restart when it wakes: the box adds
    // nothing to it, so input is not held meanwhile.
    ui.setEnabled(false);
    ui.restart();
    ui.addMessageBox("panel", "saved", ePoint2(0.1f, 0.6f), 1.0f, 2);
    ui.setEnabled(true);
    ui.updateFrames(1.0f);
    EXPECT_FALSE(ui.isPlaying(eString("restart")));
    EXPECT_TRUE(ui.inputAllowed());

    QuietFatalReports quiet;
    ui.addMessageBox("picture", "saved", ePoint2(0.5f, 0.25f), 1.0f, 1);
    // The three are the picture, the first box and the one added while the screen was disabled.
    // The request for the image added none.
    EXPECT_EQ(area->childCount(), 3) << "an image holds no box";
    // An unknown name is a fatal error, unlike a node of the wrong kind, which is passed over.
    EXPECT_EQ(fatalMessage([&] { ui.addMessageBox("none", "saved", ePoint2(0.5f, 0.25f), 1.0f, 1); }),
              "eUINode none not found");
    ui.end(nullptr, nullptr);
    theUIDrawer.end(nullptr, nullptr);
    // The language table is global, so the tag must not stay behind for other tests.
    theLang.clearTags();
}
