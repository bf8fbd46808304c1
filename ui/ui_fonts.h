// The user interface's three global fonts: the text font of text areas, buttons and text fields,
// a second copy of it, and the font of digit displays. They are read from the font archives, or
// from the built-in font, at start-up and held until releaseFonts. Main thread only.
#pragma once

#include "lang/ref.h"

#include <cstdint>

class eFont;

extern eRef<eFont> uiTextFont;
extern eRef<eFont> uiTextFontCopy;
extern eRef<eFont> uiDigitalFont;

// Mode 0: from the archive files (the console's text font with a console simulation flag, else
// the PC's), every call again. Modes 1 and 2: from the built-in font, only while there is none;
// mode 2 without textures.
void loadFonts(int mode);
void releaseFonts();

// The font of an archive file of versions 139 to 177, or null when it holds no font.
eRef<eFont> loadFontFile(const char* name);
// The same over a whole archive in memory of at most 1 MiB; dropTextures leaves the font without
// texture layers.
eRef<eFont> loadFontImage(const std::uint8_t* image, int size, bool dropTextures);
