/*
 * Implements the state and behaviour that scene-graph nodes have in common: copying, archiving,
 * dumping, fading, bounds, debug display and restart. Changes travel up the tree and are worked
 * out late: markBoundDirty only flags a node and its ancestors, and getBound recomputes the sphere
 * when it is next read. New draw-pass or no-collide flags make the parent recombine its own. In
 * each update a visibility controller, if present, sets the alpha and the VISIBLE flag, and
 * drawNode applies that alpha around draw. RESTART_ENABLED remembers the state that
 * restoreInitialState puts back into ENABLED.
 */
#include "engine/scene/core/node.h"

#include "engine/anim/ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/archive_creation_log.h"
#include "lang/cloner.h"
#include "lang/math/print.h"
#include "lang/object_table.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"

namespace {

// Every constructor, the copying one included, adds one and the destructor takes it away; a new
// constructor must do the same.
std::int32_t liveNodes = 0;

// The dump switches.
bool nodeVisibilityDumped = false;
bool transformMatricesDumped = false;
bool transformControllersDumped = false;

} // namespace

bool dumpNodeVisibility() noexcept {
    return nodeVisibilityDumped;
}

void setDumpNodeVisibility(bool on) noexcept {
    nodeVisibilityDumped = on;
}

bool dumpTransformMatrices() noexcept {
    return transformMatricesDumped;
}

void setDumpTransformMatrices(bool on) noexcept {
    transformMatricesDumped = on;
}

bool dumpTransformControllers() noexcept {
    return transformControllersDumped;
}

void setDumpTransformControllers(bool on) noexcept {
    transformControllersDumped = on;
}

std::int32_t eNode::instanceCount() noexcept {
    return liveNodes;
}

E_TABLE_CLASS_RECORD(eNode, eRefCounter, eCreate<eNode>, eNode::meta);

namespace {

// The node's fade below which it is hidden.
constexpr float VISIBLE_ALPHA = 1.0f / 256.0f;

} // namespace

eNode::eNode() {
    ++liveNodes;
}

eNode::eNode(const eString& name, eGroup* parent) : _name(name) {
    ++liveNodes;
    if (parent)
        parent->attachChild(this, -1);
}

eNode::eNode(const eNode& source, eCloner& cloner)
    : eALBoxOwner(source, cloner), _surfaceMaterial(source._surfaceMaterial), _name(source._name),
      _flags(source._flags), _noCollideFlags(source._noCollideFlags), _layerMask(source._layerMask),
      _alpha(source._alpha) {
    ++liveNodes;
    _bound = source._bound;
    if (eALBox* box = source.getALBox())
        setALBox(static_cast<eALBox*>(cloner.clone(box)));
    if (eCtrl<float>* ctrl = source._visCtrl) {
        // Chain proxies of IK limbs are copied even when the cloner shares controllers (the record
        // never moves, so it is looked up once).
        static const eTypeInfo* const chainProxy = ClassTable::recordOf("eIKLimbChainProxy");
        // A proxy holds the chain's lengths and the values of its last solve, so a shared one
        // would have the copied limb and its source working on the same chain.
        if (cloner.sharesResources() && !ctrl->isKindOf(chainProxy))
            _visCtrl = ctrl;
        else
            _visCtrl = static_cast<eCtrl<float>*>(cloner.clone(ctrl));
    }
}

eNode::~eNode() {
    archiveCreationGone(this);
    // Nothing forces unregisterObject to run before a node dies, so the entry is removed here too.
    unregisterObjectInTheObjects(this);
    --liveNodes;
}

eObject* eNode::clone(eCloner&) {
    return nullptr;
}

void eNode::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    bool reading = archive.isReading();
    archive.serializeString(_name);
    // The group that holds the node sets the link when it reads its children.
    eObject* parent = _parent;
    // When reading, the value lands in a local and is dropped, but it must still be consumed to
    // keep the fields after it in step.
    archive.serializeObject(parent);
    archive.serialize(_surfaceMaterial);
    eALBox* box = getALBox();
    archive.serializeObject(box);
    if (reading)
        setALBox(box);
    archive.serialize(_flags);
    // A negative radius means an empty sphere, whose centre has no meaning; zeroing it keeps a
    // leftover value out of the archive.
    if (!reading && _bound.radius < 0.0f)
        _bound.centre = ePoint3(0.0f, 0.0f, 0.0f);
    archive.serializePoint3(_bound.centre);
    archive.serialize(_bound.radius);
    archive.serializeRef(_visCtrl);
    archive.serialize(_noCollideFlags);
    // Whatever the archive held, a node just read counts as enabled for a restart until
    // saveInitialState records its actual state.
    if (reading)
        _flags |= RESTART_ENABLED;
    int version = archive.version();
    if (version >= 144) {
        archive.serialize(_layerMask);
    } else if (version >= 141) {
        // Versions 141 to 143 hold the mask in 16 bits. The signed type matters: a stored 0xFFFF
        // reads as -1 and widens to -1, the default mask, where an unsigned type would give 65535.
        std::int16_t mask = std::int16_t(_layerMask);
        archive.serialize(mask);
        if (reading)
            _layerMask = mask;
    } else if (reading) {
        _layerMask = -1;
    }
    // Older archives may carry pass 1 or 2 without DRAW_PASS_ANY, which setDrawPassFlags keeps
    // beside them: 0x10000000 becomes 0x10800000 here.
    if (reading && version < 147 && (_flags & (DRAW_PASS_1 | DRAW_PASS_2)))
        _flags |= DRAW_PASS_ANY;
}

eString eNode::describe() const {
    std::uint32_t f = _flags;
    auto flag = [f](std::uint32_t bit, const char* on, const char* off) { return (f & bit) ? on : off; };
    eString text = eString("[") + getTypeInfo()->name() + "]: \"" + _name + "\"" + "[";
    text += getALBox() ? "+/" : "-/";
    text += flag(VISIBLE, "V/", "H/");
    text += isCollidable() ? "C" : "_";
    text += eString::format("{[0x%04X]", unsigned(_noCollideFlags));
    const struct {
        std::uint16_t bit;
        char letter;
    } kinds[] = {{NO_COLLIDE_HERO, 'H'},
                 {NO_COLLIDE_CAMERA, 'S'},
                 {NO_COLLIDE_STATIC_CAMERA, 'C'},
                 {NO_COLLIDE_ENEMY, 'E'},
                 {NO_COLLIDE_OTHER, 'O'}};
    // A letter marks a kind that collides, an underscore one that is excluded: flags 0x0020 print
    // as {[0x0020]_SCEO}.
    for (const auto& kind : kinds)
        text += (_noCollideFlags & kind.bit) ? '_' : kind.letter;
    text += "}/";
    text += flag(ENABLED, "E/", "D/");
    text += flag(WORLD_MOVED, "WSD/", "_/");
    text += flag(BOUND_DIRTY, "SD/", "__/");
    text += flag(STATIC_BOUND, "SS/", "__/");
    text += flag(NO_VFC, "NoVFC/", "_/");
    text += flag(DRAW_PASS_1, "D1/", "_/");
    text += flag(DRAW_PASS_2, "D2/", "_/");
    text += flag(DRAW_PASS_3, "D3/", "_/");
    text += flag(DRAW_PASS_ANY, "DA/", "_/");
    text += flag(UPDATE, "U/", "_/");
    text += flag(TRANSIENT, "T", "_");
    text += eString::format("] / rc=%i", refCount());
    if (_alpha != 1.0f)
        text += eString::format(" / alpha=%.2f", double(_alpha));
    return text;
}

void eNode::hook() {}

void eNode::dump(std::ostream& os, int indent) {
    eString margin(' ', indent);
    os << margin << "+ Node" << describe() << "\n";
    if (isDebugKeyToggled(':')) {
        // Reading the bound recomputes a dirty sphere, so even a dump can change the node's bound
        // and clear BOUND_DIRTY.
        const eSphere& bound = getBound();
        os << margin << "   .sphBound: ";
        printPoint3(os, bound.centre) << " " << bound.radius << "\n";
    }
    if (dumpNodeVisibility() && _visCtrl) {
        os << (_visCtrl->isAnimated() ? "animated vis ctrl: " : "static vis ctrl: ");
        _visCtrl->dump(os, indent);
    }
}

void eNode::updateFrame(eAnimate* animation, float, float, const eSRP*, bool) {
    if (!_visCtrl || !animation)
        return;
    // With a controller, a value given to setAlpha lasts only until the next update that has an
    // animation. The limit is 1/256, about 0.0039, so 0.003 hides the node and 0.004 shows it.
    // Without a controller both alpha and VISIBLE stay as they were set.
    _alpha = _visCtrl->evaluate(*animation);
    setVisible(_alpha >= VISIBLE_ALPHA);
}

void eNode::draw(eSceneDraw&) {}

void eNode::drawNode(eSceneDraw& context) {
    if (_alpha >= 0.999999f) {
        draw(context);
        return;
    }
    if (_alpha <= 0.0f)
        return;
    float previous = context.multiplyFade(_alpha);
    draw(context);
    // The fade is put back so that it covers this node's draw and whatever that draws, but not the
    // nodes drawn afterwards.
    context.setFade(previous);
}

namespace {

// The colour of a node's bound sphere in the debug display.
ePoint3 boundColor(const eNode* node) {
    constexpr std::uint32_t ENVIRONMENT_ID = 0x3F800001;
    constexpr std::uint32_t ACTOR_ID = 0x07EA0000;
    // Walks up the chain of base types comparing class ids, so derived classes match too and the
    // two kinds need no type record named here.
    auto isA = [node](std::uint32_t id) {
        for (const eTypeInfo* type = node->getTypeInfo(); type; type = type->parent())
            if (type->classId() == id)
                return true;
        return false;
    };
    if (node->hasFlags(eNode::STATIC_BOUND))
        return ePoint3(0, 1, 1);
    // The order counts: a pivot is also a transform, and a transform also a group, so the more
    // special kinds are tested first. With the group test in front they would all come out blue.
    if (isA(ACTOR_ID))
        return ePoint3(1, 0, 0);
    if (node->isKindOf(&ePivot::typeInfo))
        return ePoint3(1, 0, 1);
    if (node->isKindOf(&eTransform::typeInfo))
        return ePoint3(0, 1, 0);
    if (isA(ENVIRONMENT_ID))
        return ePoint3(1, 1, 0);
    if (node->isKindOf(&eGroup::typeInfo))
        return ePoint3(0, 0, 1);
    return ePoint3(1, 1, 1);
}

// The twelve edges of a box as line pairs.
void drawWireBox(eSceneDraw& context, const eBox3& box, const ePoint4& color) {
    ePoint3 lines[24];
    int n = 0;
    // Corners are numbered by three bits, and an edge joins two numbers that differ in one bit.
    // Starting only from the end where the bit is clear yields each edge once: corner 0 gives 0-1,
    // 0-2 and 0-4, corner 7 gives none, and the 12 edges fill the 24 points exactly.
    for (int a = 0; a < 8; ++a)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(a & bit)) {
                lines[n++] = box.corner(a);
                lines[n++] = box.corner(a | bit);
            }
    context.drawPrimitives(eSceneDraw::LINES, lines, n, color);
}

bool theNodeNameDisplay = false;

} // namespace

void eNode::debugDraw(eSceneDraw& context) {
    eALBox* box = getALBox();
    eALBox::DebugLook look;
    // The key's count is used as a set of bits: a count of 1 passes the first switch to debugLook,
    // 8 the second and 9 both.
    const std::uint8_t keyJ = getDebugKeyCount('J');
    if (box && (drawSwitches() & DRAW_SWITCH_COLLISION_BOXES) &&
        box->debugLook(keyJ & 1, keyJ & 8, theNodeNameDisplay, !isEnabled(), look)) {
        // Boxes are kept in world space.
        context.pushMatrix();
        context.loadBottomMatrix();
        context.syncWorldMatrix();
        drawWireBox(context, look.box, look.colour);
        if (!look.label.isEmpty())
            context.drawText(look.box.maximum, look.label.c_str(),
                             ePoint3(look.colour.x, look.colour.y, look.colour.z));
        context.popMatrix();
    }
    // Bit 0 shows the sphere and bit 1 adds the name, but only together with bit 0: a count of 1
    // draws the sphere, 2 draws nothing, 3 draws both.
    std::uint8_t count = getDebugKeyCount(':');
    if (!(count & 1))
        return;
    bool environmentsOnly = isDebugKeyToggled('D');
    // Compares the exact class, so a class derived from the environment is passed over here,
    // although boundColor would count it as one.
    if (environmentsOnly && getTypeInfo()->classId() != 0x3F800001)
        return;
    const eSphere& bound = getBound();
    context.drawWireSphere(bound, environmentsOnly ? ePoint3(1, 1, 0) : boundColor(this));
    if (count & 2)
        context.drawText(bound.centre + ePoint3(bound.radius, 0.0f, 0.0f), _name.c_str(), ePoint3(1, 1, 1));
}

void eNode::debugDrawNode(eSceneDraw& context) {
    debugDraw(context);
}

int eNode::traverse(eTraverseAction& action) {
    return action.visit(this);
}

int eNode::accept(eIsectAction& visitor) {
    return visitor.visitNode(this);
}

void setNodeNameDisplay(bool on) noexcept {
    theNodeNameDisplay = on;
}

bool nodeNameDisplay() noexcept {
    return theNodeNameDisplay;
}

eString eNode::reportName() const {
    return getFullName();
}

int eNode::offerCollisionGadgets(eIsectAction&) {
    return -1;
}

int eNode::cull(eSceneDraw& context) {
    return context.testSphere(getBound());
}

void eNode::computeBound() {
    _bound.radius = -1.0f;
}

void eNode::saveInitialState() {
    setFlags(RESTART_ENABLED, isEnabled());
}

void eNode::registerObject() {
    // Set whether or not the node is enabled now; a later saveInitialState replaces it with the
    // current ENABLED.
    _flags |= RESTART_ENABLED;
    registerObjectInTheObjects(this);
}

void eNode::unregisterObject() {
    unregisterObjectInTheObjects(this);
}

void eNode::launch() {}

void beginScene(eNode* root) {
    if (root)
        root->registerObject();
}

void endScene(eNode* root) {
    if (root)
        root->unregisterObject();
}

void eNode::restoreInitialState(eAnimate*) {
    setEnabled(hasFlags(RESTART_ENABLED));
}

void eNode::detach() {
    if (!_parent)
        return;
    // The parent's reference may be the last one, and without this hold the node could be
    // destroyed while detachChild is still working on it. It can still go when this function
    // returns, so a caller who needs the node afterwards must hold a reference.
    eRef<eNode> keep(this);
    _parent->detachChild(this);
}

void eNode::attachTo(eGroup* group, int index) {
    group->attachChild(this, index);
}

void eNode::setDrawPassFlags(std::uint32_t bits) {
    if (bits & (DRAW_PASS_1 | DRAW_PASS_2))
        bits |= DRAW_PASS_ANY;
    std::uint32_t old = _flags & (DRAW_PASSES | DRAW_PASS_ANY);
    // The argument is not masked, so callers must pass pass bits only; any other bit would be set
    // in the flag word as well.
    _flags = bits | (_flags & ~(DRAW_PASSES | DRAW_PASS_ANY));
    // The comparison comes after DRAW_PASS_ANY was added to bits, so setting pass 1 again on a
    // node that holds 0x10800000 counts as no change and spares the parent.
    if (_parent && bits != old)
        _parent->updateDrawPassFlags();
}

void eNode::setNoCollideFlags(std::uint16_t flags) {
    _noCollideFlags = flags;
    if (_parent)
        _parent->updateNoCollideFlags();
}

void eNode::setVisCtrl(eCtrl<float>* ctrl) {
    _visCtrl = ctrl;
}

const eSphere& eNode::getBound() {
    if (_flags & BOUND_DIRTY) {
        computeBound();
        _flags &= ~BOUND_DIRTY;
    }
    // The reference is to the member itself: a later recomputation or setBoundSphere changes it
    // under the caller, who should copy a sphere that must last.
    return _bound;
}

void eNode::setBoundSphere(const ePoint3& centre, float radius) {
    _bound = eSphere(centre, radius);
    _flags &= ~BOUND_DIRTY;
    // Marking starts at the parent, as this node's own sphere has just become valid.
    if (_parent)
        _parent->markBoundDirty();
}

void eNode::markBoundDirty() noexcept {
    for (eNode* node = this; node; node = node->_parent) {
        // Stopping at a dirty node relies on the ancestors above it, up to a static one, being
        // dirty already. Code that clears a group's flag while a child stays dirty would break
        // this, and later changes below that child would no longer reach the group.
        if (node->_flags & (STATIC_BOUND | BOUND_DIRTY))
            return;
        node->_flags |= BOUND_DIRTY;
    }
}

eTransform* eNode::getParentTransform() {
    // Null stands for not yet known, so a node with no transform above it walks up on each call. A
    // cached pointer is not checked against the tree; whoever moves a node must refresh it or set
    // it anew.
    if (!_parentTransform)
        refreshParentTransform();
    return _parentTransform;
}

void eNode::refreshParentTransform() {
    _parentTransform = nullptr;
    // The walk starts at the parent, so a transform is never given itself as its own frame.
    for (eGroup* group = _parent; group; group = group->getParent())
        if (group->isKindOf(&eTransform::typeInfo)) {
            _parentTransform = static_cast<eTransform*>(group);
            return;
        }
}

eALBoxOwner* eNode::getALBoxParent() const {
    return _parent;
}

eString eNode::getFullName() const {
    int depth = 0;
    for (const eNode* node = this; node; node = node->_parent)
        ++depth;
    eArray<const eNode*> chain(depth, depth);
    // The walk goes up while the names are wanted from the root down, so the array is filled from
    // its end. The node itself counts, so depth is at least 1 and chain[0] exists.
    int i = depth;
    for (const eNode* node = this; node; node = node->_parent)
        chain[--i] = node;
    eString name = chain[0]->_name;
    for (int k = 1; k < depth; ++k)
        name = name + "/" + chain[k]->_name;
    return name;
}

eString eNode::getScenePath() const {
    const eTypeInfo* environment = ClassTable::recordOf("eEnvironment");
    const eTypeInfo* scene = ClassTable::recordOf("eScene");
    eString path = _name;
    const eNode* below = this;
    // The loop's step moves below along after a skipped ancestor too, so a name is compared with
    // that of its direct child. For scene / a / a / door the path grows from door to a/door, the
    // upper a is skipped, and the scene makes it $/a/door.
    for (const eNode* above = _parent; above; below = above, above = above->_parent) {
        if (above->_name == below->_name || above->_name.startsWith("#") || above->isKindOf(environment))
            continue;
        if (above->isKindOf(scene))
            path = eString("$/") + path;
        else
            path = above->_name + "/" + path;
    }
    return path;
}

const char* eNode::nameOf(const eObject* object) {
    // The characters belong to the node's own string, so the pointer holds only until the node is
    // renamed or destroyed.
    if (object && object->isKindOf(&eNode::typeInfo))
        return static_cast<const eNode*>(object)->_name.c_str();
    return "<unknown>";
}
