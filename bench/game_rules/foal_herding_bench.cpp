// A frame of 100 herded foals beside the same rules written as a plain loop over an array of
// structs, as interleaved pairs (paired_runs.h). Our side updates each foal's gadget (the boid
// table, the half-frame steps, the placement with its collision query) and places the actor as
// the scene would; the peer gathers, steps and places plain records with the same arithmetic.
// Both start from the same herd, a rider standing among it. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/scene.h"
#include "game/rules/horse_boids.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int FOALS = 100;
constexpr int FRAMES = 10;

// A 10 x 10 grid, 200 apart, from integer division: foal 37 has column 7 and row 3, so it starts
// at (500, -300).
ePoint3 startOf(int i) {
    return ePoint3(-900.0f + 200.0f * float(i % 10), -900.0f + 200.0f * float(i / 10), 0.0f);
}

// Our side: actors whose scripts declare the foal gadget, and the rider.
struct Herd {
    eRef<eScene> scene;
    eRef<Script> script;
    std::vector<Actor*> actors;
    std::vector<eHorseBoids*> foals;

    void build() {
        scene = new eScene;
        script = new Script(eString("foal"));
        int slot = script->declareGadget(script, eString("boid"), &eHorseBoids::typeInfo);
        // Runs one past the foals: index 100 is the rider, marked as predator and left out of both
        // lists, so frame() neither herds nor re-places it. Its position must equal
        // PlainHerd::rider for the two sides to match.
        for (int i = 0; i <= FOALS; ++i) {
            auto* actor = new Actor;
            actor->setScript(script);
            scene->attachChild(actor);
            actor->placeAt(i < FOALS ? startOf(i) : ePoint3(50.0f, 50.0f, 0.0f), eQuat::identity());
            auto* boid = static_cast<eHorseBoids*>(actor->gadget(slot));
            boid->predator = i == FOALS;
            boid->begin(actor, script);
            boid->restart();
            if (i < FOALS) {
                actors.push_back(actor);
                foals.push_back(boid);
            }
        }
    }
    void frame() {
        for (eHorseBoids* foal : foals)
            foal->herd(1.0f);
        for (Actor* actor : actors)
            actor->setWorldSRP(actor->getLocalSRP());
    }
};

// The peer: the same rules on plain records.
struct PlainFoal {
    ePoint3 position, previous, direction;
    eQuat rotation = eQuat::identity();
    float speed = 0.0f, accumulator = 0.0f, beyond = 0.0f, height = 0.0f;
    int state = 1, command = 0;
    bool completed = false, paused = false;
};

struct PlainHerd {
    std::vector<PlainFoal> foals;
    ePoint3 rider{50.0f, 50.0f, 0.0f};
    // The defaults of the gadget's properties and of the shared settings.
    float escape = 1000.0f, run = 20.0f, walk = 5.0f, separation = 350.0f, cohesion = 0.9f, alignment = 0.3f;
    float predatorFactor = 0.5f, boundInfluence = 1024.0f, dirBlend = 0.1f, rotationBlend = 0.001f;
    float easy = 0.1f, afraid = 0.1f, mate = 400.0f;
    ePoint2 mapMin{-5000.0f, -5000.0f}, mapMax{5000.0f, 5000.0f}, fence1{-5000.0f, -5000.0f},
        fence2{5000.0f, 5000.0f};
    float inside = 0.0f;
    bool stopped = true;
    std::vector<int> mates;
    // Where the foals stood when the frame began: our side's actors are placed in the world only
    // after every foal has moved.
    std::vector<ePoint3> placed;

    void build() {
        foals.resize(FOALS);
        for (int i = 0; i < FOALS; ++i) {
            foals[i] = PlainFoal{};
            foals[i].position = foals[i].previous = startOf(i);
        }
    }
    // A zero vector comes back unchanged, which avoids a division by zero.
    static ePoint3 unit(ePoint3 v) { return v.dot(v) > 0.0f ? v.normalized() : v; }

    void frame() {
        placed.resize(FOALS);
        for (int i = 0; i < FOALS; ++i)
            placed[i] = foals[i].position;
        for (int i = 0; i < FOALS; ++i)
            update(i);
    }
    void update(int i) {
        PlainFoal& f = foals[i];
        // A frame adds 1.0, so from an empty accumulator the loop below takes two half steps and
        // leaves 0 again.
        float time = f.accumulator + 1.0f;
        if (time < 0.5f) {
            f.accumulator = time;
            return;
        }
        f.accumulator = 0.0f;
        ePoint3 pos = placed[i];
        // Gathered once from the starting position and used by both half steps. The test is strict
        // and on squares: on the starting grid, foals 200 and 283 away are mates, but one exactly
        // 400 away is not, so an inner foal has 8.
        mates.clear();
        for (int j = 0; j < FOALS; ++j) {
            if (j == i)
                continue;
            const ePoint3 d = pos - placed[j];
            if (d.dot(d) < mate * mate)
                mates.push_back(j);
        }
        const ePoint3 toMe = pos - rider;
        // Dividing by the squared distance gives a vector of length 1/distance, 0.005 at 200
        // units, so the push fades as the rider gets farther.
        const ePoint3 away = toMe.dot(toMe) > 0.0f ? toMe / toMe.dot(toMe) : ePoint3(0.0f, 0.0f, 0.0f);
        while (time >= 0.5f) {
            step(f, pos, away);
            time -= 0.5f;
        }
        f.accumulator = time;
        // The heading, measured from the y axis, becomes 65,536 units per turn; fmod wraps a full
        // turn to 0. Direction (1, 0) gives about 49,152, and the shift and the factor below turn
        // that into 2.356 radians, half of 270 degrees, as a quaternion about z needs.
        const float turn = std::fmod(
            std::trunc((std::atan2(f.direction.x, f.direction.y) + 3.1415927f) * 10430.378f), 65536.0f);
        const float h = float(int(turn) >> 1) * 9.58738e-05f;
        f.rotation = quatSlerp(f.rotation, eQuat(0.0f, 0.0f, std::sin(h), std::cos(h)), rotationBlend);
        f.position = ePoint3(pos.x, pos.y, f.height);
    }
    void step(PlainFoal& f, ePoint3& pos, const ePoint3& away) {
        // Must be read before previous is overwritten; it feeds the last movement back into the
        // desired direction.
        const ePoint3 displacement = pos - f.previous;
        f.previous = pos;
        int count = 0;
        ePoint3 sep(0.0f, 0.0f, 0.0f), coh(0.0f, 0.0f, 0.0f), ali(0.0f, 0.0f, 0.0f);
        for (int j : mates) {
            // Direction and completed are read live, so foals updated earlier in the frame already
            // show their new values, while positions come from the placed snapshot. Splitting or
            // reordering the updates changes the result.
            const PlainFoal& o = foals[j];
            if (o.completed != f.completed)
                continue;
            ++count;
            const ePoint3 d = pos - placed[int(&o - foals.data())];
            const float s = d.dot(d);
            // Below a distance of 1 the raw offset is used, since d / s would grow without limit
            // as two foals meet.
            sep += s < 1.0f ? d : d / s;
            coh -= d;
            ali += o.direction;
        }
        const ePoint3 hv(67.8192f - pos.x, 3362.49f - pos.y, 0.0f);
        ePoint3 home = f.completed ? ePoint3(0.0f, 0.0f, 0.0f) : unit(hv) * (512.0f / (hv.length() + 10.0f));
        // Without mates the sums are zero, and dividing by 1 keeps them so.
        const float n = float(count > 0 ? count : 1);
        const ePoint3 cohesionDir = unit(coh / n), alignmentDir = unit(ali / n);
        const float dPred = pointDistance(pos, rider);
        const bool near = dPred <= escape && !f.paused, herding = dPred <= 2.0f * escape && !f.paused;
        if (!herding)
            home = ePoint3(0.0f, 0.0f, 0.0f);
        float minX = mapMin.x, maxX = mapMax.x, minY = fence1.y + inside, maxY = mapMax.y;
        if (f.completed) {
            minY = mapMin.y;
            maxY = fence1.y - inside;
        } else if (!f.paused && herding && !stopped) {
            const float k = 57.2957763671875f;
            const float heading = std::atan2(f.direction.y, f.direction.x) * k;
            const float a = std::atan2(fence1.y - pos.y, fence1.x - pos.x) * k;
            const float b = std::atan2(fence2.y - pos.y, fence2.x - pos.x) * k;
            if ((heading >= a && heading <= b) || (heading >= b && heading <= a))
                minY = mapMin.y;
        }
        float x = pos.x, y = pos.y;
        // Moves a foal standing exactly on a border one unit inward, so the reciprocals below
        // don't divide by zero.
        x += x == minX ? 1.0f : 0.0f;
        x -= x == maxX ? 1.0f : 0.0f;
        y += y == minY ? 1.0f : 0.0f;
        y -= y == maxY ? 1.0f : 0.0f;
        // The push points inward and grows near a border: x = -4998 gives about 0.5, and anything
        // closer than 1 unit is held near or at 1. It is then scaled by speed, so a standing foal
        // gets none.
        const float bx = std::clamp(1.0f / (x - minX) + 1.0f / (x - maxX), -1.0f, 1.0f);
        const float by = std::clamp(1.0f / (y - minY) + 1.0f / (y - maxY), -1.0f, 1.0f);
        const ePoint3 bound = ePoint3(bx, by, 0.0f) * (boundInfluence * f.speed * 0.4f * 0.5f);
        const ePoint3 desired = (bound + sep * separation + cohesionDir * cohesion +
                                 alignmentDir * alignment + away * predatorFactor + displacement + home) *
                                0.5f;
        // A foal at or below the fence line keeps its direction while beyond is at most 15, which
        // is 31 half steps counted from 0.
        const float blend = pos.y <= fence1.y && f.beyond <= 15.0f ? 0.0f : dirBlend;
        const ePoint3 direction = unit(f.direction + (desired - f.direction) * blend);
        // Speed stays as it is unless a case below applies, for example with the rider between
        // 1,000 and 1,200 away. Near the rider it goes from 0 to 2, then 3.8; far away, a foal
        // slower than 1 jumps straight to walk.
        float target = f.speed, k = easy;
        if (near && !f.completed) {
            target = run;
            k = afraid;
        } else if (dPred > 1.2f * escape) {
            target = walk;
            k = f.speed < 1.0f ? 1.0f : easy;
        }
        // Tests the position before this move. Nothing in step clears completed, so the foal is
        // clamped to the far side of the fence from here on.
        if (pos.y <= fence1.y) {
            f.beyond += 0.5f;
            f.completed = true;
        }
        f.direction = direction;
        f.speed += (target - f.speed) * k;
        float length = f.speed * 0.5f;
        // A foal within 250 of the rider and heading roughly at him stands still for this half
        // step, though its speed is still updated.
        if (dPred < 250.0f && direction.dot(unit(rider - pos)) > 0.7f)
            length = 0.0f;
        pos += direction * length;
        pos.x = std::clamp(pos.x, mapMin.x, mapMax.x);
        pos.y = f.completed ? std::clamp(pos.y, mapMin.y, fence1.y) : std::clamp(pos.y, fence1.y, mapMax.y);
        f.state = length >= walk ? 3 : (length >= 1.0f ? 2 : 1);
    }
};

Herd herd;
PlainHerd plain;

// The herd isn't rewound between samples: a run carries on from where the last one ended, as
// plainSeconds does.
double herdSeconds() {
    return bench::timed([] {
        for (int frame = 0; frame < FRAMES; ++frame)
            herd.frame();
    });
}

double plainSeconds() {
    return bench::timed([] {
        for (int frame = 0; frame < FRAMES; ++frame)
            plain.frame();
    });
}

bench::PairedFigure herdVsPlain("100 foals, 10 frames: gadgets vs a plain loop over structs", "foal gadgets",
                                "plain loop", bench::RatioKind::TIME, 1.5);

void FoalHerding(benchmark::State& state) {
    herdVsPlain.clear();
    // These discarded runs let storage such as mates and placed grow before sampling, and move
    // both herds on by 10 frames.
    herdSeconds();
    plainSeconds();
    for (auto _ : state)
        herdVsPlain.runPair(herdSeconds, plainSeconds);
    herdVsPlain.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    herd.build();
    plain.build();
    bench::registerSampled("FoalHerding", bench::isSmokeRun() ? 2 : 31, FoalHerding);
    return bench::runAndPrint(argc, argv, {&herdVsPlain});
}
