// The ask handler over an infobox: it is the autosaver's current ask callback while begun, the
// answers follow the chosen option once the box has opened and closed, a box restarted before it
// opened never answers, a handler without an infobox warns once and answers 0, and the memory
// card asks through it when its caller passes no callback.
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/ask_callback_handler.h"
#include "game/screens/infobox.h"
#include "game/screens/tests/screen_fixture.h"
#include "testing/fatal_capture.h"

namespace {

class AskHandler : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        box = new eUIInfobox;
        box->begin(owner.get(), nullptr);
        handler = new eAskCallbackHandler;
        handler->infobox = box.get();
        handler->begin(owner.get(), nullptr);
    }
    void TearDown() override {
        handler->end(owner.get(), nullptr);
        box->end(owner.get(), nullptr);
        handler = nullptr;
        box = nullptr;
        ScreenTest::TearDown();
    }
    // One frame: the box, then the handler, as the actor updates its gadgets.
    void frame() {
        box->advance(1.0f);
        handler->poll();
    }
    // Frames until the box has the state; false when it never does.
    bool runUntil(int state) {
        for (int i = 0; i < 200; ++i) {
            frame();
            if (box->getState() == state)
                return true;
        }
        return false;
    }

    eRef<eUIInfobox> box;
    eRef<eAskCallbackHandler> handler;
};

TEST_F(AskHandler, ItIsTheCurrentCallbackBetweenBeginAndEnd) {
    EXPECT_EQ(theAutosaver.askCallback(), static_cast<eAskCallback*>(handler.get()));
    eRef<eAskCallbackHandler> later(new eAskCallbackHandler);
    later->begin(owner.get(), nullptr);
    EXPECT_EQ(theAutosaver.askCallback(), static_cast<eAskCallback*>(later.get()));
    // The earlier handler's end leaves the later one in place; the later one's clears it.
    handler->end(owner.get(), nullptr);
    EXPECT_EQ(theAutosaver.askCallback(), static_cast<eAskCallback*>(later.get()));
    later->end(owner.get(), nullptr);
    EXPECT_EQ(theAutosaver.askCallback(), nullptr);
    handler->begin(owner.get(), nullptr);
}

// Nothing until the box has opened and closed; then the chosen option's number (0 for none), once.
TEST_F(AskHandler, TheAnswerIsTheChosenOptionOnceTheBoxClosed) {
    struct Case {
        const char* action;
        int answer;
    };
    for (const Case& c : {Case{"option0", 1}, Case{"option1", 2}, Case{"", 0}}) {
        SCOPED_TRACE(c.answer);
        handler->ask("gcn_load_failed", "retry", "skip_saving", "");
        EXPECT_TRUE(handler->asked());
        EXPECT_EQ(box->elements().count(), 4);
        EXPECT_EQ(handler->getAnswer(), 0);
        frame();
        EXPECT_TRUE(handler->opened());
        EXPECT_EQ(handler->getAnswer(), 0);
        ASSERT_TRUE(runUntil(eUIInfobox::OPEN));
        EXPECT_EQ(box->optionCount(), 3);
        EXPECT_EQ(handler->getAnswer(), 0);
        if (*c.action)
            box->processAction(eString(c.action));
        else
            box->close();
        EXPECT_EQ(handler->getAnswer(), 0);
        ASSERT_TRUE(runUntil(eUIInfobox::CLOSED));
        EXPECT_EQ(handler->getAnswer(), c.answer);
        EXPECT_FALSE(handler->asked());
        EXPECT_EQ(handler->getAnswer(), 0);
    }
}

// A box restarted before it reached state 1 never answers, nor does the handler's own restart.
TEST_F(AskHandler, ARestartBeforeOpeningNeverAnswers) {
    handler->ask("q", "a", "b", "c");
    box->restart();
    for (int i = 0; i < 50; ++i) {
        frame();
        EXPECT_EQ(handler->getAnswer(), 0);
    }
    handler->ask("q", "a", "b", "c");
    frame();
    handler->restart();
    box->restart();
    for (int i = 0; i < 50; ++i) {
        frame();
        EXPECT_EQ(handler->getAnswer(), 0);
    }
}

TEST_F(AskHandler, WithoutAnInfoboxItWarnsOnceAndNeverAnswers) {
    eRef<eAskCallbackHandler> lonely(new eAskCallbackHandler);
    lonely->begin(owner.get(), nullptr);
    const std::string first = consoleOf([&] { lonely->ask("gcn_load_failed", "retry", "skip_saving", ""); });
    EXPECT_NE(first.find("gcn_load_failed"), std::string::npos) << first;
    EXPECT_EQ(consoleOf([&] { lonely->ask("q", "a", "b", "c"); }), "");
    lonely->poll();
    EXPECT_EQ(lonely->getAnswer(), 0);
    lonely->end(owner.get(), nullptr);
    handler->begin(owner.get(), nullptr);
}

// The memory card, given no callback, asks through the handler: retry, skip, and the third option
// is the card's fatal error.
TEST_F(AskHandler, TheMemoryCardAsksThroughTheHandler) {
    eRef<eMemoryCardWin32> card(new eMemoryCardWin32);
    struct Case {
        const char* action;
        bool keepsWaiting;
        bool retry;
    };
    for (const Case& c : {Case{"option0", true, true}, Case{"option1", false, false}}) {
        SCOPED_TRACE(c.action);
        card->ask(5, nullptr);
        ASSERT_TRUE(runUntil(eUIInfobox::OPEN));
        bool retry = false;
        EXPECT_TRUE(card->getAnswer(0, nullptr, &retry));
        box->processAction(eString(c.action));
        ASSERT_TRUE(runUntil(eUIInfobox::CLOSED));
        consoleOf([&] { EXPECT_EQ(card->getAnswer(0, nullptr, &retry), c.keepsWaiting); });
        EXPECT_EQ(retry, c.retry);
    }
    card->ask(5, nullptr);
    ASSERT_TRUE(runUntil(eUIInfobox::OPEN));
    box->processAction(eString("option2"));
    ASSERT_TRUE(runUntil(eUIInfobox::CLOSED));
    bool retry = false;
    EXPECT_EQ(fatalMessage([&] { card->getAnswer(0, nullptr, &retry); }),
              "askCallback->getAnswer returned unsupported answer. eAnswer = 3");
}

} // namespace
