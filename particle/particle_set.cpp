/*
 * Emits, ages and draws the particles of one set. emitFrom appends records behind the live ones;
 * the first draw of a frame runs update, which removes the dead, lets the controllers fill the
 * per-particle arrays and builds the quads that the base class then sends. Live records fill the
 * front of _particles, from 0 to particleCount - 1. The age table is shared between sets, so its
 * contents hold only within one update.
 */
#include "particle/particle_set.h"

#include "data/global_settings.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "platform/console_color.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eParticleSet, eParticleGeometry, eCreate<eParticleSet>, eGeometry::meta);

bool lowQualityAmbientEffects = false;

namespace {

std::int32_t liveSets = 0;
// The normalised ages of the set being updated.
std::uint32_t theAges[E_MAX_PARTICLES_PER_SET];

} // namespace

std::int32_t eParticleSet::instanceCount() noexcept {
    return liveSets;
}

eParticleSet::eParticleSet()
    : posCtrl(new ePosCtrl), spinCtrl(new eRotCtrl), colorCtrl(new eColorCtrl),
      wobbleCtrl(new eOscilationCtrl) {
    ++liveSets;
    setFlags(NO_VFC, true);
}

// The controllers are shared with the source, so baking them or changing their additive flag
// through one set shows in the other. Clock, counters and image list are not copied: the clone
// starts without particles and loads its own list.
eParticleSet::eParticleSet(const eParticleSet& source, eCloner& cloner)
    : eParticleGeometry(source, cloner), posCtrl(source.posCtrl), spinCtrl(source.spinCtrl),
      colorCtrl(source.colorCtrl), wobbleCtrl(source.wobbleCtrl), rate(source.rate),
      maxParticles(source.maxParticles), lifetime(source.lifetime), sizeVariance(source.sizeVariance),
      lifeVariance(source.lifeVariance), speedVariance(source.speedVariance),
      spinVariance(source.spinVariance), continuous(source.continuous), spin(source.spin),
      extraFlag1(source.extraFlag1), extraFlag2(source.extraFlag2), additive(source.additive),
      extraFlag3(source.extraFlag3), wobble(source.wobble), extraWord(source.extraWord),
      extraFloat1(source.extraFloat1), extraFloat2(source.extraFloat2), visible(source.visible),
      imageListName(source.imageListName), imageListFps(source.imageListFps), ownClock(source.ownClock) {
    ++liveSets;
    std::copy(std::begin(source.extra), std::end(source.extra), extra);
    // The base copy starts at capacity 0, so the arrays are sized here.
    setCapacity(maxParticles);
}

eParticleSet::~eParticleSet() {
    --liveSets;
}

eObject* eParticleSet::clone(eCloner& cloner) {
    return new eParticleSet(*this, cloner);
}

// The set may hang under another kind of group, so the type is tested before the cast.
eParticleEmiter* eParticleSet::emitter() const {
    eGroup* parent = getParent();
    return parent && parent->isKindOf(&eParticleEmiter::typeInfo) ? static_cast<eParticleEmiter*>(parent)
                                                                  : nullptr;
}

void eParticleSet::resetOrientations(int n) {
    // maxParticles is passed in by some callers and can exceed the size of the array.
    n = std::min(n, particleOrientations->count);
    for (int k = 0; k < n; ++k)
        (*particleOrientations)[k] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
}

// The upper limit is the length of theAges, which agePass indexes by particle. Surviving records
// keep their contents, while the base class resets the per-particle arrays until the next update
// refills them.
void eParticleSet::setCapacity(int n) {
    n = std::clamp(n, 0, E_MAX_PARTICLES_PER_SET);
    eParticleGeometry::setCapacity(n);
    _particles.resize(std::size_t(n), eParticle{});
    resetOrientations(maxParticles);
}

// Adds 64 bytes a record: a capacity of 100 gives 4800 + 6400 = 11200.
int eParticleSet::getMemoryUsage() const {
    return eParticleGeometry::getMemoryUsage() + 64 * int(_particles.size());
}

void eParticleSet::prepareUpload() {
    if (spinCtrl)
        resetOrientations(maxParticles);
    eParticleGeometry::prepareUpload();
}

bool eParticleSet::setMaterial(eMaterial* newMaterial) {
    bool answer = eParticleGeometry::setMaterial(newMaterial);
    // Reads the member after the base call, so the flag follows the material actually in place.
    // Changes of image in draw pass through here too.
    if (colorCtrl)
        colorCtrl->additive = material && material->getTranspMode() == eMaterial::TM_ADDITIVE ? 1 : 0;
    return answer;
}

void eParticleSet::bakeControllers() {
    // The fraction is dropped: a lifetime of 59.7 bakes 59 samples. Spin and wobble are baked only
    // when switched on, the same condition under which update applies them, so switching one on
    // later needs another bake.
    const int samples = truncToInt(lifetime);
    colorCtrl->bake(samples);
    posCtrl->bake(samples);
    if (spin)
        spinCtrl->bake(samples);
    if (wobble)
        wobbleCtrl->bake(samples);
}

void eParticleSet::createImageList() {
    if (imageListName.isEmpty() || imageList)
        return;
    eRef<eIfl> list(new eIfl);
    list->load(imageListName.c_str(), material ? material->getTranspMode() : 0, false, nullptr, false, false,
               false);
    imageList = list;
}

void eParticleSet::prepareForDrawing() {
    createImageList();
    eParticleGeometry::prepareForDrawing();
}

// The counters are cleared before the prewarm, which emits into the set and relies on an empty one
// of full capacity.
void eParticleSet::restoreInitialState(eAnimate* animation) {
    eParticleGeometry::restoreInitialState(animation);
    clock = 0.0f;
    particleCount = 0;
    deadCount = 0;
    emittedCount = 0;
    emissionStopped = 0;
    setCapacity(maxParticles);
    if (continuous && animation)
        if (eParticleEmiter* e = emitter())
            e->prewarm(*this);
}

void eParticleSet::startEmission(const eEmissionState& state) {
    emissionStopped = 0;
    // Books the particles due so far as dead, so that emitFrom counts from now. With rate 2 and
    // time 50 this is 100; at time 51 the target is 102 - 100 = 2.
    deadCount = truncToInt(rate * state.time);
}

void eParticleSet::emitFrom(const eEmissionState& state) {
    if (emissionStopped)
        return;
    const int capacity = int(_particles.size());
    // rate * time is the number due since time 0; less the dead, it is the number that should be
    // alive. With rate 0.5, time 100 and 20 dead the target is 30, so 28 live particles get 2
    // more.
    int target = truncToInt(rate * state.time - float(deadCount));
    target = std::min({target, maxParticles, capacity});
    // A set that is not continuous takes no new batch once emittedCount has reached maxParticles.
    if (target == particleCount || (!continuous && emittedCount >= maxParticles) || target <= particleCount)
        return;
    eParticleEmiter* shape = emitter();
    const int n = target - particleCount;
    for (int k = 1; k <= n; ++k) {
        // particleCount is the index of the first free record; the cap on target keeps it inside
        // the vector.
        eParticle& p = _particles[std::size_t(particleCount)];
        p = eParticle{};
        // Births are spread over the step so that a batch does not move as one clump: at time 100
        // with step 4 and n = 4 they are 96, 97, 98 and 99.
        const float birth = state.time - state.step + float(k - 1) / float(n) * state.step;
        p.birth = birth;
        p.direction = ePoint3(0.0f, 0.0f, 1.0f);
        // The shape may replace the defaults set above. Without an emitter the particle keeps
        // direction +z.
        if (shape)
            shape->emit(p, birth, float(k) / float(n));
        // Variance only shortens a life: lifetime 60, variance 0.5 and a random 0.5 give 45. The
        // factors below are centred on 1 instead: variance 0.2 gives 1.2 for a random 0 and 0.8
        // for a random 1.
        p.lifetime = lifetime - randFloat() * lifetime * lifeVariance;
        p.sizeFactor = (1.0f + sizeVariance) - 2.0f * randFloat() * sizeVariance;
        p.speedFactor = (1.0f + speedVariance) - 2.0f * randFloat() * speedVariance;
        if (spin) {
            p.spinFactor = (1.0f + spinVariance) - 2.0f * randFloat() * spinVariance;
            p.spinPhase = truncToInt(randFloat() * 1048575.0f);
        }
        ++particleCount;
        ++emittedCount;
    }
}

void eParticleSet::agePass(const eEmissionState& state) {
    int i = 0;
    while (i < particleCount) {
        eParticle& p = _particles[std::size_t(i)];
        p.age = state.time - p.birth;
        // Negative ages (born after this time) and NaN count as dead, as they do as unsigned.
        const double a = double(p.age) * 65535.0 / double(p.lifetime);
        // Ages are scaled to 0..65534: age 30 of a lifetime of 60 gives 32767. A lifetime of 0
        // yields an infinity or NaN, fails the test and removes the particle.
        if (a >= 0.0 && a < 65535.0) {
            theAges[i] = std::uint32_t(a);
            ++i;
            continue;
        }
        // The last record fills the gap and i stays put, because the moved record has not been
        // tested yet. Order among particles is therefore not kept.
        p = _particles[std::size_t(particleCount) - 1];
        --particleCount;
        // emitFrom subtracts this count, which is what makes room for replacements.
        ++deadCount;
    }
}

void eParticleSet::update(const eEmissionState& state) {
    eParticleEmiter* e = emitter();
    // Until the emitter has updated once, the set is left as it is.
    if (e && !e->updatedOnce)
        return;
    // Must come first: it settles particleCount and fills theAges, both of which the frame hands
    // to the controllers.
    agePass(state);
    eParticleFrame frame;
    frame.particles = _particles.data();
    frame.ages = theAges;
    frame.count = particleCount;
    frame.state = &state;
    if (e) {
        frame.fixedColorOn = e->curves.fixedColorOn != 0;
        frame.fixedColor = e->curves.fixedColor;
    }
    frame.colors = particleColors->data;
    frame.orientations = particleOrientations->data;
    frame.positions = particlePositions->data;
    colorCtrl->apply(frame);
    if (spin) {
        spinCtrl->apply(frame);
    } else if (!orientationsSet) {
        // Without spin the orientation is the same for every slot, so one write over the whole
        // capacity serves later frames, even after records change places.
        resetOrientations(getCapacity());
        orientationsSet = 1;
    }
    posCtrl->apply(frame);
    if (wobble)
        wobbleCtrl->apply(frame);
    buildQuads(particleCount);
}

void eParticleSet::draw(eSceneDraw& context) {
    if (!particlesEnabled() || !visible)
        return;
    // A set drawn several times in a frame advances once, with the screen axes of the first draw.
    if (particleCount > 0 && context.frameNumber != lastFrame) {
        lastFrame = context.frameNumber;
        takeScreenAxes(context);
        eParticleEmiter* e = emitter();
        static const eEmissionState idle;
        update(e ? e->curves.state : idle);
        ++particleStats().updatedSystems;
    }
    // Quads carry the transform they were built under, so a repeated draw in the same frame needs
    // them rebuilt for the current one.
    if (particleTransform)
        buildQuads(particleCount);
    if (imageList && !imageList->materials.isEmpty()) {
        float t = context.time;
        if (ownClock) {
            t = clock;
            // The set's own clock moves one frame a drawn frame.
            if (context.frameNumber != _clockFrame) {
                _clockFrame = context.frameNumber;
                clock += 1.0f;
            }
        }
        // A rate of 0 (or a broken one) stays on the first image.
        const float frameTime = imageListFps > 0.0f && std::isfinite(t) ? t * imageListFps / 30.0f : 0.0f;
        if (eMaterial* m = imageList->getMaterialAt(frameTime))
            setMaterial(m);
    }
    eParticleGeometry::draw(context);
}

// One sequence of calls serves both reading and writing, so the order of the fields is the format:
// moving a line breaks existing archives. The age of a particle is not stored, since agePass
// derives it from the birth time.
void eParticleSet::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    const bool reading = archive.isReading();
    std::int32_t stored = reading ? 0 : particleCount;
    archive.serializeCount(stored, 60);
    if (reading)
        _particles.assign(std::size_t(stored), eParticle{});
    for (int i = 0; i < stored; ++i) {
        eParticle& p = _particles[std::size_t(i)];
        archive.serialize(p.birth);
        archive.serialize(p.lifetime);
        archive.serialize(p.reserved0);
        archive.serialize(p.sizeFactor);
        archive.serialize(p.speedFactor);
        archive.serialize(p.spinFactor);
        archive.serializePoint3(p.start);
        archive.serializePoint3(p.direction);
        archive.serialize(p.spinPhase);
        archive.serialize(p.reserved1);
        archive.serialize(p.reserved2);
    }
    archive.serialize(extraFloat1);
    archive.serialize(extraFloat2);
    archive.serializeRef(wobbleCtrl);
    archive.serialize(wobble);
    archive.serializeRef(posCtrl);
    archive.serializeRef(spinCtrl);
    archive.serializeRef(colorCtrl);
    if (reading) {
        // A set always has its four controllers; an archive that names none gets the defaults.
        if (!wobbleCtrl)
            wobbleCtrl = new eOscilationCtrl;
        if (!posCtrl)
            posCtrl = new ePosCtrl;
        if (!spinCtrl)
            spinCtrl = new eRotCtrl;
        if (!colorCtrl)
            colorCtrl = new eColorCtrl;
    }
    archive.serialize(rate);
    // Held in a local while reading: particleCount may only be set once the arrays have their
    // final size.
    std::int32_t count = particleCount;
    archive.serialize(count);
    archive.serialize(maxParticles);
    archive.serialize(deadCount);
    archive.serialize(emittedCount);
    if (maxParticles > 128 && theGlobalSettings.isDebugFX())
        std::cout << colorRed << "particle set count > 128  == " << maxParticles << " in particle "
                  << getName().c_str() << colorDefault << "\n";
    if (reading) {
        if (maxParticles > E_MAX_PARTICLES_PER_SET)
            maxParticles = E_MAX_PARTICLES_PER_SET;
        if (maxParticles < 0)
            maxParticles = 0;
        // Rate and maximum are cut by the same factor, so the set takes as long to fill as before:
        // 100 particles at rate 2 become 50 at rate 1, and 400 become 100 at a quarter of the
        // rate.
        if (lowQualityAmbientEffects && maxParticles > 8) {
            if (maxParticles <= 128) {
                rate /= 2.0f;
                maxParticles /= 2;
            } else {
                rate /= 4.0f;
                maxParticles = truncToInt(float(maxParticles) / 4.0f);
            }
        }
        // The count may not exceed the records actually read.
        count = std::clamp(count, 0, std::min(stored, maxParticles));
    }
    archive.serialize(lifetime);
    if (archive.version() >= 151) {
        archive.serializeString(imageListName);
        archive.serialize(imageListFps);
    }
    if (archive.version() >= 162)
        archive.serialize(ownClock);
    if (reading) {
        if (archive.version() < 162)
            ownClock = 0;
        if (archive.version() < 151)
            imageListName = eString();
        // No more than lifetime * rate particles are due within one life, so lifetime 60 at rate
        // 0.5 needs 30 slots. This has to wait until lifetime has been read.
        maxParticles =
            std::clamp(std::min(maxParticles, truncToInt(lifetime * rate)), 0, E_MAX_PARTICLES_PER_SET);
    }
    archive.serialize(lifeVariance);
    archive.serialize(sizeVariance);
    archive.serialize(speedVariance);
    archive.serialize(spinVariance);
    archive.serialize(continuous);
    archive.serialize(spin);
    archive.serialize(extraFlag1);
    archive.serializeBytes(extra, 4 * 4);
    archive.serialize(extraFlag2);
    archive.serialize(additive);
    archive.serialize(extraFlag3);
    archive.serialize(extraWord);
    if (reading) {
        if (localBox.maximum.x < localBox.minimum.x)
            setFlags(NO_VFC, true);
        // Drops records beyond the final maximum, after which the live count is clipped to match.
        // Baking comes last because it needs the lifetime and the spin and wobble switches.
        setCapacity(maxParticles);
        particleCount = std::min(count, getCapacity());
        bakeControllers();
    }
    if (getName().isEmpty())
        setName(eString("Particle Set"));
    // The stored flag overrides what setMaterial derived from the material.
    colorCtrl->additive = additive;
    // Makes the next draw with live particles run an update.
    if (reading)
        lastFrame = -1;
}
