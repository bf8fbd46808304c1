// eCustomisationController: turns a customisation selection into scene state for one actor. So far
// it scales the actor's body and head bones, reports the time its bakes took, and keeps the actor's
// customisable meshes: which exist, which a bake switched on, which are hidden by part name. The
// nodes it lists are the actor's (hidden and customisable ones not counted, enabled ones counted).
// Owned by one customizator gadget; main thread only.
#pragma once

#include "game/rules/pre_upload_callback.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class eCustomistionMissingMeshInfo;
class eCustomizationBank;
class eNode;
class eTransform;

class eCustomisationController : public eRefCounter {
    E_CLASS(eCustomisationController)

    eCustomisationController();
    ~eCustomisationController() override;

    // Bones "xform of E_ctrl_supermover" and "E_B_pelvis" take bodyPercent, "E_B_head" headPercent,
    // through scale transforms put above them at the first change from 100/100.
    void applyBoneScales(eNode* actorNode, int bodyPercent, int headPercent);
    // The transform scaleName above boneName under root, made the first time; null (with a warning)
    // without the bone.
    static eTransform* findOrInsertScaleNode(eNode* root, const char* boneName, const char* scaleName);

    // Prints the bakes' count and times, then starts them again.
    static void dumpProcessingTime();
    // A bake's accounting (the bake itself adds its parts).
    static void accountBake(float seconds);

    void refreshCustomisableMeshes(eNode* actorNode);
    // Every customisable mesh off, now and after a restart.
    void hideCustomisableMeshes(eNode* actorNode);
    // The meshes of every part whose name starts (without regard to case) with partName, shown or
    // hidden; a hidden mesh stays off through later bakes until shown again.
    void setPartMeshesVisible(eNode* actorNode, eCustomizationBank* bank, const eString& partName,
                              bool visible);
    // One entry per group with meshes the actor lacks, in bank order.
    void collectMissingMeshes(eNode* actorNode, eCustomizationBank* bank,
                              eArray<eRef<eCustomistionMissingMeshInfo>>& out);

    void setPreUploadTexturesCallback(IPreUploadTexturesCallback* callback) { preUploadCallback = callback; }

    eString meshPrefix;
    bool scaledOnce = false;
    eString assetName;
    bool compressTextures = false;
    bool dumpLayers = false;
    bool dumpFinal = false;
    eString dumpFolder;
    eArray<eNode*> customisableMeshes;
    eArray<eNode*> hiddenMeshes;
    IPreUploadTexturesCallback* preUploadCallback = nullptr;
    eArray<eRef<eNode>> enabledMeshes;
};
