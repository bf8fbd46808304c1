/*
 * Gathers a geometry set's float arrays into one shared vector of vertices and draws that vector
 * straight from main memory. drawGeoSetImmediate fills the vector first and then issues the draws,
 * inside the caller's open pass or inside passes it opens itself. Because the vector is shared,
 * its contents last until the next fill. The technique words and the generated texture coordinates
 * are worked out separately, ahead of a draw.
 */
#include "engine/render/geo_set_draw.h"

#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/effect.h"
#include "engine/scene/geometry/geo_set.h"

#include <algorithm>

using namespace gfx;

namespace {

// Built on the first call. A later resize may move the storage, so data() has to be taken after
// filling.
std::vector<GeoSetVertex>& stagingArray() {
    static std::vector<GeoSetVertex> vertices(E_STAGING_VERTICES);
    return vertices;
}

void countDraw(int counter) {
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->count(counter);
}

// Truncates and keeps the low byte without clamping: 0.5 gives 127, and 2.0 gives 510, which wraps
// to 254.
std::uint8_t channel(float v) {
    return std::uint8_t(std::int32_t(v * 255.0f) & 0xFF);
}

// Needs an open pass. A set with strips is drawn by them, and the triangle list is not looked at.
void issueStagingDraws(const eGeoSet& set, const GeoSetVertex* vertices) {
    eGfxDevice* device = DXRDR->getDevice();
    const int stride = int(sizeof(GeoSetVertex));
    const ushort* indices = set.indices ? set.indices->data : nullptr;
    int count = set.numVertices;
    if (set.strips) {
        int start = 0;
        for (int s = 0; s < set.strips->count; ++s) {
            int length = (*set.strips)[s];
            // A strip under three entries has no triangle, but its length still moves start:
            // lengths 4, 2, 5 draw 2 triangles from 0 and 3 from 6.
            if (length >= 3) {
                if (indices) {
                    device->drawIndexedPrimitiveUP(PT_TRIANGLESTRIP, 0, count, length - 2, indices + start,
                                                   FMT_INDEX16, vertices, stride);
                    countDraw(DrawStats::INDEXED_DRAWS);
                } else {
                    // Without indices the strip lengths count vertices, so start offsets the
                    // vertex array instead.
                    device->drawPrimitiveUP(PT_TRIANGLESTRIP, length - 2, vertices + start, stride);
                    countDraw(DrawStats::NON_INDEXED_DRAWS);
                }
            }
            start += length;
        }
        return;
    }
    int triangles = set.getNumTriangles();
    if (triangles <= 0)
        return;
    if (indices) {
        device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, count, triangles, indices, FMT_INDEX16, vertices,
                                       stride);
        countDraw(DrawStats::INDEXED_DRAWS);
    } else {
        device->drawPrimitiveUP(PT_TRIANGLELIST, triangles, vertices, stride);
        countDraw(DrawStats::NON_INDEXED_DRAWS);
    }
}

} // namespace

std::uint32_t geoSetColorWord(const ePoint4& c) {
    return packArgb(channel(c.w), channel(c.x), channel(c.y), channel(c.z));
}

int staticTechniqueWord(const eGeoSet& set, std::uint32_t materialFlags, bool layerSwitchOff) {
    int word = layerSwitchOff ? 0x2 : 0;
    bool hasTexCoords = (set.flags & eGeoSet::TEXCOORDS) != 0;
    if ((materialFlags & MATERIAL_FLAG_UNLIT) || !hasTexCoords)
        word |= 0x800;
    if (materialFlags & MATERIAL_FLAG_PER_PIXEL)
        word |= 0x1;
    if (materialFlags & MATERIAL_FLAG_0X80)
        word |= 0x100;
    if (materialFlags & MATERIAL_FLAG_0X100)
        word |= 0x400;
    // The count is masked to four bits so that it cannot spill into the 0x100 bit. One texture
    // array with the per-pixel flag gives 0x11.
    return word | (set.numTexCoordArrays & 0xF) << 4;
}

// Has no bit for the layer switch or for material bits 0x80 and 0x100, so those leave a skinned
// draw's word unchanged.
int skinnedTechniqueWord(const eGeoSet& set, std::uint32_t materialFlags) {
    int word = (set.numTexCoordArrays & 0xF) << 4;
    if ((materialFlags & MATERIAL_FLAG_UNLIT) || !(set.flags & eGeoSet::TEXCOORDS))
        word |= 0x800;
    if (materialFlags & MATERIAL_FLAG_PER_PIXEL)
        word |= 0x1;
    return word;
}

void fillStagingVertices(const eGeoSet& set, bool debugColours, std::vector<GeoSetVertex>& out) {
    int count = std::max(set.numVertices, 0);
    // Grows but does not shrink, so entries past count may still hold an earlier set's vertices.
    if (int(out.size()) < count)
        out.resize(std::size_t(count));
    const e3fXArray* points = set.points[set.currentCopy];
    const e3fXArray* normals = set.normals[set.currentCopy];
    int arrays = std::min(set.numTexCoordArrays, 3);
    for (int i = 0; i < count; ++i) {
        GeoSetVertex& v = out[std::size_t(i)];
        // The vector is reused, so clearing first keeps an earlier set's values out of fields this
        // set lacks. Tangent, binormal and copy stay zero.
        v = GeoSetVertex{};
        if (points && i < points->count) {
            v.position[0] = (*points)[i].x;
            v.position[1] = (*points)[i].y;
            v.position[2] = (*points)[i].z;
        }
        if (normals && i < normals->count) {
            v.normal[0] = (*normals)[i].x;
            v.normal[1] = (*normals)[i].y;
            v.normal[2] = (*normals)[i].z;
        } else {
            v.normal[0] = 1.0f;
        }
        // As an example, debug vertex 5 gets red 200, green 240 and blue 280 - 256 = 24.
        if (debugColours)
            v.color =
                packArgb(0xFF, std::uint8_t(40 * i), std::uint8_t(40 * i + 40), std::uint8_t(40 * i + 80));
        else if (set.colors && i < set.colors->count)
            v.color = geoSetColorWord((*set.colors)[i]);
        else
            v.color = 0xFF000000;
        for (int a = 0; a < arrays; ++a) {
            const eGeoArray<ePoint2>* coords = set.texCoords[a];
            if (!coords || i >= coords->count)
                continue;
            float* target = a == 0 ? v.tex0 : a == 1 ? v.tex1 : v.tex2;
            target[0] = (*coords)[i].x;
            target[1] = (*coords)[i].y;
        }
    }
}

int stagingCapacity() {
    return int(stagingArray().size());
}

void drawGeoSetImmediate(eGeoSet* set, int /*pass*/, bool debugColours) {
    // A set beyond the array's size grows it rather than writing past its end.
    std::vector<GeoSetVertex>& staging = stagingArray();
    fillStagingVertices(*set, debugColours, staging);
    eEffect* effect = DXRDR->state.effect;
    if (!effect)
        return;
    // The caller owns the open pass, so the set is drawn once in it and begin and end are left
    // alone.
    if (DXRDR->state.passOpen) {
        effect->commitStandardParameters();
        issueStagingDraws(*set, staging.data());
        return;
    }
    int passes = 0;
    effect->begin(&passes);
    for (int p = 0; p < passes; ++p) {
        effect->beginPass(p);
        issueStagingDraws(*set, staging.data());
        effect->endPass();
    }
    effect->end();
}

void generateTexCoords(eGeoSet& set, int array, const eMatrix4& rotation) {
    const e3fXArray* normals = set.normals[set.currentCopy];
    if (!normals || array < 0 || array >= eGeoSet::MAX_TEXCOORD_ARRAYS)
        return;
    int count = std::min(set.numVertices, normals->count);
    // An array that is already long enough is kept, and its entries past count stay as they were.
    if (!set.texCoords[array])
        set.texCoords[array] = new eGeoArray<ePoint2>(count);
    else if (set.texCoords[array]->count < count)
        set.texCoords[array]->resize(count);
    for (int i = 0; i < count; ++i) {
        const ePoint4& n = (*normals)[i];
        // The factor 0.49 keeps a unit normal's coordinates within 0.01 to 0.99: a turned x of 1
        // gives u = 0.99, an x of 0 gives 0.5.
        ePoint3 turned = rotation.applyRotation(ePoint3(n.x, n.y, n.z));
        (*set.texCoords[array])[i] = ePoint2(0.49f * turned.x + 0.5f, 0.49f * turned.y + 0.5f);
    }
}
