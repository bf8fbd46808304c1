// The bake of eCustomisationController: from a selection to shown meshes and uploaded textures.
#include "customisation/customisation_controller.h"
#include "customisation/customisation_timing.h"
#include "customisation/customization_bitmap.h"
#include "customisation/customization_items.h"
#include "customisation/customization_meshes.h"
#include "customisation/layer_baking.h"
#include "engine/app/pad_frame.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/window/timer.h"
#include "io/folders.h"
#include "io/path.h"
#include "lang/cloner.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "sound/music_driver.h"
#include "ui/ui_drawer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

// The whole of bakeMeshes runs between a lock and an unlock of the temporary arena under this
// name.
const char ARENA_OWNER[] = "customization";
constexpr float YIELD_PERIOD = 0.01f;
constexpr float HOLD_TIME_PER_YIELD = 0.3f;
constexpr int CHECKER_SIDE = 64;
constexpr int CHECKER_CELL = 8;

eNode* findMesh(eNode* actorNode, const eString& name) {
    return actorNode && actorNode->isKindOf(&eGroup::typeInfo)
               ? static_cast<eGroup*>(actorNode)->findNode(name)
               : nullptr;
}

// Every level of the chain must be whole 4 x 4 blocks, or the levels' DXT1 sizes would not follow
// from their sides.
bool fitsDxt1(int width, int height) {
    // Level 0 is the full image, so the loop includes the last level: 8 x 8 with one level below
    // it checks 8 and 4 and passes, 12 x 12 checks 12 and 6 and fails.
    int levels = layer_baking::mipLevelCount(width, height);
    for (int level = 0; level <= levels; ++level, width /= 2, height /= 2)
        if (width % 4 != 0 || height % 4 != 0)
            return false;
    return true;
}

// DXT1 takes half a byte per pixel. Level 0 is not counted: 16 x 16 with two levels gives 8 * 8 /
// 2 + 4 * 4 / 2 = 40 bytes.
int dxt1ChainBytes(int width, int height, int levels) {
    int bytes = 0;
    for (int level = 1; level <= levels; ++level)
        bytes += (width >> level) * (height >> level) / 2;
    return bytes;
}

// A level load bakes several characters: the list of a run holds every bake's meshes, so the
// run's first bake into a folder starts the file and the later ones add to it.
std::FILE* openMeshesList(const eString& folder) {
    // The set lives as long as the program, and insert reports true just for a folder it has not
    // seen, which picks "w" the first time and "a" afterwards.
    static std::set<std::string> started;
    bool first = started.insert(folder.c_str()).second;
    return std::fopen((folder + "meshes.txt").c_str(), first ? "w" : "a");
}

// side & (side - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64.
bool isPowerOfTwo(int side) {
    return side > 0 && (side & (side - 1)) == 0;
}

} // namespace

eString customisationDumpFolder() {
    const char* folder = std::getenv("QUILL_CUSTOM_DUMP");
    if (!folder || !*folder)
        return eString();
    std::filesystem::path path = std::filesystem::path(userFolderPath()) / folder;
    std::error_code ignored;
    // A folder that cannot be created raises no error here; openMeshesList then gets null from
    // fopen and the bake runs on without the list.
    std::filesystem::create_directories(path, ignored);
    return eString((path.string() + "/").c_str());
}

// Works in two passes: the selection is first gathered into a list of meshes with their layer
// channels, then bakeMeshes handles the whole list at once, so that meshes with the same first
// layer can share a texture.
void eCustomisationController::customize(eCustomizationBank* bank, eNode* actorNode,
                                         const std::int32_t* values, int valueCount, bool fast, bool final) {
    std::int64_t start = getTimeStamp();
    eRef<eCustomizationMeshesList> list(new eCustomizationMeshesList);
    // Starts from all customisable meshes off; buildLayers later switches on those the selection
    // names, so meshes of the previous choice do not linger.
    hideCustomisableMeshes(actorNode);
    for (int i = 0; i < bank->_parts.count(); ++i) {
        if (i >= valueCount)
            return;
        if (values[i] < 0)
            continue;
        eCustomizationPart* part = bank->_parts[i].get();
        // The id is looked for group by group, and the first group with a matching predef supplies
        // the meshes for this part; the break below leaves later groups unread.
        for (const eRef<eCustomizationGroup>& group : part->_groups) {
            eCustomizationPredef* chosen = nullptr;
            for (const eRef<eCustomizationPredef>& predef : group->_predefs)
                if (predef->_id == values[i]) {
                    chosen = predef.get();
                    break;
                }
            if (!chosen)
                continue;
            // The chosen predef gives the bitmap and colour change, the group gives the meshes and
            // the layer order. A mesh named by several parts can so collect several layers.
            for (const eRef<eCustomizationMesh>& mesh : group->_meshes)
                list->addMeshChannel(findMesh(actorNode, meshPrefix + mesh->_name), chosen->_bitmap.get(),
                                     chosen->_hls.get(), group->_layerOrder, part->_showMeshes);
            break;
        }
    }
    // Without this mark buildLayers would still show the meshes but compose nothing for them.
    for (const eRef<eCustomizationMeshesListItem>& item : list->items)
        item->needsBake = true;
    bakeMeshes(*list, fast, final);
    // The time runs from before the hiding, so it includes the pauses of yieldIfDue and the
    // pre-upload callback; dumpProcessingTime subtracts the latter.
    accountBake(getSecondsSince(start));
}

eRef<eBitmap> eCustomisationController::fetchLayerBitmap(eCustomizationBitmap* bitmapItem) {
    eString path = normalizePath(assetName + "\\_customization\\" + bitmapItem->_name, PATH_LOWER);
    eBitmap* cached = bitmapItem->_image.get();
    // The kept image is reused only if its name still matches the item's path, without regard to
    // case, and a secondary image is present exactly when the item asks for one.
    bool current = cached && normalizePath(cached->getName(), PATH_LOWER) == path &&
                   bitmapItem->_hasSecondary == bool(bitmapItem->_secondaryImage);
    if (!current)
        bitmapItem->load(assetName, compressTextures, true);
    if (!bitmapItem->_image) {
        bitmapItem->_image = new eCheckerboard(CHECKER_SIDE, CHECKER_SIDE, CHECKER_CELL, CHECKER_CELL,
                                               eBitmap::PAL8_RGBA8, 0xFFFFFFFFu, 0xFF000000u);
        bitmapItem->_width = bitmapItem->_height = CHECKER_SIDE;
        bitmapItem->_x = bitmapItem->_y = 0;
    }
    return bitmapItem->_image;
}

// Does two jobs for one mesh: it shows the node if a channel asks for that, and it fills the
// layers. The first job is done even when the item needs no bake or the channel has no bitmap.
int eCustomisationController::buildLayers(eCustomizationMeshesListItem& item, CustomisationLayer* layers) {
    int n = 0;
    bool warned = false;
    for (const eRef<eCustomizationBitmapWithMapChannel>& channel : item.channels) {
        if (channel->showMeshes && item.node) {
            // A mesh hidden by part name is listed as well but not switched on;
            // setPartMeshesVisible relies on the list to know that it may show it later. A mesh
            // with several showing channels is listed several times.
            enabledMeshes.push(eRef<eNode>(item.node));
            if (hiddenMeshes.find(item.node) < 0) {
                item.node->setEnabled(true);
                item.node->saveInitialState();
            }
        }
        if (!item.needsBake || !channel->bitmapItem)
            continue;
        // Goes on instead of leaving the loop, since a later channel may still be the one that
        // shows the mesh.
        if (n == MAX_LAYERS) {
            if (!warned)
                eWarningf("Customisation: mesh '%s' has more than %d layers; the rest are left out.\n",
                          item.node ? item.node->getName().c_str() : "", MAX_LAYERS);
            warned = true;
            continue;
        }
        eRef<eBitmap> bitmap = fetchLayerBitmap(channel->bitmapItem);
        // Only a palettised image can be composed; anything else counts as missing.
        if (!bitmap || !bitmap->getPalette() || !bitmap->getPixels()) {
            eLogf(" WARNING!! Bitmap %s not found ! \n", channel->bitmapItem->_name.c_str());
            continue;
        }
        // The slot is taken after the checks, so a missing bitmap leaves no gap. The caller reuses
        // the array from mesh to mesh, hence the reset. The pixel pointer stays good because the
        // bitmap item holds the image.
        CustomisationLayer& layer = layers[n++];
        layer = CustomisationLayer();
        layer.bitmapItem = channel->bitmapItem;
        layer.bitmap = bitmap.get();
        layer.pixels = bitmap->getPixels();
        layer_baking::setFactors(layer, channel->hls);
    }
    return n;
}

eRef<eBitmap> eCustomisationController::claimTarget(int width, int height, bool compressed) {
    std::int32_t format = compressed ? eBitmap::DXT1 : eBitmap::RGBA8;
    // Size and format must both match, and inUse keeps two entries of one bake from getting the
    // same texture. bakeMeshes clears the flags at its start, which frees the textures of the bake
    // before.
    for (CachedTexture& cached : textureCache)
        if (!cached.inUse && cached.texture->getWidth() == width && cached.texture->getHeight() == height &&
            cached.texture->getFormat() == format) {
            cached.inUse = true;
            return cached.texture;
        }
    eRef<eBitmap> made(new eBitmap(width, height, format));
    if (compressed) {
        int levels = layer_baking::mipLevelCount(width, height);
        // Half a byte per pixel for level 0, then the lower levels: their size in RGBA8 divided by
        // 8 is their size in DXT1. For 64 x 64, level 0 takes 2048 bytes.
        int bytes = width * height / 2 + layer_baking::mipChainBytes(width, height, levels) / 8 + 32;
        made->setPixels(new std::uint8_t[std::size_t(bytes)]());
        made->setMipLevels(levels, dxt1ChainBytes(width, height, levels));
    }
    // The cache grows whenever no free texture fits and shrinks only through clearTextureCache.
    textureCache.push_back({made, true});
    return made;
}

void eCustomisationController::clearTextureCache() {
    textureCache.clear();
}

void eCustomisationController::assignMeshTexture(eNode* meshNode, eBitmap* texture) {
    if (!meshNode || !meshNode->isKindOf(&eGeometry::typeInfo))
        return;
    auto* geometry = static_cast<eGeometry*>(meshNode);
    eMaterial* material = geometry->getMaterial();
    if (!material || material->layers.isEmpty() || !material->layers[0])
        return;
    // The geometry's own reference counts as one, so more than one means others use the material
    // too, and a change in place would alter their look.
    if (material->refCount() > 1) {
        eCloner cloner;
        eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
        geometry->setMaterial(copy.get());
        // A locked material stays; it is not ours to change.
        if (geometry->getMaterial() != copy.get())
            return;
        material = copy.get();
    }
    // A reference to the material's slot, so that assigning the copy replaces the layer in the
    // material. The layer needs its own check: a material with a single owner can still hold a
    // shared layer.
    eRef<eTexture>& layer = material->layers[0];
    if (layer->refCount() > 1) {
        eCloner cloner;
        eRef<eTexture> copy(static_cast<eTexture*>(cloner.clone(layer.get())));
        layer = copy;
    }
    layer->bitmap = texture;
}

void eCustomisationController::yieldIfDue(bool force) {
    if (force || getSecondsSince(lastYieldTime) > YIELD_PERIOD) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        theMusicDriver().update();
        theUIDrawer.addHoldTime(HOLD_TIME_PER_YIELD);
        updatePads();
    }
    lastYieldTime = getTimeStamp();
}

void eCustomisationController::dumpEntry(std::FILE* meshes, eCustomizationMeshesListItem& item,
                                         const std::vector<BakeEntry>& entries, int index) {
    // bakeEntry is the index of the entry that owns the texture, which for a shared texture is an
    // earlier mesh's; a negative one means this mesh was not baked.
    if (item.bakeEntry < 0 || !entries[std::size_t(item.bakeEntry)].firstLayerBitmap)
        return;
    eString layerName =
        normalizePath(entries[std::size_t(item.bakeEntry)].firstLayerBitmap->getName(), PATH_KEEP);
    const char* slash = std::strrchr(layerName.c_str(), '\\');
    // The file is named after the first layer: one ending in "\hat.png" gives "final_hat.tga".
    eString name = eString("final_") + replaceExtension(slash ? slash + 1 : layerName.c_str(), "tga");
    if (meshes && item.node && item.node->isEnabled())
        std::fprintf(meshes, "%s=%s\n", item.node->getName().c_str(), name.c_str());
    const BakeEntry& entry = entries[std::size_t(index)];
    // Several meshes may name the same file in the list, but the image is written once, by the
    // entry that owns it.
    if (entry.isNew)
        tgaSave((dumpFolder + name).c_str(), *entry.work);
}

// Runs in two loops: the first shows the meshes and composes their layers, the second compresses
// and uploads. They must stay apart, because a later mesh may still draw its layers into the
// texture of an earlier one. The arena is held throughout, so an early return has to unlock it.
int eCustomisationController::bakeMeshes(eCustomizationMeshesList& list, bool fast, bool final) {
    tempArea_lock(ARENA_OWNER);
    yieldIfDue(true);
    for (CachedTexture& cached : textureCache)
        cached.inUse = false;
    enabledMeshes = eArray<eRef<eNode>>();
    // Sorted before the count is cut, so the order decides which meshes fall beyond the limit.
    list.sortForBake();
    int itemCount = list.items.count();
    if (itemCount > MAX_MESHES) {
        eWarningf("Customisation: a bake of %d meshes; the %d beyond %d are left out.\n", itemCount,
                  itemCount - MAX_MESHES, MAX_MESHES);
        itemCount = MAX_MESHES;
    }
    // One entry per item under the same index, also for items that are skipped; those keep isNew
    // false and a null target.
    std::vector<BakeEntry> entries(static_cast<std::size_t>(itemCount));
    CustomisationLayer layers[MAX_LAYERS];
    int built = 0;
    for (int i = 0; i < itemCount; ++i) {
        eCustomizationMeshesListItem& item = *list.items[i];
        item.bakeEntry = -1;
        if (!item.node || item.channels.isEmpty())
            continue;
        // Called before the needsBake test because it also switches the mesh on.
        int n = buildLayers(item, layers);
        built += n;
        if (!item.needsBake || n == 0)
            continue;
        BakeEntry& entry = entries[std::size_t(i)];
        entry.firstLayerBitmap = layers[0].bitmap;
        // The first layer's image is the key for sharing. The search starts at 0 and so finds the
        // owner first: if items 0, 2 and 5 have the same first layer, both 2 and 5 get bakeEntry
        // 0.
        for (int j = 0; j < i; ++j)
            if (entries[std::size_t(j)].firstLayerBitmap.get() == layers[0].bitmap) {
                entry.target = entries[std::size_t(j)].target;
                entry.work = entries[std::size_t(j)].work;
                item.bakeEntry = j;
                break;
            }
        bool shared = item.bakeEntry >= 0;
        if (!shared) {
            // The item's size is that of the layer before cropping, so the texture covers the
            // whole layer and not just the cut.
            int width = layers[0].bitmapItem->_width, height = layers[0].bitmapItem->_height;
            if (fast)
                width /= 2, height /= 2;
            bool uploadable = width > 0 && height > 0 &&
                              (!eBitmap::checkPowerOfTwo() || (isPowerOfTwo(width) && isPowerOfTwo(height)));
            if (!uploadable) {
                eWarningf("Customisation: layer '%s' is %d x %d, not a texture size; mesh '%s' keeps its "
                          "texture.\n",
                          layers[0].bitmapItem->_name.c_str(), width, height, item.node->getName().c_str());
                // Clears the key, or a later mesh with the same first layer would share this entry
                // and its null target.
                entry.firstLayerBitmap = nullptr;
                continue;
            }
            // A preview gets a new bitmap outside the cache and is composed in place.
            if (!final) {
                entry.target = new eBitmap(width, height, eBitmap::RGBA8);
                entry.work = entry.target;
            } else if (compressTextures && fitsDxt1(width, height)) {
                // Composing needs plain RGBA8 pixels, so the DXT1 target gets a separate work
                // image, with room behind level 0 for the mip levels that are built before
                // compression.
                entry.target = claimTarget(width, height, true);
                int levels = layer_baking::mipLevelCount(width, height);
                std::size_t bytes = std::size_t(width) * height * 4 +
                                    std::size_t(layer_baking::mipChainBytes(width, height, levels));
                entry.work = new eBitmap(width, height, new std::uint8_t[bytes](), eBitmap::RGBA8);
            } else {
                entry.target = claimTarget(width, height, false);
                entry.work = entry.target;
                entry.target->releaseTexture();
            }
            // A target from the cache still holds the pixels of an earlier bake.
            std::memset(entry.work->getPixels(), 0, std::size_t(width) * height * 4);
            entry.target->setName(eString("Customization"));
            entry.target->setMipsPending(true);
            item.bakeEntry = i;
        }
        // With a shared texture the first layer is already in it, so composing starts at layer 1
        // and adds this mesh's other layers on top.
        entry.isNew = !shared;
        if (fast)
            layer_baking::compositeLayersHalf(*entry.work, layers, n, shared ? 1 : 0);
        else
            layer_baking::compositeLayers(*entry.work, layers, n, shared ? 1 : 0);
        assignMeshTexture(item.node, entry.target.get());
        yieldIfDue(false);
    }

    CustomisationTiming& timing = customisationTiming();
    // Called once per final bake, before the first upload, and timed apart from the rest.
    if (preUploadCallback && final) {
        std::int64_t start = getTimeStamp();
        preUploadCallback->preUploadTextures();
        timing.preUploadTime += getSecondsSince(start);
    }
    std::FILE* meshes = dumpFinal ? openMeshesList(dumpFolder) : nullptr;
    for (int i = 0; i < itemCount; ++i) {
        if (dumpFinal)
            dumpEntry(meshes, *list.items[i], entries, i);
        BakeEntry& entry = entries[std::size_t(i)];
        // Passes over skipped items, which have no target, and sharing ones, whose texture is
        // uploaded through its owner.
        if (!entry.isNew)
            continue;
        if (final && entry.target->getFormat() == eBitmap::DXT1) {
            std::int64_t start = getTimeStamp();
            // Fills the levels behind level 0 in the work image; compressMipChain then reads the
            // same buffer, so this must come first.
            layer_baking::buildMipChain(entry.work->getPixels(), entry.work->getWidth(),
                                        entry.work->getHeight(), entry.target->getMipCount());
            timing.mipsTime += getSecondsSince(start);
            start = getTimeStamp();
            layer_baking::compressMipChain(*entry.target, entry.work->getPixels());
            timing.dxt1Time += getSecondsSince(start);
        }
        std::int64_t start = getTimeStamp();
        entry.target->upload();
        timing.uploadTime += getSecondsSince(start);
        yieldIfDue(false);
    }
    if (meshes)
        std::fclose(meshes);
    tempArea_unlock(ARENA_OWNER);
    // The indices point into entries, which ends with this call. The loop covers the full list,
    // including items beyond the limit.
    for (const eRef<eCustomizationMeshesListItem>& item : list.items)
        item->bakeEntry = -1;
    return built;
}
