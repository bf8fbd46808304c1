// A small grey plate under every picture name the code-built screens read (frames, menu rows,
// load-game slots, radar, the notes book's paper and shadows), so that a test, benchmark or fuzz run fails
// only on what it supplies.
#pragma once

#include "testing/media_folder.h"

#include <cstdint>
#include <string>
#include <vector>

// A 4 x 4 grey 32-bit picture, top-left origin.
inline std::vector<std::uint8_t> screenPlate() {
    // The 18 bytes are the TGA header, and whatever is not set below stays zero, including the
    // high bytes of width and height.
    std::vector<std::uint8_t> bytes(18, 0);
    // Type 2 is uncompressed true colour, so the pixels can follow as plain bytes without any
    // packing.
    bytes[2] = 2;
    bytes[12] = 4;
    bytes[14] = 4;
    // The descriptor combines 0x20 for the top-left origin with 8 for the number of alpha bits.
    bytes[16] = 32;
    bytes[17] = 0x28;
    // One round per pixel, 4 * 4 = 16, with four bytes each. That makes 64 bytes after the header
    // and 82 in all. The count has to follow the width and height above, or the picture no longer
    // matches its header.
    for (int i = 0; i < 16; ++i)
        bytes.insert(bytes.end(), {0x80, 0x80, 0x80, 0x80});
    return bytes;
}

inline void putScreenPictures(const MediaFolder& media) {
    // Built once and stored under every name, so all pictures have the same size and colour and a
    // test cannot tell them apart by content.
    const std::vector<std::uint8_t> plate = screenPlate();
    // The names keep their exact spelling, including capitals as in "crossMenu/LMB.tga", because a
    // case-sensitive file system would not find them otherwise.
    for (const char* name : {"ui/startmenu/tlo_menu.tga",
                             "ui/startmenu/quv_logo.tga",
                             "ui/startmenu/sel_vrin_logo.tga",
                             "ui/infobox/enlightenment.tga",
                             "ui/gadgets/white.tga",
                             "ui/test/button.tga",
                             "ui/loading/loc/en/logo.tga",
                             "ui/loadgame/kropka.tga",
                             "ui/loadgame/tlo1_slot.tga",
                             "ui/loadgame/tlo2_slot.tga",
                             "ui/loadgame/back.tga",
                             "ui/loadgame/medal_brown.tga",
                             "ui/loadgame/medal_gold.tga",
                             "ui/loadgame/medal_silver.tga",
                             "ui/loadgame/ok_button.tga",
                             "ui/loadgame/selekcja.tga",
                             "ui/loadgame/white_line.tga",
                             "ui/loadgame/white_line_v.tga",
                             "ui/loadgame/no_medal.tga",
                             "ui/menu/option.tga",
                             "ui/menu/option_dol.tga",
                             "ui/menu/option_gora.tga",
                             "ui/menu/option_kwadrat.tga",
                             "ui/menu/option_selected.tga",
                             "ui/menu/option_selected_dol.tga",
                             "ui/menu/option_selected_gora.tga",
                             "ui/menu/selection.tga",
                             "ui/menu/shadow_option_selected.tga",
                             "ui/menu/shadow_option_selected_dol.tga",
                             "ui/menu/shadow_option_selected_gora.tga",
                             "ui/radar/placeholder.tga",
                             "ui/radar/radar_alpha.tga",
                             "ui/radar/point.tga",
                             "ui/backpack/jumping.tga",
                             "ui/startmenu/left.tga",
                             "ui/startmenu/right.tga",
                             "ui/hud/medals/gold.tga",
                             "ui/hud/medals/silver.tga",
                             "ui/hud/medals/bronze.tga",
                             "ui/hub/maps/black_background.tga",
                             "ui/hub/maps/map0.tga",
                             "ui/hub/maps/map1.tga",
                             "ui/hub/maps/map2.tga",
                             "ui/hub/maps/map3.tga",
                             "ui/hub/maps/map4.tga",
                             "ui/hub/maps/map5.tga",
                             "ui/hub/maps/map6.tga",
                             "ui/hub/maps/map7.tga",
                             "ui/quiz/material.tga",
                             "ui/quiz/shadow.tga",
                             "ui/quiz/notes_alpha_clean.tga",
                             "ui/crossMenu/LMB.tga",
                             "ui/crossMenu/LMB_disabled.tga",
                             "ui/crossMenu/actionButton.tga",
                             "ui/crossMenu/actionButton_disabled.tga",
                             "ui/options/background.tga",
                             "ui/options/slider0.tga",
                             "ui/options/slider1.tga",
                             "ui/options/slider2.tga",
                             "ui/options/slider3.tga"})
        media.put(name, plate);
    // Each folder gets nine pieces named by two digits, from 00.tga to 22.tga, so r = 1 and k = 2
    // gives "ui/frame/12.tga". With the mask and the pattern that is 11 files a folder and 33 in
    // all. The casts to char are needed because '0' + r is an int, which cannot be joined to a
    // string.
    for (const std::string frame : {"ui/frame/", "ui/frame2/", "ui/frame_flash/"}) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                media.put(frame + char('0' + r) + char('0' + k) + ".tga", plate);
        media.put(frame + "colorMask.tga", plate);
        media.put(frame + "pattern.tga", plate);
    }
}
