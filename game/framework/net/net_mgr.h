// eNetMgr: the net manager of the networked game with an authoritative server. Each server frame
// it snapshots the replicated world into a history of 64 frames and sends every client what
// changed since the frame the client acknowledged, with the replicator frames the client lacks;
// clients send their input and apply what arrives. The transport comes from a driver factory
// (none: a net game refuses to start); the world is reached through eNetWorld. Protocol faults of
// the server (its join packet, the level check value, packet order) are fatal; a malformed packet
// from a peer is dropped with a counted warning. One static object; main thread only.
#pragma once

#include "engine/app/net_link.h"
#include "game/framework/net/net_drv.h"
#include "game/framework/net/net_join_packet.h"
#include "game/framework/net/net_peer.h"
#include "game/framework/net/net_prediction.h"
#include "game/framework/net/net_smoothing.h"
#include "lang/string.h"

class eNetWorld;

#include <memory>
#include <vector>

class eNetMgr : public eNetMgrLink, public eNetConnectNotify {
public:
    using DriverFactory = eNetDrv* (*)();
    using NetDataHandler = void (*)(const std::uint8_t* data, int size);
    // Merges a received block into the buffer at address instead of copying it over.
    using NetDataMerger = void (*)(void* context, void* address, const std::uint8_t* data, int size);

    eNetMgr();
    ~eNetMgr() override;

    void setServerAddress(const eString& address) override;
    void init(int flag) override;
    void launch() override;
    void requestRestart() override;
    void reset() override;
    void preUpdate(float step) override;
    void postUpdate(float step) override;

    bool isLocalDisplay() const override { return _localDisplay; }
    void setLocalDisplay(bool on) override { _localDisplay = on; }
    void setPacketLog(bool on) override { _packetLog = on; }
    void setDemoRecord(bool on) override { _demoRecord = on; }
    void setDemoPlay(bool on) override { _demoPlay = on; }
    bool isPlayingDemo() const override { return _netGameOn && _demoPlay && _driver != nullptr; }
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

    // The factory returns an initialised driver (the game installs chooseNetDriver).
    void setDriverFactory(DriverFactory factory) noexcept { _driverFactory = factory; }
    // The world this manager reads and changes; nullptr: the installed one (netWorld).
    void setWorld(eNetWorld* world) noexcept { _world = world; }
    // The game-wide number of player slots (at most 8); "-net" raises it to 2.
    void setPlayerSlots(int slots) noexcept;
    // How long a joining client waits for the join packet, in seconds (10 by default).
    void setJoinTimeout(float seconds) noexcept { _joinTimeout = seconds; }

    // False when the net game cannot start (no driver, no server, no join packet in time).
    bool startNetGame(int connectArgument);
    void endNetGame();
    bool isNetGameOn() const noexcept { return _netGameOn; }
    void releaseNetGame();
    void resetSession();
    // After the level's actors exist: sizes the history and computes the level's check value.
    void beginLevel();
    void restartLevel();
    void pollConnections();
    void startMatch() { sendText("/startMatch"); }
    bool hasDriver() const noexcept { return _driver != nullptr; }
    // The slot of a local player in the session's slot table; players keep their index.
    int slotOfPlayer(int player) const noexcept { return player; }
    int localSlot() const noexcept { return _localSlot < 0 ? 0 : _localSlot; }

    bool connection(int netID, const char* name) override;
    void disconnection(int netID) override;

    void sendText(const char* text);
    void setLocalName(const char* name);
    void setLocalModel(int model);
    void setInitialMode();
    void setWarmupMode();
    void setReadySteadyGoMode();
    void updatePlayerEnable(int slot, bool enabled);
    int attachNetData(void* address, int size, NetDataHandler handler);
    int attachNetData(void* address, int size, NetDataMerger merger, void* context);
    int findSlotByPlayerIdx(int player) const;
    int getSlotPlayerIdx(int slot) const;
    // Attaches (nullptr: detaches) a slot's player-data serializer.
    void setPlayerData(int slot, eNetPlayerData* data);
    // The local slot's serializer, or nullptr.
    eNetPlayerData* getLocalPlayerData() const;
    // The actor the local player controls, -1 when none.
    int localHero() const noexcept { return _localHero; }
    const eNetInputRing& inputRing() const noexcept { return _inputs; }
    // True while the client replays its hero's inputs after a server frame: what counts the game's
    // own time (a countdown) must not count those frames again.
    bool isResimulating() const noexcept override { return _resimulating; }
    void setResimulating(bool on) noexcept { _resimulating = on; }
    const eNetSmoothing& smoothing() const noexcept { return _smoothing; }

    const eJoinPkt& joinPacket() const noexcept { return _join; }
    const eClInfo& client(int slot) const { return _clients[slot]; }
    const eSVInfo& serverInfo() const noexcept { return _server; }
    int frame() const noexcept { return _frameID; }
    int lastPacketFrame() const noexcept { return _lastPktRemoteFrameID; }
    int droppedPackets() const noexcept { return _dropped; }
    // The history record of a server frame (the baseline for frame -1); nullptr without a level.
    const eNetFrameRecord* historyRecord(int frame) const;
    // A client's copy of the replicated state, as the server's packets rebuilt it.
    const eNetFrameRecord& mirror() const noexcept { return _mirror; }
    long long bytesSent() const noexcept { return _bytesSent; }
    int replicatorFramesSent() const noexcept { return _rplFramesSent; }

    // Builds the packet of the current frame for a client slot, as preUpdate sends it.
    int buildPacketForClient(int slot, std::uint8_t* buffer, int capacity);

private:
    struct NetDataBuf {
        void* address;
        int size;
        NetDataHandler handler;
        NetDataMerger merger = nullptr;
        void* context = nullptr;
    };

    bool startClient();
    bool waitForJoinPacket();
    void publish();
    void queueEntryToClients(int slot, int except = -1);
    void publishLocalEntry();
    void queueTextToClients(const char* text);
    void executeText(const char* text, int slot);
    void parsePendingGame(const char* text);
    std::uint8_t chooseColour(int slot) const;
    void sendModel(int slot);
    void serverSend(float step);
    void serverReceive();
    void applyClientPacket(eClInfo& client, int frameID, const std::uint8_t* data, int size);
    void clientSend(float step);
    void clientReceive();
    void applyServerPacket(int frameID, const std::uint8_t* data, int size);
    void writeClientDigest(int frameID, const eSvFrame& frame);
    // The client has seen the server confirm the level and echo a frame of this session.
    bool isInStep() const noexcept { return _crcConfirmed && _acknowledgedFrame >= _sessionFrame; }
    // A pending game or restart counts down to its fade and level change: the world holds still.
    bool isCountingDown() const noexcept { return _pendingTimer >= 0 || _restartTimer >= 0; }
    int localPlayer() const noexcept;
    void applyOwnPlayer(const eSvFrame& frame);
    void coastActors(float step);
    void printLatency();
    void advanceCountdowns(float step, bool pendingGame);
    bool blocksOutstanding() const;
    void snapshot(eNetFrameRecord& record);
    void dropPacket(eBaseNetInfo* peer, const char* side, const char* why);
    eNetFrameRecord& recordOf(int frame) { return *_history[std::size_t(frame % NET_HISTORY_FRAMES)]; }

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
    int _startFrame = 0;
    int _acknowledgedFrame = -1;
    int _serverFrame = -1;
    bool _restartRequested = false;
    bool _netGameOn = false;

    eNetWorld& world() const;

    DriverFactory _driverFactory = nullptr;
    eNetWorld* _world = nullptr;
    std::unique_ptr<eNetDrv> _driver;
    float _joinTimeout = 10.0f;
    int _playerSlots = 1;
    eSVInfo _server;
    eClInfo _clients[NET_MAX_PLAYERS];
    std::int64_t _timeBase = 0;
    eJoinPkt _join;
    eNetPlayerEntry _localEntry;
    std::uint8_t _enabledPlayers = 0;
    int _frameID = 0;
    int _lastPktRemoteFrameID = -1;
    int _localSlot = -1;
    int _firstClientSlot = 1;
    std::vector<std::unique_ptr<eNetFrameRecord>> _history; // 64 frames, then the baseline
    std::vector<std::uint8_t> _actorModes;
    eNetFrameRecord _mirror;
    eNetInputRing _inputs;
    eNetSmoothing _smoothing;
    std::vector<std::uint8_t> _received; // per actor: its state arrived this frame
    int _localHero = -1;
    bool _resimulating = false;
    float _stepFrames = 1.0f;
    std::uint64_t _lastStamp = 0;
    bool _stampFresh = false;
    float _sceneClock = 0;
    std::uint32_t _levelCrc = 0;
    bool _crcConfirmed = false;
    int _sessionFrame = 0;
    eNetGameString _pendingGame;
    float _pendingTimer = -1;
    bool _pendingRunning = false;
    float _restartTimer = -1;
    bool _restartPending = false;
    bool _matchStartRequested = false;
    long long _bytesSent = 0, _bytesReceived = 0;
    int _packetsSent = 0, _packetsReceived = 0, _rplFramesSent = 0;
    int _dropped = 0;
    long _unknownSenders = 0;
    std::vector<NetDataBuf> _netData;
    int _netDataSize = 0;
    std::uint8_t _netDataNow[NET_MAX_NET_DATA_SIZE] = {};
    std::uint8_t _netDataSizes[NET_MAX_NET_DATA_BUFS] = {};
};

extern eNetMgr theNetMgr;
