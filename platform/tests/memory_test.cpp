/*
 * Exercises the two-ended scratch arena, the global allocation operators and the growth of the
 * heap in huge pages. The arena is shared state: one owner may lock its bottom end and another its
 * top end, their allocations grow towards each other, and an unlock gives back everything that end
 * handed out. Tests therefore release the ends they lock, or the next lock would be fatal.
 * Expected failures come back as text from fatalMessage, while checks that end the process or
 * reshape its heap run in a child process.
 */
#include "platform/memory.h"
#include "platform/unattended.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Allocation failure must reach the operator as a null pointer from malloc, also
// when the sanitizer's allocator serves it.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

// 2 to the power of 62, which is the 4611686018427387904 in the expected messages. It is far
// beyond what a 64-bit address space can serve, so the request fails whatever memory the machine
// has.
constexpr std::size_t IMPOSSIBLE_SIZE = std::size_t{1} << 62;

// Writing the result to a volatile keeps the compiler from dropping an allocation whose result is
// otherwise unused.
void* volatile sink = nullptr;

class TempArea : public FatalReportTest {
protected:
    // Runs before each test. Repeating it does no harm, because an init on a live arena keeps its
    // bounds and allocations.
    void SetUp() override { tempArea_init(); }
};

// Addresses of the arena's ends, found through the allocators themselves.
const unsigned char* arenaStart() {
    // A request for 0 bytes answers the next free position without moving it, which is the arena's
    // start while the bottom end is freshly locked. The bottom end must be unlocked on entry, as a
    // second lock is fatal.
    tempArea_lock("probe");
    auto* first = static_cast<const unsigned char*>(tempArea_alloc(0));
    tempArea_unlock("probe");
    return first;
}

const unsigned char* arenaEnd() {
    tempArea_topLock("probe");
    // The first top block is the 32 bytes just below the end, so adding 32 to its address gives
    // the end itself.
    auto* last = static_cast<const unsigned char*>(tempArea_topAlloc(32)) + 32;
    tempArea_topUnlock("probe");
    return last;
}

TEST_F(TempArea, AllocationsAreRoundedUpToWholeMultiplesOf32Bytes) {
    const struct {
        int size;
        std::ptrdiff_t step;
    } cases[] = {{0, 0}, {1, 32}, {31, 32}, {32, 32}, {33, 64}, {1048576, 1048576}, {688129, 688160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        tempArea_lock("ode");
        auto* first = static_cast<unsigned char*>(tempArea_alloc(c.size));
        // The distance to the following block shows what the tested request really took: 33 bytes
        // take 64, and 688129, one more than 21504 * 32, takes 688160.
        auto* next = static_cast<unsigned char*>(tempArea_alloc(1));
        EXPECT_EQ(next - first, c.step);
        tempArea_unlock("ode");

        tempArea_topLock("cutscene");
        // The top end grows downwards, so a request's rounded size is the distance from the block
        // taken before it down to its own address.
        auto* high = static_cast<unsigned char*>(tempArea_topAlloc(1));
        auto* low = static_cast<unsigned char*>(tempArea_topAlloc(c.size));
        EXPECT_EQ(high - low, c.step);
        tempArea_topUnlock("cutscene");
    }
}

TEST_F(TempArea, EndsStartAtTheArenaBoundsAndUnlockFreesTheWholeEnd) {
    const unsigned char* start = arenaStart();
    const unsigned char* end = arenaEnd();
    EXPECT_EQ(static_cast<std::size_t>(end - start), TEMP_AREA_SIZE);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % TEMP_AREA_ALIGN, 0u);

    tempArea_lock("customization");
    EXPECT_EQ(tempArea_alloc(100), start);
    // The first 100 bytes took 128, the next multiple of 32.
    EXPECT_EQ(tempArea_alloc(100), start + 128);
    tempArea_unlock("customization");
    tempArea_topLock("rtc");
    EXPECT_EQ(tempArea_topAlloc(128), end - 128);
    tempArea_topUnlock("rtc");

    tempArea_lock("photoCamera");
    // The unlock above gave back both earlier blocks, so this allocation begins at the arena's
    // start again.
    EXPECT_EQ(tempArea_alloc(688128), start);
    tempArea_unlock("photoCamera");
    tempArea_topLock("rtc");
    EXPECT_EQ(tempArea_topAlloc(1), end - 32);
    tempArea_topUnlock("rtc");
}

TEST_F(TempArea, BothEndsServeTheirOwnersAtOnceAndNeverCross) {
    const unsigned char* start = arenaStart();
    tempArea_topLock("cutscene");
    tempArea_lock("ode");
    // Leave exactly 1,024 bytes between the ends.
    ASSERT_EQ(tempArea_topAlloc(static_cast<int>(TEMP_AREA_SIZE) - 1024), start + 1024);
    // 1000 rounds up to 1024 and closes the gap between the ends, which leaves the 0 bytes free
    // that the next message reports.
    EXPECT_EQ(tempArea_alloc(1000), start);

    EXPECT_EQ(fatalMessage([] { tempArea_alloc(33); }),
              "tempArea_alloc: Can't allocate 64 bytes for 'ode'.\n(tempArea: 0 bytes free, 2000 kBytes of "
              "capacity).");
    // Releasing the bottom end returns its 1024 bytes while the top end keeps its block. The top
    // owner can then grow into that room, but 1025 rounds up to 1056 and does not fit.
    tempArea_unlock("ode");
    EXPECT_EQ(
        fatalMessage([] { tempArea_topAlloc(1025); }),
        "tempArea_topAlloc: Can't allocate 1056 bytes for 'cutscene'.\n(tempArea: 1024 bytes free, 2000 "
        "kBytes of capacity).");
    // The failed requests moved nothing: exactly the free room still fits.
    EXPECT_EQ(tempArea_topAlloc(1024), start);
    tempArea_topUnlock("cutscene");
}

TEST_F(TempArea, RequestsTooLargeForAnyArithmeticAreRefused) {
    tempArea_lock("ode");
    // INT_MAX rounds up to 2147483648, one more than an int holds, so the rounding has to be done
    // in a wider type for the message to show this number.
    EXPECT_EQ(
        fatalMessage([] { tempArea_alloc(INT_MAX); }),
        "tempArea_alloc: Can't allocate 2147483648 bytes for 'ode'.\n(tempArea: 2048000 bytes free, 2000 "
        "kBytes of capacity).");
    // -64 is already a multiple of 32 and stays as it is. It must be refused, since a negative
    // step would move the position back over blocks already handed out.
    EXPECT_EQ(fatalMessage([] { tempArea_alloc(-64); }),
              "tempArea_alloc: Can't allocate -64 bytes for 'ode'.\n(tempArea: 2048000 bytes free, 2000 "
              "kBytes of capacity).");
    tempArea_unlock("ode");
}

TEST_F(TempArea, MisuseIsFatalWithBothOwnersNamed) {
    // Each case runs three steps: before sets up the locks, misuse raises the report, and after
    // releases the locks again, so that the next case finds both ends unlocked.
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> misuse;
        std::function<void()> after;
        const char* message;
    } cases[] = {
        {"unlock by another letter case", [] { tempArea_lock("ode"); }, [] { tempArea_unlock("ODE"); },
         [] { tempArea_unlock("ode"); },
         "tempArea_unlock: Could not unlock tempArea by 'ODE', because is locked by 'ode'."},
        {"unlock while unlocked", [] {}, [] { tempArea_unlock("ode"); }, [] {},
         "tempArea_unlock: Could not unlock tempArea by 'ode', because is not locked."},
        {"lock while locked", [] { tempArea_lock("ode"); }, [] { tempArea_lock("photoCamera"); },
         [] { tempArea_unlock("ode"); },
         "tempArea_lock: Could not lock tempArea by 'photoCamera', because is already locked by 'ode'."},
        {"alloc without lock", [] { tempArea_topLock("rtc"); }, [] { tempArea_alloc(32); },
         [] { tempArea_topUnlock("rtc"); },
         "tempArea_alloc: Could not alloc, because tempArea is not locked."},
        {"top alloc without top lock", [] { tempArea_lock("ode"); }, [] { tempArea_topAlloc(32); },
         [] { tempArea_unlock("ode"); },
         "tempArea_topAlloc: Could not alloc, because tempArea is not topLocked."},
        {"top lock while top locked", [] { tempArea_topLock("rtcA"); }, [] { tempArea_topLock("rtcB"); },
         [] { tempArea_topUnlock("rtcA"); },
         "tempArea_lock: Could not lock tempArea by 'rtcB', because is already locked by 'rtcA'."},
        {"top unlock by another owner", [] { tempArea_topLock("rtcA"); }, [] { tempArea_topUnlock("rtcB"); },
         [] { tempArea_topUnlock("rtcA"); },
         "tempArea_unlock: Could not unlock tempArea by 'rtcB', because is locked by 'rtcA'."},
        {"top unlock while the bottom is locked", [] { tempArea_lock("ode"); },
         [] { tempArea_topUnlock("ode"); }, [] { tempArea_unlock("ode"); },
         "tempArea_unlock: Could not unlock tempArea by 'ode', because is not locked."},
        {"free while locked", [] { tempArea_lock("ode"); }, [] { tempArea_free(); },
         [] { tempArea_unlock("ode"); },
         "tempArea_free: Could not free tempArea, because is still locked by 'ode'."},
        {"free while top locked", [] { tempArea_topLock("rtc"); }, [] { tempArea_free(); },
         [] { tempArea_topUnlock("rtc"); },
         "tempArea_free: Could not free tempArea, because is still topLocked by 'rtc'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        EXPECT_EQ(fatalMessage(c.misuse), c.message);
        // The failed call changed nothing, so the rightful owner can still release its end.
        c.after();
    }
    // arenaStart locks the bottom end itself, so this also fails if a case left that end locked.
    // The address lies in the arena only if the two refused frees kept its bounds.
    EXPECT_TRUE(tempArea_isInArea(arenaStart()));
}

TEST_F(TempArea, OwnerNamesPastTheFieldMatchByTheirKeptPart) {
    const std::string longName(100, 'n');
    // Only 63 of the 100 characters are kept, as the message below shows. The unlock passes the
    // full name and still matches, because the comparison stops at the kept part.
    tempArea_topLock(longName.c_str());
    EXPECT_EQ(fatalMessage([] { tempArea_topLock("other"); }),
              "tempArea_lock: Could not lock tempArea by 'other', because is already locked by '" +
                  std::string(63, 'n') + "'.");
    tempArea_topUnlock(longName.c_str());
}

TEST_F(TempArea, InitTwiceKeepsTheBoundsAndTheAllocations) {
    const unsigned char* start = arenaStart();
    tempArea_lock("ode");
    auto* first = static_cast<unsigned char*>(tempArea_alloc(64));
    tempArea_init();
    // The next block follows the 64 bytes taken before the second init, so the init reset neither
    // the bounds nor the position.
    EXPECT_EQ(tempArea_alloc(1), first + 64);
    tempArea_unlock("ode");
    EXPECT_EQ(first, start);
    EXPECT_EQ(arenaStart(), start);
}

TEST_F(TempArea, IsInAreaCoversStartUpToButExcludingEnd) {
    const unsigned char* start = arenaStart();
    const unsigned char* end = arenaEnd();
    // The address of a local variable stands for memory outside the arena.
    int onHeap = 0;
    const struct {
        const void* address;
        bool inside;
    } cases[] = {
        {start, true},    {end - 1, true},    {start + TEMP_AREA_SIZE / 2, true},
        {end, false},     {start - 1, false}, {nullptr, false},
        {&onHeap, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tempArea_isInArea(c.address), c.inside) << c.address;
    }
}

TEST_F(TempArea, FreeDropsTheBoundsUntilTheNextInit) {
    const unsigned char* start = arenaStart();
    // Both ends have to be unlocked here, since freeing under a lock is fatal. Locking still works
    // afterwards, but there is no room left: even 1 byte, rounded to 32, is refused with 0 bytes
    // free.
    tempArea_free();
    EXPECT_FALSE(tempArea_isInArea(start));
    tempArea_lock("ode");
    EXPECT_EQ(fatalMessage([] { tempArea_alloc(1); }),
              "tempArea_alloc: Can't allocate 32 bytes for 'ode'.\n(tempArea: 0 bytes free, 2000 kBytes of "
              "capacity).");
    tempArea_unlock("ode");
    tempArea_init();
    EXPECT_EQ(arenaStart(), start);
    EXPECT_TRUE(tempArea_isInArea(start));
}

class Allocation : public FatalReportTest {};

TEST_F(Allocation, ExhaustedHeapIsOneFatalReportWithTheSizeInDecimal) {
    setErrorfQuiet(true);
    EXPECT_EQ(fatalMessage([] { sink = ::operator new(IMPOSSIBLE_SIZE); }),
              "Failed to allocate 4611686018427387904 bytes (new).\n");
    EXPECT_EQ(fatalMessage([] { sink = ::operator new[](IMPOSSIBLE_SIZE); }),
              "Failed to allocate 4611686018427387904 bytes (new[]).\n");
}

TEST_F(Allocation, NothrowFormsStillAnswerNull) {
    // The nothrow forms report failure by their result alone, so no fatal message may be raised
    // here.
    EXPECT_EQ(::operator new(IMPOSSIBLE_SIZE, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](IMPOSSIBLE_SIZE, std::nothrow), nullptr);
}

TEST_F(Allocation, EmptyRequestsGiveDistinctBlocks) {
    void* a = ::operator new(0);
    // C++ requires a non-null pointer even for a request of 0 bytes, and a different one for each
    // block still alive.
    void* b = ::operator new[](0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ::operator delete(a);
    ::operator delete[](b);
    ::operator delete(nullptr);
}

// With throwing off, the fatal report ends the process with code 1. The flags are changed only in
// the child that the death test starts, so the other tests keep theirs. Unattended mode keeps a
// dialog from waiting for an answer.
TEST(AllocationDeathTest, ExhaustedHeapEndsTheProcessOnceThrowingIsOff) {
    EXPECT_EXIT(
        {
            setUnattended(true);
            setErrorfThrows(false);
            sink = new char[IMPOSSIBLE_SIZE];
        },
        ::testing::ExitedWithCode(1), "Failed to allocate 4611686018427387904 bytes \\(new\\[\\]\\)\\.");
}

} // namespace

namespace {

// The VmFlags line of the mapping that holds address, from the process's own map list.
std::string mappingFlags(const void* address) {
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return "";
    auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    std::string flags;
    char line[512];
    // The list gives each mapping a header line with its address range, followed by its attribute
    // lines. A header therefore decides whether the attributes after it belong to the wanted
    // address.
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        // Both numbers and a dash right after the first run of hex digits are needed. An attribute
        // line such as AnonHugePages also starts with a hex digit, but no dash follows it.
        if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 &&
            line[std::strspn(line, "0123456789abcdef")] == '-') {
            // The end address is the first one past the mapping, so it is left out.
            inside = start <= at && at < end;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            // Skips the 8 characters of the label and keeps the space after it, so a search for a
            // flag with a leading space also finds the first flag. The result stays empty when no
            // mapping holds the address.
            flags = line + 8;
            break;
        }
    }
    std::fclose(smaps);
    return flags;
}

// GCC defines the macros, while Clang answers through __has_feature. That query has an #if of its
// own because a compiler without __has_feature could not parse it in the same condition.
bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

// The blocks taken after the growth, the first one as well, lie in heap asked for huge pages, even
// one above the C library's usual limit for heap blocks; a request below a huge page asks nothing.
TEST(HugePageHeap, BlocksAfterTheGrowthComeFromAdvisedHeap) {
    if (underSanitizer())
        GTEST_SKIP() << "the sanitizer's allocator does not use the heap's break";
    if (FILE* thp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r"))
        std::fclose(thp);
    else
        GTEST_SKIP() << "no transparent huge pages in this kernel";
    // The child's exit code joins three checks: growing by 1 MiB leaves the heap without the hg
    // flag, while after growing by 16 MiB both the first block and a 3 MiB block carry it. The
    // large block is probed 2 MiB in, and growing must come before the allocations it is meant to
    // serve.
    EXPECT_EXIT(
        {
            growHeapInHugePages(1024 * 1024);
            void* before = std::malloc(64);
            bool smallAsksNothing = mappingFlags(before).find(" hg") == std::string::npos;
            growHeapInHugePages(16 * 1024 * 1024);
            void* first = std::malloc(64 * 1024);
            bool firstAdvised = mappingFlags(first).find(" hg") != std::string::npos;
            auto* block = static_cast<char*>(std::malloc(3 * 1024 * 1024));
            std::memset(block, 1, 3 * 1024 * 1024);
            bool advised = mappingFlags(block + 2 * 1024 * 1024).find(" hg") != std::string::npos;
            std::free(block);
            std::free(first);
            std::free(before);
            std::exit(smallAsksNothing && firstAdvised && advised ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
