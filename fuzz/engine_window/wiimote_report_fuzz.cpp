// Arbitrary bytes as the input reports of one Wii Remote: each report is preceded by one byte
// giving its length (cut to what is left), so calibration answers, status reports and data
// reports combine; after them the remote's state is copied into a pad record, paused and not.
// Every report must be checked against its own length: no read past it, no crash.
#include "engine/window/wiimote.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Unknown and short reports are console lines; nobody reads them here.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    eWiimote remote;
    std::size_t at = 0;
    while (at < size) {
        std::size_t length = data[at++];
        if (length > size - at)
            length = size - at;
        remote.handleReport(data + at, length);
        at += length;
    }
    PadState state{};
    remote.updatePad(&state, false);
    remote.updatePad(&state, true);
    return 0;
}
