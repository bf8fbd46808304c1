/*
 * Packs player 1's pad into three bytes for the network and unpacks such a packet into another
 * player's record.
 */
#include "engine/window/pad_net_state.h"

#include "engine/window/pads.h"

#include <algorithm>
#include <cmath>

std::int8_t packPadAxis(float value) noexcept {
    if (std::isnan(value))
        return 0;
    // Cuts toward zero: 0.5 gives 63, which comes back as about 0.496. The range is -127 to 127.
    return std::int8_t(std::clamp(value, -1.0f, 1.0f) * 127.0f);
}

ePadNetState readPadNetState() {
    const PadState& pad = getPad(1)->current;
    ePadNetState state;
    for (int bit = 0; bit < 6; ++bit)
        if (pad.buttons[PAD_NET_BUTTONS[bit]])
            state.buttons |= std::uint8_t(1 << bit);
    state.analogX = packPadAxis(pad.leftX);
    state.analogY = packPadAxis(pad.leftY);
    return state;
}

void applyPadNetState(int slot, const ePadNetState& state) {
    int record = slot + 1;
    if (slot < 0 || record >= PAD_RECORD_COUNT)
        return;
    ePadDevice& pad = *getPad(record);
    // Keeps the last packet's values, so that a change of button shows.
    pad.previous = pad.current;
    for (int bit = 0; bit < 6; ++bit)
        pad.current.buttons[PAD_NET_BUTTONS[bit]] = (state.buttons >> bit) & 1;
    pad.current.leftX = float(state.analogX) / 127.0f;
    pad.current.leftY = float(state.analogY) / 127.0f;
}
