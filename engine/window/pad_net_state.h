// The part of a pad that travels between the machines of a net game: buttons 6 to 9, 23 and 24
// as bits 0-5 and the left stick as signed bytes (x 127). readPadNetState packs the first local
// player's pad (record 1); applyPadNetState gives a network player's pad (record slot + 1) those
// values until the next packet. The pad update leaves those records alone while this machine
// hosts. Main thread only.
#pragma once

#include <cstdint>

struct ePadNetState {
    std::uint8_t buttons = 0;
    std::int8_t analogX = 0;
    std::int8_t analogY = 0;
};

// The logical buttons behind bits 0-5, in bit order.
constexpr int PAD_NET_BUTTONS[6] = {6, 7, 8, 9, 23, 24};

// A stick value held to [-1, 1] first: an unmerged record may hold 2 (keys added to a stick).
std::int8_t packPadAxis(float value) noexcept;
ePadNetState readPadNetState();
// A slot without a pad record (negative, or beyond the records) is ignored.
void applyPadNetState(int slot, const ePadNetState& state);
