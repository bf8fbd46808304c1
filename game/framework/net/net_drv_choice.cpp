/*
 * Builds the transport for the chosen mode, playback winning over recording, and parses the port
 * text only when a UDP driver is made, so playback ignores QUILL_NET_PORT.
 */
#include "game/framework/net/net_drv_choice.h"

#include "game/framework/net/net_demo.h"
#include "game/framework/net/net_drv_udp.h"
#include "game/framework/net/net_mgr.h"
#include "platform/fatal_error.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr eErrorSite NET_PORT{"QUILL_NET_PORT", 0};

// Test runs that play side by side give each server its own port (0: any free one).
int serverPort() {
    return netServerPort(std::getenv("QUILL_NET_PORT"));
}

} // namespace

int netServerPort(const char* text) {
    if (!text)
        return eNetDrvUdp::DEFAULT_PORT;
    int port = 0;
    const char* end = text + std::strlen(text);
    auto [last, error] = std::from_chars(text, end, port);
    // from_chars stops at the first foreign character, so "80x" fails the end check, while "70000"
    // parses whole and fails the range.
    if (error != std::errc() || last != end || *text == '\0' || port < 0 || port > 65535)
        eErrorfAt(NET_PORT, "QUILL_NET_PORT='%s' is no port number (0 to 65535).", text);
    return port;
}

eNetDrv* chooseNetDriver() {
    return chooseNetDriver(theNetMgr.isDemoPlay(), theNetMgr.isDemoRecord());
}

eNetDrv* chooseNetDriver(bool play, bool record) {
    eNetDrv* driver = nullptr;
    if (play)
        driver = new eNetDemoPlayer();
    else if (record)
        driver = new eNetDemoRecorder(new eNetDrvUdp(serverPort()));
    else
        driver = new eNetDrvUdp(serverPort());
    // Only the outermost driver is initialised here: when recording, that is the recorder.
    driver->init();
    return driver;
}
