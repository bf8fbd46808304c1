/*
 * Draws the trail of a moving bone as a textured ribbon. After each update record stores the
 * bone's pose and time while the frame window is open; apply then has fill rebuild the vertices
 * from the stored poses, fading them by age. begin creates the modifier, mesh and materials
 * together, and the modifier keeps a plain pointer back to its gadget to learn whether recording
 * has ended. Vertices are written as world positions, so the mesh has to hang where no transform
 * applies.
 */
#include "particle/marks.h"

#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/box.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eMarkModifier, eModifier, eCreate<eMarkModifier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eMarks, Gadget, eCreate<eMarks>, eMarks::meta);

namespace {

constexpr float BOX = 1000.0f;
constexpr float RECORD_BOUND = 2000.0f;
constexpr std::uint32_t NEVER_CULLED = 0x20;

float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->animation()->frameStep() : 1.0f;
}

} // namespace

// Four vertex pairs per segment, all in one strip: 20 segments give 160 vertices, or 80 pairs. The
// strip length is a ushort, so at most 8191 segments fit.
eGeoSet* eMarkModifier::makeRibbon(int numSegments) {
    const int count = 8 * std::max(numSegments, 1);
    auto* set = new eGeoSet();
    set->flags = eGeoSet::POSITIONS | eGeoSet::COLORS | eGeoSet::TEXCOORDS;
    set->numVertices = count;
    set->points[0] = new e3fXArray(count);
    set->colors = new eGeoArray<ePoint4>(count);
    set->texCoords[0] = new eGeoArray<ePoint2>(count);
    set->strips = new eGeoArray<ushort>(1);
    set->strips->data[0] = ushort(count);
    for (int i = 0; i < count; ++i) {
        set->points[0]->data[i] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        set->colors->data[i] = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
        set->texCoords[0]->data[i] = ePoint2(0.0f, 0.0f);
    }
    return set;
}

void eMarkModifier::addRecord(const eMarkRecord& record) {
    if (mesh)
        mesh->setVisible(true);
    // A full store drops the new sample, not the oldest, so a long movement keeps its beginning.
    if (int(records.size()) < capacity)
        records.push_back(record);
}

// Rewrites the positions and colours of the whole set. From two records on, n records give 4n - 3
// pairs: four for each gap between neighbours and a fifth in the last gap to close the end. 20
// records need 77 of the 80 pairs that makeRibbon lays out for 20 segments.
void eMarkModifier::fill(eGeoSet* set, float drawTime, bool recordingEnded) {
    if (!set || !set->points[0] || !set->colors || !set->texCoords[0])
        return;
    const int pairs = set->numVertices / 2;
    const int n = int(records.size());
    if (n == 0 && mesh)
        mesh->setVisible(false);
    ePoint4* positions = set->points[0]->data;
    ePoint4* colours = set->colors->data;
    ePoint2* uvs = set->texCoords[0]->data;
    ePoint3 lastA(0.0f, 0.0f, 0.0f);
    ePoint3 lastB(0.0f, 0.0f, 0.0f);
    int m = 0;
    for (int b = 1; b < n && m < pairs; ++b) {
        const eMarkRecord& from = records[std::size_t(b - 1)];
        const eMarkRecord& to = records[std::size_t(b)];
        const bool last = b == n - 1;
        for (int k = 0; k <= (last ? 4 : 3) && m < pairs; ++k, ++m) {
            const float t = float(k) / 4.0f;
            // The whole pose is interpolated, not the two edge points, so the far edge swings with
            // the bone's rotation between samples.
            const eSRP at = eSRP::interpolate(from.bone, to.bone, t);
            const ePoint3 a = at.position;
            const ePoint3 far = at.transformPoint(offset2);
            float shape = 1.0f;
            // The first gap fades in with 0, 0.25, 0.5 and 0.75. Once recording has ended, the
            // last gap falls from 0.75 at k 0 to 0 at k 3. With just two records the single gap is
            // both, and the fade-in wins.
            if (b == 1)
                shape = t;
            else if (last && recordingEnded)
                shape = float(3 - k) / 4.0f;
            // Age counts from the interpolated sample time. With blendOffset 3 and blendTime 4 a
            // point is full below age 3, half faded at 5 and gone from 7; a blendTime of 0 cuts it
            // off at blendOffset.
            const float age = drawTime - (from.time + (to.time - from.time) * t);
            float ageFade = 0.0f;
            if (age < blendOffset)
                ageFade = 1.0f;
            else if (blendTime > 0.0f && 1.0f - (age - blendOffset) / blendTime >= 0.0f)
                ageFade = 1.0f - (age - blendOffset) / blendTime;
            const float fade = shape * ageFade;
            // Animated, u counts back from the newest pair (m = 4n - 4, u 0), so the texture
            // travels with the bone; with 3 records the oldest pair has u 1. Otherwise u counts
            // from the start of the mark and stays put, one repeat per 16 pairs.
            const float u = animateTexCoord ? float(4 * n - 4 - m) / 8.0f : float(m) / 16.0f;
            positions[2 * m] = ePoint4(a.x, a.y, a.z, 1.0f);
            positions[2 * m + 1] = ePoint4(far.x, far.y, far.z, 1.0f);
            uvs[2 * m] = ePoint2(u, 0.0f);
            uvs[2 * m + 1] = ePoint2(u, 1.0f);
            colours[2 * m] = ePoint4(1.0f, 1.0f, 1.0f, outerAlpha * fade);
            colours[2 * m + 1] = ePoint4(1.0f, 1.0f, 1.0f, innerAlpha * fade);
            lastA = a;
            lastB = far;
        }
    }
    // The strip has a fixed length, so unused pairs are collapsed onto the last point with alpha
    // 0; otherwise vertices of an earlier, longer mark would still show.
    for (; m < pairs; ++m) {
        positions[2 * m] = ePoint4(lastA.x, lastA.y, lastA.z, 1.0f);
        positions[2 * m + 1] = ePoint4(lastB.x, lastB.y, lastB.z, 1.0f);
        colours[2 * m] = colours[2 * m + 1] = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void eMarkModifier::apply(eGeoSet* set) {
    eScene* scene = eScene::current();
    // With animated coordinates, or after the gadget is gone, the newest end is not tapered.
    const bool ended = !animateTexCoord && marks && !marks->isRecording(sceneStep());
    fill(set, scene ? scene->time : 0.0f, ended);
}

eMarks::~eMarks() {
    if (following && theApplication)
        theApplication->removePostUpdateCallback(this);
    // The modifier is reference counted and can outlive the gadget through the mesh; apply checks
    // this pointer before using it.
    if (modifier)
        modifier->marks = nullptr;
}

eRef<eMaterial> eMarks::makeMaterial(const eString& textureName) {
    eRef<eMaterial> material = loadMaterialFromFile(textureName.c_str(), blendMode, true, true);
    eTexture* layer = material->layers[0].get();
    // v runs from 0 to 1 across the ribbon and is clamped. Animated u exceeds 1 more than eight
    // pairs behind the newest one and must not repeat there, while plain u has to wrap.
    layer->flags = (layer->flags & ~(eTexture::CLAMP_U | eTexture::CLAMP_V)) | eTexture::CLAMP_V |
                   (animateTexCoord ? eTexture::CLAMP_U : 0u);
    material->prepare();
    return material;
}

void eMarks::prepareRibbon(int numSegments) {
    modifier = new eMarkModifier();
    modifier->marks = this;
    modifier->capacity = numSegments;
    mesh = new eTriMesh();
    mesh->setName("$marks");
    eRef<eGeoSet> ribbon(eMarkModifier::makeRibbon(numSegments));
    mesh->setGeoSet(ribbon.get());
    mesh->setModifier(modifier.get());
    modifier->mesh = mesh.get();
    // Copied once: a later change to these gadget members reaches the ribbon only with the next
    // begin.
    modifier->innerAlpha = innerAlpha;
    modifier->outerAlpha = outerAlpha;
    modifier->offset2 = offset2;
    modifier->animateTexCoord = animateTexCoord != 0;
    modifier->blendOffset = blendOffset;
    modifier->blendTime = blendTime;
    mesh->setLocalBox(eBox3(ePoint3(-BOX, -BOX, -BOX), ePoint3(BOX, BOX, BOX)));
    mesh->setFlags(NEVER_CULLED, true);
    mesh->setStaticBound(true);
    mesh->setALBox(nullptr);
}

Actor* eMarks::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    if (theApplication && !following)
        theApplication->addPostUpdateCallback(this);
    following = 1;
    auto config = [&](const char* name, const char* fallback) {
        return state && owner ? state->getGadgetProperty(owner, this, name, eString(fallback))
                              : eString(fallback);
    };
    const eString bone1Name = config("bone1Name", "<undefined bone1Name>");
    const eString bone2Name = config("bone2Name", "");
    const eString textureName = config("textureName", "<unspecified textureName for gadget eMarks>");
    const eString textureName2 = config("textureName2", "");
    const int numSegments =
        state && owner ? int(state->getGadgetFloatProperty(owner, this, "numSegments", 20.0f)) : 20;

    prepareRibbon(numSegments);
    material1 = makeMaterial(textureName);
    // Without a second texture both slots share one material, so switching between them changes
    // nothing.
    material2 = textureName2.isEmpty() ? material1 : makeMaterial(textureName2);
    mesh->setMaterial(material1.get());
    if (eScene* scene = eScene::current()) {
        // Shared by the eMarks gadgets of a scene; whichever begins first creates it.
        eNode* group = scene->findChild("$markGroup");
        if (!group || !group->isKindOf(&eGroup::typeInfo)) {
            group = new eGroup(eString("$markGroup"));
            group->setFlags(0x800, true);
            scene->attachChild(group);
        }
        static_cast<eGroup*>(group)->attachChild(mesh.get());
    }
    auto findBone = [&](const eString& name) {
        eNode* found = owner ? findNodeByNameAndType(owner, name, &eTransform::typeInfo) : nullptr;
        if (!found)
            errorf("Cannot find bone '%s'", name.c_str());
        return static_cast<eTransform*>(found);
    };
    bone1 = findBone(bone1Name);
    bone2 = bone2Name.isEmpty() ? nullptr : findBone(bone2Name);
    visibility = 1.0f;
    return owner;
}

void eMarks::end(Actor* owner, State* state) {
    if (following && theApplication)
        theApplication->removePostUpdateCallback(this);
    following = 0;
    Gadget::end(owner, state);
}

void eMarks::restart() {
    Gadget::restart();
    if (modifier)
        modifier->clearRecords();
    elapsed = NEVER;
    if (mesh && material1)
        mesh->setMaterial(material1.get());
}

void eMarks::reset() {
    elapsed = 0.0f;
    if (modifier)
        modifier->clearRecords();
}

// Half a step of slack at both ends absorbs rounding in the summed elapsed. With frames 0 to 30
// and step 1 the window takes elapsed 0 to 30, which is 31 samples; a capacity of 20 keeps the
// first 20.
bool eMarks::isRecording(float step) const {
    return startFrame - step / 2.0f <= elapsed && elapsed < endFrame + step / 2.0f;
}

void eMarks::record(float step) {
    if (bone1 && modifier && isActive && isRecording(step)) {
        const eSRP& world = bone1->getWorldSRP();
        eMarkRecord sample;
        sample.near = world.position;
        sample.far = bone2 ? bone2->getWorldSRP().position : world.transformPoint(offset2);
        sample.bone = world;
        eScene* scene = eScene::current();
        sample.time = scene ? scene->animation()->outerTime() : 0.0f;
        modifier->addRecord(sample);
        if (mesh) {
            const ePoint3 d(RECORD_BOUND, RECORD_BOUND, RECORD_BOUND);
            // The bounds are centred on the newest sample, so they move along with the bone.
            mesh->setLocalBox(eBox3(sample.near - d, sample.near + d));
            mesh->setBoundSphere(sample.near, RECORD_BOUND);
        }
    }
    // Advances even when nothing was sampled, so an inactive gadget uses up its window. It comes
    // after the sample, so the first call after reset still sees elapsed 0.
    elapsed += step;
}

void eMarks::onPostUpdate() {
    record(sceneStep());
}

int eMarks::meta(eObject* object, eMsg* msg) {
    using M = eMarks;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // Properties with offset -1 have no member behind them; begin asks the state for them by
        // name.
        e->enumStringProp("bone1Name", -1, "<undefined bone1Name>");
        e->enumStringProp("bone2Name", -1, "");
        e->enumIntProp("numSegments", -1, 20);
        e->enumStringProp("textureName", -1, "<unspecified textureName for gadget eMarks>");
        e->enumStringProp("textureName2", -1, "");
        e->enumIntProp("blendMode", propertyOffset(&M::blendMode), 2);
        e->enumFloatProp("innerAlpha", propertyOffset(&M::innerAlpha), 1.0f);
        e->enumFloatProp("outerAlpha", propertyOffset(&M::outerAlpha), 1.0f);
        e->enumFloatProp("startFrame", propertyOffset(&M::startFrame), 0.0f);
        e->enumFloatProp("endFrame", propertyOffset(&M::endFrame), 30.0f);
        const int offset = propertyOffset(&M::offset2);
        // Registered as three floats in a row, which relies on the point storing x, y and z
        // consecutively.
        e->enumFloatProp("offset2.x", offset, 0.0f);
        e->enumFloatProp("offset2.y", offset + int(sizeof(float)), -100.0f);
        e->enumFloatProp("offset2.z", offset + 2 * int(sizeof(float)), 0.0f);
        e->enumBoolProp("isActive", propertyOffset(&M::isActive), true);
        e->enumBoolProp("animateTexCoord", propertyOffset(&M::animateTexCoord), false);
        e->enumFloatProp("blendOffset", propertyOffset(&M::blendOffset), 3.0f);
        e->enumFloatProp("blendTime", propertyOffset(&M::blendTime), 4.0f);
        e->enumIntConst("TM_BLEND", 1);
        e->enumIntConst("TM_OPAQUE", 0);
        e->enumIntConst("TM_ADDITIVE", 2);
        for (const char* message :
             {"reset", "stop", "makeInvisible", "makeVisible", "setTexture1", "setTexture2"})
            e->enumMessage(message, nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    auto* self = object && object->isKindOf(&eMarks::typeInfo) ? static_cast<eMarks*>(object) : nullptr;
    if (self) {
        if (name == "reset") {
            self->reset();
            return 1;
        }
        if (name == "stop") {
            // Unlike restart, this keeps the records, so the mark already laid down fades by age.
            self->elapsed = NEVER;
            return 1;
        }
        if (name == "makeInvisible" || name == "makeVisible") {
            self->visibility = name == "makeVisible" ? 1.0f : 0.0f;
            return 1;
        }
        if ((name == "setTexture1" || name == "setTexture2") && self->mesh) {
            eMaterial* material = name == "setTexture1" ? self->material1.get() : self->material2.get();
            if (material)
                self->mesh->setMaterial(material);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}
