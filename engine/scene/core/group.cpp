/*
 * Keeps an ordered list of child nodes and runs each recursive pass over it. A change to the list
 * goes through attachChild or detachChild, which fix the parent link, walk the moved subtree if
 * the group is in the scene, then mark the bound dirty and recompute the flags gathered from the
 * children. Reading an archive is the exception: serialize links the children directly. Drawing
 * hands context.cullState down the tree, so a group wholly in view spares its children the view
 * test. Passes in which a child may leave the group read the count again on each turn and hold a
 * reference to the child they call.
 */
#include "engine/scene/core/group.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/archive_creation_log.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"

namespace {

// Raised by the constructors below and lowered by the destructor; a plain integer, so it depends
// on the main-thread rule.
std::int32_t liveGroups = 0;

} // namespace

std::int32_t eGroup::instanceCount() noexcept {
    return liveGroups;
}

E_TABLE_CLASS_RECORD(eGroup, eNode, eCreate<eGroup>, eGroup::meta);

namespace {

// draw and debugDraw compare a child's class id with this for equality, so a subclass with an id
// of its own is not hidden by the actors switch.
constexpr std::uint32_t ACTOR_CLASS_ID = 0x07EA0000;

// Entering and leaving the scene: the collision boxes follow the lists, and the cached transform
// above each node is found again or forgotten.
class eAttachToScene final : public eTraverseAction {
public:
    // Runs after attachChild has set the parent link, because the transform above is looked for by
    // way of the parents.
    int visit(eNode* node) override {
        if (eALBox* box = node->getALBox())
            box->enter();
        node->refreshParentTransform();
        return TRAVERSE_CONTINUE;
    }
};

class eDetachFromScene final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (eALBox* box = node->getALBox())
            box->leave();
        // Cleared even where the transform lies inside the detached subtree; attaching to the
        // current scene finds it again.
        node->setParentTransformCache(nullptr);
        return TRAVERSE_CONTINUE;
    }
};

// The groups whose children are being read, innermost last: a child among them closes a cycle.
eArray<eGroup*>& groupsBeingRead() {
    static eArray<eGroup*> groups;
    return groups;
}

// Scope guard for one run of serialize. It pops the last entry without searching, which is right
// because reads nest strictly; a copy would pop twice, hence the deleted copying.
class ReadingGroup {
public:
    explicit ReadingGroup(eGroup* group) { groupsBeingRead().push(group); }
    ~ReadingGroup() { groupsBeingRead().removeAt(groupsBeingRead().count() - 1); }
    ReadingGroup(const ReadingGroup&) = delete;
    ReadingGroup& operator=(const ReadingGroup&) = delete;
};

} // namespace

eGroup::eGroup() {
    ++liveGroups;
}

eGroup::eGroup(const eString& name, eGroup* parent) : eNode(name, parent) {
    ++liveGroups;
}

eGroup::eGroup(const eGroup& source, eCloner& cloner) : eNode(source, cloner) {
    ++liveGroups;
    // Going through attachChild derives the bound and flags from the clones, and index -1 keeps
    // the source's order.
    for (eNode* child : source._children)
        attachChild(static_cast<eNode*>(cloner.clone(child)), -1);
}

eGroup::~eGroup() {
    // A child that someone else still holds survives the clear below and would otherwise keep a
    // pointer to a dead group.
    for (eRef<eNode>& child : _children)
        child->_parent = nullptr;
    _children.clear();
    --liveGroups;
}

void eGroup::serialize(Archive& archive) {
    eNode::serialize(archive);
    if (!archive.isReading()) {
        archive.serializeArray(_children);
        return;
    }
    for (eRef<eNode>& child : _children)
        child->_parent = nullptr;
    _children.clear();
    std::int32_t count = 0;
    archive.serializeCount(count, 4);
    _children.reserve(count);
    // Stays on the list until serialize returns, so it covers the nested reads of all the
    // children.
    ReadingGroup reading(this);
    for (int i = 0; i < count; ++i) {
        eNode* child = nullptr;
        archive.serializeObject(child);
        if (!child)
            eErrorf("%s: group \"%s\" holds a null child.", archive.name(), getName().c_str());
        // A group's parent is set only after its own read returns, so the next test would miss one
        // still being read. With A holding B and B holding A, the list is A, B while B reads, and
        // A is found at 0.
        if (child->isKindOf(&eGroup::typeInfo) && groupsBeingRead().find(static_cast<eGroup*>(child)) >= 0)
            eErrorf("%s: group \"%s\" lies below itself.", archive.name(), child->getName().c_str());
        // Also catches a child listed twice in this same group, since the first entry has already
        // set its parent.
        if (child->_parent)
            eErrorf("%s: node \"%s\" is held by two groups.", archive.name(), child->getName().c_str());
        // Linked without attachChild: no scene entry, no dirty bound and no flags recomputed here.
        child->_parent = this;
        _children.pushRef(child);
    }
    // Needs the complete list. In archives below version 147 one child with pass 1 or 2 is enough
    // to give the group DRAW_PASS_ANY; from 147 on nothing is added.
    if (archive.version() < 147)
        for (eNode* child : _children)
            if (child->getFlags() & (DRAW_PASS_1 | DRAW_PASS_2))
                setFlags(DRAW_PASS_ANY, true);
}

void eGroup::hook() {
    // The list is walked directly, so a child must not join or leave this group from its hook.
    for (eNode* child : _children)
        child->hook();
}

void eGroup::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "+ Group" << describe() << "\n";
    if (dumpNodeVisibility())
        eNode::dump(os, indent);
    // 'J' limits the dump to collidable children and 'v' adds the disabled ones. A child left out
    // takes its whole subtree with it.
    bool collidableOnly = isDebugKeyToggled('J');
    bool disabledToo = isDebugKeyToggled('v');
    for (eNode* child : _children)
        if ((!collidableOnly || child->isCollidable()) && (disabledToo || child->isEnabled()))
            child->dump(os, indent + 4);
}

void eGroup::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                         bool parentMoved) {
    eNode::updateFrame(animation, step, time, parentWorld, parentMoved);
    bool disabledToo = isDebugKeyToggled('v');
    // The count is read again after every child: one that leaves makes the next one miss this frame.
    for (int i = 0; i < _children.count(); ++i) {
        eNode* child = _children[i];
        if (!child->hasFlags(UPDATE) || !(disabledToo || child->isEnabled()) ||
            !isInDrawnLayers(child->getLayerMask()))
            continue;
        // A child that detaches itself lives until its update ends.
        eRef<eNode> keep(child);
        // The group adds no transform of its own, so the children get the world SRP and the moved
        // flag it was given.
        child->updateFrame(animation, step, time, parentWorld, parentMoved);
    }
}

void eGroup::draw(eSceneDraw& context) {
    constexpr int PREFETCH_AHEAD = 4;
    std::uint32_t required = std::uint32_t(context.drawPassMask);
    bool actorsDrawn = (drawSwitches() & DRAW_SWITCH_ACTORS) != 0;
    // Read once, unlike in updateFrame: children must not join or leave while the group is drawn.
    int count = _children.count();
    for (int i = 0; i < count; ++i) {
        eNode* child = _children[i];
        // Siblings lie apart on the heap: ask for a later one's object and flag word while this one
        // is tested and drawn.
        if (i + PREFETCH_AHEAD < count) {
            const eNode* later = _children[i + PREFETCH_AHEAD];
            __builtin_prefetch(later);
            __builtin_prefetch(&later->_flags);
        }
        // Every required bit must be set: with a mask of 6, a child whose flags hold only 2 is
        // skipped.
        if ((child->getFlags() & required) != required || !isInDrawnLayers(child->getLayerMask()))
            continue;
        if (!actorsDrawn && child->getTypeInfo()->classId() == ACTOR_CLASS_ID)
            continue;
        // The two bits under 0xC0 give the group's own result. When it is INSIDE, its children
        // must be too, and they are drawn without a test.
        if ((child->getFlags() & NO_VFC) || (context.cullState & 0xC0) == eSceneDraw::INSIDE) {
            child->drawNode(context);
            continue;
        }
        int code = child->cull(context);
        if (code == eSceneDraw::OUTSIDE)
            continue;
        // The child's result is what its own children will see. It is put back afterwards so that
        // the next sibling is judged by the group's state and not by this child's.
        std::int32_t saved = context.cullState;
        context.cullState = code;
        child->drawNode(context);
        context.cullState = saved;
    }
}

void eGroup::debugDraw(eSceneDraw& context) {
    eNode::debugDraw(context);
    std::uint32_t required = std::uint32_t(context.drawPassMask);
    bool actorsDrawn = (drawSwitches() & DRAW_SWITCH_ACTORS) != 0;
    // Same filters as draw but no view test, so children outside the view are included.
    for (eNode* child : _children) {
        if ((child->getFlags() & required) != required || !isInDrawnLayers(child->getLayerMask()))
            continue;
        if (!actorsDrawn && child->getTypeInfo()->classId() == ACTOR_CLASS_ID)
            continue;
        child->debugDrawNode(context);
    }
}

int eGroup::traverse(eTraverseAction& action) {
    int answer = action.visit(this);
    // Passed up, because only the parent can take this group out of its list; a caller that starts
    // at this group has to act on the answer itself.
    if (answer == TRAVERSE_DETACH)
        return TRAVERSE_DETACH;
    if (answer == TRAVERSE_SKIP_CHILDREN)
        return TRAVERSE_CONTINUE;
    // An answer outside the known ones ends the whole traversal.
    if (answer != TRAVERSE_CONTINUE)
        return TRAVERSE_STOP;
    for (int i = 0; i < _children.count();) {
        // Held because detachChild may drop the last other reference. The index advances only when
        // the child stays: if B of A, B, C is detached, C is at 1 and comes next.
        eRef<eNode> child = _children[i];
        int result = child->traverse(action);
        if (result == TRAVERSE_DETACH)
            detachChild(child);
        else if (result == TRAVERSE_STOP)
            return TRAVERSE_STOP;
        else
            ++i;
    }
    return TRAVERSE_CONTINUE;
}

int eGroup::accept(eIsectAction& visitor) {
    return visitor.visitGroup(this);
}

void eGroup::computeBound() {
    // A negative radius stands for no extent; it remains if there are no children or the merged
    // box is empty.
    _bound.radius = -1.0f;
    int count = _children.count();
    if (count == 0)
        return;
    // A single child's sphere is taken as it is, which the box route below could only loosen.
    if (count == 1) {
        _bound = _children[0]->getBound();
        return;
    }
    // Minimum above maximum marks the box as empty, so the starting values add no extent.
    eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
    for (eNode* child : _children)
        box.mergeSphere(child->getBound());
    if (box.isEmpty())
        return;
    // The box only supplies the starting centre. Spheres of radius 1 at x = 0 and x = 4 give a box
    // from -1 to 5, so merging starts at x = 2 with radius 0.
    eSphere merged((box.minimum + box.maximum) * 0.5f, 0.0f);
    for (eNode* child : _children)
        merged.merge(child->getBound());
    _bound = merged;
}

void eGroup::saveInitialState() {
    eNode::saveInitialState();
    for (eNode* child : _children)
        if (!child->hasFlags(TRANSIENT))
            child->saveInitialState();
}

void eGroup::registerObject() {
    eNode::registerObject();
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->registerObject();
    }
}

void eGroup::unregisterObject() {
    eNode::unregisterObject();
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->unregisterObject();
    }
}

// Only forwards to the children; the base class is not called, unlike in registerObject and
// restoreInitialState.
void eGroup::launch() {
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->launch();
    }
}

void eGroup::restoreInitialState(eAnimate* animation) {
    eNode::restoreInitialState(animation);
    for (int i = 0; i < _children.count(); ++i) {
        eRef<eNode> child = _children[i];
        child->restoreInitialState(animation);
    }
}

bool eGroup::isInCurrentScene() const {
    if (!currentSceneRoot())
        return false;
    // The climb starts at the group itself, so a scene root counts as being in its own scene.
    for (const eNode* node = this; node; node = node->getParent())
        if (node->isSceneRoot())
            return true;
    return false;
}

void eGroup::attachChild(eNode* node, int index) {
    // The index is ignored here, so moving a child within its group takes a detachChild first.
    if (node->_parent == this)
        return;
    // Starts at this group, so attaching a group to itself is caught too.
    for (const eNode* above = this; above; above = above->_parent)
        if (above == node)
            eErrorf("eGroup::attachChild(): \"%s\" cannot go below \"%s\", which lies below it.",
                    node->getFullName().c_str(), getFullName().c_str());
    // A subtree moved in while a load runs may hold meshes that load's log never saw.
    if (archiveLoadRunning() && !isArchiveCreation(node) && node->canHoldMeshes())
        spoilArchiveCreations();
    // Leaving the old parent may drop the last reference to the node.
    eRef<eNode> keep(node);
    if (node->_parent)
        node->detach();
    if (index < 0 || index >= _children.count()) {
        _children.pushRef(node);
    } else {
        // The list grows by one at the end, then the tail shifts up. Putting X at 1 in A, B, C
        // gives A, B, C, X, then A, B, B, C, then A, X, B, C; keep holds X while its slot is
        // overwritten.
        _children.pushRef(node);
        for (int i = _children.count() - 1; i > index; --i)
            _children[i] = _children[i - 1];
        _children[index] = keep;
    }
    node->_parent = this;
    if (isInCurrentScene()) {
        eAttachToScene attach;
        node->traverse(attach);
    }
    keep = nullptr;
    markBoundDirty();
    updateDrawPassFlags();
    updateNoCollideFlags();
}

void eGroup::detachChild(eNode* node) {
    int index = indexOfChild(node);
    if (index < 0)
        return;
    // The subtree leaves the scene's lists while it is still linked and held by this group.
    if (isInCurrentScene()) {
        eDetachFromScene leave;
        node->traverse(leave);
    }
    // Must come before removeAt, which may destroy the node. Nothing below touches it, and a
    // caller that needs it afterwards holds a reference of its own.
    node->_parent = nullptr;
    _children.removeAt(index);
    markBoundDirty();
    updateDrawPassFlags();
    updateNoCollideFlags();
}

void eGroup::updateDrawPassFlags() {
    // Gathered from zero each time, so a pass bit disappears with the last child that had it, and
    // an empty group has none.
    std::uint32_t passes = 0;
    for (eNode* child : _children)
        passes |= child->getFlags() & DRAW_PASSES;
    setDrawPassFlags(passes);
}

void eGroup::updateNoCollideFlags() {
    std::uint16_t low = computeNoCollideFlags();
    std::uint16_t old = getNoCollideFlags();
    // The high byte is the group's own and is kept: old 0x1203 with a new low byte of 0x01 gives
    // 0x1201.
    std::uint16_t combined = std::uint16_t((old & 0xFF00) | (low & 0xFF));
    // Stored directly: the climb below goes on only while the value changes.
    _noCollideFlags = combined;
    // If the low byte is unchanged, the parent's AND cannot change either, so the climb stops.
    if (getParent() && (old & 0xFF) != (low & 0xFF))
        getParent()->updateNoCollideFlags();
}

std::uint16_t eGroup::computeNoCollideFlags() {
    if (_children.isEmpty())
        return COLLIDES_WITH_NOTHING;
    // A bit survives only if all children have it: 0x03 and 0x01 give 0x01, so one colliding child
    // makes the group collide.
    std::uint16_t low = 0xFF;
    for (eNode* child : _children)
        low &= child->getNoCollideFlags() & 0xFF;
    return low;
}

int eGroup::indexOfChild(const eNode* node) const {
    // Compares pointers without reading the node, so null is simply not found and detachChild
    // ignores it.
    for (int i = 0; i < _children.count(); ++i)
        if (_children[i] == node)
            return i;
    return -1;
}

eNode* eGroup::findChild(const eString& name) const {
    for (eNode* child : _children)
        if (child->getName() == name)
            return child;
    return nullptr;
}
