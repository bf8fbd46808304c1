// eNetDrv: the transport a net game talks through. The net manager owns one driver from the
// start of a net game to its end: init, then startServer (host) or connect (client), then
// update/send/receive every frame, then close and shutdown. Peers are named by netID;
// receive returns the byte count of the next waiting packet, 0 when none waits.
// eNetConnectNotify is how a driver's update reports peers arriving and leaving.
#pragma once

#include <cstdint>

// Whether the count-th dropped packet of a kind gets its console line: the first 16, then every
// 1024th, so that a flood does not turn into a flood of lines.
inline bool isDropReported(long count) {
    return count <= 16 || count % 1024 == 0;
}

class eNetConnectNotify {
public:
    virtual ~eNetConnectNotify() = default;
    // False refuses the peer (the driver drops it).
    virtual bool connection(int netID, const char* name) = 0;
    virtual void disconnection(int netID) = 0;
};

class eNetDrv {
public:
    virtual ~eNetDrv() = default;
    virtual void init() = 0;
    virtual void shutdown() = 0;
    virtual void update(eNetConnectNotify& notify) = 0;
    // Asked at the end of each frame of a net game; true makes the gamelet leave it.
    virtual bool isSessionOver() { return false; }
    // Microseconds; a client subtracts it when it measures latency.
    virtual int64_t getTimeBase() = 0;
    // False when another server already runs on this machine.
    virtual bool startServer() = 0;
    virtual bool connect(const char* address, int argument) = 0;
    virtual void close() = 0;
    // The server's current join packet, handed to the transport for joining clients.
    virtual void publishHostInfo(const void* data, int size) = 0;
    virtual void send(int netID, int frameID, const void* data, int size) = 0;
    virtual int receive(int* netID, int* frameID, void* buffer, int capacity) = 0;
};
