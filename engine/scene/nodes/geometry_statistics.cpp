/*
 * Walks a subtree and adds up figures on triangles, textures and materials, or prints the vertices
 * of one mesh. The walks run through small traverse actions that collect sums while visiting nodes
 * and are read once the traversal is over. Bitmaps and materials already seen are kept in a list
 * for the length of one call, so sharing does not inflate the totals. The mesh dump works on the
 * geometry set directly and checks each array's length before reading from it.
 */
#include "engine/scene/nodes/geometry_statistics.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_processor.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/node_utils.h"
#include "engine/scene/nodes/shared_materials.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/array.h"
#include "platform/debug_keys.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>

namespace {

// Lets a plain callable serve as a traverse action. The callable is copied on its way in, so a
// lambda that sums something must capture the sum by reference.
template <class Visit>
class eNodeAction final : public eTraverseAction {
public:
    explicit eNodeAction(Visit visit) : _visit(visit) {}
    int visit(eNode* node) override {
        _visit(node);
        return TRAVERSE_CONTINUE;
    }

private:
    Visit _visit;
};

// Visit(node) at every node of the subtree.
template <class Visit>
void forEachNode(eNode* root, Visit visit) {
    if (!root)
        return;
    eNodeAction<Visit> action(visit);
    root->traverse(action);
}

// Null stands both for a node that is no geometry and for a geometry without a material; callers
// skip the two alike.
eMaterial* materialOf(eNode* node) {
    return node->isKindOf(&eGeometry::typeInfo) ? static_cast<eGeometry*>(node)->getMaterial() : nullptr;
}

// Calls use(bitmap) for every layer bitmap of the material not yet in counted, listing it.
template <class Use>
void forEachNewBitmap(eMaterial* material, eArray<eBitmap*>& counted, Use use) {
    // The caller owns the list and passes the same one for each material, which is what makes a
    // bitmap shared between materials count once. Empty layers and layers without a bitmap are
    // passed over.
    for (const eRef<eTexture>& layer : material->layers) {
        eBitmap* bitmap = layer ? layer->bitmap.get() : nullptr;
        if (!bitmap || counted.find(bitmap) >= 0)
            continue;
        counted.push(bitmap);
        use(bitmap);
    }
}

std::string sizeLine(const char* label, int rgba, int palettised) {
    char line[160];
    std::snprintf(line, sizeof line, "%s  RGBA: %5i kB [%5i mB]  PAL: %5i kB [%5i mB]\n", label,
                  toKilobytes(rgba), toMegabytes(rgba), toKilobytes(palettised), toMegabytes(palettised));
    return line;
}

// Sizes of every distinct layer bitmap of the materials it sees, in the scene and in the shared
// models alike; it never replaces a material.
class eTexturesInfo final : public eTraverseAction, public eMaterialProcessor {
public:
    explicit eTexturesInfo(bool verbose) : _verbose(verbose) {}

    int visit(eNode* node) override {
        if (eMaterial* material = materialOf(node))
            process(material);
        return TRAVERSE_CONTINUE;
    }

    eMaterial* process(eMaterial* material) override {
        if (!material)
            return material;
        forEachNewBitmap(material, _counted, [&](eBitmap* bitmap) {
            const int w = bitmap->getWidth(), h = bitmap->getHeight(), d = bitmap->getDataSize();
            if (_verbose)
                std::cout << bitmap->getName() << " " << w << "x" << h << "\n";
            // The estimates take 4 bytes per pixel, or 1 byte per pixel plus 1024 when palettised.
            // A 256x256 bitmap is clamped to 128x64, giving 32768 bytes or 9216 palettised, and
            // halved to 128x128, giving 65536 or 17408.
            const int cw = std::min(w, 128), ch = std::min(h, 64);
            // A side of 1 would halve to 0 and make the bitmap vanish from the sum, so 1 is the
            // least.
            const int hw = std::max(w / 2, 1), hh = std::max(h / 2, 1);
            ++count;
            size += d;
            dataSize += d;
            clamped += cw * ch * 4;
            halved += hw * hh * 4;
            // The smaller figure wins because the fixed 1024 can outweigh the gain: 16x16 pixels
            // take 1024 bytes at 4 per pixel but 1280 palettised.
            palettised += std::min(d, w * h + 1024);
            palettisedClamped += std::min(cw * ch * 4, cw * ch + 1024);
            palettisedHalved += std::min(hw * hh * 4, hw * hh + 1024);
        });
        return material;
    }

    int count = 0, size = 0, clamped = 0, halved = 0, palettised = 0, palettisedClamped = 0,
        palettisedHalved = 0, dataSize = 0;

private:
    bool _verbose;
    eArray<eBitmap*> _counted;
};

// Counts each material once, however many nodes use it, and leaves the course of the traversal to
// the base class, whose answer it returns. Each layer is a pass, even an empty one: a material
// with two layers, one of them with a transform, adds 2 to passes and 1 to transformed.
class eCountTexTransforms final : public eTraverseAction2 {
public:
    int visit(eNode* node) override {
        int answer = eTraverseAction2::visit(node);
        eMaterial* material = materialOf(node);
        if (material && materials.find(material) < 0) {
            materials.push(material);
            passes += material->layers.count();
            for (const eRef<eTexture>& layer : material->layers)
                if (layer && layer->transform)
                    ++transformed;
        }
        return answer;
    }

    eArray<eMaterial*> materials;
    int transformed = 0;
    int passes = 0;
};

// Four floats are read from v whatever the format, so v must point into a four-component element;
// a format with three conversions simply leaves the fourth unprinted.
void writeVector(std::ostream& stream, const char* format, const float* v) {
    char text[96];
    std::snprintf(text, sizeof text, format, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    stream << text;
}

} // namespace

// Adds up per mesh, not per set: a set used by two meshes counts twice. Meshes without a set, and
// a null root, add nothing.
int computeNumTrisInSubScene(eNode* root) {
    int triangles = 0;
    forEachNode(root, [&](eNode* node) {
        if (node->isKindOf(&eTriMesh::typeInfo))
            if (eGeoSet* set = static_cast<eTriMesh*>(node)->getGeoSet())
                triangles += set->getNumTriangles();
    });
    return triangles;
}

int computeGeometrySize(eGroup* root, bool print) {
    int meshes = 0;
    const int vertices = 0, faces = 0, bytes = 0;
    forEachNode(root, [&](eNode* node) {
        if (node->isKindOf(&eTriMesh::typeInfo))
            ++meshes;
    });
    if (print)
        eLogf("%i meshes, %i verts, %i faces, %i bytes\n", meshes, vertices, faces, bytes);
    return bytes;
}

int totalTexturesSize(eGroup* root, bool verbose) {
    int total = 0;
    eArray<eBitmap*> counted;
    forEachNode(root, [&](eNode* node) {
        eMaterial* material = materialOf(node);
        if (!material)
            return;
        forEachNewBitmap(material, counted, [&](eBitmap* bitmap) {
            // The total sums memory sizes, while the verbose line shows the data size, so the
            // printed lines need not add up to the result. That line names the first material
            // found with the bitmap.
            total += bitmap->getMemorySize();
            if (verbose)
                std::clog << material->describe() << " image-size: " << bitmap->getDataSize() << "\n";
        });
    });
    return total;
}

int totalTexturesInfo(eGroup* root, bool verbose) {
    eTexturesInfo info(verbose);
    if (root)
        root->traverse(info);
    // The same object goes on to the shared materials, so a bitmap already met in the scene is not
    // counted again. This part runs even without a root.
    processSharedMaterials(info);
    char tail[120];
    std::snprintf(tail, sizeof tail, " oryginal size: %5i kB [%5i mB]\n", toKilobytes(info.dataSize),
                  toMegabytes(info.dataSize));
    std::cout << "\n\n---= Textures stats: =--- \n"
              << sizeLine("      size:", info.size, info.palettised)
              << sizeLine(" 128 clamp:", info.clamped, info.palettisedClamped)
              << sizeLine(" after 1/2:", info.halved, info.palettisedHalved) << "     count:  " << info.count
              << "\n\n"
              << tail << std::flush;
    return info.count;
}

void countMaterialsWithTexTransform(eNode* root) {
    if (!root)
        return;
    eCountTexTransforms action;
    root->traverse(action);
    char lines[160];
    std::snprintf(lines, sizeof lines, "%10i materials in scene\n%10i texXformed passes\n%10i passes total\n",
                  action.materials.count(), action.transformed, action.passes);
    std::cout << lines;
    // Without passes there is no ratio, and the test avoids dividing by zero. One transformed pass
    // out of 4 prints 25%.
    if (action.passes > 0)
        std::cout << "ratio: " << float(action.transformed) * 100.0f / float(action.passes) << "%\n";
    std::cout << std::flush;
}

void linearTrianleStripSet(std::ostream& stream, eTriMesh* mesh) {
    // The count of key 'A' is held at 1 for the mesh's own dump and then put back, so the dump
    // does not depend on what was pressed before.
    const std::uint8_t savedA = getDebugKeyCount('A');
    setDebugKeyCount('A', 1);
    mesh->dump(stream, 0);
    setDebugKeyCount('A', savedA);
    if (eModifier* modifier = mesh->getModifier())
        stream << "has " << modifier->getTypeInfo()->name() << " mod.\n";
    eGeoSet* set = mesh->getGeoSet();
    if (!set)
        return;
    const bool indexed = set->indices;
    const bool stripped = set->strips;
    stream << (indexed ? "indexed" : "linear") << (stripped ? " triangleStripSet" : " triangleList") << "\n";

    // Points and normals come from the set's current copy; colours and texture coordinates have no
    // copies. Each array is tested against its own count, so a missing or shorter one only drops
    // its column from the line.
    const e3fXArray* points = set->points[set->currentCopy];
    const e3fXArray* normals = set->normals[set->currentCopy];
    const int stripCount = stripped ? set->strips->count : 0;
    int nextStrip = 0;
    int nextStart = 0;
    for (int i = 0; i < set->numVertices; ++i) {
        // Strip starts can be marked here only without indices, when the vertices lie in strip
        // order. Strip lengths 4 and 3 mark vertices 0 and 4, after which nextStart is 7.
        const bool starts = stripped && !indexed && nextStrip < stripCount && i == nextStart;
        if (starts)
            stream << "\n";
        char label[16];
        std::snprintf(label, sizeof label, "#%03i:", i);
        stream << label;
        if (points && i < points->count) {
            stream << "  Pt=";
            writeVector(stream, "[%10.3f,%10.3f,%10.3f]", &(*points)[i].x);
        }
        if (normals && i < normals->count) {
            stream << "  Nrm=";
            writeVector(stream, "[%10.3f,%10.3f,%10.3f]", &(*normals)[i].x);
        }
        if (set->colors && i < set->colors->count) {
            stream << "  Clr=";
            writeVector(stream, "[%7.3f,%7.3f,%7.3f,%7.3f]", &(*set->colors)[i].x);
        }
        for (int k = 0; k < eGeoSet::MAX_TEXCOORD_ARRAYS; ++k)
            if (set->texCoords[k] && i < set->texCoords[k]->count) {
                const ePoint2& t = (*set->texCoords[k])[i];
                char text[48];
                std::snprintf(text, sizeof text, "  Tex%i=[%7.3f,%7.3f]", k + 1, double(t.x), double(t.y));
                stream << text;
            }
        if (starts) {
            stream << "  <== strip #" << nextStrip << " start";
            nextStart += (*set->strips)[nextStrip];
            ++nextStrip;
        }
        stream << "\n";
    }
    // Without indices the strip lengths must add up to the vertex count: lengths 4 and 3 against 8
    // vertices give the ERROR line. With indices the lengths count index entries, so this
    // comparison does not apply.
    if (stripped && !indexed) {
        int total = 0;
        for (int k = 0; k < stripCount; ++k)
            total += (*set->strips)[k];
        if (total != set->numVertices)
            stream << "ERROR in linearTrianleStripSet: totalVertexCalcualtedFromStripLengths[" << total
                   << "] != gs->getNumVerts()[" << set->numVertices << "]\n";
    }
    if (stripped && indexed) {
        stream << "stripTable: " << stripCount << " strips\n";
        // The position runs on from strip to strip, as the strips share one index list: lengths 3
        // and 4 take entries 0 to 2 and 3 to 6. With only 5 entries the second strip shows two.
        int at = 0;
        for (int k = 0; k < stripCount; ++k) {
            const int length = (*set->strips)[k];
            stream << "  <== strip #" << k << ": " << length << " verts: {";
            // A table longer than the index list shows only the indices there are.
            for (int j = 0; j < length && at < set->indices->count; ++j, ++at)
                stream << (j ? ", " : "") << (*set->indices)[at];
            stream << "}\n";
        }
    }
}

void dumpLinearTrianleStripSetToFile(const char* fileName, eTriMesh* mesh) {
    // The file is flushed and closed when the stream goes out of scope. If it cannot be opened,
    // the stream is in a failed state and drops what is written to it.
    std::ofstream file(fileName, std::ios::out | std::ios::trunc);
    linearTrianleStripSet(file, mesh);
}
