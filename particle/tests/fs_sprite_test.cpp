// Full-screen operations: the overlay sprite's picture under alpha, disabling, "-nofss", the draw
// switch and the UI fade; its script interface; the motion-blur source of two gadgets; the effects
// start-up.
#include "engine/app/render_link.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/full_screen_buffer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "particle/angle_table.h"
#include "particle/effects_module.h"
#include "particle/fs_sprite.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/static_pool.h"
#include "script/vocabulary/boxes.h"
#include "testing/render_fixture.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Renders single frames and reads their pixels back, so most expected colours are worked out from
// the frame colour below mixed with the sprite's own. The fixture starts the renderer, begins one
// sprite and offers drawnCentre(), which the table of cases uses after changing the sprite by
// message or through globals. Those globals and the draw switches outlive a test, so both the case
// loop and TearDown() put them back. The plain tests at the end read no picture: they look at type
// information, option parsing, the pointer to the running blur source and the contents of the
// static pool.
constexpr float BACK[3] = {0.2f, 0.4f, 0.6f};

// A sprite begun and restarted on a current scene, drawn over a plain frame on the 4:3 screen.
class FullScreenSprite : public RenderFixture {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, false);
        eScene::setCurrent(scene.get());
        sprite->begin(nullptr, nullptr);
        sprite->restart();
        sprite->color = ePoint3(1.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        // The sprite is ended and released while the renderer still exists, before the base class
        // tears it down. The scene is a fixture member that lives until after TearDown(), so it
        // must stop being the current scene here, or the global would point at a deleted object.
        sprite->end(nullptr, nullptr);
        sprite = nullptr;
        noFullScreenSprites = false;
        fullScreenSpriteFade = 1.0f;
        setDrawSwitches(0x40001FFF);
        eScene::setCurrent(nullptr);
        RenderFixture::TearDown();
        // Later tests in this program prepare meshes without a renderer.
        setRenderLink(nullptr);
        setMeshDrawLink(nullptr);
    }
    // The centre pixel after the sprite drew over the frame, as 0..1 colours.
    ePoint3 drawnCentre() {
        beginFrame(BACK[0], BACK[1], BACK[2]);
        context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
        glDisable(GL_CULL_FACE);
        sprite->draw(context.get());
        context->end2D();
        // The picture is read before the frame is presented, because the back buffer's contents
        // are not dependable after a swap.
        Picture picture = readPicture();
        DXRDR->presentFrame(false);
        const std::uint8_t* p = picture.at(WIDTH / 2, HEIGHT / 2);
        return ePoint3(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
    }
    // Mixes the fixture's red sprite over BACK. An opacity of 0.5 gives (0.6, 0.2, 0.3), and 0
    // gives BACK itself, which is how a case states that nothing was drawn.
    static ePoint3 over(float opacity) {
        return ePoint3(BACK[0] + (1.0f - BACK[0]) * opacity, BACK[1] * (1.0f - opacity),
                       BACK[2] * (1.0f - opacity));
    }

    eRef<eScene> scene{new eScene};
    eRef<eFSSprite> sprite{new eFSSprite};
};

void expectColor(const ePoint3& got, const ePoint3& want, const char* what) {
    // The tolerance of 0.02 is about five steps of an 8-bit channel, enough for rounding in the
    // blend and in the stored pixel.
    EXPECT_NEAR(got.x, want.x, 0.02f) << what;
    EXPECT_NEAR(got.y, want.y, 0.02f) << what;
    EXPECT_NEAR(got.z, want.z, 0.02f) << what;
}

TEST_F(FullScreenSprite, DrawsOnlyWhileAlphaIsRaisedEnabledAndAllowed) {
    struct Case {
        const char* what;
        std::function<void(eFSSprite&)> setUp;
        // What shows on the screen, as opposed to alphaAfter, the value stored in the sprite. They
        // differ where something suppresses the drawing but must leave the script's alpha alone: a
        // disabled sprite shows 0 and still holds 1.
        float opacity;
        float alphaAfter;
    } cases[] = {
        {"new sprite", [](eFSSprite&) {}, 0.0f, 0.0f},
        {"alpha 0.5", [](eFSSprite& s) { s.sendMsg(&s, "alpha_set", 0.5f); }, 0.5f, 0.5f},
        {"alpha 1", [](eFSSprite& s) { s.sendMsg(&s, "alpha_set", 1.0f); }, 1.0f, 1.0f},
        {"disabled keeps alpha",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             s.sendMsg(&s, "disableFx");
         },
         0.0f, 1.0f},
        {"enabled again",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             s.sendMsg(&s, "disableFx");
             s.sendMsg(&s, "enableFx");
         },
         1.0f, 1.0f},
        {"-nofss",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             noFullScreenSprites = true;
         },
         0.0f, 1.0f},
        {"draw switch off",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             setDrawSwitch(DRAW_SWITCH_FULL_SCREEN_SPRITES, false);
         },
         0.0f, 1.0f},
        {"UI half faded",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             fullScreenSpriteFade = 0.5f;
         },
         0.5f, 1.0f},
        {"UI faded out forces alpha to 0",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             // Unlike the half fade, which only scales the picture, a fade of exactly 0 also
             // overwrites the stored alpha.
             fullScreenSpriteFade = 0.0f;
         },
         0.0f, 0.0f},
        {"restart drops alpha and the fade",
         [](eFSSprite& s) {
             s.sendMsg(&s, "alpha_set", 1.0f);
             s.sendMsg(&s, "disableFx");
             fullScreenSpriteFade = 0.25f;
             s.restart();
         },
         0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One sprite serves the whole table, so the restart clears the alpha that the previous
        // case left before the next case sets its own.
        sprite->restart();
        c.setUp(*sprite);
        expectColor(drawnCentre(), over(c.opacity), "centre");
        // Read after the draw, since the case with the UI faded out has its alpha changed by
        // drawing and not by its setup.
        EXPECT_FLOAT_EQ(sprite->alpha.get(), c.alphaAfter);
        // These are globals that the sprite's restart at the top of the loop is not relied on to
        // reset. Left set, "-nofss" would blank the cases that follow it.
        noFullScreenSprites = false;
        fullScreenSpriteFade = 1.0f;
        setDrawSwitches(0x40001FFF);
    }
}

TEST_F(FullScreenSprite, CoversEveryCornerInTheScriptColourAndAddsWhenAdditive) {
    sprite->sendMsg(sprite.get(), "setColor", ePoint3(0.0f, 1.0f, 0.0f));
    sprite->sendMsg(sprite.get(), "alpha_set", 0.5f);
    beginFrame(BACK[0], BACK[1], BACK[2]);
    context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
    glDisable(GL_CULL_FACE);
    sprite->draw(context.get());
    context->end2D();
    Picture picture = readPicture();
    // The corners show a quad that falls short of the screen's edge, which the centre pixel would
    // miss. Only the first entry spells out the pair type; the other braces take it from the list.
    for (auto [x, y] : {std::pair{0, 0}, {WIDTH - 1, 0}, {0, HEIGHT - 1}, {WIDTH - 1, HEIGHT - 1}}) {
        const std::uint8_t* p = picture.at(x, y);
        // Half green over BACK: (0.1, 0.7, 0.3).
        ePoint3 want(BACK[0] * 0.5f, BACK[1] * 0.5f + 0.5f, BACK[2] * 0.5f);
        expectColor(ePoint3(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f), want, "corner");
    }

    // The blend mode is changed between end() and begin(), and the check below expects begin() to
    // have carried it into the material.
    sprite->end(nullptr, nullptr);
    sprite->blendMode = 2;
    sprite->begin(nullptr, nullptr);
    EXPECT_EQ(sprite->material->getTranspMode(), 2);
    sprite->color = ePoint3(0.5f, 0.0f, 0.0f);
    sprite->alpha.set(1.0f);
    // Closes the frame opened at the start of the test, because drawnCentre() begins one of its
    // own.
    DXRDR->presentFrame(false);
    // Additive drawing leaves the frame at full strength and adds the sprite: 0.2 + 0.5 = 0.7 in
    // red, with green and blue unchanged. Ordinary blending at alpha 1 would have replaced the
    // frame with (0.5, 0, 0).
    expectColor(drawnCentre(), ePoint3(BACK[0] + 0.5f, BACK[1], BACK[2]), "additive");
}

TEST(FullScreenOperations, ClassesScriptInterfaceAndTheNoSpriteSwitch) {
    registerParticleTestClasses();
    struct Row {
        const char* name;
        unsigned id;
        const char* gadgetName;
    } rows[] = {{"eFSSprite", 0xff777790u, "fsSprite"}, {"eFSMB", 0xff777791u, "fsmb"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const eTypeInfo* type = TypeInfo::getTypeInfoByName(row.name);
        // An assertion and not an expectation, as the lines below dereference the type.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->classId(), row.id);
        EXPECT_TRUE(type->isDerivedFrom(TypeInfo::getTypeInfoByName("eFSOp")));
        eRef<eFSOp> op(static_cast<eFSOp*>(type->create()));
        ASSERT_TRUE(op);
        EXPECT_STREQ(op->name().c_str(), row.gadgetName);
        EXPECT_EQ(op->color, ePoint3(1.0f, 1.0f, 1.0f));
    }
    eRef<eFSSprite> sprite(new eFSSprite);
    EXPECT_EQ(sprite->_priority, 75.0f);
    EXPECT_EQ(sprite->blendMode, 1);
    EXPECT_TRUE(sprite->material->flags & eMaterial::TWO_SIDED);

    // Sends one command-line option the way the sprite receives it, as a message carrying a
    // string. A negative result means the sprite did not take the option.
    auto offer = [&](const char* option) {
        eRef<eRefMsg> msg(new eRefMsg(eString("parseOption"), new eString2(eString(option))));
        return sprite->handleMsg(msg.get());
    };
    // The option has to match as a whole: a longer word that merely starts with "-nofss" is
    // refused and leaves the switch alone.
    EXPECT_LT(offer("-nofssx"), 0);
    EXPECT_FALSE(noFullScreenSprites);
    EXPECT_GE(offer("-nofss"), 0);
    EXPECT_TRUE(noFullScreenSprites);
    // A plain TEST has no TearDown(), so the global is restored by hand for the tests that draw
    // sprites.
    noFullScreenSprites = false;
}

TEST(FullScreenOperations, TheMotionBlurSourceIsTheLastBegunUntilItEnds) {
    registerParticleTestClasses();
    eRef<eFSMB> first(new eFSMB);
    eRef<eFSMB> second(new eFSMB);
    first->alpha.set(0.8f);
    first->begin(nullptr, nullptr);
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), &first->alpha);
    EXPECT_EQ(first->alpha.get(), 0.0f) << "a run starts without blur";
    second->begin(nullptr, nullptr);
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), &second->alpha);
    // Ending a gadget may clear the source only if the source is its own. Clearing it without that
    // check would switch off the blur of the second gadget, which is still running.
    first->end(nullptr, nullptr);
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), &second->alpha) << "the earlier one leaves the running source alone";
    second->end(nullptr, nullptr);
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), nullptr);

    second->begin(nullptr, nullptr);
    // Released without end(). The source points at a field inside the gadget, so destruction has
    // to clear it or the pointer would dangle.
    second = nullptr;
    EXPECT_EQ(gleGetFSMotionBlurCtrl(), nullptr) << "a destroyed source is not left behind";
}

TEST(FullScreenOperations, TheEffectsStartUpRunsOnceAndFillsTheAngleTable) {
    registerParticleTestClasses();
    initEffectsModule();
    // Counted after the first call and not before it, so the test also holds if the module was
    // already started earlier in the program.
    int gadgets = theStaticPool.gadgetCount();
    initEffectsModule();
    EXPECT_EQ(theStaticPool.gadgetCount(), gadgets);
    int sprite = theStaticPool.indexOfName("fsSprite");
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(theStaticPool.gadget(sprite), staticFullScreenSprite());
    int manager = theStaticPool.indexOfName("theCustomisationManager");
    ASSERT_EQ(manager, sprite + 1);
    EXPECT_STREQ(theStaticPool.gadget(manager)->getTypeInfo()->name(), "eCustomisationAssetManager");
    // Both values fit a sine table indexed in tenths of a degree: entry 900 is 90 degrees with
    // sine 1, entry 300 is 30 degrees with sine 0.5.
    EXPECT_NEAR(angleTable()[900], 1.0f, 1e-6f);
    EXPECT_NEAR(angleTable()[300], 0.5f, 1e-6f);
}

} // namespace
