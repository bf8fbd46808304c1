/*
 * Draws a fading trail between the place a thing started from and the place it is now. The gadget
 * keeps the clock and the two end points; advance copies them with a width and a grey into the
 * modifier, whose apply turns them into the mesh's eight vertices. makeTrail must have run before
 * advance does anything, and startTrial then resets the clock and shows the mesh. The mesh hangs
 * in a named group of the current scene, not under its actor, and its points are world positions.
 */
#include "gadgets/actor/trail_effect.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/box.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eTrialEffectGadget, Gadget, eCreate<eTrialEffectGadget>, eTrialEffectGadget::meta);

namespace {

// Two strips of four; init and apply both count on this split.
constexpr int VERTICES = 8;
constexpr float HALF_WIDTH = 5.0f;
// Padding far beyond the trail's reach: at elapsed 8 the wide end spreads 2 * 6 = 12 to a side.
constexpr float BOX_MARGIN = 512.0f;
constexpr float START_GAP = 16.0f;
constexpr const char* GROUP_NAME = "$trialEffectGroup";

// A zero vector comes back unchanged, so two equal points cause no division by zero.
ePoint4 unit4(const ePoint4& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    return length > 0.0f ? ePoint4(v.x / length, v.y / length, v.z / length, v.w / length) : v;
}

ePoint3 actorPosition(Actor* actor) {
    return actor ? actor->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

} // namespace

void eEnemyBulletModyfier::init(eTriMesh* mesh, float halfWidth) {
    w = initialW = halfWidth;
    p1 = p2 = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    eRef<eGeoSet> set(new eGeoSet);
    set->numVertices = VERTICES;
    set->points[0] = new e3fXArray(VERTICES);
    set->texCoords[0] = new eGeoArray<ePoint2>(VERTICES);
    set->colors = new eGeoArray<ePoint4>(VERTICES);
    // In each strip the first two vertices belong to p1 and the last two to p2, the same layout
    // that apply writes.
    set->strips = new eGeoArray<ushort>(2);
    (*set->strips)[0] = 4;
    (*set->strips)[1] = 4;
    const ePoint2 uv[4] = {ePoint2(0.0f, 0.0f), ePoint2(1.0f, 0.0f), ePoint2(0.0f, 1.0f),
                           ePoint2(1.0f, 1.0f)};
    for (int i = 0; i < VERTICES; ++i) {
        (*set->points[0])[i] = (i % 4) < 2 ? p1 : p2;
        (*set->texCoords[0])[i] = uv[i % 4];
        (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    mesh->setGeoSet(set.get());
    mesh->setModifier(this);
}

// Writes the copy of the points in use. A missing or short array ends the call, since the loops
// below index eight entries without further checks.
void eEnemyBulletModyfier::apply(eGeoSet* geoSet) {
    e3fXArray* points = geoSet ? geoSet->points[geoSet->currentCopy].get() : nullptr;
    if (!points || points->count < VERTICES || !geoSet->colors || geoSet->colors->count < VERTICES)
        return;
    const ePoint4 d = unit4(ePoint4(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z, p2.w - p1.w));
    // a is the direction turned a quarter in the xy plane and b is square to both, which makes the
    // strips cross. For a direction of +x they are -y and -z.
    const ePoint3 a(d.y, -d.x, 0.0f);
    const ePoint3 b = ePoint3(d.x, d.y, d.z).normalized().cross(a);
    const ePoint3 sides[2] = {a, b};
    for (int strip = 0; strip < 2; ++strip) {
        const ePoint3& s = sides[strip];
        // The trail widens towards p2: w to each side at p1 and twice that at p2, so a w of 2
        // gives widths of 4 and 8.
        const float widths[4] = {-w, w, 2.0f * w, -2.0f * w};
        for (int k = 0; k < 4; ++k) {
            const ePoint4& p = k < 2 ? p1 : p2;
            (*points)[strip * 4 + k] =
                ePoint4(p.x + widths[k] * s.x, p.y + widths[k] * s.y, p.z + widths[k] * s.z, p.w + 1.0f);
        }
    }
    // The fade darkens the grey, while the alpha stays at 1.
    for (int i = 0; i < VERTICES; ++i)
        (*geoSet->colors)[i] = ePoint4(c, c, c, 1.0f);
}

eTrialEffectGadget::eTrialEffectGadget() : textureName("\\particle\\TEXTURES\\crossboweffect.tga") {}

eTrialEffectGadget::~eTrialEffectGadget() = default;

void eTrialEffectGadget::makeTrail() {
    modifier = new eEnemyBulletModyfier;
    mesh = new eTriMesh;
    modifier->init(mesh.get(), HALF_WIDTH);
    mesh->setNoCollideFlags(0xFF);
    // The modifier places the vertices later, so advance supplies the box and the sphere itself.
    mesh->setFlags(eNode::LOCAL_BOX_LOCKED, true);
    mesh->setStaticBound(true);
    mesh->setALBox(nullptr);
    mesh->setName(eString("enemyBullets"));
    eScene* scene = eScene::current();
    // Gadgets of one scene share this group, and the first to need it makes it. A node of that
    // name that is not a group is passed over and a new group is made. Without a scene the group
    // is attached to nothing and the gadget's reference holds it.
    eNode* found = scene ? scene->findChild(eString(GROUP_NAME)) : nullptr;
    if (found && found->isKindOf(&eGroup::typeInfo)) {
        group = static_cast<eGroup*>(found);
    } else {
        group = new eGroup;
        group->setName(eString(GROUP_NAME));
        if (scene)
            scene->attachChild(group.get());
    }
    group->attachChild(mesh.get());
    mesh->setEnabled(false);
}

Actor* eTrialEffectGadget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The mesh has to exist before the material can be set on it below.
    makeTrail();
    eRef<eBitmap> bitmap = loadSharedBitmap(textureName.c_str());
    eRef<eMaterial> material(new eMaterial(bitmap.get()));
    if (material->layers.count() > 0 && material->layers[0])
        material->layers[0]->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    // Two-sided and additive.
    material->flags = (material->flags & ~0x2u) | 0x5u;
    mesh->setMaterial(material.get());
    return result;
}

// Calling this on a running trail begins it afresh from where the actor is now.
void eTrialEffectGadget::startTrial() {
    if (mesh)
        mesh->setEnabled(true);
    start = end = actorPosition(owner());
    elapsed = 0.0f;
    running = true;
    count = 0;
}

// Hides the mesh and leaves running as it is, so advance goes on counting until LIFE is passed.
void eTrialEffectGadget::stopTrial() {
    if (mesh)
        mesh->setEnabled(false);
}

void eTrialEffectGadget::update(eAnimate* animation) {
    Actor* actor = owner();
    // The actor's own frame step counts. The animation passed in serves when there is no actor,
    // and with neither no time passes.
    advance(actor ? actor->animation()->frameStep() : (animation ? animation->frameStep() : 0.0f));
}

void eTrialEffectGadget::advance(float dt) {
    if (!running || !modifier)
        return;
    // The start is taken again on the first step, since the actor may have moved after startTrial.
    if (elapsed == 0.0f)
        start = actorPosition(owner());
    elapsed += dt;
    end = actorPosition(owner());
    // Once, on the second step, the start moves 16 units towards the actor: begun at x 0 and now
    // at x 40, the trail starts at 16. Equal points give no direction and are left alone.
    if (count == 1) {
        ePoint3 d = end - start;
        if (d.length() > 0.0f)
            start = start + d.normalized() * START_GAP;
    }
    modifier->p1 = ePoint4(start.x, start.y, start.z, 0.0f);
    modifier->p2 = ePoint4(end.x, end.y, end.z, 0.0f);
    // The first draw is black. After it the grey falls in a straight line while the width grows:
    // elapsed 4 gives 0.5 * 0.6 = 0.3 and a width of 3.
    modifier->c = count == 0 ? 0.0f : (1.0f - elapsed * 0.125f) * 0.6f;
    modifier->w = elapsed * 0.125f * 6.0f;
    const ePoint3 low(std::min(start.x, end.x) - BOX_MARGIN, std::min(start.y, end.y) - BOX_MARGIN,
                      std::min(start.z, end.z) - BOX_MARGIN);
    const ePoint3 high(std::max(start.x, end.x) + BOX_MARGIN, std::max(start.y, end.y) + BOX_MARGIN,
                       std::max(start.z, end.z) + BOX_MARGIN);
    mesh->setLocalBox(eBox3(low, high));
    // The radius is half the box's diagonal, so the sphere encloses the whole box.
    mesh->setBoundSphere((low + high) * 0.5f, (high - low).length() * 0.5f);
    // Tested after the values are written, and strictly: a step that lands on LIFE keeps the trail
    // running, and the step that passes it has still set the modifier.
    if (elapsed > LIFE) {
        running = false;
        elapsed = 0.0f;
    }
    ++count;
}

// After this the mesh stays hidden until startTrial enables it again.
void eTrialEffectGadget::restart() {
    running = false;
    if (mesh)
        mesh->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}

int eTrialEffectGadget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eTrialEffectGadget*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("textureName", propertyOffset(&eTrialEffectGadget::textureName),
                          "\\particle\\TEXTURES\\crossboweffect.tga");
        e->enumMessage("startTrial", nullptr);
        e->enumMessage("stopTrial", nullptr);
    } else if (self) {
        if (name == "startTrial") {
            self->startTrial();
            return 1;
        }
        if (name == "stopTrial") {
            self->stopTrial();
            return 1;
        }
    }
    // An enum message reaches the base class as well, after the entries above, while the two trail
    // messages have already returned 1.
    return Gadget::typeInfo.handler()(object, msg);
}
