/*
 * Bakes light into the vertex colours of trees made of billboards, then fuses the billboards of
 * each tree into few meshes. A walk from the root keeps a stack of the environments around it and
 * stops at proxies whose target has one of two prefixes. Each billboard there gets one ambient and
 * one diffuse sum from those environments' lights, which is spread over its meshes by height.
 * Merging must come last, because it moves every vertex to its billboard's centre and so destroys
 * the heights the colouring reads.
 */
#include "particle/tree_static_lighting.h"

#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

E_TABLE_CLASS_RECORD(ePrecomputeTreeStaticLighting, Gadget, eCreate<ePrecomputeTreeStaticLighting>,
                     ePrecomputeTreeStaticLighting::meta);

namespace {

using Lighting = ePrecomputeTreeStaticLighting::Lighting;
using MaterialCache = std::map<eMaterial*, eRef<eMaterial>>;

// The transforms' local placements from `to` up to, not including, `from` (null: to the root),
// deepest first: a point in to's space carried into from's.
eSRP chainBetween(const eNode* from, eNode* to) {
    eSRP chain = eSRP::identity();
    // Nodes that are not transforms add nothing. If `from` is not above `to`, the walk runs on to
    // the root just as it does for null.
    for (eNode* node = to; node && node != from; node = node->getParent())
        if (node->isKindOf(&eTransform::typeInfo))
            chain = chain * static_cast<eTransform*>(node)->getLocalSRP();
    return chain;
}

// The world placement of the nearest transform at or above node.
eSRP frameOf(eNode* node) {
    return chainBetween(nullptr, node);
}

// A zero vector stays zero instead of dividing by zero, so a billboard exactly at its centre has
// no facing direction.
ePoint3 unit(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

// An animated light is baked with the value its controller has at 0. The alpha counts only when
// there is no controller.
float multiplierOf(const eLight& light) {
    if (eCtrl<float>* ctrl = light.getVisCtrl())
        return ctrl->evaluate(0.0f);
    return light.getAlpha();
}

// The fourth component is left alone; lightPoint sets it to 1 when its sums are done.
void addScaled(ePoint4& sum, const ePoint4& colour, float f) {
    sum.x += f * colour.x;
    sum.y += f * colour.y;
    sum.z += f * colour.z;
}

bool startsWithNoCase(const eString& text, const eString& prefix) {
    return strStartsWithNoCase(text.c_str(), prefix.c_str());
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// State of one bake. It refers to the gadget for its settings and must not outlive it.
struct Walk {
    const ePrecomputeTreeStaticLighting& gadget;
    ePoint4 sceneAmbient;
    // A stack, outermost first, of the environments that enclose the node being visited. Each one
    // is pushed before its children and popped after them, so its lights do not reach its
    // siblings.
    std::vector<eEnvironment*> environments;

    void walkTrees(eNode* node);
    void lightNode(eNode* node, eNode* centre, float radius, MaterialCache& cache, bool single);
    void applyLighting(eNode* node, const Lighting& lighting, MaterialCache& cache, bool single);
    void lightMesh(eTriMesh* mesh, const Lighting& lighting, MaterialCache& cache, bool single);
};

// Descends through groups but not into proxies, which are handed to lightNode whole. Merging
// changes only what lies below the proxy, so the child indices of the loops above it stay valid.
void Walk::walkTrees(eNode* node) {
    if (!node->isKindOf(&eProxy::typeInfo)) {
        if (!node->isKindOf(&eGroup::typeInfo))
            return;
        const bool environment = node->isKindOf(&eEnvironment::typeInfo);
        if (environment)
            environments.push_back(static_cast<eEnvironment*>(node));
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            walkTrees(group->child(i));
        if (environment)
            environments.pop_back();
        return;
    }
    auto* proxy = static_cast<eProxy*>(node);
    // The prefixes are compared with the proxy's target, while the KEEP_ test further down looks
    // at its own name. A proxy with no environment around it keeps its colours and its billboards.
    if (environments.empty() || !(startsWithNoCase(proxy->getTarget(), gadget.proxyPrefix) ||
                                  startsWithNoCase(proxy->getTarget(), gadget.proxy2Prefix)))
        return;
    eArray<eNode*> billboards;
    collectNodesByNameStartsWith(billboards, proxy, eString(), &eBillboard::typeInfo);
    const bool single = billboards.count() == 1;
    // One cache per tree: meshes that shared a material get the same copy. Merging depends on
    // this, since it compares materials by pointer.
    MaterialCache cache;
    // The radius of -1 means none was given, and lightPoint then judges facing by direction alone.
    lightNode(proxy, proxy, -1.0f, cache, single);
    if (!single && !startsWithNoCase(proxy->getName(), eString("KEEP_")))
        ePrecomputeTreeStaticLighting::mergeBillboards(proxy);
}

// Centre and radius are passed by value, so a normal centre found on the way down applies to its
// own subtree and not to its siblings. The first billboard met on a branch settles the lighting
// for everything below it.
void Walk::lightNode(eNode* node, eNode* centre, float radius, MaterialCache& cache, bool single) {
    if (node->isKindOf(&eBillboard::typeInfo)) {
        const Lighting lighting = ePrecomputeTreeStaticLighting::lightPoint(
            frameOf(node).position, frameOf(centre).position, radius, environments, sceneAmbient);
        applyLighting(node, lighting, cache, single);
        return;
    }
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    if (node->isKindOf(&eTransform::typeInfo) &&
        startsWithNoCase(node->getName(), eString("xform of +normal_center"))) {
        // A name ending in "radius=2.5" sets the radius to 2.5. Without a readable number the
        // radius from above stays in force while the centre still moves here.
        centre = node;
        if (const char* given = std::strstr(node->getName().c_str(), "radius="))
            std::sscanf(given, "radius=%f", &radius);
    }
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        lightNode(group->child(i), centre, radius, cache, single);
}

void Walk::applyLighting(eNode* node, const Lighting& lighting, MaterialCache& cache, bool single) {
    if (node->isKindOf(&eTriMesh::typeInfo))
        lightMesh(static_cast<eTriMesh*>(node), lighting, cache, single);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        applyLighting(group->child(i), lighting, cache, single);
}

// Gives the mesh its own material copy and writes the lighting into its vertex colours. The
// colours already there are added to, not replaced, so running this twice on the same mesh counts
// the light twice.
void Walk::lightMesh(eTriMesh* mesh, const Lighting& lighting, MaterialCache& cache, bool single) {
    // The gradient below is doubled unless the material has a light map; a mesh without a material
    // is doubled too.
    float k = 2.0f;
    if (eMaterial* material = mesh->getMaterial()) {
        material->detectLightMaps();
        if (material->flags & eMaterial::LIGHT_MAP)
            k = 1.0f;
        auto prepared = cache.find(material);
        if (prepared == cache.end()) {
            eCloner cloner;
            eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
            if (copy->materialState) {
                // A cloned material may still share its state object with the original, and
                // switching the flag there would change meshes outside this tree.
                if (copy->materialState->refCount() > 1) {
                    eCloner stateCloner;
                    copy->materialState =
                        static_cast<eMaterialState*>(stateCloner.clone(copy->materialState.get()));
                }
                copy->materialState->setA3D(false);
            }
            prepared = cache.emplace(material, copy).first;
        }
        mesh->setMaterial(prepared->second.get());
    }

    eGeoSet* set = mesh->getGeoSet();
    if (!set)
        return;
    // Written below: a set or colour array another mesh shows is copied first.
    if (set->refCount() > 1) {
        eCloner cloner;
        eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set)));
        mesh->setGeoSet(copy.get());
        set = copy.get();
    }
    if (!set->colors)
        setConstantVertexColors(mesh, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
    else if (set->colors->refCount() > 1) {
        eCloner cloner;
        set->colors = static_cast<eGeoArray<ePoint4>*>(cloner.clone(set->colors.get()));
    }
    // Looked at again because the mesh may still have no colours after the call above.
    if (!set->colors)
        return;
    eGeoArray<ePoint4>& colours = *set->colors;

    // A lone billboard gets the same sum on every vertex, with no gradient and no doubling.
    // Ambient 0.2 and diffuse 0.3 turn a channel of 0.4 into 0.9, and one of 0.6 is cut to 1.
    if (single) {
        const ePoint4 add(lighting.ambient.x + lighting.diffuse.x, lighting.ambient.y + lighting.diffuse.y,
                          lighting.ambient.z + lighting.diffuse.z, 0.0f);
        for (int i = 0; i < colours.count; ++i) {
            ePoint4& c = colours[i];
            c = ePoint4(clamp01(c.x + add.x), clamp01(c.y + add.y), clamp01(c.z + add.z), clamp01(c.w));
        }
        return;
    }

    // The lowest and highest z in the mesh's own space become the ends of the gradient.
    const e3fXArray* points = set->points[set->currentCopy].get();
    float z0 = 0.0f, z1 = 0.0f;
    if (points && points->count > 0) {
        z0 = z1 = (*points)[0].z;
        for (int i = 1; i < points->count; ++i)
            z0 = std::min(z0, (*points)[i].z), z1 = std::max(z1, (*points)[i].z);
    }
    // The proportion splits the ambient light: that share is added at every height, and the rest
    // joins the diffuse light in the top colour. With proportion 0.3, ambient 0.5 and diffuse 0.4,
    // the top is 0.4 + 0.7 * 0.5 = 0.75.
    const float p = gadget.ambientToDiffuseProportion, scaleFactor = gadget.topColorScaleFactor;
    const float top[3] = {lighting.diffuse.x + (1.0f - p) * lighting.ambient.x,
                          lighting.diffuse.y + (1.0f - p) * lighting.ambient.y,
                          lighting.diffuse.z + (1.0f - p) * lighting.ambient.z};
    const float black[3] = {gadget.blackColor.x, gadget.blackColor.y, gadget.blackColor.z};
    const float ambient[3] = {lighting.ambient.x, lighting.ambient.y, lighting.ambient.z};
    for (int i = 0; i < colours.count; ++i) {
        // A mesh with no height has its whole gradient at the bottom.
        float h = 0.0f;
        // Colours beyond the last point have no height and count as the bottom.
        if (points && i < points->count && z1 > z0)
            h = clamp01(((*points)[i].z - z0) / (z1 - z0));
        ePoint4& c = colours[i];
        float rgb[3] = {c.x, c.y, c.z};
        // Continuing with top 0.75, a black of 0, scale 0.7 and half height: g is 0.375, scaled
        // 0.2625, plus 0.3 * 0.5 gives 0.4125. On a vertex that was 0 the result is 0.825 when
        // doubled and 0.4125 with a light map.
        for (int ch = 0; ch < 3; ++ch) {
            const float g = black[ch] + (top[ch] - black[ch]) * h;
            rgb[ch] = clamp01((g * scaleFactor + p * ambient[ch] + rgb[ch]) * k);
        }
        // Alpha is multiplied as well, so without a light map 0.5 already becomes fully opaque.
        c = ePoint4(rgb[0], rgb[1], rgb[2], clamp01(c.w * k));
    }
}

// One pass gathers meshes of a single material, that of the first mesh it converts. The reference
// in `merged` keeps that mesh alive after it is detached from its billboard, and `again` records
// that a mesh of another material was left behind.
struct MergePass {
    eGroup* group;
    eRef<eTriMesh> merged;
    bool again = false;

    bool visit(eNode* node, eNode* billboard);
    void convert(eTriMesh* mesh, eNode* billboard);
};

// Visits the group's children; the consumed ones leave it.
bool visitChildren(MergePass& pass, eGroup* group, eNode* billboard) {
    // The index moves on only when the child stays, because detaching one shifts the later ones
    // down. The local reference keeps the child alive while it is being removed.
    for (int i = 0; i < group->childCount();) {
        eRef<eNode> child(group->child(i));
        if (pass.visit(child.get(), billboard))
            group->detachChild(child.get());
        else
            ++i;
    }
    // True tells the caller that this group can go too, so billboards emptied by the merge
    // disappear with their meshes. A group that had no children to begin with is also removed.
    return group->childCount() == 0;
}

// Returns true when the caller should detach the node. Nodes named with a leading '+' and pivots
// stay in place, and a group among them is merged within itself instead of into the outer mesh.
bool MergePass::visit(eNode* node, eNode* billboard) {
    const bool isGroup = node->isKindOf(&eGroup::typeInfo);
    if (node->getName().c_str()[0] == '+' || node->isKindOf(&ePivot::typeInfo)) {
        if (isGroup)
            ePrecomputeTreeStaticLighting::mergeBillboards(static_cast<eGroup*>(node));
        return false;
    }
    if (node->isKindOf(&eTriMesh::typeInfo)) {
        auto* mesh = static_cast<eTriMesh*>(node);
        // Only meshes below a billboard are taken. This also protects the result of an earlier
        // pass, which hangs directly under the group and so is met with no billboard.
        if (!billboard || mesh->getModifier() || !mesh->getGeoSet())
            return false;
        // The first material met wins the pass. With meshes of materials A, B, A, this pass joins
        // both A meshes and the next one takes B.
        if (merged && merged->getMaterial() != mesh->getMaterial()) {
            again = true;
            return false;
        }
        convert(mesh, billboard);
        return true;
    }
    if (!isGroup)
        return false;
    // A transform with a controller can move, so its content must not be frozen into the outer
    // group's space. It is merged on its own and remains a child.
    if (node->isKindOf(&eTransform::typeInfo) && static_cast<eTransform*>(node)->getSRPCtrl()) {
        ePrecomputeTreeStaticLighting::mergeBillboards(static_cast<eGroup*>(node));
        return false;
    }
    if (node->isKindOf(&eBillboard::typeInfo))
        billboard = node;
    return visitChildren(*this, static_cast<eGroup*>(node), billboard);
}

// Turns each vertex into the billboard's centre plus an offset kept in the normal. Here b places
// the billboard in the group and m places the mesh within the billboard; s is the billboard's
// scale times that of the transforms above the group, so the offsets carry their full size.
void MergePass::convert(eTriMesh* mesh, eNode* billboard) {
    const eSRP b = chainBetween(group, billboard);
    const eSRP m = chainBetween(billboard, mesh);
    eTransform* above = group->getParentTransform();
    const float s = (above ? frameOf(above).scale : 1.0f) * b.scale;

    eGeoSet* set = mesh->getGeoSet();
    eCloner cloner;
    if (!merged || set->refCount() > 1) {
        // The first mesh's set takes the others' vertices; another mesh may show it.
        eRef<eGeoSet> copy(static_cast<eGeoSet*>(cloner.clone(set)));
        mesh->setGeoSet(copy.get());
        set = copy.get();
    }
    // A set's own copy can still share its arrays with the original, and the loop below overwrites
    // both points and normals.
    for (int k = 0; k < 2; ++k) {
        for (eRef<e3fXArray>* array : {&set->points[k], &set->normals[k]})
            if (*array && (*array)->refCount() > 1)
                *array = static_cast<e3fXArray*>(cloner.clone(array->get()));
    }
    e3fXArray* points = set->points[set->currentCopy].get();
    e3fXArray* normals = set->normals[set->currentCopy].get();
    if (points) {
        // The normals are needed as storage for the offsets, so a mesh without them gets an array
        // of matching length.
        if (!normals) {
            eRef<e3fXArray> made(new e3fXArray());
            made->resize(points->count);
            set->setNormals(made.get());
            normals = made.get();
        }
        for (int i = 0; i < points->count && i < normals->count; ++i) {
            // The offset has to be worked out before the point is overwritten, as v refers to that
            // same point. The axes are reordered to x, z, -y: an offset of (1, 2, 3) with s = 2 is
            // stored as (2, 6, -4). Afterwards all vertices of the mesh sit at the billboard's
            // position and the original normals are gone.
            const ePoint4& v = (*points)[i];
            const ePoint3 q = m.transformPoint(ePoint3(v.x, v.y, v.z));
            (*normals)[i] = ePoint4(q.x * s, q.z * s, -q.y * s, 0.0f);
            (*points)[i] = ePoint4(b.position.x, b.position.y, b.position.z, v.w);
        }
    }
    // The first converted mesh becomes the container. Later ones only append their vertices to it
    // and are then dropped by visitChildren.
    if (!merged)
        merged = mesh;
    else
        merged->getGeoSet()->append(set);
}

} // namespace

// Bakes the whole current scene in place, so the trees and the lights must already be in it at
// this point.
Actor* ePrecomputeTreeStaticLighting::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    const auto started = std::chrono::steady_clock::now();
    bake(eScene::current());
    std::printf(
        "ePrecomputeTreeStaticLighting: took %.1f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return owner;
}

// A null root does nothing, and with no current scene the scene's ambient counts as zero. Baking
// the same root again brightens lone billboards further, since their colours are added to.
void ePrecomputeTreeStaticLighting::bake(eNode* root) {
    if (!root)
        return;
    eScene* scene = eScene::current();
    Walk walk{*this, scene ? scene->ambientColor : ePoint4(0.0f, 0.0f, 0.0f, 0.0f), {}};
    walk.walkTrees(root);
}

// Sums the light at a world position. The direction from the centre to the position serves as the
// surface normal, so billboards on the lit side of a crown come out brighter. Lights of all the
// given environments add up, and the sums are not clamped here.
ePrecomputeTreeStaticLighting::Lighting
ePrecomputeTreeStaticLighting::lightPoint(const ePoint3& position, const ePoint3& centre, float radius,
                                          const std::vector<eEnvironment*>& environments,
                                          const ePoint4& sceneAmbient) {
    Lighting result;
    result.ambient = ePoint4(sceneAmbient.x, sceneAmbient.y, sceneAmbient.z, 1.0f);
    const ePoint3 offset = position - centre;
    const ePoint3 n = unit(offset);
    for (eEnvironment* environment : environments)
        for (int i = 0; i < environment->lightCount(); ++i) {
            const eLight* light = environment->light(i);
            if (!light)
                continue;
            const float f = multiplierOf(*light);
            if (light->isKindOf(&eAmbientLight::typeInfo)) {
                addScaled(result.ambient, light->ambient, f);
            } else if (light->isKindOf(&eDirectionalLight::typeInfo)) {
                auto* directional = static_cast<const eDirectionalLight*>(light);
                eTransform* frame = const_cast<eLight*>(light)->getParentTransform();
                const eSRP world = frame ? frameOf(frame) : eSRP::identity();
                // This is the direction in which the light travels, towards the target if there is
                // one and otherwise along its own turned direction. It is negated next to point
                // back at the light.
                const ePoint3 d = directional->getTarget()
                                      ? frameOf(directional->getTarget()).position - world.position
                                      : world.rotation.rotate(directional->direction);
                const ePoint3 l = unit(d * -1.0f);
                // With a radius the light wraps around the crown: an offset of one radius towards
                // the light gives 1, the centre 0.5 and the far side 0. For radius 4 and 2 units
                // towards the light it is (2 / 4 + 1) * 0.5 = 0.75. Without one, everything past
                // the side is dark.
                const float facing = radius > 0.0f ? (l.dot(offset) / radius + 1.0f) * 0.5f : l.dot(n);
                addScaled(result.ambient, light->ambient, f);
                addScaled(result.diffuse, light->diffuse, clamp01(facing) * f);
            } else if (light->isKindOf(&eOmniLight::typeInfo)) {
                auto* omni = static_cast<const eOmniLight*>(light);
                eTransform* frame = const_cast<eLight*>(light)->getParentTransform();
                const ePoint3 at = frame ? frameOf(frame).transformPoint(omni->position) : omni->position;
                const ePoint3 v = at - position;
                // Distances below 1 count as 1, which keeps the divisor from shrinking towards
                // zero beside the lamp. With a quadratic factor of 0.25 alone, a distance of 4
                // gives 1 / 4 = 0.25.
                const float distance = std::max(v.length(), 1.0f);
                const float attenuation =
                    clamp01(1.0f / (omni->constantAttenuation + omni->linearAttenuation * distance +
                                    omni->quadraticAttenuation * distance * distance));
                // Omni lights judge facing by direction alone, even when a radius is given. Their
                // ambient part fades with distance but ignores facing.
                const float facing = clamp01(unit(v).dot(n));
                addScaled(result.ambient, light->ambient, attenuation * f);
                addScaled(result.diffuse, light->diffuse, facing * attenuation * f);
            }
        }
    result.ambient.w = result.diffuse.w = 1.0f;
    return result;
}

// Repeats until no mesh is left over for its material. This ends because a pass asks for another
// only after it has merged at least one mesh itself.
void ePrecomputeTreeStaticLighting::mergeBillboards(eGroup* group) {
    for (;;) {
        MergePass pass{group, nullptr};
        visitChildren(pass, group, nullptr);
        if (pass.merged) {
            eTriMesh* mesh = pass.merged.get();
            // The points no longer describe the corners, so the mesh is given the tree effect in
            // place of its own.
            mesh->effect = theDXRenderer.getTreeEffect();
            eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
            const eGeoSet* set = mesh->getGeoSet();
            const e3fXArray* points = set->points[set->currentCopy].get();
            const e3fXArray* normals = set->normals[set->currentCopy].get();
            for (int i = 0; points && normals && i < points->count && i < normals->count; ++i) {
                const ePoint4& p = (*points)[i];
                const ePoint4& o = (*normals)[i];
                // The offset's length is taken on every axis because the billboard may turn any
                // way. A centre at x = 5 with an offset of length 2 covers 3 to 7.
                const float r = ePoint3(o.x, o.y, o.z).length();
                box.extend(ePoint3(p.x - r, p.y - r, p.z - r));
                box.extend(ePoint3(p.x + r, p.y + r, p.z + r));
            }
            mesh->setLocalBox(box);
            // Locked because a box computed from the points alone would cover just the billboard
            // centres.
            mesh->setFlags(eNode::LOCAL_BOX_LOCKED, true);
            // Attached only after the visit is over, so the pass never meets its own result.
            group->attachChild(mesh);
        }
        if (!pass.again)
            return;
    }
}

int ePrecomputeTreeStaticLighting::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using Self = ePrecomputeTreeStaticLighting;
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("proxyPrefix", propertyOffset(&Self::proxyPrefix), "drzewo");
        e->enumStringProp("proxy2Prefix", propertyOffset(&Self::proxy2Prefix), "krzaczek");
        e->enumFloatProp("topColorScaleFactor", propertyOffset(&Self::topColorScaleFactor), 0.7f);
        e->enumFloatProp("ambientToDiffuseProportion", propertyOffset(&Self::ambientToDiffuseProportion),
                         0.3f);
        // The byte offsets 0, 4 and 8 require blackColor to hold its three floats one after
        // another. The colour's default is (0, 1, 0), so the bottom of the gradient is green
        // unless it is changed.
        e->enumFloatProp("blackColor.x", propertyOffset(&Self::blackColor) + 0, 0.0f);
        e->enumFloatProp("blackColor.y", propertyOffset(&Self::blackColor) + 4, 1.0f);
        e->enumFloatProp("blackColor.z", propertyOffset(&Self::blackColor) + 8, 0.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
