/*
 * Keeps the listener source, its fallback and the stereo switch as process-wide state, and picks
 * the transform that sounds are heard from.
 */
#include "sound/listener.h"

#include "engine/scene/core/observer.h"

namespace {

eListenerSource* theSource = nullptr;
eListenerFallback theFallback = nullptr;
bool theStereo = true;

} // namespace

eListenerSource::~eListenerSource() = default;

// The base answers are empty, so a source that overrides nothing leads to the fallback camera.
eObserver* eListenerSource::camera() {
    return nullptr;
}

bool eListenerSource::isOwnListener(eObserver*) {
    return false;
}

eNode* eListenerSource::listenerNode(eObserver*) {
    return nullptr;
}

void setListenerSource(eListenerSource* source) {
    theSource = source;
}

void setListenerFallback(eListenerFallback fallback) {
    theFallback = fallback;
}

eTransform* soundListener(bool forceCamera) {
    eObserver* camera = theSource ? theSource->camera() : nullptr;
    if (!camera) {
        camera = theFallback ? theFallback() : nullptr;
        if (!camera)
            return nullptr;
    }
    // A camera from the fallback is still put to the installed source's queries; without a source
    // it is returned as it is.
    if (forceCamera || !theSource || theSource->isOwnListener(camera))
        return camera;
    if (auto* node = dynamic_cast<eTransform*>(theSource->listenerNode(camera)))
        return node;
    return camera;
}

bool isStereoOn() {
    return theStereo;
}

void setStereoOn(bool on) {
    theStereo = on;
}
