/*
 * Turns a transform and its children towards the viewer, either upright or fully aligned with the
 * screen. The frame update stores a facing world rotation and the local rotation that matches it.
 * Drawing works the matrix out again from the observer of the draw, when there is one. With no
 * current observer, or with the debug key toggled, the update is that of a plain transform.
 */
#include "engine/scene/nodes/billboard.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eBillboard, eTransform, eCreate<eBillboard>, eBillboard::meta);

eBillboard::eBillboard(const eBillboard& source, eCloner& cloner)
    : eTransform(source, cloner), _screenAligned(source._screenAligned) {}

void eBillboard::serialize(Archive& archive) {
    eTransform::serialize(archive);
    if (archive.version() >= SCREEN_ALIGNED_VERSION)
        archive.serialize(_screenAligned);
    else if (archive.isReading())
        _screenAligned = 0;
}

void eBillboard::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                             bool parentMoved) {
    eObserver* observer = isDebugKeyToggled('R') ? nullptr : currentObserver();
    if (!observer) {
        eTransform::updateFrame(animation, step, time, parentWorld, parentMoved);
        return;
    }
    // Clears the last frame's facing so that it does not enter the product; the node's position
    // and scale still combine with the parent's.
    _localSRP.rotation = eQuat::identity();
    _worldSRP = parentWorld ? _localSRP * *parentWorld : _localSRP;
    _worldSRP.rotation =
        isScreenAligned() ? observer->getFullFacingRotation() : observer->getUprightFacingRotation();
    // Takes the parent's rotation back out, so that local times parent gives the facing rotation
    // again.
    _localSRP.rotation =
        parentWorld ? eQuat::mulConjugate(_worldSRP.rotation, parentWorld->rotation) : _worldSRP.rotation;
    markBoundDirty();
    // The children are told that the parent moved, because the facing can change with the observer
    // while everything above stands still.
    eGroup::updateFrame(animation, step, time, &_worldSRP, true);
}

void eBillboard::drawNode(eSceneDraw& context) {
    if (drawSwitches() & DRAW_SWITCH_BILLBOARDS)
        eTransform::drawNode(context);
}

void eBillboard::applyLocalTransform(eSceneDraw& context) {
    if (!isScreenAligned()) {
        // The world transform already contains the parents, so it goes on the bottom matrix; on
        // the top one they would apply twice.
        context.loadBottomMatrix();
        eSRP facing = _worldSRP;
        if (context.observer)
            facing.rotation = context.observer->getUprightFacingRotation();
        context.multMatrix(facing);
        return;
    }
    context.multMatrix(eSRP(_localSRP.scale, eQuat::identity(), _localSRP.position));
    const eMatrix4& top = context.getTopMatrix();
    const float* m = top.m;
    // The length of the first row is the accumulated scale, since rotation does not change it: a
    // row of 0, 3, 4, 0 gives 5.
    float e = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    // A quarter turn about x in view space; element 15 is deliberately not quite 1.
    eMatrix4 facing = {
        {e, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -e, 0.0f, 0.0f, e, 0.0f, 0.0f, m[12], m[13], m[14], 0.9999f}};
    context.loadMatrix(facing, e);
}
