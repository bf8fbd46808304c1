/*
 * Rewrites the layer masks of an actor's direct children when the actor's local position leaves
 * the remembered cell; begin, update and restart all lead to the same check.
 */
#include "engine/build/recompute_vis_mask.h"

#include "engine/scene/core/scene.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"

E_TABLE_CLASS_RECORD(eRecomputeVisMask, Gadget, eCreate<eRecomputeVisMask>, noMsgHandler);

Actor* eRecomputeVisMask::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // With no cell remembered, the next recompute cannot return early and writes the masks.
    _currentCell = -1;
    recompute();
    return result;
}

void eRecomputeVisMask::update(eAnimate*) {
    recompute();
}

void eRecomputeVisMask::restart() {
    recompute();
}

void eRecomputeVisMask::recompute() {
    Actor* actor = owner();
    eScene* scene = eScene::current();
    if (!actor || !scene)
        return;
    const ePoint3& p = actor->getLocalSRP().position;
    const eArray<eVisCell>& cells = scene->visCells;
    if (_currentCell >= 0 && _currentCell < cells.count() && cells[_currentCell].contains(p))
        return;
    _currentCell = firstCellOf(cells, p);
    // Cell 3 gives 1 << 3 = 8; no cell gives -1, all bits set.
    std::int32_t mask = _currentCell >= 0 ? std::int32_t(std::uint32_t(1) << _currentCell) : -1;
    for (int i = 0; i < actor->childCount(); ++i)
        actor->child(i)->setLayerMask(mask);
}
