// eTriMesh: the geometry node that draws a geometry set with its material and an effect, through
// an optional modifier that changes the set's vertices before each draw. Meshes share sets; a
// mesh whose modifier deforms the vertices on the CPU gets a private copy of the set when cloned.
// The effect and the buffers come from the renderer through the mesh draw link: the effect is
// chosen from the material's shader when the mesh is read, else a default when it is prepared
// for drawing. Collidable by default. Main thread only.
#pragma once

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/modifier.h"

class eTriMesh : public eGeometry {
    E_CLASS(eTriMesh)

    // Node flag: the first texture of the material is an "invisible" one; the mesh is hidden.
    static constexpr std::uint32_t HIDDEN_BY_MATERIAL = 0x10000;
    // Node flag: the vertex colours of an old archive keep their alpha.
    static constexpr std::uint32_t KEEP_COLOR_ALPHA = 0x100000;

    // Live meshes, for memory reports.
    static std::int32_t liveCount() noexcept;

    eTriMesh();
    // With a collision box of the six bounds (minimum x, y, z, then maximum).
    eTriMesh(const eString& name, eGroup* parent, eMaterial* material, float minX, float minY, float minZ,
             float maxX, float maxY, float maxZ);
    // No effect; the modifier cloned; the set shared unless the new modifier deforms it, in which
    // case the set is cloned with private positions and normals.
    eTriMesh(const eTriMesh& source, eCloner& cloner);
    ~eTriMesh() override;

    eObject* clone(eCloner& cloner) override { return new eTriMesh(*this, cloner); }
    // eGeometry's part, a marker, the set, and (from version 158) the modifier; then the "invisible"
    // test, the colour alpha of old archives and the effect of the material's shader.
    void serialize(Archive& archive) override;
    eString describe() const override;
    void dump(std::ostream& os, int indent) override;
    void draw(eSceneDraw& context) override;
    void debugDraw(eSceneDraw& context) override;
    int accept(eIsectAction& visitor) override;
    void computeBound() override;
    void prepareForDrawing() override;
    void releaseDrawingResources() override;
    void computeLocalBox() override;
    bool canHoldMeshes() const override { return true; }
    // Clears the bones of a skinning modifier (ePhyTriMesh), releasing the nodes.
    void releaseSkinBones() override;

    virtual int getMemorySize() const;
    virtual bool queryTrue() const;
    virtual void drawGeometry(eSceneDraw& context, eModifier* modifier);
    // The set drawn once with the material and the effect in the world transform of the current
    // node, through the modifier; never batched as an instance.
    void drawDirect(eSceneDraw& context, eModifier* deformer);
    // Moves the set into the space of the nearest transform above (which must exist); a shared set
    // is cloned first. Resetting the transforms is the caller's business.
    virtual void bakeParentTransform();
    // The set's vertices expanded along its index list, unless the set feeds a shadow volume or
    // the mesh's name starts with "shadow".
    virtual void expandIndices();
    virtual void stripify();
    virtual void releaseGeoSet();

    // A skinning modifier keeps the set shared; any other one asks for private positions.
    void setModifier(eModifier* newModifier);
    bool isSkinned() const;
    void setLighting(bool on);
    eGeoSet* getGeoSet() const noexcept { return geoSet; }
    void setGeoSet(eGeoSet* set) { geoSet = set; }
    eModifier* getModifier() const noexcept { return modifier; }
    eRefCounter* getEffect() const noexcept { return effect; }

    // "dumpContentToLog"; the rest goes to eGeometry's.
    static int meta(eObject* object, eMsg* msg);
    // The script method: the mesh dump written to the log stream, then the log file reopened.
    void dumpContentToLog();

    eRef<eRefCounter> effect;
    eRef<eGeoSet> geoSet;
    eRef<eModifier> modifier;

private:
    void drawEdges(eSceneDraw& context);
};

// Whether the modifier skins on the graphics card (a skinning modifier or one derived from it).
bool isSkinningModifier(const eModifier* modifier);
