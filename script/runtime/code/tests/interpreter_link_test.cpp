/*
 * Checks that script runs are handed to whichever interpreter is installed, with their arguments
 * and results unchanged, and that they end at once when none is. A recording interpreter stands in
 * for the real one and notes each call. The last test covers the type and native method tables.
 * Link and tables are program-wide state, so the tests put back what they change.
 */
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/interpreter_link.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/runtime_type.h"

#include <gtest/gtest.h>

namespace {

// Notes what the code asked of the interpreter.
class RecordingInterpreter final : public eInterpreterLink {
public:
    int exec(ShiftRecord&, Fnct* fnct, Actor* actor, State* state, bool resume, int startOffset) override {
        ranFnct = fnct;
        ranActor = actor;
        ranState = state;
        resumed = resume;
        offset = startOffset;
        // Neither this nor RUN_ABANDONED is the RUN_ENDED of a run without an interpreter, so the
        // result shows who answered.
        return RUN_YIELDED;
    }
    int runAfter(Fnct* fnct, Actor* actor, int key) override {
        ranFnct = fnct;
        ranActor = actor;
        afterKey = key;
        return RUN_ABANDONED;
    }

    Fnct* ranFnct = nullptr;
    Actor* ranActor = nullptr;
    State* ranState = nullptr;
    bool resumed = false;
    // Starts at -1, a value the tests never pass, so a call that did not arrive shows up.
    int offset = -1;
    int afterKey = -1;
};

TEST(InterpreterLink, WithoutAnInterpreterEveryRunEndsAtOnce) {
    setInterpreterLink(nullptr);
    eRef<Fnct> fnct(new Fnct);
    ShiftRecord shift;
    EXPECT_EQ(Fnct::exec(shift, fnct, nullptr, nullptr, false, 0), RUN_ENDED);
    EXPECT_EQ(fnct->runAfter(nullptr, 5), RUN_ENDED);
}

TEST(InterpreterLink, RunsGoToTheInstalledInterpreterUntilTheBaseIsPutBack) {
    RecordingInterpreter interpreter;
    setInterpreterLink(&interpreter);
    eRef<Fnct> fnct(new Fnct);
    // These addresses are only stored and compared, so no real actor or state is needed.
    auto* actor = reinterpret_cast<Actor*>(0x10);
    auto* state = reinterpret_cast<State*>(0x20);
    ShiftRecord shift;
    EXPECT_EQ(Fnct::exec(shift, fnct, actor, state, true, 7), RUN_YIELDED);
    EXPECT_EQ(interpreter.ranFnct, fnct.get());
    EXPECT_EQ(interpreter.ranActor, actor);
    EXPECT_EQ(interpreter.ranState, state);
    EXPECT_TRUE(interpreter.resumed);
    EXPECT_EQ(interpreter.offset, 7);
    // The shift binds tighter than the or: 40 << 12 is 163840, and with 3 the key is 163843.
    EXPECT_EQ(fnct->runAfter(actor, 3 | 40 << 12), RUN_ABANDONED);
    EXPECT_EQ(interpreter.afterKey, 3 | 40 << 12);

    // Must come before the local interpreter goes out of scope, or later runs would reach a dead
    // object.
    setInterpreterLink(nullptr);
    EXPECT_EQ(Fnct::exec(shift, fnct, actor, state, false, 0), RUN_ENDED);
    // The last run passed offset 0; the 7 still noted here proves that it did not reach the
    // recorder.
    EXPECT_EQ(interpreter.offset, 7);
}

// Fixtures and a released compiler drop the entries they added and leave the ones before.
TEST(OperandTables, TruncatingKeepsTheEntriesBefore) {
    // Earlier entries may exist, so the test counts from here instead of from 0.
    int types = runtimeTypes().count();
    RuntimeType first;
    RuntimeType second;
    EXPECT_EQ(addRuntimeType(&first), types);
    EXPECT_EQ(addRuntimeType(&second), types + 1);
    EXPECT_EQ(runtimeTypes()[types + 1], &second);
    truncateRuntimeTypes(types + 1);
    ASSERT_EQ(runtimeTypes().count(), types + 1);
    EXPECT_EQ(runtimeTypes()[types], &first);
    // The table holds pointers to the two local records, so both must be out before the test
    // returns.
    truncateRuntimeTypes(types);
    EXPECT_EQ(runtimeTypes().count(), types);

    int natives = nativeMethods().count();
    const ScriptTypeWord argument[] = {ST_INT};
    EXPECT_EQ(addNativeMethod("bump", nullptr, nullptr, ST_INT, 1, argument), natives);
    EXPECT_EQ(findNativeMethod("bump"), natives);
    truncateNativeMethods(natives);
    EXPECT_EQ(nativeMethods().count(), natives);
    EXPECT_EQ(findNativeMethod("bump"), -1);
}

} // namespace
