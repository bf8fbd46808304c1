/*
 * Lets many plain meshes show one animated model: a prototype is loaded per name, animated in one
 * place, and the copies attached to targets draw the same vertex arrays. Asking for a name loads
 * its prototype at first use and keeps it until clear. Meshes and their companion geometry sets
 * are paired by index. A frame goes through update, which steps the scenes, writes the skinned
 * vertices and prepares buffers, and through releaseFrameBuffers, which drops those buffers again.
 */
#include "engine/model/mesh_instance_mgr.h"

#include "engine/material/material.h"
#include "engine/material/material_processor.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/modifier.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eMeshInstanceMgr, Gadget, eCreate<eMeshInstanceMgr>, eMeshInstanceMgr::meta);

eMeshInstanceMgr theMeshInstanceMgr;

namespace {

// The flags that say which of the shared arrays a set draws.
constexpr std::uint32_t STREAM_FLAGS =
    eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS | eGeoSet::COLORS | eGeoSet::LIGHTING;

// Puts the current scene back on leaving the block, since both loading and updating a prototype
// may replace it.
class CurrentSceneScope {
public:
    CurrentSceneScope() : _saved(eScene::current()) {}
    ~CurrentSceneScope() { eScene::setCurrent(_saved); }
    CurrentSceneScope(const CurrentSceneScope&) = delete;
    CurrentSceneScope& operator=(const CurrentSceneScope&) = delete;
    eScene* saved() const noexcept { return _saved; }

private:
    eScene* _saved;
};

void makeCurrent(eGroup* root) {
    if (root->isKindOf(&eScene::typeInfo))
        eScene::setCurrent(static_cast<eScene*>(root));
}

eAnimate* animationOf(eGroup* root) {
    return root->isKindOf(&ePivot::typeInfo) ? static_cast<ePivot*>(root)->animation() : nullptr;
}

// Shares the source's index and strip arrays, its current positions and normals, its colours and
// every texture-coordinate array; no skinning data, no modifier, no buffers.
eRef<eGeoSet> companionOf(const eGeoSet& source) {
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = source.numVertices;
    set->numTexCoordArrays = source.numTexCoordArrays;
    // Flags outside the five streams are dropped, because the companion carries no data for them.
    set->flags = source.flags & STREAM_FLAGS;
    set->indices = source.indices;
    set->strips = source.strips;
    // Only slot 0 of the companion is filled: with currentCopy at 1, the source's points[1]
    // becomes the companion's points[0].
    set->points[0] = source.points[source.currentCopy];
    set->normals[0] = source.normals[source.currentCopy];
    set->colors = source.colors;
    for (int i = 0; i < eGeoSet::MAX_TEXCOORD_ARRAYS; ++i) {
        set->texCoords[i] = source.texCoords[i];
        set->texCoordGen[i] = source.texCoordGen[i];
    }
    return set;
}

} // namespace

eString meshPrototypePath(const eString& name) {
    return eString("build/actors/") + name + ".ar";
}

eMeshInstanceMgr::eMeshInstanceMgr() {
    setName(eString("theMeshInstanceMgr"));
}

eMeshInstanceMgr::~eMeshInstanceMgr() = default;

// A copy shares material and companion with the prototype's mesh but gets no modifier, so it shows
// the pose last written by update. A null target is ignored before anything is loaded.
void eMeshInstanceMgr::attach(eGroup* target, eString name) {
    if (!target)
        return;
    eMeshPrototype* prototype = getPrototype(name);
    for (int i = 0; i < prototype->meshes.count(); ++i) {
        eTriMesh* source = prototype->meshes[i];
        eRef<eTriMesh> copy(new eTriMesh);
        copy->setName(source->getName());
        copy->setMaterial(source->getMaterial());
        copy->setGeoSet(prototype->geoSets[i]);
        copy->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
        target->attachChild(copy);
    }
}

// Prototypes are held by unique_ptr, so the returned pointer survives growth of the list and is
// good until clear.
eMeshPrototype* eMeshInstanceMgr::getPrototype(const eString& name) {
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes)
        if (prototype->name == name)
            return prototype.get();
    auto prototype = std::make_unique<eMeshPrototype>();
    prototype->name = name;
    {
        // Loading makes the prototype's tree current while it is prepared.
        CurrentSceneScope scope;
        prototype->root = eXRefManager::factory(meshPrototypePath(name));
    }
    eArray<eNode*> found;
    // The meshes are gathered before the first is moved, so the tree does not change while it is
    // searched.
    collectNodesByNameStartsWith(found, prototype->root, eString(), &eTriMesh::typeInfo);
    for (eNode* node : found) {
        auto* mesh = static_cast<eTriMesh*>(node);
        eRef<eNode> held(mesh);
        mesh->detach();
        prototype->root->attachChild(mesh);
        prototype->meshes.push(mesh);
        // A mesh without geometry still pushes an empty entry; otherwise geoSets[i] would stop
        // matching meshes[i] for the meshes after it.
        prototype->geoSets.pushRef(mesh->getGeoSet() ? companionOf(*mesh->getGeoSet()) : eRef<eGeoSet>());
    }
    _prototypes.push_back(std::move(prototype));
    return _prototypes.back().get();
}

void eMeshInstanceMgr::update(eSceneDraw& context, bool frozen) {
    CurrentSceneScope scope;
    // The copies draw the shared arrays without a modifier: skinning must write them, so it blends
    // on the CPU here even while the card could take the palette.
    const bool wasSoftwareSkinning = isSoftwareSkinning();
    setSoftwareSkinning(true);
    const float levelTime = scope.saved() ? scope.saved()->time : context.time;
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes) {
        eGroup* root = prototype->root;
        makeCurrent(root);
        // The scene keeps no step of its own: the root catches up with the level's time.
        if (!frozen && root->isKindOf(&eScene::typeInfo)) {
            auto* scene = static_cast<eScene*>(root);
            // The step is the gap between the two clocks: with the level at 12.5 and the scene at
            // 12.25 it is 0.25. A scene that was frozen for a while makes up the whole gap in one
            // step.
            scene->update(levelTime - scene->time, levelTime);
        }
        for (int i = 0; i < prototype->meshes.count(); ++i) {
            eTriMesh* mesh = prototype->meshes[i];
            // The modifier writes the source arrays that the companion shares, so it has to run
            // before the companion's buffers are prepared. This happens while frozen too, since
            // only the scene step is skipped.
            if (eModifier* modifier = mesh->getModifier(); modifier && mesh->getGeoSet())
                modifier->apply(mesh->getGeoSet());
            if (eGeoSet* companion = prototype->geoSets[i]) {
                eRef<eRefCounter> effect(mesh->getEffect());
                meshDrawLink().prepareBuffers(companion, effect, eMeshModifierKind::NONE);
            }
        }
    }
    setSoftwareSkinning(wasSoftwareSkinning);
}

void eMeshInstanceMgr::releaseFrameBuffers(eSceneDraw&) {
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes)
        for (const eRef<eGeoSet>& companion : prototype->geoSets)
            if (companion)
                companion->releaseBuffers();
}

void eMeshInstanceMgr::beginScenes() {
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes) {
        eGroup* root = prototype->root;
        beginScene(root);
        prepareSceneForDrawing(root);
        root->restoreInitialState(animationOf(root));
        launchScene(root);
    }
}

// Copies take their material when they are attached, so those attached earlier keep the old one
// and later ones get the answer set here.
void eMeshInstanceMgr::remapMaterials(eMaterialProcessor& processor) {
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes)
        for (eTriMesh* mesh : prototype->meshes)
            if (eMaterial* material = mesh->getMaterial())
                if (eMaterial* answer = processor.process(material); answer != material)
                    mesh->setMaterial(answer);
}

void eMeshInstanceMgr::clear() {
    // Scenes are ended while their trees still exist; emptying the list then destroys the
    // prototypes, and pointers from getPrototype become invalid.
    for (const std::unique_ptr<eMeshPrototype>& prototype : _prototypes)
        endScene(prototype->root);
    _prototypes.clear();
}

int eMeshInstanceMgr::meta(eObject* object, eMsg* msg) {
    // Scripts can call attach with a group and a string; it gives nothing back.
    if (msg->name() == "enum")
        enumNativeMethod<eMeshInstanceMgr>(static_cast<eEnumMsg*>(msg), "attach", &eMeshInstanceMgr::attach,
                                           ST_VOID, {scriptTypeWord(&eGroup::typeInfo), ST_STR});
    return noMsgHandler(object, msg);
}
