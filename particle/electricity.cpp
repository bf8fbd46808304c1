/*
 * Draws a flickering electric arc across a box and runs its on/off cycle and sound. On begin, a
 * mesh of four strips is built and attached to the owner, and a modifier is set on it that
 * rewrites the vertex positions from the scene time and a shared noise table. The cycle timer
 * flips a flag and reports the change to the owner as a message; the mesh and the sound are
 * switched separately, by the enable and disable messages. The modifier's setUp has to run before
 * apply, since it supplies the corners, the sizes and the table.
 */
#include "particle/electricity.h"

#include "engine/anim/animate.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "lang/math/box.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

E_TABLE_CLASS_RECORD(eElectricityModyfier, eModifier, eCreate<eElectricityModyfier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eElectricity, Gadget, eCreate<eElectricity>, eElectricity::meta);

namespace {

constexpr float TWO_PI = 6.28318530718f;
constexpr int OCTAVES = 6;

// Shared by all arcs. Each setUp refills it with the same values, so a new arc does not disturb
// those already running.
float theNoiseTable[eElectricityModyfier::NOISE_TABLE_SIZE];

// The weights add up to 1, so the result stays within the lattice noise's range of -1 to 1.
float smoothedLattice(std::int32_t i) {
    return 0.25f * eElectricityModyfier::latticeNoise(i - 1) + 0.5f * eElectricityModyfier::latticeNoise(i) +
           0.25f * eElectricityModyfier::latticeNoise(i + 1);
}

// Expects x of zero or more: the conversion truncates toward zero, so the fraction lies in [0, 1)
// only there. The table fill passes whole numbers from 0 up.
float smoothNoise(float x) {
    const auto i = std::int32_t(x);
    const float fraction = x - float(i);
    const float a = smoothedLattice(i);
    return a + (smoothedLattice(i + 1) - a) * fraction;
}

// The strip's current positions when it holds count of them, else null.
e3fXArray* positionsOf(eGeoSet* set, int count) {
    if (!set)
        return nullptr;
    e3fXArray* points = set->points[set->currentCopy].get();
    return points && points->count >= count ? points : nullptr;
}

ePoint4 lerp(const ePoint4& a, const ePoint4& b, float t) {
    return ePoint4(a.x * (1.0f - t) + b.x * t, a.y * (1.0f - t) + b.y * t, a.z * (1.0f - t) + b.z * t, 1.0f);
}

ePoint4 offset(const ePoint4& p, const ePoint3& d, float s) {
    return ePoint4(p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1.0f);
}

} // namespace

// ---- eElectricityModyfier ----

float eElectricityModyfier::latticeNoise(std::int32_t i) {
    // Unsigned arithmetic, because the products are meant to wrap. The mask keeps 31 bits, and
    // scaling by 2^-30 maps them to 0..2, so the result lies in -1..1. For i = 0, y is 0, v is
    // 1376312589 and the result is about -0.282.
    const std::uint32_t u = std::uint32_t(i);
    const std::uint32_t y = u ^ (u << 13);
    const std::uint32_t v = (y * (y * y * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    return 1.0f - float(v) * (1.0f / 1073741824.0f);
}

// Sums six octaves, each at twice the frequency and 0.6 times the amplitude of the one before. The
// amplitudes add up to about 2.38, so the result can leave -1..1 and a displacement can exceed the
// radius it is scaled by.
float eElectricityModyfier::fractalNoise(float x) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    for (int o = 0; o < OCTAVES; ++o) {
        sum += amplitude * smoothNoise(x * frequency);
        amplitude *= 0.6f;
        frequency *= 2.0f;
    }
    return sum;
}

const float* eElectricityModyfier::noiseTable() {
    return theNoiseTable;
}

float eElectricityModyfier::tableNoise(float x) {
    if (!std::isfinite(x))
        return theNoiseTable[0];
    const auto i = std::int64_t(x);
    // The second modulo folds negative positions back into the table: -3 reads the third entry
    // from the end. There is no interpolation, so the value holds for one unit of x and then
    // jumps, which gives the arc its flicker.
    return theNoiseTable[((i % NOISE_TABLE_SIZE) + NOISE_TABLE_SIZE) % NOISE_TABLE_SIZE];
}

void eElectricityModyfier::setUp(eTriMesh* mesh, int n, eArray<ePoint4>* arcPoints, float arcRadius,
                                 float arcWidth, const ePoint3& minimum, const ePoint3& maximum, int strips) {
    meshNode = mesh;
    segments = n;
    points = arcPoints;
    radius = arcRadius;
    width = arcWidth;
    minCorner = ePoint4(minimum.x, minimum.y, minimum.z, 1.0f);
    maxCorner = ePoint4(maximum.x, maximum.y, maximum.z, 1.0f);
    _strips = strips;

    // Each of the n steps along a strip has two vertices, one for either edge of the ribbon. Strip
    // s starts at vertex s * perStrip, a layout apply relies on; the strip lengths are stored as
    // ushort, which limits n.
    const int perStrip = 2 * n;
    const int total = perStrip * strips;
    eRef<eGeoSet> set(new eGeoSet);
    set->setNumTexCoordArrays(1);
    set->addArrays(eGeoSet::POSITIONS | eGeoSet::TEXCOORDS | eGeoSet::COLORS);
    set->setNumVertices(total);
    set->strips = new eGeoArray<ushort>(strips);
    for (int s = 0; s < strips; ++s)
        (*set->strips)[s] = ushort(perStrip);
    // A random start on the noise table, so that arcs set up together do not flicker in unison.
    phase = 1000.0f * randFloat();
    for (int s = 0; s < strips; ++s)
        for (int j = 0; j < perStrip; ++j) {
            // Positions are placeholders until apply writes them, while texture coordinates and
            // colours are final. The texture runs about eight times along the strip: with n = 8
            // the last of 16 vertices gets 15 / 16 * 7.92 = 7.425.
            const int v = s * perStrip + j;
            (*set->points[0])[v] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
            (*set->texCoords[0])[v] =
                ePoint2(float(j) / float(perStrip) * 8.0f * 0.99f, (j & 1) ? 0.99f : 0.0f);
            (*set->colors)[v] = ePoint4(0.6f, 0.6f, 0.6f, 1.0f);
        }
    for (int v = 0; v < NOISE_TABLE_SIZE; ++v)
        theNoiseTable[v] = fractalNoise(float(v));
    if (mesh) {
        mesh->setGeoSet(set.get());
        mesh->setModifier(this);
    }
}

// Without a current scene the time counts as 0, so the arc keeps one fixed shape.
float eElectricityModyfier::clock() const {
    eScene* scene = eScene::current();
    return (scene ? scene->time : 0.0f) + phase;
}

// Computes all positions afresh from the two corners and the clock, so nothing accumulates between
// frames. Strips 0 and 1 follow the points p, strips 2 and 3 the points q; each pair is one ribbon
// widened along y and one along x, forming a cross. Nothing is written if there are fewer than
// four strips or the position array is too small.
void eElectricityModyfier::apply(eGeoSet* geoSet) {
    const int n = segments;
    const int perStrip = 2 * n;
    e3fXArray* out = positionsOf(geoSet, perStrip * 4);
    if (n < 1 || _strips < 4 || !out)
        return;
    const float t0 = clock();
    const float step = 1.0f / float(n + 1);
    // Carries the displacement of one inner point to the next, which ties neighbours together;
    // this first value serves the first inner point.
    float jitter = 2.0f * tableNoise(t0) / float(n);
    const ePoint3 a(0.0f, width, 0.0f);
    const ePoint3 b(width, 0.0f, 0.0f);
    for (int k = 0; k < n; ++k) {
        const float t = float(k) * step;
        const float t2 = float(k + 1) * step;
        ePoint4 p = lerp(minCorner, maxCorner, t);
        ePoint4 q = lerp(minCorner, maxCorner, t2);
        // The ribbons thin only at the arc's two ends.
        float across = 1.0f;
        if (k == 0 || k == n - 1) {
            across = 0.3f;
        } else {
            // Neighbouring points read the table 32 entries apart, so a point sees the noise its
            // successor had 32 time units earlier.
            const float noise = tableNoise(t0 + 32.0f * float(k + 1));
            // Rounds the angle down to 1/65536 of a turn. Its sine swells toward the middle of the
            // arc and fades at the ends: with n = 8 and k = 3, t2 is 4/9, the angle about 1.396
            // and the sine about 0.985, so a radius of 32 gives d of about 31.5 times the noise.
            const float angle = std::floor(3.14f * t2 / (TWO_PI / 65536.0f)) * (TWO_PI / 65536.0f);
            const float d = std::sin(angle) * radius * noise;
            // q has to be set first, because it is built from the undisplaced p that the next
            // statement overwrites.
            q = ePoint4(p.x - 0.5f * jitter, p.y - 0.6f * d, p.z, 1.0f);
            p = ePoint4(p.x + 0.5f * d, p.y + jitter, p.z, 1.0f);
            jitter = d;
        }
        const ePoint3 sa = a * across;
        const ePoint3 sb = b * across;
        e3fXArray& v = *out;
        v[2 * k] = offset(p, sa, 1.0f);
        v[2 * k + 1] = offset(p, sa, -1.0f);
        v[perStrip + 2 * k] = offset(p, sb, 1.0f);
        v[perStrip + 2 * k + 1] = offset(p, sb, -1.0f);
        v[2 * perStrip + 2 * k] = offset(q, sa, 0.8f);
        v[2 * perStrip + 2 * k + 1] = offset(q, sa, -0.8f);
        v[3 * perStrip + 2 * k] = offset(q, sb, 0.8f);
        v[3 * perStrip + 2 * k + 1] = offset(q, sb, -0.8f);
    }
}

// ---- eElectricity ----

eElectricity::eElectricity() = default;
eElectricity::~eElectricity() = default;

Actor* eElectricity::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (numSegments < 1)
        errorf("Electricity: numSegments %d, at least 1 needed", int(numSegments));
    modifier = new eElectricityModyfier;
    mesh = new eTriMesh;
    mesh->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);

    // The corners are sorted on each axis separately, so the arc runs from the lowest x, y and z
    // to the highest, whichever way round the properties were given.
    boxMin = ePoint3(minX, minY, minZ);
    boxMax = ePoint3(maxX, maxY, maxZ);
    if (boxMax.x < boxMin.x)
        std::swap(boxMax.x, boxMin.x);
    if (boxMax.y < boxMin.y)
        std::swap(boxMax.y, boxMin.y);
    if (boxMax.z < boxMin.z)
        std::swap(boxMax.z, boxMin.z);

    points.clear();
    for (int k = 0; k <= numSegments; ++k) {
        const float t = float(k) / float(numSegments + 1);
        points.push(ePoint4(boxMin.x * (1.0f - t) + boxMax.x * t, boxMin.y * (1.0f - t) + boxMax.y * t,
                            boxMin.z * (1.0f - t) + boxMax.z * t, 1.0f));
    }
    // The count of 4 must match the four strips that apply writes.
    modifier->setUp(mesh.get(), numSegments, &points, radius, width, boxMin, boxMax, 4);

    eRef<eMaterial> material;
    // Any blendMode other than 1 or 2 gives an opaque material.
    const int mode = blendMode == 1   ? eMaterial::TM_BLEND
                     : blendMode == 2 ? eMaterial::TM_ADDITIVE
                                      : eMaterial::TM_OPAQUE;
    if (!textureName.isEmpty()) {
        material = loadMaterialFromFile(textureName.c_str(), mode, true, true);
    } else {
        material = new eMaterial;
        material->flags = (material->flags & ~eMaterial::BLEND_MASK) | (std::uint32_t(mode) << 1);
    }
    // The ribbons are flat and can be seen from either side.
    material->flags |= eMaterial::TWO_SIDED;
    material->prepare();
    if (owner)
        owner->attachChild(mesh.get(), -1);
    mesh->setMaterial(material.get());
    mesh->setFlags(eNode::LOCAL_BOX_LOCKED, true);
    mesh->setStaticBound(true);

    // After the swaps above, only a NaN coordinate can fail this test.
    if (!(boxMax.x >= boxMin.x && boxMax.y >= boxMin.y && boxMax.z >= boxMin.z))
        errorf("Electricity: min > max !");

    // apply displaces and widens the ribbons along x and y but leaves z alone, so x and y grow by
    // width plus radius and z by width. The default properties give 48 and 16.
    const float e = width + radius;
    mesh->setLocalBox(eBox3(boxMin - ePoint3(e, e, width), boxMax + ePoint3(e, e, width)));
    mesh->setALBox(nullptr);
    mesh->setName(eString("Electricity"));

    // Half the box diagonal: corners (0, 0, 0) and (300, 400, 0) give 250. It sizes both the
    // owner's box, a cube around its origin turned into world space, and the sound ranges, here
    // 500 and 2000.
    const float h = (boxMax - boxMin).length() * 0.5f;
    if (owner) {
        const eSRP& world = owner->getWorldSRP();
        eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f));
        const eBox3 cube(ePoint3(-h, -h, -h), ePoint3(h, h, h));
        for (int i = 0; i < 8; ++i)
            box.extend(world.position + world.rotation.rotate(cube.corner(i) * world.scale));
        const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                 box.maximum.x, box.maximum.y, box.maximum.z};
        owner->setALBox(new eALBox(owner, bounds));
    }

    sample = loadSample(SAMPLE);
    active = 1;
    if (emitSound && owner) {
        auto* emitter = new eSndEmiterOmni;
        emitter->setRanges(2.0f * h, std::max(4.0f * h, 2000.0f));
        emitter->setName(eString("electr sound emiter"));
        owner->attachChild(emitter, -1);
        soundEmitter = emitter;
        sound = nullptr;
    }
    // The flag is added to those the cylinder already has, so its other collision settings
    // survive.
    if (owner)
        if (eNode* cylinder = findNode(owner, &eCylNode::typeInfo))
            cylinder->setNoCollideFlags(
                std::uint16_t(cylinder->getNoCollideFlags() | eNode::NO_COLLIDE_CAMERA));
    return result;
}

bool eElectricity::status(const eString& name, eObject* argument) {
    if (name == "isActive")
        return active != 0;
    if (name == "isNotActive")
        return active == 0;
    return Gadget::status(name, argument);
}

void eElectricity::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    if (alwaysActive && mesh)
        mesh->setVisible(true);
}

void eElectricity::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() : 1.0f);
}

// Does not touch the mesh or the sound; listeners react to the messages. The step that uses up the
// pre-delay is not counted toward the cycle: with 5 left and steps of 2, the fourth step is the
// first to count.
void eElectricity::advance(float dt) {
    if (alwaysActive)
        return;
    if (preDelayLeft > 0.0f) {
        preDelayLeft -= dt;
        return;
    }
    phaseTime += dt;
    // Strictly greater, and the excess is dropped: with an activeTime of 90 and unit steps, the
    // switch comes on the 91st. The flag changes before the message goes out, so a receiver that
    // asks for the status gets the new state.
    if (active && phaseTime > activeTime) {
        phaseTime = 0.0f;
        active = 0;
        sendMsg(owner(), "isNotActive");
    } else if (!active && phaseTime > notActiveTime) {
        phaseTime = 0.0f;
        active = 1;
        sendMsg(owner(), "isActive");
    }
}

void eElectricity::restart() {
    Gadget::restart();
    sound = nullptr;
    // The countdown works on a copy, so the property keeps its value for the next restart.
    preDelayLeft = preDelay;
    phaseTime = 0.0f;
}

void eElectricity::enableElectricity() {
    if (mesh)
        mesh->setVisible(true);
    if (!emitSound || !soundEmitter)
        return;
    // A repeated enable cuts off the voice still held, so two do not overlap.
    if (sound)
        sound->stopVoice();
    sound = soundEmitter->playOnce(sample, nullptr);
    if (sound)
        sound->setVolume(0.5f);
}

void eElectricity::disableElectricity() {
    if (mesh)
        mesh->setVisible(false);
    // The mesh is already hidden here, so an arc without sound is still switched off.
    if (!emitSound || !sound)
        return;
    sound->stopVoice();
    sound->markFinished();
    sound = nullptr;
}

int eElectricity::meta(eObject* object, eMsg* msg) {
    using E = eElectricity;
    const eString& name = msg->name();
    // Null for an object of another class; the two commands are then skipped and the message goes
    // on to Gadget.
    auto* self = object && object->isKindOf(&E::typeInfo) ? static_cast<E*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("alwaysActive", propertyOffset(&E::alwaysActive), false);
        e->enumBoolProp("emitSound", propertyOffset(&E::emitSound), false);
        e->enumIntProp("numSegments", propertyOffset(&E::numSegments), 8);
        e->enumFloatProp("minX", propertyOffset(&E::minX), 0.0f);
        e->enumFloatProp("minY", propertyOffset(&E::minY), 0.0f);
        e->enumFloatProp("minZ", propertyOffset(&E::minZ), 0.0f);
        e->enumFloatProp("maxX", propertyOffset(&E::maxX), 0.0f);
        e->enumFloatProp("maxY", propertyOffset(&E::maxY), 0.0f);
        e->enumFloatProp("maxZ", propertyOffset(&E::maxZ), 0.0f);
        e->enumFloatProp("preDelay", propertyOffset(&E::preDelay), 0.0f);
        e->enumIntProp("blendMode", propertyOffset(&E::blendMode), 2);
        e->enumIntConst("MATERIAL_BLEND", 1);
        e->enumIntConst("MATERIAL_OPAQUE", 0);
        e->enumIntConst("MATERIAL_ADDITIVE", 2);
        e->enumStringProp("textureName", propertyOffset(&E::textureName), "");
        e->enumFloatProp("activeTime", propertyOffset(&E::activeTime), 90.0f);
        e->enumFloatProp("notActiveTime", propertyOffset(&E::notActiveTime), 30.0f);
        e->enumFloatProp("radius", propertyOffset(&E::radius), 32.0f);
        e->enumFloatProp("width", propertyOffset(&E::width), 16.0f);
        e->enumStatus("isActive", nullptr);
        e->enumStatus("isNotActive", nullptr);
        e->enumMessage("enableElectricity", nullptr);
        e->enumMessage("disableElectricity", nullptr);
    } else if (self && name == "enableElectricity") {
        self->enableElectricity();
        return 1;
    } else if (self && name == "disableElectricity") {
        self->disableElectricity();
        return 1;
    }
    // Enumeration ends up here too, so Gadget can add its own entries to the list; the two handled
    // commands have already returned 1.
    return Gadget::typeInfo.handler()(object, msg);
}
