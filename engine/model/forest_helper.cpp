/*
 * Scatters trees of one model around an actor, then keeps three light directions of that forest
 * turning. Building happens in begin: the model is loaded, the trees placed, collision set up and
 * the result attached to the scene. The forest reference this leaves is tested by the update and
 * the light setter, which do nothing without it; a restart that finds it empty looks for a forest
 * in the current scene. Random values are drawn in a fixed order per tree, so an added draw shifts
 * all later placements.
 */
#include "engine/model/forest_helper.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/world/trash.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eForestHelper, Gadget, eCreate<eForestHelper>, eForestHelper::meta);

namespace {

constexpr const char* RULE =
    "// ----------------------------------------------------------------------------";

// a × (2u - 1) for the next shared random value u.
float randomAround(float a) {
    return a * (2.0f * randFloat() - 1.0f);
}

// A turn about +z through 16-bit angle units, as the placements have always been made.
eQuat yawQuat(float yaw) {
    // 10430.378 is 65536 / 2π, so a full turn is 65536 units, and the mask wraps negative angles
    // and further turns into one. A yaw of π gives 32768, half of it 16384 and h = π/2, so the
    // quaternion is (0, 0, 1, 0) up to rounding.
    std::int32_t k = std::int32_t(yaw * 10430.378f);
    std::int32_t half = (k & 0xFFFF) / 2;
    float h = float(half) * 6.2831855f / 65536.0f;
    return eQuat(0.0f, 0.0f, std::sin(h), std::cos(h));
}

} // namespace

eForestHelper::eForestHelper() {
    setName(eString("wind"));
}

Actor* eForestHelper::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    if (n < 0)
        forest = nullptr;
    else
        build();
    return owner;
}

void eForestHelper::build() {
    // Tree addresses of neighbouring forests would overlap.
    if (n > eForest::MAX_TREES)
        errorf("eForestHelper: \"n\" is %i, but a forest holds at most %i trees.", n, eForest::MAX_TREES);
    std::cout << colorGreen << "\n"
              << RULE << "\n\n"
              << "sizeof(eForestTree) = " << sizeof(eForestTree) << "\n";
    eRef<eRefCounter> model;
    loadObjectProxy(model, mesh.c_str());
    // The forest stands where its actor stands, so that a level can place it anywhere.
    ePoint3 origin(0.0f, 0.0f, 0.0f);
    if (Actor* actor = owner()) {
        actor->updateWorldSRP();
        origin = actor->getWorldSRP().position;
    }
    eRef<eForest> built(new eForest);
    built->setTreeCount(n);
    if (auto* node = dynamic_cast<eNode*>(model.get()))
        built->attachChild(node);
    for (int i = 0; i < n; ++i) {
        float x = 0.0f, y = -100.0f, z = 0.0f, yaw = 0.0f, scale = 1.0f;
        // A single tree stands at the fixed offset (0, -100, 0), unturned and at full scale.
        // Several are spread over x from -800 to 1000 and y from -1000 to 1000, at half to full
        // scale, for random values from 0 to 1.
        if (n != 1) {
            x = 100.0f + randomAround(900.0f);
            y = randomAround(1000.0f);
            yaw = 6.2831855f * randFloat();
            scale = 0.5f + 0.5f * randFloat();
        }
        x += origin.x, y += origin.y, z += origin.z;
        eForestTree& tree = built->getTree(i);
        tree.srp = eSRP(scale, yawQuat(yaw), ePoint3(x, y, z));
        // Differs from the placed yaw by at most a quarter of a degree, 0.25 × π/180.
        tree.baseYaw = yaw + randomAround(0.25f) * 0.017453292f;
        std::cout << "tree at "
                  << "(" << x << ", " << y << ", " << z << ")"
                  << "\n";
    }
    built->setupCollision(false);
    if (eScene* scene = eScene::current()) {
        eNode* env = scene->findChild(eString("global_env"));
        eGroup* parent = env && env->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(env) : scene;
        parent->attachChild(built);
    }
    std::cout << "atan2f( 0.f, 0.f ) = " << std::atan2(0.0f, 0.0f) << "\n" << RULE << "\n" << colorDefault;
    std::cout.flush();
    forest = built;
}

void eForestHelper::restart() {
    if (!forest)
        if (eScene* scene = eScene::current())
            forest = static_cast<eForest*>(scene->findNodeOfType(&eForest::typeInfo));
}

void eForestHelper::update(eAnimate*) {
    if (!forest || !owner())
        return;
    // Light 0 turns one radian in 64 units of outer time; the factors 2 and 3 make the others turn
    // twice and three times as fast.
    float t = owner()->animation()->outerTime() * (1.0f / 64.0f);
    if (light0)
        setLight(0, t + 2.0943952f, 1.0f, 0.0f, 0.0f);
    if (light1)
        setLight(1, 2.0f * (t + 4.1887903f), 0.0f, 1.0f, 0.0f);
    if (light2)
        setLight(2, 3.0f * (t + 6.2831855f), 0.0f, 0.0f, 1.0f);
}

void eForestHelper::setLight(int index, float angle, float r, float g, float b) {
    if (!forest)
        return;
    forest->lightSetup.diffuse[index] = ePoint4(r, g, b, 1.0f);
    forest->lightSetup.direction[index] = ePoint4(std::cos(angle), std::sin(angle), 0.5f, 0.0f);
    // The line is the light's direction times 100, drawn from the world origin, so its end is at
    // height 50.
    if (theTrash.isEnabled())
        theTrash.add(new eTrashLine(ePoint3(0.0f, 0.0f, 0.0f),
                                    ePoint3(100.0f * std::cos(angle), 100.0f * std::sin(angle), 50.0f), r, g,
                                    b, 1));
}

int eForestHelper::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The defaults repeat the member initialisers in the class and have to be changed together
        // with them.
        e->enumStringProp("mesh", propertyOffset(&eForestHelper::mesh), "palma_gesta.ar");
        e->enumBoolProp("doNotFlatten", propertyOffset(&eForestHelper::doNotFlatten), false);
        e->enumIntProp("n", propertyOffset(&eForestHelper::n), 1);
        e->enumBoolProp("light0", propertyOffset(&eForestHelper::light0), true);
        e->enumBoolProp("light1", propertyOffset(&eForestHelper::light1), true);
        e->enumBoolProp("light2", propertyOffset(&eForestHelper::light2), true);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
