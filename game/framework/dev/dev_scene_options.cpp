/*
 * Turns command-line switches into flags and acts on them later, at separate steps of a level
 * load. Parsing goes through one table whose handlers set a flag and touch no scene. The apply
 * steps then read the flags and change the background, geometry, ambient colour or lights. Nothing
 * here clears a flag, so a switch takes effect again whenever its step is called. Test geometry
 * hangs under the global environment, which must exist before the compile step runs.
 */
#include "game/framework/dev/dev_scene_options.h"

#include "engine/app/application.h"
#include "engine/build/scene_dumper.h"
#include "engine/build/texture_dumper.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "lang/switch_table.h"

#include <iostream>

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFFFFu;
constexpr std::uint32_t BLACK = 0xFF000000u;
constexpr int DUMP_KEY = 85;

constexpr int TAKEN = 1;
constexpr int NOT_MINE = 0;

// The flag is a template argument, so each switch gets its own plain function with the signature
// the table expects, and a new on/off switch needs just a member and a table row.
template <bool DevSceneOptions::*flag>
int setFlag(DevSceneOptions& options, const char*, const char*) {
    options.*flag = true;
    return TAKEN;
}

// Whole-argument matching keeps "-d" from swallowing "-dn", so the order of the rows does not
// matter.
constexpr eSwitch<DevSceneOptions, int> OPTION_SWITCHES[] = {
    {"-fluffy", eSwitchMatch::EQUALS, [](DevSceneOptions&, const char*, const char*) { return TAKEN; }},
    {"-plane", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::plane>},
    {"-tri", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::tri>},
    {"-bgg", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::greyBackground>},
    {"-bgb", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::blackBackground>},
    {"-d", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::dumpScene>},
    {"-dn", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::dumpKey>},
    {"-esl", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::eyeSpaceLight>},
    {"-ga0", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::ambientBlack>},
    {"-ga1", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::ambientGrey>},
    {"-savetex", eSwitchMatch::EQUALS, setFlag<&DevSceneOptions::saveTextures>},
};

// A 32 x 32 board of 4 x 4 cells in a material of its own with a fresh state.
eRef<eMaterial> checkerMaterial(std::int32_t format) {
    eRef<eBitmap> board(new eCheckerboard(32, 32, 4, 4, format, WHITE, BLACK));
    eRef<eMaterial> material(new eMaterial(new eTexture(board.get())));
    // The box writes its diffuse colour through this state, so it has to be set before the
    // material is returned.
    material->materialState = new eMaterialState();
    return material;
}

void setBackground(eScene* scene, float grey) {
    scene->clearColor[0] = grey;
    scene->clearColor[1] = grey;
    scene->clearColor[2] = grey;
}

// Uses a palettised board, while the box uses a direct-colour one, so the two switches exercise
// different bitmap formats.
void addPlane(eScene*) {
    eRef<eMaterial> material = checkerMaterial(eBitmap::PAL8_RGBX8);
    eRef<eTriMesh> plane(
        new egeo::Plane(eString("Plane01"), nullptr, material.get(), 512.0f, 512.0f, true, 1, 2));
    plane->prepareForDrawing();
    getGlobalEnv()->attachChild(plane.get(), -1);
}

void addBox(eScene*) {
    eRef<eMaterial> material = checkerMaterial(eBitmap::RGBX8);
    material->flags |= eMaterial::TWO_SIDED;
    material->materialState->diffuse = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    eRef<eTransform> transform(new eTransform(eString("Tri01Transform")));
    eSRP srp = eSRP::identity();
    // Lowers the box by 40: its top, at 10 in its own space, ends up at y -30 and its bottom at
    // -1040.
    srp.position = ePoint3(0.0f, -40.0f, 0.0f);
    transform->setSRP(srp);
    eBox3 extent(ePoint3(-10000.0f, -1000.0f, -20000.0f), ePoint3(10000.0f, 10.0f, 20000.0f));
    eRef<eTriMesh> box(new egeo::Box(eString("Tri01"), transform.get(), material.get(), extent));
    // The box was built with the transform where the plane passes null, so attaching the transform
    // is the one attach needed here.
    getGlobalEnv()->attachChild(transform.get(), -1);
}

} // namespace

bool DevSceneOptions::parseDevSceneOption(const eString& argument) {
    // An argument that matches no row yields NOT_MINE, so the caller gets false and can offer it
    // elsewhere.
    return dispatchSwitch(OPTION_SWITCHES, *this, argument.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN;
}

void DevSceneOptions::applyDevSceneOptions(eScene* scene) {
    if (!scene)
        return;
    if (greyBackground)
        setBackground(scene, 0.5f);
    // Comes after grey, so black wins when both switches are given.
    if (blackBackground)
        setBackground(scene, 0.0f);
    if (plane)
        addPlane(scene);
    if (tri)
        addBox(scene);
    // Runs after the plane and box are attached; moved earlier, the dump would miss them.
    if (dumpScene)
        dumpSceneText(scene, std::clog);
    // Sends the key to the application as if it had been pressed; with no application set, the
    // switch has no effect.
    if (dumpKey && application)
        application->onKey(DUMP_KEY);
}

void DevSceneOptions::applyLighting(eScene* scene, eObserver* observer, bool levelWantsEyeSpaceLight) {
    if (!scene)
        return;
    if (ambientBlack)
        scene->ambientColor = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
    // Grey overrides black when both are given; with neither, the scene keeps the ambient colour
    // it was loaded with.
    if (ambientGrey)
        scene->ambientColor = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    // One condition for both requests, so a level that wants the light gets a single one even with
    // "-esl". Each further call on the same scene would add another light.
    if (levelWantsEyeSpaceLight || eyeSpaceLight)
        addEyeSpaceLight(scene, observer);
}

int DevSceneOptions::saveTexturesIfAsked(eScene* scene) {
    return saveTextures ? saveTexturesTo(scene, "c:/tmp/tex") : 0;
}

void addEyeSpaceLight(eScene* scene, eObserver* observer) {
    // The search also checks the type, which is what makes the static_cast below valid.
    eNode* found =
        scene ? findNodeByNameAndType(scene, eString("global_env"), &eEnvironment::typeInfo) : nullptr;
    if (!found || !observer)
        return;
    auto* environment = static_cast<eEnvironment*>(found);
    eRef<eDirectionalLight> light(new eDirectionalLight(eString("eyespace light")));
    light->direction = ePoint3(0.0f, 0.2f, 1.0f);
    light->diffuse = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    light->ambient = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
    // The direction is then read relative to the camera, so the light keeps shining the same way
    // on screen as the observer turns.
    light->setCameraSpace(true);
    environment->addLight(light.get());
    environment->emissiveColor = ePoint4(0.5f, 0.5f, 0.5f, 1.0f);
    // The light is registered twice on purpose: the environment's list makes it light the scene,
    // and the observer's child list carries it along with the camera.
    observer->attachChild(light.get(), -1);
}
