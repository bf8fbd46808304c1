// The transport a net game starts with: the demo player with "-play", else the UDP transport,
// wrapped in the demo recorder with "-record"; initialised. The flags are those theNetMgr took
// from the command line. A server listens on the port QUILL_NET_PORT names (0: any free one),
// else on the default. The caller owns the driver.
#pragma once

#include "game/framework/net/net_drv.h"

eNetDrv* chooseNetDriver();
eNetDrv* chooseNetDriver(bool play, bool record);

// The port QUILL_NET_PORT's text names (null: the default). Anything but a whole number from 0 to
// 65535 is a fatal error naming the variable, rather than some other port the run did not ask for.
int netServerPort(const char* text);
