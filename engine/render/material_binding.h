// The renderer's material device (engine/material/material_device.h): bitmaps' textures made,
// refreshed, released and bound on the renderer's device (bitmap_texture.h), texture layers
// applied to a stage through the draw context, and destroyed materials forgotten by the current
// draw context. The renderer installs it when it starts (init). Main thread only.
#pragma once

class eMaterialDevice;

eMaterialDevice& renderMaterialDevice();
