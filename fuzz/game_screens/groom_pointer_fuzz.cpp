// Arbitrary bytes as a pointer path through the grooming and foal care screens on a small scene: a
// camera at the origin looking along +y and a horse whose body, a five-triangle mesh 200 units
// ahead, the foal's extra box gathers too. Each record of seventeen bytes is a pointer sample
// (x, y), a frame step and a need (floats, NaN and infinities included) and a byte whose low bit
// holds the button and whose other bits pick the need it sets and an action of the brush menu or
// the stroking. The grooming screen takes the action and a step (a dropped brush traces the ray
// through the pointer), the foal a step and a touch test. Nothing may crash, keep more than six
// pointer samples or take the foal's state out of 0..100.
#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/pads.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/hero/extra_albox.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/care_support.h"
#include "game/screens/foal_care.h"
#include "game/screens/grooming_activities.h"
#include "game/screens/tests/care_stand_ins.h"
#include "game/screens/tests/hud_screen_support.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_drawer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using namespace exui;

const char* const PARTICLES = "particles\\groom_fuzz_brush.ar";

// The screens send their events to an owner that takes them all.
class QuietOwner : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

std::string foalAsset() {
    return asset(area("small_hearts", area("small_heart0", image("mark"))) + image("heart.fill"),
                 blend("show_small_heart0", "$._nodes[0]._nodes[0]", 5.0f));
}

const char* const ACTIONS[] = {"brush1Pressed",
                               "brush1_target_spot0_selected",
                               "brush1_target_spot1_selected",
                               "brush1_target_spot0_deselected",
                               "brush1Released",
                               "backPressed",
                               "accept"};

struct Scene {
    eApplication application;
    eRef<QuietOwner> owner;
    eRef<Actor> horse;
    eRef<eExtraAlbox> extra;
    eRef<eGroup> emitter;
};

Scene* theScene = nullptr;

void buildScene() {
    theScene = new Scene;
    eScene* scene = theScene->application.scene.get();
    eScene::setCurrent(scene);
    auto* observer = new eObserver();
    observer->setPosition(ePoint3(0.0f, 0.0f, 0.0f));
    observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
    theScene->application.observer = observer;
    theScene->owner = new QuietOwner;
    theScene->owner->setName(eString("player"));
    scene->attachChild(theScene->owner.get());
    theScene->horse = new QuietOwner;
    theScene->horse->setName(eString("horse"));
    scene->attachChild(theScene->horse.get());
    const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
    new eALBox(theScene->horse.get(), bounds);
    eTriMesh* body = addCareBody(theScene->horse.get(), 200.0f, 50.0f, "body");
    theScene->horse->getALBox()->addCollider(body->getALBox());
    theScene->extra = new eExtraAlbox;
    theScene->extra->setName(eString("foal_box"));
    theScene->extra->begin(theScene->owner.get(), nullptr);
    scene->collisionMgr().processRequests();
    theScene->extra->box()->addCollider(body->getALBox());
    theScene->emitter = new eGroup(eString("brush_sparks"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenTestClasses();
    fuzzFolder().put("ui/groom_fuzz.exui", brushingAsset(2));
    fuzzFolder().put("ui/foal_fuzz.exui", foalAsset());
    buildScene();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    theFactory.clear();
    theFactory.add(PARTICLES, theScene->emitter.get(), loadGroupFromFile);
    resetPads();
    theGame.setPersistentFloat(29, 80.0f);
    theGame.setPersistentFloat(30, 60.0f);
    theGame.setPersistentFloat(31, 100.0f);
    Actor* owner = theScene->owner.get();
    eRef<eUIGroomingActivities> groom(new eUIGroomingActivities);
    groom->_rootAssetFilename = "ui\\groom_fuzz.exui";
    groom->_brushingParticle = PARTICLES;
    eRef<eUIFoalCare> foal(new eUIFoalCare);
    foal->_rootAssetFilename = "ui\\foal_fuzz.exui";
    foal->_extraAlbox = theScene->extra.get();
    groom->begin(owner, nullptr);
    groom->restart();
    groom->setAvatar(theScene->horse.get());
    groom->showActions(eString("brushing_actions"), true);
    foal->begin(owner, nullptr);
    foal->restart();
    foal->show(true);
    constexpr std::size_t RECORD = 17;
    for (std::size_t at = 0; at + RECORD <= size; at += RECORD) {
        float v[4];
        std::memcpy(v, data + at, sizeof v);
        const std::uint8_t pick = data[at + 16];
        const ePoint2 pointer(v[0], v[1]);
        // A dropped brush traces from where the pads' pointer stands.
        getPad(0)->current.pointerX = v[0];
        getPad(0)->current.pointerY = v[1];
        theGame.setPersistentFloat(29 + (pick >> 1) % 3, v[3]);
        const std::size_t action = (pick >> 3) % (std::size(ACTIONS) + 2);
        if (action < std::size(ACTIONS))
            groom->processAction(eString(ACTIONS[action]));
        else if (action == std::size(ACTIONS))
            groom->startStroking();
        groom->step(v[2], pointer, (pick & 1) != 0);
        foal->step(v[2], pointer);
        (void)foal->touches(pointer);
        if (groom->pointerSamples().count() > MAX_POINTER_SAMPLES ||
            foal->pointerSamples().count() > MAX_POINTER_SAMPLES)
            std::abort();
        if (!(foal->getState() >= 0.0f && foal->getState() <= 100.0f))
            std::abort();
    }
    groom->end(owner, nullptr);
    foal->end(owner, nullptr);
    theUIDrawer.end(nullptr, nullptr);
    return 0;
}
