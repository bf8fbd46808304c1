/*
 * Checks the hint box: where its lines are placed, how it unfolds and folds, and that several
 * writers share one box. The fixture provides what the writer needs before begin: the pictures in
 * the media folder, a font, a current scene with a node named "OrthoNode" and an actor that also
 * carries a speaking gadget. Each test sets a text, calls show or hide and advances by single
 * frames. setText and status print to the console, so the tests capture that output and compare it
 * where it matters.
 */
#include "data/lang.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/speaking.h"
#include "game/story/tests/story_class_table.h"
#include "game/story/tips_writer.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One opaque white pixel.
std::vector<std::uint8_t> tinyTarga() {
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
}

// A hint box on an actor that speaks, under the scene's "OrthoNode", with the hint pictures.
class Tips : public MediaFolderTest {
protected:
    void SetUp() override {
        bindStoryClassTable();
        for (const char* name : {"samFishorHead", "left", "center", "right"})
            put(std::string("menu/UserInterface/hint/") + name + ".tga", tinyTarga());
        uiTextFont = buildBuiltInFont();
        theLang.clearTags();
        theLang.addTag("one", eWString(u"Jump"), 0);
        theLang.addTag("two", eWString(u"Jump|over the fence"), 0);
        theLang.addTag("three", eWString(u"Jump|over|the fence"), 0);
        scene = new eScene();
        eScene::setCurrent(scene.get());
        ortho = new eGroup;
        ortho->setName(eString("OrthoNode"));
        scene->attachChild(ortho.get());
        script = new Script(eString("hinter"));
        // Both gadgets are declared before the actor receives the script, so the two slots exist
        // when the gadgets are put in them.
        int speakerSlot = script->declareGadget(script.get(), eString("speaker"), &eSpeaking::typeInfo);
        int tipsSlot = script->declareGadget(script.get(), eString("tips"), &eSpeaking::typeInfo);
        owner = new Actor;
        owner->setName(eString("hinter"));
        owner->setScript(script.get());
        scene->attachChild(owner.get());
        speaker = new eSpeaking;
        tips = new eTipsWriter;
        owner->setGadget(speakerSlot, speaker.get());
        owner->setGadget(tipsSlot, tips.get());
        // The speaker is begun before the hint writer, so the actor already has a working speaking
        // gadget when the hint writer begins.
        speaker->begin(owner.get(), script.get());
        tips->begin(owner.get(), script.get());
        tips->restart();
    }
    // The gadgets and the actor are let go while the font and the current scene are still set, and
    // those two globals are cleared last.
    void TearDown() override {
        tips = nullptr;
        speaker = nullptr;
        owner = nullptr;
        theLang.clearTags();
        uiTextFont = nullptr;
        eScene::setCurrent(nullptr);
    }
    float scaleOfRoot() const { return tips->root()->getLocalSRP().scale; }

    eRef<eScene> scene;
    eRef<eGroup> ortho;
    eRef<Script> script;
    eRef<Actor> owner;
    eRef<eSpeaking> speaker;
    eRef<eTipsWriter> tips;
};

TEST_F(Tips, LinesSitInTheMiddleOfTheBox) {
    struct Case {
        const char* tag;
        std::vector<float> ys;
    };
    // Neighbouring lines are 25 units apart, and the whole block moves up as lines are added: the
    // first is at -21.25 for two fields and at -40 for three. The short tip comes again after the
    // long ones to show that the third field is emptied.
    const Case cases[] = {
        {"one", {-21.25f, 3.75f}},
        {"two", {-40.0f, -15.0f, 10.0f}},
        {"three", {-40.0f, -15.0f, 10.0f}},
        {"one", {-21.25f, 3.75f}},
    };
    for (const Case& c : cases) {
        std::string console = stdoutOf([&] { tips->setText(eString(c.tag)); });
        // rfind with position 0 can match nowhere but at the start, so this tests the beginning of
        // the output and ignores the rest.
        EXPECT_EQ(console.rfind("  _textToDisplay", 0), 0u) << console;
        for (int i = 0; i < eTipsWriter::FIELDS; ++i) {
            eTextField* field = eTipsWriter::field(i);
            if (i < int(c.ys.size())) {
                EXPECT_FLOAT_EQ(field->origin.y, c.ys[std::size_t(i)]) << c.tag << " " << i;
                EXPECT_TRUE(field->isEnabled());
            } else {
                // A field the tip does not use keeps nothing of the one before.
                EXPECT_EQ(field->laidOutCount(), 0) << c.tag << " " << i;
                EXPECT_FALSE(field->isEnabled());
            }
        }
    }
}

TEST_F(Tips, TheBoxUnfoldsInTenFramesAndFoldsFromWhereItIs) {
    stdoutOf([&] { tips->setText(eString("one")); });
    tips->show();
    EXPECT_EQ(scaleOfRoot(), 0.0f);
    for (int i = 0; i < 5; ++i)
        tips->advance(1.0f);
    // The scale follows a sine over ten frames, 9 degrees a frame, so after five it is the sine of
    // 45 degrees, about 0.707.
    EXPECT_NEAR(scaleOfRoot(), std::sin(45.0f * 3.14159265f / 180.0f), 1e-5f);
    // Folding runs the same clock backwards from where it stands: 5 becomes 4 after one frame, and
    // four more frames close the box.
    tips->hide();
    tips->advance(1.0f);
    EXPECT_FLOAT_EQ(tips->openTime(), 4.0f);
    for (int i = 0; i < 4; ++i)
        tips->advance(1.0f);
    EXPECT_EQ(tips->mode(), 0);
    EXPECT_FALSE(tips->root()->isEnabled());
    std::string console = stdoutOf([&] { EXPECT_FALSE(tips->status(eString("isTipVisible"), nullptr)); });
    EXPECT_EQ(console, "isTipVisible 0\n");
    stdoutOf([&] { tips->setText(eString("one")); });
    tips->show();
    // Twelve frames are more than the box needs, which shows that the clock stops at 10 and the
    // scale at 1.
    for (int i = 0; i < 12; ++i)
        tips->advance(1.0f);
    EXPECT_FLOAT_EQ(tips->openTime(), 10.0f);
    EXPECT_FLOAT_EQ(scaleOfRoot(), 1.0f);
    EXPECT_TRUE(stdoutOf([&] { EXPECT_TRUE(tips->status(eString("isTipVisible"), nullptr)); }) ==
                "isTipVisible 1\n");
}

TEST_F(Tips, ASecondWriterSharesTheBox) {
    eRef<eTipsWriter> second(new eTipsWriter);
    // Takes over slot 1, where the fixture's own writer was. The second begin must find the
    // existing box and reuse it.
    owner->setGadget(1, second.get());
    second->begin(owner.get(), script.get());
    EXPECT_EQ(second->root(), tips->root());
    int roots = 0;
    // Counting the children by name catches a second box even if the writers agreed on one root
    // pointer.
    for (int i = 0; i < ortho->childCount(); ++i)
        roots += ortho->child(i)->getName() == "tipsWriterRoot";
    EXPECT_EQ(roots, 1);
    // Puts the fixture's writer back, so the actor holds it again when TearDown runs.
    owner->setGadget(1, tips.get());
}

} // namespace
