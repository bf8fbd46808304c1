// Framebuffer attachment of a device surface, shared by the device's targets, fills and copies.
#pragma once

class eGfxSurface;

// Attaches the surface (a texture level or a renderbuffer; null detaches) as colour attachment 0
// of the framebuffer bound to target.
void attachColor(unsigned target, const eGfxSurface* surface);
// A new framebuffer on the surface, bound for drawing with the whole surface open to writes
// (no scissor, every channel); the caller deletes it and marks those states dirty.
unsigned bindSurfaceForWriting(const eGfxSurface* surface);
