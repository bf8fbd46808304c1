// Particle effects and weather drawn headless through the draw context, each beside the very same
// quads drawn straight through the draw layer from a prepared client array (the quads the effect
// built, copied once), on whatever OpenGL the machine gives headless. Both sides begin the same
// view, make the same state calls around each draw (material, cull mode, world matrix) and end
// with the renderer's wait for the GPU, so that rasterising counts on both alike; what the effect
// side adds is its own work. Figures are interleaved pairs of frames (paired_runs.h):
//   Sets - SETS particle sets of PER_SET live particles each, one looping point emitter above
//          each: every frame advances the emitters, runs the age pass and the four controllers,
//          expands the quads and draws them. Goal: at most 1.5 times the straight draw.
//   Snow - FLAKES snow flakes around the observer, rebuilt from their seeds every frame and drawn.
//          Goal: at most 1.5 times the straight draw.
// QUILL_BENCH_SMOKE=1 takes a few pairs.
#include "bench/support/paired_runs.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/window/window.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/snow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

// The layer's numbers, taken before OpenGL's own numbers (some with the same names) arrive.
namespace layer {
constexpr unsigned FLOAT = GL_FLOAT;
constexpr unsigned VERTEX_ARRAY = GL_VERTEX_ARRAY;
constexpr unsigned TEXTURE_COORD_ARRAY = GL_TEXTURE_COORD_ARRAY;
constexpr unsigned COLOR_ARRAY = GL_COLOR_ARRAY;
constexpr int TRIANGLES = GL_TRIANGLES_CODE;
} // namespace layer

#include "bench/support/headless_renderer.h"
#undef glVertexPointer
#undef glTexCoordPointer
#undef glColorPointer
#undef glEnableClientState
#undef glDisableClientState
#undef glDrawArrays

namespace {

using bench::PairedFigure;

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int SETS = 100;
constexpr int PER_SET = 200;
constexpr int FLAKES = 2000;

PairedFigure theSets(std::to_string(SETS) + " particle sets of " + std::to_string(PER_SET) + " particles",
                     "particle sets", "client array", bench::RatioKind::TIME, 1.5);
PairedFigure theSnow(std::to_string(FLAKES) + " snow flakes", "snow", "client array", bench::RatioKind::TIME,
                     1.5);

// The quads of one drawn geometry, copied.
struct PreparedQuads {
    std::vector<ePoint3> positions;
    std::vector<ePoint2> texCoords;
    std::vector<ePoint4> colors;
    int vertices = 0;

    explicit PreparedQuads(const eParticleGeometry& geometry)
        : positions(geometry.vertexPositions->data,
                    geometry.vertexPositions->data + geometry.particleCount * 6),
          texCoords(geometry.vertexTexCoords->data,
                    geometry.vertexTexCoords->data + geometry.particleCount * 6),
          colors(geometry.vertexColors->data, geometry.vertexColors->data + geometry.particleCount * 6),
          vertices(geometry.particleCount * 6) {}
};

struct Bench {
    eRef<eDrawContext> context;
    eRef<eObserver> observer;
    eRef<eMaterial> material;
    std::vector<eRef<eParticleEmiter>> emitters;
    std::vector<eParticleSet*> sets;
    eRef<eSnow> snow;
    std::vector<PreparedQuads> setQuads;
    std::vector<PreparedQuads> snowQuads;

    Bench() {
        bench::DrawBenchView started =
            bench::startDrawBench(WIDTH, HEIGHT, 10.0f, 6000.0f, ePoint3(0.0f, -1500.0f, 0.0f));
        context = started.context;
        observer = started.observer;
        eRef<eBitmap> bitmap(new eBitmap(8, 8, eBitmap::RGBA8));
        std::memset(bitmap->getPixels(), 200, 8 * 8 * 4);
        material = new eMaterial(bitmap.get());
        material->flags = eMaterial::TWO_SIDED | (eMaterial::TM_BLEND << 1);

        for (int i = 0; i < SETS; ++i)
            addEmitter(i);
        snow = new eSnow;
        snow->numFlakes = FLAKES;
        snow->initSystem(0);
        snow->setMaterial(material.get());
        beginScene(snow.get());
        prepareSceneForDrawing(snow.get());

        // The sets fill up to their steady count before anything is measured.
        for (int frame = 0; frame < 150; ++frame)
            particleFrame();
        snowFrame();
        for (eParticleSet* set : sets)
            setQuads.emplace_back(*set);
        snowQuads.emplace_back(*snow);
    }

    ~Bench() {
        emitters.clear();
        snow = nullptr;
        material = nullptr;
        observer = nullptr;
        context = nullptr;
        DXRDR->shutdown();
    }

    // One looping point emitter on a grid in front of the observer, its set at PER_SET particles
    // once full (a particle lives 101 frames, two are born a frame while there is room).
    void addEmitter(int i) {
        eRef<eParticleEmiter> emitter(new ePointEmiter);
        emitter->setConeAngle(30.0f);
        auto* set = new eParticleSet;
        set->rate = 2.0f;
        set->maxParticles = PER_SET;
        set->lifetime = float(PER_SET) / 2.0f + 1.0f;
        set->continuous = 1;
        set->sizeVariance = set->lifeVariance = set->speedVariance = 0.0f;
        set->posCtrl->travel.addKey(0.0f, 2.0f);
        set->posCtrl->travel.addKey(1.0f, 0.5f);
        set->posCtrl->vertical.addKey(0.0f, 0.2f);
        set->posCtrl->vertical.addKey(1.0f, 0.0f);
        set->posCtrl->size.addKey(0.0f, 2.0f);
        set->posCtrl->size.addKey(1.0f, 5.0f);
        set->colorCtrl->opacity.addKey(0.0f, 1.0f);
        set->colorCtrl->opacity.addKey(1.0f, 0.0f);
        set->spin = 1;
        set->spinCtrl->spin.addKey(0.0f, 45.0f);
        set->spinCtrl->spin.addKey(1.0f, 45.0f);
        set->wobble = 1;
        set->wobbleCtrl->xAmplitude.addKey(0.0f, 2.0f);
        set->wobbleCtrl->xAmplitude.addKey(1.0f, 0.0f);
        set->setMaterial(material.get());
        // Without bounds of its own, as a set read from an archive with an empty box.
        set->setFlags(eNode::NO_VFC, true);
        set->setCapacity(PER_SET);
        set->bakeControllers();
        emitter->attachChild(set);
        beginScene(emitter.get());
        prepareSceneForDrawing(emitter.get());
        emitter->restoreInitialState(nullptr);
        const float x = float(i % 10) * 100.0f - 450.0f;
        const float z = float(i / 10) * 70.0f - 315.0f;
        emitter->setPlacement(1.0f, eQuat::identity(), ePoint3(x, 0.0f, z));
        emitters.push_back(emitter);
        sets.push_back(set);
    }

    void nextFrame() {
        context->time += 1.0f;
        ++context->frameNumber;
    }

    double particleFrame() {
        nextFrame();
        return bench::timed([&] {
            context->begin(observer);
            // The sets draw in whichever pass their material gives them.
            context->drawPassMask = 0;
            for (eRef<eParticleEmiter>& emitter : emitters)
                emitter->drawAt(*context, context->time, nullptr, 1.0f);
            context->end();
            DXRDR->waitForGPU();
        });
    }

    double snowFrame() {
        nextFrame();
        return bench::timed([&] {
            context->begin(observer);
            snow->draw(*context);
            context->end();
            DXRDR->waitForGPU();
        });
    }

    // The prepared quads with the state calls a particle geometry makes around its draw.
    double straightFrame(const std::vector<PreparedQuads>& quads) {
        return bench::timed([&] {
            context->begin(observer);
            for (const PreparedQuads& q : quads) {
                context->setMaterial(material, 0);
                context->setCullMode(2);
                context->pushMatrix();
                context->loadBottomMatrix();
                context->invalidateWorldMatrix();
                context->syncWorldMatrix();
                glVertexPointer(3, layer::FLOAT, 0, q.positions.data());
                glTexCoordPointer(2, layer::FLOAT, 0, q.texCoords.data());
                glColorPointer(4, layer::FLOAT, 0, q.colors.data());
                glEnableClientState(layer::VERTEX_ARRAY);
                glEnableClientState(layer::TEXTURE_COORD_ARRAY);
                glEnableClientState(layer::COLOR_ARRAY);
                glDrawArrays(layer::TRIANGLES, 0, q.vertices);
                glDisableClientState(layer::COLOR_ARRAY);
                glDisableClientState(layer::TEXTURE_COORD_ARRAY);
                glDisableClientState(layer::VERTEX_ARRAY);
                context->popMatrix();
                context->invalidateWorldMatrix();
            }
            context->end();
            DXRDR->waitForGPU();
        });
    }

    int particlesDrawn() const {
        int n = 0;
        for (const eParticleSet* set : sets)
            n += set->particleCount;
        return n;
    }
};

Bench* theBench = nullptr;

void BM_Sets(benchmark::State& state) {
    theSets.clear();
    for (auto _ : state)
        theSets.runPair([] { return theBench->particleFrame(); },
                        [] { return theBench->straightFrame(theBench->setQuads); });
    theSets.setCounters(state);
    state.counters["particles"] = double(theBench->particlesDrawn());
}

void BM_Snow(benchmark::State& state) {
    theSnow.clear();
    for (auto _ : state)
        theSnow.runPair([] { return theBench->snowFrame(); },
                        [] { return theBench->straightFrame(theBench->snowQuads); });
    theSnow.setCounters(state);
    state.counters["quads"] = double(theBench->snow->particleCount);
}

} // namespace

int main(int argc, char** argv) {
    // The process keeps its heap, as the other drawing benchmarks do: returned pages would come
    // back as fresh ones, a cost that swamps both sides alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Bench bench;
    theBench = &bench;
    // The age pass of a drawn frame takes the particles of that frame's end: a set holds a few less.
    if (bench.particlesDrawn() < SETS * PER_SET * 98 / 100 || bench.snow->particleCount <= 0) {
        std::fprintf(stderr, "the effects hold %d particles and the snow %d quads, not what is measured\n",
                     bench.particlesDrawn(), int(bench.snow->particleCount));
        return 1;
    }
    const int pairs = bench::isSmokeRun() ? 5 : 400;
    bench::registerSampled("Sets", pairs, BM_Sets);
    bench::registerSampled("Snow", pairs, BM_Snow);
    const int result = bench::runAndPrint(argc, argv, {&theSets, &theSnow});
    theBench = nullptr;
    return result;
}
