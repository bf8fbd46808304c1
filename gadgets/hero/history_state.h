// The actor-state test aid: with QUILL_ACTORSTATE naming a file, one line "<frame> <crc32>" at the
// end of every frame (frame 0 is the first after a level launched), over every registered actor's
// world transform and the world transforms of its nodes that carry a rotation or position wrapper,
// the replica record of each actor's motion history, the state word of each of
// its begun pad gadgets and the engine's random seed, so that two runs can be compared frame by frame.
// Written through the shared per-frame digest; nothing is registered or written without the variable.
// Main thread only.
#pragma once

#include "engine/app/frame_digest.h"

#include <cstdint>

// The checksum of the present state of the actors.
std::uint32_t actorStateCrc();

class eActorStateDigest final : public eFrameDigest {
public:
    eActorStateDigest() noexcept : eFrameDigest("QUILL_ACTORSTATE", actorStateCrc) {}
};

// Registers one writer with the application when QUILL_ACTORSTATE names a file.
void installActorStateDigest(eApplication& application);
