/*
 * Prepares a group of tree meshes to be drawn with one extra texture, a bitmap laid over an
 * upright rectangle. The build sets the area, puts the actor's children under a switcher that
 * knows the same rectangle, turns the bitmap into the area texture and then visits the meshes
 * found below. Two maps from original to copy keep sharing intact, so that meshes with a common
 * material or geometry set still have one in common afterwards.
 */
#include "particle/tree_shadow_map.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/scene_setters.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <map>

E_TABLE_CLASS_RECORD(eCastShadowMapToTrees, eGrassScatter, eCreate<eCastShadowMapToTrees>,
                     eCastShadowMapToTrees::meta);

// The area is a corner and two edges. With width 10 and height 20 the corner is (-5, 0, 10) and
// the edges are (10, 0, 0) and (0, 0, -20), so the opposite corner is (5, 0, -10).
void eCastShadowMapToTrees::build(Actor* owner) {
    const ePoint4 origin(-width / 2.0f, 0.0f, height / 2.0f, 1.0f), u(width, 0.0f, 0.0f, 0.0f),
        v(0.0f, 0.0f, -height, 0.0f);
    setArea(origin, u, v);

    eRef<eTexGenSwitcher> switcher(new eTexGenSwitcher());
    switcher->setPlanes(ePoint3(origin.x, origin.y, origin.z),
                        ePoint3(origin.x + u.x, origin.y + u.y, origin.z + u.z),
                        ePoint3(origin.x + v.x, origin.y + v.y, origin.z + v.z));
    // Attaching a child elsewhere takes it off the owner, which is what ends this loop. The
    // switcher joins the owner only afterwards, or it would be moved into itself.
    while (owner->childCount() > 0)
        switcher->attachChild(owner->child(0));
    owner->attachChild(switcher.get());

    // The pixel size passed here has no effect, since the override ignores its argument.
    eRef<eBitmap> map = makeAreaColorBitmap(300.0f);
    makeAreaColorTexture(map.get());

    eArray<eNode*> found;
    collectNodesByNameStartsWith(found, switcher.get(), eString(), &eTriMesh::typeInfo);
    std::map<eMaterial*, eRef<eMaterial>> materials;
    std::map<eGeoSet*, eRef<eGeoSet>> geometry;
    for (int i = 0; i < found.count(); ++i) {
        auto* mesh = static_cast<eTriMesh*>(found[i]);
        eMaterial* material = mesh->getMaterial();
        if (!material)
            errorf("%s: Mesh musi mieć materiał.", mesh->getFullName().c_str());
        auto preparedMaterial = materials.find(material);
        if (preparedMaterial == materials.end()) {
            // Layer 1 is where the map goes, so the material may bring only layer 0. The check
            // runs once per material, when its copy is made.
            if (material->layers.count() != 1)
                errorf("%s: Mesh musi mieć materiał z jedną teksturą (teraz ma %i).",
                       mesh->getFullName().c_str(), material->layers.count());
            eCloner cloner;
            eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
            copy->setNumTextures(2);
            copy->layers[1] = areaColorTexture();
            copy->flags |= eMaterial::LIGHT_MAP;
            preparedMaterial = materials.emplace(material, copy).first;
        }
        mesh->setMaterial(preparedMaterial->second.get());

        if (eGeoSet* set = mesh->getGeoSet()) {
            auto preparedSet = geometry.find(set);
            if (preparedSet == geometry.end()) {
                eCloner cloner;
                eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set)));
                // Both channels now refer to one array, so a later write through either shows in
                // both.
                copy->texCoords[1] = copy->texCoords[0];
                copy->numTexCoordArrays = 2;
                preparedSet = geometry.emplace(set, copy).first;
            }
            mesh->setGeoSet(preparedSet->second.get());
        }
        mesh->effect = theDXRenderer.getProxyEffect();
    }
}

eRef<eBitmap> eCastShadowMapToTrees::makeAreaColorBitmap(float) {
    return eBitmap::load(bitmapName.c_str());
}

// Other messages, and the rest of the enumeration, go on to the base class, which lists its own
// properties after this one.
int eCastShadowMapToTrees::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("bitmapName", propertyOffset(&eCastShadowMapToTrees::bitmapName),
                          "<unspecified property .bitmapName>");
    }
    return eGrassScatter::meta(object, msg);
}
