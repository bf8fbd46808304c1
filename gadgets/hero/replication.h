// eReplicationClient: a gadget whose state is copied from the server to the other machines of a
// network game. The bytes a client writes are read back by the same class on the other side with
// the size the writer returned; they arrive from a peer, so a reader checks them against that
// size. A client aggregated into a hero's motion history writes at most 255 bytes (its size
// travels in one byte). Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <ostream>

class eReplicationClient {
public:
    // Writes the replicated state into buffer; returns the byte count.
    virtual int writeReplica(std::uint8_t* buffer) = 0;
    // Restores the state from size bytes written by writeReplica of the same class.
    virtual void readReplica(const std::uint8_t* buffer, int size) = 0;
    // The state held in the bytes, as labelled text lines.
    virtual void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) = 0;
    // Why the bytes cannot be read, null when they can: a record the client would refuse makes
    // the history drop the whole frame's record before any of it is applied.
    virtual const char* replicaFault(const std::uint8_t*, int) const { return nullptr; }

protected:
    ~eReplicationClient() = default;
};

// eNetDataMutator: an object whose published net data block is merged into its own copy when a
// frame from the machine that decides arrives, instead of being overwritten. The bytes come from
// a peer: a mutator checks received against the block's length and refuses what does not fit.
class eNetDataMutator {
public:
    // buffer holds received bytes of the block attached at address.
    virtual void mergeNetData(const void* address, const std::uint8_t* buffer, int received) = 0;

protected:
    ~eNetDataMutator() = default;
};

// The client's class name for reports: its object class when it is an engine object.
const char* replicaClientName(const eReplicationClient* client);

// Little-endian fields of a replica record. The readers take the caller's word that the bytes
// are there.
void putReplicaFloat(std::uint8_t* at, float value);
void putReplicaU32(std::uint8_t* at, std::uint32_t value);
float getReplicaFloat(const std::uint8_t* at);
std::uint32_t getReplicaU32(const std::uint8_t* at);

// One line of a record's dump: the label, then the value ("(x, y, z)" for a point).
void dumpReplicaLine(std::ostream& stream, const char* label, const ePoint3& p);
void dumpReplicaLine(std::ostream& stream, const char* label, float value);
