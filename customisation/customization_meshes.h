// The records of one bake that say which layers land on which mesh of an actor, and the walk that
// finds an actor's customisable meshes. A meshes list lives for one bake; channels point at bank
// items without holding them (the bank outlives the bake) and mesh nodes are not counted. Main
// thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class eCustomizationBitmap;
class eCustomizationGroup;
class eCustomizationHLS;
class eCustomizationMesh;
class eNode;

// One layer on one mesh.
class eCustomizationBitmapWithMapChannel : public eRefCounter {
public:
    eCustomizationBitmap* bitmapItem = nullptr;
    eCustomizationHLS* hls = nullptr;
    int layerOrder = 0;
    // The mesh is switched on by the bake.
    bool showMeshes = false;
};

// One mesh and its layers, ordered by layer order (equal orders in arrival order).
class eCustomizationMeshesListItem : public eRefCounter {
public:
    void insertChannelSorted(eCustomizationBitmapWithMapChannel* channel);
    // The largest layer order of the channels, at least 1.
    int largestLayerOrder() const;

    // Null when the bank names a mesh the actor lacks.
    eNode* node = nullptr;
    eArray<eRef<eCustomizationBitmapWithMapChannel>> channels;
    bool needsBake = false;
    // The bake's entry whose texture this mesh shows; meaningful during a bake only.
    int bakeEntry = -1;
};

class eCustomizationMeshesList : public eRefCounter {
public:
    // The item of node (null included), appended at its first mention, gets a new channel.
    void addMeshChannel(eNode* node, eCustomizationBitmap* bitmapItem, eCustomizationHLS* hls, int layerOrder,
                        bool showMesh);
    // Channels of each item, then the items by their largest layer order; both stable.
    void sortForBake();

    eArray<eRef<eCustomizationMeshesListItem>> items;
};

// The mesh items of one group whose nodes the actor lacks.
class eCustomistionMissingMeshInfo : public eRefCounter {
public:
    eCustomizationGroup* group = nullptr;
    eArray<eCustomizationMesh*> missing;
};

// Names starting, without regard to case, with "+collision", "collision", "+kolizja" or "kolizja".
bool isCollisionMeshName(const eString& name);
// Appends every tri mesh under root (root included, depth first) whose name starts with prefix and
// is no collision name; proxies' subtrees are not entered.
void collectCustomisableTriMeshes(eArray<eNode*>& out, eNode* root, const eString& prefix);
