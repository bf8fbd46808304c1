// A frame of a 100-member fish swarm beside the same rules written as a plain loop over an array of
// structs, as interleaved pairs (paired_runs.h). Our side updates the swarm gadget over actors (their
// neighbours, the separation, cohesion and alignment, the walls of the box, the flight from a hero
// close by, the speed, the animation rate and the turned and blended rotation); the peer does the
// same arithmetic on plain records. Both start from the same places and headings, with the hero in
// the swarm. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "gadgets/ai/boids.h"
#include "gadgets/ai/tests/one_hero.h"
#include "lang/math/quat.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The gadget's swarm is built first and records where its members stand after begin; the plain
// swarm copies those places whenever it is reset. Before any timing, both run the same number of
// frames side by side and the program stops with an error if any member ends in a different place.
// Each timed run then resets its side outside the clock and plays the same ten frames again. Box,
// step and starting state are written down on both sides and have to be changed together.
constexpr int MEMBERS = 100;
constexpr int FRAMES = 10;
const ePoint3 HERO(0.0f, 0.0f, 100.0f);

// A zero vector is returned unchanged, so opposing influences that cancel out do not cause a
// division by zero.
ePoint3 unitOf(const ePoint3& v) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

float inverseOf(float d) {
    return d != 0.0f ? 1.0f / d : 0.0f;
}

// Our side: the gadget on an actor whose 100 children are the members.
struct Swarm {
    eRef<eScene> scene{new eScene()};
    eRef<Actor> owner{new Actor};
    eRef<Actor> hero{new Actor};
    eRef<eBoids> boids{new eBoids};
    OneHeroLink link;
    eAnimate animation;
    std::vector<eSRP> start;

    Swarm() {
        scene->attachChild(owner.get(), -1);
        hero->setSRP(eSRP(1.0f, eQuat::identity(), HERO));
        hero->updateWorldSRP();
        scene->attachChild(hero.get(), -1);
        link.hero = hero.get();
        // The link's address is handed out here, so the Swarm has to stay in place and alive;
        // swarm() keeps it as a static.
        setRuntimeLink(&link);
        for (int i = 0; i < MEMBERS; ++i) {
            eRef<Actor> fish(new Actor);
            owner->attachChild(fish.get(), -1);
        }
        boids->numBoids = 0;
        boids->wrap = false;
        // The same box as PlainSwarm's boxMin and boxMax.
        boids->minX = boids->minY = -1000.0f;
        boids->minZ = 0.0f;
        boids->maxX = boids->maxY = 1000.0f;
        boids->maxZ = 400.0f;
        // Seeded just before begin, so the swarm does not depend on random numbers drawn earlier.
        randomSeed = 7;
        boids->begin(owner.get(), nullptr);
        // Read after begin, so these are the places the gadget has given its members; both resets
        // return to them.
        for (const eBoids::Member& m : boids->members)
            start.push_back(m.node->getLocalSRP());
        animation.setFrameStep(1.0f);
    }
    // Heading and speed go back to the same values a fresh Fish has, and the rotation returns with
    // the placement.
    void reset() {
        for (std::size_t i = 0; i < boids->members.size(); ++i) {
            eBoids::Member& m = boids->members[i];
            m.heading = ePoint3(0.0f, -1.0f, 0.0f);
            m.speed = 1.0f;
            m.node->setSRP(start[i]);
            m.node->setWorldSRP(start[i]);
        }
    }
    void frame() {
        boids->update(&animation);
        // The scene's own step: each member's world placement from its local one.
        for (const eBoids::Member& m : boids->members)
            m.node->setWorldSRP(m.node->getLocalSRP());
    }
};

Swarm& swarm() {
    static Swarm s;
    return s;
}

// The peer: the same rules on plain records.
struct Fish {
    ePoint3 position, heading{0.0f, -1.0f, 0.0f};
    float speed = 1.0f, rate = 0.0f;
    eQuat rotation = eQuat::identity();
};

struct PlainSwarm {
    std::vector<Fish> fish;
    ePoint3 boxMin{-1000.0f, -1000.0f, 0.0f}, boxMax{1000.0f, 1000.0f, 400.0f};
    // The gadget's defaults.
    float separation = 200.0f, cohesion = 0.9f, alignment = 0.36f, dirInterpolation = 0.1f;
    float neighbourhood = 512.0f, heroRadius = 256.0f, heroInfluence = 512.0f, heroVelocityInfluence = 32.0f;
    float boundInfluence = 1024.0f, hardTurn = 0.04f, easyTurn = 0.3f, maxFactor = 2.0f, minFactor = 0.5f;
    float velocity = 20.0f, animRateFactor = 1.0f, zDumper = 0.9f, upAlign = 1.0f, downAlign = 1.0f;
    float zSpeedChange = 1.0f;
    int neighbours[eBoids::MAX_NEIGHBOURS] = {};

    // Calls swarm(), so the gadget's side is built first if it does not exist yet.
    void reset() {
        const Swarm& s = swarm();
        fish.assign(s.start.size(), Fish{});
        for (std::size_t i = 0; i < fish.size(); ++i) {
            fish[i].position = s.start[i].position;
            fish[i].rotation = s.start[i].rotation;
        }
    }
    void frame() {
        const float step = 1.0f;
        // Members are updated in place: member 5 sees members 0 to 4 where they have just moved
        // to, and the later ones where they were. The order is therefore part of the result.
        for (int i = 0; i < int(fish.size()); ++i)
            update(i, step);
    }
    void update(int index, float s) {
        Fish& m = fish[std::size_t(index)];
        ePoint3 p = m.position;
        int n = 0;
        // Takes the first neighbours in index order until the array is full, not the nearest ones.
        // Only the first n entries are valid for this member.
        for (int k = 0; k < int(fish.size()) && n < eBoids::MAX_NEIGHBOURS; ++k)
            if (k != index && (fish[std::size_t(k)].position - p).length() < neighbourhood)
                neighbours[n++] = k;
        ePoint3 apart(0, 0, 0), together(0, 0, 0), along(0, 0, 0);
        for (int j = 0; j < n; ++j) {
            const Fish& other = fish[std::size_t(neighbours[j])];
            ePoint3 d = p - other.position;
            float q = d.dot(d);
            // The push away is 1 / distance long, so a neighbour 10 away adds 0.1. At a distance
            // of 1 or less the offset is taken as it is, which also covers two members in one
            // place.
            apart += q <= 1.0f ? d : d * (1.0f / q);
            together += other.position - p;
            along += other.heading;
        }
        // Without neighbours the sums stay zero and the division by n is skipped. The separation
        // is left as a plain sum, neither averaged nor made unit length.
        if (n > 0) {
            together = unitOf(together * (1.0f / float(n)));
            along = unitOf(along * (1.0f / float(n)));
        }
        // On each axis the two walls pull in opposite directions and cancel in the middle. At x =
        // -999 the sum is 1 - 1/1999, almost 1 and pointing inwards.
        ePoint3 walls(inverseOf(p.x - boxMin.x) + inverseOf(p.x - boxMax.x),
                      inverseOf(p.y - boxMin.y) + inverseOf(p.y - boxMax.y),
                      inverseOf(p.z - boxMin.z) + inverseOf(p.z - boxMax.z));
        // One wall alone exceeds 0.5 only within about 2 units. There the member slows down;
        // elsewhere it recovers towards 1.
        if (walls.length() > 0.5f)
            m.speed -= 0.01f;
        else if (m.speed < 1.0f)
            m.speed += 0.01f;
        ePoint3 flight(0, 0, 0);
        float d = (HERO - p).length();
        if (d < heroRadius) {
            ePoint3 away = p - HERO;
            float q = away.dot(away);
            flight = q > 0.0f ? away * (1.0f / q) : away;
            // The gain grows as the hero gets closer: 0.5 at a distance of 64, and the full 1 from
            // 32 inwards. Outside the radius, speed above 1 decays by 0.01 a frame.
            m.speed += std::clamp(heroVelocityInfluence / d, 0.01f, 1.0f);
        } else if (m.speed > 1.0f) {
            m.speed -= 0.01f;
        }
        ePoint3 v = walls * boundInfluence + apart * separation + together * cohesion + along * alignment +
                    flight * heroInfluence;
        // Only the direction survives, so the influences above matter relative to each other and
        // not by their total size.
        v = unitOf(v * s);
        float c = -v.dot(m.heading) * s;
        // With a step of 1, c is 1 when the wanted direction opposes the heading, which adds 0.04
        // to the speed, and -1 when they agree, which takes off 0.3. Climbing then costs speed as
        // well, before the clamp to 0.5 to 2.
        c *= c > 0.0f ? hardTurn : (c < 0.0f ? easyTurn : 1.0f);
        m.speed = std::clamp(m.speed + c - s * zSpeedChange * m.heading.z, minFactor, maxFactor);
        m.rate = m.speed * animRateFactor + float(index) / 100.0f;
        // Nine tenths of the old heading are kept. Damping z before the vector is made unit length
        // again flattens the path.
        ePoint3 next = m.heading * (1.0f - dirInterpolation) + v * dirInterpolation;
        next.z *= zDumper;
        next = unitOf(next);
        p += next * (s * velocity * m.speed);
        // Keeps the member at least 1 unit inside each wall, so the next frame's wall terms cannot
        // divide by zero or grow beyond 1.
        p.x = std::min(std::max(p.x, boxMin.x + 1.0f), boxMax.x - 1.0f);
        p.y = std::min(std::max(p.y, boxMin.y + 1.0f), boxMax.y - 1.0f);
        p.z = std::min(std::max(p.z, boxMin.z + 1.0f), boxMax.z - 1.0f);
        m.heading = next;
        m.position = p;
        const ePoint3 up(0.0f, 0.0f, 1.0f);
        // The factor is 65536 / (2 pi), radians to 16-bit turns. A heading of (0, 1, 0) gives
        // 32767, about half a turn.
        auto yawTurns = std::int32_t((std::atan2(next.x, next.y) + 3.14159f) * 10430.378f);
        eQuat rotation = eQuat::fromAxisAngle16(up, yawTurns);
        float z = next.z * (next.z > 0.0f ? upAlign : downAlign);
        float w = std::sqrt(next.x * next.x + next.y * next.y);
        // A vertical heading has almost no horizontal part to pitch against, so the yaw stands
        // alone. For level flight the pitch comes out as 0.
        if (w > 0.0001f) {
            ePoint3 axis = unitOf(rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f)));
            auto pitchTurns = std::int32_t((std::atan2(-w, z) + 1.570795f) * 10430.378f);
            rotation = rotation * eQuat::fromAxisAngle16(axis, pitchTurns);
        }
        m.rotation = quatSlerp(rotation, m.rotation, 0.2f);
    }
};

PlainSwarm& plain() {
    static PlainSwarm p;
    return p;
}

double swarmSeconds() {
    Swarm& s = swarm();
    // The reset stays outside the timed section, and every sample plays the same frames.
    s.reset();
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f)
            s.frame();
    });
}

double plainSeconds() {
    PlainSwarm& p = plain();
    p.reset();
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f)
            p.frame();
        benchmark::DoNotOptimize(p.fish.data());
    });
}

// Once, outside the timing: both sides end their frames with the members in the same places.
void checkSameWork() {
    Swarm& s = swarm();
    PlainSwarm& p = plain();
    s.reset();
    p.reset();
    for (int f = 0; f < FRAMES; ++f) {
        // Both sides advance together from the same reset; the comparison below allows 0.01 of
        // drift per member.
        s.frame();
        p.frame();
    }
    for (std::size_t i = 0; i < p.fish.size(); ++i)
        if ((s.boids->members[i].node->getLocalSRP().position - p.fish[i].position).length() > 0.01f) {
            std::fprintf(stderr, "boids bench: the peer's member %d drifted from the swarm's\n", int(i));
            std::exit(1);
        }
}

bench::PairedFigure swarmVsPlain("100-member swarm, 10 frames, vs the same rules as a plain loop",
                                 "swarm gadget", "plain loop", bench::RatioKind::TIME, 1.5);

void BoidsFrame(benchmark::State& state) {
    swarmVsPlain.clear();
    // Also builds both swarms and runs them once, so no timed pair pays for their construction.
    checkSameWork();
    for (auto _ : state)
        swarmVsPlain.runPair(swarmSeconds, plainSeconds);
    swarmVsPlain.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("BoidsFrame", bench::isSmokeRun() ? 2 : 31, BoidsFrame);
    return bench::runAndPrint(argc, argv, {&swarmVsPlain});
}
