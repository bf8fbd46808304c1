/*
 * Settles what became of the block sent to a peer and keeps the text waiting behind it. Text
 * enters through queueText(), sendText() moves it into flight, and settle() calls clearSent() or
 * requeueSent() once the carrying frame is acknowledged. Both are virtual, so eClInfo deals with
 * its net data before the base code zeroes sentFlags.
 */
#include "game/framework/net/net_peer.h"

#include "platform/console_color.h"

#include <cstring>
#include <iostream>

void eBaseNetInfo::reset() {
    netID = 0;
    sendTimer = 0;
    lastFrameReceived = -1;
    lastFrameAck = -1;
    peerToggle = 0;
    ownToggle = 0;
    pendingFlags = 0;
    sentFlags = 0;
    sentFrame = -1;
    textInFlightLength = 0;
    textQueueLength = 0;
    std::memset(frameTimes, 0, sizeof frameTimes);
    dropped = 0;
}

void eBaseNetInfo::clearSent() {
    sentFlags = 0;
    textInFlightLength = 0;
}

void eBaseNetInfo::requeueSent() {
    pendingFlags |= sentFlags;
    int keep = textQueueLength;
    if (textInFlightLength + keep > NET_TEXT_SIZE)
        keep = NET_TEXT_SIZE - textInFlightLength;
    // The queued text moves back first, as the copy below overwrites its old place; the ranges may
    // overlap, which memmove allows.
    std::memmove(textQueue + textInFlightLength, textQueue, std::size_t(keep));
    std::memcpy(textQueue, textInFlight, std::size_t(textInFlightLength));
    textQueueLength = textInFlightLength + keep;
    clearSent();
}

bool eBaseNetInfo::queueText(const char* text) {
    int length = int(std::strlen(text));
    int separator = textQueueLength > 0 ? 1 : 0;
    // The block's length travels in one byte.
    if (textQueueLength + separator + length > NET_TEXT_SIZE - 1) {
        std::cout << colorRed << "Text buffer overrun: " << text << colorDefault << std::endl;
        return false;
    }
    if (separator)
        textQueue[textQueueLength++] = 1;
    std::memcpy(textQueue + textQueueLength, text, std::size_t(length));
    textQueueLength += length;
    return true;
}

void eBaseNetInfo::settle(int acknowledged, int toggle) {
    if (sentFlags == 0 || acknowledged < sentFrame)
        return;
    // An unchanged bit means the block was lost; a flipped one becomes the value the next block is
    // judged against.
    if (toggle == peerToggle) {
        requeueSent();
    } else {
        peerToggle = toggle;
        clearSent();
    }
}

void eBaseNetInfo::sendText() {
    std::memcpy(textInFlight, textQueue, std::size_t(textQueueLength));
    textInFlightLength = textQueueLength;
    textQueueLength = 0;
}

void eClInfo::clearSent() {
    if (sentFlags & BLOCK_NET_DATA) {
        std::memcpy(netDataAcked, netDataInFlight, NET_MAX_NET_DATA_SIZE);
        netDataKnown = true;
    }
    eBaseNetInfo::clearSent();
}

void eClInfo::requeueSent() {
    // The next comparison finds the net data changed again.
    sentFlags &= std::uint16_t(~BLOCK_NET_DATA);
    eBaseNetInfo::requeueSent();
}

void eClInfo::resetClient() {
    reset();
    weapon = 0;
    slot = -1;
    std::memset(netDataAcked, 0, sizeof netDataAcked);
    // netDataInFlight keeps its old bytes: reset() has zeroed sentFlags, so clearSent() cannot
    // take them as acknowledged.
    netDataInFlightSize = 0;
    netDataKnown = false;
}
