/*
 * Picks the network driver from the demo flags in theNetMgr and initialises it before returning
 * it. Playback wins over recording, and a recorder wraps its own UDP driver.
 */
#include "game/framework/net_drv_choice.h"

#include "game/framework/net_demo.h"
#include "game/framework/net_drv_udp.h"
#include "game/framework/net_mgr.h"

eNetDrv* chooseNetDriver() {
    return chooseNetDriver(theNetMgr.isDemoPlay(), theNetMgr.isDemoRecord());
}

eNetDrv* chooseNetDriver(bool play, bool record) {
    eNetDrv* driver = nullptr;
    if (play)
        driver = new eNetDemoPlayer();
    else if (record)
        driver = new eNetDemoRecorder(new eNetDrvUdp());
    else
        driver = new eNetDrvUdp();
    driver->init();
    return driver;
}
