/*
 * Checks when a network manager holds its frames: neither a lone game nor a host does, but a
 * client does until its server acknowledges a frame later than the start.
 */
#include "game/framework/net_mgr.h"

#include <gtest/gtest.h>

namespace {

TEST(NetMgr, OnlyAClientWaitingForItsServerHoldsItsFrames) {
    eNetMgr alone;
    alone.launch();
    EXPECT_FALSE(alone.holdsFrame());
    EXPECT_FALSE(alone.hasNoFrame());

    eNetMgr host;
    // An empty address makes the launch a host; a filled one makes it a client.
    host.setServerAddress(eString());
    host.launch();
    EXPECT_TRUE(host.isHost());
    EXPECT_FALSE(host.holdsFrame());

    eNetMgr client;
    client.setServerAddress(eString("127.0.0.1"));
    client.launch();
    EXPECT_TRUE(client.holdsFrame());
    EXPECT_TRUE(client.isWaitingForServer());
    EXPECT_TRUE(client.hasNoFrame());
    // The server acknowledges a frame no later than the start: still held.
    client.receiveServerFrame(0, 3);
    EXPECT_TRUE(client.holdsFrame());
    EXPECT_FALSE(client.hasNoFrame());
    // The first argument is now 1, past the starting frame 0, which ends the hold.
    client.receiveServerFrame(1, 4);
    EXPECT_FALSE(client.holdsFrame());

    client.reset();
    EXPECT_FALSE(client.isActive());
    EXPECT_FALSE(client.holdsFrame());
}

} // namespace
