// Hands theGame's persistent values to the layers below that use them without knowing the
// game: the data layer's persistent-value access (the float pools, the global settings).
// Called once at start-up.
#pragma once

void installProgressLinks();
