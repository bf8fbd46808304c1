/*
 * Moves packets between drivers in one process through the queues of a shared LoopbackHub. A
 * driver gets its id from startServer or connect; send then appends a copy to the destination's
 * queue, and receive pops the oldest packet from the caller's own. Client connects and disconnects
 * wait in hub lists until the server's update reports them, while a client finds the server by
 * looking at serverID in its own update.
 */
#include "game/framework/net/tests/net_loopback.h"

#include <algorithm>
#include <cstring>

void LoopbackHub::inject(int from, int to, int frame, const std::vector<std::uint8_t>& bytes) {
    queues[to].push_back({from, frame, bytes});
}

void LoopbackHub::clear() {
    *this = LoopbackHub();
}

LoopbackHub& loopbackHub() {
    static LoopbackHub hub;
    return hub;
}

eNetDrv* makeLoopbackDriver() {
    return new LoopbackDrv(loopbackHub());
}

LoopbackDrv::~LoopbackDrv() {
    close();
}

bool LoopbackDrv::startServer() {
    if (_hub.serverID != 0)
        return false;
    _id = _hub.nextID++;
    _hub.serverID = _id;
    _hub.endpoints[_id] = this;
    return true;
}

bool LoopbackDrv::connect(const char*, int) {
    if (_hub.serverID == 0)
        return false;
    _id = _hub.nextID++;
    _hub.endpoints[_id] = this;
    _hub.pendingConnects.push_back(_id);
    return true;
}

void LoopbackDrv::close() {
    if (_id == 0)
        return;
    _hub.endpoints.erase(_id);
    // A closing server only zeroes serverID, which clients notice in update; a closing client
    // leaves its id in a list for the server to collect.
    if (_id == _hub.serverID)
        _hub.serverID = 0;
    else
        _hub.pendingDisconnects.push_back(_id);
    _hub.queues.erase(_id);
    _id = 0;
}

void LoopbackDrv::update(eNetConnectNotify& notify) {
    if (_id == 0)
        return;
    if (_id == _hub.serverID) {
        std::vector<int> connects;
        // Swapped out before the callbacks run, so a connect made inside one waits for the next
        // update instead of disturbing this loop.
        connects.swap(_hub.pendingConnects);
        for (int client : connects)
            if (!notify.connection(client, "player"))
                _hub.endpoints.erase(client);
        std::vector<int> gone;
        gone.swap(_hub.pendingDisconnects);
        for (int client : gone)
            notify.disconnection(client);
        return;
    }
    if (!_told && _hub.serverID) {
        _told = true;
        _server = _hub.serverID;
        notify.connection(_server, "server");
    }
    if (_hub.pump)
        _hub.pump();
    // Tested after the pump, which may let the server close; the client then hears of it in this
    // same update.
    if (_told && _hub.serverID == 0) {
        _told = false;
        notify.disconnection(_server);
    }
}

void LoopbackDrv::publishHostInfo(const void* data, int size) {
    auto* p = static_cast<const std::uint8_t*>(data);
    _hub.hostInfo.assign(p, p + size);
}

void LoopbackDrv::send(int netID, int frameID, const void* data, int size) {
    if (!_hub.endpoints.count(netID) && netID != _hub.serverID)
        return;
    auto* p = static_cast<const std::uint8_t*>(data);
    _hub.queues[netID].push_back({_id, frameID, std::vector<std::uint8_t>(p, p + size)});
    ++_hub.sent;
}

int LoopbackDrv::receive(int* netID, int* frameID, void* buffer, int capacity) {
    auto found = _hub.queues.find(_id);
    if (_id == 0 || found == _hub.queues.end() || found->second.empty())
        return 0;
    LoopbackHub::Packet packet = std::move(found->second.front());
    found->second.pop_front();
    *netID = packet.from;
    *frameID = packet.frame;
    // A packet larger than capacity is cut and its tail lost, as the whole packet has already left
    // the queue.
    int size = std::min(int(packet.bytes.size()), capacity);
    std::memcpy(buffer, packet.bytes.data(), std::size_t(size));
    return size;
}
