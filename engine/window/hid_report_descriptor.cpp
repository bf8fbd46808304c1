/*
 * Walks a HID report descriptor item by item and sums the bits of the input and output fields for
 * each report id. Size, count and id items change the running global state; an input or output
 * item adds size times count bits to the total of the current id. The longest total of each kind
 * then becomes a byte length.
 */
#include "engine/window/hid_report_descriptor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Short item prefixes with their size bits cleared.
constexpr std::uint8_t MAIN_INPUT = 0x80;
constexpr std::uint8_t MAIN_OUTPUT = 0x90;
constexpr std::uint8_t GLOBAL_REPORT_SIZE = 0x74;
constexpr std::uint8_t GLOBAL_REPORT_ID = 0x84;
constexpr std::uint8_t GLOBAL_REPORT_COUNT = 0x94;
constexpr std::uint8_t GLOBAL_PUSH = 0xA4;
constexpr std::uint8_t GLOBAL_POP = 0xB4;
constexpr std::uint8_t LONG_ITEM = 0xFE;

// The global state that sizes a report's fields.
struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// A report beyond this many bits is no report a device can send; sums stop growing there.
constexpr std::uint64_t MAX_REPORT_BITS = std::uint64_t(1) << 32;
// Push nests no deeper than this; further pushes are ignored with their pops.
constexpr std::size_t MAX_PUSH_DEPTH = 32;

// Rounds the longest total up to whole bytes: 21 fields of 8 bits are 168 bits, 21 bytes, and 22
// with the id byte.
int lengthOf(const std::vector<std::uint64_t>& bits) {
    std::uint64_t longest = 0;
    for (std::uint64_t total : bits)
        longest = std::max(longest, total);
    if (longest == 0)
        return 0;
    // The report id byte comes first, whether or not the device numbers its reports.
    std::uint64_t bytes = (longest + 7) / 8 + 1;
    return int(std::min<std::uint64_t>(bytes, MAX_REPORT_BITS / 8 + 1));
}

} // namespace

HidReportLengths parseHidReportLengths(const std::uint8_t* descriptor, std::size_t size) {
    // One total per possible id byte; unnumbered reports gather under id 0.
    std::vector<std::uint64_t> inputBits(256, 0);
    std::vector<std::uint64_t> outputBits(256, 0);
    Globals globals;
    std::vector<Globals> stack;
    std::size_t ignoredPushes = 0;
    std::size_t at = 0;
    while (at < size) {
        std::uint8_t prefix = descriptor[at];
        // Tested before the short items: the low bits of 0xFE would otherwise read as a data size
        // of 2.
        if (prefix == LONG_ITEM) {
            if (size - at < 3)
                break;
            std::size_t dataSize = descriptor[at + 1];
            if (size - at - 3 < dataSize)
                break;
            at += 3 + dataSize;
            continue;
        }
        static constexpr std::size_t DATA_SIZES[4] = {0, 1, 2, 4};
        // The low two bits code the size, with 3 meaning four bytes. Prefix 0x75 is thus a report
        // size item with one data byte.
        std::size_t dataSize = DATA_SIZES[prefix & 3];
        if (size - at - 1 < dataSize)
            break;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < dataSize; ++i)
            value |= std::uint32_t(descriptor[at + 1 + i]) << (8 * i);
        at += 1 + dataSize;

        // Two 32-bit factors fit in 64 bits, and so does their product plus a total capped at
        // MAX_REPORT_BITS.
        std::uint64_t fieldBits = std::uint64_t(globals.reportSize) * globals.reportCount;
        auto add = [&](std::vector<std::uint64_t>& bits) {
            std::uint64_t& total = bits[globals.reportId];
            total = std::min(total + fieldBits, MAX_REPORT_BITS);
        };
        switch (prefix & 0xFC) {
        case MAIN_INPUT:
            add(inputBits);
            break;
        case MAIN_OUTPUT:
            add(outputBits);
            break;
        case GLOBAL_REPORT_SIZE:
            globals.reportSize = value;
            break;
        case GLOBAL_REPORT_COUNT:
            globals.reportCount = value;
            break;
        case GLOBAL_REPORT_ID:
            globals.reportId = std::uint8_t(value);
            break;
        case GLOBAL_PUSH:
            if (stack.size() < MAX_PUSH_DEPTH)
                stack.push_back(globals);
            else
                ++ignoredPushes;
            break;
        case GLOBAL_POP:
            // Pops pair with the latest pushes, so those that were ignored are used up before the
            // stack is touched.
            if (ignoredPushes > 0) {
                --ignoredPushes;
            } else if (!stack.empty()) {
                globals = stack.back();
                stack.pop_back();
            }
            break;
        default:
            break;
        }
    }
    return HidReportLengths{lengthOf(inputBits), lengthOf(outputBits)};
}
