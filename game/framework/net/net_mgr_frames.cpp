/*
 * Runs the per-frame exchange of a networked game: the server sends each client packets built
 * against the frame that client last acknowledged, and clients apply them while predicting their
 * own hero. beginLevel sizes a ring of past frames plus one baseline record, and restartLevel
 * refills all of them; sending and receiving rely on that history. On each tick preUpdate sends
 * the frame just finished, advances _frameID and receives, then postUpdate captures the new frame.
 * Frame acknowledgements choose the base of a server packet, while a toggle bit in each direction
 * tells whether one-off blocks such as text arrived.
 */
#include "engine/anim/animate.h"
#include "game/framework/net/net_client_packet.h"
#include "game/framework/net/net_digest.h"
#include "game/framework/net/net_latency.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/net/net_world.h"
#include "lang/crc32.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr float SEND_INTERVAL = 1.0f / 60.0f;
// Upper limit on the time carried over after a send, so a long stall leaves at most half an
// interval of credit instead of a burst of catch-up packets.
constexpr float MAX_SEND_LAG = 1.0f / 120.0f;
// The baseline sits one past the ring: slots 0 to NET_HISTORY_FRAMES - 1 are reached by frame
// modulo, so no frame number can overwrite it.
constexpr int BASELINE = NET_HISTORY_FRAMES;

// Subtracting the interval instead of zeroing the timer keeps the average rate. With steps of
// 1/144 s the third step reaches 3/144, a packet goes out, and about 0.004 s counts towards the
// next one. With a step of 1/10 s the remainder of about 0.083 s is cut to 1/120 s.
void afterSend(float& timer) {
    timer -= SEND_INTERVAL;
    if (timer > MAX_SEND_LAG)
        timer = MAX_SEND_LAG;
}

} // namespace

// A negative frame selects the baseline, and any other maps to its ring slot. The record's age is
// not checked, so a frame NET_HISTORY_FRAMES or more in the past yields whatever has since taken
// its slot. Returns null until beginLevel has built the history.
const eNetFrameRecord* eNetMgr::historyRecord(int frame) const {
    if (_history.empty())
        return nullptr;
    return frame < 0 ? _history[BASELINE].get() : _history[std::size_t(frame % NET_HISTORY_FRAMES)].get();
}

// The total counts drops from all peers, and it is this total, not the peer's own count, that
// decides whether a warning is printed.
void eNetMgr::dropPacket(eBaseNetInfo* peer, const char* side, const char* why) {
    ++_dropped;
    if (peer)
        ++peer->dropped;
    if (isDropReported(_dropped))
        std::cout << colorRed << "WARNING: " << side << ": malformed packet dropped (" << why << "), "
                  << _dropped << " so far." << colorDefault << std::endl;
}

// Sizes everything that depends on the level's actor and body counts, so it must run once the
// world has its final set of both. restartLevel comes last because it captures into the records
// created here.
void eNetMgr::beginLevel() {
    if (!_netGameOn)
        return;

    int actors = world().actorCount();
    int bodies = world().bodyCount();
    if (actors > NET_MAX_ACTORS)
        netFatal("Too many actors (%i, max %i).", actors, NET_MAX_ACTORS);
    if (bodies > NET_MAX_BODIES)
        netFatal("Too many bodies (%i, max %i).", bodies, NET_MAX_BODIES);
    _history.clear();
    // The inclusive bound is deliberate: the extra record is the baseline at index BASELINE.
    for (int i = 0; i <= NET_HISTORY_FRAMES; ++i) {
        _history.push_back(std::make_unique<eNetFrameRecord>());
        _history.back()->clear(actors, bodies);
    }
    _actorModes.assign(std::size_t(actors), 0);
    int simulated = 0;
    for (int i = 0; i < actors; ++i) {
        _actorModes[std::size_t(i)] = world().actorMode(i);
        simulated += (_actorModes[std::size_t(i)] & NET_ACTOR_REPLICATED) ? 0 : 1;
    }
    _mirror.clear(actors, bodies);
    _smoothing.resize(actors);
    _received.assign(std::size_t(actors), 0);
    std::uint32_t crc;
    crc32Reset(crc);
    world().foldLevelCrc(crc);
    // The layout of the net data is part of the level checksum, because packets identify buffers
    // by index and both sides must agree on order and sizes.
    crc32AddWord(crc, std::uint32_t(_netData.size()));
    // Each buffer adds its size, with bit 20 marking a handler: 8 bytes with a handler folds in as
    // 0x100008, without one as 0x8. A registration that differs between the two sides therefore
    // shows up as a CRC mismatch.
    for (const NetDataBuf& buf : _netData)
        crc32AddWord(crc, std::uint32_t(buf.size) ^ (buf.handler ? 0x100000u : 0u));
    crc32Finish(crc);
    _levelCrc = crc;
    std::cout << colorGreen << "theActors.length() = " << actors << ", numSimulatedActors = " << simulated
              << colorDefault << std::endl;
    restartLevel();
}

// Starts a new session on the current frame without resizing anything, so it serves both a fresh
// level and a replay of the same one. Outside a net game it just enables the players that have an
// actor.
void eNetMgr::restartLevel() {
    _sessionFrame = _frameID;
    _startFrame = _frameID;

    if (!_netGameOn) {
        for (int p = 0; p < NET_MAX_PLAYERS; ++p)
            if (world().playerActor(p) >= 0)
                world().sendPlayerMessage(p, "enablePlayer", 0);
        _enabledPlayers = 0xFF;
        return;
    }
    if (_matchStartRequested) {
        setReadySteadyGoMode();
        _matchStartRequested = false;
    }
    // Forgetting the confirmation and the acknowledgements makes the server send the CRC and build
    // from the baseline again, and keeps a client from applying states to its world until the CRC
    // matches.
    _crcConfirmed = false;
    for (eClInfo& client : _clients) {
        std::fill(std::begin(client.frameTimes), std::end(client.frameTimes), 0.0f);
        client.netDataKnown = false;
        client.lastFrameAck = -1;
    }
    if (_history.empty())
        return;
    for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot) {
        int avatar = _join.players[slot].avatar;
        if (avatar == NET_SLOT_FREE)
            continue;
        // A slot counts as present when both its mask bit and its entry say so; one with an avatar
        // but no player is still passed on, to be disabled.
        bool on = (_join.playersMask & (1 << slot)) && _join.players[slot].inUse();
        if (on)
            sendModel(slot);
        updatePlayerEnable(slot, on);
    }
    eNetFrameRecord& baseline = *_history[BASELINE];
    snapshot(baseline);
    baseline.rpl.makeEmpty();
    // Player actors get a fixed far-away placement in the baseline in place of their captured one,
    // so both sides start from the same values wherever each had its players. A client also moves
    // its actors there, to match the record it will build on.
    for (int p = 0; p < NET_MAX_PLAYERS; ++p) {
        int actor = world().playerActor(p);
        if (actor < 0 || actor >= int(baseline.actors.size()))
            continue;
        eNetActorRecord& r = baseline.actors[std::size_t(actor)];
        r.position[0] = r.position[1] = r.position[2] = 1000000.0f;
        r.rotation[0] = r.rotation[1] = r.rotation[2] = 0;
        r.scale = 1.0f;
        r.state &= std::uint16_t(~NET_STATE_LAYERS);
        if (!_host)
            world().applyActor(actor, r);
    }
    // Every ring slot gets the baseline's content, so an acknowledgement of a frame from before
    // the restart still resolves to the common starting state rather than to old positions.
    for (int f = 0; f < NET_HISTORY_FRAMES; ++f)
        _history[std::size_t(f)]->copyFrom(baseline);
    _mirror.copyFrom(baseline);
    _inputs.reset();
    if (!_host)
        for (int i = 0; i < _smoothing.size(); ++i)
            _smoothing.take(i, baseline.actors[std::size_t(i)]);
}

// Fills the record from the world as it is now. The record must already have its actor and body
// counts set by clear, as they drive the loops, and its replicator data is left alone.
void eNetMgr::snapshot(eNetFrameRecord& record) {

    for (std::size_t i = 0; i < record.actors.size(); ++i)
        world().captureActor(int(i), record.actors[i]);
    for (std::size_t i = 0; i < record.bodies.size(); ++i)
        world().captureBody(int(i), record.bodies[i]);
    for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot)
        record.weapons[slot] = _clients[slot].weapon;
    record.playersMask = _join.playersMask;
}

// For a client, pending text and net data count as outstanding but pending player entries do not;
// anything already in flight counts whatever its kind. Slots without a netID are skipped, since
// nobody there could ever acknowledge.
bool eNetMgr::blocksOutstanding() const {
    if (_server.sentFlags || _server.pendingFlags)
        return true;
    for (const eClInfo& client : _clients)
        if (client.netID && (client.sentFlags || (client.pendingFlags & (BLOCK_TEXT | BLOCK_NET_DATA))))
            return true;
    return false;
}

// One routine drives two countdowns: the level restart, stepped by preUpdate, and the switch to a
// pending game, stepped by postUpdate. A negative timer means waiting for outstanding blocks to be
// delivered; then it goes to 0, the local player fades out, and the action follows 15 animation
// frames later.
void eNetMgr::advanceCountdowns(float step, bool pendingGame) {
    bool& running = pendingGame ? _pendingRunning : _restartPending;
    float& timer = pendingGame ? _pendingTimer : _restartTimer;
    if (!running)
        return;
    if (timer < 0) {
        if (blocksOutstanding())
            return;
        timer = 0;
        int avatar = _localSlot < 0 ? NET_SLOT_FREE : _join.players[_localSlot].avatar;
        if (avatar != NET_SLOT_FREE && world().playerActor(avatar) >= 0)
            world().sendPlayerMessage(avatar, "fadeOut", 0);
    }
    timer += step * eAnimate::FRAMES_PER_SECOND;
    if (timer < 15.0f)
        return;
    // Disarmed before acting, with the timer back at -1 so that the next countdown again begins by
    // waiting for delivery.
    running = false;
    timer = -1;
    if (pendingGame) {
        world().setUserLevelName(_pendingGame.levelName);
        setWarmupMode();
        for (eNetPlayerEntry& entry : _join.players)
            entry.avatar = NET_SLOT_FREE;
        publish();
    } else {
        world().restartLevel();
    }
}

// Sending precedes the increment, so a packet carries the last frame that postUpdate completed.
// With _frameID 10, frame 10 is sent, _frameID becomes 11, and the server then receives input and
// opens recording for frame 11. _stepFrames is set first because packet building reads it.
void eNetMgr::preUpdate(float step) {
    if (!_netGameOn || _history.empty() || !_driver)
        return;
    advanceCountdowns(step, false);
    _stepFrames = step * eAnimate::FRAMES_PER_SECOND;
    if (_host)
        serverSend(step);
    else if (_server.netID)
        clientSend(step);
    ++_frameID;
    _sceneClock += step;
    _driver->update(*this);
    if (_host) {
        serverReceive();
        replicator().beginFrame(&recordOf(_frameID).rpl);
    } else {
        clientReceive();
        coastActors(step);
    }
}

void eNetMgr::postUpdate(float step) {
    if (!_netGameOn || _history.empty())
        return;
    if (_host) {
        // Recording is closed before the snapshot, so the record's replicator data is finished
        // when the digest below reads it.
        if (replicator().isRecording())
            replicator().endFrame();
        snapshot(recordOf(_frameID));
        eNetFrameRecord& record = recordOf(_frameID);
        if (_frameID > 0)
            noteChanges(record, recordOf(_frameID - 1), _actorModes.data(), step);
        if (eNetDigest::instance().isOn())
            eNetDigest::instance().write(
                "sv", _frameID,
                digestRecord(record, record.rpl.data(), record.rpl.size(), _actorModes.data()),
                digestStates(record));
    }
    // The input is stored under the scene clock because that is how applyOwnPlayer later picks the
    // inputs to replay on top of a server state.
    if (!_host && _server.netID && isInStep()) {
        eNetInput input;
        world().readInput(localPlayer(), input);
        _inputs.record(_sceneClock, step, input);
    }
    advanceCountdowns(step, true);
}

// Gathers what one packet needs into s and lets buildServerFrame write it. s points into arrays on
// this stack frame, so it must not outlive the call. Besides building, it moves pending blocks to
// in flight and stores the send time, so each call must correspond to a packet really sent.
int eNetMgr::buildPacketForClient(int slot, std::uint8_t* buffer, int capacity) {
    eClInfo& client = _clients[slot];
    eNetWriter out(buffer, capacity);
    int ack = client.lastFrameAck;
    // An acknowledged frame NET_HISTORY_FRAMES back shares its ring slot with the current frame
    // and is gone, so such a client is served from the baseline, like one that has acknowledged
    // nothing.
    bool baseline = ack < 0 || _frameID - ack >= NET_HISTORY_FRAMES;
    int count;
    if (ack < 0) {
        count = std::min(_frameID + 1, NET_HISTORY_FRAMES);
    } else {
        // With _frameID 10 and ack 7 the count is 3, and replicator frames 8, 9 and 10 are sent.
        // They are repeated until acknowledged, so a lost packet loses none that the ring still
        // holds.
        count = _frameID - ack;
        if (count < 1)
            netFatal("sv: ack problem (local _frameID = %i, _frameAck = %i)", _frameID, ack);
        count = std::min(count, NET_HISTORY_FRAMES);
    }

    eSvFrameSource s;
    s.echo = std::uint32_t(client.lastFrameReceived);
    s.stamp = netClockMicros();
    s.sceneTime = _sceneClock;
    s.toggle = client.ownToggle != 0;
    // The checksum goes along until the client acknowledges a frame of this session.
    s.sendCrc = ack < _sessionFrame;
    s.crc = _levelCrc;
    s.clientSlot = slot;
    s.current = &recordOf(_frameID);
    s.base = baseline ? _history[BASELINE].get() : &recordOf(ack);
    s.actorMode = _actorModes.data();
    s.elapsed = baseline ? 0.0f : _sceneClock - client.frameTimes[ack % NET_HISTORY_FRAMES];

    // Net data: the buffers that differ from what the client acknowledged.
    std::uint8_t netDataBlock[1 + NET_MAX_NET_DATA_BUFS + NET_MAX_NET_DATA_SIZE];
    // While net data is in flight the acknowledged copy is still the old one, so comparing now
    // would queue the same change again.
    if (!_netData.empty() && !(client.sentFlags & BLOCK_NET_DATA)) {
        if (!client.netDataKnown ||
            std::memcmp(client.netDataAcked, _netDataNow, std::size_t(_netDataSize)) != 0)
            client.pendingFlags |= BLOCK_NET_DATA;
    }
    // One set of blocks is in flight per client at a time. Later changes collect in pendingFlags
    // until the current set is settled, because a single toggle bit cannot tell two sets apart.
    std::uint16_t blocks = client.sentFlags == 0 ? client.pendingFlags : 0;
    if (blocks & BLOCK_TEXT && client.textQueueLength == 0)
        blocks &= std::uint16_t(~BLOCK_TEXT);
    if (blocks) {
        if (blocks & BLOCK_TEXT) {
            client.sendText();
            s.text = {client.textInFlight, client.textInFlightLength};
        }
        if (blocks & BLOCK_NET_DATA) {
            // The block is a count byte, then an index byte and the raw bytes for each changed
            // buffer. With sizes 4, 8 and 2 and only the second changed, it holds count 1, index 1
            // and 8 bytes, so n ends at 10. offset advances for unchanged buffers too, as it walks
            // the packed copy.
            int n = 1, offset = 0, count = 0;
            for (std::size_t i = 0; i < _netData.size(); ++i) {
                int size = _netData[i].size;
                if (!client.netDataKnown ||
                    std::memcmp(client.netDataAcked + offset, _netDataNow + offset, std::size_t(size)) != 0) {
                    netDataBlock[n++] = std::uint8_t(i);
                    std::memcpy(netDataBlock + n, _netDataNow + offset, std::size_t(size));
                    n += size;
                    ++count;
                }
                offset += size;
            }
            netDataBlock[0] = std::uint8_t(count);
            // The whole packed state is kept, not just the changed parts, because _netDataNow is
            // refilled at every serverSend.
            std::memcpy(client.netDataInFlight, _netDataNow, NET_MAX_NET_DATA_SIZE);
            s.netData = {netDataBlock, n};
        }
        s.blockFlags = blocks;
        s.entries = _join.players;
        client.sentFlags = blocks;
        client.pendingFlags = 0;
        client.sentFrame = _frameID;
    }

    std::uint8_t ownData[NET_MAX_PLAYER_DATA];
    eNetActorRecord own;
    int avatar = _join.players[slot].avatar;
    int actor = avatar != NET_SLOT_FREE ? world().playerActor(avatar) : -1;
    if (actor >= 0 && actor < int(s.current->actors.size()) && client.playerData) {
        own = s.current->actors[std::size_t(actor)];
        s.ownRecord = &own;
        s.ownData = {ownData, std::clamp(client.playerData->write(ownData), 0, NET_MAX_PLAYER_DATA)};
        s.frameStep = _stepFrames;
    }

    // Frames after the base (the whole history after the baseline).
    const eNetFrameRecord* window[NET_HISTORY_FRAMES];
    int windowStart = baseline ? _frameID - NET_HISTORY_FRAMES + 1 : ack + 1;
    int windowCount = 0;
    // Frames up to and including the session's start are left out: with ack 7, _sessionFrame 8 and
    // _frameID 10 the window is frames 9 and 10. It may be empty.
    for (int k = std::max(windowStart, _sessionFrame + 1); k <= _frameID; ++k)
        window[windowCount++] = &recordOf(k);
    s.window = window;
    s.windowCount = windowCount;
    const eNetFrameRecord* frames[NET_HISTORY_FRAMES];
    for (int i = 0; i < count; ++i)
        frames[i] = &recordOf(_frameID - count + 1 + i);
    s.rplFrames = frames;
    s.rplCount = count;
    if (_packetLog) {
        std::printf("//----------------------------------------\n// svFrameID: %i, clFrameAck = %i\n",
                    _frameID, ack);
        s.log = stdout;
    }
    eSvFrameStats stats;
    int size = buildServerFrame(s, out, &stats);
    // Remembers when this frame went out; once the client acknowledges it, the time becomes the
    // start of s.elapsed.
    client.frameTimes[_frameID % NET_HISTORY_FRAMES] = _sceneClock;
    if (_packetLog) {
        std::printf("dumpSvToClEndActorsBlock: %i dirty actors, %i bytes in actor blk.\n", stats.actorEntries,
                    stats.actorBytes);
        for (int i = 0; i < count; ++i)
            std::printf("sending rpl frame #%i, size = %iB.\n", _frameID - count + 1 + i,
                        frames[i]->rpl.size());
    }
    _rplFramesSent += count;
    return size;
}

void eNetMgr::serverSend(float step) {
    // Public net data gathered into one buffer.
    int offset = 0;
    // Packs the buffers back to back in registration order, the same order buildPacketForClient
    // walks to find each offset.
    for (const NetDataBuf& buf : _netData) {
        std::memcpy(_netDataNow + offset, buf.address, std::size_t(buf.size));
        offset += buf.size;
    }
    std::vector<std::uint8_t> buffer(NET_MAX_PACKET_SIZE);
    for (int slot = _firstClientSlot; slot < NET_MAX_PLAYERS; ++slot) {
        eClInfo& client = _clients[slot];
        if (!client.netID)
            continue;
        client.sendTimer += step;
        // Nothing goes to a client that has not been heard from yet, even though its timer keeps
        // running.
        if (client.sendTimer < SEND_INTERVAL || client.lastFrameReceived < 0)
            continue;
        int size = buildPacketForClient(slot, buffer.data(), NET_MAX_PACKET_SIZE);
        _driver->send(client.netID, _frameID, buffer.data(), size);
        _bytesSent += size;
        ++_packetsSent;
        afterSend(client.sendTimer);
    }
}

void eNetMgr::serverReceive() {
    std::vector<std::uint8_t> buffer(NET_MAX_PACKET_SIZE);
    for (;;) {
        int netID = 0, frameID = 0;
        int size = _driver->receive(&netID, &frameID, buffer.data(), NET_MAX_PACKET_SIZE);
        if (size <= 0)
            break;
        _bytesReceived += size;
        ++_packetsReceived;
        eClInfo* client = nullptr;
        // Free slots have netID 0, so the check on zero keeps a packet without a sender from
        // matching one of them.
        for (eClInfo& c : _clients)
            if (c.netID == netID && netID != 0)
                client = &c;
        if (!client) {
            if (isDropReported(++_unknownSenders))
                std::cout << colorRed << "WARNING: sv: unknown client netID '" << netID << "'."
                          << colorDefault << std::endl;
            continue;
        }
        applyClientPacket(*client, frameID, buffer.data(), size);
    }
}

// Validates first and changes state afterwards, so a rejected packet leaves nothing but drop
// counts behind. It runs after preUpdate has advanced _frameID: at frame 11 the newest frame sent
// is 10, so an ack of 11 is refused. An ack of -1 is accepted and means no frame received yet.
void eNetMgr::applyClientPacket(eClInfo& client, int frameID, const std::uint8_t* data, int size) {
    eClPacket packet;
    if (const char* why = readClientPacket(data, size, packet)) {
        dropPacket(&client, "sv", why);
        return;
    }
    // Only frames already sent can be acknowledged; anything later is a lie that must not stop us.
    if (packet.ack >= _frameID || packet.ack < -1) {
        dropPacket(&client, "sv", "acknowledgement from the future");
        return;
    }
    int slot = client.slot;
    client.lastFrameReceived = frameID;
    // The acknowledgement never moves backwards: after 40, a packet carrying 38 leaves it at 40.
    client.lastFrameAck = std::max(client.lastFrameAck, packet.ack);
    client.settle(packet.ack, packet.flags & CL_TOGGLE);
    client.weapon = packet.weapon;
    int avatar = getSlotPlayerIdx(slot);
    world().applyInput(slot, avatar == NET_SLOT_FREE ? -1 : avatar, packet.input);
    // The entry is resent until echoed; only a text block is a block that the toggle settles.
    if (packet.flags & CL_TEXT)
        client.ownToggle ^= 1;
    if (packet.flags & CL_ENTRY) {
        _join.players[slot] = packet.entry;
        // The colour in the client's entry is replaced by the server's choice before the entry is
        // queued to the clients, so they all see the same one.
        _join.players[slot].colour = chooseColour(slot);
        queueEntryToClients(slot);
        sendModel(slot);
        publish();
    }
    if (packet.flags & CL_TEXT)
        forEachTextCommand(packet.text.data, packet.text.size,
                           [&](const char* command) { executeText(command, slot); });
}

void eNetMgr::clientSend(float step) {
    _server.sendTimer += step;
    if (_server.sendTimer < SEND_INTERVAL)
        return;
    eClPacket packet;
    packet.ack = _server.lastFrameReceived;
    world().readInput(localPlayer(), packet.input);
    packet.weapon = _localSlot >= 0 ? _clients[_localSlot].weapon : 0;
    packet.flags = std::uint8_t(_server.ownToggle ? CL_TOGGLE : 0);
    if (_acknowledgedFrame < 0) {
        packet.flags |= CL_ENTRY;
        packet.entry = _localEntry;
    }
    // A block goes out once; the server's toggle bit then tells whether it arrived.
    if (_server.sentFlags == 0 && (_server.pendingFlags & BLOCK_CLIENT_TEXT) && _server.textQueueLength > 0) {
        _server.sendText();
        _server.sentFlags = BLOCK_CLIENT_TEXT;
        _server.pendingFlags = 0;
        _server.sentFrame = _frameID;
        packet.flags |= CL_TEXT;
        packet.text = {_server.textInFlight, _server.textInFlightLength};
    }
    // Sized for the largest packet this function can fill, one with both the entry and a full
    // text.
    std::uint8_t buffer[NET_MIN_FRAME_PACKET + NET_PLAYER_ENTRY_SIZE + NET_TEXT_SIZE + 1];
    eNetWriter out(buffer, int(sizeof buffer));
    int size = buildClientPacket(packet, out);
    _driver->send(_server.netID, _frameID, buffer, size);
    _bytesSent += size;
    ++_packetsSent;
    afterSend(_server.sendTimer);
}

// Drains the driver, then reports latency once, for the newest stamp, however many packets came
// in.
void eNetMgr::clientReceive() {
    std::vector<std::uint8_t> buffer(NET_MAX_PACKET_SIZE);
    for (;;) {
        int netID = 0, frameID = 0;
        int size = _driver->receive(&netID, &frameID, buffer.data(), NET_MAX_PACKET_SIZE);
        if (size < NET_MIN_FRAME_PACKET)
            break;
        _bytesReceived += size;
        ++_packetsReceived;
        if (frameID < 0)
            continue; // a copy of the join packet
        applyServerPacket(frameID, buffer.data(), size);
    }
    printLatency();
}

// A demo's stamps come from the clock of the recording, so its replay measures nothing.
void eNetMgr::printLatency() {
    if (!_stampFresh || isPlayingDemo())
        return;
    _stampFresh = false;
    std::string warning = latencyWarning(latency30(netClockMicros(), _timeBase, _lastStamp), _frameID);
    if (!warning.empty())
        std::cout << warning << std::endl;
}

// Moves replicated actors that got no state this tick along their estimated path. It must follow
// clientReceive, which sets the _received marks consumed here. The local hero is left out because
// its own input moves it.
void eNetMgr::coastActors(float step) {
    if (!_crcConfirmed || isCountingDown())
        return;
    for (int i = 0; i < _smoothing.size(); ++i) {
        bool received = _received[std::size_t(i)] != 0;
        _received[std::size_t(i)] = 0;
        if (received || i == _localHero || !(_actorModes[std::size_t(i)] & NET_ACTOR_REPLICATED))
            continue;
        float position[3];
        if (_smoothing.coast(i, step, position))
            world().placeActor(i, position);
    }
}

// Corrects the local hero: the server's state is put in place, then the inputs recorded after that
// state's scene time are run again, so that the player's latest moves are not undone. Player data
// that cannot be read is counted as a drop, and the replay still runs.
void eNetMgr::applyOwnPlayer(const eSvFrame& f) {
    if (!(f.flags & SV_OWN_PLAYER))
        return;
    bool hero = _localHero >= 0 && _localHero < _smoothing.size();
    if (hero) {
        world().applyActor(_localHero, f.own);
        _smoothing.take(_localHero, f.own);
        _received[std::size_t(_localHero)] = 1;
    }
    // The player's data (the hero's motion state among it) belongs to the state the inputs are
    // replayed from.
    if (eNetPlayerData* data = getLocalPlayerData(); data && !data->read(f.ownData.data, f.ownData.size)) {
        ++_dropped;
        ++_server.dropped;
        if (isDropReported(_dropped))
            std::cout << colorRed << "WARNING: cl: player data refused by its serializer, " << _dropped
                      << " so far." << colorDefault << std::endl;
    }
    if (hero) {
        _resimulating = true;
        _inputs.replayAfter(f.sceneTime, [&](const eNetInputRing::Entry& e) {
            world().predictHero(_localHero, e.input, e.step);
        });
        _resimulating = false;
    }
}

// Writes the client's counterpart of the server's digest line, so the two logs can be compared
// frame by frame. The mirror stands for what was received, and a fresh capture of the actors for
// what the world really shows.
void eNetMgr::writeClientDigest(int frameID, const eSvFrame& f) {
    // The packet's last replicator frame is the one of its server frame.
    const std::uint8_t* last = f.rpl.data;
    // Each frame starts with its length, low byte first, and the length includes those two bytes.
    // For frames of 6, 12 and 7 bytes, at goes 0, 6, 18, so last ends at offset 18 and lastSize is
    // 7.
    for (int i = 0, at = 0; i < f.rplCount; ++i) {
        last = f.rpl.data + at;
        at += last[0] | last[1] << 8;
    }
    int lastSize = f.rplCount > 0 ? (last[0] | last[1] << 8) : 0;
    eNetFrameRecord actors;
    actors.clear(int(_mirror.actors.size()), 0);
    for (std::size_t i = 0; i < actors.actors.size(); ++i)
        world().captureActor(int(i), actors.actors[i]);
    eNetDigest::instance().write("cl", frameID, digestRecord(_mirror, last, lastSize, _actorModes.data()),
                                 digestStates(actors));
}

// Checks the packet, then handles the one-off blocks, then brings the mirror up to date, and
// finally touches the world. The frame number must rise with every packet, otherwise the game
// stops, so the driver has to deliver in order.
void eNetMgr::applyServerPacket(int frameID, const std::uint8_t* data, int size) {
    eNetTables tables{int(_mirror.actors.size()), int(_mirror.bodies.size()), int(_netData.size()),
                      _netDataSizes};
    eSvFrame f;
    if (const char* why = readServerFrame(data, size, tables, f)) {
        dropPacket(&_server, "cl", why);
        return;
    }
    if (frameID <= _lastPktRemoteFrameID)
        netFatal("cl: packet order problem [_sv._remoteFrameID = %i], [_lastPktRemoteFrameID = %i].", frameID,
                 _lastPktRemoteFrameID);
    if (f.flags & SV_CRC) {
        if (f.crc != _levelCrc)
            netFatal("CRC check failed: local crc: 0x%08X, server crc: 0x%08X.\n", _levelCrc, f.crc);
        // The first confirmation adopts the server's scene time, which puts recorded inputs on the
        // same clock as the states they are replayed from. Later ones leave the clock running.
        if (!_crcConfirmed)
            _sceneClock = f.sceneTime;
        _crcConfirmed = true;
    }
    _server.settle(int(f.echo), (f.flags & SV_TOGGLE) ? 1 : 0);
    if (f.flags & SV_BLOCKS) {
        // Flipping the bit tells the server, through the next packet sent, that its blocks arrived
        // and the next set may go.
        _server.ownToggle ^= 1;
        for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot) {
            if (!(f.blockFlags & (1 << slot)))
                continue;
            _join.players[slot] = f.entries[slot];
            // A new entry can change the local player's avatar, so the hero's actor is looked up
            // again before anything below uses it.
            if (slot == _localSlot)
                _localHero = localPlayer() < 0 ? -1 : world().playerActor(localPlayer());
            sendModel(slot);
            updatePlayerEnable(slot, _join.players[slot].inUse());
        }
        if (f.blockFlags & BLOCK_TEXT)
            forEachTextCommand(f.text.data, f.text.size,
                               [&](const char* command) { executeText(command, -1); });
        for (int i = 0; i < f.netDataCount; ++i) {
            const NetDataBuf& buf = _netData[f.netDataIndex[i]];
            // A merger takes precedence over a handler; a buffer with neither is overwritten in
            // place.
            if (buf.merger)
                buf.merger(buf.context, buf.address, f.netData[i].data, f.netData[i].size);
            else if (buf.handler)
                buf.handler(f.netData[i].data, f.netData[i].size);
            else
                std::memcpy(buf.address, f.netData[i].data, std::size_t(f.netData[i].size));
        }
    }
    _server.lastFrameReceived = frameID;
    receiveServerFrame(int(f.echo), frameID);
    int first = frameID - f.rplCount + 1;
    // Packets overlap, so frames already covered by the previous one are skipped. With frameID 10
    // and rplCount 4, first is 7; if the previous packet was 8, skip is 2 and frames 9 and 10 are
    // replayed. After a gap the value would be negative and is clamped to 0. It must be computed
    // before _lastPktRemoteFrameID is updated.
    int skip = std::clamp(_lastPktRemoteFrameID - first + 1, 0, f.rplCount);
    _lastPktRemoteFrameID = frameID;
    if (f.flags & SV_PLAYERS_MASK)
        _mirror.playersMask = f.playersMask;
    for (int i = 0; i < NET_MAX_PLAYERS; ++i)
        if (f.weaponMask & (1 << i))
            _mirror.weapons[i] = f.weapons[i];
    for (const eNetActorEntry& entry : f.actors)
        applyActorEntry(entry, _mirror.actors[std::size_t(entry.index)]);
    for (int i = 0; i < f.bodyCount; ++i)
        _mirror.bodies[std::size_t(f.bodies[i].index)] = f.bodies[i].record;
    // Before the level is confirmed, and while a countdown runs, only the mirror follows the server.
    if (!_crcConfirmed || isCountingDown())
        return;
    _lastStamp = f.stamp;
    _stampFresh = true;

    // Once in step, the local hero moves by its own input; the server's word on it is its own part.
    applyOwnPlayer(f);
    bool inStep = isInStep();
    for (const eNetActorEntry& entry : f.actors) {
        if (entry.index == _localHero && inStep)
            continue;
        const eNetActorRecord& record = _mirror.actors[std::size_t(entry.index)];
        // The world gets the full mirror record, not the entry, which has already been merged into
        // it.
        world().applyActor(entry.index, record);
        _smoothing.take(entry.index, record);
        _received[std::size_t(entry.index)] = 1;
    }
    for (int i = 0; i < f.bodyCount; ++i)
        world().applyBody(f.bodies[i].index, f.bodies[i].record);
    world().syncBodies();
    // Replayed last, so the replicated calls act on the actors and bodies of this packet.
    if (f.rplCount > skip)
        world().replay(f.rpl.data, f.rpl.size, skip, f.rplCount - skip);
    if (eNetDigest::instance().isOn())
        writeClientDigest(frameID, f);
    // The echo is the last client frame the server had received. While it predates this session,
    // the server has not yet heard from the restarted client, and the camera is reset with each
    // such packet.
    if (int(f.echo) < _sessionFrame && _localSlot >= 0 && _join.players[_localSlot].avatar != NET_SLOT_FREE)
        world().sendPlayerMessage(_join.players[_localSlot].avatar, "resetCamera", 0);
}
