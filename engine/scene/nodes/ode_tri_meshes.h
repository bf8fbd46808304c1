// The level's collision meshes for the global physics world: the current scene's collidable
// triangle meshes (not the water kinds) become physics meshes, those hanging directly under the
// scene always, those inside actors and pivots only when named "kolizja_ode...". Scene meshes share
// their vertex arrays (scene coordinates are world coordinates); others get a copy moved by the
// transforms up to their actor. Degenerate triangles are dropped. Main thread only.
#pragma once

#include "engine/scene/core/traversal.h"
#include "lang/math/srp.h"

#include <cstdint>
#include <vector>

class eNode;
class eOdeWorld;
class eTriMesh;
class eGeoSet;

class eConvertToOdeTriMeshes : public eTraverseAction {
public:
    explicit eConvertToOdeTriMeshes(eOdeWorld& world);

    int visit(eNode* node) override { return apply(node); }
    // Decides about one node and builds its mesh; 0 always, so that every node is visited.
    int apply(eNode* node);

    // Meshes accepted, including those the name test or the conversion then rejects.
    int accepted() const noexcept { return _accepted; }
    // Seconds since construction.
    double seconds() const;

private:
    eOdeWorld& _world;
    int _accepted = 0;
    std::int64_t _stamp;
};

// The set's triangles as index triples (strips unrolled with alternating winding), without those
// whose doubled area squared is below 0.1 on the set's own vertices. False, with nothing emitted,
// when an index is not below the vertex count.
bool collectOdeTriangles(const eGeoSet& set, std::vector<int>& indices);
// Builds the mesh of one node; the record's index, or -1 when the world rejects it.
int buildOdeTriMesh(eOdeWorld& world, eTriMesh* node, const eSRP& srp, bool inScene);
// Runs the conversion over the current scene and prints its summary.
void buildAllOdeTriMeshes(eOdeWorld& world);

// Turns the per-mesh lines of the conversion on or off.
void setOdeVerbose(bool on) noexcept;
bool isOdeVerbose() noexcept;

// Makes the global physics world build its level meshes through this conversion.
void installOdeLevelMeshLink();
