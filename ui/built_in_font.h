// The UI font the program carries: the renderer's debug font's characters 32-126 with room
// around each for the glyph overlap of text drawing, the replacement character and the button
// glyphs the input description names, white on a clear ground. It stands in for the font
// archives when none are read, and the font builder writes it into them. Every call builds the
// same font, and its archive the same bytes. Main thread only.
#pragma once

#include "lang/ref.h"

#include <cstdint>
#include <vector>

class eFont;

eRef<eFont> buildBuiltInFont();
// A whole archive holding the font alone.
std::vector<std::uint8_t> builtInFontImage();
