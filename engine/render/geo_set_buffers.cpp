/*
 * Turns geometry sets into device vertex and index buffers and draws them. Creation expands each
 * vertex format into one common vertex and joins a set's strips into a single strip, repeated once
 * per copy for instanced sets. Drawing binds the buffers and then either issues one draw in a pass
 * the caller has open or runs all passes of the current effect. The index arithmetic of
 * joinStrips, replicateStrip and issueGeoSetDraw must agree, because the draw works out its
 * primitive count from the length of one copy.
 */
#include "engine/render/geo_set_buffers.h"

#include "engine/render/device/dx_report.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/effect.h"
#include "engine/scene/geometry/geo_set.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace gfx;

namespace {

// Without a current draw context the draw goes uncounted.
void countDraw(int counter) {
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->count(counter);
}

// Truncates and keeps the low byte, so 0.5 gives 127; values outside 0..1 wrap and are not
// clamped.
std::uint8_t channel(float v) {
    return std::uint8_t(std::int32_t(v * 255.0f) & 0xFF);
}

// Low byte first, read bytewise so the record needs no alignment. Bytes 0x00 0xFC make 0xFC00,
// which is -1024.
std::int16_t readInt16(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] | p[1] << 8));
}

// Sets give their buffers back here.
class GeoSetBuffersRelease final : public eGeoSetBuffersLink {
public:
    void freeBuffers(GeoSetBuffers* buffers) override { freeGeoSetBuffers(buffers); }
    void releaseSkinnedVertexBuffer(eGfxVertexBuffer* buffer) override { buffer->release(); }
};

// A static object, so the pointer handed to the link does not go stale while the program runs.
GeoSetBuffersRelease theGeoSetBuffersRelease;

} // namespace

void installGeoSetBuffersLink() {
    setGeoSetBuffersLink(&theGeoSetBuffersRelease);
}

// strips holds lengths, indices holds the strips back to back, and order, when given, lists the
// strips in drawing order. Every strip that is followed by another needs at least two indices,
// because the bridge reads its last or last but one. The caller owns the new array.
eGeoArray<ushort>* joinStrips(const eGeoArray<ushort>* strips, const eGeoArray<ushort>* indices,
                              const eGeoArray<ushort>* order) {
    int stripCount = strips->count;
    if (stripCount > E_MAX_JOINED_STRIPS)
        eErrorf("too many strips %i\n", stripCount);
    // Running sums give each strip's first index, which order needs to jump about: lengths 3 and 4
    // give 0, 3, 7.
    std::vector<int> starts(std::size_t(stripCount) + 1, 0);
    for (int i = 0; i < stripCount; ++i)
        starts[std::size_t(i) + 1] = starts[std::size_t(i)] + (*strips)[i];
    std::vector<ushort> joined;
    for (int k = 0; k < stripCount; ++k) {
        int s = order ? (*order)[k] : k;
        int length = (*strips)[s];
        const ushort* first = indices->data + starts[std::size_t(s)];
        joined.insert(joined.end(), first, first + length);
        if (k + 1 == stripCount)
            break;
        // The bridge keeps the next strip on an even position, so its winding holds.
        if (length & 1) {
            // Strip a b c followed by d e f g becomes a b c b b d d e f g. The odd strip gets two
            // extra indices and the even one below gets one; with the repeated first index of the
            // next strip, that strip starts here at position 6. The triangles in between have a
            // repeated corner and draw nothing.
            joined.push_back(first[length - 2]);
            joined.push_back(first[length - 2]);
        } else {
            joined.push_back(first[length - 1]);
        }
        int next = order ? (*order)[k + 1] : k + 1;
        joined.push_back(indices->data[starts[std::size_t(next)]]);
    }
    eGeoArray<ushort>* result = new eGeoArray<ushort>(int(joined.size()));
    if (!joined.empty())
        std::memcpy(result->data, joined.data(), joined.size() * sizeof(ushort));
    return result;
}

// A single copy returns the argument itself, not a new array, so callers must hold the result by
// reference count. Indices are 16 bits wide, so vertexOffset times copies must not go past 65536.
eGeoArray<ushort>* replicateStrip(eGeoArray<ushort>* strip, int vertexOffset, int copies) {
    if (copies == 1)
        return strip;
    int n = strip->count;
    std::vector<ushort> out;
    // Each further copy adds its n indices and a bridge of two, or three when n is odd. For n = 5
    // and 3 copies that is 5 + 2 * 8 = 21.
    out.reserve(std::size_t(n + (copies - 1) * (n + (n & 1) + 2)));
    for (int j = 0; j < copies; ++j) {
        ushort offset = ushort(j * vertexOffset);
        for (int i = 0; i < n; ++i)
            out.push_back(ushort((*strip)[i] + offset));
        if (j + 1 == copies)
            break;
        if (n & 1) {
            out.push_back(ushort((*strip)[n - 2] + offset));
            out.push_back(ushort((*strip)[n - 2] + offset));
        } else {
            out.push_back(ushort((*strip)[n - 1] + offset));
        }
        out.push_back(ushort((*strip)[0] + ushort((j + 1) * vertexOffset)));
    }
    eGeoArray<ushort>* result = new eGeoArray<ushort>(int(out.size()));
    if (!out.empty())
        std::memcpy(result->data, out.data(), out.size() * sizeof(ushort));
    return result;
}

void fillGeoSetVertices(GeoSetVertex* destination, const eGeoSet* set, int copyNumber) {
    int count = set->numVertices;
    // Fields a format leaves alone are zero; every vertex carries its copy number.
    std::memset(static_cast<void*>(destination), 0, std::size_t(count) * sizeof(GeoSetVertex));
    // Stored in one byte, so copy numbers stay distinct only up to 255.
    for (int i = 0; i < count; ++i)
        destination[i].copy[2] = std::uint8_t(copyNumber);
    switch (set->vertexFormat) {
    case 0: {
        const e3fXArray* points = set->points[set->currentCopy];
        // Loops stop at the shorter of the vertex count and the array, so a short or absent array
        // leaves the cleared values in place.
        for (int i = 0; points && i < count && i < points->count; ++i) {
            destination[i].position[0] = (*points)[i].x;
            destination[i].position[1] = (*points)[i].y;
            destination[i].position[2] = (*points)[i].z;
            // A default normal along z, which the set's own normals overwrite below.
            destination[i].normal[2] = 1.0f;
        }
        if (set->flags & eGeoSet::NORMALS) {
            if (set->tangents && set->binormals) {
                // Tangents and binormals are taken as pairs, only as far as both arrays reach.
                int framed = std::min({count, set->tangents->count, set->binormals->count});
                for (int i = 0; i < framed; ++i) {
                    std::memcpy(destination[i].tangent, &(*set->tangents)[i], 12);
                    std::memcpy(destination[i].binormal, &(*set->binormals)[i], 12);
                }
            }
            const e3fXArray* normals = set->normals[set->currentCopy];
            for (int i = 0; normals && i < count && i < normals->count; ++i) {
                destination[i].normal[0] = (*normals)[i].x;
                destination[i].normal[1] = (*normals)[i].y;
                destination[i].normal[2] = (*normals)[i].z;
            }
        }
        if (set->flags & eGeoSet::TEXCOORDS) {
            // The vertex has room for three coordinate sets; further arrays are ignored.
            int arrays = set->numTexCoordArrays < 3 ? set->numTexCoordArrays : 3;
            for (int a = 0; a < arrays; ++a) {
                const eGeoArray<ePoint2>* coords = set->texCoords[a];
                for (int i = 0; coords && i < count && i < coords->count; ++i) {
                    float* target = a == 0   ? destination[i].tex0
                                    : a == 1 ? destination[i].tex1
                                             : destination[i].tex2;
                    target[0] = (*coords)[i].x;
                    target[1] = (*coords)[i].y;
                }
            }
        }
        if ((set->flags & eGeoSet::COLORS) && set->colors) {
            for (int i = 0; i < count && i < set->colors->count; ++i) {
                const ePoint4& c = (*set->colors)[i];
                // The fourth component is the alpha, which packArgb takes first.
                destination[i].color = packArgb(channel(c.w), channel(c.x), channel(c.y), channel(c.z));
            }
        } else {
            for (int i = 0; i < count; ++i)
                destination[i].color = 0xFF000000;
        }
        return;
    }
    case 1:
    case 2: {
        // positionBits is the number of fraction bits: with 8 of them a stored 384 becomes 1.5.
        float positionScale = 1.0f / float(1 << set->positionBits);
        const std::uint8_t* record = set->packedVertices;
        // Each packed record takes 18 bytes: position in 0 to 5, normal in 6 to 8, first
        // coordinates in 10 to 13, and in 14 to 17 a colour for format 1 or second coordinates for
        // format 2.
        for (int i = 0; record && i < count; ++i, record += 18) {
            GeoSetVertex& v = destination[i];
            for (int k = 0; k < 3; ++k) {
                v.position[k] = float(readInt16(record + 2 * k)) * positionScale;
                // Signed bytes in 64ths, so 64 is 1.0. The coordinates below are in 1024ths, so
                // 512 is 0.5.
                v.normal[k] = float(std::int8_t(record[6 + k])) / 64.0f;
            }
            v.tex0[0] = float(readInt16(record + 10)) / 1024.0f;
            v.tex0[1] = float(readInt16(record + 12)) / 1024.0f;
            // The record carries no tangent frame, so the x and y axes stand in for it.
            v.tangent[0] = 1.0f;
            v.binormal[1] = 1.0f;
            if (set->vertexFormat == 1) {
                v.color = packArgb(record[17], record[14], record[15], record[16]);
            } else {
                v.color = 0xFFFFFFFF;
                v.tex1[0] = float(readInt16(record + 14)) / 1024.0f;
                v.tex1[1] = float(readInt16(record + 16)) / 1024.0f;
            }
        }
        return;
    }
    case 3:
        // These vertices keep zeros in everything but the copy number.
        return;
    default:
        eErrorf("Unsupported vertex format '%i'.", int(set->vertexFormat));
    }
}

// Built on first use and then kept by the set. The INSTANCED flag and the geometry are read only
// at that moment, so later changes do not reach the buffers.
GeoSetBuffers* staticBuffersOf(eGeoSet* set) {
    if (!set->staticBuffer)
        set->staticBuffer = createGeoSetBuffers(set, (set->flags & eGeoSet::INSTANCED) != 0);
    return set->staticBuffer;
}

GeoSetBuffers* createGeoSetBuffers(eGeoSet* set, bool instanced) {
    installGeoSetBuffersLink();
    GeoSetBuffers* buffers = new GeoSetBuffers{set, nullptr, nullptr, 0, 0};
    int copies = 1;
    // Only a set with both indices and strips can be repeated; any other gets one copy even when
    // instancing is asked for.
    if (set->indices && set->strips && instanced)
        copies = E_MAX_GEOSET_INSTANCES;
    else
        instanced = false;

    eGfxDevice* device = DXRDR->getDevice();
    int vertices = set->numVertices;
    // 80 bytes is the vertex stride that drawGeoSetBuffers passes on. An empty set still asks for
    // one vertex, since a buffer of size zero cannot be created.
    std::uint32_t size = std::uint32_t(copies) * std::uint32_t(vertices) * 80;
    Result result = device->createVertexBuffer(size ? size : 80, USAGE_WRITEONLY, 0, POOL_MANAGED,
                                               &buffers->vertexBuffer);
    if (failed(result))
        dxFatal(result, "Tembrall DirectX Driver: Could not create vertex buffer.");
    void* data = nullptr;
    result = buffers->vertexBuffer->lock(0, 0, &data, 0);
    if (failed(result))
        dxFatal(result, "Tembrall DirectX Driver: Could not lock vertex buffer.");
    for (int i = 0; i < copies; ++i)
        fillGeoSetVertices(static_cast<GeoSetVertex*>(data) + std::size_t(i) * std::size_t(vertices), set, i);
    buffers->vertexBuffer->unlock();

    buffers->instanced = instanced ? 1 : 0;
    buffers->joinedIndexCount = 0;
    if (set->indices) {
        eRef<eGeoArray<ushort>> indexData;
        if (set->strips) {
            eRef<eGeoArray<ushort>> joined(joinStrips(set->strips, set->indices, nullptr));
            // The count is that of one copy, taken before replication; issueGeoSetDraw derives the
            // total from it and the number of instances.
            buffers->joinedIndexCount = joined->count;
            indexData = replicateStrip(joined, vertices, copies);
        } else {
            indexData = set->indices.get();
        }
        std::uint32_t bytes = std::uint32_t(indexData->count) * 2;
        result = device->createIndexBuffer(bytes ? bytes : 2, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED,
                                           &buffers->indexBuffer);
        if (failed(result))
            eErrorf("Tembrall DirectX Driver: Could not create index buffer. HRESULT = 0x%08X", result);
        void* indexTarget = nullptr;
        if (!failed(buffers->indexBuffer->lock(0, 0, &indexTarget, 0))) {
            std::memcpy(indexTarget, indexData->data, bytes);
            buffers->indexBuffer->unlock();
        }
    }
    return buffers;
}

void drawGeoSetBuffers(GeoSetBuffers* buffers, int instances) {
    drawGeoSetBuffersFrom(buffers, buffers->vertexBuffer, 80, instances);
}

// Lets another vertex buffer stand in for the set's own while the indices stay the same, so its
// vertices must follow the set's order.
void drawGeoSetBuffersFrom(GeoSetBuffers* buffers, eGfxVertexBuffer* vertexBuffer, int stride,
                           int instances) {
    eGfxDevice* device = DXRDR->getDevice();
    device->setStreamSource(0, vertexBuffer, 0, std::uint32_t(stride));
    if (buffers->indexBuffer)
        device->setIndices(buffers->indexBuffer);
    eEffect* effect = DXRDR->state.effect;
    // A mesh that was never prepared has no effect: it draws nothing rather than crash.
    if (!effect)
        return;
    // With a pass already open the caller owns begin and end, so only the parameters are sent
    // before the draw.
    if (DXRDR->state.passOpen) {
        effect->commitStandardParameters();
        issueGeoSetDraw(buffers, instances);
        return;
    }
    int passes = 0;
    effect->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        effect->beginPass(pass);
        issueGeoSetDraw(buffers, instances);
        effect->endPass();
    }
    effect->end();
}

void issueGeoSetDraw(GeoSetBuffers* buffers, int instances) {
    eGfxDevice* device = DXRDR->getDevice();
    const eGeoSet* set = buffers->geoSet;
    int vertices = set->numVertices;
    int b = buffers->joinedIndexCount;
    if (b != 0) {
        // A strip of n indices makes n - 2 triangles, the bridges' empty ones included. For b = 5
        // and 3 instances: 5 + 8 * 2 - 2 = 19, matching the 21 indices built. instances must not
        // exceed the copies in the buffers.
        int primitives = b + (b + (b & 1) + 2) * (instances - 1) - 2;
        device->drawIndexedPrimitive(PT_TRIANGLESTRIP, 0, 0, vertices * instances, 0, primitives);
        countDraw(DrawStats::INDEXED_DRAWS);
    } else if (set->strips) {
        // Reached when there is no joined strip. Each strip is its own draw, with start moving on
        // by the lengths before it; instances plays no part here or in the list draws below.
        int start = 0;
        for (int i = 0; i < set->strips->count; ++i) {
            int length = (*set->strips)[i];
            if (set->indices) {
                device->drawIndexedPrimitive(PT_TRIANGLESTRIP, 0, 0, vertices, start, length - 2);
                countDraw(DrawStats::INDEXED_DRAWS);
            } else {
                device->drawPrimitive(PT_TRIANGLESTRIP, start, length - 2);
                countDraw(DrawStats::NON_INDEXED_DRAWS);
            }
            start += length;
        }
    } else if (!set->indices) {
        device->drawPrimitive(PT_TRIANGLELIST, 0, vertices / 3);
        countDraw(DrawStats::NON_INDEXED_DRAWS);
    } else {
        device->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertices, 0, set->indices->count / 3);
        countDraw(DrawStats::INDEXED_DRAWS);
    }
}

// The set's staticBuffer pointer is not cleared here, so its owner must forget it after this call.
void freeGeoSetBuffers(GeoSetBuffers* buffers) {
    if (!buffers)
        return;
    releaseAndNull(buffers->indexBuffer);
    releaseAndNull(buffers->vertexBuffer);
    delete buffers;
}
