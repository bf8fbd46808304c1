#include "game/framework/net/net_mgr.h"
#include "game/framework/net/tests/net_loopback.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(NetMgr, OnlyAClientWaitingForItsServerHoldsItsFrames) {
    eNetMgr alone;
    alone.launch();
    EXPECT_FALSE(alone.holdsFrame());
    EXPECT_FALSE(alone.hasNoFrame());

    eNetMgr host;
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
    client.receiveServerFrame(1, 4);
    EXPECT_FALSE(client.holdsFrame());

    client.reset();
    EXPECT_FALSE(client.isActive());
    EXPECT_FALSE(client.holdsFrame());
}

// The application's init starts the net game that the options asked for; one that cannot start
// (here: no transport) leaves a local game rather than a half-started one.
TEST(NetMgr, InitStartsTheNetGameTheOptionsAskedFor) {
    eNetMgr alone;
    alone.init(1);
    EXPECT_FALSE(alone.isNetGameOn());
    EXPECT_FALSE(alone.hasDriver());

    eNetMgr host;
    host.setDriverFactory(makeLoopbackDriver);
    host.setServerAddress(eString());
    stdoutOf([&] { host.init(1); });
    EXPECT_TRUE(host.isNetGameOn());
    EXPECT_TRUE(host.hasDriver());
    EXPECT_FALSE(host.isPlayingDemo());
    stdoutOf([&] { host.endNetGame(); });
    loopbackHub().clear();

    eNetMgr stranded;
    stranded.setDriverFactory([]() -> eNetDrv* { return nullptr; });
    stranded.setServerAddress(eString());
    std::string out = stdoutOf([&] { stranded.init(1); });
    EXPECT_FALSE(stranded.isNetGameOn());
    EXPECT_NE(out.find("no net driver"), std::string::npos) << out;
}

} // namespace
