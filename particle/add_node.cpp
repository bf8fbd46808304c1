/*
 * Puts a node into the scene graph when the gadget begins and takes it out again when it ends. The
 * names come from the state's gadget properties, and the node is either one already in the scene
 * or one built or loaded according to type. The target reference links the two halves: spawn sets
 * it, end detaches and drops it. The message handler publishes the same property names that begin
 * reads, so the two must stay in step.
 */
#include "particle/add_node.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/scene_actions.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eAddNode, Gadget, eCreate<eAddNode>, eAddNode::meta);

namespace {

constexpr float TRIMESH_SCALE = 2.5f;

// The node an archive holds, or null when it is missing or holds no node.
eRef<eNode> loadNode(const char* name, eLoadFunction loader) {
    eRef<eRefCounter> loaded;
    // Only a missing file turns into null; other exceptions from the loader reach the caller.
    try {
        loaded = theFactory.getUnique(name, loader);
    } catch (const eFileNotFoundException&) {
        return eRef<eNode>();
    }
    return eRef<eNode>(loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get())
                                                                    : nullptr);
}

} // namespace

eAddNode::eAddNode() = default;

eAddNode::~eAddNode() = default;

Actor* eAddNode::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    auto read = [&](const char* name) {
        // Without a state or an owner every name is empty. For PARTICLE, spawn then ends in its
        // error branch.
        return state && owner ? state->getGadgetProperty(owner, this, name, eString()) : eString();
    };
    spawn(owner, read("nodeName"), read("arName"), read("sceneNodeName"));
    return result;
}

// Picks the parent first (the owner, unless nodeName gives another group), then the node. A
// sceneNodeName takes precedence over type, which is then not looked at.
void eAddNode::spawn(Actor* owner, const eString& nodeName, const eString& arName,
                     const eString& sceneNodeName) {
    // This drops the reference without detaching the node, so end must run between two begins.
    target = nullptr;
    eGroup* group = owner;
    if (!nodeName.isEmpty()) {
        // "$hero" is a reserved name that stands for the current hero and is not searched for in
        // the scene.
        eNode* found = nodeName == "$hero" ? runtimeLink().currentHero()
                                           : findNodeByNameAndType(owner, nodeName, &eGroup::typeInfo);
        if (!found || !found->isKindOf(&eGroup::typeInfo))
            errorf("No eGroup was found: '%s'.", nodeName.c_str());
        group = static_cast<eGroup*>(found);
    }
    if (!sceneNodeName.isEmpty()) {
        eRefCounter* found =
            NodeRefLinker::findNodes(eScene::current(), owner, name() + ".sceneNodeName", sceneNodeName,
                                     &eNode::typeInfo, nullptr, false, nullptr);
        target = found && found->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(found) : nullptr;
        if (target && target->isKindOf(&eTransform::typeInfo)) {
            auto* t = static_cast<eTransform*>(target.get());
            eSRP placed = eSRP::identity();
            t->setSRP(placed);
            // The local scale cancels the owner's: an owner with world scale 2 gives 0.5, and 2 *
            // 0.5 = 1. A scale of 0 has no inverse, so 1 is used.
            const float worldScale = owner ? owner->getWorldSRP().scale : 1.0f;
            // Under the owner it keeps its size in the world.
            placed.scale = worldScale != 0.0f ? 1.0f / worldScale : 1.0f;
            t->setSRP(placed);
        }
        if (target)
            target->setFlags(eNode::UPDATE, true);
    } else if (type == TRANSFORM) {
        eRef<eTransform> made(new eTransform);
        made->setName(arName);
        // target takes its own reference before made goes out of scope; otherwise the new
        // transform would be released here.
        target = made.get();
    } else if (type == TRIMESH) {
        eRef<eNode> mesh = loadNode(arName.c_str(), loadFxProxy);
        // The scale sits on a holder, so the mesh's own transform stays as loaded. If the mesh is
        // missing, the empty holder still becomes the target.
        eRef<eTransform> holder(new eTransform);
        eSRP scaled = eSRP::identity();
        scaled.scale = TRIMESH_SCALE;
        holder->setSRP(scaled);
        if (mesh)
            holder->attachChild(mesh.get());
        turnCollisionOff(holder.get(), false, false);
        target = holder.get();
    } else if (type == SCENE) {
        eRef<eNode> loaded = loadNode(arName.c_str(), loadObjectProxy);
        // If the group already has a child with the same name and exactly the same class, that
        // child becomes the target and the loaded copy is dropped. end will then detach that
        // existing child.
        if (loaded && group)
            if (eNode* same = group->findChild(loaded->getName());
                same && same->getTypeInfo() == loaded->getTypeInfo())
                loaded = eRef<eNode>(same);
        target = loaded;
        if (target)
            loadProxyObjects(target.get(), 0xFFFFFFFFu, 1);
    } else if (type == PARTICLE && !arName.isEmpty()) {
        // arName is relative to the particle folder: "smoke" loads "particle/smoke".
        eRef<eNode> emitter = loadNode((eString("particle/") + arName).c_str(), loadGroupFromFile);
        // With the holder, target is a transform even when the file is missing. Without it, target
        // is the loaded node itself, or null.
        if (createXformForParticle) {
            eRef<eTransform> holder(new eTransform);
            holder->setName(eString("prtXFORM"));
            if (emitter)
                holder->attachChild(emitter.get());
            target = holder.get();
        } else {
            target = emitter;
        }
    } else {
        // Reached by PARTICLE with an empty arName and by a type outside the four constants.
        // target stays null, so nothing is attached.
        errorf("arName or type not initialized correctly.");
    }
    // With no owner and no nodeName there is no group; the node is then kept in target but not
    // attached.
    if (target && group)
        group->attachChild(target.get());
}

void eAddNode::end(Actor* owner, State* state) {
    // The test lets end run after a spawn that produced nothing. A node taken from the scene is
    // detached too, and nothing here puts it back under its earlier parent.
    if (target) {
        target->detach();
        target = nullptr;
    }
    Gadget::end(owner, state);
}

// Lists this class's properties for an "enum" message, then passes every message on to the Gadget
// handler, so the inherited properties are listed as well.
int eAddNode::meta(eObject* object, eMsg* msg) {
    using F = eAddNode;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // These three have -1 where the others pass a member offset: no field is named for them,
        // and begin reads them from the state by these exact names.
        e->enumStringProp("nodeName", -1, "");
        e->enumStringProp("arName", -1, "");
        e->enumStringProp("sceneNodeName", -1, "");
        e->enumBoolProp("createXformForParticle", propertyOffset(&F::createXformForParticle), false);
        e->enumIntConst("PARTICLE", PARTICLE);
        e->enumIntConst("TRANSFORM", TRANSFORM);
        e->enumIntConst("TRIMESH", TRIMESH);
        e->enumIntConst("SCENE", SCENE);
        e->enumIntProp("type", propertyOffset(&F::type), PARTICLE);
        enumNativeMethod<F>(e, "getTarget", &F::getTarget, ST_NODE, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
