// eNetMgr: the net manager of the lock-step network game, as far as the application shell
// reaches it: the server address (empty: this machine hosts), the flags of the switches
// ("-dedicated", "-logpkts", "-record", "-play"), the frame marker, and the hold and no-frame
// tests the frame asks before it animates. No network transport is built in, so a client
// never hears from its server and keeps holding its frames. Main thread only.
#pragma once

#include "engine/app/net_link.h"
#include "lang/string.h"

class eNetMgr : public eNetMgrLink {
public:
    void setServerAddress(const eString& address) override;
    void init(int flag) override;
    void launch() override;
    void requestRestart() override;
    void reset() override;

    bool isLocalDisplay() const override { return _localDisplay; }
    void setLocalDisplay(bool on) override { _localDisplay = on; }
    void setPacketLog(bool on) override { _packetLog = on; }
    void setDemoRecord(bool on) override { _demoRecord = on; }
    void setDemoPlay(bool on) override { _demoPlay = on; }
    bool isPlayingDemo() const override { return false; }
    bool wantsFixedStep() const override { return _fixedStep; }
    void setFrameMarker(int frame) override { _frameMarker = frame; }
    bool holdsFrame() const override;
    bool hasNoFrame() const override;
    bool isWaitingForServer() const override;

    const eString& serverAddress() const noexcept { return _serverAddress; }
    bool isActive() const noexcept { return _active; }
    bool isHost() const noexcept { return _host; }
    bool isPacketLog() const noexcept { return _packetLog; }
    bool isDemoRecord() const noexcept { return _demoRecord; }
    bool isDemoPlay() const noexcept { return _demoPlay; }
    int frameMarker() const noexcept { return _frameMarker; }
    void setFixedStep(bool on) noexcept { _fixedStep = on; }

    // What a server's packet tells a client: its check value arrived, the frame of this
    // machine it acknowledges, and its own frame index.
    void receiveServerFrame(int acknowledgedFrame, int serverFrame);

    // The game's session calls. No driver connects anywhere, so the net game stays off:
    // starting one does nothing and succeeds.
    bool startNetGame(int host);
    void endNetGame();
    bool isNetGameOn() const noexcept { return _netGameOn; }
    void releaseNetGame() {}
    void resetSession() {}
    void beginLevel() {}
    void pollConnections() {}
    void startMatch() {}
    bool hasDriver() const noexcept { return false; }
    // The slot of a local player in the session's slot table; players keep their index.
    int slotOfPlayer(int player) const noexcept { return player; }
    int localSlot() const noexcept { return 0; }

private:
    eString _serverAddress;
    bool _active = false;
    bool _host = false;
    bool _localDisplay = true;
    bool _packetLog = false;
    bool _demoRecord = false;
    bool _demoPlay = false;
    bool _fixedStep = false;
    int _frameMarker = -1;
    bool _waiting = false;
    int _frame = 0;
    int _startFrame = 0;
    int _acknowledgedFrame = -1;
    int _serverFrame = -1;
    bool _restartRequested = false;
    bool _netGameOn = false;
};

extern eNetMgr theNetMgr;
