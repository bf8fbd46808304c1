// Texture coordinates brought into the range the PS2 target addresses: texture-transform scales
// baked into the coordinates, then strips whose texture spans too many texels split in two and
// wrapping runs of linear sets shifted towards the origin.
#include "engine/anim/ctrl.h"
#include "engine/material/material.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A run spanning this many texels or more does not pass.
constexpr float MAX_TEXEL_SPAN = 1792.0f;
// Strips this short are never split.
constexpr int MIN_SPLIT_LENGTH = 7;

// The meshes whose sets have one coordinate array per material layer.
eTriMesh* layeredMesh(eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return nullptr;
    auto* mesh = static_cast<eTriMesh*>(node);
    eMaterial* material = mesh->getMaterial();
    eGeoSet* set = mesh->getGeoSet();
    // Layer i reads coordinate array i in both passes, which needs equal counts; a set with 1
    // array under 2 layers is left alone.
    if (!material || !set || set->numTexCoordArrays != material->layers.count())
        return nullptr;
    return mesh;
}

// Bakes the U and V scales of texture transforms into the coordinates, then drops the scale
// controllers. Several layers can use one transform, whose scales are gone after the first, so
// _records remembers them; _shared lists transforms that kept theirs. Both lists last for one
// traversal.
class UnscaleTexCoords final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        eTriMesh* mesh = layeredMesh(node);
        if (!mesh)
            return TRAVERSE_CONTINUE;
        eMaterial* material = mesh->getMaterial();
        eGeoSet* set = mesh->getGeoSet();
        for (int i = 0; i < material->layers.count() && i < eGeoSet::MAX_TEXCOORD_ARRAYS; ++i) {
            eTexture* layer = material->layers[i];
            if (!layer || !set->texCoords[i] || !layer->transform)
                continue;
            unscaleLayer(*mesh, *set, i, layer->transform);
        }
        return TRAVERSE_CONTINUE;
    }

private:
    struct Record {
        eTexTransform* transform;
        float scaleU;
        float scaleV;
    };

    // The controller's value at frame 0; false for an animated one.
    static bool staticScale(eTexTransform* transform, eTexTransform::Channel channel, float& scale) {
        eRefCounter* controller = transform->getController(channel);
        scale = 1.0f;
        if (!controller)
            return true;
        if (controller->isKindOf(&eCtrlBase::typeInfo) && static_cast<eCtrlBase*>(controller)->isAnimated())
            return false;
        scale = channel == eTexTransform::SCALE_U ? transform->getScaleU(0.0f) : transform->getScaleV(0.0f);
        return true;
    }

    void unscaleLayer(eTriMesh& mesh, eGeoSet& set, int layer, eTexTransform* transform) {
        for (const Record& record : _records)
            if (record.transform == transform) {
                unscale(mesh, set, layer, record);
                return;
            }
        float scaleU = 1.0f;
        float scaleV = 1.0f;
        // One animated channel leaves both scales in the transform, even when the other is static.
        if (!staticScale(transform, eTexTransform::SCALE_U, scaleU) ||
            !staticScale(transform, eTexTransform::SCALE_V, scaleV))
            return;
        if (scaleU == 1.0f && scaleV == 1.0f)
            return;
        // Coordinates with another owner are not baked here; the transform keeps its scale and is
        // noted in _shared.
        if (set.refCount() == 1 && set.texCoords[layer]->refCount() == 1) {
            _records.push_back({transform, scaleU, scaleV});
            unscale(mesh, set, layer, _records.back());
        } else {
            _shared.push_back(transform);
        }
    }

    void unscale(eTriMesh& mesh, eGeoSet& set, int layer, const Record& record) {
        // A transform in _shared still scales a layer whose coordinates were not baked, and
        // clearing its controllers would take that scale away.
        if (std::find(_shared.begin(), _shared.end(), record.transform) != _shared.end())
            eErrorf("unscaleTexCoords: %s - not implemented.", mesh.getFullName().c_str());
        record.transform->setController(eTexTransform::SCALE_U, nullptr);
        record.transform->setController(eTexTransform::SCALE_V, nullptr);
        eGeoArray<ePoint2>* coords = writableArray(set.texCoords[layer]);
        for (int k = 0; k < coords->count; ++k) {
            // Scales about the centre 0.5: with a scale of 2, u = 1 becomes 1.5, u = 0 becomes
            // -0.5 and 0.5 stays.
            coords->data[k].x = (coords->data[k].x - 0.5f) * record.scaleU + 0.5f;
            coords->data[k].y = (coords->data[k].y - 0.5f) * record.scaleV + 0.5f;
        }
    }

    std::vector<Record> _records;
    std::vector<eTexTransform*> _shared;
};

// One layer of one set: the runs it is made of, normalised and (for strips) split.
class LayerNormalizer {
public:
    LayerNormalizer(eGeoSet& set, eTexture& layer, int index, bool hasModifier)
        : _set(set), _layer(layer), _index(index), _hasModifier(hasModifier) {}

    // Whether a strip was split.
    bool run() {
        const int kind = _set.getPrimitiveKind();
        if (kind == eGeoSet::TRIANGLE_LIST) {
            for (int s = 0; s + 3 <= _set.numVertices; s += 3)
                normalizeRun(s, 3);
            return false;
        }
        if (kind != eGeoSet::TRIANGLE_STRIPS && kind != eGeoSet::INDEXED_TRIANGLE_STRIPS)
            return false;
        bool split = false;
        int start = 0;
        // The header has no step: after a split the same j is tested again, now as the shorter
        // first part. A strip of 12 that fails becomes 6 and 8; 6 is too short to split, and 8, if
        // it fails, becomes 4 and 6. normalizeRun() stands first in the test so that meshes with a
        // modifier are shifted too, though never split.
        for (int j = 0; j < _set.strips->count;) {
            const int length = _set.strips->data[j];
            if (normalizeRun(start, length) || _hasModifier || !splitStrip(j, start, length)) {
                start += length;
                ++j;
                continue;
            }
            split = true;
        }
        return split;
    }

private:
    int vertexAt(int position) const { return _set.indices ? _set.indices->data[position] : position; }

    // Whether the run passes the texel test.
    bool normalizeRun(int start, int count) {
        eGeoArray<ePoint2>* coords = _set.texCoords[_index];
        const int sequence = _set.indices ? _set.indices->count : _set.numVertices;
        // A run that cannot be measured counts as passing, so it is neither shifted nor split. The
        // same goes for an index past the coordinates, found before anything is written.
        if (!coords || count <= 0 || start < 0 || start + count > sequence)
            return true;
        float minU = INFINITY, maxU = -INFINITY, minV = INFINITY, maxV = -INFINITY;
        for (int k = start; k < start + count; ++k) {
            const int vertex = vertexAt(k);
            if (vertex >= coords->count)
                return true;
            minU = std::min(minU, coords->data[vertex].x);
            maxU = std::max(maxU, coords->data[vertex].x);
            minV = std::min(minV, coords->data[vertex].y);
            maxV = std::max(maxV, coords->data[vertex].y);
        }
        // Whole steps leave a wrapping texture looking the same: u from 3.25 to 4.5 becomes 0.25
        // to 1.5, and a minimum of -0.25 gives -1 and so 0.75. On a clamped axis a shift would
        // change the picture.
        const float offsetU = (_layer.flags & eTexture::CLAMP_U) ? 0.0f : std::floor(minU);
        const float offsetV = (_layer.flags & eTexture::CLAMP_V) ? 0.0f : std::floor(minV);
        // Indexed runs can share vertices, so moving them for one run would move them for another;
        // there the offset counts in the test below alone.
        if (!_set.indices && (offsetU != 0.0f || offsetV != 0.0f)) {
            coords = writableArray(_set.texCoords[_index]);
            for (int k = start; k < start + count; ++k) {
                coords->data[k].x -= offsetU;
                coords->data[k].y -= offsetV;
            }
        }
        eBitmap* bitmap = _layer.bitmap;
        if (!bitmap)
            return true;
        // Scales that were not baked still widen the span; an animated one counts with its value
        // at frame 0.
        const float scaleU = _layer.transform ? _layer.transform->getScaleU(0.0f) : 1.0f;
        const float scaleV = _layer.transform ? _layer.transform->getScaleV(0.0f) : 1.0f;
        // Measured from the shifted origin to the far edge, not from the smallest coordinate. A
        // width of 256 texels at 7 gives 1792 and fails; at 6.5 it gives 1664 and passes.
        const float spanU = (maxU - offsetU) * scaleU;
        const float spanV = (maxV - offsetV) * scaleV;
        return std::fabs(float(bitmap->getWidth()) * spanU) < MAX_TEXEL_SPAN &&
               std::fabs(float(bitmap->getHeight()) * spanV) < MAX_TEXEL_SPAN;
    }

    template <class A>
    static void openGap(eRef<A>& slot, int at, int oldCount) {
        if (!slot)
            return;
        A* array = writableArray(slot);
        if (array->count < oldCount)
            return;
        array->resize(std::max(array->count, oldCount + 2));
        // Works from the top down, so no element is overwritten before it has moved. The two at
        // the gap keep their values: a b c d e f g with a gap at 2 becomes a b c d c d e f g.
        for (int i = oldCount - 1; i >= at; --i)
            array->data[i + 2] = array->data[i];
    }

    // Strip j (length at start) becomes two strips, the second repeating the two vertices before
    // the split so that it keeps the winding. False when the strip is too short.
    bool splitStrip(int j, int start, int length) {
        if (length < MIN_SPLIT_LENGTH)
            return false;
        // Kept even, so the second strip starts with the winding its triangles had before. Length
        // 7 gives 4 and 7 - 4 + 2 = 5, and the 5 triangles become 2 + 3.
        const int first = ((length + 1) / 4) * 2;
        const int at = start + first;
        if (_set.indices) {
            eGeoArray<ushort>* indices = writableArray(_set.indices);
            const int old = indices->count;
            indices->resize(old + 2);
            for (int i = old - 1; i >= at; --i)
                indices->data[i + 2] = indices->data[i];
            indices->data[at] = indices->data[at - 2];
            indices->data[at + 1] = indices->data[at - 1];
        } else {
            const int old = _set.numVertices;
            // The gap opens two before the split, so the move itself leaves the repeated pair
            // behind. The arrays kept per vertex have to move together.
            openGap(_set.points[_set.currentCopy], at - 2, old);
            openGap(_set.normals[_set.currentCopy], at - 2, old);
            openGap(_set.colors, at - 2, old);
            for (int i = 0; i < eGeoSet::MAX_TEXCOORD_ARRAYS; ++i)
                openGap(_set.texCoords[i], at - 2, old);
            _set.setNumVertices(old + 2);
        }
        eGeoArray<ushort>* strips = writableArray(_set.strips);
        const int count = strips->count;
        strips->resize(count + 1);
        // Lengths {7, 5} with j = 0 become {4, 5, 5}. Neither part is longer than the old strip,
        // so both fit in ushort.
        for (int i = count - 1; i > j; --i)
            strips->data[i + 1] = strips->data[i];
        strips->data[j] = ushort(first);
        strips->data[j + 1] = ushort(length - first + 2);
        return true;
    }

    eGeoSet& _set;
    eTexture& _layer;
    int _index;
    bool _hasModifier;
};

class NormalizeAction final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        eTriMesh* mesh = layeredMesh(node);
        if (!mesh || mesh->getGeoSet()->staticBuffer)
            return TRAVERSE_CONTINUE;
        eGeoSet& set = *mesh->getGeoSet();
        eMaterial& material = *mesh->getMaterial();
        bool split = false;
        // run() stands before split in the condition, because the other way round a split in one
        // layer would keep later layers from being normalised.
        for (int i = 0; i < material.layers.count() && i < eGeoSet::MAX_TEXCOORD_ARRAYS; ++i)
            if (material.layers[i])
                split = LayerNormalizer(set, *material.layers[i], i, mesh->getModifier() != nullptr).run() ||
                        split;
        // A split inserts vertices or indices, so a tree built earlier has to be built again;
        // shifted coordinates alone do not call for it.
        if (split && set.aabbTree)
            set.buildAABBTree();
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void unscaleTexCoords(eNode* root) {
    UnscaleTexCoords action;
    root->traverse(action);
}

void normalizeTexCoords(eNode* root) {
    // Has to come first: offsets and spans are taken from the coordinates, so static scales should
    // already be in them.
    unscaleTexCoords(root);
    NormalizeAction action;
    root->traverse(action);
}
