// The report lengths a HID report descriptor declares, as a device's capabilities give them:
// the longest input and the longest output report in bytes, one byte for the report id
// included. The parser reads only the descriptor's own bytes: an item cut off by the end of
// the descriptor ends the parse with what was declared before it, and a descriptor that
// declares no report of a kind gives 0 for it. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct HidReportLengths {
    int input = 0;
    int output = 0;
};

HidReportLengths parseHidReportLengths(const std::uint8_t* descriptor, std::size_t size);
