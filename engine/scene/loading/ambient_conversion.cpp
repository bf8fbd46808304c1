/*
 * Adds ambient light to the vertex colours of meshes during a tree walk. For a mesh that
 * qualifies, visit sums the ambient that reaches it, then looks for a finished set in the cache,
 * clones a shared set and records the pair, or changes an unshared set in place. The AMBIENT_BAKED
 * mark and the cache keep a set from being brightened twice.
 */
#include "engine/scene/loading/ambient_conversion.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/mesh_colour.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/array.h"

namespace {

// Records hold their sets: a plain address could be reused by a later set and hit wrongly.
eArray<eRef<eGeoSetInfo>>& cache() {
    static eArray<eRef<eGeoSetInfo>> records;
    return records;
}

bool sameColour(const ePoint4& a, const ePoint4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A set without colours first gets the mesh's base colour, so there is something to add to. Sums
// are not clamped and may pass 1; alpha stays as it was.
void addAmbient(eTriMesh& mesh, eGeoSet& set, const ePoint4& ambient) {
    if (!set.colors)
        fillColours(set, meshBaseColour(mesh));
    eGeoArray<ePoint4>* colours = writableArray(set.colors);
    for (int i = 0; colours && i < colours->count; ++i) {
        colours->data[i].x += ambient.x;
        colours->data[i].y += ambient.y;
        colours->data[i].z += ambient.z;
    }
}

} // namespace

eGeoSetInfo::eGeoSetInfo(const ePoint4& ambient, eGeoSet* source, eGeoSet* converted)
    : ambient(ambient), source(source), converted(converted) {}

int eConvertAmbientToVertexColor::visit(eNode* node) {
    // The base class visits first, and its answer is returned on every path, baked or not.
    int answer = eTraverseAction2::visit(node);
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return answer;
    auto* mesh = static_cast<eTriMesh*>(node);
    eGeoSet* set = mesh->getGeoSet();
    eMaterial* material = mesh->getMaterial();
    if (!set || (set->flags & eGeoSet::AMBIENT_BAKED) || (mesh->getFlags() & eTriMesh::HIDDEN_BY_MATERIAL) ||
        !material || !material->materialState || !material->materialState->a3d)
        return answer;
    ePoint4 ambient;
    if (eScene* scene = eScene::current())
        ambient = scene->ambientColor;
    // Nested environments add up: a scene red of 0.1 under environments whose lights give 0.2 and
    // 0.3 makes 0.6.
    for (eNode* above = node->getParent(); above; above = above->getParent()) {
        if (!above->isKindOf(&eEnvironment::typeInfo))
            continue;
        auto* environment = static_cast<eEnvironment*>(above);
        for (int i = 0; i < environment->lightCount(); ++i) {
            const ePoint4& light = environment->light(i)->ambient;
            ambient.x += light.x;
            ambient.y += light.y;
            ambient.z += light.z;
            ambient.w += light.w;
        }
    }
    if (ambient.x == 0.0f && ambient.y == 0.0f && ambient.z == 0.0f)
        return answer;
    // Alpha takes no part in the baking, but sameColour compares it; clearing it lets equal
    // colours with different alphas share a record.
    ambient.w = 0.0f;
    if (set->flags & eGeoSet::SHADOW_VOLUME)
        return answer;
    // This must come before the share test: a record holds its source, so that set still counts as
    // shared after the meshes have moved to the converted one.
    for (int i = 0; i < cache().count(); ++i) {
        const eGeoSetInfo& record = *cache()[i];
        if (sameColour(record.ambient, ambient) && record.source.get() == set) {
            mesh->setGeoSet(record.converted);
            return answer;
        }
    }
    // Other holders may sit under a different ambient, so they keep the unmarked source and this
    // mesh gets a copy.
    if (set->refCount() > 1) {
        eCloner cloner;
        eRef<eGeoSet> copy = static_cast<eGeoSet*>(cloner.clone(set));
        cache().push(eRef<eGeoSetInfo>(new eGeoSetInfo(ambient, set, copy)));
        mesh->setGeoSet(copy);
        addAmbient(*mesh, *copy, ambient);
        copy->flags |= eGeoSet::AMBIENT_BAKED;
        return answer;
    }
    addAmbient(*mesh, *set, ambient);
    set->flags |= eGeoSet::AMBIENT_BAKED;
    return answer;
}

void convertAmbientToVertexColor(eNode* root) {
    eConvertAmbientToVertexColor action;
    root->traverse(action);
}

// Until this runs, the records keep both the source and the converted sets alive.
void resetAmbientConversion() {
    cache().clear();
    if (eScene* scene = eScene::current())
        scene->ambientColor = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
}

int ambientConversionCacheSize() {
    return cache().count();
}
