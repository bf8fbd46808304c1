// The scene draw of a level split into 31 cells joined by 64 portals, the camera in a corridor of
// which it sees 3 cells, against the same draw with visibility off (every cell drawn that the
// view planes let through). Both sides run the view's two draw passes over the same tree into the
// recording context; ours first asks the scene for the visible cells, the peer draws with all
// cells. Goal: ours at least 1.5x faster. A second figure times the cell walk alone against 1 % of
// a frame at 30 frames a second (goal: at most that). QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/recording_draw.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int COLUMNS = 8;
constexpr int ROWS = 4;
constexpr float SIZE = 400.0f;
constexpr int MESHES_PER_CELL = 60;
constexpr int WALK_CALLS = 100;

// A mesh's stand-in: one material and one geometry set per draw.
class Leaf : public eNode {
public:
    Leaf(eGroup* parent, const ePoint3& centre, float radius) : eNode(eString("leaf"), parent) {
        setBoundSphere(centre, radius);
        setDrawPassFlags(DRAW_PASS_1);
    }
    void draw(eSceneDraw& context) override {
        context.setMaterial(nullptr, 0);
        context.drawGeoSet(nullptr, 1);
    }
};

int cellAt(int row, int column) {
    return row * COLUMNS + column;
}

bool exists(int row, int column) {
    return cellAt(row, column) < MAX_VIS_CELLS;
}

eVisCell boxCell(const ePoint3& lo, const ePoint3& hi) {
    eVisCell cell;
    eConvexVolume volume;
    const ePlane planes[] = {ePlane(ePoint3(1, 0, 0), -lo.x), ePlane(ePoint3(-1, 0, 0), hi.x),
                             ePlane(ePoint3(0, 1, 0), -lo.y), ePlane(ePoint3(0, -1, 0), hi.y),
                             ePlane(ePoint3(0, 0, 1), -lo.z), ePlane(ePoint3(0, 0, -1), hi.z)};
    for (const ePlane& plane : planes)
        volume.planes.push(plane);
    cell.volumes.push(volume);
    return cell;
}

void addPortal(eScene& scene, int a, int b, const ePoint3 (&corners)[4], bool open) {
    eVisPortal portal;
    portal.cellA = std::uint8_t(a);
    portal.cellB = std::uint8_t(b);
    portal.flags = open ? 1 : 0;
    std::copy(corners, corners + 4, portal.corners);
    int j = scene.visPortals.count();
    scene.visPortals.push(portal);
    scene.visCells[a].portals.push(std::uint8_t(j));
    scene.visCells[b].portals.push(std::uint8_t(j));
}

// The corridor is row 1; the camera stands at its west end looking east and sees cells 8, 9 and 10:
// the door from 10 to 11 and the corridor's side doors are shut.
bool isShut(int a, int b) {
    auto corridor = [](int cell) { return cell >= 8 && cell <= 10; };
    return (a == 10 && b == 11) || ((corridor(a) || corridor(b)) && b - a == COLUMNS);
}

eRef<eScene> makeLevel() {
    eRef<eScene> scene(new eScene());
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column)
            if (exists(row, column))
                scene->visCells.push(boxCell(ePoint3(SIZE * column, SIZE * row, 0),
                                             ePoint3(SIZE * (column + 1), SIZE * (row + 1), 300)));
    int doors = 0;
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column) {
            int a = cellAt(row, column);
            float x = SIZE * (column + 1);
            float y = SIZE * (row + 0.5f);
            if (column + 1 < COLUMNS && exists(row, column + 1)) {
                const ePoint3 door[4] = {ePoint3(x, y - 60, 0), ePoint3(x, y + 60, 0),
                                         ePoint3(x, y + 60, 150), ePoint3(x, y - 60, 150)};
                addPortal(*scene, a, a + 1, door, !isShut(a, a + 1));
                ++doors;
            }
        }
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row + 1 < ROWS; ++row)
            for (int column = 0; column < COLUMNS && doors < MAX_VIS_PORTALS; ++column) {
                if (!exists(row + 1, column))
                    continue;
                int a = cellAt(row, column);
                float x = SIZE * (column + 0.5f) + (pass ? 120.0f : 0.0f);
                float y = SIZE * (row + 1);
                const ePoint3 door[4] = {ePoint3(x - 50, y, 0), ePoint3(x + 50, y, 0),
                                         ePoint3(x + 50, y, 150), ePoint3(x - 50, y, 150)};
                addPortal(*scene, a, a + COLUMNS, door, !isShut(a, a + COLUMNS));
                ++doors;
            }

    std::mt19937 random(61);
    std::uniform_real_distribution<float> inside(20.0f, SIZE - 20.0f);
    std::uniform_real_distribution<float> height(20.0f, 250.0f);
    for (int cell = 0; cell < scene->visCells.count(); ++cell) {
        float x0 = SIZE * float(cell % COLUMNS);
        float y0 = SIZE * float(cell / COLUMNS);
        for (int i = 0; i < MESHES_PER_CELL; ++i) {
            eTransform* mesh = new eTransform(eString("mesh"), scene);
            eSRP srp = eSRP::identity();
            srp.position = ePoint3(x0 + inside(random), y0 + inside(random), height(random));
            mesh->setSRP(srp);
            new Leaf(mesh, ePoint3(0, 0, 0), 15.0f);
            mesh->setLayerMask(std::int32_t(1u << cell));
        }
    }
    return scene;
}

struct Level {
    eRef<eScene> scene = makeLevel();
    eRef<eObserver> observer = new eObserver(ePoint3(20, SIZE * 1.5f, 120), 0.0f, 90.0f);
    eRef<eRecordingDraw> context = new eRecordingDraw();

    Level() {
        context->observer = observer;
        observer->setupView(context.get());
        // The view as the renderer's matrix stack makes it: to the eye first, then turned.
        const ePoint3& eye = observer->getPosition();
        eMatrix4 toEye = eMatrix4::identity();
        toEye.m[12] = -eye.x;
        toEye.m[13] = -eye.y;
        toEye.m[14] = -eye.z;
        context->loadMatrix(
            eMatrix4::lookAtRotation(eye, eye + observer->getForward(), observer->getUp()) * toEye, 1.0f);
    }

    double drawSeconds(bool visibility) {
        context->clear();
        return bench::timed([&] {
            setGlobalLayerMask(visibility ? scene->visibleCells(*context) : ALL_CELLS);
            drawScenePasses(scene, *context);
        });
    }
};

bench::PairedFigure& drawFigure() {
    static bench::PairedFigure figure("scene draw, 31 cells / 64 portals, 3 seen", "visibility", "all cells",
                                      bench::RatioKind::SPEED, 1.5);
    return figure;
}

bench::PairedFigure& walkFigure() {
    static bench::PairedFigure figure("visibleCells against 1% of a 1/30 s frame", "visibleCells", "budget",
                                      bench::RatioKind::TIME, 1.0);
    return figure;
}

void SceneDraw(benchmark::State& state) {
    Level level;
    std::uint32_t seen = level.scene->visibleCells(*level.context);
    level.drawSeconds(true);
    int withVisibility = level.context->callCount();
    level.drawSeconds(false);
    int without = level.context->callCount();
    drawFigure().clear();
    for (auto _ : state)
        drawFigure().runPair([&] { return level.drawSeconds(true); },
                             [&] { return level.drawSeconds(false); });
    drawFigure().setCounters(state);
    state.counters["cells seen"] = __builtin_popcount(seen);
    state.counters["calls, visibility"] = withVisibility;
    state.counters["calls, all cells"] = without;
    setGlobalLayerMask(ALL_CELLS);
}

void VisibleCellsAlone(benchmark::State& state) {
    Level level;
    walkFigure().clear();
    std::uint32_t sink = 0;
    for (auto _ : state) {
        double seconds = bench::timed([&] {
            for (int i = 0; i < WALK_CALLS; ++i)
                sink += level.scene->visibleCells(*level.context);
        });
        walkFigure().add(seconds / WALK_CALLS, 1.0 / 30.0 / 100.0);
    }
    benchmark::DoNotOptimize(sink);
    walkFigure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    int samples = bench::isSmokeRun() ? 4 : 200;
    bench::registerSampled("SceneDraw", samples, SceneDraw);
    bench::registerSampled("VisibleCellsAlone", samples, VisibleCellsAlone);
    return bench::runAndPrint(argc, argv, {&drawFigure(), &walkFigure()});
}
