// The draw traversal of the scene graph against a flat array doing the same work. Generated trees
// of 1k, 10k and 100k nodes (transforms at mixed depth, each with a few leaves that draw; about
// half of the top-level transforms lie outside the view) are drawn into the recording context;
// the peer walks the same nodes stored as a flat pre-order array with subtree sizes, making the
// same sphere-plane tests and matrix compositions and skipping the same subtrees, but recording
// nothing. The figure is the time ratio (tree / flat) with ns per node beside it; the goal is 3x at
// 10k nodes. QUILL_BENCH_SMOKE=1 takes two samples per figure.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/recording_draw.h"
#include "lang/math/matrix4.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

bool smoke() {
    const char* value = std::getenv("QUILL_BENCH_SMOKE");
    return value && value[0] && value[0] != '0';
}

int sampleCount() {
    return smoke() ? 2 : 200;
}

// A leaf that draws one geometry set with its material, as a mesh does.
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

// One node of the flat copy: its local transform (transforms only), its sphere in the parent's
// space, and how many entries its subtree takes (itself included).
struct FlatNode {
    eSRP local;
    eSphere sphere;
    int subtree;
    bool transform;
};

struct Scene {
    eRef<eGroup> root;
    std::vector<FlatNode> flat;
    int nodes = 0;
};

// The view: a box 200 wide around the origin along x and y, 0..400 deep along z.
void setView(eSceneDraw& context) {
    ePlane view[6] = {ePlane(ePoint3(1, 0, 0), 100), ePlane(ePoint3(-1, 0, 0), 100),
                      ePlane(ePoint3(0, 1, 0), 100), ePlane(ePoint3(0, -1, 0), 100),
                      ePlane(ePoint3(0, 0, 1), 0),   ePlane(ePoint3(0, 0, -1), 400)};
    ePlane guard[4] = {ePlane(ePoint3(1, 0, 0), 150), ePlane(ePoint3(-1, 0, 0), 150),
                       ePlane(ePoint3(0, 1, 0), 150), ePlane(ePoint3(0, -1, 0), 150)};
    context.setViewPlanes(view, guard);
    context.drawPassMask = eNode::DRAW_PASS_1;
}

// A transform with leaves and, while depth and the budget allow, transforms below it.
void grow(eGroup* parent, std::mt19937& random, int depth, int& budget) {
    std::uniform_real_distribution<float> offset(-8.0f, 8.0f);
    eTransform* transform = new eTransform(eString("t"), parent);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(offset(random), offset(random), offset(random));
    srp.rotation = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), int(random() & 0xFFFF));
    transform->setSRP(srp);
    --budget;
    int leaves = 2 + int(random() % 4);
    for (int i = 0; i < leaves && budget > 0; ++i, --budget)
        new Leaf(transform, ePoint3(offset(random), offset(random), offset(random)), 1.0f + float(i));
    int children = depth < 3 ? int(random() % 3) : 0;
    for (int i = 0; i < children && budget > 0; ++i)
        grow(transform, random, depth + 1, budget);
}

void flatten(eNode* node, std::vector<FlatNode>& out) {
    std::size_t at = out.size();
    bool isTransform = node->isKindOf(&eTransform::typeInfo);
    out.push_back(FlatNode{isTransform ? static_cast<eTransform*>(node)->getLocalSRP() : eSRP::identity(),
                           node->getBound(), 1, isTransform});
    if (node->isKindOf(&eGroup::typeInfo)) {
        eGroup* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            flatten(group->child(i), out);
    }
    out[at].subtree = int(out.size() - at);
}

Scene makeScene(int nodes) {
    Scene scene;
    scene.root = new eGroup(eString("root"));
    std::mt19937 random(1234u + unsigned(nodes));
    std::uniform_real_distribution<float> across(-100.0f, 100.0f);
    int budget = nodes - 1;
    for (int i = 0; budget > 0; ++i) {
        eTransform* place = new eTransform(eString("place"), scene.root);
        --budget;
        eSRP srp = eSRP::identity();
        // Every other one goes behind the camera.
        srp.position =
            ePoint3(across(random), across(random), (i % 2 ? -1.0f : 1.0f) * (50.0f + float(i % 300)));
        place->setSRP(srp);
        if (budget > 0)
            grow(place, random, 1, budget);
    }
    scene.root->getBound();
    for (int i = 0; i < scene.root->childCount(); ++i)
        flatten(scene.root->child(i), scene.flat);
    scene.nodes = nodes;
    return scene;
}

// The sphere test of the draw context, with the matrix and scale given.
int testSphere(const eSceneDraw& view, const eMatrix4& top, float scale, const eSphere& sphere) {
    if (sphere.radius < 0.0f)
        return eSceneDraw::OUTSIDE;
    ePoint3 c = top.transformPoint(sphere.centre);
    float r = std::fabs(scale) * sphere.radius;
    bool inside = true;
    for (const ePlane& plane : view.frustumPlanes) {
        float d = plane.normal.dot(c) + plane.d;
        if (d < -r)
            return eSceneDraw::OUTSIDE;
        if (d < r)
            inside = false;
    }
    if (inside)
        return eSceneDraw::INSIDE;
    for (const ePlane& plane : view.outerPlanes)
        if (plane.normal.dot(c) + plane.d < r)
            return eSceneDraw::CROSSING_GUARD;
    return eSceneDraw::CROSSING;
}

// The flat walk: entries [begin, end) under the matrix top, tested unless the parent lay inside.
int flatWalk(const std::vector<FlatNode>& flat, const eSceneDraw& view, int begin, int end,
             const eMatrix4& top, bool inside) {
    int drawn = 0;
    for (int i = begin; i < end;) {
        const FlatNode& node = flat[std::size_t(i)];
        int code = inside ? eSceneDraw::INSIDE : testSphere(view, top, 1.0f, node.sphere);
        if (code != eSceneDraw::OUTSIDE) {
            if (node.transform)
                drawn += flatWalk(flat, view, i + 1, i + node.subtree, top * node.local.getMatrix4(),
                                  code == eSceneDraw::INSIDE);
            else
                ++drawn;
        }
        i += node.subtree;
    }
    return drawn;
}

double treeSeconds(Scene& scene, eRecordingDraw& context) {
    return bench::timed([&] {
        context.clear();
        scene.root->draw(context);
        benchmark::DoNotOptimize(context.callCount());
    });
}

double flatSeconds(const Scene& scene, const eSceneDraw& view) {
    return bench::timed([&] {
        int drawn = flatWalk(scene.flat, view, 0, int(scene.flat.size()), eMatrix4::identity(), false);
        benchmark::DoNotOptimize(drawn);
    });
}

struct Size {
    int nodes;
    std::unique_ptr<bench::PairedFigure> figure;
};

std::vector<Size>& sizes() {
    static std::vector<Size> all = [] {
        std::vector<Size> made;
        for (int nodes : {1000, 10000, 100000}) {
            char title[64];
            std::snprintf(title, sizeof title, "cull and draw, %dk nodes", nodes / 1000);
            made.push_back(Size{nodes, std::make_unique<bench::PairedFigure>(
                                           title, "tree", "flat array", bench::RatioKind::TIME,
                                           nodes == 10000 ? std::optional<double>(3.0) : std::nullopt)});
        }
        return made;
    }();
    return all;
}

void CullAndDraw(benchmark::State& state, Size* size) {
    Scene scene = makeScene(size->nodes);
    eRecordingDraw context;
    setView(context);
    size->figure->clear();
    // Warm both sides, and the recording's storage.
    treeSeconds(scene, context);
    flatSeconds(scene, context);
    for (auto _ : state)
        size->figure->runPair([&] { return treeSeconds(scene, context); },
                              [&] { return flatSeconds(scene, context); });
    size->figure->setCounters(state);
    state.counters["tree ns/node"] = size->figure->oursMedian() * 1e9 / size->nodes;
    state.counters["flat ns/node"] = size->figure->peerMedian() * 1e9 / size->nodes;
    int drawn = flatWalk(scene.flat, context, 0, int(scene.flat.size()), eMatrix4::identity(), false);
    state.counters["drawn %"] = 100.0 * drawn / size->nodes;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<const bench::PairedFigure*> figures;
    for (Size& size : sizes()) {
        char name[32];
        std::snprintf(name, sizeof name, "CullAndDraw/%d", size.nodes);
        bench::registerSampled(name, sampleCount(),
                               [&size](benchmark::State& state) { CullAndDraw(state, &size); });
        figures.push_back(size.figure.get());
    }
    int result = bench::runAndPrint(argc, argv, figures);
    for (const Size& size : sizes())
        if (!size.figure->empty())
            std::printf("%d nodes: tree %.1f ns/node, flat array %.1f ns/node\n", size.nodes,
                        size.figure->oursMedian() * 1e9 / size.nodes,
                        size.figure->peerMedian() * 1e9 / size.nodes);
    return result;
}
