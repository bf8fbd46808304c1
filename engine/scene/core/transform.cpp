/*
 * Keeps the local, world and previous world transforms of a node in step and draws and bounds its
 * children through them. Setters change the local transform and mark the bound dirty; updateFrame
 * later composes the world transform and passes it down, so a parent has to be finished before its
 * children. Drawing does not use the stored world transform but multiplies the local one onto the
 * context's matrix stack, undone by LocalSpace at the end of the scope. A local scale of exactly 0
 * draws nothing.
 */
#include "engine/scene/core/transform.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/math/print.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"

#include <cmath>

namespace {

// Raised in all three constructors and lowered in the destructor. It is a plain integer with no
// locking, so transforms are to be made and destroyed on one thread.
std::int32_t liveTransforms = 0;

} // namespace

std::int32_t eTransform::instanceCount() noexcept {
    return liveTransforms;
}

E_TABLE_CLASS_RECORD(eTransform, eGroup, eCreate<eTransform>, eTransform::meta);

eTransform::eTransform() {
    ++liveTransforms;
}

// The previous world transform starts as the identity here too, not as the zero-filled block.
eTransform::eTransform(const eString& name, eGroup* parent) : eGroup(name, parent) {
    ++liveTransforms;
}

// The world transforms are copied as they stand, so until its next update the copy reports the
// place of its source, even under another parent.
eTransform::eTransform(const eTransform& source, eCloner& cloner)
    : eGroup(source, cloner), _localSRP(source._localSRP), _worldSRP(source._worldSRP),
      _prevWorldSRP(source._prevWorldSRP) {
    ++liveTransforms;
    if (eCtrl<eSRP>* ctrl = source._srpCtrl) {
        // Slave controllers of IK limbs are copied even when the cloner shares controllers. The
        // record never moves; looking it up by name on every clone cost more than the clone.
        static const eTypeInfo* const slave = ClassTable::recordOf("eIKLimbSlaveCtrl");
        if (cloner.sharesResources() && !ctrl->isKindOf(slave))
            _srpCtrl = ctrl;
        else
            _srpCtrl = static_cast<eCtrl<eSRP>*>(cloner.clone(ctrl));
    }
}

eTransform::~eTransform() {
    // Lets go of the controller while the rest of the transform and its group part still exist;
    // they are destroyed after this body.
    _srpCtrl = nullptr;
    --liveTransforms;
}

void eTransform::serialize(Archive& archive) {
    bool quick = archive.stateOnly();
    if (!quick)
        eGroup::serialize(archive);
    // Reading and writing share this sequence, so the order of the calls is the stored format. The
    // previous world transform is not stored: after a read it equals the world transform, and the
    // node seems not to have moved.
    _localSRP.serialize(archive);
    _worldSRP.serialize(archive);
    if (archive.isReading())
        _prevWorldSRP = _worldSRP;
    if (!quick)
        archive.serializeRef(_srpCtrl);
}

void eTransform::dump(std::ostream& os, int indent) {
    if (dumpTransformMatrices() || isDebugKeyToggled('g')) {
        eString deeper(' ', indent + 10);
        os << eString(' ', indent) << "& Transform[" << getTypeInfo()->name() << "]: " << getName() << "\n";
        os << deeper << " * world: ";
        printSRP(os, _worldSRP) << "\n";
        os << deeper << " * local: ";
        printSRP(os, _localSRP) << "\n";
    }
    eGroup::dump(os, indent);
    if (dumpTransformControllers() && _srpCtrl) {
        os << (_srpCtrl->isAnimated() ? "animated: " : "static: ") << "\n";
        _srpCtrl->dump(os, indent);
    }
}

// The parent's moved flag does not matter here: a change shows in the world transform itself.
void eTransform::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld, bool) {
    // The flag speaks of this one update, so it is cleared first, and the old world transform is
    // saved before it is overwritten below.
    setFlags(WORLD_MOVED, false);
    _prevWorldSRP = _worldSRP;
    if (_srpCtrl && animation) {
        eSRP value = _srpCtrl->evaluate(*animation);
        // The bound is marked dirty on a real change alone, so a controller that holds still
        // causes no new bound computations.
        if (value != _localSRP) {
            _localSRP = value;
            markBoundDirty();
        }
    }
    // Without rotations, a local position of (1, 0, 0) under a parent of scale 2 at (10, 0, 0)
    // gives the world position (10 + 2 x 1, 0, 0) = (12, 0, 0). Swapping the operands would apply
    // the parent first and give a different place.
    _worldSRP = parentWorld ? _localSRP * *parentWorld : _localSRP;
    if (_worldSRP != _prevWorldSRP) {
        setFlags(WORLD_MOVED, true);
        if (eALBox* box = getALBox())
            box->setCenter(_worldSRP.position);
    }
    eGroup::updateFrame(animation, step, time, &_worldSRP, hasFlags(WORLD_MOVED));
}

// Reads the world transform of the transform above as it stands, so ancestors must be brought up
// to date first. The moved flag, the previous world transform and the collision box are left
// alone.
void eTransform::updateWorldSRP() {
    eTransform* above = getParentTransform();
    _worldSRP = above ? _localSRP * above->_worldSRP : _localSRP;
}

void eTransform::applyLocalTransform(eSceneDraw& context) {
    context.multMatrix(_localSRP);
}

void eTransform::drawDebugAxes(eSceneDraw& context) {
    std::uint8_t presses = getDebugKeyCount('g');
    DebugAxes axes = debugAxes();
    // The low two bits of the press count choose what shows. At 0 nothing is drawn, at 1 the axes,
    // at 2 the axes and the name for everyPress alone, at 3 the axes and the name; the fourth
    // press starts again at 0.
    if (!(presses & 3) || !((presses & 1) || axes.everyPress))
        return;
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.drawAxes(axes.length, axes.lineWidth);
    if (presses & 2)
        context.drawText(ePoint3(0.0f, 0.0f, 0.0f), getName().c_str(), ePoint3(1, 1, 1));
    context.resetStateCache();
}

namespace {

// The transform's own space on the context for the scope: it is the current transform and its
// local transform tops the stack; both are put back at the end.
class LocalSpace {
public:
    LocalSpace(eTransform* transform, eSceneDraw& context)
        : _context(context), _saved(context.currentTransform) {
        context.currentTransform = transform;
        context.pushMatrix();
        transform->applyLocalTransform(context);
    }
    // Undoes the constructor's steps on each way out of the scope.
    ~LocalSpace() {
        _context.popMatrix();
        _context.currentTransform = _saved;
    }
    // A copy would pop the matrix stack a second time when destroyed.
    LocalSpace(const LocalSpace&) = delete;
    LocalSpace& operator=(const LocalSpace&) = delete;

private:
    eSceneDraw& _context;
    eTransform* _saved;
};

} // namespace

void eTransform::drawNode(eSceneDraw& context) {
    if (_localSRP.scale == 0.0f)
        return;
    LocalSpace space(this, context);
    constexpr std::uint32_t PASS_DRAWS = DRAW_PASS_1 | DRAW_PASS_2 | DRAW_PASS_ANY;
    // The mask has none of the three pass bits here. When one is set the axes are left out, but
    // the drawing below still takes place.
    if (!(std::uint32_t(context.drawPassMask) & PASS_DRAWS))
        drawDebugAxes(context);
    eNode::drawNode(context);
}

void eTransform::debugDrawNode(eSceneDraw& context) {
    if (_localSRP.scale == 0.0f)
        return;
    LocalSpace space(this, context);
    drawDebugAxes(context);
    debugDraw(context);
}

int eTransform::accept(eIsectAction& visitor) {
    return visitor.visitTransform(this);
}

void eTransform::computeBound() {
    eGroup::computeBound();
    // A negative radius marks an empty bound and has to stay negative; the fabs below would turn
    // it into a real sphere.
    if (_bound.radius < 0.0f)
        return;
    _bound.centre = _localSRP.transformPoint(_bound.centre);
    // The scale may be negative for a mirrored node, but a radius may not: scale -3 and radius 2
    // give 6.
    _bound.radius = std::fabs(_localSRP.scale * _bound.radius);
}

void eTransform::restoreInitialState(eAnimate* animation) {
    if (animation) {
        if (_srpCtrl) {
            eSRP value = _srpCtrl->evaluate(*animation);
            if (value != _localSRP) {
                _localSRP = value;
                markBoundDirty();
            }
        }
        updateWorldSRP();
        // With both world transforms equal, the jump back to the initial state does not look like
        // movement. The group's part runs last, when this node's world transform is already the
        // new one.
        _prevWorldSRP = _worldSRP;
    }
    eGroup::restoreInitialState(animation);
}

// The world transform keeps its old value until updateFrame or updateWorldSRP composes it again.
void eTransform::setSRP(const eSRP& srp) {
    _localSRP = srp;
    markBoundDirty();
}

void eTransform::placeAt(const ePoint3& position, const eQuat& rotation) {
    eSRP local = _localSRP;
    local.position = position;
    local.rotation = rotation;
    // Goes through setSRP so that the bound is marked dirty too; the copy taken above keeps the
    // local scale.
    setSRP(local);
    _worldSRP.position = position;
    _worldSRP.rotation = rotation;
}

void eTransform::setSRPCtrl(eCtrl<eSRP>* ctrl) {
    // The local transform is not evaluated here. It keeps its value until the next update with an
    // animation context, and after a null controller it stays where the last one left it.
    _srpCtrl = ctrl;
}

// While a controller is set, the next update with an animation context replaces this value by the
// controller's; the same goes for the rotation and the scale below.
void eTransform::scriptSetPos(ePoint3 position) {
    _localSRP.position = position;
    markBoundDirty();
}

void eTransform::scriptSetRot(eQuat rotation) {
    _localSRP.rotation = rotation;
    markBoundDirty();
}

void eTransform::scriptSetScl(float scale) {
    _localSRP.scale = scale;
    markBoundDirty();
}
