/*
 * Takes the frame's step and the net links' answers afresh on every call, so the pads follow a
 * link installed in between.
 */
#include "engine/app/pad_frame.h"

#include "engine/app/application.h"
#include "engine/app/net_link.h"

ePadFrame currentPadFrame() {
    ePadFrame frame;
    frame.frameStep = frameStep;
    frame.playerCount = mpGame().playerCount();
    // With index -1 no network game runs, and host mode stays off whatever isHost would answer.
    frame.hostMode = mpGame().netIndex() >= 0 && mpGame().isHost();
    frame.localPlayers = netManager().isLocalDisplay();
    return frame;
}

void updatePads() {
    updatePads(currentPadFrame());
}
