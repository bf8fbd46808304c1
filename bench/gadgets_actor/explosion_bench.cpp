// 200 flying explosion parts per step over a floor, against the same gravity, bounce and spin over
// a plain array of points with the same sphere queries: the work the scene nodes and the part
// records add. The parts are thrown again whenever all have come to rest. Goal: at most 1.5x the
// plain array. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/actor/transform_explosion.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Both sides share one scene built on first use: a level with a two-triangle floor and a barrel
// whose children are the parts. One side steps the explosion gadget begun on that barrel; the
// other moves plain records but sends its sphere queries through the barrel's box. Each side runs
// once with its time dropped, then the two are timed in pairs and the figure collects the results.
// Neither side is reset between samples, so a sample is ten consecutive steps out of a longer
// flight.
constexpr int PARTS = 200;
constexpr int STEPS = 10;

struct Plain {
    ePoint3 position;
    ePoint3 velocity;
    ePoint3 axis;
    float angle;
    eQuat base;
    eQuat rotation;
};

struct Field {
    eRef<eTransform> level;
    eRef<Actor> barrel;
    eRef<eTransformExplosion> explosion;
    std::vector<Plain> plain = std::vector<Plain>(PARTS);
    int steps = 0;
};

// A zero vector comes back as zero instead of being divided by its length. plainArray relies on
// this when a record falls straight along the normal and the cross product vanishes.
ePoint3 unit(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

// Starts each record at the world place that field() gives the part of the same index. rotation is
// left alone because the first step writes it from base and angle, and at height 300 a sphere of
// radius 32 cannot touch the floor before that.
void throwPlain(Field& f) {
    for (int i = 0; i < PARTS; ++i) {
        Plain& p = f.plain[std::size_t(i)];
        const float a = float(i) * 0.1f;
        p.position = ePoint3(std::cos(a) * 100.0f, std::sin(a) * 100.0f, 300.0f);
        p.velocity = ePoint3(std::cos(a) * 20.0f, std::sin(a) * 20.0f, 15.0f);
        p.axis = unit(ePoint3(0.3f, 0.5f, 0.8f));
        p.angle = 0.0f;
        p.base = eQuat::identity();
    }
}

Field& field() {
    static Field made = [] {
        Field f;
        f.level = new eTransform(eString("level"), nullptr);
        eRef<eMaterial> material(new eMaterial());
        auto* floor = new eTriMesh(eString("floor"), f.level.get(), material, -50000, -50000, -50000, 50000,
                                   50000, 50000);
        floor->setGeoSet(triangleSet({{-5000, -5000, 0},
                                      {5000, -5000, 0},
                                      {5000, 5000, 0},
                                      {-5000, -5000, 0},
                                      {5000, 5000, 0},
                                      {-5000, 5000, 0}}));
        f.barrel = new Actor;
        f.barrel->setName(eString("barrel"));
        f.level->attachChild(f.barrel.get());
        f.barrel->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 300)));
        f.barrel->updateWorldSRP();
        f.barrel->setNoCollideFlags(0);
        const float bounds[6] = {-6000, -6000, -100, 6000, 6000, 1000};
        new eALBox(f.barrel.get(), bounds);
        // This is the collider that plainArray's queries meet when they iterate the barrel's box.
        f.barrel->getALBox()->addCollider(floor->getALBox());
        for (int i = 0; i < PARTS; ++i) {
            const std::string name = "part" + std::to_string(i);
            auto* part = new eTransform(eString(name.c_str()), f.barrel.get());
            const float a = float(i) * 0.1f;
            part->setSRP(
                eSRP(1.0f, eQuat::identity(), ePoint3(std::cos(a) * 100.0f, std::sin(a) * 100.0f, 0)));
            // The world placement is the local one raised by the barrel's 300: part 0 is at (100,
            // 0, 0) in the barrel and (100, 0, 300) in the world.
            part->setWorldSRP(
                eSRP(1.0f, eQuat::identity(), ePoint3(std::cos(a) * 100.0f, std::sin(a) * 100.0f, 300)));
        }
        f.explosion = new eTransformExplosion;
        // Has to match the start of the names given above, part0 to part199, and is set before
        // begin.
        f.explosion->partsPrefix = eString("part");
        f.explosion->blendTime = 0.0f;
        f.explosion->begin(f.barrel.get(), nullptr);
        f.explosion->activate();
        throwPlain(f);
        return f;
    }();
    return made;
}

double exploding(Field& f) {
    return bench::timed([&] {
        for (int s = 0; s < STEPS; ++s) {
            // The restart falls inside the timed section, so a sample in which the parts have come
            // to rest pays for it too.
            if (!f.explosion->isRunning()) {
                f.explosion->restartHierarchy();
                f.explosion->activate();
            }
            f.explosion->step(1.0f);
        }
        benchmark::ClobberMemory();
    });
}

double plainArray(Field& f) {
    Actor* barrel = f.barrel.get();
    return bench::timed([&] {
        for (int s = 0; s < STEPS; ++s) {
            // A step count kept across samples decides the new throw here: at 10 steps a call, the
            // records are thrown again on every twentieth call.
            if (++f.steps % 200 == 0)
                throwPlain(f);
            for (Plain& p : f.plain) {
                // Gravity acts before the move, so the first step turns a rise of 15 into 10 and
                // lifts the record from 300 to 310.
                p.velocity.z -= 5.0f;
                ePoint3 at = p.position + p.velocity;
                eSphereResponseIA query;
                query.setSphere(32.0f, at);
                query.setTouchListener(barrel);
                query.setCollisionKind(192);
                query.iterateColliders(barrel->getALBox());
                query.resolve();
                const ePoint3 push = query.getPushOut();
                at = at + push;
                if (push.length() > 0.0001f) {
                    const ePoint3 n = unit(push);
                    // The axis needs the velocity from before the reflection below. The turn made
                    // so far moves into base and the angle restarts at zero, so the rotation does
                    // not jump at a bounce.
                    p.axis = unit(unit(p.velocity).cross(n));
                    p.base = p.rotation;
                    p.angle = 0.0f;
                    // Mirrors the velocity in the contact plane, then damps it: a fall of (0, 0,
                    // -50) on a normal of (0, 0, 1) becomes 50 upwards and leaves at 20. A grazing
                    // hit keeps nearly 0.6 of its speed instead of 0.4.
                    p.velocity = p.velocity - n * (2.0f * p.velocity.dot(n));
                    p.velocity = p.velocity * ((1.0f + 0.5f * (1.0f - unit(p.velocity).dot(n))) * 0.4f);
                }
                const float w = std::clamp(0.4f * p.velocity.length(), 4.0f, 25.0f);
                // The factor is 65536 / 360, so an angle of 90 becomes 16384. The angle grows only
                // afterwards, which makes the first rotation after a bounce equal to base.
                p.rotation = p.base * eQuat::fromAxisAngle16(p.axis, std::int32_t(p.angle * 182.04445f));
                p.angle += 2.0f * w * 2.0f;
                p.position = at;
            }
        }
        benchmark::DoNotOptimize(f.plain.data());
        benchmark::ClobberMemory();
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("200 flying explosion parts per step", "explosion", "plain array",
                                    bench::RatioKind::TIME, 1.5);
    return made;
}

void ExplosionParts(benchmark::State& state) {
    Field& f = field();
    figure().clear();
    // Builds up caches and scene state before the first pair; the returned times are not recorded.
    exploding(f);
    plainArray(f);
    for (auto _ : state)
        figure().runPair([&] { return exploding(f); }, [&] { return plainArray(f); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_ExplosionParts", samples, ExplosionParts);
    return bench::runAndPrint(argc, argv, {&figure()});
}
