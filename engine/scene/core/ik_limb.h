// IK limbs: a chain of two or three bones (upper, lower, end) bent by the law of cosines so that
// its end reaches a goal node, in a bend plane from a stored frame, a pole node or the goal's
// parent. eIKLimbChainProxy holds the chain; it sits in a node's visibility slot, always answers
// full visibility and keeps the slot's former controller, whose value becomes the limb's twist.
// eIKLimbSlaveCtrl sits in each bone's SRP slot around the bone's own controller; the upper bone's
// slave poses the whole chain. Goals and poles must be updated before the bones, which
// sortIKLimbs arranges after a load. Nodes are named by plain pointers: the scene holds them, and
// counting them from the controllers of their own subtree would tie rings. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/scene/core/traversal.h"
#include "lang/ref.h"

#include <cstdint>
#include <ostream>
#include <vector>

class eNode;
class eTransform;

// The chain's description and the values of its last solve. The frame lies in the space of the
// upper bone's parent: X from the upper joint towards the reach, Z the bend plane's normal.
struct eIKLimbChain {
    // The frame follows the goal's parent.
    static constexpr std::uint8_t FOLLOW_GOAL_PARENT = 1;
    // A two-bone chain left stretched.
    static constexpr std::uint8_t STRETCHED_TWO_BONES = 2;

    float upperLength = 1.0f;
    float lowerLength = 1.0f;
    ePoint3 axisX{1.0f, 0.0f, 0.0f};
    ePoint3 axisY{0.0f, 1.0f, 0.0f};
    ePoint3 axisZ{0.0f, 0.0f, 1.0f};
    eQuat frame = eQuat::identity();
    std::uint8_t flags = 0;

    ePoint3 goal{0.0f, 0.0f, 0.0f};
    float twist = 0.0f;
    float azimuth = 0.0f;
    float rootAngle = 0.0f;
    float kneeBend = 0.0f;
    float elevation = 0.0f;

    // Y := normalised Z x X; frame := the rotation with rows X, Y, Z.
    void completeFrame();
};

class eIKLimbChainProxy : public eCtrl<float> {
    E_CLASS(eIKLimbChainProxy)

    eIKLimbChainProxy() noexcept = default;
    eIKLimbChainProxy(const eIKLimbChain& chain, eCtrl<float>* inner, eTransform* endBone);
    // Shares inner, clones the end bone through the cloner.
    eIKLimbChainProxy(const eIKLimbChainProxy& source, eCloner& cloner);
    ~eIKLimbChainProxy() override;

    // The lengths, Z, X, the flags byte, then inner and the end bone; reading completes the frame.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eIKLimbChainProxy(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return true; }

    // Full visibility, always.
    float evaluate(const eAnimate&) override { return 1.0f; }
    float evaluate(float) override { return 1.0f; }

    // The twist: the wrapped controller's value, 0 without one.
    float twistAt(const eAnimate& animation);
    float twistAt(float frame);

    eIKLimbChain chain;
    eCtrl<float>* inner() const noexcept { return _inner; }
    void setInner(eCtrl<float>* inner) { _inner = inner; }
    eTransform* endBone() const noexcept;

private:
    eRef<eCtrl<float>> _inner;
    eRef<eTransform> _endBone;
};

class eIKLimbSlaveCtrl : public eCtrl<eSRP> {
    E_CLASS(eIKLimbSlaveCtrl)

    static constexpr int MAX_BONES = 3;

    eIKLimbSlaveCtrl() noexcept;
    // Clones chain and slaves through the cloner; the nodes follow the clone when they are cloned
    // with it and stay otherwise.
    eIKLimbSlaveCtrl(const eIKLimbSlaveCtrl& source, eCloner& cloner);
    ~eIKLimbSlaveCtrl() override;

    // chain, bone index, goal, inner, pose, bone node, the three slaves, and the pole from 174.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eIKLimbSlaveCtrl(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return true; }

    // The upper bone's slave refreshes the chain's poses from their controllers and solves; every
    // slave then answers its pose.
    eSRP evaluate(const eAnimate& animation) override;
    eSRP evaluate(float frame) override;

    // Poses the chain's bones for the twist; run by the upper bone's slave.
    void solve(float twist);

    // Wires one bone of a chain; slaves are set with setSlaves once every bone has one.
    void setUp(eIKLimbChainProxy* chain, int boneIndex, eTransform* bone, eTransform* goal, eTransform* pole,
               eCtrl<eSRP>* inner);
    void setSlaves(eIKLimbSlaveCtrl* upper, eIKLimbSlaveCtrl* lower, eIKLimbSlaveCtrl* end);

    eIKLimbChainProxy* chain() const noexcept { return _chain; }
    int boneIndex() const noexcept { return _boneIndex; }
    eTransform* goal() const noexcept { return _goal; }
    eTransform* pole() const noexcept { return _pole; }
    eCtrl<eSRP>* inner() const noexcept { return _inner; }
    void setInner(eCtrl<eSRP>* inner) { _inner = inner; }
    eTransform* boneNode() const noexcept { return _boneNode; }
    eIKLimbSlaveCtrl* slave(int index) const noexcept { return _slaves[index]; }
    const eSRP& pose() const noexcept { return _pose; }
    void setPose(const eSRP& pose) noexcept { _pose = pose; }

private:
    template <class Argument>
    eSRP evaluateWith(const Argument& argument);

    eIKLimbChainProxy* _chain = nullptr;
    std::int32_t _boneIndex = 0;
    eTransform* _goal = nullptr;
    eTransform* _pole = nullptr;
    eRef<eCtrl<eSRP>> _inner;
    eSRP _pose = eSRP::identity();
    eTransform* _boneNode = nullptr;
    eIKLimbSlaveCtrl* _slaves[MAX_BONES] = {nullptr, nullptr, nullptr};
    bool _evaluating = false;
};

// Puts the goal and pole nodes of every IK limb under root before the bones that reach for them:
// of the first pair of branches (one above the node, one above the bone) that share a parent, the
// node's moves to the bone's place when it came after it.
class eIKLimbSortAction : public eTraverseAction {
public:
    int visit(eNode* node) override;
    void sort();

private:
    std::vector<eTransform*> _bones;
};

void sortIKLimbs(eNode* root);
