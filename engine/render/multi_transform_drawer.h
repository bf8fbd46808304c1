// The renderer's drawing of multi-transform instances: batches through the instancing technique
// with per-instance rows, texture coordinates generated over the node's area.
#pragma once

void installMultiTransformDrawer();
