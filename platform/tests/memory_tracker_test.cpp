/*
 * Checks how nested scopes book the growth of the working set to named tags, and which limits end
 * in a fatal report. A push opens a scope and hands its tag back through the caller's pointer; the
 * matching pop books the growth since then. The tests replace the real memory reading with a
 * scripted number, so each expected amount is exact. The tracker's state is static, so the fixture
 * resets it before and after each test.
 */
#include "platform/memory_tracker.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The working set the scopes see, set by each test step.
std::int64_t scriptedWorkingSet = 0;
std::int64_t readScriptedWorkingSet() {
    return scriptedWorkingSet;
}

class MemoryTrackerTest : public FatalReportTest {
protected:
    void SetUp() override {
        MemoryTracker::reset();
        // Must be installed before the first push, or a scope would measure the real process.
        MemoryTracker::setWorkingSetProbe(readScriptedWorkingSet);
        // A start other than 0 shows that growth is booked, and not the absolute size.
        scriptedWorkingSet = 1000;
    }
    void TearDown() override {
        MemoryTracker::setWorkingSetProbe(nullptr);
        MemoryTracker::reset();
    }
};

TEST_F(MemoryTrackerTest, NestedScopeBooksItsGrowthToTheInnerTagAndOnlyHierarchicallyToTheOuter) {
    static MemoryTrackerTag* outer = nullptr;
    static MemoryTrackerTag* inner = nullptr;
    // Statics keep their values when the test is repeated in one process, and the fixture's reset
    // would leave them pointing at tags that are gone.
    outer = inner = nullptr;
    eMemoryTracker::push("level", &outer);
    scriptedWorkingSet += 100; // growth of the outer step itself
    eMemoryTracker::push("textures", &inner);
    scriptedWorkingSet += 400;
    eMemoryTracker::pop();
    scriptedWorkingSet += 20;
    eMemoryTracker::pop();

    // The inner scope grew by 400. The outer one grew by 100 before it and 20 after it, so it owns
    // 120, and 520 with the inner scope included.
    EXPECT_EQ(inner->selfMemory, 400);
    EXPECT_EQ(inner->hierarchicalMemory, 400);
    EXPECT_EQ(outer->selfMemory, 120);
    EXPECT_EQ(outer->hierarchicalMemory, 520);
    EXPECT_EQ(outer->count, 1);
    EXPECT_EQ(outer->workingSetAtEntry, 0);
}

TEST_F(MemoryTrackerTest, ScopesGrowingPastTwoGigabytesTogetherAreBookedWhole) {
    static MemoryTrackerTag* step = nullptr;
    step = nullptr;
    for (int i = 0; i < 3; ++i) {
        eMemoryTracker::push("render test", &step);
        // Three steps of 1 GiB make 3221225472, more than a signed 32-bit sum can hold.
        scriptedWorkingSet += std::int64_t(1) << 30;
        eMemoryTracker::pop();
    }
    EXPECT_EQ(step->selfMemory, std::int64_t(3) << 30);
    EXPECT_EQ(step->hierarchicalMemory, std::int64_t(3) << 30);
}

TEST_F(MemoryTrackerTest, CallSitesWithTheSameNameShareOneTag) {
    MemoryTrackerTag* first = nullptr;
    MemoryTrackerTag* second = nullptr;
    eMemoryTracker::push("shared", &first);
    scriptedWorkingSet -= 50; // shrinking is booked as it is
    eMemoryTracker::pop();
    eMemoryTracker::push("shared", &second);
    eMemoryTracker::pop();
    // The second push finds the tag by its name although its own pointer was still null. The count
    // rises to 2, and the -50 stays because the second scope saw no change.
    EXPECT_EQ(first, second);
    EXPECT_EQ(MemoryTracker::tagCount(), 1);
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(first->selfMemory, -50);
}

TEST_F(MemoryTrackerTest, NamesTakeTheirLengthAndTerminatorRoundedToFourBytes) {
    MemoryTracker::allocString("abc");
    // Three characters and the terminator take 4 bytes; the next name needs 5, rounded up to 8,
    // which makes 12 in all.
    EXPECT_EQ(MemoryTracker::stringPoolUsed(), 4);
    MemoryTracker::allocString("abcd");
    EXPECT_EQ(MemoryTracker::stringPoolUsed(), 12);
}

TEST_F(MemoryTrackerTest, LimitsAreFatal) {
    // 20472 characters and the terminator round up to 20476 bytes, which leaves 4 of the 20480.
    // The next name needs 12.
    std::string big(MemoryTracker::STRING_POOL_SIZE - 8, 'x');
    MemoryTracker::allocString(big.c_str());
    EXPECT_EQ(fatalMessage([] { MemoryTracker::allocString("overflowing"); }),
              "MemoryTracker: StringPool overflow. (string='overflowing', STRING_POOL_SIZE=20480).");

    MemoryTracker::reset();
    // The names have to differ, since equal names would share one tag and never fill the table.
    for (int i = 0; i < MemoryTracker::MAX_TAGS; ++i)
        MemoryTracker::push(std::to_string(i).c_str());
    EXPECT_EQ(fatalMessage([] { MemoryTracker::push("one more"); }),
              "MemoryTracker::push(): too many entries. (Max 512)");

    MemoryTracker::reset();
    EXPECT_EQ(fatalMessage([] { eMemoryTracker::pop(); }), "eMemoryTracker::pop(): Stack underflow.");

    // One pointer more than the stack has places, so that the push that fails has its own as well.
    MemoryTrackerTag* caches[MemoryTracker::MAX_STACK + 1] = {};
    for (int i = 0; i < MemoryTracker::MAX_STACK; ++i)
        eMemoryTracker::push(std::to_string(i).c_str(), &caches[i]);
    testing::internal::CaptureStdout();
    std::string message =
        fatalMessage([&] { eMemoryTracker::push("deep", &caches[MemoryTracker::MAX_STACK]); });
    std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "eMemoryTracker::push(): _stack overflow (deep).");
    EXPECT_NE(listing.find("_stack#0: \"0\"\n"), std::string::npos);
    EXPECT_NE(listing.find("_stack#15: \"15\"\n"), std::string::npos);
    // The scopes pushed above are still open, and the report is refused until each one is closed.
    EXPECT_EQ(fatalMessage([] { eMemoryTracker::info(); }), "eMemoryTracker::info(): _stack is not empty.");
}

TEST_F(MemoryTrackerTest, ReportListsTagsByOwnGrowthAndLeavesOutTagsWithoutAny) {
    MemoryTrackerTag* small = nullptr;
    MemoryTrackerTag* large = nullptr;
    MemoryTrackerTag* none = nullptr;
    eMemoryTracker::push("small", &small);
    scriptedWorkingSet += 1048576;
    eMemoryTracker::pop();
    eMemoryTracker::push("large", &large);
    scriptedWorkingSet += 3 * 1048576;
    eMemoryTracker::pop();
    eMemoryTracker::push("none", &none);
    eMemoryTracker::pop();

    testing::internal::CaptureStdout();
    eMemoryTracker::info();
    std::string report = testing::internal::GetCapturedStdout();
    std::size_t largeAt = report.find("large");
    std::size_t smallAt = report.find("small");
    ASSERT_NE(largeAt, std::string::npos);
    ASSERT_NE(smallAt, std::string::npos);
    // The larger tag was pushed second but is listed first, so the order follows growth. Its 3 MB
    // of 4 MB in total give the 75 percent below.
    EXPECT_LT(largeAt, smallAt);
    EXPECT_EQ(report.find(" none "), std::string::npos);
    EXPECT_NE(report.find("large     1 [ 75.00%   3.000 MB]  [ 75.00%   3.000 MB]"), std::string::npos);
    EXPECT_NE(report.find("TOTAL:       [100.00%   4.000 MB]"), std::string::npos);
}

TEST_F(MemoryTrackerTest, DisabledTrackerDoesNothing) {
    eMemoryTracker::disable();
    MemoryTrackerTag* cache = nullptr;
    eMemoryTracker::push("ignored", &cache);
    eMemoryTracker::pop();
    eMemoryTracker::pop(); // no underflow either
    // A disabled push does not touch the caller's pointer and creates no tag.
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(MemoryTracker::tagCount(), 0);
    EXPECT_FALSE(eMemoryTracker::isEnabled());
}

TEST(WorkingSetSize, IsTheResidentSizeOfTheProcess) {
    // This reads the real process, so only the sign of the result can be foretold.
    EXPECT_GT(getWorkingSetSize(), 0);
    EXPECT_EQ(getTotalMemory(), -1);
}

} // namespace
