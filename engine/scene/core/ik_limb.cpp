/*
 * Bends a limb of two bones so that its end reaches a goal. The slave with bone index 0 does the
 * work: it refreshes the poses of the limb's slaves from their wrapped controllers, then solve
 * overwrites the rotations and offsets that the goal dictates. The other slaves just answer the
 * pose stored in them, so the upper bone has to be evaluated before the lower and end bones.
 * Lengths and axes come from the chain in the shared proxy, which solve also uses as working
 * space. The goal and pole must be up to date before the limb, which sortIKLimbs arranges by
 * reordering branches of the tree.
 */
#include "engine/scene/core/ik_limb.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eIKLimbChainProxy, eCtrl<float>, eCreate<eIKLimbChainProxy>, noMsgHandler);
E_TABLE_CLASS_RECORD(eIKLimbSlaveCtrl, eCtrl<eSRP>, eCreate<eIKLimbSlaveCtrl>, noMsgHandler);

namespace {

constexpr float PI = 3.14159265358979f;
// Wrapped slaves are followed at most this deep: damaged data could make them a ring.
constexpr int MAX_WRAPPED_SLAVES = 16;

// A law-of-cosines argument kept in acos's domain: a goal nearer than b - a, or bones of no length,
// fold or straighten the limb instead of giving NaN.
float cosineArgument(float value) {
    // NaN fails both comparisons below and would pass straight through; as 1 it gives an angle of
    // 0.
    if (std::isnan(value))
        return 1.0f;
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

eQuat rotationWithRows(const ePoint3& x, const ePoint3& y, const ePoint3& z) {
    // The rows are the turned x, y and z axes, so solve can read an axis back by rotating a unit
    // vector. They must be perpendicular and of unit length.
    const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    return eQuat::fromMatrix(rows);
}

eSRP worldOf(eTransform* transform) {
    // No transform means world space: a limb without a parent is solved in the world, and a
    // missing goal or pole lies at the origin.
    return transform ? transform->getWorldSRP() : eSRP::identity();
}

const char* nameOf(eNode* node) {
    return node ? node->getName().c_str() : "";
}

} // namespace

void eIKLimbChain::completeFrame() {
    // Only Y is derived and normalized; Z and X are taken as unit and perpendicular. Z = (0,0,1)
    // and X = (1,0,0) give Y = (0,1,0).
    axisY = axisZ.cross(axisX).normalized();
    frame = rotationWithRows(axisX, axisY, axisZ);
}

// completeFrame is not called here, so the chain must arrive with its Y axis and frame already
// matching X and Z.
eIKLimbChainProxy::eIKLimbChainProxy(const eIKLimbChain& chain, eCtrl<float>* inner, eTransform* endBone)
    : chain(chain), _inner(inner), _endBone(endBone) {}

// The twist controller is shared with the source, while the end bone goes through the cloner.
eIKLimbChainProxy::eIKLimbChainProxy(const eIKLimbChainProxy& source, eCloner& cloner)
    : eCtrl<float>(source, cloner), chain(source.chain), _inner(source._inner) {
    _endBone = static_cast<eTransform*>(cloner.clone(source._endBone.get()));
}

eIKLimbChainProxy::~eIKLimbChainProxy() = default;

eTransform* eIKLimbChainProxy::endBone() const noexcept {
    return _endBone;
}

void eIKLimbChainProxy::serialize(Archive& archive) {
    eCtrl<float>::serialize(archive);
    archive.serialize(chain.upperLength);
    archive.serialize(chain.lowerLength);
    archive.serializePoint3(chain.axisZ);
    archive.serializePoint3(chain.axisX);
    archive.serialize(chain.flags);
    archive.serializeRef(_inner);
    archive.serializeRef(_endBone);
    // The Y axis and the frame are not stored, so they are rebuilt once Z and X have been read.
    if (archive.isReading())
        chain.completeFrame();
}

void eIKLimbChainProxy::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << typeInfo.name() << "] upper: " << chain.upperLength
       << " lower: " << chain.lowerLength << " flags: " << int(chain.flags) << " end: \""
       << nameOf(_endBone.get()) << "\"\n";
    if (_inner)
        _inner->dump(os, indent + 2);
}

// Without a wrapped controller the limb has no twist. The two overloads let evaluateWith pass on
// either kind of argument.
float eIKLimbChainProxy::twistAt(const eAnimate& animation) {
    return _inner ? _inner->evaluate(animation) : 0.0f;
}

float eIKLimbChainProxy::twistAt(float frame) {
    return _inner ? _inner->evaluate(frame) : 0.0f;
}

eIKLimbSlaveCtrl::eIKLimbSlaveCtrl() noexcept = default;

eIKLimbSlaveCtrl::eIKLimbSlaveCtrl(const eIKLimbSlaveCtrl& source, eCloner& cloner)
    : eCtrl<eSRP>(source, cloner), _boneIndex(source._boneIndex), _pose(source._pose) {
    _chain = static_cast<eIKLimbChainProxy*>(cloner.clone(source._chain));
    // Nodes outside the copied subtree (a goal in the level) keep being the ones reached for.
    eObject** nodes[] = {reinterpret_cast<eObject**>(&_goal), reinterpret_cast<eObject**>(&_pole),
                         reinterpret_cast<eObject**>(&_boneNode)};
    // Each field starts with the source's node, and a fixup is registered on the field's address
    // so that the cloner can redirect it if that node is copied too.
    eTransform* const sources[] = {source._goal, source._pole, source._boneNode};
    for (int i = 0; i < 3; ++i) {
        *nodes[i] = sources[i];
        if (sources[i])
            cloner.addFixup(this, nodes[i], sources[i]);
    }
    if (eCtrl<eSRP>* inner = source._inner) {
        // An ordinary wrapped controller may be shared, but a slave carries the pose and bone of
        // one limb and has to be copied.
        if (cloner.sharesResources() && !inner->isKindOf(&typeInfo))
            _inner = inner;
        else
            _inner = static_cast<eCtrl<eSRP>*>(cloner.clone(inner));
    }
    // The slaves of a limb can name one another and this one, so this relies on the cloner
    // answering a source already being copied with its existing copy.
    for (int i = 0; i < MAX_BONES; ++i)
        _slaves[i] = static_cast<eIKLimbSlaveCtrl*>(cloner.clone(source._slaves[i]));
}

eIKLimbSlaveCtrl::~eIKLimbSlaveCtrl() = default;

void eIKLimbSlaveCtrl::serialize(Archive& archive) {
    eCtrl<eSRP>::serialize(archive);
    archive.serializeObject(_chain);
    archive.serialize(_boneIndex);
    archive.serializeObject(_goal);
    archive.serializeRef(_inner);
    _pose.serialize(archive);
    archive.serializeObject(_boneNode);
    for (eIKLimbSlaveCtrl*& slave : _slaves)
        archive.serializeObject(slave);
    // Older archives have no pole. It is cleared on reading so that solve falls back to the
    // chain's own axes.
    if (archive.version() >= 174)
        archive.serializeObject(_pole);
    else if (archive.isReading())
        _pole = nullptr;
}

void eIKLimbSlaveCtrl::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << typeInfo.name() << "] bone " << _boneIndex << " \""
       << nameOf(_boneNode) << "\" goal: \"" << nameOf(_goal) << "\" pole: \"" << nameOf(_pole) << "\"\n";
    if (_inner)
        _inner->dump(os, indent + 2);
}

// Leaves the slave table and the stored pose alone; the slave with index 0 also needs setSlaves
// before it can move the other bones.
void eIKLimbSlaveCtrl::setUp(eIKLimbChainProxy* chain, int boneIndex, eTransform* bone, eTransform* goal,
                             eTransform* pole, eCtrl<eSRP>* inner) {
    _chain = chain;
    _boneIndex = boneIndex;
    _boneNode = bone;
    _goal = goal;
    _pole = pole;
    _inner = inner;
}

// Plain pointers, no reference taken. The order matters, since solve reads them by index; with a
// null upper the evaluating slave stands in for it.
void eIKLimbSlaveCtrl::setSlaves(eIKLimbSlaveCtrl* upper, eIKLimbSlaveCtrl* lower, eIKLimbSlaveCtrl* end) {
    _slaves[0] = upper;
    _slaves[1] = lower;
    _slaves[2] = end;
}

// Only bone 0 solves. A lower or end bone asked first answers the pose left by the previous solve.
template <class Argument>
eSRP eIKLimbSlaveCtrl::evaluateWith(const Argument& argument) {
    // A chain whose controllers lead back here (damaged data) answers the last pose instead of
    // recursing without end.
    if (_boneIndex != 0 || !_chain || _evaluating)
        return _pose;
    _evaluating = true;
    // With two stretched bones the end slave takes no part and its pose is left untouched.
    const int bones = _chain->chain.flags == eIKLimbChain::STRETCHED_TWO_BONES ? 2 : 3;
    // The wrapped controllers run before solve because it keeps what they give for scale and for
    // the upper bone's position, and works from those values.
    for (int i = 0; i < bones; ++i) {
        eIKLimbSlaveCtrl* bone = _slaves[i];
        if (bone && bone->_inner)
            bone->_pose = bone->_inner->evaluate(argument);
    }
    // Stands in for the missing upper slave, whose pose the loop could not refresh.
    if (!_slaves[0] && _inner)
        _pose = _inner->evaluate(argument);
    solve(_chain->twistAt(argument));
    _evaluating = false;
    return _pose;
}

eSRP eIKLimbSlaveCtrl::evaluate(const eAnimate& animation) {
    return evaluateWith(animation);
}

eSRP eIKLimbSlaveCtrl::evaluate(float frame) {
    return evaluateWith(frame);
}

void eIKLimbSlaveCtrl::solve(float twist) {
    if (!_chain)
        return;
    eIKLimbChain& chain = _chain->chain;
    // The modes below overwrite the frame and axes for this call only. FOLLOW_GOAL_PARENT
    // multiplies into the frame, so without the restore at the end its turn would add up with each
    // evaluation.
    const eQuat savedFrame = chain.frame;
    const ePoint3 savedX = chain.axisX, savedY = chain.axisY, savedZ = chain.axisZ;

    eIKLimbSlaveCtrl* upper = _slaves[0] ? _slaves[0] : this;
    eIKLimbSlaveCtrl* lower = _slaves[1];
    eIKLimbSlaveCtrl* end = _slaves[2];
    eSRP& upperPose = upper->_pose;
    eTransform* upperParent = upper->_boneNode ? upper->_boneNode->getParentTransform() : nullptr;
    const eSRP toParentSpace = worldOf(upperParent).inverse();
    // The vector from the limb's root to the goal, in the space of the upper bone's parent, where
    // the upper pose is expressed too.
    const ePoint3 G = toParentSpace.transformPoint(worldOf(_goal).position) - upperPose.position;
    chain.goal = G;

    const bool stretchedOnly = chain.flags == eIKLimbChain::STRETCHED_TWO_BONES;
    if (stretchedOnly) {
        twist = 0.0f;
    } else if (_pole) {
        const ePoint3 V = toParentSpace.transformPoint(worldOf(_pole).position) - upperPose.position;
        // X points at the goal and Z is normal to the plane through goal and pole, which leaves Y
        // on the pole's side. G = (2,0,0) and V = (1,1,0) give X = (1,0,0), Z = (0,0,1), Y =
        // (0,1,0). The pole fixes the bending plane, so the twist is dropped.
        chain.axisX = G.normalized();
        chain.axisZ = chain.axisX.cross(V).normalized();
        chain.axisY = chain.axisZ.cross(chain.axisX).normalized();
        chain.frame = rotationWithRows(chain.axisX, chain.axisY, chain.axisZ);
        twist = 0.0f;
    } else if (chain.flags == eIKLimbChain::FOLLOW_GOAL_PARENT) {
        eTransform* goalParent = _goal ? _goal->getParentTransform() : nullptr;
        // The rotation of the goal's parent relative to the limb's parent; the bending plane turns
        // with it.
        const eQuat R = worldOf(goalParent).rotation * worldOf(upperParent).rotation.inverse();
        chain.frame = chain.frame * R;
        chain.axisX = chain.frame.rotate(ePoint3(1.0f, 0.0f, 0.0f));
        chain.axisY = chain.frame.rotate(ePoint3(0.0f, 1.0f, 0.0f));
        chain.axisZ = chain.frame.rotate(ePoint3(0.0f, 0.0f, 1.0f));
    }
    chain.twist = twist;

    // The goal in the chain's axes. With a pole X already points at it, so elevation and azimuth
    // come out as 0 up to rounding.
    const float gx = G.dot(chain.axisX), gy = G.dot(chain.axisY), gz = G.dot(chain.axisZ);
    // atan2 copes with a goal straight along Z or Y, where a quotient would divide by zero. gx =
    // gy = 1 and gz = 0 give elevation 0 and azimuth PI / 4.
    chain.elevation = std::atan2(gz, std::sqrt(gx * gx + gy * gy));
    chain.azimuth = std::atan2(gy, gx);
    const float d = G.length();
    const float s0 = upperPose.scale;
    const float s1 = lower ? lower->_pose.scale : 1.0f;
    // The upper bone's scale acts on both bones, the lower bone's only on the second: lengths 2
    // and 2 with scales 1.5 and 0.5 give a = 3 and b = 1.5.
    const float a = chain.upperLength * s0;
    const float b = chain.lowerLength * s0 * s1;
    // Out of reach: the limb lies straight along the line to the goal, its end falling short
    // unless the distance matches exactly.
    if (a + b <= d || stretchedOnly) {
        chain.rootAngle = 0.0f;
        chain.kneeBend = 0.0f;
    } else if (d <= a - b) {
        // Too near for the longer upper bone: the lower one folds right back along it.
        chain.rootAngle = 0.0f;
        chain.kneeBend = PI;
    } else {
        // Law of cosines on the triangle a, b, d. With 3, 4 and 5 the root angle is acos(18 / 30),
        // about 0.93, and the knee bend is PI - acos(0) = PI / 2. The bend is measured from the
        // straight limb: 0 is stretched, PI is folded.
        chain.rootAngle = std::acos(cosineArgument((d * d + a * a - b * b) / (2.0f * d * a)));
        chain.kneeBend = PI - std::acos(cosineArgument((a * a + b * b - d * d) / (2.0f * a * b)));
    }

    const eQuat R1 = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, -chain.azimuth);
    const eQuat R2 = eQuat::fromAxisAngle(0.0f, -1.0f, 0.0f, -chain.elevation);
    const eQuat R3 = eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, -chain.twist);
    const eQuat R4 = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, -chain.rootAngle);
    // The order matters: root angle in the bending plane, twist about the line to the goal, aiming
    // by elevation and azimuth, then the chain frame. Twisting before aiming swings the knee
    // around that line and leaves the end where it is.
    upperPose.rotation = R4 * R3 * R2 * R1 * chain.frame;
    if (stretchedOnly) {
        // Only the offset is set; the lower bone keeps the rotation from its own controller.
        if (lower)
            lower->_pose.position = ePoint3(chain.lowerLength, 0.0f, 0.0f);
    } else {
        if (lower) {
            // Bones run along their own x axis. The plain length is used, not the scaled one,
            // because the upper bone's scale already applies to its child.
            lower->_pose.position = ePoint3(chain.upperLength, 0.0f, 0.0f);
            lower->_pose.rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, chain.kneeBend);
        }
        // The end bone is only placed; its rotation and scale stay as its controller gave them.
        if (end)
            end->_pose.position = ePoint3(chain.lowerLength, 0.0f, 0.0f);
    }

    chain.frame = savedFrame;
    chain.axisX = savedX;
    chain.axisY = savedY;
    chain.axisZ = savedZ;
}

// Only collects. Reordering during the traversal would shift the child lists it is walking.
int eIKLimbSortAction::visit(eNode* node) {
    if (node->isKindOf(&eTransform::typeInfo)) {
        auto* bone = static_cast<eTransform*>(node);
        if (eCtrl<eSRP>* ctrl = bone->getSRPCtrl(); ctrl && ctrl->isKindOf(&eIKLimbSlaveCtrl::typeInfo))
            _bones.push_back(bone);
    }
    return TRAVERSE_CONTINUE;
}

namespace {

// Of the first pair of branches above node and above bone that share a parent, node's moves to
// bone's place when it comes after it.
void putBefore(eNode* node, eNode* bone) {
    // Climbs from the node and, for each branch, looks for a branch above the bone with the same
    // parent. If the node lies below the bone, both climbs meet in the bone itself, the indices
    // are equal and nothing moves.
    for (eNode* branch = node; branch && branch->getParent(); branch = branch->getParent()) {
        eGroup* parent = branch->getParent();
        for (eNode* boneBranch = bone; boneBranch && boneBranch->getParent();
             boneBranch = boneBranch->getParent()) {
            if (boneBranch->getParent() != parent)
                continue;
            const int at = parent->indexOfChild(boneBranch);
            if (parent->indexOfChild(branch) > at) {
                // detachChild may drop the last reference to the branch. It has to be detached
                // because attachChild ignores a node that is already its child.
                eRef<eNode> held(branch);
                parent->detachChild(branch);
                // The index still holds, as the branch came after it: bone branch at 0 and goal
                // branch at 1 become goal at 0 and bone at 1.
                parent->attachChild(branch, at);
            }
            // Above the shared parent both lie in the same branch, so one move settles their
            // order.
            return;
        }
    }
}

} // namespace

void eIKLimbSortAction::sort() {
    for (eTransform* bone : _bones) {
        eCtrl<eSRP>* ctrl = bone->getSRPCtrl();
        for (int depth = 0; depth < MAX_WRAPPED_SLAVES && ctrl && ctrl->isKindOf(&eIKLimbSlaveCtrl::typeInfo);
             ++depth) {
            // Wrapped slaves have goals and poles of their own, which must precede the same bone.
            // Each is put at the bone's current place: bone, goal, pole becomes goal, bone, pole
            // and then goal, pole, bone.
            auto* slave = static_cast<eIKLimbSlaveCtrl*>(ctrl);
            if (slave->goal())
                putBefore(slave->goal(), bone);
            if (slave->pole())
                putBefore(slave->pole(), bone);
            ctrl = slave->inner();
        }
    }
    _bones.clear();
}

// Finds only transforms whose installed SRP controller is a slave, so limbs have to be set up
// before this call.
void sortIKLimbs(eNode* root) {
    if (!root)
        return;
    eIKLimbSortAction action;
    root->traverse(action);
    action.sort();
}
