/*
 * Builds the per-mesh layer lists of one bake and finds the meshes an actor offers for it.
 * addMeshChannel files each layer under its node's item, and sortForBake then puts the items in
 * baking order. The walk at the end is independent of the lists: it filters nodes by type, prefix
 * and collision name into the caller's array.
 */
#include "customisation/customization_meshes.h"

#include "engine/scene/core/node.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <algorithm>

// Passing equal orders keeps arrival order. Inserting a 2 into 1, 2, 5 stops at index 2; the array
// grows by one empty slot, 5 moves up and the result is 1, 2, 2, 5.
void eCustomizationMeshesListItem::insertChannelSorted(eCustomizationBitmapWithMapChannel* channel) {
    int at = 0;
    while (at < channels.count() && channels[at]->layerOrder <= channel->layerOrder)
        ++at;
    channels.push(eRef<eCustomizationBitmapWithMapChannel>());
    for (int i = channels.count() - 1; i > at; --i)
        channels[i] = channels[i - 1];
    channels[at] = channel;
}

int eCustomizationMeshesListItem::largestLayerOrder() const {
    // Starting at 1 makes a mesh without channels, or with orders of 0 and below, rank like one
    // whose top order is 1.
    int largest = 1;
    for (const eRef<eCustomizationBitmapWithMapChannel>& channel : channels)
        largest = std::max(largest, channel->layerOrder);
    return largest;
}

void eCustomizationMeshesList::addMeshChannel(eNode* node, eCustomizationBitmap* bitmapItem,
                                              eCustomizationHLS* hls, int layerOrder, bool showMesh) {
    eCustomizationMeshesListItem* item = nullptr;
    // A null node is matched like any other, so all layers for absent meshes gather in one item.
    for (const eRef<eCustomizationMeshesListItem>& known : items)
        if (known->node == node) {
            item = known.get();
            break;
        }
    if (!item) {
        item = new eCustomizationMeshesListItem;
        item->node = node;
        items.push(eRef<eCustomizationMeshesListItem>(item));
    }
    eRef<eCustomizationBitmapWithMapChannel> channel(new eCustomizationBitmapWithMapChannel);
    channel->bitmapItem = bitmapItem;
    channel->hls = hls;
    channel->layerOrder = layerOrder;
    channel->showMeshes = showMesh;
    item->insertChannelSorted(channel.get());
}

void eCustomizationMeshesList::sortForBake() {
    for (const eRef<eCustomizationMeshesListItem>& item : items)
        std::stable_sort(item->channels.begin(), item->channels.end(),
                         [](const auto& a, const auto& b) { return a->layerOrder < b->layerOrder; });
    // Items rank by their top layer alone: one with orders 1 and 7 comes after one with only 3.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a->largestLayerOrder() < b->largestLayerOrder();
    });
}

bool isCollisionMeshName(const eString& name) {
    for (const char* word : {"+collision", "collision", "+kolizja", "kolizja"})
        if (name.iStartsWith(word))
            return true;
    return false;
}

namespace {

class CustomisableMeshes final : public eTraverseAction {
public:
    CustomisableMeshes(eArray<eNode*>& out, const eString& prefix) : _out(out), _prefix(prefix) {}

    int visit(eNode* node) override {
        // Returns before the mesh test, so neither the proxy nor anything below it is collected.
        if (node->isKindOf(&eProxy::typeInfo))
            return TRAVERSE_SKIP_CHILDREN;
        // A rejected node does not end the descent; its children are still tested.
        if (node->isKindOf(&eTriMesh::typeInfo) && node->getName().startsWith(_prefix) &&
            !isCollisionMeshName(node->getName()))
            _out.push(node);
        return TRAVERSE_CONTINUE;
    }

private:
    eArray<eNode*>& _out;
    // Held by reference, so the prefix must outlive the walk.
    const eString& _prefix;
};

} // namespace

void collectCustomisableTriMeshes(eArray<eNode*>& out, eNode* root, const eString& prefix) {
    if (!root)
        return;
    CustomisableMeshes collect(out, prefix);
    root->traverse(collect);
}
