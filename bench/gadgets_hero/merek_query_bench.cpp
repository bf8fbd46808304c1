// One hero collision query against level collide01's static geometry beside the rigid-body
// library's capsule collider on the same triangles. The level's boxes and quads are rebuilt here from
// its scene (every surface, one mesh with its collision tree). 1,000 hero positions spread over the
// start floor, the ledge and the plateau, each a little above the ground there.
// - Figure: the 1,000 queries (setPosition, beginQuery, the colliders, collectContacts, the ground
//   and ceiling corrections, resolveWalls) beside as many dCollide calls (16 contacts) of a capsule of
//   the shape's radius and height (30; from 15 to 115 above the feet). Goal: at most 2x the time.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/level_meshes.h"
#include "bench/support/paired_runs.h"

#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/merek.h"
#include "script/runtime/actor/actor.h"

#include <ode/ode.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int QUERIES = 1000;
constexpr float HALF = 1700.0f;
constexpr int CONTACTS = 16;

struct Collide01 : bench::LevelTriangles {
    void box(const ePoint3& lo, const ePoint3& hi) {
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}); // top
        quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}); // bottom
        quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}); // -y
        quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}); // +y
        quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}); // -x
        quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}); // +x
    }
    // The parallelogram of a corner and two edges.
    void sheet(const ePoint3& corner, const ePoint3& e1, const ePoint3& e2) {
        quad(corner, corner + e1, corner + e1 + e2, corner + e2);
    }
    Collide01() {
        sheet({-1200, -100, 0}, {2400, 0, 0}, {0, 800, 0});
        box({-600, -400, 0}, {600, -100, 40});
        box({-600, -1400, -400}, {600, -400, 20});
        box({-600, -1500, 20}, {700, -1400, 300});
        box({600, -1500, 20}, {700, -400, 300});
        sheet({-700, -900, -30}, {100, 0, 0}, {0, 200, 0});
        sheet({-700, -1200, -130}, {100, 0, 0}, {0, 200, 0});
        sheet({-1200, -1500, -400}, {600, 0, 0}, {0, 1100, 0});
        sheet({300, 500, 0}, {173.2f, 0, 100}, {0, 150, 0});
        sheet({300, 300, 0}, {119.2f, 0, 100}, {0, 150, 0});
        sheet({300, 100, 0}, {36.4f, 0, 100}, {0, 150, 0});
        sheet({-300, 650, 0}, {-57.7f, 0, 100}, {0, -150, 0});
        box({-700, 250, 60}, {-450, 500, 80});
        box({-1000, 150, 0}, {-960, 650, 150});
        box({-880, 150, 0}, {-840, 650, 150});
        box({950, 500, 0}, {1000, 650, 150});
        box({950, 300, 0}, {1000, 450, 150});
        box({900, 50, 0}, {1000, 150, 100});
        sheet({1200, -100, -120}, {400, 0, 0}, {0, 800, 0});
    }
};

class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// The ground under a plan point, as the level lays it out.
float groundAt(float x, float y) {
    if (y < -400.0f && y > -1400.0f && x > -600.0f && x < 600.0f)
        return 20.0f;
    if (y < -100.0f && y > -400.0f && x > -600.0f && x < 600.0f)
        return 40.0f;
    return 0.0f;
}

std::vector<ePoint3> positions() {
    std::vector<ePoint3> out;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int i = 0; i < QUERIES; ++i) {
        float x = -1100.0f + 2200.0f * next();
        float y = -1450.0f + 2100.0f * next();
        out.push_back(ePoint3(x, y, groundAt(x, y) + 10.0f * next()));
    }
    return out;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Hero collision queries on collide01, 1,000 positions", "eMerekIA",
                                    "library capsule collider", bench::RatioKind::TIME, 2.0);
    return made;
}

int theOurContacts = 0;
int thePeerContacts = 0;

void MerekQuery(benchmark::State& state) {
    dInitODE2(0);
    {
        Collide01 triangles;
        bench::LevelMeshNode level(triangles, HALF);
        eRef<QuietActor> hero(new QuietActor);
        const float bounds[6] = {-HALF, -HALF, -500, HALF, HALF, 1000};
        new eALBox(hero, bounds);
        hero->getALBox()->addCollider(level.mesh->getALBox());
        auto* shape = new eHShape();
        shape->beginEdit();
        shape->setBase(15.0f, 0.0f);
        shape->setSection(0, 30.0f, 25.0f);
        shape->setSection(1, 30.0f, 55.0f);
        shape->setSection(2, 0.0f, 20.0f);
        shape->endEdit();
        hero->attachChild(shape);
        eMerekIA merek;
        merek.attachToActor(hero, nullptr);
        merek.horizontalEdgesOnly = false;

        dTriMeshDataID data = bench::buildTriMeshData(triangles);
        dGeomID mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
        dGeomID capsule = dCreateCapsule(nullptr, 30.0, 40.0);
        const std::vector<ePoint3> at = positions();

        figure().clear();
        for (auto _ : state)
            figure().runPair(
                [&] {
                    return bench::timed([&] {
                        int contacts = 0;
                        for (const ePoint3& p : at) {
                            merek.setPosition(p);
                            merek.beginQuery();
                            merek.iterateColliders(hero->getALBox());
                            merek.collectContacts();
                            merek.computeGroundCorrection(p, 0.0f, 0, 30.0f);
                            merek.computeCeilingCorrection(p);
                            merek.resolveWalls(p, merek.getGroundCorrection().x,
                                               merek.getGroundCorrection().y);
                            contacts += merek.getContactCount();
                        }
                        theOurContacts = contacts;
                    });
                },
                [&] {
                    return bench::timed([&] {
                        int contacts = 0;
                        dContactGeom found[CONTACTS];
                        for (const ePoint3& p : at) {
                            dGeomSetPosition(capsule, p.x, p.y, p.z + 65.0f);
                            contacts += dCollide(capsule, mesh, CONTACTS, found, sizeof(dContactGeom));
                        }
                        thePeerContacts = contacts;
                    });
                });
        figure().setCounters(state);
        dGeomDestroy(capsule);
        dGeomDestroy(mesh);
        dGeomTriMeshDataDestroy(data);
    }
    dCloseODE();
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("MerekQuery", bench::isSmokeRun() ? 2 : 100, MerekQuery);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    std::printf("last sample: %d wall contacts in our queries; the library found %d contacts\n",
                theOurContacts, thePeerContacts);
    // A side that meets nothing skips the narrow phase, and its time says nothing.
    if (theOurContacts == 0 || thePeerContacts == 0) {
        std::printf("a side found no contacts: the level's triangles did not reach it\n");
        return 1;
    }
    return result;
}
