/*
 * Keeps the scene side of a customisation: which meshes are on, how the bones are scaled and how
 * long bakes took. customize hides the customisable meshes through hideCustomisableMeshes and the
 * bake then fills enabledMeshes; setPartMeshesVisible works on that list and records hidden nodes
 * in hiddenMeshes, which the next bake respects. The timing is one static record shared by all
 * controllers, filled during bakes and emptied by dumpProcessingTime.
 */
#include "customisation/customisation_controller.h"

#include "data/global_settings.h"

#include "customisation/customisation_timing.h"
#include "customisation/customization_items.h"
#include "customisation/customization_meshes.h"
#include "engine/material/bitmap.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "lang/registration.h"
#include "platform/log.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eCustomisationController, eRefCounter, eCreate<eCustomisationController>, noMsgHandler);

// Created at the first call, so it can be used at any point of start-up.
CustomisationTiming& customisationTiming() {
    static CustomisationTiming accumulated;
    return accumulated;
}

namespace {

CustomisationTiming& timing() {
    return customisationTiming();
}

// Gives null for a null actor and for a node that is not a group.
eNode* plainMesh(eNode* actorNode, const eString& name) {
    return actorNode && actorNode->isKindOf(&eGroup::typeInfo)
               ? static_cast<eGroup*>(actorNode)->findNode(name)
               : nullptr;
}

} // namespace

eCustomisationController::eCustomisationController() : compressTextures(theGlobalSettings.isWiiOrSim()) {
    // The environment variable is read once per controller; a later change does not reach one that
    // already exists.
    dumpFolder = customisationDumpFolder();
    dumpFinal = dumpFolder.length() > 0;
}

eCustomisationController::~eCustomisationController() = default;

eTransform* eCustomisationController::findOrInsertScaleNode(eNode* root, const char* boneName,
                                                            const char* scaleName) {
    auto* bone =
        static_cast<eTransform*>(findNodeByNameAndType(root, eString(boneName), &eTransform::typeInfo));
    auto* scale =
        static_cast<eTransform*>(findNodeByNameAndType(root, eString(scaleName), &eTransform::typeInfo));
    if (!bone) {
        std::printf("WARNING: '%s' not found.\n", boneName);
        eLogf("WARNING: '%s' not found.\n", boneName);
        return nullptr;
    }
    // The scale node is found by its name, which is how repeated calls avoid stacking a second one
    // above the bone.
    if (scale)
        return scale;
    eGroup* parent = bone->getParent();
    eRef<eTransform> made(new eTransform(eString(scaleName)));
    // Keeps the bone alive while it moves from its old parent to the new node.
    eRef<eTransform> held(bone);
    // The new node goes in at the bone's own index, which keeps the order of the siblings. This
    // has to happen before the bone is attached to it, while the parent still lists the bone.
    if (parent)
        parent->attachChild(made.get(), parent->indexOfChild(bone));
    made->attachChild(bone);
    return made.get();
}

void eCustomisationController::applyBoneScales(eNode* actorNode, int bodyPercent, int headPercent) {
    // An actor that was never scaled gets no extra nodes. Once one has been, 100/100 must go
    // through as well, or the old scale would stay.
    if (!scaledOnce && bodyPercent == 100 && headPercent == 100)
        return;
    scaledOnce = true;
    const struct {
        const char* bone;
        const char* scale;
        int percent;
    } bones[] = {{"xform of E_ctrl_supermover", "#xform of E_ctrl_supermover.scale", bodyPercent},
                 {"E_B_pelvis", "#E_B_pelvis.scale", bodyPercent},
                 {"E_B_head", "#E_B_head.scale", headPercent}};
    for (const auto& b : bones) {
        eTransform* scale = findOrInsertScaleNode(actorNode, b.bone, b.scale);
        if (!scale)
            continue;
        // Reads the transform first so that just the scale changes; 120 percent becomes 1.2.
        eSRP srp = scale->getLocalSRP();
        srp.scale = float(b.percent) * 0.01f;
        scale->setSRP(srp);
        scale->markBoundDirty();
    }
}

void eCustomisationController::accountBake(float seconds) {
    timing().totalTime += seconds;
    ++timing().customizationCount;
}

// The total includes the pre-upload time, so that is taken off and printed apart: 2.0 s with 0.5 s
// of pre-upload shows as 1.500s (+0.500s). The mips, dxt1 and upload times are parts of the total.
void eCustomisationController::dumpProcessingTime() {
    CustomisationTiming& t = timing();
    std::printf(
        "INFO: eCustomisationController.dumpProcessingTime(): %i customizations, %.3fs (w/%.3fs for mips, "
        "w/%.3fs for dxt1, w/%.3fs for upload) (+%.3fs for preUploadTexturesCB).\n",
        t.customizationCount, double(t.totalTime - t.preUploadTime), double(t.mipsTime), double(t.dxt1Time),
        double(t.uploadTime), double(t.preUploadTime));
    t = CustomisationTiming();
}

// Replaces the kept list. It holds plain pointers, so it must be gathered again when the actor's
// nodes are replaced.
void eCustomisationController::refreshCustomisableMeshes(eNode* actorNode) {
    customisableMeshes = eArray<eNode*>();
    collectCustomisableTriMeshes(customisableMeshes, actorNode, meshPrefix);
}

// Uses the kept list if it has nodes, else searches the actor for this call without storing the
// result.
void eCustomisationController::hideCustomisableMeshes(eNode* actorNode) {
    eArray<eNode*> fresh;
    if (customisableMeshes.isEmpty())
        collectCustomisableTriMeshes(fresh, actorNode, meshPrefix);
    for (eNode* node : customisableMeshes.isEmpty() ? fresh : customisableMeshes) {
        node->setEnabled(false);
        node->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    }
}

void eCustomisationController::setPartMeshesVisible(eNode* actorNode, eCustomizationBank* bank,
                                                    const eString& partName, bool visible) {
    for (const eRef<eCustomizationPart>& part : bank->_parts) {
        if (!part->_name.iStartsWith(partName))
            continue;
        for (const eRef<eCustomizationGroup>& group : part->_groups)
            for (const eRef<eCustomizationMesh>& mesh : group->_meshes) {
                eNode* node = plainMesh(actorNode, mesh->_name);
                int hidden = hiddenMeshes.find(node);
                if (visible && hidden >= 0) {
                    // The last node fills the gap and the end is cut off, so the order is not
                    // kept: removing A from A, B, C leaves C, B.
                    hiddenMeshes[hidden] = hiddenMeshes.last();
                    hiddenMeshes.removeAt(hiddenMeshes.count() - 1);
                } else if (!visible && hidden < 0) {
                    hiddenMeshes.push(node);
                }
                // Only nodes the last bake listed are switched, so showing a part does not bring
                // up meshes the selection left out. One match is enough, as a node may be listed
                // more than once.
                for (const eRef<eNode>& enabled : enabledMeshes)
                    if (node && enabled.get() == node) {
                        node->setEnabled(visible);
                        break;
                    }
            }
    }
}

void eCustomisationController::collectMissingMeshes(eNode* actorNode, eCustomizationBank* bank,
                                                    eArray<eRef<eCustomistionMissingMeshInfo>>& out) {
    out = eArray<eRef<eCustomistionMissingMeshInfo>>();
    for (const eRef<eCustomizationPart>& part : bank->_parts)
        for (const eRef<eCustomizationGroup>& group : part->_groups) {
            eCustomistionMissingMeshInfo* info = nullptr;
            for (const eRef<eCustomizationMesh>& mesh : group->_meshes) {
                if (plainMesh(actorNode, mesh->_name))
                    continue;
                // Made at the group's first missing mesh, so complete groups get no entry. The
                // array's reference keeps it alive while more meshes are added through the plain
                // pointer.
                if (!info) {
                    info = new eCustomistionMissingMeshInfo;
                    info->group = group.get();
                    out.push(eRef<eCustomistionMissingMeshInfo>(info));
                }
                info->missing.push(mesh.get());
            }
        }
}
