/*
 * Starts, joins and ends a net game, keeps the table of players and carries out the text commands
 * that change it. The table is the join packet _join: a host changes it when the driver reports a
 * connection or a command runs, publishes it again and flags the changed entry for its clients. A
 * client blocks at the start until it has received that packet, then takes its slot and level from
 * it. The server address must be set before init(), because it decides between host and client and
 * turns the net game on.
 */
#include "game/framework/net/net_mgr.h"

#include "engine/window/pads.h"
#include "game/framework/net/net_world.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

eNetMgr theNetMgr;

namespace {

const char* sideName(bool host) {
    return host ? "[server]" : "[client]";
}

// Makes a printable copy of a name for the console: units of 128 and above become '?'. The length
// limit is needed because a name that fills its field need not end in zero.
std::string narrow(const char16_t* name) {
    std::string text;
    for (int i = 0; i < NET_NAME_LENGTH && name[i]; ++i)
        text += name[i] < 128 ? char(name[i]) : '?';
    return text;
}

} // namespace

// No net game is on yet, so these two calls only fill _localEntry and send nothing.
eNetMgr::eNetMgr() {
    setLocalName("player");
    setLocalModel(0);
}

eNetMgr::~eNetMgr() = default;

// A world given to setWorld() takes precedence over the installed one.
eNetWorld& eNetMgr::world() const {
    return _world ? *_world : netWorld();
}

void eNetMgr::setServerAddress(const eString& address) {
    _serverAddress = address;
    _active = true;
    // An empty address means this machine is the server; any other text is the server to connect
    // to.
    _host = address.isEmpty();
    _netGameOn = true;
    if (_playerSlots < 2)
        _playerSlots = 2;
}

void eNetMgr::setPlayerSlots(int slots) noexcept {
    _playerSlots = slots < 1 ? 1 : slots > NET_MAX_PLAYERS ? NET_MAX_PLAYERS : slots;
}

// The application's init starts the net game the options asked for; one that cannot start leaves
// a local game.
void eNetMgr::init(int flag) {
    // _netGameOn is tested again because a client that fails to join has already been through
    // endNetGame() inside startNetGame(). A missing driver or a failed server start leaves the
    // flag set, and the clean-up happens here.
    if (_netGameOn && !startNetGame(flag) && _netGameOn)
        endNetGame();
}

void eNetMgr::launch() {
    _waiting = true;
    // holdsFrame() compares acknowledgements with this frame, so those for frames up to the launch
    // do not release the client.
    _startFrame = _frameID;
    _restartRequested = false;
}

void eNetMgr::requestRestart() {
    _restartRequested = true;
}

void eNetMgr::reset() {
    _active = false;
    _waiting = false;
}

bool eNetMgr::holdsFrame() const {
    // A client launched at frame 100 is still held by an acknowledgement of 100 and runs on from
    // 101. A host is not held.
    return _active && !_host && (_waiting || _acknowledgedFrame <= _startFrame);
}

bool eNetMgr::hasNoFrame() const {
    // _serverFrame is -1 until the first call of receiveServerFrame().
    return _active && !_host && _serverFrame < 0;
}

bool eNetMgr::isWaitingForServer() const {
    return _active && !_host && _waiting;
}

void eNetMgr::receiveServerFrame(int acknowledgedFrame, int serverFrame) {
    _waiting = false;
    _acknowledgedFrame = acknowledgedFrame;
    _serverFrame = serverFrame;
}

// Clears the state of an earlier game, creates the driver, then either joins as a client or opens
// the server. Returns true at once when no net game was asked for, so a local game counts as
// started.
bool eNetMgr::startNetGame(int connectArgument) {
    if (!_netGameOn)
        return true;
    _server.reset();
    for (int i = 0; i < NET_MAX_PLAYERS; ++i)
        _clients[i].resetClient();
    // The value serves three times: as the first slot open to clients, as the player count and as
    // the mask. With a local display it is 1, so there is one player, mask bit 0 is set and
    // clients start at slot 1; without one, all three are 0.
    _firstClientSlot = _localDisplay ? 1 : 0;
    _join = eJoinPkt();
    _join.numPlayers = std::uint8_t(_firstClientSlot);
    _join.playersMask = std::uint8_t(_firstClientSlot);
    _join.numSlots = std::uint8_t(_playerSlots);
    if (_localDisplay)
        _join.players[0] = _localEntry;
    _pendingGame = eNetGameString();
    // A negative timer means that no countdown is running, as isCountingDown() tests it.
    _pendingTimer = _restartTimer = -1;
    _pendingRunning = _restartPending = false;
    _frameID = 0;
    _lastPktRemoteFrameID = -1;
    _bytesSent = _bytesReceived = 0;
    _packetsSent = _packetsReceived = _rplFramesSent = 0;
    _dropped = 0;

    // The manager owns the driver the factory returns; a driver left from an earlier game is
    // destroyed here.
    _driver.reset(_driverFactory ? _driverFactory() : nullptr);
    if (!_driver) {
        std::cout << colorRed << "eNetMgr: no net driver: the net game cannot start." << colorDefault
                  << std::endl;
        return false;
    }
    // startClient() can fail after the driver has connected, so the comma expression takes the
    // whole net game down before it returns false.
    if (!_host)
        return startClient() || (endNetGame(), false);
    if (_localDisplay)
        updatePlayerEnable(0, true);
    // The mode is set before publish() below, so the first table given out already shows warm-up.
    setWarmupMode();
    if (!_driver->startServer()) {
        std::cout << "unable to startServer. (Only one server allowed on this machine)" << std::endl;
        return false;
    }
    (void)connectArgument;
    // A server without a display has no player of its own: -1 makes localPlayer() return -1 and
    // lets executeText() relay its text without a slot prefix.
    _localSlot = _localDisplay ? 0 : -1;
    world().setLocalPlayer(0, true);
    publish();
    return true;
}

bool eNetMgr::startClient() {
    if (!_driver->connect(_serverAddress.c_str(), 0))
        return false;
    _timeBase = _driver->getTimeBase();
    // This update can already report the connection through connection(), which sets _server.netID
    // before the wait begins.
    _driver->update(*this);
    return waitForJoinPacket();
}

// Blocks the calling thread, polling about once a millisecond, until a good join packet arrives,
// the server goes away or the timeout passes. A packet that can never lead to a game ends in
// netFatal; a malformed one is only dropped.
bool eNetMgr::waitForJoinPacket() {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::duration<float>(_joinTimeout);
    std::vector<std::uint8_t> buffer(NET_MAX_PACKET_SIZE);
    // Tells a connection that was lost from one not made yet, since netID is 0 in both cases.
    bool sawServer = _server.netID != 0;
    for (;;) {
        int netID = 0, frameID = 0;
        int size = _driver->receive(&netID, &frameID, buffer.data(), NET_MAX_PACKET_SIZE);
        if (size > 0) {
            eJoinPkt got;
            switch (got.read(buffer.data(), size)) {
            case eJoinPkt::Result::VERSION:
                // The version is taken from the raw buffer because got keeps its own default
                // version when read() fails. The fatal cases have no break and rely on netFatal
                // not returning.
                netFatal("Invalid protocol version.\nServer uses version %i.\nYou've got version %i.",
                         buffer[0], NET_PROTOCOL_VERSION);
            case eJoinPkt::Result::SIZE:
                netFatal("Unable to recv eJoinPkt. (%i bytes recv)", size);
            case eJoinPkt::Result::LEVEL_NAME:
                netFatal("Wrong level name in eJoinPkt.");
            case eJoinPkt::Result::MALFORMED:
                dropPacket(&_server, "cl", "malformed join packet");
                // This continues the outer loop, so the next packet is tried without sleeping.
                continue;
            case eJoinPkt::Result::OK:
                break;
            }
            std::printf("_hostInfo recv'd: level: %s, #P = %i / %i, slot = %i, PM = %x, GT = %i\n",
                        got.levelName, got.numPlayers, got.numSlots, got.slot, got.playersMask, got.gt);
            for (int i = 0; i < NET_MAX_PLAYERS; ++i)
                if (got.playersMask & (1 << i))
                    std::printf("player#%i: %s, mdl=%i, avatar=%i, color=%i\n", i,
                                narrow(got.players[i].name).c_str(), got.players[i].model,
                                got.players[i].avatar, got.players[i].colour);
            std::fflush(stdout);
            // A full server answers with NET_SLOT_FREE as the slot, which read() lets through. The
            // test must come before _localSlot is used as an index below.
            if (got.slot >= NET_MAX_PLAYERS)
                netFatal("Server is Full.");
            _join = got;
            std::memcpy(_pendingGame.levelName, got.levelName, NET_LEVEL_NAME_SIZE);
            _pendingGame.tl = got.tl, _pendingGame.fl = got.fl, _pendingGame.gt = got.gt,
            _pendingGame.wt = got.wt;
            _localSlot = got.slot;
            // The server has only just created this slot's entry from the connection name, so the
            // client's own full entry replaces it locally.
            _join.players[_localSlot] = _localEntry;
            _playerSlots = got.numSlots < 1 ? 1 : got.numSlots;
            world().setLocalPlayer(_localSlot, false);
            world().setUserLevelName(got.levelName);
            return true;
        }
        // Checked only when no packet was waiting, so a join packet that arrived before the
        // connection closed is still used.
        if (sawServer && !_server.netID) {
            std::cout << colorRed << "eNetMgr: the server went away before the join packet arrived."
                      << colorDefault << std::endl;
            return false;
        }
        sawServer |= _server.netID != 0;
        if (Clock::now() >= deadline) {
            std::cout << colorRed << "eNetMgr: no join packet from the server within " << _joinTimeout
                      << " s: the net game ends." << colorDefault << std::endl;
            return false;
        }
        // The sleep keeps the loop from spinning; the update after it is what brings in new
        // packets and changes to netID.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        _driver->update(*this);
    }
}

// Returns the manager to a local game. An open replicator recording is closed first, then the
// driver, and reset() at the end clears _active so that the frame-holding queries answer false.
void eNetMgr::endNetGame() {
    if (replicator().isRecording())
        replicator().endFrame();
    _history.clear();
    if (_driver) {
        _driver->close();
        _driver->shutdown();
        _driver.reset();
    }
    _netGameOn = false;
    _demoPlay = false;
    _localSlot = 0;
    selectPad(-1);
    world().setLocalPlayer(-1, false);
    setInitialMode();
    _pendingRunning = _restartPending = false;
    _pendingTimer = _restartTimer = -1;
    reset();
}

// Lets go of what belongs to the level while the driver and the net game stay on. Buffers must be
// attached again afterwards, and their indices start again from 0.
void eNetMgr::releaseNetGame() {
    if (replicator().isRecording())
        replicator().endFrame();
    // Avatars are freed and published only if a level's history exists; without one the table is
    // left alone.
    if (!_history.empty()) {
        for (eNetPlayerEntry& entry : _join.players)
            entry.avatar = NET_SLOT_FREE;
        publish();
    }
    _history.clear();
    _netData.clear();
    _netDataSize = 0;
}

void eNetMgr::resetSession() {
    _localHero = -1;
    // isInStep() needs an acknowledgement of at least this frame: after a reset at frame 500, one
    // for 499 belongs to the session before and does not count.
    _sessionFrame = _frameID;
    _startFrame = _frameID;
    _pendingTimer = _restartTimer = -1;
    _pendingRunning = false;
    _restartPending = false;
}

void eNetMgr::pollConnections() {
    if (_driver)
        _driver->update(*this);
}

// Hands the driver the current table as its host information. Call it after changing _join;
// without a driver it does nothing.
void eNetMgr::publish() {
    if (!_driver)
        return;
    std::uint8_t bytes[NET_JOIN_PACKET_SIZE];
    eNetWriter out(bytes, NET_JOIN_PACKET_SIZE);
    _join.write(out);
    _driver->publishHostInfo(bytes, NET_JOIN_PACKET_SIZE);
}

// A client only notes the server's id. A host gives the newcomer the first free slot, sends it the
// whole table and flags just the new entry for the others; returning false rejects the connection.
bool eNetMgr::connection(int netID, const char* name) {
    std::cout << "[eNetMgr.connection]: netID = " << netID << std::endl;
    if (!_host) {
        _server.netID = netID;
        return true;
    }
    for (int slot = _firstClientSlot; slot < _playerSlots && slot < NET_MAX_PLAYERS; ++slot) {
        eClInfo& client = _clients[slot];
        // An id of 0 marks a free slot.
        if (client.netID != 0)
            continue;
        client.resetClient();
        client.netID = netID;
        client.slot = slot;
        ++_join.numPlayers;
        // The slot field tells the receiver which slot is its own, so it must be set before the
        // packet is written for this client. For slot 1 beside a displaying host, the mask goes
        // from 1 to 3.
        _join.slot = std::uint8_t(slot);
        _join.playersMask |= std::uint8_t(1 << slot);
        // Clearing first keeps the model and avatar of an earlier player in this slot from passing
        // to the new one.
        _join.players[slot].clear();
        _join.players[slot].setName(name);
        sendModel(slot);
        std::uint8_t bytes[NET_JOIN_PACKET_SIZE];
        eNetWriter out(bytes, NET_JOIN_PACKET_SIZE);
        _join.write(out);
        _driver->send(netID, -1, bytes, NET_JOIN_PACKET_SIZE);
        publish();
        // The newcomer is left out because it has just been sent the full table.
        queueEntryToClients(slot, slot);
        return true;
    }
    std::cout << "'Server is Full': rejecting connection." << std::endl;
    // waitForJoinPacket() on the other side reads this slot value as "Server is Full".
    _join.slot = NET_SLOT_FREE;
    std::uint8_t bytes[NET_JOIN_PACKET_SIZE];
    eNetWriter out(bytes, NET_JOIN_PACKET_SIZE);
    _join.write(out);
    _driver->send(netID, -1, bytes, NET_JOIN_PACKET_SIZE);
    return false;
}

// On a client this only forgets the server, which waitForJoinPacket() notices. On a host it frees
// the slot, disables its player and tells the remaining clients.
void eNetMgr::disconnection(int netID) {
    std::cout << "[eNetMgr.disconnection]: netID = " << netID << std::endl;
    if (!_host) {
        if (_server.netID == netID)
            _server.netID = 0;
        return;
    }
    for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot) {
        eClInfo& client = _clients[slot];
        // Free slots hold id 0, so an id of 0 must not match or every free slot would be treated
        // as leaving.
        if (client.netID != netID || netID == 0)
            continue;
        client.resetClient();
        // The count is an unsigned byte and would wrap to 255 below zero.
        if (_join.numPlayers > 0)
            --_join.numPlayers;
        _join.playersMask &= std::uint8_t(~(1 << slot));
        _join.slot = std::uint8_t(slot);
        // This must run before the entry is cleared: it reads the avatar there to know which
        // player to disable.
        updatePlayerEnable(slot, false);
        _join.players[slot].clear();
        publish();
        queueEntryToClients(slot, slot);
    }
}

// Each of the low eight bits of pendingFlags stands for one table entry, so a change in slot 3
// sets 0x08. Nothing is sent here, and flagging an entry twice leaves a single bit.
void eNetMgr::queueEntryToClients(int slot, int except) {
    for (int i = 0; i < NET_MAX_PLAYERS; ++i)
        if (_clients[i].netID != 0 && i != except)
            _clients[i].pendingFlags |= std::uint16_t(1 << slot);
}

void eNetMgr::queueTextToClients(const char* text) {
    for (eClInfo& client : _clients)
        if (client.netID != 0 && client.queueText(text))
            client.pendingFlags |= BLOCK_TEXT;
}

// Does nothing until the slot has an avatar and that avatar has an actor in the world.
void eNetMgr::sendModel(int slot) {
    int avatar = _join.players[slot].avatar;
    if (avatar != NET_SLOT_FREE && world().playerActor(avatar) >= 0)
        world().sendPlayerMessage(avatar, "setModel", _join.players[slot].model);
}

// A host carries the text out at once, as its own slot; a client puts it in the queue for the
// server. Without a net game the text is dropped.
void eNetMgr::sendText(const char* text) {
    if (!_netGameOn)
        return;
    if (_host) {
        executeText(text, _localSlot);
        return;
    }
    if (_server.queueText(text))
        _server.pendingFlags |= BLOCK_CLIENT_TEXT;
}

// A displaying host's own player is slot 0 of the join packet; it keeps the colour it was given.
void eNetMgr::publishLocalEntry() {
    // _localEntry does not carry the assigned colour, so it is saved across the copy.
    std::uint8_t colour = _join.players[0].colour;
    _join.players[0] = _localEntry;
    _join.players[0].colour = colour;
    sendModel(0);
    publish();
    queueEntryToClients(0);
}

// The name is always stored for the next join. In a running game a client also asks the server for
// the change, as "/n Ann", while a displaying host changes slot 0 directly.
void eNetMgr::setLocalName(const char* name) {
    _localEntry.setName(name);
    if (_netGameOn && !_host && _server.netID) {
        sendText(("/n " + std::string(name).substr(0, NET_NAME_LENGTH)).c_str());
    } else if (_netGameOn && _host && _localDisplay) {
        publishLocalEntry();
    }
}

void eNetMgr::setLocalModel(int model) {
    _localEntry.model = std::uint8_t(model);
    if (_netGameOn && !_host && _server.netID) {
        // Model 3 goes to the server as "/m 3", which executeText() parses there.
        char text[32];
        std::snprintf(text, sizeof text, "/m %i", model);
        sendText(text);
    } else if (_netGameOn && _host && _localDisplay) {
        publishLocalEntry();
    }
}

void eNetMgr::setInitialMode() {
    std::cout << "setInitialMode" << std::endl;
    // The mode setters change only _join; others see the new mode after the next publish().
    _join.gameMode = NET_MODE_INITIAL;
}

void eNetMgr::setWarmupMode() {
    std::cout << "setWarmupMode" << std::endl;
    _join.gameMode = NET_MODE_WARMUP;
    // Ready marks from an earlier round must not carry over into a new warm-up.
    _join.readyMask = 0;
}

void eNetMgr::setReadySteadyGoMode() {
    std::cout << "setReadySteadyGoMode" << std::endl;
    _join.gameMode = NET_MODE_READY_STEADY_GO;
}

// Keeps two masks: playersMask is indexed by slot, _enabledPlayers by avatar. A player in slot 2
// with avatar 5 uses bit 0x04 in the first and 0x20 in the second.
void eNetMgr::updatePlayerEnable(int slot, bool enabled) {
    if (slot < 0 || slot >= NET_MAX_PLAYERS)
        return;
    std::cout << sideName(_host) << ": updatePlayerEnable( " << slot << ", " << enabled << ")" << std::endl;
    std::uint8_t bit = std::uint8_t(1 << slot);
    if (enabled)
        _join.playersMask |= bit;
    else
        _join.playersMask &= std::uint8_t(~bit);
    int avatar = _join.players[slot].avatar;
    // Without an actor only the slot mask changes. _enabledPlayers stays as it was, so a later
    // call can still send the message.
    if (avatar == NET_SLOT_FREE || world().playerActor(avatar) < 0)
        return;
    // _enabledPlayers remembers what the world was last told, so repeated calls do not send the
    // message twice.
    bool was = (_enabledPlayers & (1 << avatar)) != 0;
    if (was == enabled)
        return;
    world().sendPlayerMessage(avatar, enabled ? "enablePlayer" : "disablePlayer", 0);
    if (enabled)
        _enabledPlayers |= std::uint8_t(1 << avatar);
    else
        _enabledPlayers &= std::uint8_t(~(1 << avatar));
}

// Registers a caller's buffer and returns its index. Only the address is kept, so the buffer must
// stay valid while it is attached. An address already known returns its old index, with size and
// handler unchanged.
int eNetMgr::attachNetData(void* address, int size, NetDataHandler handler) {
    for (std::size_t i = 0; i < _netData.size(); ++i)
        if (_netData[i].address == address)
            return int(i);
    if (int(_netData.size()) >= NET_MAX_NET_DATA_BUFS)
        netFatal("Too many publicNetData buffers attached. E_MAX_NET_DATA_BUFS=%i.", NET_MAX_NET_DATA_BUFS);
    if (size < 0 || _netDataSize + size > NET_MAX_NET_DATA_SIZE)
        netFatal("Too many publicNetData bytes attached (%i B). E_MAX_NET_DATA_SIZE=%i.", _netDataSize + size,
                 NET_MAX_NET_DATA_SIZE);
    // The size is stored before push_back because the count is still the new buffer's index.
    _netDataSizes[_netData.size()] = std::uint8_t(size);
    _netData.push_back({address, size, handler});
    _netDataSize += size;
    return int(_netData.size()) - 1;
}

int eNetMgr::attachNetData(void* address, int size, NetDataMerger merger, void* context) {
    const int index = attachNetData(address, size, NetDataHandler(nullptr));
    // For an address already attached, this replaces the merger and context but keeps the first
    // size.
    _netData[std::size_t(index)].merger = merger;
    _netData[std::size_t(index)].context = context;
    return index;
}

int eNetMgr::findSlotByPlayerIdx(int player) const {
    for (int slot = 0; slot < NET_MAX_PLAYERS; ++slot)
        if (_join.players[slot].avatar == player && player != NET_SLOT_FREE)
            return slot;
    return -1;
}

int eNetMgr::getSlotPlayerIdx(int slot) const {
    // A slot out of range, such as the -1 of a server without a display, reads as having no
    // avatar.
    return slot >= 0 && slot < NET_MAX_PLAYERS ? _join.players[slot].avatar : NET_SLOT_FREE;
}

void eNetMgr::setPlayerData(int slot, eNetPlayerData* data) {
    if (slot >= 0 && slot < NET_MAX_PLAYERS)
        _clients[slot].playerData = data;
}

eNetPlayerData* eNetMgr::getLocalPlayerData() const {
    return _localSlot >= 0 && _localSlot < NET_MAX_PLAYERS ? _clients[_localSlot].playerData : nullptr;
}

int eNetMgr::localPlayer() const noexcept {
    int avatar = getSlotPlayerIdx(_localSlot);
    return avatar == NET_SLOT_FREE ? -1 : avatar;
}

// Derives a preferred colour from the name, then steps through the seven colours to the first that
// no other used slot holds, so the same name tends to get the same colour. For "A" the hash is 65
// and 65 % 7 starts at 2; if 2 is taken it tries 3, and after 6 comes 0.
std::uint8_t eNetMgr::chooseColour(int slot) const {
    std::uint32_t hash = 0;
    const char16_t* name = _join.players[slot].name;
    int length = 0;
    while (length < NET_NAME_LENGTH && name[length])
        ++length;
    for (int i = length - 1; i >= 0; --i)
        hash = hash * 31 + (hash >> 16) + std::uint32_t(name[i]);
    std::uint32_t start = (hash + hash / 333333u) % 7;
    for (int k = 0; k < 7; ++k) {
        std::uint32_t colour = (start + std::uint32_t(k)) % 7;
        bool taken = false;
        for (int i = 0; i < _playerSlots && i < NET_MAX_PLAYERS; ++i)
            taken |=
                i != slot && _join.players[i].model != NET_SLOT_FREE && _join.players[i].colour == colour;
        if (!taken)
            return std::uint8_t(colour);
    }
    // Seven other players hold every colour: keep the start colour.
    return std::uint8_t(start);
}

// Carries out one command. On a client the text updates the pending state and goes on to the
// world; on a host it changes the table and is passed to the clients, with slot naming the sender.
void eNetMgr::executeText(const char* text, int slot) {
    std::cout << sideName(_host) << "/cl=" << slot << ": '" << text << "'" << std::endl;
    // Matches a whole word, so "/r" does not match "/restart". The result is null for no match and
    // an empty string for a command without an argument, which is why callers also test *rest.
    auto argument = [&](const char* command) -> const char* {
        std::size_t n = std::strlen(command);
        if (std::strncmp(text, command, n) != 0 || (text[n] != ' ' && text[n] != 0))
            return nullptr;
        const char* rest = text + n;
        while (*rest == ' ')
            ++rest;
        return rest;
    };
    const char* rest = nullptr;
    if (!_host) {
        if (argument("/r")) {
            _restartPending = true;
            _restartTimer = -1;
        } else if ((rest = argument("/l")) && *rest && !_pendingRunning) {
            std::cout << "parsing /l command (cl)" << std::endl;
            parsePendingGame(rest);
        } else if (argument("/startMatch")) {
            _matchStartRequested = true;
        }
        world().textOutput(text);
        return;
    }
    bool validSlot = slot >= 0 && slot < NET_MAX_PLAYERS;
    eNetPlayerEntry* entry = validSlot ? &_join.players[slot] : nullptr;
    char line[300];
    if (argument("/r")) {
        _restartPending = true;
        _restartTimer = -1;
        queueTextToClients("/r");
        return;
    }
    if (entry && (rest = argument("/n")) && *rest) {
        // The old name is copied first because setName() overwrites it and the message needs both.
        std::string old = narrow(entry->name);
        entry->setName(rest);
        std::snprintf(line, sizeof line, "%s renamed to %s", old.c_str(), narrow(entry->name).c_str());
        world().textOutput(line);
        // The sender is not left out, so it too receives the entry as the server stored it.
        queueEntryToClients(slot);
        publish();
        return;
    }
    if (entry && (rest = argument("/m")) && *rest) {
        entry->model = std::uint8_t(std::atoi(rest));
        std::snprintf(line, sizeof line, "%s uses model %i", narrow(entry->name).c_str(), entry->model);
        world().textOutput(line);
        sendModel(slot);
        queueEntryToClients(slot);
        publish();
        return;
    }
    if ((rest = argument("/l")) && *rest) {
        // While a game is pending, a further "/l" is swallowed: it is neither parsed nor relayed.
        if (!_pendingRunning) {
            parsePendingGame(rest);
            queueTextToClients(text);
        }
        return;
    }
    if (argument("/startMatch")) {
        _restartPending = true;
        _restartTimer = -1;
        queueTextToClients(text);
        _matchStartRequested = true;
        return;
    }
    // Grants an avatar from 0 to 7 unless another used slot holds it; asking again for one's own
    // succeeds. Only the asking slot gets the answer, such as "/cmd:2:/setAvatarPassed".
    if (entry && (rest = argument("/setAvatar")) && *rest) {
        int avatar = std::atoi(rest);
        bool taken = avatar < 0 || avatar >= NET_MAX_PLAYERS;
        for (int i = 0; i < NET_MAX_PLAYERS; ++i)
            taken |= i != slot && _join.players[i].inUse() && _join.players[i].avatar == avatar;
        const char* answer = "/setAvatarFailed";
        if (!taken) {
            entry->avatar = std::uint8_t(avatar);
            std::snprintf(line, sizeof line, "%s uses avatar %i", narrow(entry->name).c_str(), avatar);
            world().textOutput(line);
            queueEntryToClients(slot);
            publish();
            // Called after the avatar is stored, because it looks the avatar up through the slot
            // to enable that player in the world.
            updatePlayerEnable(slot, (_join.playersMask & (1 << slot)) != 0);
            answer = "/setAvatarPassed";
        }
        std::snprintf(line, sizeof line, "/cmd:%i:%s", slot, answer);
        // The host's own player has no connection, so its answer goes straight to the world.
        if (slot == 0 && _localDisplay)
            world().textOutput(line);
        else if (_clients[slot].netID && _clients[slot].queueText(line))
            _clients[slot].pendingFlags |= BLOCK_TEXT;
        return;
    }
    // Everything not handled above is relayed, including a command that lacks its argument. Text
    // "hello" from slot 3 goes out as "/cmd:3:hello".
    if (validSlot) {
        std::snprintf(line, sizeof line, "/cmd:%i:%s", slot, text);
        queueTextToClients(line);
    } else {
        queueTextToClients(text);
    }
}

void eNetMgr::parsePendingGame(const char* text) {
    eNetGameString game;
    // Starting from the current values makes omitted keys keep them: with gt at 5, "arena?tl=10"
    // gives tl 10 and gt 5.
    game.tl = _join.tl, game.fl = _join.fl, game.gt = _join.gt, game.wt = _join.wt;
    parseGameString(text, game);
    // Junk only causes a warning; the part that was recognised still takes effect.
    if (game.junk[0])
        std::printf("WARNING: junk at the end of game string: '%s'\n", game.junk);
    std::printf("parsePendingGame: ln = '%s', tl = %i, fl = %i, gt = %i, wt = %i\n", game.levelName, game.tl,
                game.fl, game.gt, game.wt);
    std::fflush(stdout);
    _pendingGame = game;
    std::memcpy(_join.levelName, game.levelName, NET_LEVEL_NAME_SIZE);
    _join.tl = game.tl, _join.fl = game.fl, _join.gt = game.gt, _join.wt = game.wt;
    // Blocks further "/l" commands until the pending state is cleared, as resetSession() and
    // endNetGame() do.
    _pendingRunning = true;
    _pendingTimer = -1;
    // Published last, so the table given out already names the new level and values.
    publish();
}
