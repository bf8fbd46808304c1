// Arbitrary bytes as the demo file, replayed as a joining client would: connect, then frames of
// update and receive while the scene clock runs. Bad input must end in the player's fatal report:
// no crash, no hang, no read past a record or the buffer.
#include "game/framework/net/net_demo.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

struct Quiet : eNetConnectNotify {
    bool connection(int, const char*) override { return true; }
    void disconnection(int) override {}
};

float sceneTime = 0.0f;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    std::filesystem::create_directories(std::filesystem::path(netDemoPath()).parent_path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(netDemoPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    eNetDemoPlayer player([] { return sceneTime; });
    Quiet notify;
    static char buffer[16384];
    try {
        sceneTime = 0.0f;
        player.connect("", 0);
        for (int frame = 0; frame < 64; ++frame) {
            player.update(notify);
            int netID = 0, frameID = 0;
            while (player.receive(&netID, &frameID, buffer, frame % 2 ? sizeof buffer : 300) > 0) {
            }
            sceneTime += 0.5f;
        }
    } catch (const eException&) {
    }
    return 0;
}
