// The actor-state test aid: with QUILL_ACTORSTATE naming a file, one line "<frame> <crc32>" at the
// end of every frame (frame 0 is the first after a level launched), over every registered actor's
// world transform and the world transforms of its nodes that carry a rotation or position wrapper,
// the replica record of each actor's motion history, the state word of each of
// its begun pad gadgets and the engine's random seed, so that two runs can be compared frame by frame.
// Written through the shared digest writer; nothing is registered or written without the variable. Main
// thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/digest_file.h"

#include <cstdint>

// The checksum of the present state of the actors.
std::uint32_t actorStateCrc();

class eActorStateDigest final : public ePreRestartCallback, public ePostTickCallback {
public:
    eActorStateDigest() noexcept : _file("QUILL_ACTORSTATE") {}
    void onPreRestart() override { _frame = 0; }
    void onPostTick() override;
    // Closes the file; the next line reads the variable again.
    void reset() { _file.reset(); }

private:
    eDigestFile _file;
    std::int64_t _frame = 0;
};

// Registers one writer with the application when QUILL_ACTORSTATE names a file.
void installActorStateDigest(eApplication& application);
