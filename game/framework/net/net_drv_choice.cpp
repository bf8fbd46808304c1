#include "game/framework/net/net_drv_choice.h"

#include "game/framework/net/net_demo.h"
#include "game/framework/net/net_drv_udp.h"
#include "game/framework/net/net_mgr.h"

#include <cstdlib>

namespace {

// Test runs that play side by side give each server its own port (0: any free one).
int serverPort() {
    const char* text = std::getenv("QUILL_NET_PORT");
    return text ? std::atoi(text) : eNetDrvUdp::DEFAULT_PORT;
}

} // namespace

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
    driver->init();
    return driver;
}
