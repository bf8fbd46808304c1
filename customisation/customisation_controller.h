// eCustomisationController: turns a customisation selection into scene state for one actor: it shows
// the meshes the chosen parts name, composes each mesh's layers into one texture (DXT1 with mips
// when the target asks for it) and puts it into the mesh's material, scales the actor's body and
// head bones and reports the time its bakes took. It keeps the actor's customisable meshes: which
// exist, which a bake switched on, which are hidden by part name. The nodes it lists are the
// actor's (hidden and customisable ones not counted, enabled ones counted). Final textures are
// kept between bakes and reused by size. Owned by one customizator gadget; main thread only; a
// bake holds the temporary arena as "customization".
#pragma once

#include "game/rules/pre_upload_callback.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class eBitmap;
class eCustomistionMissingMeshInfo;
class eCustomizationBitmap;
class eCustomizationMeshesList;
class eCustomizationMeshesListItem;
struct CustomisationLayer;
class eCustomizationBank;
class eNode;
class eTransform;

class eCustomisationController : public eRefCounter {
    E_CLASS(eCustomisationController)

    // Layers composed on one mesh, and meshes in one bake; the surplus is skipped with a warning.
    static constexpr int MAX_LAYERS = 10;
    static constexpr int MAX_MESHES = 100;

    eCustomisationController();
    ~eCustomisationController() override;

    // Shows the meshes of the chosen predefs (values: a predef id per part in bank order, negative
    // for none) and bakes their textures; fast halves the size, final makes the kept textures
    // (else a preview). A bank with more parts than values stops at the first part beyond them,
    // the meshes left hidden.
    void customize(eCustomizationBank* bank, eNode* actorNode, const std::int32_t* values, int valueCount,
                   bool fast, bool final);
    // Composes and uploads the textures of every list item; the layers it built.
    int bakeMeshes(eCustomizationMeshesList& list, bool fast, bool final);
    // The layer's image: the item's own when it still matches its source, else loaded anew, else a
    // checkerboard; null when even that fails.
    eRef<eBitmap> fetchLayerBitmap(eCustomizationBitmap* bitmapItem);
    // The texture becomes layer 0's bitmap of the mesh's material; a material or layer that others
    // share is cloned first. A mesh without material or texture layer is left as it is.
    static void assignMeshTexture(eNode* meshNode, eBitmap* texture);
    void clearTextureCache();
    // At most every 0.01 s (or when forced): a short sleep, the music stream fed, the UI's hold
    // timer and the pads kept alive.
    void yieldIfDue(bool force);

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
    struct CachedTexture {
        eRef<eBitmap> texture;
        bool inUse = false;
    };
    std::vector<CachedTexture> textureCache;
    std::int64_t lastYieldTime = 0;

private:
    struct BakeEntry {
        eRef<eBitmap> firstLayerBitmap;
        eRef<eBitmap> target;
        eRef<eBitmap> work;
        bool isNew = false;
    };
    // Fills layers (room for MAX_LAYERS) from the item's channels; their count.
    int buildLayers(eCustomizationMeshesListItem& item, CustomisationLayer* layers);
    // The first free cached texture of exactly that size, else a new one.
    eRef<eBitmap> claimTarget(int width, int height, bool compressed);
    // The mesh's line of "meshes.txt" and its final image, when the bake dumps.
    void dumpEntry(std::FILE* meshes, eCustomizationMeshesListItem& item,
                   const std::vector<BakeEntry>& entries, int index);
};

// The folder the bakes of QUILL_CUSTOM_DUMP write into (with its trailing separator), inside the
// per-user folder; empty without the variable.
eString customisationDumpFolder();
