/*
 * Posts small recorders to an event queue and reads the order they ran in from a shared string.
 * Time moves only through update(), and an event runs once the clock is strictly past its due
 * time; a delay of zero or less runs inside post() itself.
 */
#include "engine/world/event_sys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appends its letter to a shared log whenever it runs.
struct Mark : eExecable {
    Mark(std::string& log_, char letter_) : log(log_), letter(letter_) {}
    int execute(eObject*, eObject*) override {
        log += letter;
        return 0;
    }
    std::string& log;
    char letter;
};

TEST(EventSys, NoDelayRunsAtOnceAndDelaysRunOnceTheTimeIsPast) {
    std::string log;
    Mark now(log, 'n'), later(log, 'l');
    eEventSys events;
    events.post(&now, nullptr, nullptr, 0.0f);
    events.post(&now, nullptr, nullptr, -1.0f);
    EXPECT_EQ(log, "nn");
    events.post(&later, nullptr, nullptr, 5.0f);
    events.update(5.0f); // due exactly now: next update
    EXPECT_EQ(log, "nn");
    events.update(0.5f);
    EXPECT_EQ(log, "nnl");
    EXPECT_EQ(events.pendingCount(), 0);
}

// One large update has to run everything that is due: e at 1, then b, c and d at 5 in the order
// they were posted, then a at 10.
TEST(EventSys, RunsByDueTimeThenPostingOrder) {
    std::string log;
    Mark a(log, 'a'), b(log, 'b'), c(log, 'c'), d(log, 'd'), e(log, 'e');
    eEventSys events;
    events.post(&a, nullptr, nullptr, 10.0f);
    events.post(&b, nullptr, nullptr, 5.0f);
    events.post(&c, nullptr, nullptr, 5.0f);
    events.post(&d, nullptr, nullptr, 5.0f);
    events.post(&e, nullptr, nullptr, 1.0f);
    events.update(20.0f);
    EXPECT_EQ(log, "ebcda");
}

TEST(EventSys, ResetDropsTheQueueAndWhatItKeptAlive) {
    std::string log;
    Mark a(log, 'a');
    eEventSys events;
    eRefCounter* kept = new eRefCounter;
    // This count belongs to the test, so the object survives reset() giving up the queue's own
    // count and can still be asked for it.
    kept->addRef();
    events.post(&a, nullptr, nullptr, 3.0f, kept);
    EXPECT_EQ(kept->refCount(), 2);
    events.update(1.0f);
    events.reset();
    EXPECT_EQ(events.time(), 0.0f);
    EXPECT_EQ(kept->refCount(), 1);
    events.update(10.0f);
    EXPECT_EQ(log, "");
    kept->release();
}

} // namespace
