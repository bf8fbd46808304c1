// For the user-interface drawing benchmarks: the UI's classes registered and the renderer started
// headless on a 640 x 480 back buffer with the UI's fonts, and the device draws one frame of each
// side sends, so a benchmark can show it compares like with like. Include after anything that must
// see the draw layer's names (see headless_renderer.h). Main thread only.
#pragma once

#include "bench/support/headless_renderer.h"
#include "bench/support/paired_runs.h"

#include "engine/app/main_loop.h"
#include "engine/material/material_classes.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "ui/ui_classes.h"
#include "ui/ui_fonts.h"

#include <utility>

namespace bench {

// The draw context is the caller's to keep. bindMore binds the classes of the libraries above the
// UI (the game's screens) before the table is registered.
inline eDrawContext* startUIBench(void (*bindMore)() = nullptr) {
    installErrorfThrower();
    bindScriptRuntimeClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    if (bindMore)
        bindMore();
    ClassTable::registerAll();
    installDXRenderer();
    startHeadlessRenderer(640, 480);
    auto* context = new eDrawContext();
    setLetterboxEnabled(false);
    reshapeCallback(640, 480);
    loadFonts(1);
    return context;
}

// The device draws of one frame of ours and one of the peer, in that order.
template <class Ours, class Peer>
std::pair<long long, long long> countDeviceDraws(Ours&& ours, Peer&& peer) {
    eGfxDevice* device = DXRDR->getDevice();
    device->resetCounters();
    ours();
    const long long ourDraws = device->getCounters().draws;
    device->resetCounters();
    peer();
    return {ourDraws, device->getCounters().draws};
}

struct DrawPairRun {
    int result;
    long long ourDraws;
    long long peerDraws;
};

// Counts the device draws of a frame of each side, then samples `name` as pairs of one frame of
// ours and one of the peer; side's ours() and peer() return their seconds. main's result and the
// draws, which the caller prints so a reader sees like is compared with like.
template <class Side>
DrawPairRun runDrawPairs(const char* name, Side& side, PairedFigure& figure, int argc, char** argv) {
    const auto [ourDraws, peerDraws] = countDeviceDraws([&] { side.ours(); }, [&] { side.peer(); });
    registerSampled(name, isSmokeRun() ? 2 : 100, [&side, &figure](benchmark::State& state) {
        figure.clear();
        for (auto _ : state)
            figure.runPair([&] { return side.ours(); }, [&] { return side.peer(); });
        figure.setCounters(state);
    });
    return {runAndPrint(argc, argv, {&figure}), ourDraws, peerDraws};
}

} // namespace bench
