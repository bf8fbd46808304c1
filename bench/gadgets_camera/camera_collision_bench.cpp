// The camera collision per frame beside the rigid-body library's sphere against its triangle-mesh
// collider: a generated hilly level of 100 x 100 cells (20,000 triangles, with its collision tree),
// a target walking 1,000 frames over it and the camera 350 behind and 150 above, often inside a
// hill. Ours runs the whole camera query and resolution (cameraCDR: the wedge from the camera to
// the target clipped against the triangles near both, and the response) for the camera sphere of
// radius 29; the peer collides a sphere geom of radius 29 at the same camera positions with the
// library's mesh (up to 16 contacts). The figure is the time ratio, goal at most 3x.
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
#include <cstdio>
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
    }
    ~Level() {
        camera->setALBox(nullptr);
        dGeomDestroy(sphere);
    }
    bench::GridMesh ground;
    eRef<eTransform> holder;
    eRef<eTriMesh> mesh;
    eRef<eObserver> camera;
    dGeomID sphere;
};

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Camera collision on a 20,000-triangle level, 1,000 frames", "cameraCDR",
                                    "library sphere collider", bench::RatioKind::TIME, 3.0);
    return made;
}

int theOurResponses = 0;
int thePeerContacts = 0;
long theTriangles = 0;
long thePolygons = 0;

void CameraCollision(benchmark::State& state) {
    dInitODE2(0);
    {
        Level level;
        // The target walks a wide loop; the camera hangs behind it, often inside a hill.
        std::vector<ePoint3> feet;
        std::vector<ePoint3> cameras;
        for (int i = 0; i < FRAMES; ++i) {
            float a = float(i) * 0.006f;
            ePoint3 at(1400.0f * std::cos(a), 1400.0f * std::sin(a), 0.0f);
            at.z = heightAt(at.x, at.y);
            ePoint3 ahead(-std::sin(a), std::cos(a), 0.0f);
            feet.push_back(at);
            cameras.push_back(at - ahead * 350.0f + ePoint3(0.0f, 0.0f, 150.0f));
        }
        figure().clear();
        for (auto _ : state)
            figure().runPair(
                [&] {
                    return bench::timed([&] {
                        CameraCollisionState collision;
                        theTriangles = thePolygons = 0;
                        int responses = 0;
                        ePoint3 out;
                        for (int i = 0; i < FRAMES; ++i) {
                            cameraCDR(out, collision, cameras[std::size_t(i)], cameras[std::size_t(i)],
                                      feet[std::size_t(i)], feet[std::size_t(i)], level.camera->getALBox(),
                                      100.0f, false, false, 360.0f, false, 1.0f);
                            responses += collision.responseCode != 0.0f;
                            theTriangles += theCameraIsectAction().triangleCount();
                            thePolygons += theCameraIsectAction().polygonCount();
                        }
                        theOurResponses = responses;
                    });
                },
                [&] {
                    return bench::timed([&] {
                        int contacts = 0;
                        dContactGeom contact[16];
                        for (const ePoint3& p : cameras) {
                            dGeomSetPosition(level.sphere, p.x, p.y, p.z);
                            contacts += dCollide(level.sphere, level.ground.odeMesh, 16, contact,
                                                 sizeof(dContactGeom));
                        }
                        thePeerContacts = contacts;
                    });
                });
        figure().setCounters(state);
    }
    dCloseODE();
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("CameraCollision", bench::isSmokeRun() ? 2 : 100, CameraCollision);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    std::printf("last sample: %d of %d frames answered with a response (%.1f triangles offered and %.1f "
                "polygons kept a frame); the library found %d contacts\n",
                theOurResponses, FRAMES, double(theTriangles) / FRAMES, double(thePolygons) / FRAMES,
                thePeerContacts);
    return result;
}
