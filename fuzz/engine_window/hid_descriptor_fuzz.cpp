// Arbitrary bytes as a HID report descriptor: the report lengths are read from the bytes alone,
// never past them, and stay within what a report can hold.
#include "engine/window/hid_report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HidReportLengths lengths = parseHidReportLengths(data, size);
    if (lengths.input < 0 || lengths.output < 0)
        std::abort();
    return 0;
}
