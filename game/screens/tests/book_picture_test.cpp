// The sample notes book drawn headless with a page dropped mid-turn: the page under it, the
// turning page's front ending at the fold, its back mirrored over the fold, and the three
// shadows, on the 4:3 and the 16:9 virtual screen (the shadow under the fold moves with the
// aspect). Reviewed pictures; QUILL_UPDATE_REFERENCES=1 rewrites them.
#include "engine/window/window.h"
#include "game/screens/book.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "ui/tests/ui_picture_fixture.h"
#include "ui/ui_drawer.h"

#include <gtest/gtest.h>

namespace {

using namespace quizkit;

const ePoint2 AWAY(-1000.0f, -1000.0f);

class BookPicture : public UIPictureFixture {
protected:
    static void SetUpTestSuite() {
        registerScreenTestClasses();
        UIPictureFixture::SetUpTestSuite();
    }
    void SetUp() override {
        UIPictureFixture::SetUp();
        clearPersistentFloats();
        std::vector<Question> list = questions(7);
        list[0].text = "Which gait has four beats?";
        list[0].answers = {"The walk", "The trot", "The canter", "The gallop"};
        list[0].right = 0;
        list[1].text = "What does a farrier fit?";
        list[1].answers = {"Saddles", "Shoes", "Bridles", ""};
        list[1].right = 1;
        makeQuiz(list, 5, 220);
        theGame.setPersistentFloat(eQuizManager::INFORMATION_FLOAT, 5.0f);
        book._rootAssetFilename = "ui\\test\\book.exui";
        book.begin(nullptr, nullptr);
        book.restart();
    }
    void TearDown() override {
        book.end(nullptr, nullptr);
        theUIDrawer.end(nullptr, nullptr);
        setAspectRatio(4, 3);
        theLang.clearTags();
        UIPictureFixture::TearDown();
    }
    // Opens the book, lets the opening hint run out, then drags the right page's corner to at and
    // lets go; the frame is drawn with the clock stopped, so the falling page stays there.
    void dropPageAt(const ePoint2& at) {
        book.show();
        for (int i = 0; i < 120; ++i) {
            book.update(nullptr);
            book.interact(AWAY, false, 1.0f);
        }
        ASSERT_FALSE(book.isHintActive());
        const ePoint3 a = book.rightCorner();
        book.interact(ePoint2(a.x - 40.0f, a.y + 40.0f), true, 1.0f);
        ASSERT_TRUE(book.isDragging());
        book.interact(at, true, 1.0f);
        book.interact(at, false, 1.0f);
        ASSERT_TRUE(book.isMoving());
        scene->step = 0.0f;
    }
    Picture drawOn(float screenWidth) {
        beginFrame(0.2f, 0.25f, 0.3f);
        context->begin2D(0.0f, screenWidth, SCREEN_H, 0.0f);
        glDisable(GL_CULL_FACE);
        book.draw(context.get());
        context->end2D();
        return readPicture();
    }

    eUIBook book;
};

TEST_F(BookPicture, APageMidTurnAtFourToThree) {
    dropPageAt(ePoint2(330.0f, 150.0f));
    EXPECT_TRUE(matchesReference("book_mid_turn_4x3", drawOn(SCREEN_W)));
}

TEST_F(BookPicture, APageMidTurnAtSixteenToNine) {
    setAspectRatio(16, 9);
    dropPageAt(ePoint2(330.0f, 150.0f));
    EXPECT_TRUE(matchesReference("book_mid_turn_16x9", drawOn(448.0f * 16.0f / 9.0f)));
}

} // namespace
