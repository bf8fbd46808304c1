/*
 * Moves static meshes out of plain groups into world-space groups, moves them back, and places the
 * controllers for them. Each operation on a tree is a traverse action whose return value steers
 * the walk: go on, skip the children, or detach the visited node. The live count of world-space
 * groups links the steps: building is refused while it is above zero, and inserting controllers
 * while it is zero.
 */
#include "engine/scene/loading/ws_group_build.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/node_utils.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/ws_group.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Opaque within 1/256, about 0.0039: an alpha of 0.997 passes, 0.995 does not.
constexpr float MESH_ALPHA_TOLERANCE = 1.0f / 256.0f;

bool isExactly(const eNode* node, const eTypeInfo& type) {
    return node->getTypeInfo() == &type;
}

// An environment with its own fog or point lights changes how its subtree looks: its meshes stay.
bool hasLocalLighting(const eEnvironment* environment) {
    if (environment->hasFlags(eEnvironment::FOG_ON))
        return true;
    for (int i = 0; i < environment->lightCount(); ++i)
        if (environment->light(i)->isKindOf(&eOmniLight::typeInfo))
            return true;
    return false;
}

// Type and null tests come before the cast and the reads that rely on them. A mesh with a
// visibility controller, an '@' in its name, a physics modifier or no material state stays where
// it is.
bool isGroupable(const eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return false;
    const auto* mesh = static_cast<const eTriMesh*>(node);
    if (std::fabs(mesh->getAlpha() - 1.0f) > MESH_ALPHA_TOLERANCE || mesh->getVisCtrl())
        return false;
    if (std::strchr(mesh->getName().c_str(), '@'))
        return false;
    if (mesh->getModifier() && mesh->getModifier()->isKindOf(&ePhyTriMesh::typeInfo))
        return false;
    const eMaterial* material = mesh->getMaterial();
    return material && material->materialState && !material->materialState->a3d;
}

class eCreateWSGroups : public eTraverseAction {
public:
    // The totals appear when the action goes out of scope at the end of createWSGroups.
    ~eCreateWSGroups() {
        std::printf("createWSGroups: _numWSGroups: %d, _numMeshesReattched: %d\n", _numWSGroups,
                    _numMeshesReattched);
        std::fflush(stdout);
    }

    int visit(eNode* n) override {
        if (!n->isKindOf(&eGroup::typeInfo) || n->isKindOf(&eScene::typeInfo))
            return TRAVERSE_CONTINUE;
        // The type must match exactly: a class derived from eGroup ends the walk here, so nothing
        // below it is regrouped.
        if (n->getVisCtrl() || n->getAlpha() != 1.0f ||
            !(isExactly(n, eGroup::typeInfo) || isExactly(n, eEnvironment::typeInfo)))
            return TRAVERSE_SKIP_CHILDREN;
        // An environment at the root of the walk counts as one directly under the scene.
        if (isExactly(n, eEnvironment::typeInfo) && n->getParent() &&
            !n->getParent()->isKindOf(&eScene::typeInfo) && hasLocalLighting(static_cast<eEnvironment*>(n)))
            return TRAVERSE_SKIP_CHILDREN;
        auto* group = static_cast<eGroup*>(n);
        eRef<eWSGroup> made;
        // The index advances only past a child that stays, since a detach moves the next one into
        // its slot. With mesh A, light B and mesh C: A leaves at 0, B stays at 0, C leaves at 1,
        // and the group ends as B, #ws(A, C). The reference keeps a child alive between detach and
        // attach.
        for (int i = 0; i < group->childCount();) {
            eRef<eNode> child = group->child(i);
            if (!isGroupable(child)) {
                ++i;
                continue;
            }
            if (!made) {
                made = new eWSGroup();
                made->setName(eString("#ws"));
            }
            child->detach();
            made->attachChild(child, -1);
            ++_numMeshesReattched;
        }
        if (made) {
            // Appended after the loop, which reads childCount() afresh at each step and would
            // otherwise reach the new group too.
            group->attachChild(made, -1);
            ++_numWSGroups;
        }
        return TRAVERSE_CONTINUE;
    }

private:
    int _numWSGroups = 0;
    int _numMeshesReattched = 0;
};

class eRemoveWSGroups : public eTraverseAction {
public:
    int visit(eNode* n) override {
        if (!n->isKindOf(&eWSGroup::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* group = static_cast<eWSGroup*>(n);
        eRef<eGroup> plain(new eGroup());
        plain->setName(eString("#removed ws"));
        while (group->childCount() > 0) {
            eRef<eNode> child = group->child(0);
            child->detach();
            plain->attachChild(child, -1);
        }
        if (group->getParent())
            insertAfter(plain, group);
        // The replacement stands right after the emptied group, so detaching that one leaves the
        // replacement at the old position.
        return TRAVERSE_DETACH;
    }
};

class SetupColorClipBugFix : public eTraverseAction {
public:
    int visit(eNode* n) override {
        if (n->isKindOf(&eWSGroup::typeInfo)) {
            auto* group = static_cast<eWSGroup*>(n);
            for (int i = 0; i < group->childCount(); ++i) {
                eNode* child = group->child(i);
                if (!child->isKindOf(&eTriMesh::typeInfo))
                    continue;
                if (eGeoSet* set = static_cast<eTriMesh*>(child)->getGeoSet())
                    set->flags |= eGeoSet::AMBIENT_BAKED;
            }
            return TRAVERSE_CONTINUE;
        }
        // createWSGroups makes no groups below transforms, so their subtrees need no search. The
        // scene is exempt, or the walk could end at its root.
        if (n->isKindOf(&eTransform::typeInfo) && !n->isKindOf(&eScene::typeInfo))
            return TRAVERSE_SKIP_CHILDREN;
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void createWSGroups(eNode* root) {
    if (eWSGroup::liveCount() > 0)
        return;
    std::printf("INFO: building eWSGroup(s)...\n");
    std::fflush(stdout);
    eCreateWSGroups action;
    root->traverse(action);
}

void removeWSGroups(eNode* root) {
    eRemoveWSGroups action;
    root->traverse(action);
}

void setupColorClipBugFix(eNode* root) {
    SetupColorClipBugFix action;
    root->traverse(action);
}

void insertWSGroupCtrls() {
    eScene* scene = eScene::current();
    if (eWSGroup::liveCount() == 0 || !scene)
        return;
    eGroup* target = scene;
    if (eNode* env = findNodeByNameAndType(scene, eString("global_env"), &eEnvironment::typeInfo))
        target = static_cast<eGroup*>(env);
    eRef<eWSGroupCtrl> first(new eWSGroupCtrl(1));
    eRef<eWSGroupCtrl> second(new eWSGroupCtrl(2));
    // -1 appends when there is no shadow manager. The index is used before anything goes to the
    // front: A, $ShadowManager becomes A, first, $ShadowManager and then second, A, first,
    // $ShadowManager. Attaching second earlier would make the index one too small.
    int shadowIndex = -1;
    if (eNode* shadows = target->findChild(eString("$ShadowManager")))
        shadowIndex = target->indexOfChild(shadows);
    target->attachChild(first, shadowIndex);
    target->attachChild(second, 0);
}
