/*
 * Drives the text writer frame by frame without a running application: each test sets a text,
 * calls advance with a step of one frame and looks at the glyph counts, the shared text fields and
 * the messages its owner received. The fixture begins one writer on a recording actor. All writers
 * draw into the same two line fields, so tests read these through static methods, and TearDown has
 * to release the last writer for the next test to get new fields. Timing is exact because the
 * default pace is three frames a letter.
 */
#include "data/lang.h"

#include "engine/scene/core/scene.h"
#include "game/story/text_writer_ex.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingActor : public Actor {
public:
    // Answers 1 for any message without passing it on to Actor, so the name list is a full record
    // and nothing else reacts.
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& r : received)
            n += r == name;
        return n;
    }
    std::vector<std::string> received;
};

// Takes the length from the string itself, so a zero unit in the middle would not cut the
// comparison short.
std::u16string textOf(const eWString& text) {
    return std::u16string(text.c_str(), std::size_t(text.length()));
}

// A writer begun on its own actor, with the built-in font and tags whose lines break at '|'.
class Writer : public FatalReportTest {
protected:
    // The font comes first because the writer's begin gives it to the shared fields, and layout
    // measures with it. The scene must be current before the writer is begun.
    void SetUp() override {
        uiTextFont = buildBuiltInFont();
        scene = new eScene();
        eScene::setCurrent(scene.get());
        owner = new RecordingActor;
        scene->attachChild(owner.get());
        theLang.clearTags();
        theLang.addTag("one", eWString(u"Hello there"), 0);
        theLang.addTag("three", eWString(u"aaaa bbbb cccc dddd eeee ffff"), 0);
        theLang.addTag("var", eWString(u"$n coins, $n left"), 0);
        theLang.addTag("varEnd", eWString(u"Coins: $n"), 0);
        writer = new eTextWriterEx;
        writer->begin(owner.get(), nullptr);
        writer->restart();
    }
    void TearDown() override {
        if (writer->owner())
            writer->end(owner.get(), nullptr);
        // Dropping the last writer destroys the shared fields. That happens here, while the font
        // they were given still exists.
        writer = nullptr;
        theLang.clearTags();
        uiTextFont = nullptr;
        eScene::setCurrent(nullptr);
    }
    // Steps one frame at a time until the owner heard textFinished; the frames taken.
    int framesToFinish(int limit = 2000) {
        for (int frame = 1; frame <= limit; ++frame) {
            writer->advance(1.0f);
            if (owner->count("textFinished") > 0)
                return frame;
        }
        return -1;
    }
    // Lines of two of the four-letter words of "three".
    void twoWordsALine() {
        const eFont& font = *uiTextFont;
        float limit = font.getTextWidth(u"aaaa bbbb ", writer->textSize) +
                      0.5f * font.getTextWidth(u"cccc ", writer->textSize);
        // The writer wraps at rightMargin - 48, so 48 cancels that inset and the left margin alone
        // leaves a width of two and a half words.
        writer->rightMargin = 48.0f;
        writer->leftMargin = uiScreenWidth() - limit;
    }

    eRef<eScene> scene;
    eRef<RecordingActor> owner;
    eRef<eTextWriterEx> writer;
};

TEST_F(Writer, AOneLineTextIsHeldFifteenFramesThenFinishesOnceAndFades) {
    writer->setText(eString("one"));
    EXPECT_EQ(writer->lineGlyphs(0), 11);
    EXPECT_EQ(writer->lineGlyphs(1), 0);
    EXPECT_EQ(eTextWriterEx::lineField(1)->laidOutCount(), 0);
    EXPECT_EQ(eTextWriterEx::lastWriterOwner(), owner.get());
    int frames = framesToFinish();
    ASSERT_GT(frames, 0);
    EXPECT_GT(writer->holdTime(), eTextWriterEx::HOLD_FRAMES);
    // Twelve letter steps of 3 frames pass the line's end; 15 more steps hold it past 15 frames.
    EXPECT_EQ(frames, 3 * (12 + 15));
    EXPECT_TRUE(writer->isFinished());
    EXPECT_TRUE(writer->isFading());
    EXPECT_FALSE(writer->status(eString("isWorking"), nullptr));
    for (int i = 0; i < 10; ++i)
        writer->advance(1.0f);
    EXPECT_TRUE(writer->isDone());
    EXPECT_EQ(owner->count("textFinished"), 1);
    EXPECT_EQ(eTextWriterEx::lineField(0)->laidOutCount(), 0);
    EXPECT_FALSE(eTextWriterEx::lineField(0)->isEnabled());
    EXPECT_FALSE(eTextWriterEx::rewindField()->hasFlags(eNode::VISIBLE));
}

TEST_F(Writer, ThreeLinesScrollOnceAndFinishOnlyAfterTheLast) {
    twoWordsALine();
    writer->setText(eString("three"));
    EXPECT_TRUE(writer->status(eString("isWorking"), nullptr));
    std::vector<std::u16string> pages{textOf(writer->wideText())};
    int frames = 0;
    while (owner->count("textFinished") == 0 && frames < 2000) {
        writer->advance(1.0f);
        ++frames;
        // A change of the wide text marks a scroll, because the writer cuts the first line off it
        // each time the page moves up.
        if (textOf(writer->wideText()) != pages.back())
            pages.push_back(textOf(writer->wideText()));
    }
    EXPECT_EQ(owner->count("textFinished"), 1);
    // One scroll is enough for three lines: the second moves to the top and the third appears
    // below it, so the page after it is the last.
    EXPECT_EQ(pages, (std::vector<std::u16string>{u"aaaa bbbb cccc dddd eeee ffff", u"cccc dddd eeee ffff"}));
    EXPECT_EQ(writer->lineGlyphs(1), 9) << "eeee ffff";
    EXPECT_FALSE(writer->status(eString("isWorking"), nullptr));
}

TEST_F(Writer, AnEmptyTextFadesTheShownPageForSevenFrames) {
    writer->setText(eString("one"));
    for (int i = 0; i < 10; ++i)
        writer->advance(1.0f);
    // The fade clock starts at zero here. After seven frames it reads 7, which is not yet more
    // than 7, so the eighth frame is the one that clears the fields.
    writer->setText(eString());
    EXPECT_TRUE(writer->isFading());
    for (int i = 0; i < 7; ++i)
        writer->advance(1.0f);
    EXPECT_FALSE(writer->isDone()) << "the fade ends once more than 7 frames have passed";
    writer->advance(1.0f);
    EXPECT_TRUE(writer->isDone());
    EXPECT_EQ(eTextWriterEx::lineField(0)->laidOutCount(), 0);
    EXPECT_FALSE(eTextWriterEx::lineField(0)->isEnabled());
    EXPECT_EQ(owner->count("textFinished"), 0);
}

TEST_F(Writer, WithoutHideLastLineTheFinishedPageStays) {
    writer->hideLastLine = false;
    writer->setText(eString("one"));
    ASSERT_GT(framesToFinish(), 0);
    // A finished page that is not hidden is still advanced by the application, and must neither
    // send textFinished again nor lose its letters.
    for (int i = 0; i < 100; ++i)
        writer->advance(1.0f);
    EXPECT_EQ(owner->count("textFinished"), 1);
    EXPECT_FALSE(writer->isFading());
    EXPECT_EQ(eTextWriterEx::lineField(0)->laidOutCount(), 11);
    EXPECT_TRUE(eTextWriterEx::lineField(0)->isEnabled());
}

TEST_F(Writer, TheVariableTakesTheUnitAfterItsFirstOccurrence) {
    struct Case {
        const char* tag;
        const char* name;
        std::u16string expected;
    };
    // The name and one unit after it are replaced, so "$n coins" loses its space and becomes
    // "7coins". At the end of a text there is no such unit, and an empty name replaces nothing.
    const Case cases[] = {
        {"var", "$n", u"7coins, $n left"},
        {"varEnd", "$n", u"Coins: 7"},
        {"one", "$n", u"Hello there"},
        {"one", "", u"Hello there"},
    };
    for (const Case& c : cases) {
        writer->variableName = eString(c.name);
        eFloatMsg set(eString("setVarValue"), 7.0f);
        // The value must arrive before setText, since the variable is put in while the tag is
        // converted and not when it is drawn.
        eTextWriterEx::meta(writer.get(), &set);
        writer->setText(eString(c.tag));
        EXPECT_EQ(textOf(writer->wideText()), c.expected) << c.tag << " " << c.name;
    }
}

TEST_F(Writer, SetActorTruncatesAndRefusesOutsideFourActors) {
    // The fraction is dropped before the range check, so 3.9 selects actor 3, the highest allowed.
    // Whole numbers below 0 or above 3 are fatal.
    writer->setActor(3.9f);
    EXPECT_EQ(writer->currentActor(), 3);
    writer->setActor(0.5f);
    EXPECT_EQ(writer->currentActor(), 0);
    EXPECT_EQ(fatalMessage([&] { writer->setActor(4.0f); }),
              "eTextWriter::setActor() param out of range ! Param == 4 \n");
    EXPECT_EQ(fatalMessage([&] { writer->setActor(-1.0f); }),
              "eTextWriter::setActor() param out of range ! Param == -1 \n");
    EXPECT_NE(fatalMessage([&] {
                  writer->setTag(eString("one"));
              }).find("setTag(): property 'isVoiceMode' should be set."),
              std::string::npos);
}

TEST_F(Writer, TheLetterPaceFitsTheVoice) {
    writer->setText(eString("one"));
    // Eleven letters share what is left after 15 frames: 44 / 11 = 4. A voice of 10 frames would
    // give a negative pace and is raised to 0.05, and a very long one is held at 100.
    writer->fitLetterTimeToVoice(15.0f + 11.0f * 4.0f);
    EXPECT_FLOAT_EQ(writer->letterTime(), 4.0f);
    writer->fitLetterTimeToVoice(10.0f);
    EXPECT_FLOAT_EQ(writer->letterTime(), 0.05f);
    writer->fitLetterTimeToVoice(100000.0f);
    EXPECT_FLOAT_EQ(writer->letterTime(), 100.0f);
    writer->setText(eString());
    // The old text stays in place during the fade, so eight frames must pass before the writer has
    // no text and falls back to a pace of 3.
    for (int i = 0; i < 8; ++i)
        writer->advance(1.0f);
    writer->fitLetterTimeToVoice(100.0f);
    EXPECT_FLOAT_EQ(writer->letterTime(), 3.0f);
}

TEST_F(Writer, TheSkipButtonActsOncePerPress) {
    writer->setText(eString("one"));
    writer->handleSkip(true);
    EXPECT_TRUE(writer->isFading());
    EXPECT_TRUE(writer->isFinished());
    for (int i = 0; i < 10; ++i)
        writer->advance(1.0f);
    writer->setText(eString("one"));
    // No release was seen since the first press, so the new text must not be skipped by a button
    // that is merely held down.
    writer->handleSkip(true);
    EXPECT_FALSE(writer->isFading()) << "the button is still held from the first press";
    writer->handleSkip(false);
    writer->handleSkip(true);
    EXPECT_TRUE(writer->isFading());
    EXPECT_EQ(owner->count("textFinished"), 0) << "a skip sends no textFinished";
}

TEST_F(Writer, ALineNeverHoldsMoreThanSixtyGlyphs) {
    std::u16string seventy(70, u'x');
    theLang.addTag("long", eWString(seventy.c_str()), 0);
    // The tiny size makes all seventy glyphs fit the screen width, so the split into 60 and 10
    // comes from the glyph limit and not from wrapping.
    writer->textSize = 0.05f;
    writer->setText(eString("long"));
    EXPECT_EQ(writer->lineGlyphs(0), 60);
    EXPECT_EQ(writer->lineGlyphs(1), 10);
    EXPECT_EQ(eTextWriterEx::lineField(0)->laidOutCount(), 60);
}

TEST_F(Writer, TheSharedFieldsOutliveTheWriterThatFilledThem) {
    eRef<RecordingActor> other(new RecordingActor);
    scene->attachChild(other.get());
    eRef<eTextWriterEx> second(new eTextWriterEx);
    second->begin(other.get(), nullptr);
    second->setText(eString("one"));
    EXPECT_EQ(eTextWriterEx::lastWriterOwner(), other.get());
    // The first writer's restart leaves the other's page alone.
    writer->restart();
    EXPECT_EQ(eTextWriterEx::lineField(0)->laidOutCount(), 11);
    second->end(other.get(), nullptr);
    // One writer is left after this, so the fields survive. The owner record was already cleared
    // by the second writer's end.
    second = nullptr;
    EXPECT_EQ(eTextWriterEx::lastWriterOwner(), nullptr);
    ASSERT_NE(eTextWriterEx::lineField(0), nullptr);
    writer->setText(eString("three"));
    EXPECT_EQ(eTextWriterEx::lastWriterOwner(), owner.get());
}

// The index wraps inside the field: a full line of 60 glyphs must still come to its end.
TEST_F(Writer, AFullSixtyGlyphLineStillFinishes) {
    // At three frames a letter this takes 91 steps: 61 for the full line, 16 for the 15 glyphs
    // below it and 14 more of holding. That is 273 frames, well inside the limit of 2000.
    theLang.addTag("full", eWString(std::u16string(75, u'a').c_str()), 0);
    writer->setText(eString("full"));
    ASSERT_EQ(writer->lineGlyphs(0), eTextWriterEx::MAX_LINE_GLYPHS);
    ASSERT_EQ(writer->lineGlyphs(1), 15);
    EXPECT_GT(framesToFinish(), 0);
    EXPECT_EQ(owner->count("textFinished"), 1);
}

} // namespace
