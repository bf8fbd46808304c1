// The history's replica record and the edge table both machines number edges by.
//
// Record layout, little-endian, packed:
//   0  motion vector (3 floats)      12 yaw, pitch, roll rates      24 ceiling kind
//   28 ground kind                   32 environment flags           36 edge index (16 bits)
//   38 with an edge: its normal, navigation point, local begin and end (12 floats)
//   then for each aggregated client: its byte count (one byte) and its own record.
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/geo_edge.h"
#include "gadgets/hero/history.h"
#include "platform/console_color.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// What parseReplica() learns about a record, so that reading and dumping need not walk it again.
// Each clientAt is an offset from the start of the record to the client's first byte, just past
// its length byte.
struct HistoryReplicaParts {
    int fixedSize = eHistory::REPLICA_SIZE;
    std::uint16_t edgeIndex = eHistory::NO_EDGE;
    int clientCount = 0;
    int clientAt[eHistory::MAX_REPLICA_CLIENTS] = {};
    int clientSize[eHistory::MAX_REPLICA_CLIENTS] = {};
};

namespace {

// Shared by all histories, with the first acquire filling it and the last release emptying it. An
// edge travels as its position here, so two machines understand each other only if they collected
// the same edges in the same order.
std::vector<eGeoEdge*> edgeTable;
int liveHistories = 0;
int dropped = 0;

constexpr int EDGE_FLOATS_AT = eHistory::REPLICA_SIZE;

// Checks a peer's record against its size and the edge table; the reason when it does not hold
// together, else empty.
std::string parseReplica(const std::uint8_t* buffer, int size, HistoryReplicaParts& parsed) {
    char why[128];
    if (!buffer || size < eHistory::REPLICA_SIZE) {
        std::snprintf(why, sizeof why, "%d bytes, shorter than the fixed %d", size, eHistory::REPLICA_SIZE);
        return why;
    }
    // Low byte first, as writeReplica() puts it: the bytes 2 and 1 give 2 + 256 = 258.
    parsed.edgeIndex = std::uint16_t(buffer[36] | buffer[37] << 8);
    if (parsed.edgeIndex != eHistory::NO_EDGE) {
        // readReplica() and dumpReplica() index the table without a test of their own and rely on
        // this one.
        if (parsed.edgeIndex >= edgeTable.size()) {
            std::snprintf(why, sizeof why, "edge %u outside the table of %d", unsigned(parsed.edgeIndex),
                          int(edgeTable.size()));
            return why;
        }
        // An edge lengthens the fixed part by four points of 12 bytes each, so the size has to be
        // checked a second time before the clients are looked for.
        parsed.fixedSize = eHistory::REPLICA_EDGE_SIZE;
        if (size < parsed.fixedSize) {
            std::snprintf(why, sizeof why, "%d bytes, shorter than the fixed %d with an edge", size,
                          parsed.fixedSize);
            return why;
        }
    }
    int at = parsed.fixedSize;
    while (at < size) {
        // Checked before the entry is written, since the arrays in parsed hold no more than this
        // many.
        if (parsed.clientCount == eHistory::MAX_REPLICA_CLIENTS) {
            std::snprintf(why, sizeof why, "more than %d clients", eHistory::MAX_REPLICA_CLIENTS);
            return why;
        }
        int length = buffer[at];
        // The bytes after the length byte. In a record of 44 bytes without an edge the first
        // client starts at 38, leaving 44 - 38 - 1 = 5: a length of 5 ends exactly at the record's
        // end, a length of 6 is refused. A length of 0 is valid and still counts as a client.
        int left = size - at - 1;
        if (length > left) {
            std::snprintf(why, sizeof why, "client %d of %d bytes with %d left", parsed.clientCount, length,
                          left);
            return why;
        }
        parsed.clientAt[parsed.clientCount] = at + 1;
        parsed.clientSize[parsed.clientCount] = length;
        ++parsed.clientCount;
        at += 1 + length;
    }
    return {};
}

void putPoint(std::uint8_t* at, const ePoint3& p) {
    putReplicaFloat(at, p.x);
    putReplicaFloat(at + 4, p.y);
    putReplicaFloat(at + 8, p.z);
}

ePoint3 getPoint(const std::uint8_t* at) {
    return ePoint3(getReplicaFloat(at), getReplicaFloat(at + 4), getReplicaFloat(at + 8));
}

void dumpReplicaLine(std::ostream& stream, const char* label, std::uint32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, "%s0x%08X\n", label, unsigned(value));
    stream << text;
}

// A flood of bad records gets the first lines and then one in 1024.
void reportDropped(const std::string& why) {
    ++dropped;
    if (dropped <= 16 || dropped % 1024 == 0)
        std::cout << colorRed << "WARNING: history: malformed replica dropped (" << why << "), " << dropped
                  << " so far." << colorDefault << std::endl;
}

} // namespace

int eHistory::droppedReplicas() noexcept {
    return dropped;
}

void eHistory::resetDroppedReplicas() noexcept {
    dropped = 0;
}

int eHistory::edgeCount() noexcept {
    return int(edgeTable.size());
}

eGeoEdge* eHistory::edge(int index) noexcept {
    return index >= 0 && index < int(edgeTable.size()) ? edgeTable[std::size_t(index)] : nullptr;
}

int eHistory::liveCount() noexcept {
    return liveHistories;
}

void eHistory::acquireEdgeTable(eNode* root) {
    // The count rises even when there is no root, so that releases stay balanced. Later histories
    // share the table as the first one filled it, whatever root they bring.
    if (liveHistories++ > 0)
        return;
    edgeTable.clear();
    if (!root)
        return;
    eArray<eNode*> found;
    // The order in which the search delivers the edges becomes their numbering on the net.
    collectNodesByNameStartsWith(found, root, eString(""), &eGeoEdge::typeInfo);
    for (eNode* node : found)
        edgeTable.push_back(static_cast<eGeoEdge*>(node));
}

void eHistory::releaseEdgeTable() {
    // A release without an acquire is ignored, which keeps the count from going below zero; while
    // other histories live the table stays.
    if (liveHistories == 0 || --liveHistories > 0)
        return;
    edgeTable.clear();
    edgeTable.shrink_to_fit();
}

// Writes the record and returns its length. No buffer size is passed in, so the caller must
// provide room for the fixed part, the edge and, for each client, a length byte with up to 255
// bytes.
int eHistory::writeReplica(std::uint8_t* buffer) {
    Actor* actor = owner();
    putPoint(buffer, actor ? actor->motionVector : ePoint3(0.0f, 0.0f, 0.0f));
    putReplicaFloat(buffer + 12, yawRate);
    putReplicaFloat(buffer + 16, pitchRate);
    putReplicaFloat(buffer + 20, rollRate);
    // The cast keeps the bits, so a kind of -1 travels as 0xFFFFFFFF and readReplica() turns it
    // back into -1.
    putReplicaU32(buffer + 24, std::uint32_t(ceilType));
    putReplicaU32(buffer + 28, std::uint32_t(groundType));
    putReplicaU32(buffer + 32, envState);
    std::uint16_t index = NO_EDGE;
    // Stops short of NO_EDGE because that number marks a record without an edge. An edge that is
    // not in the table is sent as none, and its four points are then left out.
    for (std::size_t i = 0; edgeOwner && i < edgeTable.size() && i < NO_EDGE; ++i)
        if (edgeTable[i] == edgeOwner)
            index = std::uint16_t(i);
    buffer[36] = std::uint8_t(index);
    buffer[37] = std::uint8_t(index >> 8);
    int at = REPLICA_SIZE;
    if (index != NO_EDGE) {
        putPoint(buffer + EDGE_FLOATS_AT, edgeNormal);
        putPoint(buffer + EDGE_FLOATS_AT + 12, edgeNavyPoint);
        putPoint(buffer + EDGE_FLOATS_AT + 24, edgeLocalBegin);
        putPoint(buffer + EDGE_FLOATS_AT + 36, edgeLocalEnd);
        at = REPLICA_EDGE_SIZE;
    }
    for (int i = 0; i < replicaClientCount; ++i) {
        // The client writes one byte further on, leaving room for its length, which is known only
        // afterwards.
        int written = replicaClients[i]->writeReplica(buffer + at + 1);
        if (written < 0 || written > 255)
            errorf("replica client '%s' wrote %d bytes; its length byte holds at most 255.",
                   replicaClientName(replicaClients[i]), written);
        buffer[at] = std::uint8_t(written);
        at += 1 + written;
    }
    return at;
}

std::string eHistory::checkReplica(const std::uint8_t* buffer, int size, HistoryReplicaParts& parsed) const {
    std::string why = parseReplica(buffer, size, parsed);
    // The counts must agree before the loop below, which uses the record's count to index this
    // actor's clients.
    if (why.empty() && parsed.clientCount != replicaClientCount)
        why = "holds " + std::to_string(parsed.clientCount) + " clients, the actor has " +
              std::to_string(replicaClientCount);
    // Each client judges its own part; the first fault found ends the check and becomes the
    // reason.
    for (int i = 0; why.empty() && i < parsed.clientCount; ++i)
        if (const char* fault =
                replicaClients[i]->replicaFault(buffer + parsed.clientAt[i], parsed.clientSize[i]))
            why = fault;
    return why;
}

void eHistory::readReplica(const std::uint8_t* buffer, int size) {
    HistoryReplicaParts parsed;
    // The whole record, clients included, is checked before the first field is set, so a refused
    // record leaves the history and the actor as they were.
    std::string why = checkReplica(buffer, size, parsed);
    if (!why.empty()) {
        reportDropped(why);
        return;
    }
    if (Actor* actor = owner())
        actor->motionVector = getPoint(buffer);
    yawRate = getReplicaFloat(buffer + 12);
    pitchRate = getReplicaFloat(buffer + 16);
    rollRate = getReplicaFloat(buffer + 20);
    // Present and previous are set alike here and in the two lines below, so that a received value
    // does not look like a change of ceiling, ground or environment that happened on this machine.
    ceilType = ceilTypePrev = std::int32_t(getReplicaU32(buffer + 24));
    groundType = groundTypePrev = std::int32_t(getReplicaU32(buffer + 28));
    envState = envStatePrev = getReplicaU32(buffer + 32);
    // A record without an edge releases the one held so far. The edge's points keep their old
    // values then and mean nothing while edgeOwner is null.
    edgeOwner = nullptr;
    if (parsed.edgeIndex != NO_EDGE) {
        edgeOwner = edgeTable[parsed.edgeIndex];
        edgeNormal = getPoint(buffer + EDGE_FLOATS_AT);
        edgeNavyPoint = getPoint(buffer + EDGE_FLOATS_AT + 12);
        edgeLocalBegin = getPoint(buffer + EDGE_FLOATS_AT + 24);
        edgeLocalEnd = getPoint(buffer + EDGE_FLOATS_AT + 36);
    }
    // Parts are matched to clients by position alone, since the record carries no client names.
    for (int i = 0; i < parsed.clientCount; ++i)
        replicaClients[i]->readReplica(buffer + parsed.clientAt[i], parsed.clientSize[i]);

    if (isDebugKeyToggled('i')) {
        const char* rule = "// ----------------------------------------------------------------------------";
        std::ostringstream text;
        dumpReplica(text, buffer, size);
        std::cout << rule << "\n" << text.str() << rule << std::endl;
        // Resets the key after one dump, so that the records that follow are not printed as well.
        clearDebugKeyCount('i');
    }
}

void eHistory::dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) {
    HistoryReplicaParts parsed;
    // Checked again because a dump can be asked for on any buffer, not only on one readReplica()
    // has accepted. A bad record yields its reason instead of fields, and is not added to the
    // dropped count.
    std::string why = checkReplica(buffer, size, parsed);
    if (!why.empty()) {
        stream << "history: malformed replica (" << why << ")\n";
        return;
    }
    dumpReplicaLine(stream, "history.motionV    = ", getPoint(buffer));
    dumpReplicaLine(stream, "history.yawRate    = ", getReplicaFloat(buffer + 12));
    dumpReplicaLine(stream, "history.pitchRate  = ", getReplicaFloat(buffer + 16));
    dumpReplicaLine(stream, "history.rollRate   = ", getReplicaFloat(buffer + 20));
    dumpReplicaLine(stream, "history.ceilType   = ", getReplicaU32(buffer + 24));
    dumpReplicaLine(stream, "history.groundType = ", getReplicaU32(buffer + 28));
    dumpReplicaLine(stream, "history.envState   = ", getReplicaU32(buffer + 32));
    if (parsed.edgeIndex == NO_EDGE) {
        stream << "history.edgeOwner = <null>\n";
    } else {
        stream << "history.edgeOwner      = " << edgeTable[parsed.edgeIndex]->getFullName().c_str() << "\n";
        dumpReplicaLine(stream, "history.edgeNormal     = ", getPoint(buffer + EDGE_FLOATS_AT));
        dumpReplicaLine(stream, "history.edgeNavyPoint  = ", getPoint(buffer + EDGE_FLOATS_AT + 12));
        dumpReplicaLine(stream, "history.edgeLocalBegin = ", getPoint(buffer + EDGE_FLOATS_AT + 24));
        dumpReplicaLine(stream, "history.edgeLocalEnd   = ", getPoint(buffer + EDGE_FLOATS_AT + 36));
    }
    for (int i = 0; i < parsed.clientCount; ++i)
        replicaClients[i]->dumpReplica(stream, buffer + parsed.clientAt[i], parsed.clientSize[i]);
}
