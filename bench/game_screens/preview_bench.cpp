// One preview of the choice screen: the girl avatar of the built sample media (its model and its
// customisation bank) dressed with a saddle choice by the fast bake, then drawn from its saddle
// camera into a 256 x 256 target of the render-to-bitmap helper (begin, draw, end: its own target
// and depth, the copy into the button's bitmap, the device's target given back), as the screen's
// post-tick request does. Beside it the same fast bake, then the same node drawn from the same
// observer straight into a 256 x 256 texture of its own through the draw layer: the texture and a
// depth surface set as the device's target, the same clear, the same two passes, the back buffer
// set again. Both sides end with glFinish, so that rasterising counts on both alike; before timing
// both must leave the same picture for every choice, and each side's device draws and clears are
// printed. The screen's bookkeeping around a request (the pose, the look saved and put back) is the
// same whichever way it draws, and is left out. Pair n dresses both sides with the n-th of the part's
// choices. The figure is the time ratio, goal at most 1.3x. QUILL_BENCH_SMOKE=1 takes two pairs.
#include "bench/support/paired_runs.h"
#include "data/data_classes.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customisation_classes.h"
#include "customisation/customizator.h"
#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/render/device/gfx_device.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/render_to_bitmap.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geometry_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/mesh_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/rules/rules_classes.h"
#include "game/screens/screen_classes.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/media_folder.h"
#include "ui/ui_classes.h"
#include "xml/xml_classes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The layer's lighting switch, taken before OpenGL's own names arrive with libepoxy.
namespace layer {
inline void setLighting(bool on) {
    if (on)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}
} // namespace layer

#include "bench/support/headless_renderer.h"

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int SIDE = 256;
constexpr int TARGETS = 18;
constexpr const char* AVATAR = "characters\\Girl_avatar";
constexpr const char* PART = "Saddle";

bench::PairedFigure& figure() {
    static bench::PairedFigure made("one choice preview (fast bake, 256x256 render of the girl avatar)",
                                    "render-to-bitmap helper", "straight into a framebuffer",
                                    bench::RatioKind::TIME, 1.3);
    return made;
}

void registerClasses() {
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindDataClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    bindUIClasses();
    ClassTable::bind(frameworkClassRegistrations());
    bindGameRulesClasses();
    bindCustomisationClasses();
    ClassTable::bind(gameScreenClassRegistrations());
    ClassTable::bind(gameScreenClassBindings());
    ClassTable::registerAll();
}

struct Preview {
    Preview() {
        installErrorfThrower();
        registerClasses();
        installDXRenderer();
        bench::startHeadlessRenderer(WIDTH, HEIGHT);
        context = new eDrawContext();
        setLetterboxEnabled(false);
        reshapeCallback(WIDTH, HEIGHT);
        installArchiveFileAccess();
        paths = std::make_unique<ScopedCommonPaths>(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);

        // The rider as the new-game level has it: the avatar's model under a scene of its ambient
        // light, its script naming the model, whose customizator finds the bank by it.
        scene = new eScene;
        scene->ambientColor = ePoint4(0.35f, 0.35f, 0.35f, 1.0f);
        eScene::setCurrent(scene.get());
        theCustomisationManager.loadBank(eString(AVATAR));
        eRef<eNode> model = eScene::loadXref((std::string(AVATAR) + "\\_build\\_output.ar").c_str());
        if (!model->isKindOf(&Actor::typeInfo)) {
            std::fprintf(stderr, "%s: the model's root is no actor\n", AVATAR);
            std::exit(1);
        }
        rider = static_cast<Actor*>(model.get());
        script = new Script(eString("rider"));
        script->setPropertyText(eString("mesh"), eString(AVATAR));
        script->declareGadget(script.get(), eString("look"), &eCustomizator::typeInfo);
        rider->setScript(script.get());
        scene->attachChild(rider.get());
        looks = findCustomizatorOf(rider.get());
        looks->begin(rider.get(), nullptr);
        looks->performCustomization(false, true);
        // As a level's load leaves its scene: meshes with their device buffers, transforms placed.
        prepareSceneForDrawing(scene.get());
        scene->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false);

        for (int k = 0; k < looks->partCount(); ++k)
            if (looks->getPartName(k) == PART)
                part = k;
        auto* found = part >= 0 ? looks->getPartCamera(part) : nullptr;
        camera = found && found->isKindOf(&eCamera::typeInfo) ? static_cast<eCamera*>(found) : nullptr;
        if (!camera || !camera->getCameraTarget()) {
            std::fprintf(stderr, "%s: no aimed camera for the part %s\n", AVATAR, PART);
            std::exit(1);
        }
        eINgEnumDesc* values = looks->getPartEnum(part);
        for (int i = 0; i < values->getCount(); ++i) {
            CustomizatorSelection choice;
            looks->getSelection(choice);
            choice.values[part] = values->getItemValue(i);
            choices.push_back(choice);
        }
        observer = new eCamera;

        helper = createRenderToBitmapHelper();
        helper->createTargets(TARGETS, SIDE, SIDE);

        eGfxDevice* device = DXRDR->getDevice();
        peerBitmap = new eBitmap(SIDE, SIDE, eBitmap::RGBX8);
        eBitmap::setUploadAsRenderTarget(true);
        peerBitmap->upload();
        eBitmap::setUploadAsRenderTarget(false);
        peerTarget = peerBitmap->getTexture()->getSurfaceLevel(0);
        device->createDepthStencilSurface(SIDE, SIDE, gfx::FMT_D24S8, gfx::MULTISAMPLE_NONE, 0, false,
                                          &peerDepth);
        device->getRenderTarget(0, &backBuffer);
        device->getDepthStencilSurface(&backDepth);
    }

    ~Preview() {
        for (eGfxSurface* surface : {peerTarget, peerDepth, backBuffer, backDepth})
            if (surface)
                surface->release();
        helper = nullptr;
        peerBitmap = nullptr;
        looks->end(rider.get(), nullptr);
        scene = nullptr;
        theCustomisationManager.releaseBanks();
    }

    // The observer of the part's camera, aimed as the screen aims it.
    void aim() {
        const ePoint3 from = camera->getWorldSRP().position;
        observer->setPosition(from);
        observer->setViewDir(camera->getCameraTarget()->getWorldSRP().position - from);
        observer->setNearFar(4.0f, 600.0f);
        observer->setFov(camera->getFovX() * 57.2957763671875f);
    }

    void dress(int choice) {
        looks->setSelection(choices[std::size_t(choice) % choices.size()]);
        looks->performCustomization(true, false);
    }

    double ours(int choice) {
        const int target = choice % TARGETS;
        return bench::timed([&] {
            helper->begin(0.2f, 0.2f, 0.2f, 0.0f);
            dress(choice);
            aim();
            helper->draw(context.get(), rider.get(), observer.get());
            helper->end(target);
            epoxy_glFinish();
        });
    }

    double peer(int choice) {
        return bench::timed([&] {
            dress(choice);
            aim();
            eGfxDevice* device = DXRDR->getDevice();
            device->setRenderTarget(0, peerTarget);
            device->setDepthStencilSurface(peerDepth);
            device->clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL,
                          gfx::packArgb(0, 51, 51, 51), 1.0f, 0);
            setFixedTargetSize(SIDE, SIDE);
            const std::uint32_t mask = globalLayerMask();
            setGlobalLayerMask(0xFFFFFFFF);
            context->setAmbientColor(scene->ambientColor);
            context->begin(observer.get());
            layer::setLighting(true);
            context->pushMatrix();
            for (std::int32_t pass : {0x10000009, 0x20000009}) {
                context->drawPassMask = pass;
                rider->drawNode(*context);
                context->flushInstances(nullptr);
            }
            context->setCullMode(2);
            context->popMatrix();
            layer::setLighting(false);
            context->end();
            setGlobalLayerMask(mask);
            setFixedTargetSize(0, 0);
            device->setRenderTarget(0, backBuffer);
            device->setDepthStencilSurface(backDepth);
            epoxy_glFinish();
        });
    }

    // The two pictures of one choice, read back; the helper's from its target's bitmap.
    bool samePicture(int choice, std::vector<std::uint8_t>& ourPixels,
                     std::vector<std::uint8_t>& peerPixels) {
        ours(choice);
        peer(choice);
        eGfxDevice* device = DXRDR->getDevice();
        eGfxSurface* shown = helper->getBitmap(choice % TARGETS)->getTexture()->getSurfaceLevel(0);
        const bool read =
            device->readSurface(shown, ourPixels) && device->readSurface(peerTarget, peerPixels);
        shown->release();
        return read && ourPixels == peerPixels;
    }

    eRef<eDrawContext> context;
    std::unique_ptr<ScopedCommonPaths> paths;
    eRef<eScene> scene;
    eRef<Script> script;
    eRef<Actor> rider;
    eCustomizator* looks = nullptr;
    int part = -1;
    eCamera* camera = nullptr;
    eRef<eCamera> observer;
    std::vector<CustomizatorSelection> choices;
    eRef<eRenderToBitmapHelper> helper;
    eRef<eBitmap> peerBitmap;
    eGfxSurface* peerTarget = nullptr;
    eGfxSurface* peerDepth = nullptr;
    eGfxSurface* backBuffer = nullptr;
    eGfxSurface* backDepth = nullptr;
};

Preview& preview() {
    static Preview made;
    return made;
}

// How many pixels of a picture differ from the clear colour: the rider must show in it.
int drawnPixels(const std::vector<std::uint8_t>& rgba) {
    int drawn = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        drawn += rgba[i] != 51 || rgba[i + 1] != 51 || rgba[i + 2] != 51 ? 1 : 0;
    return drawn;
}

void BM_Preview(benchmark::State& state) {
    Preview& p = preview();
    int choice = 0;
    figure().clear();
    for (auto _ : state) {
        figure().runPair([&] { return p.ours(choice); }, [&] { return p.peer(choice); });
        ++choice;
    }
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    Preview& p = preview();
    std::vector<std::uint8_t> ourPixels, peerPixels;
    for (int choice = 0; choice < int(p.choices.size()); ++choice)
        if (!p.samePicture(choice, ourPixels, peerPixels) || drawnPixels(ourPixels) < SIDE * SIDE / 50) {
            std::fprintf(stderr,
                         "choice %d: the two sides drew different pictures (%d and %d pixels drawn): the "
                         "figure compares nothing\n",
                         choice, drawnPixels(ourPixels), drawnPixels(peerPixels));
            return 1;
        }
    // Like with like: the same device draws and clears on both sides.
    eGfxDevice* device = DXRDR->getDevice();
    device->resetCounters();
    p.ours(0);
    const eGfxDevice::Counters ours = device->getCounters();
    device->resetCounters();
    p.peer(0);
    const eGfxDevice::Counters peer = device->getCounters();
    std::printf("%zu choices of the %s part drawn alike by both sides (%d of %d pixels show the rider); "
                "device draws %lld and %lld, clears %lld and %lld\n",
                p.choices.size(), PART, drawnPixels(ourPixels), SIDE * SIDE, (long long)ours.draws,
                (long long)peer.draws, (long long)ours.clears, (long long)peer.clears);
    bench::registerSampled("BM_Preview", bench::isSmokeRun() ? 2 : 201, BM_Preview);
    return bench::runAndPrint(argc, argv, {&figure()});
}
