/*
 * Turns a loaded actor's node tree into the flat arrays that instances draw from, and fits one
 * model's tracks to another's numbering. load reads the archive and hands the tree to
 * loadFromRoot, which takes the emitter out, collects transforms and meshes, drops the transforms
 * nothing needs, renumbers the rest and lastly lets ModelLoader assign the visibility masks. That
 * order matters: patterns are matched against finished entries, and LoadedNodes ties entry numbers
 * to tree nodes for that step. sortAnimsInModel works on a model already loaded and rewrites its
 * track list and controllers in place.
 */
#include "engine/model/model.h"

#include "engine/anim/multi_ctrl.h"
#include "engine/material/material.h"
#include "engine/material/material_processor.h"
#include "engine/model/internal/const_srp_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/skin_model_mod.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <cstring>
#include <iostream>
#include <vector>

E_TABLE_CLASS_RECORD(eModel, eRefCounter, eCreate<eModel>, noMsgHandler);

namespace {

constexpr const char* SEPARATOR =
    "// ----------------------------------------------------------------------------";
constexpr std::uint32_t EGROUP_CLASS_ID = 0x8111;

// Depth first, the root first.
template <class Node>
void collectNodesOfClass(eNode* node, std::vector<Node*>& found) {
    if (node->isKindOf(&Node::typeInfo))
        found.push_back(static_cast<Node*>(node));
    // A node that matched is still descended into, so nested matches are found too. Parents land
    // in the list before their children, and the xform numbering in loadFromRoot relies on that.
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            collectNodesOfClass(group->child(i), found);
    }
}

eCtrl<float>* constantAlpha(float alpha) {
    return new eConstCtrl<float>(alpha);
}

// The visibility controller, else a constant for an alpha other than 1, else the same of a parent
// that is exactly a group.
eRef<eCtrl<float>> alphaCtrlOf(eNode* node) {
    // Level 0 is the node, level 1 its parent. A mesh of alpha 1 under a plain group of alpha 0.5
    // gets a constant 0.5. A transform parent is not consulted, because its own xform entry
    // already carries its alpha into the pose.
    for (int level = 0; node && level < 2; ++level) {
        if (node->getVisCtrl())
            return eRef<eCtrl<float>>(node->getVisCtrl());
        if (node->getAlpha() != 1.0f)
            return eRef<eCtrl<float>>(constantAlpha(node->getAlpha()));
        node = node->getParent();
        if (!node || node->getTypeInfo()->classId() != EGROUP_CLASS_ID)
            break;
    }
    // An empty result stands for a factor of 1: the pose and the draw then take over the inherited
    // alpha unchanged.
    return {};
}

int indexIn(const std::vector<eTransform*>& list, const eTransform* node) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == node)
            return int(i);
    return -1;
}

bool isOpaque(eTriMesh* mesh) {
    eMaterial* material = mesh->getMaterial();
    return !material || material->getTranspMode() == 0;
}

eString trimmed(const char* begin, const char* end) {
    // The cast is needed because isspace is undefined for the negative values a plain char can
    // hold.
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    // The range need not end in a terminator (a comma may follow it), so it goes through
    // std::string, which supplies one.
    return eString(std::string(begin, end).c_str());
}

// The node tree of a load, kept only while the masks are assigned.
struct LoadedNodes {
    eNode* root = nullptr;
    // Element i is the node behind the model's xform i.
    std::vector<eTransform*> keptTransforms;
    // Element m is the node behind mesh entry m, so this is in drawing order, not tree order.
    std::vector<eTriMesh*> meshes;
};

// Keeps references to the model and the node lists, so both must outlive it; loadFromRoot uses a
// temporary one as its last step.
class ModelLoader {
public:
    ModelLoader(eModel& model, const LoadedNodes& nodes) : _model(model), _nodes(nodes) {}

    // Every mesh entry named by the pattern, and every mesh under a matching xform, gets the bit.
    void markMeshes(const eString& pattern, std::uint16_t bit, bool quiet) {
        bool matched = false;
        for (int i = 0; i < _model.meshCount(); ++i) {
            if (matchWildcard(_model.meshNames[i].c_str(), pattern.c_str())) {
                // From the default 0x0001, group 0 leaves 0x0002 and group 1 then makes it 0x0006,
                // so the mesh answers to either group. Adding the same bit twice changes nothing,
                // so a mesh may match both by its own name and through an xform.
                _model.meshes[i].lodMask = addModelBit(_model.meshes[i].lodMask, bit);
                matched = true;
            }
        }
        for (int x = 0; x < _model.xformCount(); ++x) {
            if (!matchWildcard(_model.xformNames[x].c_str(), pattern.c_str()))
                continue;
            matched = true;
            // The search goes down the node tree because xform entries know their parent but not
            // their children. Each node found is turned back into an entry number by its position
            // in the list.
            std::vector<eTriMesh*> under;
            collectNodesOfClass(_nodes.keptTransforms[std::size_t(x)], under);
            for (eTriMesh* mesh : under)
                for (std::size_t m = 0; m < _nodes.meshes.size(); ++m)
                    if (_nodes.meshes[m] == mesh)
                        _model.meshes[int(m)].lodMask = addModelBit(_model.meshes[int(m)].lodMask, bit);
        }
        if (!matched && !quiet) {
            dumpScene(_nodes.root, std::cerr);
            eErrorf("Mesh '%s' not found in model '%s'.", pattern.c_str(), _model.name.c_str());
        }
    }

    void applyModelNodeRefs(std::span<const eString> nodeRefs) {
        _model.shadowData = nullptr;
        // The index stays -1 for a model without this mesh, and prepareForDrawing depends on that
        // value matching no entry.
        _model.shadowMeshIndex = _model.findMesh(eString("Zub-shadow"));
        if (_model.shadowMeshIndex >= 0) {
            eModelMesh& shadow = _model.meshes[_model.shadowMeshIndex];
            shadow.lodMask = addModelBit(shadow.lodMask, MODEL_BIT_SHADOW);
        }
        // Twelve references fill the bits 0x0002 to 0x1000; a thirteenth would fall on
        // MODEL_BIT_LOW, 0x2000.
        if (int(nodeRefs.size()) > eModel::MAX_NODE_REFS)
            eErrorf("Too many modelNodeRefs, max: %i, got: %i.", eModel::MAX_NODE_REFS, int(nodeRefs.size()));
        for (std::size_t i = 0; i < nodeRefs.size(); ++i) {
            const char* text = nodeRefs[i].c_str();
            // A reference "arm*, hand" marks "arm*" and then "hand" with one and the same bit. The
            // piece with no comma after it is the last, so a trailing comma leads to a final call
            // with an empty pattern.
            for (;;) {
                const char* comma = std::strchr(text, ',');
                const char* end = comma ? comma : text + std::strlen(text);
                markMeshes(trimmed(text, end), modelNodeRefBit(int(i)), false);
                if (!comma)
                    break;
                text = comma + 1;
            }
        }
        // A model may do without detail levels, so these two patterns are allowed to match
        // nothing.
        markMeshes(eString("*_low / *"), MODEL_BIT_LOW, true);
        markMeshes(eString("*_high / *"), MODEL_BIT_HIGH, true);
        // An xform is evaluated exactly when some mesh that needs it may be drawn.
        for (eModelXform& xform : _model.xforms)
            xform.lodMask = 0;
        // Has to follow the last markMeshes call, since the xform masks are derived from the
        // finished mesh masks.
        for (const eModelMesh& mesh : _model.meshes) {
            propagate(mesh.xform, mesh.lodMask);
            // A skinned mesh is drawn from its bones' matrices.
            if (mesh.skin)
                for (const eModelBone& bone : static_cast<eSkinModelMod*>(mesh.skin.get())->getModelBones())
                    propagate(bone.xform, mesh.lodMask);
        }
    }

private:
    void propagate(int xform, std::uint16_t mask) {
        // Ancestors receive the mask too, because evaluatePose builds each matrix from the
        // parent's and skips entries whose mask misses. Entry 0 is its own parent, so the test for
        // 0 is what ends the walk.
        for (;;) {
            _model.xforms[xform].lodMask |= mask;
            if (xform == 0)
                return;
            xform = _model.xforms[xform].parent;
        }
    }

    eModel& _model;
    const LoadedNodes& _nodes;
};

// The archive's first emitter leaves the tree and plays where each instance puts it; without one
// the model gets an omni emitter.
eRef<eSndEmiter> takeSoundEmitter(eNode* root) {
    if (auto* found = static_cast<eSndEmiter*>(findNode(root, &eSndEmiter::typeInfo))) {
        // The reference is taken before detach, so the emitter survives when the tree lets go of
        // it.
        eRef<eSndEmiter> emitter(found);
        emitter->detach();
        emitter->setOwnPosition(false);
        return emitter;
    }
    eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
    omni->setRanges(MODEL_EMITTER_INNER_RANGE, MODEL_EMITTER_OUTER_RANGE);
    // The base class reference is made before omni goes out of scope, so the emitter has an owner
    // throughout.
    return eRef<eSndEmiter>(omni.get());
}

} // namespace

eModel::eModel() {
    // A byte fill is enough because the slots are single bytes and so is FREE_SLOT.
    std::memset(virtualSlots, FREE_SLOT, sizeof virtualSlots);
    lights.setDefaults();
}

eModel::~eModel() = default;

void eModel::load(const eString& modelName, std::span<const eString> nodeRefs) {
    eString path = modelName + "\\_build\\_output.ar";
    eRef<eNode> root = eScene::loadXref(path.c_str());
    if (!root)
        eErrorf("%s: actor not found", modelName.c_str());
    // The local reference keeps the tree alive during the digest. After that the entries hold what
    // they need through references of their own.
    loadFromRoot(modelName, root, nodeRefs);
}

// Appends to the model's arrays without emptying them, so it expects a model that has not been
// loaded yet. Until the kept transforms are renumbered, transforms are identified by their
// position in the full depth-first list.
void eModel::loadFromRoot(const eString& modelName, eNode* root, std::span<const eString> nodeRefs) {
    // Comes before any search of the tree, so that the searches below see the tree as this call
    // leaves it.
    loadProxyObjects(root, 0xFFFFFFFFu, 1);
    name = modelName;
    lights.setDefaults();
    // Done before the transforms are collected, so the detached emitter and anything below it take
    // no part in the numbering.
    soundEmitter = takeSoundEmitter(root);
    convertOverallColorToPerVertexColor(root, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));

    std::vector<eTransform*> transforms;
    collectNodesOfClass(root, transforms);
    if (int(transforms.size()) > MAX_LOADED_XFORMS)
        eErrorf("%s: Too many xforms. max: %i, got: %i.", name.c_str(), MAX_LOADED_XFORMS,
                int(transforms.size()));
    // Marks the transforms that carry a mesh or serve as a bone; their ancestors are added later.
    std::vector<bool> used(transforms.size(), false);

    std::vector<eTriMesh*> found;
    collectNodesOfClass(root, found);
    LoadedNodes nodes;
    nodes.root = root;
    // Two passes keep the tree order within each half: A opaque, B translucent, C opaque becomes
    // A, C, B. With counts 2 and 1, eModelCache::draw then takes entries 0 to 1 in the opaque pass
    // and entry 2 in the other.
    for (int pass = 0; pass < 2; ++pass)
        for (eTriMesh* mesh : found)
            if (isOpaque(mesh) == (pass == 0))
                nodes.meshes.push_back(mesh);
    int opaque = 0;
    for (eTriMesh* mesh : found)
        opaque += isOpaque(mesh) ? 1 : 0;
    opaqueCount = std::uint16_t(opaque);
    translucentCount = std::uint16_t(found.size() - std::size_t(opaque));

    // Mesh xforms hold positions in `transforms` until the kept ones are renumbered.
    std::vector<int> meshXform;
    for (eTriMesh* mesh : nodes.meshes) {
        eModelMesh entry;
        entry.geoSet = mesh->getGeoSet();
        entry.material = mesh->getMaterial();
        entry.effect = mesh->getEffect();
        entry.alphaCtrl = alphaCtrlOf(mesh);
        if (eModifier* modifier = mesh->getModifier()) {
            // Other modifier types stop here, and the unchecked casts to ePhyTriMesh here and in
            // the skinning step below rely on it.
            if (!modifier->isKindOf(&ePhyTriMesh::typeInfo))
                eErrorf("%s: unsupported modifier '%s'.", name.c_str(), modifier->getTypeInfo()->name());
            // A skinned mesh follows its bones, which must be transforms of the model.
            for (const ePhyBone& bone : static_cast<ePhyTriMesh*>(modifier)->getBones()) {
                int index = indexIn(transforms, bone.node.get());
                if (index < 0)
                    eErrorf("%s: mesh '%s' is skinned to a bone outside the model.", name.c_str(),
                            mesh->getName().c_str());
                // A bone may carry no mesh of its own, so without this mark it could be dropped
                // and the skin would have no index for it.
                used[std::size_t(index)] = true;
            }
        }
        // A mesh with no transform above it gives -1, which becomes 0, so it hangs on the root
        // entry.
        int position = std::max(0, indexIn(transforms, mesh->getParentTransform()));
        // Without any transform there is no element 0 to mark.
        if (!transforms.empty())
            used[std::size_t(position)] = true;
        meshXform.push_back(position);
        meshes.push(entry);
        meshNames.push(mesh->getName());
    }

    // Parents, then what stays: used transforms, '+' ones, their ancestors and the root.
    std::vector<int> parent(transforms.size(), 0);
    std::vector<bool> kept(transforms.size(), false);
    // Starts at 1 so that the root stays its own parent; a transform whose parent is not in the
    // list is attached to the root as well.
    for (std::size_t k = 1; k < transforms.size(); ++k)
        parent[k] = std::max(0, indexIn(transforms, transforms[k]->getParentTransform()));
    for (std::size_t k = 0; k < transforms.size(); ++k) {
        // The root passes this test whatever its name or use, so a tree with transforms keeps at
        // least one.
        if (k != 0 && !used[k] && transforms[k]->getName().c_str()[0] != '+')
            continue;
        // The climb stops at the first ancestor already kept, since everything above that one is
        // kept too. For a chain root, arm, hand with just hand used, the root is kept first, arm
        // is skipped, and hand then brings arm in.
        for (std::size_t a = k; !kept[a]; a = std::size_t(parent[a])) {
            kept[a] = true;
            if (a == 0)
                break;
        }
    }
    // With positions 0, 2 and 4 of five kept, this becomes 0, -1, 1, -1, 2. Dropped transforms
    // keep -1, which must never reach an entry.
    std::vector<int> newIndex(transforms.size(), -1);
    int keptCount = 0;
    for (std::size_t k = 0; k < transforms.size(); ++k)
        if (kept[k])
            newIndex[k] = keptCount++;
    // Kept indices are single bytes and 255 marks a free virtual slot.
    if (keptCount > MAX_KEPT_XFORMS)
        eErrorf("%s: Too many kept xforms. max: %i, got: %i.", name.c_str(), MAX_KEPT_XFORMS, keptCount);

    for (std::size_t k = 0; k < transforms.size(); ++k) {
        if (!kept[k])
            continue;
        eTransform* node = transforms[k];
        eModelXform xform;
        // A transform without a controller gets a constant one holding its local placement, so
        // evaluatePose can call srpCtrl without a null test.
        if (node->getSRPCtrl())
            xform.srpCtrl = node->getSRPCtrl();
        else
            xform.srpCtrl = eRef<eCtrl<eSRP>>(new eConstCtrl<eSRP>(node->getLocalSRP()));
        // The parent is kept whenever its child is, and it comes earlier in the list, so this
        // number is valid and lower than the entry's own. evaluatePose needs that to get by with a
        // single forward loop.
        xform.parent = std::uint8_t(k == 0 ? 0 : newIndex[std::size_t(parent[k])]);
        const char* text = node->getName().c_str();
        // The name switches these flags on when it contains the word anywhere, in exactly this
        // case: "arm_billboard01" counts, "Billboard" does not.
        xform.billboard = std::strstr(text, "billboard") ? 1 : 0;
        xform.independentTime = std::strstr(text, "independentTime") ? 1 : 0;
        xform.alphaCtrl = alphaCtrlOf(node);
        xforms.push(xform);
        xformNames.push(node->getName());
        nodes.keptTransforms.push_back(node);
    }
    // Replaces list positions by kept numbers; the mesh's transform was marked used, so it has
    // one.
    for (int m = 0; m < meshes.count(); ++m)
        meshes[m].xform =
            std::uint8_t(transforms.empty() ? 0 : newIndex[std::size_t(meshXform[std::size_t(m)])]);
    // Each skinned mesh gets a modifier of its own that takes the bones from the instance's pose.
    for (int m = 0; m < meshes.count(); ++m) {
        // Bones were marked used above, so newIndex gives each a valid number. The bones are added
        // in source order, each with its own offset.
        eModifier* modifier = nodes.meshes[std::size_t(m)]->getModifier();
        if (!modifier)
            continue;
        const auto& source = *static_cast<ePhyTriMesh*>(modifier);
        eRef<eSkinModelMod> skin(new eSkinModelMod(source));
        for (const ePhyBone& bone : source.getBones())
            skin->addModelBone(newIndex[std::size_t(indexIn(transforms, bone.node.get()))], bone.offset);
        meshes[m].skin = skin.get();
    }

    // Tracks are read from a pivot root; with any other kind of root, anims stays empty.
    if (root->isKindOf(&ePivot::typeInfo)) {
        eAnimate* animation = static_cast<ePivot*>(root)->animation();
        for (int i = 0; i < animation->trackCount(); ++i)
            anims.pushRef(animation->track(i));
    }
    // Comes last because it needs the names, the final xform numbers and the skins' bones.
    ModelLoader(*this, nodes).applyModelNodeRefs(nodeRefs);
}

int eModel::findXformIndex(const eString& xformName) const {
    return xformNames.find(xformName);
}

int eModel::getXformIndex(const eString& xformName) const {
    int index = findXformIndex(xformName);
    if (index < 0) {
        dump(std::cerr);
        eErrorf("no '%s' xform in model '%s'.", xformName.c_str(), name.c_str());
    }
    return index;
}

int eModel::findMesh(const eString& meshName) const {
    return meshNames.find(meshName);
}

int eModel::findAnim(const eString& animName) const {
    // A null track is passed over but still counted in the index returned.
    for (int i = 0; i < anims.count(); ++i)
        if (anims[i] && anims[i]->name() == animName)
            return i;
    return -1;
}

int eModel::getVirtualSlot(const eString& xformName, int index) const {
    int free = -1;
    // Going down from the top makes the last free slot seen the lowest one: with 0 and 1 taken by
    // other xforms, the answer is 2. The scan goes on past free slots, since index may sit in a
    // lower one. Nothing is reserved here; the caller writes the slot.
    for (int slot = VIRTUAL_SLOTS - 1; slot >= 0; --slot) {
        if (virtualSlots[slot] == index)
            return slot;
        if (virtualSlots[slot] == FREE_SLOT)
            free = slot;
    }
    if (free < 0)
        eErrorf("%s/%s: Too many virtual xforms. (max %i)", name.c_str(), xformName.c_str(), VIRTUAL_SLOTS);
    return free;
}

void eModel::dump(std::ostream& os) const {
    os << SEPARATOR << "\n\nmodel '" << name.c_str() << "': " << xformCount() << " xforms\n\n";
    // Children follow their parent in index order.
    auto tree = [&](auto& self, int index, int depth) -> void {
        for (int d = 0; d < depth; ++d)
            os << "  ";
        os << xformNames[index].c_str() << (xforms[index].alphaCtrl ? " alphaCtrl" : "") << "\n";
        // Starting behind the entry itself keeps the root, whose parent is 0, from being listed as
        // its own child without end.
        for (int child = index + 1; child < xformCount(); ++child)
            if (xforms[child].parent == index)
                self(self, child, depth + 1);
    };
    if (xformCount() > 0)
        tree(tree, 0, 0);
    os << "\nmodel '" << name.c_str() << "': " << meshCount() << " meshes\n\n";
    for (int i = 0; i < meshCount(); ++i)
        os << meshNames[i].c_str() << (meshes[i].alphaCtrl ? " alphaCtrl" : "") << "\n";
    os << SEPARATOR << "\n";
}

namespace {

// Skinned meshes blend on the card, or on the CPU while skinning is in software.
eMeshModifierKind modifierKindOf(const eModelMesh& mesh) {
    if (!mesh.skin)
        return eMeshModifierKind::NONE;
    // Asked again at each call, so the answer follows the current skinning setting.
    return isSoftwareSkinning() ? eMeshModifierKind::CPU : eMeshModifierKind::SKINNING;
}

} // namespace

void eModel::remapMaterials(eMaterialProcessor& processor) {
    for (eModelMesh& mesh : meshes)
        if (mesh.material)
            if (eMaterial* answer = processor.process(mesh.material); answer != mesh.material)
                mesh.material = answer;
}

void eModel::prepareForDrawing() {
    for (int i = 0; i < meshCount(); ++i) {
        // Without a shadow mesh the index is -1, so no entry is skipped.
        if (i == shadowMeshIndex)
            continue;
        eModelMesh& mesh = meshes[i];
        if (mesh.geoSet)
            meshDrawLink().prepareBuffers(mesh.geoSet, mesh.effect, modifierKindOf(mesh));
        if (mesh.material)
            mesh.material->prepare();
    }
}

namespace {

// Puts each model's controllers into one track numbering: the children of a multi-controller are
// rearranged by the table (a track the model lacks repeats child 0), each controller once.
class TrackSorter {
public:
    // Keeps a view of the caller's table, not a copy, so the table must outlive the sorter.
    explicit TrackSorter(std::span<const int> order) : _order(order) {}

    template <class Child>
    void rearrange(Child* ctrl) {
        // One controller can serve several entries, for example meshes that take it from the same
        // group. Rearranging it twice would spoil it: the order 1, 0 applied a second time puts
        // the children back where they were.
        if (!ctrl || !ctrl->isKindOf(&eMultiCtrl<Child>::typeInfo) || _visited.find(ctrl) >= 0)
            return;
        _visited.push(ctrl);
        eArray<eRef<Child>>& children = static_cast<eMultiCtrl<Child>*>(ctrl)->children();
        // The copy holds references, so the children survive the clearing of the controller's own
        // array.
        eArray<eRef<Child>> old = children;
        children.clear();
        children.setCapacity(int(_order.size()));
        // With children a, b, c and the order 2, -1, 0 the result is c, a, a. A controller without
        // children gets null entries.
        for (int index : _order) {
            // A controller shorter than the model's track list repeats its child 0 there too.
            Child* child = index >= 0 && index < old.count() ? old[index].get()
                           : old.isEmpty()                   ? nullptr
                                                             : old[0].get();
            children.pushRef(child);
        }
    }

private:
    std::span<const int> _order;
    eArray<eCtrlBase*> _visited;
};

// The first track named so, or whose name continues the name with '-' ("walk" finds "walk-01").
int findTrackOrVariant(const eModel& model, const eString& name) {
    // Length n is also the place of the '-': "walk" accepts "walk-01" but not "walker". The lowest
    // index wins, so a variant listed before the exact name is the one returned.
    const int n = name.length();
    for (int i = 0; i < model.anims.count(); ++i) {
        if (!model.anims[i])
            continue;
        const eString& own = model.anims[i]->name();
        if (own == name || (own.length() > n && own.startsWith(name) && own[n] == '-'))
            return i;
    }
    return -1;
}

} // namespace

void sortAnimsInModel(eModel* model, const eModel* reference) {
    constexpr int MAX_TRACKS = 256;
    const int count = reference->anims.count();
    if (count > MAX_TRACKS)
        eErrorf("sortAnimsInModel: using %s: %i is too many tracks (max %i)", reference->name.c_str(), count,
                MAX_TRACKS);
    // Element i is the model's own track for reference track i, or -1 for none. It is worked out
    // before the model's track list is replaced, because the search reads the old list.
    std::vector<int> order(std::size_t(count), -1);
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] =
            reference->anims[i] ? findTrackOrVariant(*model, reference->anims[i]->name()) : -1;

    // The root's visibility controller gets one more child when it has fewer than the tracks.
    if (!model->xforms.isEmpty())
        if (eCtrl<float>* vis = model->xforms[0].alphaCtrl;
            vis && vis->isKindOf(&eFloatMultiCtrl::typeInfo)) {
            // Done before the sorting, so that a track index just past the old children finds the
            // added one, a repeat of child 0.
            auto* multi = static_cast<eFloatMultiCtrl*>(vis);
            if (multi->childCount() > 0 && multi->childCount() < model->anims.count())
                multi->addChild(multi->child(0));
        }

    // A single empty track, made on first need, is shared by the positions that have no match.
    eRef<eTrack> placeholder;
    eArray<eRef<eTrack>> tracks;
    tracks.setCapacity(count);
    for (int i = 0; i < count; ++i) {
        if (order[std::size_t(i)] >= 0) {
            tracks.push(reference->anims[i]);
            continue;
        }
        if (!placeholder)
            placeholder = new eTrack(eString(), 0.0f, 0.0f, LOOP_QUARTZ);
        tracks.push(placeholder);
    }
    model->anims = tracks;

    // The root's controllers are xform 0's.
    TrackSorter sorter(order);
    // One sorter serves xforms and meshes alike, so its record of finished controllers covers a
    // controller that both use.
    for (eModelXform& xform : model->xforms) {
        sorter.rearrange<eFloatCtrl>(xform.alphaCtrl);
        sorter.rearrange<eSRPCtrl>(xform.srpCtrl);
    }
    for (eModelMesh& mesh : model->meshes)
        sorter.rearrange<eFloatCtrl>(mesh.alphaCtrl);
}
