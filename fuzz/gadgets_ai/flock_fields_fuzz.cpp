// Arbitrary bytes as flock walkers and a follower on a navigation world: the first 48 bytes set up
// three walkers (how many script cells each declares and of which types, their values with NaN,
// infinities and negative radii among them, the walkers' modes and speeds, where they and the hero
// stand) and, from the last of them, a follower of the hero with cells of its own (its name, mode and
// whether it attacks the first walker); the rest is read as the level's navigation world, as the
// navigation targets read it. The walkers and the follower touch one another and walk for a few dozen
// frames. Every position must stay finite; reading past a field block is left to the sanitizers.
#include "fuzz/engine_navi/navi_fuzz_world.h"

#include "engine/anim/animate.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/flock_ex.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/tests/one_hero.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::size_t HEADER = 48;
constexpr int WALKERS = 3;
constexpr int FRAMES = 40;

class Walker : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

float valueOf(std::uint8_t b) {
    switch (b % 8) {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -float(b);
    case 3:
        return 0.0f;
    default:
        return float(b) * 0.5f;
    }
}

bool finite(const ePoint3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void place(Actor* actor, const ePoint3& at) {
    actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
    actor->updateWorldSRP();
}

// The world reader takes vertex coordinates as they come. Walkers on a mesh with a NaN corner, or one
// 1e29 away, cannot keep finite places (squared distances overflow): that is the mesh's doing, not
// the cells' that this target shakes, so only worlds within a million of the origin are walked.
bool verticesInReach(const std::vector<eRef<eNaviMesh>>& meshes) {
    for (const eRef<eNaviMesh>& mesh : meshes) {
        const eGeoArray<ePoint4>* vertices = mesh->vertexArray();
        if (!vertices)
            return false;
        for (int i = 0; i < vertices->count; ++i) {
            const ePoint4& v = (*vertices)[i];
            if (!(std::fabs(v.x) <= 1e6f && std::fabs(v.y) <= 1e6f && std::fabs(v.z) <= 1e6f))
                return false;
        }
    }
    return true;
}

const int CELL_CODES[] = {ST_FLOAT, ST_BOOL, ST_INT, ST_BYTE, ST_SHORT, ST_STR};

// A script of `cells` cells whose types the bits of `types` pick, then an eHistory and, when asked,
// an eFollowLeader; the cells take values from `values` (four bytes).
eRef<Script> cellScript(const char* name, int cells, std::uint8_t types, bool follower, int& historySlot,
                        int& followerSlot) {
    eRef<Script> script(new Script(eString(name)));
    for (int c = 0; c < cells; ++c)
        script->addField(eString("cell"), basicRuntimeType(CELL_CODES[(types >> (c % 4)) % 6]), 0);
    historySlot = script->declareGadget(script.get(), eString("eHistory"), &eHistory::typeInfo);
    followerSlot =
        follower ? script->declareGadget(script.get(), eString("eFollowLeader"), &eFollowLeader::typeInfo)
                 : -1;
    return script;
}

void fillCells(Actor* actor, int cells, const std::uint8_t* values) {
    for (int c = 0; c < cells; ++c) {
        const FieldRecord& field = actor->script()->field(c);
        if (field.type->code == ST_STR)
            continue;
        actor->fieldWords()[field.offset] =
            field.type->code == ST_FLOAT ? floatWord(valueOf(values[c % 4])) : intWord(values[c % 4] & 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindNaviFuzzClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    if (size < HEADER)
        return 0;
    const std::uint8_t* h = data;
    eRef<eNaviWorld> read(new eNaviWorld);
    if (!readNaviFuzzWorld(data + HEADER, size - HEADER, *read))
        return 0;
    std::vector<eRef<eNaviMesh>> meshes;
    for (int m = 0; m < read->getNumMeshes(); ++m)
        meshes.emplace_back(read->mesh(m));
    if (meshes.empty() || !verticesInReach(meshes))
        return 0;
    theNaviWorld.setMeshes(meshes, 1);

    OneHeroLink link;
    OneHeroPlayers players;
    eRef<eScene> scene(new eScene());
    scene->step = 1.0f;
    // Places over the first mesh's corners (the tree's stored frame is not checked against them).
    const eNaviMesh& first = *meshes[0];
    ePoint3 low(0, 0, 0), high(0, 0, 0);
    for (int t = 0; t < first.numTris(); ++t)
        for (int k = 0; k < 3; ++k) {
            const ePoint4& v = first.vertex(first.tri(t).ia[k]);
            const bool start = t == 0 && k == 0;
            low = ePoint3(start ? v.x : std::min(low.x, v.x), start ? v.y : std::min(low.y, v.y),
                          start ? v.z : std::min(low.z, v.z));
            high = ePoint3(start ? v.x : std::max(high.x, v.x), start ? v.y : std::max(high.y, v.y),
                           start ? v.z : std::max(high.z, v.z));
        }
    if (!finite(high - low))
        return 0;
    auto inFrame = [&](std::uint8_t x, std::uint8_t y) {
        return ePoint3(low.x + (high.x - low.x) * float(x) / 255.0f,
                       low.y + (high.y - low.y) * float(y) / 255.0f, high.z);
    };
    // The hero has a motion history, which a follower's leader needs.
    int heroHistory = -1, unused = -1;
    eRef<Script> heroScript = cellScript("hero", 0, 0, false, heroHistory, unused);
    eRef<Actor> hero(new Walker);
    hero->setName(eString("$hero"));
    hero->setScript(heroScript.get());
    hero->resetFields(true);
    hero->setGadget(heroHistory, new eHistory);
    place(hero.get(), inFrame(h[0], h[1]));
    scene->attachChild(hero.get(), -1);
    link.hero = hero.get();
    players.hero = hero.get();
    setRuntimeLink(&link);
    setHeroItemServices(&players);
    theGroupManager.begin(nullptr, nullptr);
    theGroupManager.restart();
    eFlockEx::destinations().clear();

    std::vector<eRef<Walker>> walkers;
    std::vector<eFlockEx*> flocks;
    for (int w = 0; w < WALKERS; ++w) {
        const std::uint8_t* b = h + 2 + w * 15;
        eRef<Script> script(new Script(eString("walker")));
        const int cells = w == 0 ? 10 : b[0] % 11;
        for (int c = 0; c < cells; ++c)
            script->addField(eString("cell"), basicRuntimeType(CELL_CODES[(b[1] >> (c % 4)) % 6]), 0);
        const eTypeInfo* types[4] = {&eGroupCtrl::typeInfo, &eGroupInfo::typeInfo, &eNaviMeshHelper::typeInfo,
                                     &eFlockEx::typeInfo};
        int slots[4];
        for (int i = 0; i < 4; ++i)
            slots[i] = script->declareGadget(script.get(), eString(types[i]->name()), types[i]);
        eRef<Walker> walker(new Walker);
        walker->setName(eString("walker"));
        walker->setScript(script.get());
        walker->resetFields(true);
        for (int c = 0; c < cells; ++c) {
            const FieldRecord& field = script->field(c);
            if (field.type->code == ST_STR)
                continue;
            walker->fieldWords()[field.offset] =
                field.type->code == ST_FLOAT ? floatWord(valueOf(b[2 + c % 4])) : intWord(b[2 + c % 4] & 1);
        }
        auto* ctrl = new eGroupCtrl;
        auto* helper = new eNaviMeshHelper;
        auto* flock = new eFlockEx;
        walker->setGadget(slots[0], ctrl);
        walker->setGadget(slots[1], new eGroupInfo);
        walker->setGadget(slots[2], helper);
        walker->setGadget(slots[3], flock);
        place(walker.get(), inFrame(b[6], b[7]));
        walker->setEnabled(true);
        scene->attachChild(walker.get(), -1);
        const float bounds[6] = {-60, -60, -60, 60, 60, 60};
        new eALBox(walker.get(), bounds);
        ctrl->begin(walker.get(), nullptr);
        walker->gadget(slots[1])->begin(walker.get(), nullptr);
        helper->historySize = int(std::int8_t(b[8])) % 12;
        helper->begin(walker.get(), nullptr);
        helper->restart();
        const std::uint8_t modes = b[9];
        // Properties come from level files and stay finite; the cells are what may be anything.
        flock->forceSpeed = float(b[10] % 40) - 5.0f;
        flock->forcesInterpolation = (b[11] & 1) ? -1.0f : float(b[11]) / 255.0f;
        flock->useOldSeparation = modes & 0x01;
        flock->gotoCameraViewCone = modes & 0x02;
        flock->gotoInitialPos = modes & 0x04;
        flock->traceHeroSpeed = modes & 0x08;
        flock->useGravity = modes & 0x10;
        flock->freeFall = modes & 0x20;
        flock->jumpToHero = modes & 0x40;
        flock->treatHeroAsObstacle = modes & 0x80;
        flock->targetForce = (b[12] & 1) ? -1.0f : 1.0f;
        flock->separation = float(b[13] % 4);
        flock->subtractFromAnimLength = float(b[14] % 64);
        flock->begin(walker.get(), nullptr);
        flock->restart();
        flock->onStateEnter(nullptr);
        walkers.push_back(walker);
        flocks.push_back(flock);
    }
    // The follower: byte 47 gives its cell count and types, its name and its modes; its cell values and
    // its place come from bytes the walkers read too.
    const std::uint8_t fb = h[HEADER - 1];
    const int followerCells = fb % 11;
    int followerHistory = -1, followerSlot = -1;
    eRef<Script> followerScript =
        cellScript("follower", followerCells, fb, true, followerHistory, followerSlot);
    eRef<Walker> companion(new Walker);
    companion->setName(eString((fb & 0x20) ? "Tobbin" : "Gorund"));
    companion->setScript(followerScript.get());
    companion->resetFields(true);
    fillCells(companion.get(), followerCells, h + 3);
    companion->setGadget(followerHistory, new eHistory);
    auto* follower = new eFollowLeader;
    companion->setGadget(followerSlot, follower);
    place(companion.get(), inFrame(h[44], h[45]));
    companion->setEnabled(true);
    scene->attachChild(companion.get(), -1);
    const float followerBounds[6] = {-40, -40, -40, 40, 40, 40};
    new eALBox(companion.get(), followerBounds);
    const NodeRefLinker::Mode savedMode = NodeRefLinker::mode();
    NodeRefLinker::setMode(NodeRefLinker::MODE_SILENT);
    follower->skipTrackerCheck = true;
    follower->moveUsingTrace = fb & 0x40;
    follower->runAwayFromLeaderMode = fb & 0x80;
    follower->normalSpeed = float(h[46] % 40);
    follower->begin(companion.get(), nullptr);
    follower->restart();
    place(companion.get(), inFrame(h[44], h[45]));
    follower->locator.place(companion->getLocalSRP().position);
    if (h[46] & 0x80) {
        follower->gotoFlag = follower->attacking = true;
        follower->target = walkers[0].get();
    }
    for (const eRef<Walker>& walker : walkers) {
        companion->getALBox()->addCollider(walker->getALBox());
        walker->getALBox()->addCollider(companion->getALBox());
    }

    // The first walker's cells 7-9 are the others' owner box.
    for (int i = 1; i < WALKERS; ++i)
        walkers[std::size_t(i)]->setOwner(walkers[0].get(), 0);
    for (int i = 0; i < WALKERS; ++i)
        for (int j = 0; j < WALKERS; ++j)
            if (i != j)
                walkers[std::size_t(i)]->getALBox()->addCollider(walkers[std::size_t(j)]->getALBox());

    eAnimate animation;
    animation.setFrameStep(1.0f);
    for (int f = 0; f < FRAMES; ++f) {
        for (std::size_t w = 0; w < flocks.size(); ++w) {
            Actor* me = walkers[w].get();
            if (f == FRAMES / 2)
                flocks[w]->recalcSpeedToHeroFromAnim();
            me->setPrevWorldSRP(me->getWorldSRP());
            flocks[w]->update(&animation);
            me->updateWorldSRP();
            if (!finite(me->getWorldSRP().position) || !finite(flocks[w]->direction))
                std::abort();
        }
        companion->setPrevWorldSRP(companion->getWorldSRP());
        follower->update(&animation);
        companion->updateWorldSRP();
        if (!finite(companion->getWorldSRP().position))
            std::abort();
    }
    follower->end(companion.get(), nullptr);
    NodeRefLinker::setMode(savedMode);

    for (std::size_t w = 0; w < flocks.size(); ++w) {
        flocks[w]->end(walkers[w].get(), nullptr);
        walkers[w]->findGadget(&eGroupCtrl::typeInfo)->end(walkers[w].get(), nullptr);
    }
    theGroupManager.end(nullptr, nullptr);
    theNaviWorld.clear();
    setHeroItemServices(nullptr);
    setRuntimeLink(nullptr);
    return 0;
}
