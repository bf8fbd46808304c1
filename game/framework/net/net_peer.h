// A peer of the net game as this side sees it: the frames it sent and acknowledged, and the
// blocks (player entries, text, net data) queued for it and in flight. A block in flight is
// settled by the peer's toggle bit once the peer acknowledges the frame that carried it.
#pragma once

#include "game/framework/net/net_player_data.h"
#include "game/framework/net/net_server_frame.h"

#include <cstdint>

class eBaseNetInfo {
public:
    virtual ~eBaseNetInfo() = default;
    // The block in flight arrived: it is dropped.
    virtual void clearSent();
    // The block in flight was lost: its flags and text go back in front of the queue.
    virtual void requeueSent();

    void reset();
    // False with "Text buffer overrun: " printed when the queue cannot take the command.
    bool queueText(const char* text);
    // Settles the block in flight with the peer's toggle bit, once acknowledged is at or after
    // the frame that carried it.
    void settle(int acknowledged, int toggle);
    // Moves the queued text into flight.
    void sendText();

    std::int32_t netID = 0;
    float sendTimer = 0;
    std::int32_t lastFrameReceived = -1;
    std::int32_t lastFrameAck = -1;
    std::int32_t peerToggle = 0;
    std::int32_t ownToggle = 0;
    std::uint16_t pendingFlags = 0;
    std::uint16_t sentFlags = 0;
    std::int32_t sentFrame = -1;
    int textInFlightLength = 0;
    std::uint8_t textInFlight[NET_TEXT_SIZE] = {};
    int textQueueLength = 0;
    std::uint8_t textQueue[NET_TEXT_SIZE] = {};
    float frameTimes[NET_HISTORY_FRAMES] = {};
    // Packets from this peer dropped as malformed.
    int dropped = 0;
};

class eSVInfo : public eBaseNetInfo {};

class eClInfo : public eBaseNetInfo {
public:
    void clearSent() override;
    void requeueSent() override;
    void resetClient();

    std::uint8_t weapon = 0;
    int slot = -1;
    std::uint8_t netDataAcked[NET_MAX_NET_DATA_SIZE] = {};
    std::uint8_t netDataInFlight[NET_MAX_NET_DATA_SIZE] = {};
    int netDataInFlightSize = 0;
    // The net data acknowledged is known (false: every buffer counts as changed).
    bool netDataKnown = false;
    // The slot's player-data serializer (not owned); it stays attached when the record resets.
    eNetPlayerData* playerData = nullptr;
};
