/*
 * Tests the animation state: its ring of play records, blend weights, loop modes, rate, track
 * lookup, restart, dumps and archives. Most tests build an eAnimate, add tracks, call play or
 * playRange, advance it with update and then read the newest record through head(). The archive
 * tests go through the helpers written and readInto, which must be given the same version and
 * state-only flag for one set of bytes. The last tests cover the abstract controllers' type
 * records and the plain controller base.
 */
#include "engine/anim/anim_classes.h"
#include "engine/anim/animate.h"
#include "engine/anim/ctrl.h"
#include "engine/anim/tests/anim_test_support.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/exception.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Registered = AnimClassesTest;

// Returns a new raw pointer, which each caller passes straight to addTrack.
eTrack* track(const char* name, float start, float end, std::int32_t mode) {
    return new eTrack(eString(name), start, end, mode);
}

// Without any track the state still has a record to advance, so a frame can be read before
// anything is played.
TEST(Animate, NewStateRunsOneUnboundedRecordOfTrackZero) {
    eAnimate a;
    EXPECT_EQ(a.activeCount(), 1);
    EXPECT_FALSE(a.isFrozen());
    EXPECT_EQ(a.head().trackIndex, 0);
    EXPECT_EQ(a.head().loopMode, LOOP_QUARTZ);
    EXPECT_EQ(a.head().rangeEnd, 1e30f);
    EXPECT_EQ(a.frameStep(), 1.0f);
    a.update(2.5f);
    EXPECT_EQ(a.head().frame, 2.5f);
}

TEST(Animate, BlendsStackAndOlderRecordsDropWhenTheNewestCompletes) {
    eAnimate a;
    a.addTrack(track("a", 0, 100, LOOP_REPEAT));
    // A blend time of 0 replaces the initial record at once instead of stacking on it, hence a
    // count of 1 and full weight.
    a.play(0, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.activeCount(), 1);
    EXPECT_EQ(a.head().weight, 1.0f);

    // After the three rounds even the first blend has run only 3 of its 10 frames, so no record
    // has been dropped yet.
    for (int i = 0; i < 3; ++i) {
        a.play(0, 10.0f, 0.0f, 0.0f);
        a.update(1.0f);
    }
    EXPECT_EQ(a.activeCount(), 4);
    // The newest has run 1 frame; nine more complete its blend.
    a.update(9.0f);
    EXPECT_EQ(a.activeCount(), 1);
    EXPECT_EQ(a.head().weight, 1.0f);
}

TEST(Animate, FifthPushGivesTheNewOldestRecordTheWholeWeight) {
    eAnimate a;
    a.addTrack(track("a", 0, 100, LOOP_REPEAT));
    for (int i = 0; i < 4; ++i)
        a.play(0, 10.0f, 0.0f, 0.0f);
    ASSERT_EQ(a.activeCount(), 4);
    // The oldest record sits just after the head in the ring, and the next push overwrites it.
    // With the head at 0 the order from the oldest is 1, 2, 3, 0; the push takes slot 1 and leaves
    // slot 2 as the oldest.
    int becomesOldest = (a.headIndex() + 2) % 4;
    a.play(0, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.activeCount(), 4);
    EXPECT_EQ((a.headIndex() + 1) % 4, becomesOldest);
    // Nothing lies beneath the oldest record to blend with, so it must carry full weight and no
    // blend time, although it was pushed with 10 frames of blend.
    EXPECT_EQ(a.active(0).weight, 1.0f);
    EXPECT_EQ(a.active(0).blendTime, 0.0f);
}

TEST(Animate, BlendWeightFollowsTheEaseCurve) {
    struct Case {
        float easeFrom, easeTo, after, weight;
    };
    // With a blend time of 10, `after` / 10 is the fraction done. Without ease the weight is that
    // fraction. With 0.5 / 0.5 the curve is two parabolas: a quarter gives 2 * 0.25 * 0.25 = 0.125
    // and three quarters give 1 - 0.125 = 0.875.
    const Case cases[] = {
        {0.0f, 0.0f, 5.0f, 0.5f},   {0.5f, 0.5f, 5.0f, 0.5f},  {0.5f, 0.5f, 2.5f, 0.125f},
        {0.5f, 0.5f, 7.5f, 0.875f}, {0.0f, 0.0f, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        eAnimate a;
        a.playRange(0, 10.0f, 0.0f, 0.0f, 0.0f, 100.0f, c.easeFrom, c.easeTo, LOOP_REPEAT);
        a.update(c.after);
        EXPECT_FLOAT_EQ(a.head().weight, c.weight) << c.easeFrom << "/" << c.easeTo << " after " << c.after;
    }
}

// The frame is the position inside the range and the outer frame the unwrapped one. Repeat at 25
// gives 10 + 5 = 15 and outer 10 + 25 = 35; at -3 it wraps up to 17 with outer 7. Single stops at
// 20. Quartz, and a mode outside the known ones such as 7, give the elapsed time itself without
// adding the range start.
TEST(Animate, FramesByLoopMode) {
    struct Case {
        std::int32_t mode;
        float elapsed, frame, outerFrame;
    };
    // Range (10, 20); an update adds elapsed, which the set-up alone would wrap.
    const Case cases[] = {
        {LOOP_REPEAT, 25.0f, 15.0f, 35.0f},
        {LOOP_SINGLE, 25.0f, 20.0f, 35.0f},
        {LOOP_QUARTZ, 25.0f, 25.0f, 25.0f},
        {LOOP_REPEAT, -3.0f, 17.0f, 7.0f},
        {7, 4.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        eAnimate a;
        a.playRange(0, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 0.0f, 0.0f, c.mode);
        a.update(c.elapsed);
        EXPECT_FLOAT_EQ(a.head().frame, c.frame) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(a.head().outerFrame, c.outerFrame) << "mode " << c.mode;
    }
}

// A range of length 0 would make the wrap a remainder by zero. The frame must be the range start
// both right after playRange and after an update, whatever the elapsed time.
TEST(Animate, ZeroLengthRepeatPinsTheFrameWithoutDividing) {
    eAnimate a;
    a.playRange(0, 0.0f, 7.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, LOOP_REPEAT);
    EXPECT_EQ(a.head().frame, 10.0f);
    a.update(3.0f);
    EXPECT_EQ(a.head().frame, 10.0f);
    EXPECT_EQ(a.head().outerFrame, 10.0f);
}

TEST(Animate, RateScalesTheStepAndBlendsOverItsTime) {
    eAnimate a;
    a.setRate(2.0f, 0.0f);
    a.update(1.0f);
    EXPECT_EQ(a.head().elapsed, 2.0f);
    EXPECT_EQ(a.frameStep(), 2.0f);

    eAnimate b;
    // The rate moves linearly from 1 to 0.5 over 10 frames, so halfway it is 0.75.
    b.setRate(0.5f, 10.0f);
    for (int i = 0; i < 5; ++i)
        b.update(1.0f);
    EXPECT_FLOAT_EQ(b.getRate(), 0.75f);
    for (int i = 0; i < 5; ++i)
        b.update(1.0f);
    EXPECT_FLOAT_EQ(b.getRate(), 0.5f);
    b.setRate(3.0f, 10.0f);
    // A finished blend starts the next one from its end rate.
    EXPECT_FLOAT_EQ(b.getRate(), 0.5f);
}

TEST(Animate, FindTrackTakesExactNamesAndDashSuffixes) {
    eAnimate a;
    // The order matters: the first match in the list wins, and an exact name has no priority.
    // "run" gives 2 because "run-fast" stands before "run"; "running" at 0 is passed over, as no
    // dash follows the prefix.
    for (const char* name : {"running", "walk-01", "run-fast", "run", "walk"})
        a.addTrack(track(name, 0, 1, LOOP_SINGLE));
    EXPECT_EQ(a.findTrack(eString("run")), 2);
    EXPECT_EQ(a.findTrack(eString("walk")), 1);
    EXPECT_EQ(a.findTrack(eString("runn")), -1);
    EXPECT_EQ(a.findTrack(eString("jump")), -1);
}

// A single-loop track is at its end once the frame reaches the range end, here 10; a quartz track
// does not end even after a million frames. The second half follows the displaced flag through
// restart and a new play.
TEST(Animate, EndAndDisplacementTests) {
    eAnimate a;
    a.addTrack(track("a", 0, 10, LOOP_SINGLE));
    a.addTrack(track("b", 0, 10, LOOP_QUARTZ));
    a.play(0, 0.0f, 0.0f, 0.0f);
    a.update(9.0f);
    EXPECT_FALSE(a.isAtEnd());
    a.update(1.0f);
    EXPECT_TRUE(a.isAtEnd());
    a.play(1, 0.0f, 0.0f, 0.0f);
    a.update(1e6f);
    EXPECT_FALSE(a.isAtEnd());

    // Playing on restart never counts as displaced.
    EXPECT_FALSE(a.isDisplaced());
    a.setPlayOnRestart(false);
    EXPECT_TRUE(a.isDisplaced());
    // With play-on-restart off and tracks present, restart leaves the state frozen, and a frozen
    // restart counts as undisplaced.
    a.restart();
    EXPECT_TRUE(a.isFrozen());
    EXPECT_FALSE(a.isDisplaced());
    a.setRate(2.0f, 0.0f);
    a.play(1, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(a.isDisplaced());
}

// The counterpart of the restart above: without tracks the state is reset but keeps running, even
// with play-on-restart off.
TEST(Animate, RestartWithoutTracksResetsAndRuns) {
    eAnimate a;
    a.setPlayOnRestart(false);
    a.update(5.0f);
    a.restart();
    EXPECT_FALSE(a.isFrozen());
    EXPECT_TRUE(a.isOuterRunning());
    EXPECT_EQ(a.outerTime(), 0.0f);
    EXPECT_EQ(a.head().elapsed, 0.0f);
}

// The record keeps the index it was given, and its time starts at 2, so one update gives frame 3
// with no range to limit it.
TEST(Animate, PlayingAnIndexWithoutATrackRunsUnbounded) {
    eAnimate a;
    a.play(3, 0.0f, 2.0f, 0.0f);
    a.update(1.0f);
    EXPECT_EQ(a.head().trackIndex, 3);
    EXPECT_EQ(a.head().frame, 3.0f);
}

// Also used by the round-trip test, which compares two states by their dump text.
std::string dumpOf(eAnimate& a) {
    std::ostringstream os;
    a.dump(os);
    return os.str();
}

TEST(Animate, DumpLinesAreFixedWidth) {
    eAnimate a;
    a.addTrack(track("walk", 10, 20, LOOP_REPEAT));
    a.play(0, 0.0f, 0.0f, 0.0f);
    a.update(2.0f);
    // Two frames into the range from 10, so both the inner and the outer interval end at 12. The
    // trailing spaces and the blank line are part of the expected text.
    EXPECT_EQ(dumpOf(a), "Animate: [rate: 1, startFrame: 0]\n"
                         " - walk........... t=2.0   itt=(10.0 , 12.0 ) ott=(10.0 , 12.0 ) bt=0.0   bs=0.0   "
                         "bef=0.0 bet=0.0 w=1.000 id=0  \n\n");
    std::ostringstream tracks;
    a.dumpTracks(tracks);
    EXPECT_EQ(tracks.str(), "Tracks: \n 0: (name: walk, interval: (10, 20), LT: R) \n\n");
}

// Inherits the suite set-up, so the classes are registered and fatal reports arrive as exceptions
// that a test can catch.
class AnimateArchive : public Registered {};

// The same serialize call writes here and reads in readInto; the archive's begin call sets the
// direction. The bytes are copied out because the archive ends with the function.
std::vector<std::uint8_t> written(eAnimate& a, int version, bool stateOnly) {
    Archive archive;
    archive.beginWrite(version, stateOnly);
    a.serialize(archive);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

void readInto(eAnimate& a, const std::vector<std::uint8_t>& bytes, int version, bool stateOnly) {
    Archive archive;
    archive.openRead(bytes.data(), int(bytes.size()));
    archive.beginRead(0, version, stateOnly);
    a.serialize(archive);
    archive.endRead();
}

TEST_F(AnimateArchive, RoundTripKeepsRecordsTracksAndFlags) {
    eAnimate a;
    a.addTrack(track("idle", 0, 30, LOOP_REPEAT));
    a.addTrack(track("walk", 30, 60, LOOP_SINGLE));
    a.play(0, 0.0f, 0.0f, 0.0f);
    a.update(3.0f);
    // The 8-frame blend has run only 2 frames when the state is saved, so more than one record has
    // to survive the trip.
    a.playRange(1, 8.0f, 1.0f, 0.0f, 30.0f, 60.0f, 0.25f, 0.5f, LOOP_SINGLE);
    a.update(2.0f);
    a.setStartFrame(4.0f);
    a.setPlayOnRestart(false);
    a.setFrozen(true);

    eAnimate b;
    readInto(b, written(a, 177, false), 177, false);
    EXPECT_EQ(dumpOf(b), dumpOf(a));
    ASSERT_EQ(b.trackCount(), 2);
    EXPECT_EQ(b.track(1)->name(), "walk");
    EXPECT_TRUE(b.isFrozen());
    EXPECT_FALSE(b.playsOnRestart());
    EXPECT_EQ(b.startFrame(), 4.0f);
    EXPECT_EQ(b.head().easeTo, 0.5f);

    // State-only archives keep the tracks the reader has.
    eAnimate c;
    c.addTrack(track("own", 0, 1, LOOP_SINGLE));
    readInto(c, written(a, 177, true), 177, true);
    ASSERT_EQ(c.trackCount(), 1);
    EXPECT_EQ(c.track(0)->name(), "own");
}

TEST_F(AnimateArchive, OldArchivesLackTheOuterFramesAndEase) {
    eAnimate a;
    // The blend time of 0 leaves a single record. Its ease of 0.3 is nonzero so that the zeros
    // read back below show the values were not stored.
    a.playRange(0, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 0.3f, 0.3f, LOOP_REPEAT);
    a.update(4.0f);
    std::vector<std::uint8_t> bytes = written(a, 110, false);
    // The sizes pin the version steps: 111 writes 16 bytes more than 110, and 37 writes 4 fewer.
    EXPECT_EQ(written(a, 111, false).size(), bytes.size() + 16);
    EXPECT_EQ(written(a, 37, false).size(), bytes.size() - 4);

    eAnimate b;
    readInto(b, bytes, 110, false);
    // A reader without a stored outer frame falls back to the inner one, which is 14 here.
    EXPECT_EQ(b.head().outerFrame, b.head().frame);
    EXPECT_EQ(b.head().easeFrom, 0.0f);
    EXPECT_EQ(b.head().easeTo, 0.0f);
}

// An archive of version 177 holding the given words.
std::vector<std::uint8_t> archiveOf(std::initializer_list<std::int32_t> words) {
    // The first three words are the header and the payload starts at index 3. The rest stays zero,
    // so at most 29 payload words fit and reads past the given ones yield zeros.
    std::int32_t all[32] = {0x6B6C6576, 177, 16};
    int n = 3;
    for (std::int32_t word : words)
        all[n++] = word;
    std::vector<std::uint8_t> bytes(sizeof all);
    std::memcpy(bytes.data(), all, sizeof all);
    return bytes;
}

TEST_F(AnimateArchive, RecordCountOutsideTheRingIsAnError) {
    // The ring holds 1 to 4 records; the counts lie just outside both limits, plus a negative one.
    // The count is the first payload word of a state-only archive.
    for (std::int32_t count : {0, 5, -1}) {
        std::vector<std::uint8_t> bytes = archiveOf({count});
        eAnimate a;
        try {
            readInto(a, bytes, 177, true);
            ADD_FAILURE() << "count " << count << " was accepted";
        } catch (const eErrorfException& e) {
            EXPECT_NE(std::string(e.getMessage().c_str()).find("play records"), std::string::npos);
        }
    }
}

TEST_F(Registered, AbstractControllersHaveNoFactory) {
    for (const eTypeInfo* type : {&eCtrl<eSRP>::typeInfo, &eCtrl<ePoint3>::typeInfo, &eCtrl<eQuat>::typeInfo,
                                  &eCtrl<float>::typeInfo})
        EXPECT_EQ(type->create(), nullptr) << type->name();
    EXPECT_EQ(eCtrl<float>::typeInfo.classId(), 0x9006u);
}

TEST_F(Registered, PlainControllerBase) {
    // The count is global, so the checks are relative to whatever is alive already.
    std::int32_t before = eCtrlBase::liveCount();
    {
        // The inner scope releases the references, so that the last check sees every controller
        // gone again.
        eRef<eCtrlBase> ctrl = new eCtrlBase;
        eRef<eCtrlBase> other = new eCtrlBase;
        EXPECT_EQ(eCtrlBase::liveCount(), before + 2);
        std::ostringstream os;
        ctrl->dump(os, 3);
        EXPECT_EQ(os.str(), "   [eCtrlBase] - ??? \n");
        EXPECT_EQ(ctrl->hash(), 0x9001u);
        // The base compares by identity: two separate plain controllers are not equal.
        EXPECT_TRUE(ctrl->equal(ctrl));
        EXPECT_FALSE(ctrl->equal(other));
        EXPECT_FALSE(ctrl->isAnimated());
        eCloner cloner;
        eRef<eRefCounter> copy = static_cast<eRefCounter*>(cloner.clone(ctrl.get()));
        EXPECT_EQ(eCtrlBase::liveCount(), before + 3);
    }
    EXPECT_EQ(eCtrlBase::liveCount(), before);
}

} // namespace
