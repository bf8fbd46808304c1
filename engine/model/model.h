// eModel: the shared, read-only digest of an animated actor read from its build archive: the
// transform hierarchy flattened into xform entries (parents first, entry 0 the root), the triangle
// meshes flattened into mesh entries (opaque first), the level-of-detail and group bit masks that
// switch both on and off, the actor's animation tracks, a fixed light setup and one sound emitter.
// Instances never touch the node tree: each keeps only its pose (eModelCache). Loading failures
// are fatal with the model's name. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/anim/track.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/model_light_setup.h"
#include "engine/scene/nodes/modifier.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "sound/snd_emiter.h"

#include <cstdint>
#include <ostream>
#include <span>

class eMaterial;
class eNode;
class eSceneDraw;

// Bits shared by xform entries, mesh entries and an instance's active bits.
constexpr std::uint16_t MODEL_BIT_DEFAULT = 0x0001;
constexpr std::uint16_t MODEL_BIT_LOW = 0x2000;
constexpr std::uint16_t MODEL_BIT_HIGH = 0x4000;
constexpr std::uint16_t MODEL_BIT_SHADOW = 0x8000;
constexpr std::uint16_t modelNodeRefBit(int i) {
    return std::uint16_t(0x0002u << i);
}
// The ranges of the omni emitter a model without one of its own gets.
constexpr float MODEL_EMITTER_INNER_RANGE = 500.0f;
constexpr float MODEL_EMITTER_OUTER_RANGE = 2000.0f;
// A mask that is exactly the default is replaced by the bit; any other gets it ORed in, so the
// first group naming an entry takes it out of the default set.
constexpr std::uint16_t addModelBit(std::uint16_t mask, std::uint16_t bit) {
    return mask == MODEL_BIT_DEFAULT ? bit : std::uint16_t(mask | bit);
}

struct eModelXform {
    eRef<eCtrl<eSRP>> srpCtrl;
    eRef<eCtrl<float>> alphaCtrl;
    std::uint16_t lodMask = MODEL_BIT_DEFAULT;
    std::uint8_t parent = 0;
    // Xform-operation slot 0-3 of the instances, NO_SLOT when none.
    std::uint8_t opSlot = NO_SLOT;
    std::uint8_t billboard = 0;
    std::uint8_t independentTime = 0;

    static constexpr std::uint8_t NO_SLOT = 255;
};

struct eModelMesh {
    eRef<eGeoSet> geoSet;
    eRef<eMaterial> material;
    eRef<eCtrl<float>> alphaCtrl;
    // The instance-independent skinning modifier, null for a rigid mesh.
    eRef<eModifier> skin;
    // The renderer's effect the mesh node carried.
    eRef<eRefCounter> effect;
    std::uint16_t lodMask = MODEL_BIT_DEFAULT;
    std::uint8_t xform = 0;
};

template <>
struct eRelocatable<eModelXform> : std::true_type {};
template <>
struct eRelocatable<eModelMesh> : std::true_type {};

class eMaterialProcessor;

class eModel : public eRefCounter {
    E_CLASS(eModel)

    // Transforms a loaded archive may hold before pruning; kept xforms are byte indices.
    static constexpr int MAX_LOADED_XFORMS = 512;
    static constexpr int MAX_KEPT_XFORMS = 255;
    static constexpr int MAX_NODE_REFS = 12;
    static constexpr int VIRTUAL_SLOTS = 20;
    static constexpr std::uint8_t FREE_SLOT = 255;

    eModel();
    ~eModel() override;

    // Reads "<name>\_build\_output.ar" and digests its actor; nodeRefs are the script's model
    // node references (comma-separated name patterns each).
    void load(const eString& name, std::span<const eString> nodeRefs);
    // The same digest of a root already loaded (held by the caller).
    void loadFromRoot(const eString& name, eNode* root, std::span<const eString> nodeRefs);

    int findXformIndex(const eString& name) const;
    // Fatal, after the model's dump on the error stream, when absent.
    int getXformIndex(const eString& name) const;
    int findMesh(const eString& name) const;
    int findAnim(const eString& name) const;
    // The virtual slot that holds index, else the lowest free one; fatal when none is free.
    int getVirtualSlot(const eString& xformName, int index) const;
    void dump(std::ostream& os) const;
    void prepareForDrawing();
    // Every mesh entry takes the material the processor answers for its own.
    void remapMaterials(eMaterialProcessor& processor);

    int xformCount() const noexcept { return xforms.count(); }
    int meshCount() const noexcept { return meshes.count(); }

    eString name;
    eArray<eModelXform> xforms;
    eArray<eString> xformNames;
    eArray<eModelMesh> meshes;
    std::uint16_t opaqueCount = 0;
    std::uint16_t translucentCount = 0;
    eArray<eString> meshNames;
    eModelLightSetup lights;
    // Taken from the archive, or an omni emitter when it holds none; shared by every instance.
    eRef<eSndEmiter> soundEmitter;
    eArray<eRef<eTrack>> anims;
    std::int32_t shadowMeshIndex = -1;
    void* shadowData = nullptr;
    std::uint8_t virtualSlots[VIRTUAL_SLOTS];
};

// Gives a model of a set the set's track numbering: its tracks and the children of its
// multi-controllers go into the reference model's track order. A reference track is matched by the
// model's first track of that name or continuing it with '-'. A track the model lacks becomes an
// empty placeholder (its controllers repeat child 0 there); a track the reference lacks is dropped.
// More than 256 reference tracks is fatal.
void sortAnimsInModel(eModel* model, const eModel* reference);
