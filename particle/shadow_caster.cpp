/*
 * Draws shadow volumes for actors and reorders the scene tree so that the shadows land on the
 * surroundings and not on the casters. A caster gadget picks a mesh or builds a disc in begin(),
 * works out a far light point from a directional light near its owner, and joins the current
 * manager's list. prepareScene() then splits the tree so that the casting actors come after the
 * manager node and the other pass-1 nodes before it. Drawing the manager draws its listed casters
 * between two marker nodes. The list holds plain pointers, so a caster has to leave it before it
 * is destroyed.
 */
#include "particle/shadow_caster.h"

#include "data/global_settings.h"

#include "engine/app/scene_dump_link.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "particle/shadow_volume.h"
#include "particle/shadows.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/option_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

E_TABLE_CLASS_RECORD(eShadowCaster, Gadget, eCreate<eShadowCaster>, eShadowCaster::meta);
E_TABLE_CLASS_RECORD(eShadowManager, eNode, eCreate<eShadowManager>, eShadowManager::meta);

// Set by the "-nosv" option and read only when the manager draws: casters still register and the
// scene is still split while it is on.
bool noShadowVolumes = false;

namespace {

constexpr eErrorSite SHADOWS_SITE = eErrorSite::here("shadows");
// How far back along its direction the light point is put, so that rays reaching one caster are
// nearly parallel.
constexpr float LIGHT_DISTANCE = 100000.0f;
// Limit for the downward part of the light's direction: light shallower than 45 degrees is turned
// down to it, which bounds the length of the shadows.
constexpr float SIN_45 = 0.70710678f;
constexpr const char* NOT_FOUND =
    "Shadow eTriMesh 'shadow'  or  '+shadow_low'/'+shadow_high' not found. Root: '%s'.";
// Says that the limit was chosen to keep the game running smoothly on the console; goes with the
// tighter limits.
constexpr const char* CONSOLE_REMARK = "(To jest ograniczenie przyjęte, aby gra chodziła płynnie na Wii)";
// Says that the limit is a chosen one and mirrors no hardware or software limit; goes with the
// limits of the high mesh.
constexpr const char* GENERAL_REMARK = "(To ograniczenie jest przyjęte przez nas i nie ma odzwierciedlenia w "
                                       "ograniczeniach sprzętowych/programowych)";

// Not an owner: the constructor sets it and the destructor clears it, while registeredManager and
// the scene tree keep the object alive.
eShadowManager* theShadowManager = nullptr;
// Keeps the manager the first registration made until the last caster leaves; the scene may hold it
// longer.
eRef<eShadowManager> registeredManager;

bool startsWithNoCase(const eString& text, const char* prefix) {
    const char* s = text.c_str();
    // A text that ends before the prefix fails on its terminator, so nothing is read past it. The
    // casts matter because tolower is undefined for negative char values, which non-ASCII letters
    // can give.
    for (; *prefix; ++prefix, ++s)
        if (!*s ||
            std::tolower(static_cast<unsigned char>(*s)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// A mesh found by its name or with "+" in front.
eTriMesh* findMeshNamed(eNode* root, const char* name) {
    if (eNode* found = findNodeByNameAndType(root, name, &eTriMesh::typeInfo))
        return static_cast<eTriMesh*>(found);
    const eString plus = eString("+") + name;
    return static_cast<eTriMesh*>(findNodeByNameAndType(root, plus, &eTriMesh::typeInfo));
}

void disableShadowMesh(eTriMesh* mesh) {
    mesh->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}

// A node counts as inside itself, and a null node is inside nothing.
bool isInside(const eNode* node, const eNode* ancestor) {
    for (const eNode* n = node; n; n = n->getParent())
        if (n == ancestor)
            return true;
    return false;
}

// A node that is no transform takes the position of the nearest transform above it, or the origin
// when there is none.
ePoint3 worldPosition(eNode* node) {
    eTransform* transform =
        node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node) : node->getParentTransform();
    return transform ? transform->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

// The first directional light with a target in the environment, skipping those inside `skip`.
eDirectionalLight* aimedLightOf(eNode* node, const eNode* skip) {
    if (!node->isKindOf(&eEnvironment::typeInfo))
        return nullptr;
    auto* environment = static_cast<eEnvironment*>(node);
    for (int i = 0; i < environment->lightCount(); ++i) {
        eLight* light = environment->light(i);
        if (light && light->isKindOf(&eDirectionalLight::typeInfo) &&
            static_cast<eDirectionalLight*>(light)->getTarget() && !(skip && isInside(light, skip)))
            return static_cast<eDirectionalLight*>(light);
    }
    return nullptr;
}

// A node of p's kind, with p's name, look and flags, for the children split off from p; null for a
// kind the split cannot copy.
eRef<eGroup> makeSplitNode(eGroup* p) {
    // Exact types are compared, not kinds: a derived class could carry state that this copy would
    // lose, so it ends in the null result and splitAround() stops with an error.
    const eTypeInfo* type = p->getTypeInfo();
    eRef<eGroup> made;
    if (type == &eEnvironment::typeInfo) {
        auto* source = static_cast<eEnvironment*>(p);
        eRef<eEnvironment> environment(new eEnvironment(eString("UntitledEnvironment")));
        environment->setFlags(eEnvironment::FOG_ON, source->hasFlags(eEnvironment::FOG_ON));
        environment->setFog(source->getFog());
        for (int i = 0; i < source->lightCount(); ++i)
            environment->addLight(source->light(i));
        // The outer reference has to take over here, as the local one lets go at the end of the
        // block.
        made = environment.get();
    } else if (type == &eGroup::typeInfo) {
        made = new eGroup();
    } else if (type == &eTransform::typeInfo || type == &eProxy::typeInfo) {
        auto* source = static_cast<eTransform*>(p);
        eRef<eTransform> transform;
        if (type == &eProxy::typeInfo) {
            auto* sourceProxy = static_cast<eProxy*>(p);
            eRef<eProxy> proxy(new eProxy());
            proxy->setTarget(sourceProxy->getTarget());
            proxy->setCategory(sourceProxy->getCategory());
            proxy->setFlags(eNode::CTRL_RELATIVE, sourceProxy->hasFlags(eNode::CTRL_RELATIVE));
            transform = proxy.get();
        } else {
            transform = new eTransform();
        }
        // The split node becomes a sibling of p, so the same local placement and controller keep
        // the moved children where they were in the world.
        transform->setSRP(source->getLocalSRP());
        transform->setSRPCtrl(source->getSRPCtrl());
        made = transform.get();
    } else {
        return made;
    }
    made->setName(p->getName());
    made->setAlpha(p->getAlpha());
    made->setVisCtrl(p->getVisCtrl());
    constexpr std::uint32_t COPIED = eNode::VISIBLE | eNode::ENABLED | eNode::UPDATE;
    // Cleared first because the next call only adds flags: a default flag of the new node that p
    // lacks would otherwise stay on.
    made->setFlags(COPIED, false);
    made->setFlags(p->getFlags() & COPIED, true);
    made->setNoCollideFlags(p->getNoCollideFlags());
    return made;
}

// The scene cannot be split round the caster: the line and the whole scene's dump go to the dead
// log first, so that the tree that could not be split can be read after the stop.
[[noreturn]] void failSplit(eScene* scene, Actor* actor, eNode* node) {
    const eString actorPath = actor->getFullName();
    const eString nodePath = node->getFullName();
    const char* className = node->getTypeInfo()->name();
    // Holds at most 1023 characters, so long paths are cut in the dump's heading; the error below
    // is formatted again from the full strings.
    char line[1024];
    std::snprintf(line, sizeof line, "self shadowing problem. actor: %s (node: %s %s).", actorPath.c_str(),
                  className, nodePath.c_str());
    std::ostringstream text;
    text << line << "\n";
    writeSceneDumpText(scene, text);
    const std::string bytes = text.str();
    writeFile("c:/sv_dead_log.esd", bytes.data(), std::uint32_t(bytes.size()));
    eErrorfAt(SHADOWS_SITE, "self shadowing problem. actor: %s (node: %s %s).", actorPath.c_str(), className,
              nodePath.c_str());
}

// Whether node is or holds one of the waiting actors; those it holds leave the list, as they move
// with it.
bool takeWaitingActors(eNode* node, std::vector<Actor*>& waiting) {
    bool held = false;
    for (auto it = waiting.begin(); it != waiting.end();)
        if (isInside(*it, node)) {
            // erase returns the next element, so the iterator advances only in the other branch.
            it = waiting.erase(it);
            held = true;
        } else {
            ++it;
        }
    return held;
}

// Splits p round its child on the caster's path: the other pass-1 children that hold no waiting
// caster go, in order, to a new node of p's kind just after p, so that they stay where the shadows
// fall on them while p moves behind the shadow pass.
void splitAround(eScene* scene, Actor* actor, eGroup* p, eNode* onPath, std::vector<Actor*>& waiting) {
    // The children are gathered first and moved later, since detaching inside the loop would shift
    // the indices. The references keep each child alive between leaving p and joining the new
    // node.
    std::vector<eRef<eNode>> marked;
    for (int i = 0; i < p->childCount(); ++i) {
        eNode* child = p->child(i);
        // The test for the path child comes first, so waiting actors below it stay in the list and
        // get their own turn. A child that holds waiting actors stays under p whole, and the call
        // strikes those actors off even if the child is not in pass 1.
        if (child == onPath || takeWaitingActors(child, waiting))
            continue;
        if (child->hasFlags(eNode::DRAW_PASS_1))
            marked.emplace_back(child);
    }
    // With nothing to separate the tree stays as it is, and p may then be of a kind that
    // makeSplitNode() cannot copy.
    if (marked.empty())
        return;
    eRef<eGroup> split = makeSplitNode(p);
    if (!split)
        failSplit(scene, actor, p);
    // p lies strictly below the top group, as prepareScene() stops its climb there, so it has a
    // parent.
    eGroup* parent = p->getParent();
    parent->attachChild(split.get(), parent->indexOfChild(p) + 1);
    for (const eRef<eNode>& child : marked) {
        p->detachChild(child.get());
        split->attachChild(child.get(), -1);
    }
}

} // namespace

// Gives the far point that the light shines from, using only the direction from light to target. A
// direction of (1, 0, 0) is too shallow and becomes about (0.707, 0, -0.707), which gives the
// point (-70711, 0, 70711). Light and target at the same place count as light from straight above.
ePoint3 shadowLightOffset(const ePoint3& lightPosition, const ePoint3& targetPosition) {
    ePoint3 d = targetPosition - lightPosition;
    const float length = d.length();
    d = length > 0.0f ? d * (1.0f / length) : ePoint3(0.0f, 0.0f, -1.0f);
    if (d.z > -SIN_45) {
        // The compass heading is kept and only the slope changes. Light pointing straight up has
        // no heading to keep, and dividing by its near-zero length would fail, so it gets a fixed
        // one along x.
        const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
        const ePoint3 turned = horizontal > 1e-6f
                                   ? ePoint3(d.x / horizontal * SIN_45, d.y / horizontal * SIN_45, -SIN_45)
                                   : ePoint3(SIN_45, 0.0f, -SIN_45);
        return turned * -LIGHT_DISTANCE;
    }
    return targetPosition - d * LIGHT_DISTANCE;
}

// Builds a flat disc at height offset as one triangle strip without a centre vertex. At least
// three vertices are made, whatever n asks for. The set is returned without a reference held, so
// the caller has to hand it to an owner.
eGeoSet* makeSimpleShadowDisc(int n, float radius, float offset) {
    n = std::max(n, 3);
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = n;
    set->points[0] = new e3fXArray(n);
    set->strips = new eGeoArray<ushort>(1);
    set->strips->data[0] = ushort(n);
    for (int k = 0; k < n; ++k) {
        // Zigzags between the two ends of the rim so that consecutive vertices form the strip: for
        // n = 5 the rim points come in the order 4, 0, 3, 1, 2, each used once.
        const int i = k % 2 == 0 ? n - 1 - k / 2 : k / 2;
        const float angle = 2.0f * 3.14159265f * float(i) / float(n);
        set->points[0]->data[k] = ePoint4(radius * std::cos(angle), radius * std::sin(angle), offset, 1.0f);
    }
    return set;
}

// Only warns: a mesh over the limits is still used. A mesh with 300 triangles and 200 vertices
// gives 2 + 300 + 400 = 702, which passes a limit of 1000; a value equal to the limit passes too.
void checkShadowComplexity(eTriMesh* mesh, int maxQwc, int maxTransforms, const char* remark) {
    eGeoSet* set = mesh->getGeoSet();
    if (!set)
        return;
    const int tc = set->getNumTriangles();
    const int vc = set->numVertices;
    const int qwc = 2 + tc + 2 * vc;
    const eString name = mesh->getFullName();
    if (qwc > maxQwc)
        eWarningf(
            "Cień jest zbyt skomplikowany.\n%s\nqwc = %i, a maksymalnie może być %i. \n\nParametr <qwc> "
            "można "
            "obliczyć ze wzoru:   qwc := 2 + tc + 2*vc\n    gdzie:\n       <tc> to liczba trójkątów (teraz "
            "%i),\n       <vc> to liczba werteksów maxowych (teraz %i).\n\nmesh: '%s'.\n",
            remark, qwc, maxQwc, tc, vc, name.c_str());
    // The bone limit applies only to a mesh that is deformed by a skin modifier.
    eModifier* modifier = mesh->getModifier();
    if (modifier && modifier->isKindOf(&ePhyTriMesh::typeInfo)) {
        const int bones = static_cast<ePhyTriMesh*>(modifier)->getBones().count();
        if (bones > maxTransforms)
            eWarningf(
                "Zbyt dużo transformacji przypisanych do SkinMod modyfikującego cień.\nTeraz jest %i, a może "
                "być maksymalnie %i.\nmesh: '%s'.",
                bones, maxTransforms, name.c_str());
    }
}

// Tests the shadow as a cone between two spheres, one round the caster and one secondDist further
// from the light. The centre, the light and the planes must be in one space, with plane normals
// pointing inwards. distanceSq is the squared distance from the camera, and beyond degradationDist
// the shadow is dropped whatever the planes say.
bool isShadowInView(const ePoint3& centre, const ePoint3& light, float distanceSq, float radius,
                    float secondDist, float degradationDist, const ePlane* frustum) {
    if (distanceSq > degradationDist * degradationDist)
        return false;
    const ePoint3 d = centre - light;
    const float b = d.length();
    // With the light at the centre there is no direction to extend along and the divisions below
    // would fail, so the shadow counts as visible.
    if (b <= 0.0f)
        return true;
    const ePoint3 second = centre + d * (secondDist / b);
    // The radius grows in proportion to the distance from the light: a radius of 200 at 100000
    // becomes 100200 * 200 / 100000 = 200.4 when secondDist is 200.
    const float secondRadius = (secondDist + b) * radius / b;
    for (int p = 0; p < 6; ++p) {
        const ePlane& plane = frustum[p];
        // Both spheres must lie fully behind the same plane, as then everything between them does
        // too. If each is outside a different plane, the shadow may still cross the view and is
        // kept.
        if (plane.normal.dot(centre) + plane.d < -radius &&
            plane.normal.dot(second) + plane.d < -secondRadius)
            return false;
    }
    return true;
}

eShadowCaster::eShadowCaster() = default;

// The manager's list does not own its casters, so the pointer has to go even if end() did not run.
eShadowCaster::~eShadowCaster() {
    eShadowManager::unregisterCaster(this);
}

// Starts from a clean state, so prepareScene() will handle this caster again. Each early return
// comes before registration: without an owner, a root transform or a volume, the caster is never
// drawn. The default light offset stands unless findLight() finds a light.
Actor* eShadowCaster::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    prepared = 0;
    visSet = nullptr;
    volume = nullptr;
    rootNode = nullptr;
    lightOffset = ePoint3(0.0f, 100000.0f, 160000.0f);
    if (!owner)
        return owner;
    eNode* node = root.isEmpty() || root == "." ? owner : findNode(owner, root);
    if (!node)
        return owner;
    rootNode =
        node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node) : node->getParentTransform();
    if (!rootNode)
        return owner;

    // An empty mesh property skips the search and goes straight to the disc. With forceSimple the
    // search still runs, so the meshes it finds are checked and disabled although the disc is
    // used.
    eTriMesh* shadowMesh = mesh.isEmpty() ? nullptr : findShadowMesh();
    if (shadowMesh && !forceSimple)
        volume = new eShadowVolume(shadowMesh);
    if (!volume) {
        // A radius of zero or less turns the fallback off, leaving the actor without a shadow.
        if (simpleRadius <= 0.0f)
            return owner;
        eRef<eTriMesh> disc(new eTriMesh());
        disc->setName("$simpleShadow");
        disc->setGeoSet(makeSimpleShadowDisc(numSimpleVerts, simpleRadius, simpleOffset));
        // The disc exists only to shape the shadow, so it must not block anything in the scene.
        disc->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
        rootNode->attachChild(disc.get());
        volume = new eShadowVolume(disc.get());
    }
    findLight(owner);
    lightPosition = lightOffset;
    eShadowManager::registerCaster(this);
    return owner;
}

// Looks for fixed names below the root. The mesh property is not a name here: its prefix only
// chooses how a missing mesh is reported, "light:" giving a coloured console warning, "silent:"
// nothing and other text an error. A low and high pair wins over a single "shadow", and half a
// pair is ignored.
eTriMesh* eShadowCaster::findShadowMesh() {
    eTriMesh* low = findMeshNamed(rootNode, "shadow_low");
    eTriMesh* high = findMeshNamed(rootNode, "shadow_high");
    if (low && high) {
        disableShadowMesh(low);
        disableShadowMesh(high);
        checkShadowComplexity(low, 1000, 40, CONSOLE_REMARK);
        checkShadowComplexity(high, 3000, 128, GENERAL_REMARK);
        // Both meshes were checked and disabled above, whichever is chosen. A quality of 49 takes
        // the low one, 50 the high one.
        return theGlobalSettings.getQuality() < 50.0f ? low : high;
    }
    if (eTriMesh* single = findMeshNamed(rootNode, "shadow")) {
        checkShadowComplexity(single, 1000, 40, CONSOLE_REMARK);
        disableShadowMesh(single);
        return single;
    }
    if (startsWithNoCase(mesh, "light:")) {
        std::printf("\x1b[31mWARNING: ");
        std::printf(NOT_FOUND, root.c_str());
        std::printf("\n\x1b[0m");
    } else if (!startsWithNoCase(mesh, "silent:")) {
        errorf(NOT_FOUND, root.c_str());
    }
    return nullptr;
}

// Searches the environments directly below the owner first, then the ancestors from the nearest
// up. In the owner's own environments, lights that sit inside the owner are skipped; the climb
// skips none. If nothing fits, lightOffset keeps the value set by begin().
void eShadowCaster::findLight(Actor* owner) {
    eDirectionalLight* found = nullptr;
    for (int i = 0; i < owner->childCount() && !found; ++i)
        found = aimedLightOf(owner->child(i), owner);
    for (eNode* up = owner->getParent(); up && !found; up = up->getParent())
        found = aimedLightOf(up, nullptr);
    if (!found)
        return;
    // The light's position is read from its parent where it has one, as worldPosition() needs a
    // transform at or above the node.
    eNode* source = found->getParent() ? static_cast<eNode*>(found->getParent()) : found;
    lightOffset = shadowLightOffset(worldPosition(source), worldPosition(found->getTarget()));
}

void eShadowCaster::end(Actor* owner, State* state) {
    volume = nullptr;
    eShadowManager::unregisterCaster(this);
    Gadget::end(owner, state);
}

// Undoes a disableShadowCaster message and any change of the light position since begin(); the
// volume and the registration stay.
void eShadowCaster::restart() {
    Gadget::restart();
    enabled = 1;
    lightPosition = lightOffset;
}

void eShadowCaster::drawShadow(eSceneDraw& context) {
    Actor* actor = owner();
    if (!volume || !enabled || !actor || !actor->isEnabled() || !actor->isVisible())
        return;
    // visSet stays null until prepareScene() has run, and until then this test is skipped.
    if (visSet && !(visSet->isEnabled() && visSet->isVisible()))
        return;
    const eMatrix4& view = context.getViewMatrix();
    // Light, centre and frustum planes are compared in view space, where the camera is the origin;
    // that is why seen.dot(seen) below is the squared distance to the camera.
    const ePoint3 light = view.transformPoint(lightPosition);
    shadowBuffer().light = light;
    // A bounding radius of zero or less switches off both the view test and the distance limit, so
    // the shadow is drawn every time.
    if (sbRadius > 0.0f && rootNode) {
        const ePoint3 centre =
            rootNode->getWorldSRP().transformPoint(ePoint3(sbOffsetX, sbOffsetY, sbOffsetZ));
        const ePoint3 seen = view.transformPoint(centre);
        if (!isShadowInView(seen, light, seen.dot(seen), sbRadius, secondSphereDist, degradationDist,
                            context.frustumPlanes))
            return;
    }
    volume->draw(context);
}

int eShadowCaster::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("enableShadowCaster", nullptr);
        e->enumMessage("disableShadowCaster", nullptr);
        e->enumBoolProp("hideMesh", propertyOffset(&eShadowCaster::hideMesh), true);
        e->enumStringProp("mesh", propertyOffset(&eShadowCaster::mesh), "");
        e->enumFloatProp("sbOffsetX", propertyOffset(&eShadowCaster::sbOffsetX), 0.0f);
        e->enumFloatProp("sbOffsetY", propertyOffset(&eShadowCaster::sbOffsetY), 0.0f);
        e->enumFloatProp("sbOffsetZ", propertyOffset(&eShadowCaster::sbOffsetZ), 100.0f);
        e->enumFloatProp("sbRadius", propertyOffset(&eShadowCaster::sbRadius), 200.0f);
        e->enumFloatProp("secondSphereDist", propertyOffset(&eShadowCaster::secondSphereDist), 200.0f);
        e->enumIntProp("numSimpleVerts", propertyOffset(&eShadowCaster::numSimpleVerts), 12);
        e->enumFloatProp("simpleRadius", propertyOffset(&eShadowCaster::simpleRadius), 32.0f);
        e->enumFloatProp("simpleOffset", propertyOffset(&eShadowCaster::simpleOffset), 32.0f);
        e->enumStringProp("root", propertyOffset(&eShadowCaster::root), ".");
        e->enumBoolProp("forceSimple", propertyOffset(&eShadowCaster::forceSimple), false);
        e->enumFloatProp("degradationDist", propertyOffset(&eShadowCaster::degradationDist), 1000000.0f);
        // The base handler adds its own properties to the same enumeration, so the message has to
        // go on to it.
        return Gadget::typeInfo.handler()(object, msg);
    }
    auto* self =
        object && object->isKindOf(&eShadowCaster::typeInfo) ? static_cast<eShadowCaster*>(object) : nullptr;
    // Only the flag changes: a disabled caster stays registered and is passed over in
    // drawShadow().
    if (self && (name == "enableShadowCaster" || name == "disableShadowCaster")) {
        self->enabled = name == "enableShadowCaster" ? 1 : 0;
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

eShadowManager::eShadowManager() {
    setName("$ShadowManager");
    setFlags(0x10800040, true);
    // Whichever manager was built last becomes the current one, however it was created.
    theShadowManager = this;
}

eShadowManager::~eShadowManager() {
    // A newer manager may have taken the place already, and its pointer must survive the end of an
    // older one.
    if (theShadowManager == this)
        theShadowManager = nullptr;
}

eShadowManager* eShadowManager::instance() noexcept {
    return theShadowManager;
}

// The constructor stores itself in theShadowManager, so the pointer is set after the bare new. The
// reference is taken before the caster is added, as nothing else holds a fresh manager yet.
void eShadowManager::registerCaster(eShadowCaster* caster) {
    if (!theShadowManager)
        new eShadowManager();
    registeredManager = theShadowManager;
    theShadowManager->casters.push_back(caster);
}

// Both end() and the destructor call this; a caster that is not listed changes nothing, and one
// listed twice loses both entries.
void eShadowManager::unregisterCaster(eShadowCaster* caster) {
    if (!theShadowManager)
        return;
    auto& list = theShadowManager->casters;
    list.erase(std::remove(list.begin(), list.end(), caster), list.end());
    // Dropping this reference may destroy the manager together with the list, so nothing may touch
    // the list afterwards.
    if (list.empty())
        registeredManager = nullptr;
}

void eShadowManager::createMarkers() {
    if (!beginMarker)
        beginMarker = new eShadowCtrl(true);
    if (!endMarker)
        endMarker = new eShadowCtrl(false);
}

// The early return skips both markers, so a begin marker is always followed by its end marker. The
// markers are made here if prepareScene() has not done it.
void eShadowManager::draw(eSceneDraw& context) {
    if (noShadowVolumes || casters.empty())
        return;
    createMarkers();
    beginMarker->draw(context);
    // A copy, since a caster may leave the list while it draws; kept between frames so that the
    // pass allocates nothing (main thread only, never re-entered).
    static std::vector<eShadowCaster*> drawing;
    drawing.assign(casters.begin(), casters.end());
    for (eShadowCaster* caster : drawing)
        caster->drawShadow(context);
    endMarker->draw(context);
}

int eShadowManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        eString option;
        if (optionText(msg, option) && option == "-nosv") {
            noShadowVolumes = true;
            return 1;
        }
    }
    return eNode::meta(object, msg);
}

// Splits the tree only for casters that are not prepared yet, but places the manager and looks up
// the visibility nodes on each call. Without a manager, as when no caster has registered, the
// scene is left alone.
void eShadowManager::prepareScene(eScene* scene) {
    eShadowManager* manager = theShadowManager;
    if (!manager || !scene)
        return;
    // The group called global_env is the level at which nodes are reordered; a scene without such
    // a group uses its own root.
    eGroup* top = scene;
    eNode* globalEnv = findNode(scene, "global_env");
    if (globalEnv && globalEnv->isKindOf(&eGroup::typeInfo))
        top = static_cast<eGroup*>(globalEnv);

    // The actors of the casters not handled yet, each once.
    std::vector<Actor*> waiting;
    for (eShadowCaster* caster : manager->casters) {
        Actor* actor = caster->owner();
        if (caster->prepared || !actor)
            continue;
        caster->prepared = 1;
        if (std::find(waiting.begin(), waiting.end(), actor) == waiting.end())
            waiting.push_back(actor);
    }
    // Each actor's path up to the top group is split, so that its caster's subtree is drawn after
    // the shadows and the rest before them; the top group's children on the paths are moved.
    std::vector<eNode*> holders;
    while (!waiting.empty()) {
        Actor* actor = waiting.front();
        waiting.erase(waiting.begin());
        // The climb below ends only on reaching top, so an actor outside it, or top itself, has to
        // be stopped here.
        if (!isInside(actor, top) || actor == top)
            eErrorfAt(SHADOWS_SITE, "%s: shadow caster <%s> located outside hierarchy <%s>.",
                      manager->getName().c_str(), actor->getFullName().c_str(), top->getFullName().c_str());
        eNode* holder = actor;
        // For top > A > B > actor this splits B round the actor, then A round B, and ends with A
        // as the holder. An actor directly below top needs no split.
        while (holder->getParent() != top) {
            eGroup* parent = holder->getParent();
            splitAround(scene, actor, parent, holder, waiting);
            holder = parent;
        }
        // Two actors on nested paths can end at the same child of top, which must be moved only
        // once.
        if (std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
    }
    // Sorted while the holders still have their old indices, so that they keep their order among
    // themselves after the move.
    std::sort(holders.begin(), holders.end(),
              [&](eNode* a, eNode* b) { return top->indexOfChild(a) < top->indexOfChild(b); });

    // The holders go last among the pass-1 children, the manager just before them.
    eRef<eShadowManager> keep(manager);
    // The manager must not count when the last pass-1 child is looked for. Once all casters have
    // left, the tree may hold its only reference, so the local one keeps it alive while detached.
    if (manager->getParent())
        manager->detach();
    if (!holders.empty()) {
        // Never read again: it holds references to the holders while they are out of the tree.
        std::vector<eRef<eNode>> moved(holders.begin(), holders.end());
        for (eNode* holder : holders)
            top->detachChild(holder);
        int last = -1;
        for (int i = top->childCount() - 1; i >= 0; --i)
            if (top->child(i)->hasFlags(eNode::DRAW_PASS_1)) {
                last = i;
                break;
            }
        // With children sky, ground and a later node outside pass 1, last is 1, so the manager
        // goes to index 2, the holders to 3 and up, and the later node after them. Without any
        // pass-1 child the manager goes to index 0.
        int at = last + 1;
        top->attachChild(manager, at++);
        for (eNode* holder : holders)
            top->attachChild(holder, at++);
    } else {
        top->attachChild(manager, -1);
    }
    manager->createMarkers();

    for (eShadowCaster* caster : manager->casters) {
        Actor* actor = caster->owner();
        if (!actor)
            continue;
        // Ends at the nearest ancestor whose name starts with "VS-" or "#vs", case included, or at
        // the topmost ancestor if none does. drawShadow() hides the shadow while that node is
        // disabled or invisible.
        eNode* found = actor;
        for (eNode* up = actor->getParent(); up; up = up->getParent()) {
            found = up;
            const char* name = up->getName().c_str();
            if (std::strncmp(name, "VS-", 3) == 0 || std::strncmp(name, "#vs", 3) == 0)
                break;
        }
        caster->visSet = found;
    }
}
