/*
 * Keeps an ordered list of counted child references and passes node operations down through it.
 * Attaching and detaching keep the list and each child's plain parent pointer in step, and mark
 * the bound dirty because computeBound derives it from the children. Drawing hands each tested
 * child its own cull result through the shared context, then puts the group's back.
 */
#include "engine/scene/group.h"

#include "engine/scene/scene_draw.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eGroup, eNode, eCreate<eGroup>, noMsgHandler);

eGroup::~eGroup() {
    // A child can outlive the group through other references, so its parent pointer must not
    // dangle.
    for (eRef<eNode>& child : _children)
        child->_parent = nullptr;
}

void eGroup::attachChild(eNode* node, int index) {
    // Leaving the old parent may drop the last other reference to the node.
    eRef<eNode> keep(node);
    if (node->_parent)
        node->_parent->detachChild(node);
    // Counted after the detach, so index refers to the list without the node: moving A to 2 in A,
    // B, C leaves two children, and A goes last.
    int count = _children.count();
    _children.push(keep);
    if (index >= 0 && index < count) {
        for (int i = count; i > index; --i)
            _children[i] = _children[i - 1];
        _children[index] = keep;
    }
    node->_parent = this;
    markBoundDirty();
}

bool eGroup::detachChild(eNode* node) {
    for (int i = 0; i < _children.count(); ++i) {
        if (_children[i] == node) {
            // Cleared before the removal, which may release the last reference to the node.
            node->_parent = nullptr;
            _children.removeAt(i);
            markBoundDirty();
            return true;
        }
    }
    return false;
}

void eGroup::update(eAnimate* animation) {
    for (int i = 0; i < _children.count(); ++i)
        if (_children[i]->hasFlags(UPDATE))
            _children[i]->update(animation);
}

// Children may leave the group during the passes: each pass holds the child it visits.
void eGroup::registerObject() {
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->registerObject();
    }
}

void eGroup::unregisterObject() {
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->unregisterObject();
    }
}

void eGroup::launch() {
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->launch();
    }
}

void eGroup::draw(eSceneDraw& context) {
    for (int i = 0; i < _children.count(); ++i) {
        eNode* child = _children[i];
        // A child must carry every bit of the mask, not just one.
        std::uint32_t required = std::uint32_t(context.drawPassMask);
        if ((child->getFlags() & required) != required)
            continue;
        if ((child->getFlags() & NO_VFC) || (context.cullState & 0xC0) == eSceneDraw::INSIDE) {
            child->drawNode(context);
            continue;
        }
        int code = child->cull(context);
        if (code == eSceneDraw::OUTSIDE)
            continue;
        std::int32_t saved = context.cullState;
        context.cullState = code;
        child->drawNode(context);
        // Siblings must be tested against the group's state, not this child's.
        context.cullState = saved;
    }
}

void eGroup::computeBound() {
    // A negative radius remains when there is nothing to enclose.
    _bound.radius = -1.0f;
    if (_children.isEmpty())
        return;
    if (_children.count() == 1) {
        _bound = _children[0]->getBound();
        return;
    }
    eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
    for (int i = 0; i < _children.count(); ++i)
        box.mergeSphere(_children[i]->getBound());
    if (box.isEmpty())
        return;
    // The box only supplies the centre; the radius grows from zero over the children's spheres.
    eSphere merged((box.minimum + box.maximum) * 0.5f, 0.0f);
    for (int i = 0; i < _children.count(); ++i)
        merged.merge(_children[i]->getBound());
    _bound = merged;
}

int eGroup::traverse(eNodeVisitor& visitor) {
    // Detaching may release the group while this method still runs.
    eRef<eNode> self(this);
    int answer = visitor.visit(this);
    if (answer == VISIT_STOP)
        return VISIT_STOP;
    if (answer == VISIT_DETACH) {
        detach();
        return VISIT_CONTINUE;
    }
    if (answer == VISIT_SKIP_CHILDREN)
        return VISIT_CONTINUE;
    for (int i = 0; i < _children.count();) {
        eRef<eNode> child = _children[i];
        if (child->traverse(visitor) == VISIT_STOP)
            return VISIT_STOP;
        // If the visit removed child 1 of three, the next one has slid into slot 1, so i stays.
        if (i < _children.count() && _children[i] == child)
            ++i;
    }
    return VISIT_CONTINUE;
}

void eGroup::restoreInitialState(eAnimate* animation) {
    for (int i = 0; i < _children.count(); ++i)
        _children[i]->restoreInitialState(animation);
}

void eGroup::dump(std::FILE* stream, int flags) {
    eNode::dump(stream, flags);
    for (int i = 0; i < _children.count(); ++i)
        _children[i]->dump(stream, flags);
}
