/*
 * Reduces the number of groups and meshes below a group by baking transforms into vertices and
 * joining meshes of equal material. A pass hangs a temporary root under the group, walks the tree
 * and moves each mesh it can bake to that root, in the group's own space, then joins what fits
 * there and hands the results back sorted. Groups that must survive get an optimizer of their own,
 * whose counts are added to the parent's. Reference counts steer much of this: a group held
 * elsewhere stays, and a shared geometry set is cloned before it is transformed or extended.
 */
#include "engine/build/optimize.h"

#include "engine/anim/ctrl.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/path.h"
#include "lang/cloner.h"
#include "lang/text_utils.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t OBJECT_PROXY = 6;
constexpr std::uint32_t PROXY_LOADED = 0x10000;
constexpr std::uint32_t NEVER_MERGED = 0x80000000;
// Two sets are joined only if they agree in these low five bits: flags 0x21 and 0x01 agree, 0x01
// and 0x03 do not.
constexpr std::uint32_t ARRAY_FLAGS = 0x1F;

const char BANNER_RULE[] = " /================================================================ ";

bool isExactly(const eNode* node, const eTypeInfo* type) {
    return node->getTypeInfo() == type;
}

// The scale has to be exactly 1, while position and rotation may be off by 1e-6. A rotation of
// (0,0,0,-1) is the same turn but does not count as identity, so it is simply baked.
bool isIdentity(const eSRP& srp) {
    const float e = 1e-6f;
    return srp.scale == 1.0f && std::fabs(srp.position.x) <= e && std::fabs(srp.position.y) <= e &&
           std::fabs(srp.position.z) <= e && std::fabs(srp.rotation.x) <= e &&
           std::fabs(srp.rotation.y) <= e && std::fabs(srp.rotation.z) <= e &&
           std::fabs(srp.rotation.w - 1.0f) <= e;
}

bool animated(eRefCounter* ctrl) {
    return ctrl && ctrl->isKindOf(&eCtrlBase::typeInfo) && static_cast<eCtrlBase*>(ctrl)->isAnimated();
}

bool startsWith(const eNode* node, const char* prefix) {
    return std::strncmp(node->getName().c_str(), prefix, std::strlen(prefix)) == 0;
}

// The part of a name from its first '@', or null.
const char* atSuffix(const eNode* node) {
    return std::strchr(node->getName().c_str(), '@');
}

// Names with a suffix come first, ordered by the text from the '@' on, so "wall@1" precedes
// "tree@2" and both precede "arch".
int compareAt(eNode* a, eNode* b) {
    const char* sa = atSuffix(a);
    const char* sb = atSuffix(b);
    if (sa && !sb)
        return -1;
    if (!sa && sb)
        return 1;
    if (sa && sb)
        return std::strcmp(sa, sb);
    return 0;
}

eMaterial* materialOf(eNode* node) {
    return node->isKindOf(&eGeometry::typeInfo) ? static_cast<eGeometry*>(node)->getMaterial() : nullptr;
}

bool alphaTested(const eMaterial* material) {
    if (!(material->flags & eMaterial::ALPHA_TEST) || material->layers.count() == 0)
        return false;
    const eTexture* first = material->layers[0];
    return first && first->bitmap && first->bitmap->hasAlpha();
}

const char* bitmapName(const eTexture* layer) {
    return layer && layer->bitmap ? layer->bitmap->getName().c_str() : "";
}

bool isGroupLike(eNode* node) {
    if (node->isKindOf(&ePivot::typeInfo) || node->isKindOf(&eEnvironment::typeInfo) ||
        isExactly(node, &eGroup::typeInfo) || isExactly(node, &eTransform::typeInfo))
        return true;
    return node->isKindOf(&eProxy::typeInfo) && static_cast<eProxy*>(node)->getCategory() == OBJECT_PROXY;
}

} // namespace

// Keys in order: '@' suffix, opaque before transparent, higher transparency layer first, no alpha
// test before alpha test, no material before some, fewer layers first, then bitmap names without
// regard to case. Different materials can agree in all of these, so 0 does not mean that both
// nodes use the same material.
int compareMaterialOrder(eNode* a, eNode* b) {
    if (int at = compareAt(a, b))
        return at;
    eMaterial* ma = materialOf(a);
    eMaterial* mb = materialOf(b);
    const bool ta = ma && ma->isTransparent();
    const bool tb = mb && mb->isTransparent();
    if (ta != tb)
        return ta ? 1 : -1;
    const int la = ma ? ma->transparencyLayer : 0;
    const int lb = mb ? mb->transparencyLayer : 0;
    if (la != lb)
        return la > lb ? -1 : 1;
    if (ma == mb)
        return 0;
    const bool aa = ma && alphaTested(ma);
    const bool ab = mb && alphaTested(mb);
    if (aa != ab)
        return aa ? 1 : -1;
    if (!ma || !mb)
        return ma ? 1 : -1;
    if (ma->layers.count() != mb->layers.count())
        return ma->layers.count() < mb->layers.count() ? -1 : 1;
    for (int i = 0; i < ma->layers.count(); ++i)
        if (int names = strCompareNoCase(bitmapName(ma->layers[i]), bitmapName(mb->layers[i])))
            return names;
    return 0;
}

// Two geometries follow the material order. For other pairs the '@' suffix decides, then between
// two proxies the normalised lower-case target, and last of all non-groups go before groups.
int compareChildOrder(eNode* a, eNode* b) {
    if (a->isKindOf(&eGeometry::typeInfo) && b->isKindOf(&eGeometry::typeInfo))
        return compareMaterialOrder(a, b);
    if (int at = compareAt(a, b))
        return at;
    if (a->isKindOf(&eProxy::typeInfo) && b->isKindOf(&eProxy::typeInfo)) {
        eString ta = normalizePath(static_cast<eProxy*>(a)->getTarget(), PATH_LOWER);
        eString tb = normalizePath(static_cast<eProxy*>(b)->getTarget(), PATH_LOWER);
        if (int names = strCompareNoCase(ta.c_str(), tb.c_str()))
            return names;
    }
    const bool ga = a->isKindOf(&eGroup::typeInfo);
    const bool gb = b->isKindOf(&eGroup::typeInfo);
    if (ga != gb)
        return ga ? 1 : -1;
    return 0;
}

namespace {

// Reorders a group's children with a stable sort, so that equal children keep their order.
template <class Compare>
void sortChildren(eGroup* group, Compare compare) {
    // These references keep the children alive while they are detached from the group.
    std::vector<eRef<eNode>> children;
    for (int i = 0; i < group->childCount(); ++i)
        children.push_back(eRef<eNode>(group->child(i)));
    std::stable_sort(children.begin(), children.end(), [&](const eRef<eNode>& a, const eRef<eNode>& b) {
        return compare(a.get(), b.get()) < 0;
    });
    for (const eRef<eNode>& child : children)
        group->detachChild(child);
    for (const eRef<eNode>& child : children)
        group->attachChild(child);
}

} // namespace

// A negative size limit selects 1024; zero is kept as a real limit. The parent is a plain pointer
// and has to outlive this object's passes.
eOptimize::eOptimize(bool verbose, float sizeLimit, bool flattenAll, bool keepTransforms, eOptimize* parent)
    : _verbose(verbose), _sizeLimit(sizeLimit < 0.0f ? 1024.0f : sizeLimit), _flattenAll(flattenAll),
      _keepTransforms(keepTransforms), _parent(parent) {}

// With children a, b@1 and c@2 the environment keeps a, while the others go to copies named
// "#dummy_env@1" and "#dummy_env@2". A child that is the only one left needs no copy: its
// environment takes the suffix itself. The copies no longer match the name test, so the outer loop
// passes over them.
void eOptimize::splitDummyEnvironments(eGroup* group) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* node = group->child(i);
        if (!node->isKindOf(&eEnvironment::typeInfo) || node->getName() != eString("#dummy_env"))
            continue;
        auto* dummy = static_cast<eEnvironment*>(node);
        for (int c = 0; c < dummy->childCount();) {
            eRef<eNode> child(dummy->child(c));
            const char* suffix = atSuffix(child);
            if (!suffix) {
                ++c;
                continue;
            }
            eEnvironment* holder = dummy;
            if (dummy->childCount() >= 2) {
                holder = new eEnvironment(eString("UntitledEnvironment"));
                holder->setName(dummy->getName());
                holder->setAlpha(dummy->getAlpha());
                holder->setVisCtrl(dummy->getVisCtrl());
                const std::uint32_t copied =
                    eNode::VISIBLE | eNode::ENABLED | eNode::UPDATE | eEnvironment::FOG_ON;
                // Cleared first, so that a flag the constructor may have set does not survive
                // where the dummy has it off.
                holder->setFlags(copied, false);
                holder->setFlags(dummy->getFlags() & copied, true);
                holder->setNoCollideFlags(dummy->getNoCollideFlags());
                holder->setFog(dummy->getFog());
                for (int l = 0; l < dummy->lightCount(); ++l)
                    holder->addLight(dummy->light(l));
                group->attachChild(holder, group->indexOfChild(dummy) + 1);
                dummy->detachChild(child);
                holder->attachChild(child);
            } else {
                ++c;
            }
            holder->setName(holder->getName() + eString(suffix));
        }
    }
}

// With flattenAll whatever the caller passes counts as collapsible. Otherwise a group is kept if
// something depends on the node itself, such as an animated controller, a reference besides the
// tree's or a marked name. The caller must have dropped its own reference, or the count test would
// fail.
bool eOptimize::isCollapsible(eNode* node) const {
    if (_flattenAll)
        return true;
    if (!isExactly(node, &eGroup::typeInfo) && !isExactly(node, &eTransform::typeInfo))
        return false;
    if (animated(node->getVisCtrl()))
        return false;
    if (node->refCount() != 1 || startsWith(node, "+"))
        return false;
    if (node->isKindOf(&eTransform::typeInfo)) {
        auto* transform = static_cast<eTransform*>(node);
        if (_keepTransforms || animated(transform->getSRPCtrl()))
            return false;
    }
    for (const char* prefix : {"VS-", "#VS-", "SW:", "ZS:", "XS:"})
        if (startsWith(node, prefix))
            return false;
    return true;
}

// Moves the mesh to the root with the transform worked into its vertices. A mesh with a modifier
// stays under its parent unless flattenAll is set, and the caller notices this by the unchanged
// parent. A shared set is cloned first, as its other users must not move.
void eOptimize::bakeMesh(eTriMesh* mesh, const eSRP& transform) {
    if (mesh->getModifier()) {
        if (!_flattenAll)
            return;
        if (mesh->getGeoSet())
            mesh->getModifier()->apply(mesh->getGeoSet());
        mesh->modifier = nullptr;
    }
    if (!isIdentity(transform) && mesh->getGeoSet()) {
        if (mesh->getGeoSet()->refCount() > 1) {
            eCloner cloner;
            mesh->geoSet = static_cast<eGeoSet*>(cloner.clone(mesh->getGeoSet()));
        }
        eGeoSet* set = mesh->getGeoSet();
        set->transform(transform);
        if (set->aabbTree)
            set->rebuildAABBTree();
        mesh->setFlags(eNode::WORLD_MOVED, true);
        mesh->invalidateBox();
    }
    eRef<eNode> held(mesh);
    mesh->detach();
    _root->attachChild(mesh);
}

// The transform leads from this group's space to that of the group being optimized. The index
// advances only when a child stays; after a mesh has moved or a group has gone, the next child
// already stands at i.
void eOptimize::processChildren(eGroup* group, const eSRP& transform) {
    for (int i = 0; i < group->childCount();) {
        eRef<eNode> node(group->child(i));
        // The temporary root is itself a child of the optimized group and would otherwise be taken
        // for a plain group.
        if (node.get() == _root.get() || !node->getParent()) {
            ++i;
            continue;
        }
        if (isGroupLike(node)) {
            auto* child = static_cast<eGroup*>(node.get());
            const bool proxy = node->isKindOf(&eProxy::typeInfo);
            if (proxy && (child->childCount() == 0 || !node->hasFlags(PROXY_LOADED))) {
                ++i;
                continue;
            }
            // The reference held here is not the tree's.
            node = nullptr;
            if (isCollapsible(child)) {
                // The local transform is applied before the outer one: without rotation or scale,
                // a vertex at x 1 in a transform at 10 inside one at 100 is baked to 111.
                const eSRP inner = child->isKindOf(&eTransform::typeInfo)
                                       ? static_cast<eTransform*>(child)->getLocalSRP() * transform
                                       : transform;
                processChildren(child, inner);
                // An Actor may go at a count of two, other groups at one; a higher count means a
                // further holder. The "+" test is repeated here because flattenAll bypasses the
                // one in isCollapsible.
                const int ownRefs = child->isKindOf(&Actor::typeInfo) ? 2 : 1;
                if (child->childCount() == 0 && child->refCount() == ownRefs && !startsWith(child, "+")) {
                    child->detach();
                    ++groupsRemoved;
                    continue;
                }
            } else {
                if (_verbose)
                    std::printf(" group cannot be collapsed: %s spawning new eOptimize.\n",
                                child->getName().c_str());
                // The kept group becomes the frame for its own meshes: they are baked into its
                // space and joined only among themselves.
                eOptimize nested(_verbose, _sizeLimit, _flattenAll, _keepTransforms, this);
                nested.pass(child);
            }
        } else if (isExactly(node, &eTriMesh::typeInfo)) {
            bakeMesh(static_cast<eTriMesh*>(node.get()), transform);
            if (node->getParent() != group)
                continue;
        } else if (_verbose) {
            std::printf("unrecognized node [%s]: %s\n", node->getTypeInfo()->name(), node->getName().c_str());
        }
        ++i;
    }
}

// Callers pass meshes of one material, so surface materials matter only where both have none. The
// name tests differ: "naviMesh" is matched at the start in any case, "deb" anywhere but only in
// lower case, so "debris" is never joined either.
bool eOptimize::combinable(eTriMesh* base, eTriMesh* other) const {
    if (!base->getMaterial() && !other->getMaterial() &&
        base->getSurfaceMaterial() != other->getSurfaceMaterial())
        return false;
    if (base->isVisible() != other->isVisible() || base->getNoCollideFlags() != other->getNoCollideFlags() ||
        base->getLayerMask() != other->getLayerMask())
        return false;
    for (eTriMesh* mesh : {base, other}) {
        if (mesh->getFlags() & (NEVER_MERGED | PROXY_LOADED) || mesh->getModifier())
            return false;
        if (strStartsWithNoCase(mesh->getName().c_str(), "naviMesh") ||
            std::strstr(mesh->getName().c_str(), "deb"))
            return false;
    }
    // The limit applies to the joint box, which grows with each mesh joined: at a limit of 1024, x
    // ranges 0 to 600 and 500 to 1100 span 1100 and stay apart.
    eBox3 both = base->getLocalBox();
    both.merge(other->getLocalBox());
    if (both.isEmpty())
        return true;
    return both.maximum.x - both.minimum.x <= _sizeLimit && both.maximum.y - both.minimum.y <= _sizeLimit &&
           both.maximum.z - both.minimum.z <= _sizeLimit;
}

// The casts rely on the root holding only eTriMesh nodes, the sole type processChildren hands to
// bakeMesh. Each round takes the leading children of one material. The first absorbs all that fit;
// those refused stay in the run and later become the base themselves, so each round empties its
// run and the loop ends.
void eOptimize::combine(eGroup* group) {
    std::vector<eRef<eTriMesh>> remembered;
    while (_root->childCount() > 0) {
        sortChildren(_root, compareMaterialOrder);
        std::vector<eTriMesh*> run;
        eMaterial* material = materialOf(_root->child(0));
        for (int i = 0; i < _root->childCount() && materialOf(_root->child(i)) == material; ++i)
            run.push_back(static_cast<eTriMesh*>(_root->child(i)));
        if (_verbose)
            std::printf("%i nodes with material %p\n", int(run.size()), static_cast<void*>(material));
        while (!run.empty()) {
            eTriMesh* base = run.front();
            for (std::size_t k = 1; k < run.size();) {
                eTriMesh* other = run[k];
                eGeoSet* baseSet = base->getGeoSet();
                eGeoSet* otherSet = other->getGeoSet();
                if (!baseSet || !otherSet || !combinable(base, other) ||
                    baseSet->getPrimitiveKind() != otherSet->getPrimitiveKind() ||
                    (baseSet->flags & ARRAY_FLAGS) != (otherSet->flags & ARRAY_FLAGS)) {
                    ++k;
                    continue;
                }
                if (_verbose)
                    std::printf("combining %s and %s\n", other->getName().c_str(), base->getName().c_str());
                if (baseSet->refCount() > 1) {
                    eCloner cloner;
                    base->geoSet = static_cast<eGeoSet*>(cloner.clone(baseSet));
                    baseSet = base->getGeoSet();
                }
                baseSet->append(otherSet);
                if (baseSet->aabbTree)
                    baseSet->rebuildAABBTree();
                base->setName(base->getName() + " + " + other->getName());
                ++combinedMeshes;
                // Comes after the last use of the mesh's set and name, since the tree may hold its
                // final reference.
                other->detach();
                run.erase(run.begin() + std::ptrdiff_t(k));
                base->invalidateBox();
            }
            remembered.push_back(eRef<eTriMesh>(base));
            base->detach();
            run.erase(run.begin());
        }
    }
    // Attached last to first; the stable sort in pass keeps this order among children it finds
    // equal.
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it)
        group->attachChild(*it);
}

// Environments are split first so that the walk also reaches the new ones, and sorting waits until
// the joined meshes are back in the group. The counts restart at zero with each call.
void eOptimize::pass(eGroup* group) {
    groupsRemoved = 0;
    combinedMeshes = 0;
    splitDummyEnvironments(group);
    _root = new eGroup(eString("$$$.optimizer-root.$$$"));
    group->attachChild(_root);
    processChildren(group, eSRP::identity());
    combine(group);
    sortChildren(group, compareChildOrder);
    group->detachChild(_root);
    _root = nullptr;
    if (_parent) {
        _parent->groupsRemoved += groupsRemoved;
        _parent->combinedMeshes += combinedMeshes;
    }
}

void optimizeGroup(eGroup* group, bool verbose, float sizeLimit, bool flattenAll, bool keepTransforms) {
    auto banner = [](const char* line) { std::printf("%s\n%s\n%s\n", BANNER_RULE, line, BANNER_RULE); };
    if (verbose) {
        std::printf("optimize version: 05-30.\n");
        banner(" //                     before optimize                            ");
    }
    eOptimize optimize(verbose, sizeLimit, flattenAll, keepTransforms);
    optimize.pass(group);
    if (flattenAll) {
        if (verbose)
            banner(" //           flattenAll: 2nd pass                                 ");
        // Works on what the first pass left, and the totals printed below are those of this pass
        // alone.
        optimize.pass(group);
    }
    std::printf("%i groups removed\n%i combined meshes\n", optimize.groupsRemoved, optimize.combinedMeshes);
    if (verbose)
        banner(" //                      after optimize                            ");
    std::fflush(stdout);
}
