#include "engine/material/bitmap.h"
#include "engine/material/reachable_bitmaps.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/tests/published_fields.h"

#include <gtest/gtest.h>

namespace {

using TestFields::offsetOf;
using TestFields::publish;

// Counts its uploads instead of reaching a device.
class CountingBitmap : public eBitmap {
public:
    void upload() override { ++uploads; }
    int uploads = 0;
};

// An asset node: a single reference, a list of references and a weak pointer, which the walk
// must not follow (it is not owned).
class AssetNode : public eRefCounter {
    E_CLASS(AssetNode)

    eRef<eRefCounter> single;
    eArray<eRef<eRefCounter>> list;
    eObject* weak = nullptr;
};
eTypeInfo AssetNode::typeInfo{"AssetNode",        0x7E570201,   &eRefCounter::typeInfo,
                              eCreate<AssetNode>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t AssetNode::classId = 0;
eTypeProperty assetNodeTable[4];

// Its own reference comes before the inherited ones in the walk.
class ImageNode : public AssetNode {
    E_CLASS(ImageNode)

    eRef<eRefCounter> image;
};
eTypeInfo ImageNode::typeInfo{"ImageNode",        0x7E570202,   &AssetNode::typeInfo,
                              eCreate<ImageNode>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t ImageNode::classId = 0;
eTypeProperty imageNodeTable[2];

class ReachableBitmaps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        publish(AssetNode::typeInfo, assetNodeTable,
                {{PROPERTY_OBJECT_REF, "_single", offsetOf(&AssetNode::single)},
                 {PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_list", offsetOf(&AssetNode::list)},
                 {PROPERTY_WEAK_PTR, "_weak", offsetOf(&AssetNode::weak)}});
        publish(ImageNode::typeInfo, imageNodeTable,
                {{PROPERTY_OBJECT_REF, "_image", offsetOf(&ImageNode::image)}});
    }
};

TEST_F(ReachableBitmaps, EveryBitmapOfATreeIsUploadedAndASharedOneOncePerPath) {
    eRef<CountingBitmap> alone = new CountingBitmap;
    eRef<CountingBitmap> shared = new CountingBitmap;
    eRef<CountingBitmap> listed = new CountingBitmap;
    eRef<CountingBitmap> unowned = new CountingBitmap;
    eRef<ImageNode> leaf = new ImageNode;
    leaf->image = shared.get();
    eRef<ImageNode> root = new ImageNode;
    root->image = alone.get();
    root->single = leaf.get();
    root->list.push(listed.get());
    root->list.push(nullptr);
    root->list.push(shared.get());
    root->weak = unowned.get();

    uploadReachableBitmaps(root.get());

    EXPECT_EQ(alone->uploads, 1);
    EXPECT_EQ(listed->uploads, 1);
    EXPECT_EQ(shared->uploads, 2);
    EXPECT_EQ(unowned->uploads, 0);

    // A bitmap given itself is uploaded; null is nothing.
    uploadReachableBitmaps(alone.get());
    EXPECT_EQ(alone->uploads, 2);
    uploadReachableBitmaps(nullptr);
}

TEST_F(ReachableBitmaps, ACycleOfReferencesIsWalkedOnceAndTheWalkEnds) {
    eRef<CountingBitmap> first = new CountingBitmap;
    eRef<CountingBitmap> second = new CountingBitmap;
    eRef<ImageNode> a = new ImageNode;
    eRef<ImageNode> b = new ImageNode;
    a->image = first.get();
    b->image = second.get();
    a->single = b.get();
    b->list.push(a.get());
    b->list.push(b.get());
    a->list.push(a.get());

    uploadReachableBitmaps(a.get());
    EXPECT_EQ(first->uploads, 1);
    EXPECT_EQ(second->uploads, 1);

    uploadReachableBitmaps(b.get());
    EXPECT_EQ(first->uploads, 2);
    EXPECT_EQ(second->uploads, 2);

    // The references hold each other: untie them so that both are freed.
    a->single = nullptr;
    a->list.clear();
    b->list.clear();
}

} // namespace
