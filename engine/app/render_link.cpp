/*
 * Keeps two independent pieces of state: the renderer's debug flag word and the pointer to the
 * installed renderer. The base class doubles as the fallback, so its empty bodies and zero, false
 * or null results are what the shell meets before an install and after a null.
 */
#include "engine/app/render_link.h"

namespace {

std::uint32_t theRenderDebugFlags = 0;

} // namespace

std::uint32_t renderDebugFlags() {
    return theRenderDebugFlags;
}

// The argument is a bit position, not a mask: 22 sets 0x400000. It must lie in 0 to 31, since a
// wider or negative shift is undefined.
void setRenderDebugBit(int bit) {
    theRenderDebugFlags |= 1u << bit;
}

void clearRenderDebugBit(int bit) {
    theRenderDebugFlags &= ~(1u << bit);
}

void setRenderDebugFlags(std::uint32_t flags) {
    theRenderDebugFlags = flags;
}

namespace {

eRenderLink theNullRenderer;
eRenderLink* theInstalledRenderer = nullptr;

} // namespace

eRenderLink::~eRenderLink() = default;

void eRenderLink::initGLState() {}
void eRenderLink::setViewport(int, int, int, int) {}
void eRenderLink::clearFrame(float, float, float, float) {}
void eRenderLink::selectFirstBuiltInMaterial() {}
void eRenderLink::drawBars(const int (*)[4], int, int, int) {}

void eRenderLink::takeScreenshot() {}

void eRenderLink::drawTextureViewer() {}

void eRenderLink::drawPostProcess() {}

bool eRenderLink::isPostProcessDrawn() {
    return false;
}

bool eRenderLink::captureAvi() {
    return false;
}

void eRenderLink::captureAviFrame() {}
void eRenderLink::endAviCapture() {}

void eRenderLink::drawOverlayText(int, const char*) {}
void eRenderLink::drawPerformanceGraph(const float* const*, int, int, int, int) {}
void eRenderLink::drawDrawStats() {}

int eRenderLink::trianglesPerFrame() {
    return 0;
}

float eRenderLink::lastPresentSeconds() {
    return 0.0f;
}

eRefCounter* eRenderLink::createDrawContext() {
    return nullptr;
}

eDrawContext* eRenderLink::drawContext() {
    return nullptr;
}

void eRenderLink::setDrawContextTime(float) {}

eRenderLink& renderLink() {
    return theInstalledRenderer ? *theInstalledRenderer : theNullRenderer;
}

// Both layers must switch together, or the window layer would go on driving the previous device
// while the shell draws with the new one.
void setRenderLink(eRenderLink* link) {
    theInstalledRenderer = link;
    setDeviceLink(link);
}
