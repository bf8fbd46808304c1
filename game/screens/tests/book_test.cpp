// The notes book and its page turning on a small asset: notes numbered among the quiz's
// questions, two to a page; a count above the questions capped; an answer placed under its
// question's lines; "show" while closing; grabbing and peeking by distance; the corner's limits;
// released and key turns and their timing; a moved book committing nothing; and the fold's
// geometry.
#include "game/screens/book.h"
#include "game/screens/page_fold.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_fonts.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace quizkit;

const ePoint2 FAR(-1000.0f, -1000.0f);

class Book : public ::testing::Test {
protected:
    Book() {
        {
            // The fonts come from the built media, and these paths are meant for this block alone;
            // the book's own files come from the host's media folder.
            ScopedCommonPaths built(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
            releaseFonts();
            loadFonts(1);
        }
        host.media.put("ui/notes_page.exui", pageAsset());
        for (const char* picture :
             {"ui/quiz/material.tga", "ui/quiz/shadow.tga", "ui/quiz/notes_alpha_clean.tga"})
            putPicture(host.media, picture);
        clearPersistentFloats();
        theLang.tolerateMissingTags = true;
    }
    ~Book() override {
        theLang.tolerateMissingTags = false;
        releaseFonts();
    }

    // notes is the number of pieces of information gathered. It is stored as a float and goes in
    // before the screen begins. The default quiz has seven questions.
    void begin(int notes, const std::vector<Question>& list = questions(7)) {
        consoleOf([&] { makeQuiz(list, 5, 220); });
        theGame.setPersistentFloat(eQuizManager::INFORMATION_FLOAT, float(notes));
        book = host.begin(owner.get());
    }
    // Opens the book and lets the opening hint run out, the pointer away.
    void open() {
        book->show();
        // Runs at least five rounds, since nothing may be moving or peeking yet right after
        // show(), and gives up after 200. The ASSERTs below leave just this helper when they fail,
        // not the calling test.
        for (int i = 0; i < 200 && (book->isMoving() || book->isPeeking() || book->isHintActive() || i < 5);
             ++i) {
            book->update(nullptr);
            book->interact(FAR, false, 1.0f);
        }
        ASSERT_FALSE(book->isMoving());
        ASSERT_FALSE(book->isHintActive());
    }
    // Each call is one tick of 1.0, and the turn timings in the tests are counts of these calls.
    // No update() is run here, so turning a page does not depend on it.
    void calls(int n, const ePoint2& pointer = FAR, bool down = false) {
        for (int i = 0; i < n; ++i)
            book->interact(pointer, down, 1.0f);
    }
    // The book's own events, without the base's "endPlayEffect".
    std::vector<std::string> heard() const {
        std::vector<std::string> events;
        for (const std::string& e : owner->received)
            if (e != "endPlayEffect")
                events.push_back(e);
        return events;
    }
    std::string slotText(int slot, int index) { return narrow(book->slotText(slot, index)->getText()); }
    ePoint2 a() { return ePoint2(book->rightCorner().x, book->rightCorner().y); }
    ePoint2 b() { return ePoint2(book->leftCorner().x, book->leftCorner().y); }

    ScreenHost<eUIBook> host{bookAsset()};
    eRef<RecordingActor> owner = new RecordingActor;
    eUIBook* book = nullptr;
};

TEST_F(Book, ThreeNotesOfSevenFillOneSpread) {
    begin(3);
    open();
    // Two notes fill a record, so three notes make two: Q0 with Q1, then Q2 alone. The open spread
    // shows both, at slots 1 and 4, which leaves nothing to turn to.
    ASSERT_EQ(book->records().size(), 2u);
    EXPECT_EQ(slotText(1, 0), "(1/7) Q0");
    EXPECT_EQ(slotText(1, 1), "A") << "the right answer of question 0";
    EXPECT_EQ(slotText(1, 2), "(2/7) Q1");
    EXPECT_EQ(slotText(1, 3), "B");
    EXPECT_EQ(slotText(4, 0), "(3/7) Q2");
    EXPECT_EQ(slotText(4, 2), "") << "the second half stays empty";
    EXPECT_FALSE(book->canTurnForward());
    EXPECT_FALSE(book->canTurnBack());
    EXPECT_FLOAT_EQ(book->rightArrow()->getBlend(), 0.0f);
    EXPECT_EQ(heard(), std::vector<std::string>{"notesShowing"});
}

TEST_F(Book, MoreInformationThanQuestionsIsCappedAtTheQuestions) {
    std::string console = consoleOf([&] {
        begin(9);
        book->show();
    });
    EXPECT_NE(console.find("9 pieces of information for a quiz of 7 questions"), std::string::npos)
        << console;
    // Seven notes at two to a record give four records, and the last holds Q6 with its second half
    // empty.
    ASSERT_EQ(book->records().size(), 4u);
    EXPECT_EQ(narrow(book->records()[3].texts[0]), "(7/7) Q6");
    EXPECT_EQ(narrow(book->records()[3].texts[2]), "");
}

TEST_F(Book, AnAnswerStandsUnderAllItsQuestionsLines) {
    std::vector<Question> list = questions(2);
    list[0].text = "A question long enough to wrap over more than one line of the narrow page text area";
    begin(2, list);
    open();
    eUITextArea* question = book->slotText(1, 0);
    eUITextArea* answer = book->slotText(1, 1);
    const int lines = question->lines().count();
    ASSERT_GE(lines, 2) << "the question must wrap for this test";
    EXPECT_FLOAT_EQ(answer->_leftTop.x, 60.0f);
    // The answer starts at y = 10 plus 23.625 for each question line: with two lines, at 10 +
    // 47.25 = 57.25.
    EXPECT_FLOAT_EQ(answer->_leftTop.y, 10.0f + float(lines) * 23.625f);
}

TEST_F(Book, ShowWhileClosingWaitsForTheCloseToEnd) {
    begin(3);
    open();
    book->hide();
    // The close is still playing, so this show() is remembered rather than obeyed at once; the
    // updates below finish the close and then open the book.
    book->show();
    EXPECT_FALSE(book->isOpen()) << "the close still plays";
    for (int i = 0; i < 5; ++i)
        book->update(nullptr);
    EXPECT_TRUE(book->isOpen());
    EXPECT_EQ(heard(), (std::vector<std::string>{"notesShowing", "notesHiding", "notesShowing"}));
}

TEST_F(Book, GrabsTheCornerWithinReachAndPeeksAwayFromTheSpine) {
    begin(7);
    open();
    ASSERT_TRUE(book->canTurnForward());
    struct Case {
        float distance;
        bool grabs;
    };
    for (const Case& c : {Case{110.0f, true}, Case{130.0f, false}}) {
        // The offset runs diagonally into the page, so dividing by the root of 2 gives the wanted
        // distance: 110 becomes about 77.8 on each axis. The two cases put the limit of the reach
        // between 110 and 130.
        const float d = c.distance / std::sqrt(2.0f);
        calls(1, ePoint2(a().x - d, a().y + d), true);
        EXPECT_EQ(book->isDragging(), c.grabs) << c.distance;
        calls(1, FAR, false);
        open();
    }
    struct Peek {
        float fromSpine;
        bool peeks;
    };
    // The left page is 200 wide, which puts the spine there. A pointer 40 units to its right is
    // too near for a peek, and 60 is enough.
    const float spine = b().x + 200.0f;
    for (const Peek& p : {Peek{40.0f, false}, Peek{60.0f, true}}) {
        calls(1, ePoint2(spine + p.fromSpine, a().y + 50.0f));
        EXPECT_EQ(book->isPeeking(), p.peeks) << p.fromSpine;
        calls(40);
    }
}

TEST_F(Book, TheDraggedCornerStaysOnThePage) {
    begin(7);
    open();
    const float d = 50.0f;
    calls(1, ePoint2(a().x - d, a().y + d), true);
    ASSERT_TRUE(book->isDragging());
    calls(1, ePoint2(b().x - 100.0f, a().y - 50.0f), true);
    EXPECT_FLOAT_EQ(book->corner().x, b().x) << "past the left edge it stays at the edge";
    EXPECT_FLOAT_EQ(book->corner().y, b().y);
    // The corner may not leave a circle round the spine's bottom end whose radius is the page's
    // diagonal, about 360.6 for a page of 200 by 300. The pointer at 900 below the top tries to
    // pull it out.
    const ePoint3 spineBottom(b().x + 200.0f, b().y + 300.0f, 0.0f);
    calls(1, ePoint2(b().x + 200.0f, b().y + 900.0f), true);
    const float diagonal = (book->rightCorner() - spineBottom).length();
    EXPECT_LE((book->corner() - spineBottom).length(), diagonal + 0.01f) << "within the page's diagonal";
}

TEST_F(Book, AReleasedDragTurnsByTheNearerEdge) {
    struct Case {
        float xFromLeft;
        int firstPage;
    };
    // A drop 10 units from the left edge completes the turn, so the first page becomes 2; a drop
    // at 390 falls back and it stays 0.
    for (const Case& c : {Case{10.0f, 2}, Case{390.0f, 0}}) {
        begin(7);
        open();
        const float d = 50.0f;
        calls(1, ePoint2(a().x - d, a().y + d), true);
        const ePoint2 drop(b().x + c.xFromLeft, a().y + 5.0f);
        calls(1, drop, true);
        calls(1, drop, false);
        ASSERT_TRUE(book->isMoving());
        // 15 ticks to cross and 5 held.
        calls(20, drop);
        EXPECT_EQ(book->firstPage(), 0) << c.xFromLeft;
        calls(1, drop);
        EXPECT_EQ(book->firstPage(), c.firstPage) << c.xFromLeft;
        host.screen.end(nullptr, nullptr);
    }
}

TEST_F(Book, AKeyTurnTakesFifteenTicksAndHoldsTwo) {
    begin(7);
    open();
    book->processAction(eString("right"));
    EXPECT_EQ(book->getActionID(), eString("right"));
    // 15 + 2 = 17 ticks pass without a change and the 18th commits. First page 2 means the third
    // record, with notes 5 and 6, hence Q4 in slot 1.
    calls(17);
    EXPECT_EQ(book->firstPage(), 0);
    calls(1);
    EXPECT_EQ(book->firstPage(), 2);
    EXPECT_TRUE(book->canTurnBack());
    EXPECT_EQ(slotText(1, 0), "(5/7) Q4");
}

TEST_F(Book, RightOnTheLastSpreadStillTurnsOntoEmptyPages) {
    begin(3);
    open();
    // With three notes canTurnForward() is false, but the key turns the page all the same: page 2
    // is past the two records, so both slots go blank.
    book->processAction(eString("right"));
    calls(18);
    EXPECT_EQ(book->firstPage(), 2);
    EXPECT_EQ(slotText(1, 0), "");
    EXPECT_EQ(slotText(4, 0), "");
}

TEST_F(Book, AMovedBookCommitsNothing) {
    begin(7);
    open();
    book->processAction(eString("right"));
    calls(5);
    // Moves the pages 5 ticks into a turn that would commit on the 18th. The turn is dropped:
    // nothing moves any more and the first page is unchanged.
    book->getNode("pages")->setLeftTop(ePoint2(130.0f, 50.0f));
    calls(20);
    EXPECT_FALSE(book->isMoving());
    EXPECT_EQ(book->firstPage(), 0);
}

TEST(PageFold, KeepsTheFrontAwayFromTheRestCornerAndMirrorsTheBack) {
    // The right page of a 200 by 300 spread half, its top-right corner pulled 100 units left.
    const eFold fold = makeFold(ePoint2(400.0f, 0.0f), ePoint2(300.0f, 0.0f));
    std::vector<eFoldVertex> front, back;
    // The fold lies halfway between 400 and 300, at x = 350. The front keeps 200 to 350; the rest
    // is mirrored by 700 - x, so the old edge at 400, with u = 1, lands on 300.
    splitPage(fold, ePoint2(200.0f, 0.0f), ePoint2(200.0f, 300.0f), front, back);
    ASSERT_EQ(front.size(), 4u);
    ASSERT_EQ(back.size(), 4u);
    for (const eFoldVertex& v : front)
        EXPECT_LE(v.position.x, 350.0f + 1e-3f);
    // The strip beyond x = 350 lies mirrored on 300..350, its far edge's texture at u = 1.
    for (const eFoldVertex& v : back) {
        EXPECT_GE(v.position.x, 300.0f - 1e-3f);
        EXPECT_LE(v.position.x, 350.0f + 1e-3f);
        if (std::fabs(v.position.x - 300.0f) < 1e-3f) {
            EXPECT_FLOAT_EQ(v.uv.x, 1.0f);
        }
    }
    const eFold none = makeFold(ePoint2(400.0f, 0.0f), ePoint2(400.0f, 0.0f));
    // Equal points mean no fold. The vectors still hold the previous result, so splitPage has to
    // empty them itself for back to come out empty.
    splitPage(none, ePoint2(200.0f, 0.0f), ePoint2(200.0f, 300.0f), front, back);
    EXPECT_EQ(front.size(), 4u);
    EXPECT_TRUE(back.empty()) << "an unturned page has no back";
}

TEST(PageFold, AShadowIsCutToTheSpreadWithItsFallOffCarried) {
    // A band 100 wide from x = 350 (u = 0) to 450 (u = 1), cut at the spread's right edge x = 400.
    const std::vector<eFoldVertex> band = {{ePoint2(350.0f, -50.0f), ePoint2(0.0f, 0.0f)},
                                           {ePoint2(350.0f, 250.0f), ePoint2(0.0f, 1.0f)},
                                           {ePoint2(450.0f, 250.0f), ePoint2(1.0f, 1.0f)},
                                           {ePoint2(450.0f, -50.0f), ePoint2(1.0f, 0.0f)}};
    // The rectangle is given as corner and size. At x = 400 the cut lies 50 of 100 into the band,
    // so u is interpolated to 0.5. The top at y = -50 is cut at 0; the bottom at 250 already fits.
    const std::vector<eFoldVertex> cut = clipToRect(band, ePoint2(0.0f, 0.0f), ePoint2(400.0f, 300.0f));
    ASSERT_EQ(cut.size(), 4u);
    for (const eFoldVertex& v : cut) {
        EXPECT_GE(v.position.y, -1e-3f) << "nothing above the spread";
        EXPECT_LE(v.position.x, 400.0f + 1e-3f);
        if (std::fabs(v.position.x - 400.0f) < 1e-3f) {
            EXPECT_FLOAT_EQ(v.uv.x, 0.5f) << "halfway across the band";
        }
    }
    // This rectangle starts at x = 500, beyond the band's end at 450, so an empty list comes back
    // rather than a shape without area.
    const std::vector<eFoldVertex> outside = clipToRect(band, ePoint2(500.0f, 0.0f), ePoint2(100.0f, 100.0f));
    EXPECT_TRUE(outside.empty());
}

} // namespace
