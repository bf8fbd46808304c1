// Framebuffer attachment of a device surface, shared by the device's targets and its copies.
#pragma once

class eGfxSurface;

// Attaches the surface (a texture level or a renderbuffer; null detaches) as colour attachment 0
// of the framebuffer bound to target.
void attachColor(unsigned target, const eGfxSurface* surface);
