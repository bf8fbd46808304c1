// The camera collision per frame beside the rigid-body library's colliders: a generated hilly
// level of 100 x 100 cells (20,000 triangles, with its collision tree), a target walking 1,000
// frames over it and the camera 350 behind and 150 above, often inside a hill. Ours runs the whole
// camera query and resolution (cameraCDR: the wedge from the camera to the look-at point 100 above
// the target, clipped against the triangles near it, and the response) for the camera sphere of
// radius 29. Like with like, the peer collides the same volume with the library's mesh: a capsule
// of radius 29 from the camera to the look-at point, the sight line the wedge covers (up to 16
// contacts); that figure has the goal, at most 3x. The library's sphere of radius 29 at the camera
// alone, which looks at no sight line, is printed beside it without a goal.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/grid_mesh.h"
#include "bench/support/paired_runs.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/camera/camera_collision.h"
#include "gadgets/camera/camera_isect.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int CELLS = 100;
constexpr float CELL = 40.0f;
constexpr float ORIGIN = -2000.0f;
constexpr int FRAMES = 1000;

float heightAt(float x, float y) {
    return 150.0f * std::sin(x * 0.004f) * std::cos(y * 0.005f) + 40.0f * std::sin(x * 0.013f + y * 0.011f);
}

struct Level {
    Level()
        : ground(CELLS, [](int i, int j) {
              float x = ORIGIN + float(i) * CELL, y = ORIGIN + float(j) * CELL;
              return ePoint4(x, y, heightAt(x, y), 0.0f);
          }) {
        holder = new eTransform(eString("holder"), nullptr);
        holder->setWorldSRP(eSRP::identity());
        holder->setNoCollideFlags(0);
        const float extent = -ORIGIN;
        mesh = new eTriMesh(eString("level"), holder, nullptr, -extent, -extent, -300, extent, extent, 300);
        mesh->setGeoSet(ground.set);
        mesh->setNoCollideFlags(0);
        const float bounds[6] = {-1, -1, -1, 1, 1, 1};
        camera = new eObserver(eString("camera"));
        new eALBox(camera, bounds);
        camera->getALBox()->addCollider(mesh->getALBox());
        sphere = dCreateSphere(nullptr, 29.0);
        capsule = dCreateCapsule(nullptr, 29.0, 1.0);
    }
    ~Level() {
        camera->setALBox(nullptr);
        dGeomDestroy(sphere);
        dGeomDestroy(capsule);
    }
    bench::GridMesh ground;
    eRef<eTransform> holder;
    eRef<eTriMesh> mesh;
    eRef<eObserver> camera;
    dGeomID sphere;
    dGeomID capsule;
};

// The capsule of radius 29 from the camera to the target: the sight line the wedge covers.
void placeCapsule(dGeomID capsule, const ePoint3& camera, const ePoint3& target) {
    const ePoint3 d = target - camera;
    const float length = d.length();
    const ePoint3 mid = camera + d * 0.5f;
    dGeomCapsuleSetParams(capsule, 29.0, length);
    dGeomSetPosition(capsule, mid.x, mid.y, mid.z);
    // The capsule's axis is its local z: turned onto d.
    const ePoint3 z = d / length;
    ePoint3 x = std::fabs(z.z) < 0.9f ? ePoint3(0, 0, 1).cross(z) : ePoint3(1, 0, 0).cross(z);
    x = x.normalized();
    const ePoint3 y = z.cross(x);
    dMatrix3 r = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0};
    dGeomSetRotation(capsule, r);
}

bench::PairedFigure& sightLineFigure() {
    static bench::PairedFigure made("Camera collision on a 20,000-triangle level, 1,000 frames", "cameraCDR",
                                    "library capsule over the sight line", bench::RatioKind::TIME, 3.0);
    return made;
}

bench::PairedFigure& eyeSphereFigure() {
    static bench::PairedFigure made("The same beside the camera sphere alone (no sight line)", "cameraCDR",
                                    "library sphere at the camera", bench::RatioKind::TIME, std::nullopt);
    return made;
}

int theOurResponses = 0;
int theCapsuleFrames = 0;
int theSphereFrames = 0;
long theTriangles = 0;
long thePolygons = 0;
// FNV-1a over the bits of every answer (position and response code): an optimisation of the query
// must leave it unchanged.
std::uint64_t theAnswerDigest = 0;

void digest(std::uint64_t& hash, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
}

// The walk: feet on the ground, the camera behind and above them, the look-at point over the feet.
struct Walk {
    Walk() {
        for (int i = 0; i < FRAMES; ++i) {
            float a = float(i) * 0.006f;
            ePoint3 at(1400.0f * std::cos(a), 1400.0f * std::sin(a), 0.0f);
            at.z = heightAt(at.x, at.y);
            ePoint3 ahead(-std::sin(a), std::cos(a), 0.0f);
            feet.push_back(at);
            cameras.push_back(at - ahead * 350.0f + ePoint3(0.0f, 0.0f, 150.0f));
        }
    }
    std::vector<ePoint3> feet;
    std::vector<ePoint3> cameras;
};

constexpr float LOOK_AT_HEIGHT = 100.0f;

double runOurs(Level& level, const Walk& walk) {
    return bench::timed([&] {
        CameraCollisionState collision;
        theTriangles = thePolygons = 0;
        int responses = 0;
        std::uint64_t hash = 0xCBF29CE484222325ull;
        ePoint3 out;
        for (int i = 0; i < FRAMES; ++i) {
            const ePoint3& camera = walk.cameras[std::size_t(i)];
            const ePoint3& feet = walk.feet[std::size_t(i)];
            cameraCDR(out, collision, camera, camera, feet, feet, level.camera->getALBox(), LOOK_AT_HEIGHT,
                      false, false, 360.0f, false, 1.0f);
            responses += collision.responseCode != 0.0f;
            for (float v : {out.x, out.y, out.z, collision.responseCode})
                digest(hash, v);
            theTriangles += theCameraIsectAction().triangleCount();
            thePolygons += theCameraIsectAction().polygonCount();
        }
        theOurResponses = responses;
        theAnswerDigest = hash;
    });
}

// The library's collide of one geom per frame, placed by place(i); the frames with a contact.
template <class Place>
double runPeer(Level& level, dGeomID geom, int& framesTouched, Place&& place) {
    return bench::timed([&] {
        int touched = 0;
        dContactGeom contact[16];
        for (int i = 0; i < FRAMES; ++i) {
            place(i);
            touched += dCollide(geom, level.ground.odeMesh, 16, contact, sizeof(dContactGeom)) > 0;
        }
        framesTouched = touched;
    });
}

void CameraCollision(benchmark::State& state) {
    dInitODE2(0);
    {
        Level level;
        const Walk walk;
        sightLineFigure().clear();
        for (auto _ : state)
            sightLineFigure().runPair([&] { return runOurs(level, walk); },
                                      [&] {
                                          return runPeer(level, level.capsule, theCapsuleFrames, [&](int i) {
                                              placeCapsule(level.capsule, walk.cameras[std::size_t(i)],
                                                           walk.feet[std::size_t(i)] +
                                                               ePoint3(0.0f, 0.0f, LOOK_AT_HEIGHT));
                                          });
                                      });
        sightLineFigure().setCounters(state);
    }
    dCloseODE();
}

void CameraCollisionEyeOnly(benchmark::State& state) {
    dInitODE2(0);
    {
        Level level;
        const Walk walk;
        eyeSphereFigure().clear();
        for (auto _ : state)
            eyeSphereFigure().runPair([&] { return runOurs(level, walk); },
                                      [&] {
                                          return runPeer(level, level.sphere, theSphereFrames, [&](int i) {
                                              const ePoint3& p = walk.cameras[std::size_t(i)];
                                              dGeomSetPosition(level.sphere, p.x, p.y, p.z);
                                          });
                                      });
        eyeSphereFigure().setCounters(state);
    }
    dCloseODE();
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 100;
    bench::registerSampled("CameraCollision", samples, CameraCollision);
    bench::registerSampled("CameraCollisionEyeOnly", samples, CameraCollisionEyeOnly);
    int result = bench::runAndPrint(argc, argv, {&sightLineFigure(), &eyeSphereFigure()});
    std::printf("last sample: %d of %d frames answered with a response (%.1f triangles offered and %.1f "
                "polygons kept a frame); the library's capsule touched the level in %d frames, its sphere "
                "in %d; answers digest %016llx\n",
                theOurResponses, FRAMES, double(theTriangles) / FRAMES, double(thePolygons) / FRAMES,
                theCapsuleFrames, theSphereFrames, static_cast<unsigned long long>(theAnswerDigest));
    return result;
}
