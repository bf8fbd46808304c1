// eMeshInstanceMgr "theMeshInstanceMgr": many copies of one animated mesh set hung on scene nodes,
// animated and skinned once per frame. A prototype is the actor file "build/actors/<name>.ar",
// loaded once per name until clear, its meshes gathered directly under its root; each mesh gets a
// companion geometry set sharing its arrays, which every attached copy draws, so what the
// prototype's modifier writes is what every copy shows. Attached meshes belong to their groups and
// stay drawable after clear with the last shape. One static instance, in the static pool for the
// whole run; main thread only (update changes the current scene and puts it back).
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <memory>
#include <vector>

class eGeoSet;
class eGroup;
class eMaterialProcessor;
class eSceneDraw;
class eTriMesh;

struct eMeshPrototype {
    eString name;
    eRef<eGroup> root;
    // Every mesh of the tree in depth-first order, held through the root.
    eArray<eTriMesh*> meshes;
    // The companion set of each mesh, same order.
    eArray<eRef<eGeoSet>> geoSets;
};

class eMeshInstanceMgr : public Gadget {
    E_CLASS(eMeshInstanceMgr)

    eMeshInstanceMgr();
    ~eMeshInstanceMgr() override;

    // Each prototype mesh as a new last child of target (no collision box, the mesh's name and
    // material, its companion set, colliding with nothing). A null target does nothing. A missing
    // or damaged file is the loader's fatal error naming it.
    void attach(eGroup* target, eString name);
    // The prototype of that name (exact comparison), loaded on first use.
    eMeshPrototype* getPrototype(const eString& name);

    using Gadget::update;
    // Before the first view of a frame: each prototype's root animates one step (unless frozen),
    // its meshes' modifiers run and the companions' buffers are made from what they wrote.
    void update(eSceneDraw& context, bool frozen);
    // After the last view: the companions' buffers are freed.
    void releaseFrameBuffers(eSceneDraw& context);
    // When the game starts its scene: each root begins, is prepared for drawing, goes back to its
    // initial state and is launched.
    void beginScenes();
    // Every prototype mesh takes the material the processor answers for its own.
    void remapMaterials(eMaterialProcessor& processor);
    // Each root ends, then every prototype is forgotten (the next attach loads its file again).
    void clear();

    int prototypeCount() const noexcept { return int(_prototypes.size()); }
    eMeshPrototype* prototype(int index) const { return _prototypes[std::size_t(index)].get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    std::vector<std::unique_ptr<eMeshPrototype>> _prototypes;
};

extern eMeshInstanceMgr theMeshInstanceMgr;

// The file a prototype name is loaded from: "build/actors/<name>.ar".
eString meshPrototypePath(const eString& name);
