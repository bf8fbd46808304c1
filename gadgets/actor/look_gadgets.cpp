/*
 * Plays a list of materials on a mesh over time, and tints and spins a sky and its clouds while an
 * effect runs. The material player finds its mesh at begin, loads the list named by the mesh's
 * first texture, and swaps the material at each update. The sky gadget needs begin first, which
 * puts a transform above each of the two nodes and a colour modifier on each mesh. Script messages
 * then change only its colours and fade state; advance turns these into rotations and target
 * colours, and the modifier writes the colours into the vertices when it is applied.
 */
#include "gadgets/actor/look_gadgets.h"

#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eIflWrapper, Gadget, eCreate<eIflWrapper>, eIflWrapper::meta);
E_TABLE_CLASS_RECORD(eVertexColorModyfier, eModifier, eCreate<eVertexColorModyfier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eSkyColorModyfier, Gadget, eCreate<eSkyColorModyfier>, eSkyColorModyfier::meta);

namespace {

// Degrees to 16-bit angle units (65536 a turn).
constexpr float ANGLE16_PER_DEGREE = 182.04445f;
constexpr float SPIN_RATE = 3.5f;

// The frame step of the owner's animation part, else of the update's.
float frameStepOf(Actor* owner, eAnimate* animation) {
    if (owner)
        return owner->animation()->frameStep();
    // With neither an owner nor an animation the step is 0, so the callers' clocks stand still.
    return animation ? animation->frameStep() : 0.0f;
}

// Linear mix of all four channels, alpha included: f = 1 gives effect, f = 0 gives normal. With f
// = 0.25, an effect red of 0.2 over a normal red of 1.0 gives 0.05 + 0.75 = 0.8.
ePoint4 blend(const ePoint4& effect, const ePoint4& normal, float f) {
    return ePoint4(f * effect.x + (1.0f - f) * normal.x, f * effect.y + (1.0f - f) * normal.y,
                   f * effect.z + (1.0f - f) * normal.z, f * effect.w + (1.0f - f) * normal.w);
}

// Exact comparison, so even a tiny step of a fade counts as a new colour and is written.
bool sameColor(const ePoint4& a, const ePoint4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace

eIflWrapper::eIflWrapper() : ifl(new eIfl), nameBegining("<unspecified .nameBegining>") {}

eIflWrapper::~eIflWrapper() = default;

Actor* eIflWrapper::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The local search is confined to the owner's subtree; otherwise the whole current scene is
    // searched by name prefix.
    eNode* root = useLocalSearch ? static_cast<eNode*>(owner) : static_cast<eNode*>(eScene::current());
    eNode* found = root ? findNodeByNameStartsWith(root, nameBegining, &eTriMesh::typeInfo) : nullptr;
    if (!found)
        errorf("triMesh '%s*' not found", nameBegining.c_str());
    mesh = static_cast<eTriMesh*>(found);
    eMaterial* material = mesh->getMaterial();
    eTexture* texture = material && material->layers.count() > 0 ? material->layers[0].get() : nullptr;
    if (!texture || !texture->bitmap)
        errorf("needs .ifl material at '%s'.", mesh->getFullName().c_str());
    // The bitmap's name doubles as the name of the list to load. Transparency, alpha test and
    // material state are taken from the mesh's present material, so this must run before
    // setMaterial replaces it. The clamp bits are passed inverted.
    ifl->load(texture->bitmap->getName().c_str(), material->getTranspMode(),
              (material->flags & eMaterial::ALPHA_TEST) != 0, material->materialState.get(),
              (texture->flags & eTexture::CLAMP_U) == 0, (texture->flags & eTexture::CLAMP_V) == 0, false);
    // Shows the entry for time 0 at once instead of waiting for the first update. If there is
    // none, the mesh keeps its own material.
    if (eMaterial* first = ifl->getMaterialAt(0.0f))
        mesh->setMaterial(first);
    return result;
}

void eIflWrapper::update(eAnimate* animation) {
    float time;
    if (useLocalTime) {
        // The private clock moves only in this mode; in the other mode localTime keeps its value
        // and the scene's time picks the material.
        localTime += frameStepOf(owner(), animation);
        time = localTime;
    } else {
        eScene* scene = eScene::current();
        time = scene ? scene->time : 0.0f;
    }
    if (mesh)
        if (eMaterial* material = ifl->getMaterialAt(time))
            mesh->setMaterial(material);
}

int eIflWrapper::getCurrentFrame() {
    const int count = ifl->materials.count();
    // The count check avoids a modulo by zero for an empty list. The fraction is dropped and the
    // index wraps: localTime 25.7 with 10 materials gives 25 % 10 = 5.
    return count > 0 ? int(localTime) % count : 0;
}

int eIflWrapper::meta(eObject* object, eMsg* msg) {
    using F = eIflWrapper;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumStringProp("nameBegining", propertyOffset(&F::nameBegining), "<unspecified .nameBegining>");
        e->enumBoolProp("useLocalSearch", propertyOffset(&F::useLocalSearch), true);
        e->enumBoolProp("useLocalTime", propertyOffset(&F::useLocalTime), true);
        enumNativeMethod<F>(e, "restartTime", &F::restartTime, ST_VOID, {});
        enumNativeMethod<F>(e, "getLength", &F::getLength, ST_INT, {});
        enumNativeMethod<F>(e, "getCurrentFrame", &F::getCurrentFrame, ST_INT, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// The copy takes over applied as well as target, so it writes nothing until its target differs
// from the colour last applied.
eVertexColorModyfier::eVertexColorModyfier(const eVertexColorModyfier& source, eCloner& cloner)
    : eModifier(source, cloner), target(source.target), applied(source.applied) {}

eObject* eVertexColorModyfier::clone(eCloner& cloner) {
    return new eVertexColorModyfier(*this, cloner);
}

// Rewrites the vertex colours only when target has changed since the last write. Without a
// geometry set or colours it returns before applied is updated, so the tint stays pending for a
// later call.
void eVertexColorModyfier::apply(eGeoSet* geoSet) {
    if (sameColor(target, applied) || !geoSet || !geoSet->colors)
        return;
    eGeoArray<ePoint4>& colors = *geoSet->colors;
    for (int i = 0; i < colors.count; ++i)
        if (colors[i].w > 0.0f)
            colors[i] = target;
    applied = target;
}

eSkyColorModyfier::eSkyColorModyfier() = default;

eSkyColorModyfier::~eSkyColorModyfier() = default;

Actor* eSkyColorModyfier::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    cloudsTransform = new eTransform;
    cloudsTransform->setName(eString("+UUUcloudsTransform"));
    skyTransform = new eTransform;
    skyTransform->setName(eString("+XXXkyTransform"));
    eNode* clouds = owner ? findNode(owner, eString("+chmurki")) : nullptr;
    if (!clouds)
        eErrorfAt(eErrorSite::here("skyColorModyfier"), "Cannot find object +clouds !");
    eNode* sky = findNode(owner, eString("+niebo"));
    if (!sky)
        eErrorfAt(eErrorSite::here("skyColorModyfier"), "Cannot find object +niebo !");
    // Each node gets a parent transform of its own, so that advance can spin the two in opposite
    // directions without touching the nodes' own transforms.
    cloudsTransform->attachChild(clouds);
    skyTransform->attachChild(sky);
    cloudsTransform->attachTo(owner, -1);
    skyTransform->attachTo(owner, -1);
    eNode* cloudsMesh = findNode(clouds, &eTriMesh::typeInfo);
    if (!cloudsMesh)
        eErrorfAt(eErrorSite::here("skyColorModyfier"), "Cannot find trimMesh under +chmurki");
    // A sky without a mesh has nothing to tint: as fatal as the clouds' case.
    eNode* skyMesh = findNode(sky, &eTriMesh::typeInfo);
    if (!skyMesh)
        eErrorfAt(eErrorSite::here("skyColorModyfier"), "Cannot find trimMesh under +niebo");
    // The modifiers are created last, so advance can take their presence as proof that both
    // transforms exist.
    cloudsModifier = new eVertexColorModyfier;
    skyModifier = new eVertexColorModyfier;
    static_cast<eTriMesh*>(cloudsMesh)->setModifier(cloudsModifier.get());
    static_cast<eTriMesh*>(skyMesh)->setModifier(skyModifier.get());
    return result;
}

void eSkyColorModyfier::setColors(const ePoint4& skyEffectColor, const ePoint4& skyNormalColor,
                                  const ePoint4& cloudsEffectColor, const ePoint4& cloudsNormalColor) {
    skyEffect = skyEffectColor;
    skyNormal = skyNormalColor;
    cloudsEffect = cloudsEffectColor;
    cloudsNormal = cloudsNormalColor;
}

namespace {

const ePoint4 POTION_SKY(0.2f, 0.4f, 0.2f, 1.0f);
const ePoint4 WHITE_SKY(1.0f, 1.0f, 1.0f, 1.0f);
const ePoint4 POTION_CLOUDS(0.0f, 1.0f, 0.0f, 0.7f);
const ePoint4 WHITE_CLOUDS(1.0f, 1.0f, 1.0f, 0.8f);

} // namespace

void eSkyColorModyfier::restart() {
    enabled = true;
    running = false;
    fadeTime = 0.0f;
    spinAngle = 0.0f;
    setColors(POTION_SKY, WHITE_SKY, POTION_CLOUDS, WHITE_CLOUDS);
}

// The fade in starts from zero strength, whatever state the effect was in.
void eSkyColorModyfier::enableEffect() {
    fadeTime = 0.0f;
    enabled = true;
    running = true;
}

// The fade out starts from full strength. The normal colours go back to white because the twister,
// sphere and rain sets use the potion colours as their normal, and the fade would otherwise end on
// those. When the effect is not running, nothing fades and the next advance shows white.
void eSkyColorModyfier::disableEffect() {
    fadeTime = FADE_FRAMES;
    enabled = false;
    skyNormal = WHITE_SKY;
    cloudsNormal = WHITE_CLOUDS;
}

void eSkyColorModyfier::update(eAnimate* animation) {
    advance(frameStepOf(owner(), animation));
}

void eSkyColorModyfier::advance(float dt) {
    if (!cloudsModifier || !skyModifier)
        return;
    // An idle effect still feeds the normal colours to the modifiers, so a change made by
    // setColors shows without a fade.
    if (!running) {
        cloudsModifier->target = cloudsNormal;
        skyModifier->target = skyNormal;
        return;
    }
    float f = fadeTime / FADE_FRAMES;
    if (enabled) {
        if (f > 1.0f)
            f = 1.0f;
        fadeTime += dt;
    } else {
        // The last step of a fade out still runs to the end with f at exactly 0, so the normal
        // colours are written unmixed before the idle branch takes over.
        if (f <= 0.0f) {
            f = 0.0f;
            running = false;
        }
        fadeTime -= dt;
    }
    // The spin speeds up and slows down with the fade. At f = 1 a step of 1 adds 3.5 degrees,
    // which is 637 angle units after truncation. The sky gets the same angle negated.
    spinAngle += f * SPIN_RATE * dt;
    const ePoint3 up(0.0f, 0.0f, 1.0f);
    eSRP clouds = cloudsTransform->getLocalSRP();
    clouds.rotation = eQuat::fromAxisAngle16(up, std::int32_t(spinAngle * ANGLE16_PER_DEGREE));
    cloudsTransform->setSRP(clouds);
    eSRP sky = skyTransform->getLocalSRP();
    sky.rotation = eQuat::fromAxisAngle16(up, std::int32_t(spinAngle * -ANGLE16_PER_DEGREE));
    skyTransform->setSRP(sky);
    cloudsModifier->target = blend(cloudsEffect, cloudsNormal, f);
    skyModifier->target = blend(skyEffect, skyNormal, f);
}

int eSkyColorModyfier::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eSkyColorModyfier*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        for (const char* message : {"enableEffect", "disableEffect", "setPotionColor", "setNormalColor",
                                    "setTwisterColor", "setSphereColor", "setMenhirRainColor"})
            e->enumMessage(message, nullptr);
    } else if (self) {
        const ePoint4 potionSky = POTION_SKY;
        const ePoint4 potionClouds = POTION_CLOUDS;
        if (name == "enableEffect") {
            self->enableEffect();
            return 1;
        }
        if (name == "disableEffect") {
            self->disableEffect();
            return 1;
        }
        if (name == "setPotionColor") {
            self->setColors(POTION_SKY, WHITE_SKY, POTION_CLOUDS, WHITE_CLOUDS);
            return 1;
        }
        if (name == "setTwisterColor") {
            // The potion colours serve as the normal here, so the fade in starts from the potion
            // tint rather than from white.
            self->setColors(ePoint4(0.21f, 0.1f, 0.03f, 0.7f), potionSky, ePoint4(0.62f, 0.3f, 0.1f, 1.0f),
                            potionClouds);
            return 1;
        }
        if (name == "setSphereColor") {
            self->setColors(ePoint4(0.9f, 0.1f, 0.9f, 0.7f), potionSky, ePoint4(0.47f, 0.69f, 0.7f, 1.0f),
                            potionClouds);
            return 1;
        }
        if (name == "setMenhirRainColor") {
            self->setColors(ePoint4(0.55f, 0.15f, 0.0f, 1.0f), potionSky, ePoint4(1.0f, 0.35f, 0.0f, 1.0f),
                            potionClouds);
            return 1;
        }
    }
    // Enumeration also goes on to the base handler, so that Gadget can add its own entries; a
    // handled colour message returns 1 before this.
    return Gadget::typeInfo.handler()(object, msg);
}
