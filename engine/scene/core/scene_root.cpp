/*
 * Holds the current root in one bare pointer that owns nothing.
 */
#include "engine/scene/core/scene_root.h"

namespace {

eNode* currentRoot = nullptr;

} // namespace

eNode* currentSceneRoot() noexcept {
    return currentRoot;
}

void setCurrentSceneRoot(eNode* root) noexcept {
    currentRoot = root;
}
