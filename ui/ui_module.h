// initUIModule: the UI's one-time start-up, after the image file types are registered. It
// registers the UI asset type and the particle asset type (through the particle link) with the
// object reader, and puts the UI's singleton gadgets into the static pool in the order theUIManager,
// theHOF, theUIDrawer, theMapManager, so that the manager's orthographic node exists when the
// drawer begins. The hall of fame belongs to the game rules, above this layer: the program installs
// how it joins. A second call does nothing. Main thread only.
#pragma once

void initUIModule();

// Adds theHOF to the static pool (and reads its file); null adds nothing. Not owned.
void setUIHallOfFameHook(void (*addHallOfFame)());
