// Demos of a net game. eNetDemoRecorder wraps the real transport (and owns it): it forwards every
// operation and, once connect succeeded, writes every packet received into "demos/demo01.edemo" in
// the per-user folder, ending the file with "end!" on close. eNetDemoPlayer is a transport of its
// own that replays that file: one peer (netID 2, "[demo]") connects at the first update, each
// packet comes back at the scene time it was received (at once for frame -1), and the peer leaves
// once the file ends. File errors and broken records are fatal reports naming the file. The scene
// clock (seconds) can be replaced for tests. Main thread only.
//
// File: records of "dfrm", time (float), frame number (int32), size (int32), payload; then "end!".
// All numbers little-endian; no header.
#pragma once

#include "game/framework/net/net_drv.h"

#include <cstdio>
#include <functional>
#include <string>

using eSceneClock = std::function<float()>;

// The host path of the demo file.
std::string netDemoPath();

class eNetDemoRecorder : public eNetDrv {
public:
    // Takes ownership of wrapped. No clock: the current scene's time.
    explicit eNetDemoRecorder(eNetDrv* wrapped, eSceneClock clock = {});
    ~eNetDemoRecorder() override;
    eNetDemoRecorder(const eNetDemoRecorder&) = delete;
    eNetDemoRecorder& operator=(const eNetDemoRecorder&) = delete;

    void init() override { _wrapped->init(); }
    void shutdown() override { _wrapped->shutdown(); }
    void update(eNetConnectNotify& notify) override { _wrapped->update(notify); }
    // Forwarded, so a recorded client also leaves when its transport gave up.
    bool isSessionOver() override { return _wrapped->isSessionOver(); }
    int64_t getTimeBase() override { return _wrapped->getTimeBase(); }
    bool startServer() override { return _wrapped->startServer(); }
    // Creates the demo file (replacing an older one) when the transport connected.
    bool connect(const char* address, int argument) override;
    // Ends the file with "end!" and closes it.
    void close() override;
    void publishHostInfo(const void* data, int size) override { _wrapped->publishHostInfo(data, size); }
    // Sent packets are not recorded.
    void send(int netID, int frameID, const void* data, int size) override {
        _wrapped->send(netID, frameID, data, size);
    }
    int receive(int* netID, int* frameID, void* buffer, int capacity) override;

    bool isRecording() const noexcept { return _file != nullptr; }

private:
    void writeBytes(const void* data, int size);

    eNetDrv* _wrapped;
    eSceneClock _clock;
    std::FILE* _file = nullptr;
};

class eNetDemoPlayer : public eNetDrv {
public:
    static constexpr int PEER_NET_ID = 2;

    explicit eNetDemoPlayer(eSceneClock clock = {});
    ~eNetDemoPlayer() override;
    eNetDemoPlayer(const eNetDemoPlayer&) = delete;
    eNetDemoPlayer& operator=(const eNetDemoPlayer&) = delete;

    void init() override {}
    void shutdown() override {}
    void update(eNetConnectNotify& notify) override;
    int64_t getTimeBase() override { return 0; }
    bool startServer() override { return false; }
    // Opens the demo file (the address is not used) and reads the first record's header.
    bool connect(const char* address, int argument) override;
    void close() override;
    void publishHostInfo(const void*, int) override {}
    void send(int, int, const void*, int) override {}
    // A record larger than capacity, or with a size outside 0..16384, is a fatal report.
    int receive(int* netID, int* frameID, void* buffer, int capacity) override;

private:
    void readBytes(void* data, int size);
    void readRecordHeader();

    eSceneClock _clock;
    std::string _path;
    std::FILE* _file = nullptr;
    bool _connected = false;
    bool _disconnected = false;
    bool _pending = false;
    float _pendingTime = 0.0f;
    int _pendingFrame = 0;
};
