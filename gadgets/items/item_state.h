// The item-state test aid: with QUILL_ITEMSTATE naming a file, one line "<frame> <crc32>" at the end
// of every frame over every pooled egg's position and carrier index and every ball's position,
// velocity and carrier index, as stored, so that two runs can be compared frame by frame. Written
// through the shared per-frame digest; nothing is registered or written without the variable. Main
// thread only.
#pragma once

#include "engine/app/frame_digest.h"

#include <cstdint>

// The checksum of the present state of the eggs and balls.
std::uint32_t itemStateCrc();

class eItemStateDigest final : public eFrameDigest {
public:
    eItemStateDigest() noexcept : eFrameDigest("QUILL_ITEMSTATE", itemStateCrc) {}
};

// Registers one writer with the application when QUILL_ITEMSTATE names a file.
void installItemStateDigest(eApplication& application);
