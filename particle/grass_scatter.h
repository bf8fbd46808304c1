// eGrassScatter: the level-build gadget that covers an area with copies of grass and flower models,
// one multi-transform node per model. What exists is its fill step: each model's node is made with
// the scatter's degradation as fade, the model's node size as sway factor, the area for texture
// generation, the model's index as tag and room for a pass of copies; copies are stored one after
// another and finishing shrinks every node to its copies and prepares it. Where the copies go is
// the caller's choice. Nothing of it is archived. Main thread only.
#pragma once

#include "engine/scene/nodes/multi_transform.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eTriMesh;

class eGrassScatter : public Gadget {
    E_CLASS(eGrassScatter)

    // One model to scatter and the node that holds its copies.
    struct Instance {
        eString name;
        // The copy's footprint before scaling.
        float radius = 0.0f;
        // Handed to the node as its sway factor.
        float nodeSize = 1.0f;
        bool isGrass = false;
        // Copies stored so far: the node's next free entry.
        int placedCount = 0;
        eRef<eMultiTransform> node;
    };

    eGrassScatter() = default;

    // The building of a scatter from the terrain is not available: begin says so and places nothing.
    Actor* begin(Actor* owner, State* state) override;

    // The area origin + s·U + t·V (s, t in 0..1) the copies cover.
    void setArea(const ePoint4& origin, const ePoint4& u, const ePoint4& v);
    void setDegradation(float start, float range) noexcept;
    // Adds a model; answers its index.
    int addInstance(const eString& name, float radius, float nodeSize, bool isGrass);
    const Instance& instance(int index) const { return _instances.at(std::size_t(index)); }
    int instanceCount() const noexcept { return int(_instances.size()); }

    // Makes the model's node, named "mx: " and the model's name, with `mesh` as its only child and
    // room for `room` copies, and attaches it to `parent` when one is given.
    eMultiTransform* createInstanceNode(int index, eTriMesh* mesh, int room, eGroup* parent = nullptr);
    // Stores the model's next copy; more copies than the node has room for is fatal, naming the node.
    void placeCopy(int index, const eMatrix4& transform);
    // Every node keeps only its placed copies and is prepared for drawing.
    void finishNodes();

    static int meta(eObject* object, eMsg* msg);

    float width = 10000.0f;
    float length = 10000.0f;
    float height = 1000.0f;
    std::int32_t numFlowers = 500;
    std::int32_t numGrasses = 5000;
    bool useOnlyScatter = false;

private:
    std::vector<Instance> _instances;
    float _degradationStart = 0.0f;
    float _degradationRange = 0.0f;
    ePoint4 _areaOrigin{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 _areaU{0.0f, 0.0f, 0.0f, 0.0f};
    ePoint4 _areaV{0.0f, 0.0f, 0.0f, 0.0f};
};
