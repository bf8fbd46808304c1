// Arbitrary bytes as one hero collision query: a shape (any base, radii and heights), a trial
// position, up to three triangle soups of any vertices (huge, degenerate, not a number) with any
// surface kinds (every category, any table index), a cylinder node and a sphere node of any size.
// The query runs whole (probe, walls, corrections, resolve); it never crashes and its contact
// counts stay within the store: 32 per section, 16 gadget contacts.
#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/merek.h"
#include "script/runtime/actor/actor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

class QuietActor : public Actor {
public:
    // Answers every message with 1, so contacts reported to the hero run no script.
    int handleMsg(eMsg*) override { return 1; }
};

// Once the input is used up, the bool reads false and the bits read 0, so all further values are
// 0.0.
float anyFloat(FuzzedDataProvider& data) {
    // Mostly values of a level's scale, sometimes raw bits (huge, tiny, not a number).
    if (data.ConsumeBool())
        return data.ConsumeFloatingPointInRange<float>(-500.0f, 500.0f);
    std::uint32_t bits = data.ConsumeIntegral<std::uint32_t>();
    float value;
    static_assert(sizeof value == sizeof bits);
    // Copies the bits instead of casting the pointer, which would break the aliasing rules; the
    // assertion above keeps the two sizes equal.
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
}

ePoint3 anyPoint(FuzzedDataProvider& data) {
    // Three declarators are evaluated from left to right. Calls placed directly among the
    // constructor's arguments would have no fixed order, and one input could mean different points
    // under different compilers.
    float x = anyFloat(data), y = anyFloat(data), z = anyFloat(data);
    return ePoint3(x, y, z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);

    eRef<QuietActor> hero(new QuietActor);
    // Far wider than the usual range of 500 either way, so shapes of a level's scale lie well
    // inside; raw values may still fall outside.
    const float bounds[6] = {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f};
    // The result is not kept: the box belongs with the hero and is reached below through
    // getALBox().
    new eALBox(hero, bounds);
    auto* shape = new eHShape();
    // The base and the three sections are set between beginEdit() and endEdit(), and only the
    // finished shape is attached.
    shape->beginEdit();
    shape->setBase(anyFloat(data), anyFloat(data));
    for (int s = 0; s < 3; ++s)
        shape->setSection(s, anyFloat(data), anyFloat(data));
    shape->endEdit();
    hero->attachChild(shape);

    eRef<eTransform> level(new eTransform(eString("level"), nullptr));
    level->setWorldSRP(eSRP::identity());
    const int meshes = data.ConsumeIntegralInRange(0, 3);
    for (int m = 0; m < meshes; ++m) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = data.ConsumeIntegral<std::uint32_t>();
        auto* mesh = new eTriMesh(eString("soup"), level, material, -1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
        // At least one triangle, so a soup is never empty; 40 triangles make 120 vertices, three
        // for each.
        const int triangles = data.ConsumeIntegralInRange(1, 40);
        eRef<eGeoSet> set(new eGeoSet);
        set->numVertices = 3 * triangles;
        auto* points = new e3fXArray(3 * triangles);
        for (int i = 0; i < 3 * triangles; ++i) {
            ePoint3 p = anyPoint(data);
            points->data[i] = ePoint4(p.x, p.y, p.z, 0.0f);
        }
        set->points[0] = points;
        // The tree is built from the vertices, so they must all be in place first; the finished
        // set then goes to the mesh.
        set->buildAABBTree();
        mesh->setGeoSet(set);
        hero->getALBox()->addCollider(mesh->getALBox());
    }
    // Both nodes hang under one frame, whose scale and position may also be any value, and the
    // hero gets one collider for the pair.
    if (data.ConsumeBool()) {
        auto* frame = new eTransform(eString("post"), level.get());
        frame->setWorldSRP(eSRP(anyFloat(data), eQuat::identity(), anyPoint(data)));
        frame->setEnabled(true);
        frame->setNoCollideFlags(0);
        auto* cylinder = new eCylNode(anyFloat(data), anyFloat(data));
        auto* sphere = new eSphNode(anyFloat(data));
        // Each node gets a material of its own, so the two surface kinds can differ within one
        // frame.
        for (eGeometry* node : {static_cast<eGeometry*>(cylinder), static_cast<eGeometry*>(sphere)}) {
            eRef<eMaterial> material(new eMaterial());
            material->surface.kind = data.ConsumeIntegral<std::uint32_t>();
            node->setMaterial(material);
            node->setEnabled(true);
            node->setNoCollideFlags(0);
            frame->attachChild(node);
        }
        const float shapeBounds[6] = {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f};
        new eALBox(frame, shapeBounds);
        hero->getALBox()->addCollider(frame->getALBox());
    }

    // The calls below keep the order of a query: position, beginQuery(), colliders, contacts, then
    // corrections. The contacts rest on the colliders gathered before them.
    eMerekIA merek;
    merek.attachToActor(hero, nullptr);
    merek.horizontalEdgesOnly = data.ConsumeBool();
    merek.skipWater = data.ConsumeBool();
    // Kept once and passed to each step, so that all of them work from the same trial position
    // even when it is not a number.
    const ePoint3 position = anyPoint(data);
    merek.setPosition(position);
    merek.beginQuery();
    merek.iterateColliders(hero->getALBox());
    merek.collectContacts();
    merek.computeGroundCorrection(position, anyFloat(data), data.ConsumeIntegralInRange(-1, 1),
                                  anyFloat(data));
    merek.computeCeilingCorrection(position);
    // Has to follow computeGroundCorrection(), whose x and y it takes as arguments.
    merek.resolveWalls(position, merek.getGroundCorrection().x, merek.getGroundCorrection().y);
    // A count equal to the number of slots is a full store and passes; one more would mean a write
    // past it.
    for (int s = 0; s < 3; ++s)
        if (merek.getSectionCount(s) < 0 || merek.getSectionCount(s) > eMerekIA::SECTION_SLOTS)
            std::abort();
    if (merek.getGadgetCount() < 0 || merek.getGadgetCount() > eMerekIA::GADGET_SLOTS ||
        merek.getContactCount() > eMerekIA::STORE_SIZE)
        std::abort();
    return 0;
}
