/*
 * Draws flakes around the observer, whose positions are computed afresh at each draw from the
 * scene time and four seed numbers per flake. The constructors of the kinds choose their
 * constants; initSystem() then sizes the arrays and fills the seeds, which has to happen before
 * drawing. draw() advances the fade, reads the observer and lets buildFlakes() write four
 * particles for each flake in front of it, which the base class then draws. The kinds differ in
 * constants, group offsets, colours and material. The messages showSystem and hideSystem set the
 * target that the fade moves towards.
 */
#include "particle/snow.h"

#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "particle/effect_ctrl.h"
#include "particle/particle_set.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/option_text.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eSnow, eParticleGeometry, eCreate<eSnow>, eSnow::meta);
E_TABLE_CLASS_RECORD(eForrestFlakes, eSnow, eCreate<eForrestFlakes>, eSnow::meta);
E_TABLE_CLASS_RECORD(eLavaFlakes, eSnow, eCreate<eLavaFlakes>, eSnow::meta);
E_TABLE_CLASS_RECORD(ePlanktonFlakes, eForrestFlakes, eCreate<ePlanktonFlakes>, eSnow::meta);
E_TABLE_CLASS_RECORD(eBubbleFlakes, eForrestFlakes, eCreate<eBubbleFlakes>, eSnow::meta);

namespace {

constexpr std::uint32_t BILLBOARD_FLAG = 0x20;

// Sine and cosine of an angle in degrees, taken in whole 1/65536 turns.
float sinDeg(float degrees) {
    // 45 degrees becomes 45 * 65536 / 360 = 8192; fractions of a step are cut off.
    return sin16(truncToInt(degrees * 65536.0f / 360.0f));
}
float cosDeg(float degrees) {
    return cos16(truncToInt(degrees * 65536.0f / 360.0f));
}

// x mod 1, in [0, 1) also for negative x.
float wrap01(float x) {
    // floor rounds down, not towards zero, so -0.25 gives 0.75.
    return x - std::floor(x);
}

// The tables below are filled by position, so a change in the order of these fields must be made
// in each of them too.
struct Defaults {
    std::int32_t numFlakes;
    std::int32_t groupSize;
    float period;
    float acceleration;
    float boxSize;
    float heightShift;
    float wrapScale;
    float maxSpeed;
};

void apply(eSnow& snow, const Defaults& d) {
    snow.numFlakes = d.numFlakes;
    snow.groupSize = d.groupSize;
    snow.period = d.period;
    snow.acceleration = d.acceleration;
    snow.boxSize = d.boxSize;
    snow.heightShift = d.heightShift;
    snow.wrapScale = d.wrapScale;
    snow.maxSpeed = d.maxSpeed;
}

// A flake falls acceleration * period² / 2 + speed * period, in units of half a box. Here that is
// 0.0768 for the first flake and about 1.488 for the last, or 77 to 1488 world units.
constexpr Defaults FORREST{100, 10, 320.0f, 0.0000015f, 2000.0f, 0.0f, 2.0f, 0.0045f};
constexpr Defaults LAVA{400, 100, 300.0f, 0.000002f, 512.0f, 0.0f, 12.0f, 0.0045f};
constexpr Defaults PLANKTON{100, 5, 590.0f, 0.0f, 1000.0f, 0.0f, 2.0f, 0.004f};
// The negative acceleration makes these rise. With heightShift -1 the relative height goes from
// -0.9126 + 1 = 0.0874 at the start of a period to 1 at its end.
constexpr Defaults BUBBLE{100, 10, 390.0f, -0.000012f, 1000.0f, -1.0f, 2.0f, 0.0f};

// Sets colour and size by array slot, not by flake. buildFlakes() packs the flakes it keeps into
// the first slots, so a flake's slot, and with it its colour and size, depends on how many were
// kept before it.
template <class Colour, class Size>
void recolour(eSnow& snow, Colour&& colour, Size&& size) {
    const int n = snow.getCapacity();
    for (int i = 0; i < n; ++i) {
        (*snow.particleColors)[i] = colour(i, n);
        (*snow.particlePositions)[i].w = size(i, n);
    }
}

} // namespace

eSnow::eSnow() {
    setFlags(NO_VFC, true);
}

eSnow::eSnow(const eSnow& source, eCloner& cloner) : eParticleGeometry(source, cloner) {
    setFlags(NO_VFC, true);
}

// initSystem() is called on the finished object rather than in the constructor, where a virtual
// call would not reach a derived kind's override.
eObject* eSnow::clone(eCloner& cloner) {
    auto* copy = new eSnow(*this, cloner);
    copy->initSystem(0);
    return copy;
}

// The seeds and particle arrays are not stored here but built anew after reading, so a loaded
// system gets new random seeds.
void eSnow::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    if (archive.isReading())
        initSystem(0);
}

// The halving changes numFlakes itself, and the array sizes follow from the result. The count is
// then held at zero or above because it is used as a size.
void eSnow::initSystem(int) {
    if (lowQualityAmbientEffects)
        numFlakes /= 2;
    if (numFlakes < 0)
        numFlakes = 0;
    particleCount = 4 * numFlakes;
    setCapacity(4 * numFlakes);
    seeds->resize(numFlakes);
    for (int k = 0; k < numFlakes; ++k) {
        const float v = float(k) / float(numFlakes + 1);
        ePoint4& seed = (*seeds)[k];
        seed.x = randFloat();
        seed.y = randFloat();
        // The whole fall of flake k over one period, with maxSpeed * v as its starting speed.
        // buildFlakes() subtracts the fall so far from it, so the height reaches -heightShift just
        // as the period ends. Both places must use the same speed formula.
        seed.z = acceleration * period * period / 2.0f + maxSpeed * v * period;
        seed.w = randFloat();
    }
    const int n = getCapacity();
    const float s45 = sinDeg(45.0f);
    const float c45 = cosDeg(45.0f);
    // The w of a position is the size, here from 8 to just under 12. buildFlakes() later
    // overwrites only x, y and z of the position and w of the colour, so the rest set here stays.
    for (int i = 0; i < n; ++i) {
        (*particleColors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 0.0f);
        (*particleOrientations)[i] = ePoint4(0.0f, 0.0f, s45, c45);
        (*particlePositions)[i] = ePoint4(1.0f, 1.0f, 1.0f, 8.0f + 4.0f * float(i) / float(n + 1));
    }
    setFlags(BILLBOARD_FLAG | NO_VFC, true);
    // The flakes are placed around the observer wherever this node stands, hence the very large
    // bound.
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1000000.0f);
    setName(eString("Snow"));
}

void eSnow::createDefaultMaterial() {
    setMaterial(loadMaterialFromFile("misc/spark_zielony.tga", eMaterial::TM_ADDITIVE, true, false).get());
}

// The sway shared by a group, in world units, with angles in degrees. Each group starts at another
// phase, so that they do not move in step.
ePoint3 eSnow::getGroupOffset(float t, int g) const {
    return ePoint3(80.0f * sinDeg(16.0f * float(g) + 2.0f * t), 80.0f * cosDeg(10.0f * float(g) + 1.4f * t),
                   0.0f);
}

// groupSize counts particles, four to a flake, and both divisions round down. 100 flakes with
// groupSize 10 give 40 groups of 2, so 80 flakes; a groupSize below 4 gives none. The loops in
// buildFlakes() use the same figures.
int eSnow::flakesDrawnAtMost() const noexcept {
    if (groupSize <= 0)
        return 0;
    return (4 * numFlakes / groupSize) * (groupSize / 4);
}

// Moves alpha towards targetAlpha, at 0.02 per time unit upwards and 0.1 downwards: 50 units to
// appear in full, 10 to vanish. Clamping at the target stops a long step from overshooting. The
// system is disabled on the draw after alpha has reached zero.
bool eSnow::fade(float s) {
    if (alpha < 0.0001f && targetAlpha < 0.01f) {
        setEnabled(false);
        return false;
    }
    if (alpha > targetAlpha)
        alpha = std::max(targetAlpha, alpha - 0.1f * s);
    else if (alpha < targetAlpha)
        alpha = std::min(targetAlpha, alpha + 0.02f * s);
    return true;
}

// T is the scene time, K the observer's position and D its view direction.
void eSnow::buildFlakes(float T, const ePoint3& K, const ePoint3& D) {
    int kept = 0;
    if (groupSize > 0 && period > 0.0f) {
        // With wrapScale 2 the flakes stay put horizontally while the observer moves: a step d
        // shifts lx by -d / boxSize, which cancels the step in B. With 12, as for lava, only a
        // sixth is cancelled and the flakes are carried along by 5/6 of d.
        const float S = wrapScale * boxSize;
        float cx = S != 0.0f ? K.x / S : 0.0f;
        float cy = S != 0.0f ? K.y / S : 0.0f;
        // Taking off whole turns does not change what wrap01() yields later: 3.25 becomes -9.75,
        // which has the same fractional effect.
        if (cx > 0.0f)
            cx = std::fmod(cx, 1.0f) - 10.0f;
        if (cy > 0.0f)
            cy = std::fmod(cy, 1.0f) - 10.0f;
        const float h = 0.1f * boxSize;
        float u = 0.0f;
        const int groups = 4 * numFlakes / groupSize;
        const int perGroup = groupSize / 4;
        int seed = 0;
        for (int g = 0; g < groups; ++g) {
            const ePoint3 O = getGroupOffset(T, g);
            // The three further particles of a flake, measured from P, which already contains O.
            // In x and y, d1 cancels the sway, d2 doubles it and d3 adds it turned by 90 degrees,
            // so the four drift apart and together instead of moving as one block.
            const ePoint3 d1(h - O.x, -h - O.y, O.z);
            const ePoint3 d2(O.x - h, O.y - h, -O.z);
            const ePoint3 d3(O.y + h, h - O.x, O.z);
            const ePoint3 B(K.x + O.x, K.y + O.y, K.z + O.z - 256.0f);
            for (int f = 0; f < perGroup && seed < numFlakes; ++f, ++seed) {
                const ePoint4& sd = (*seeds)[seed];
                // The age within the current period, offset by the flake's random phase. With
                // period 320, T 400 and phase 0.5, wrap01(1.75) gives 0.75 and an age of 240.
                const float t = wrap01(sd.w + T / period) * period;
                const float fall = t * (u + t * acceleration / 2.0f);
                // The starting speed of the next flake. This has to stay ahead of the continue
                // below, because skipped flakes count too; otherwise later ones would no longer
                // match their seed.z.
                u += maxSpeed / float(numFlakes + 1);
                const float lx = 2.0f * wrap01(sd.x - cx) - 1.0f;
                const float ly = 2.0f * wrap01(sd.y - cy) - 1.0f;
                const float lz = sd.z - heightShift - fall;
                const float e = 2.0f * t / period - 1.0f;
                // Zero at both ends of the period and at the horizontal edges of the box, so a
                // flake is invisible when it jumps back to its start or to the opposite side. At
                // age 240 of 320, e is 0.5; with lx 0.5 and ly 0 the value is 0.9375 * 0.75, about
                // 0.70.
                const float fadeValue = (1.0f - e * e * e * e) * (1.0f - lx * lx) * (1.0f - ly * ly);
                const ePoint3 P(B.x + lx * boxSize, B.y + ly * boxSize, B.z + lz * boxSize / 2.0f);
                const ePoint3 toP = P - K;
                // Drops flakes behind or level with the observer. Only P is tested, so the four
                // particles are kept or dropped together.
                if (!(D.x * toP.x + D.y * toP.y + D.z * toP.z > 0.0f))
                    continue;
                const ePoint3 corners[4] = {P, P + d1, P + d2, P + d3};
                for (int c = 0; c < 4; ++c) {
                    ePoint4& out = (*particlePositions)[4 * kept + c];
                    out.x = corners[c].x;
                    out.y = corners[c].y;
                    out.z = corners[c].z;
                    (*particleColors)[4 * kept + c].w = fadeValue * alpha;
                }
                ++kept;
            }
        }
    }
    particleCount = 4 * kept;
    buildQuads(particleCount);
}

void eSnow::draw(eSceneDraw& context) {
    // The first draw counts as one time unit, and a scene time that has gone back counts as zero.
    const float s = _lastDrawTime < 0.0f ? 1.0f : std::max(0.0f, context.time - _lastDrawTime);
    _lastDrawTime = context.time;
    if (!fade(s))
        return;
    ePoint3 K(0.0f, 0.0f, 0.0f);
    ePoint3 D(0.0f, 1.0f, 0.0f);
    if (auto* observer = context.observer) {
        K = observer->getWorldSRP().position;
        D = observer->getForward();
    }
    takeScreenAxes(context);
    buildFlakes(context.time, K, D);
    ++particleStats().updatedSystems;
    eParticleGeometry::draw(context);
}

int eSnow::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        if (msg->isKindOf(&eEnumMsg::typeInfo)) {
            static_cast<eEnumMsg*>(msg)->enumMessage("showSystem", nullptr);
            static_cast<eEnumMsg*>(msg)->enumMessage("hideSystem", nullptr);
        }
    } else if (name == "parseOption") {
        eString option;
        // The option acts through initSystem(), so systems initialised before it is parsed keep
        // their full number of flakes.
        if (optionText(msg, option) && option.startsWith("-lqae")) {
            lowQualityAmbientEffects = true;
            return 1;
        }
        return -1;
    } else if (object && object->isKindOf(&eSnow::typeInfo) &&
               (name == "showSystem" || name == "hideSystem")) {
        auto* snow = static_cast<eSnow*>(object);
        // Showing enables the system at once, since fade() may have disabled it. Hiding only
        // lowers the target and leaves the disabling to fade(), so the flakes fade out first.
        if (name == "showSystem") {
            snow->setEnabled(true);
            snow->targetAlpha = 1.0f;
        } else {
            snow->targetAlpha = 0.0f;
        }
        return 1;
    }
    return eGeometry::meta(object, msg);
}

// ---- the flake kinds ----

eForrestFlakes::eForrestFlakes() {
    apply(*this, FORREST);
}

eForrestFlakes::eForrestFlakes(const eForrestFlakes& source, eCloner& cloner) : eSnow(source, cloner) {
    // Sets the full count again, so that initSystem() in clone() halves it once, not twice, in low
    // quality: 100 to 50 for the copy as for the source.
    apply(*this, FORREST);
}

eObject* eForrestFlakes::clone(eCloner& cloner) {
    auto* copy = new eForrestFlakes(*this, cloner);
    copy->initSystem(0);
    return copy;
}

ePoint3 eForrestFlakes::getGroupOffset(float t, int g) const {
    const float a = 33.0f * float(g) + 0.37f * t;
    const float b = 70.0f * float(g) + 0.25f * t;
    // sin(a) * cos(a) is at most 0.5, so the sway reaches 250 in x but 600 in y.
    return ePoint3(500.0f * sinDeg(a) * cosDeg(a) * sinDeg(b), 600.0f * sinDeg(a) * cosDeg(b), 0.0f);
}

void eForrestFlakes::initSystem(int unused) {
    // Must come first: it sizes the arrays and fills them with white and the default sizes, which
    // recolour() then replaces.
    eSnow::initSystem(unused);
    recolour(
        *this,
        [](int i, int n) {
            return ePoint4(0.4f + 0.4f * randFloat(), 0.4f + 0.4f * float(i) / float(n), 0.2f, 0.0f);
        },
        [](int i, int n) { return 2.0f + 3.0f * float(i) / float(n); });
}

eLavaFlakes::eLavaFlakes() {
    apply(*this, LAVA);
}

eLavaFlakes::eLavaFlakes(const eLavaFlakes& source, eCloner& cloner) : eSnow(source, cloner) {
    apply(*this, LAVA);
}

eObject* eLavaFlakes::clone(eCloner& cloner) {
    auto* copy = new eLavaFlakes(*this, cloner);
    copy->initSystem(0);
    return copy;
}

void eLavaFlakes::initSystem(int unused) {
    eSnow::initSystem(unused);
    recolour(
        *this,
        [](int, int) {
            // Separate statements fix the order in which the random numbers are drawn, which C++
            // leaves open for the arguments of a call.
            const float r1 = randFloat();
            const float r2 = randFloat();
            const float r3 = randFloat();
            return ePoint4(0.4f + 0.6f * r3, 0.4f * r2, 0.3f * r1, 0.0f);
        },
        [](int i, int n) { return 1.0f + 2.0f * float(i) / float(n); });
}

ePlanktonFlakes::ePlanktonFlakes() {
    // The base constructor has already applied the FORREST values; these replace all of them.
    apply(*this, PLANKTON);
}

ePlanktonFlakes::ePlanktonFlakes(const ePlanktonFlakes& source, eCloner& cloner)
    : eForrestFlakes(source, cloner) {
    apply(*this, PLANKTON);
}

eObject* ePlanktonFlakes::clone(eCloner& cloner) {
    auto* copy = new ePlanktonFlakes(*this, cloner);
    copy->initSystem(0);
    return copy;
}

// Unlike the other kinds, this one sways in height too, by up to 64 units.
ePoint3 ePlanktonFlakes::getGroupOffset(float t, int g) const {
    return ePoint3(200.0f * sinDeg(70.0f * float(g) + 0.5f * t), 300.0f * cosDeg(70.0f * float(g) + 0.5f * t),
                   64.0f * sinDeg(t + 33.0f * float(g)));
}

void ePlanktonFlakes::initSystem(int unused) {
    eForrestFlakes::initSystem(unused);
    recolour(
        *this,
        [](int, int) {
            const float r1 = randFloat();
            const float r2 = randFloat();
            const float r3 = randFloat();
            // The alpha of 1 does not reach the screen as it is, because buildFlakes() writes its
            // own value for each particle it keeps.
            return ePoint4(0.5f + 0.5f * r3, 0.5f + 0.5f * r2, 0.7f + 0.3f * r1, 1.0f);
        },
        [](int i, int n) { return 3.5f + 1.5f * float(i) / float(n); });
    // Covers a material that was set by other means than createDefaultMaterial(), and there may be
    // none yet.
    if (material)
        material->setAlphaTest(false);
}

eBubbleFlakes::eBubbleFlakes() {
    apply(*this, BUBBLE);
}

eBubbleFlakes::eBubbleFlakes(const eBubbleFlakes& source, eCloner& cloner) : eForrestFlakes(source, cloner) {
    apply(*this, BUBBLE);
}

eObject* eBubbleFlakes::clone(eCloner& cloner) {
    auto* copy = new eBubbleFlakes(*this, cloner);
    copy->initSystem(0);
    return copy;
}

// A quick wobble of at most 3 units; in x one swing takes 360 / 16 = 22.5 time units.
ePoint3 eBubbleFlakes::getGroupOffset(float t, int g) const {
    return ePoint3(3.0f * sinDeg(70.0f * float(g) + 16.0f * t), 3.0f * cosDeg(33.0f * float(g) + 17.0f * t),
                   0.0f);
}

void eBubbleFlakes::initSystem(int unused) {
    eForrestFlakes::initSystem(unused);
    recolour(
        *this, [](int, int) { return ePoint4(1.0f, 1.0f, 1.0f, 0.0f); },
        [](int i, int n) { return 0.5f + 3.0f * float(i) / float(n); });
}

void eLavaFlakes::createDefaultMaterial() {
    setMaterial(loadMaterialFromFile("misc/spark_Szary.bmp", eMaterial::TM_ADDITIVE, true, false).get());
}

void ePlanktonFlakes::createDefaultMaterial() {
    // This local reference hides the member of the same name and holds the new material until
    // setMaterial() has been called.
    eRef<eMaterial> material =
        loadMaterialFromFile("particle/tga/plankton.tga", eMaterial::TM_BLEND, true, false);
    material->setAlphaTest(false);
    setMaterial(material.get());
}

void eBubbleFlakes::createDefaultMaterial() {
    setMaterial(loadMaterialFromFile("misc/banka.tga", eMaterial::TM_ADDITIVE, true, false).get());
}
