/*
 * Holds the client's frames according to what the server has acknowledged. Setting an address
 * activates the manager, launch starts the wait, and receiveServerFrame ends it.
 */
#include "game/framework/net_mgr.h"

eNetMgr theNetMgr;

void eNetMgr::setServerAddress(const eString& address) {
    _serverAddress = address;
    _active = true;
    _host = address.isEmpty();
}

void eNetMgr::init(int) {}

void eNetMgr::launch() {
    _waiting = true;
    _startFrame = _frame;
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
    // Acknowledging the start frame itself is not enough: with _startFrame 0, an acknowledged 0
    // still holds and 1 releases. A host or inactive manager gets false.
    return _active && !_host && (_waiting || _acknowledgedFrame <= _startFrame);
}

bool eNetMgr::hasNoFrame() const {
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

// Without a transport the net game stays off, and starting one does nothing.
bool eNetMgr::startNetGame(int) {
    return true;
}

void eNetMgr::endNetGame() {
    _netGameOn = false;
    reset();
}
