// eForest: one shared tree model (its children) drawn at up to 100 placements. Each tree sways
// in a gust that blows along +y; a spring-damper advances the sway every time the forest is drawn,
// and a hit gives a tree a push (at most one per 10 frames). One collision box covers all trees, and
// a unit cylinder below "#forest collision xform" stands for a tree in collision queries. The trees
// are not archived: a forest stores and loads as a group. Callers outside address a tree as
// forest number x 128 + tree index (forestTreeAddress). Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "engine/scene/nodes/model_light_setup.h"
#include "lang/math/srp.h"

#include <cstdint>
#include <vector>

class eCylNode;

struct eForestTree {
    eSRP srp = eSRP::identity();
    // Radians, at placement.
    float baseYaw = 0.0f;
    // The bend vector as length and direction in the tree's frame, and its velocity.
    float bendTheta = 0.0f;
    float bendYaw = 0.0f;
    float _velX = 0.0f;
    float _velY = 0.0f;
    std::int32_t reserved0 = 0;
    std::uint32_t reserved1 = 0xFF000000u;
    std::int32_t reserved2 = -1;
};
static_assert(sizeof(eForestTree) == 64);

// The gust at a scene time in frames; the wind is (0, forestGust(time), 0).
float forestGust(float time);

constexpr int FOREST_ADDRESS_STRIDE = 128;
constexpr int forestTreeAddress(int forest, int tree) {
    return forest * FOREST_ADDRESS_STRIDE + tree;
}

class eForest : public eGroup {
    E_CLASS(eForest)

    // More would make the tree addresses of neighbouring forests overlap.
    static constexpr int MAX_TREES = 100;
    static constexpr int PUSH_INTERVAL = 10;

    eForest();
    eForest(const eForest& source, eCloner& cloner);
    ~eForest() override;

    eObject* clone(eCloner& cloner) override { return new eForest(*this, cloner); }
    void draw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    void restoreInitialState(eAnimate* animation) override;

    // New records are the defaults. More than MAX_TREES is fatal, naming the forest.
    void setTreeCount(int count);
    int getTreeCount() const noexcept { return int(_trees.size()); }
    // For writing: the bound is marked dirty. An index outside the list is fatal.
    eForestTree& getTree(int index);
    const eForestTree& tree(int index) const { return _trees[std::size_t(index)]; }
    // A push at a world point; ignored within 10 frames of the last one and outside the tree's
    // height range. An index outside the list is fatal.
    void pushTree(int index, const ePoint3& worldPoint);
    // Every tree at the rest bend of the wind at that time.
    void resetBends(float time);
    // Collision scale 1, then (unless keep) the first actor below leaves; the box and the
    // cylinder are built and the forest collides with nothing but through its cylinder.
    void setupCollision(bool keep);
    void buildCollision(float radius, float height);

    eCylNode* collisionNode() const noexcept { return _collisionNode; }
    // Offers the action the trees within its reach of the query's bounds (measured in x and y only
    // with horizontal), each through acceptTree; a hit ends the offering with 1 unless the action
    // finds all.
    int offerTrees(eIsectAction& action, bool horizontal);
    // The shared collision cylinder placed at the tree and offered the action.
    int acceptTree(eIsectAction& action, int index);
    const eSphere& protoSphere() const noexcept { return _protoSphere; }
    float collisionScale() const noexcept { return _collisionScale; }
    float lastPushTime() const noexcept { return _lastPushTime; }
    // The tree whose push is being applied, and the one pushed last; -1 for none.
    int pushedTree() const noexcept { return _pushedTree; }
    int lastPushedTree() const noexcept { return _lastPushedTree; }
    float pushProgress() const noexcept { return _pushProgress; }
    std::int32_t lastFrame() const noexcept { return _lastFrame; }

    eModelLightSetup lightSetup;

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }

private:
    void swayStep(eForestTree& tree, const ePoint3& wind, float dt, float damping) const;
    void applyPush(float now);
    void checkIndex(int index, const char* what) const;
    // The box around every tree's sphere.
    eBox3 treeBox() const;

    std::vector<eForestTree> _trees;
    eSphere _protoSphere{ePoint3(0.0f, 0.0f, 0.0f), 0.0f};
    float _collisionScale = 0.0f;
    eCylNode* _collisionNode = nullptr;
    float _lastPushTime = -3.37e38f;
    int _pushedTree = -1;
    float _pushDirX = 0.0f;
    float _pushDirY = 0.0f;
    float _pushProgress = 0.0f;
    int _lastPushedTree = -1;
    std::int32_t _lastFrame = 0;
};
