/*
 * Checks how pad input is packed for the network and unpacked again: readPadNetState reads the
 * first local player's record, and applyPadNetState writes a packet into the record one above its
 * slot. Both work on the global pad records, so the fixture resets them around each test.
 */
#include "engine/window/pad_net_state.h"
#include "engine/window/pads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PadNetState : public ::testing::Test {
protected:
    void SetUp() override { resetPads(); }
    void TearDown() override { resetPads(); }
};

TEST_F(PadNetState, TheFirstLocalPlayersButtonsAndStickArePacked) {
    PadState& pad = getPad(1)->current;
    pad.buttons[6] = pad.buttons[9] = pad.buttons[24] = 1;
    pad.buttons[5] = pad.buttons[10] = 1; // not carried
    getPad(0)->current.buttons[7] = 1;    // the merged record is not the player's
    pad.leftX = -0.5f;
    pad.leftY = 2.0f; // keys added to a stick: an unmerged record is not clamped
    ePadNetState state = readPadNetState();
    EXPECT_EQ(state.buttons, 0x01 | 0x08 | 0x20);
    EXPECT_EQ(state.analogX, -63);
    EXPECT_EQ(state.analogY, 127);

    // Packing clamps to -1..1, multiplies by 127 and drops the fraction: 0.999 gives 126.87, so
    // 126, and -0.5 gives -63.
    struct {
        float value;
        int packed;
    } axes[] = {{1.0f, 127}, {-1.0f, -127}, {-3.0f, -127}, {0.0f, 0}, {NAN, 0}, {0.999f, 126}};
    for (const auto& a : axes)
        EXPECT_EQ(packPadAxis(a.value), a.packed) << a.value;
}

TEST_F(PadNetState, ANetworkPlayersPadTakesTheValuesOfItsPacket) {
    PadState& pad = getPad(3)->current;
    pad.buttons[0] = 1; // not carried: left alone
    pad.buttons[7] = 1;
    applyPadNetState(2, ePadNetState{0x01 | 0x10, -127, 64});
    // The old current state moves to previous before the packet is written, so button 7 still
    // reads as held there.
    EXPECT_EQ(getPad(3)->previous.buttons[7], 1);
    EXPECT_EQ(pad.buttons[0], 1);
    EXPECT_EQ(pad.buttons[6], 1);
    EXPECT_EQ(pad.buttons[7], 0);
    EXPECT_EQ(pad.buttons[23], 1);
    EXPECT_EQ(pad.buttons[24], 0);
    EXPECT_FLOAT_EQ(pad.leftX, -1.0f);
    EXPECT_FLOAT_EQ(pad.leftY, 64.0f / 127.0f);

    // Slots without a record change nothing.
    for (int slot : {-1, PAD_RECORD_COUNT - 1, 300}) {
        // Slot -1 would map to record 0 and slot 10 to record 11, one past the last.
        applyPadNetState(slot, ePadNetState{0x3F, 127, 127});
        for (int r = 0; r < PAD_RECORD_COUNT; ++r)
            EXPECT_EQ(getPad(r)->current.buttons[8], 0) << "slot " << slot << ", record " << r;
    }
}

} // namespace
