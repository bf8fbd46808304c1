// What the AI gadget tests share: a scene with a hero, enemies that keep the messages they hear and
// carry the group gadgets in a chosen order, a navigation stand-in whose meshes the tests place
// points on, and a position chooser that answers a fixed place.
#pragma once

#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/tests/players_fake.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Runtime link whose hero and one persistent value are set by the test.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    // Index 10 alone answers with trackerSelect; any other index reads as 0.
    float getPersistentFloat(int index) override { return index == 10 ? trackerSelect : 0.0f; }
    Actor* hero = nullptr;
    float trackerSelect = 0.0f;
};

// The player table (every hero listed, in order) with the answers the AI gadgets ask of it.
class PlayerServices : public Players {
public:
    // An actor is never its own partner, even with partners switched on.
    bool arePartners(Actor* a, Actor* b) override { return partners && a != b; }
    Gadget* hurtGadget(Actor* actor) override { return actor == killerOwner ? killer : nullptr; }
    Actor* hurtGadgetLastAttacker(Gadget*) override { return lastAttacker; }
    bool isSteeringEnabled(Gadget*) override { return steering; }
    // Heroes other than invisibleHero answer -1, which keeps them distinct from an invisibility of
    // 0.
    int heroInvisibility(Actor* hero) override { return hero == invisibleHero ? invisibility : -1; }
    bool partners = false;
    Actor* killerOwner = nullptr;
    Gadget* killer = nullptr;
    Actor* lastAttacker = nullptr;
    bool steering = false;
    Actor* invisibleHero = nullptr;
    int invisibility = 0;
};

// Every point is on the mesh the test says its x coordinate belongs to: x below split is mesh a's.
class SplitNavigation : public eGroupNavigation {
public:
    Location locate(const ePoint3& p) override {
        // With offMesh set no point has a mesh, whatever its x.
        if (offMesh)
            return {};
        return {p.x < split ? a.get() : b.get(), 0};
    }
    // Pulls a point over to the side of the mesh asked for. With split at 100, mesh a turns x =
    // 150 into 99, while mesh b turns x = 50 into 100, because split itself belongs to b.
    bool project(eNaviMesh* mesh, const ePoint3& p, ePoint3& out) override {
        if (!mesh)
            return false;
        out = p;
        if (mesh == a.get() && p.x >= split)
            out.x = split - 1.0f;
        if (mesh == b.get() && p.x < split)
            out.x = split;
        return true;
    }
    bool isOnMesh(eNaviMesh* mesh, const ePoint3& p) override { return locate(p).mesh == mesh; }
    // No meshes are listed here, though locate() does hand out a and b.
    int meshCount() override { return 0; }
    eNaviMesh* mesh(int) override { return nullptr; }

    eRef<eNaviMesh> a{new eNaviMesh()};
    eRef<eNaviMesh> b{new eNaviMesh()};
    // Far enough out that places near the origin all belong to mesh a until a test lowers it.
    float split = 100000.0f;
    bool offMesh = false;
};

// Keeps what it hears as "<name>.<message>"; a test may answer a message.
class EnemyActor : public Actor {
public:
    // The message is recorded before its answer runs, so an answer that counts messages sees this
    // one too.
    int handleMsg(eMsg* msg) override {
        heard.push_back(msg->name().c_str());
        if (auto it = answers.find(msg->name().c_str()); it != answers.end())
            it->second(*this);
        return 1;
    }
    int count(const std::string& message) const {
        int n = 0;
        for (const std::string& m : heard)
            n += m == message;
        return n;
    }
    // These lookups give null for a gadget left out of the order passed to addEnemy(), so callers
    // check first.
    eGroupCtrl* ctrl() const { return static_cast<eGroupCtrl*>(findGadget(&eGroupCtrl::typeInfo)); }
    eGroupInfo* info() const { return static_cast<eGroupInfo*>(findGadget(&eGroupInfo::typeInfo)); }
    eNaviMeshHelper* helper() const {
        return static_cast<eNaviMeshHelper*>(findGadget(&eNaviMeshHelper::typeInfo));
    }

    std::vector<std::string> heard;
    std::map<std::string, std::function<void(EnemyActor&)>> answers;
};

class GroupFixture : public ::testing::Test {
protected:
    enum Kind { CTRL, INFO, HELPER };

    void SetUp() override {
        scene = new eScene();
        hero = addPlain("hero", ePoint3(0, 0, 0));
        link.hero = hero.get();
        services.heroes = {hero.get()};
        setRuntimeLink(&link);
        setHeroItemServices(&services);
        theGroupManager.setNavigation(&navigation);
        theGroupManager.setPositionChooser([this](Actor* enemy, ePoint3& out, unsigned options) {
            // Options are recorded even when the chooser then refuses, so a test can see what was
            // asked for either way.
            chooserOptions.push_back(options);
            if (!placeFound)
                return false;
            out = enemy->getWorldSRP().position + ePoint3(10, 0, 0);
            return true;
        });
        theGroupManager.begin(nullptr, nullptr);
        theGroupManager.restart();
        // The companions want a navigation world with meshes.
        theNaviWorld.setMeshes({navigation.a, navigation.b}, 1);
        // Groups 0 and 1 allow two attackers each and the rest none.
        for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g)
            theGroupManager.setMaxAttackers(g, g < 2 ? 2 : 0);
    }
    // Controllers end while the manager is still running. The hooks are then cleared because they
    // point into this fixture, which is destroyed after the test while the globals live on.
    void TearDown() override {
        for (auto& enemy : enemies)
            if (enemy->ctrl())
                enemy->ctrl()->end(enemy.get(), nullptr);
        theGroupManager.end(nullptr, nullptr);
        theNaviWorld.clear();
        theGroupManager.setNavigation(nullptr);
        theGroupManager.setPositionChooser(nullptr);
        setHeroItemServices(nullptr);
        setRuntimeLink(nullptr);
    }

    eRef<Actor> addPlain(const char* name, const ePoint3& at) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        place(actor.get(), at);
        actor->setEnabled(true);
        scene->attachChild(actor.get(), -1);
        return actor;
    }
    static void place(Actor* actor, const ePoint3& at) {
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        // Positions are read from the world placement, so it is brought up to date at once.
        actor->updateWorldSRP();
    }
    // An enemy whose script declares the gadgets in the given order, begun (so registered).
    EnemyActor* addEnemy(const ePoint3& at, std::vector<Kind> order = {CTRL, INFO, HELPER},
                         float attackRng = 5000.0f) {
        eRef<Script> script(new Script(eString("enemy")));
        // slots[i] is the script slot of order[i]; the gadget objects created below must go in by
        // the same pairing.
        std::vector<int> slots;
        for (Kind k : order) {
            const eTypeInfo* type = k == CTRL   ? &eGroupCtrl::typeInfo
                                    : k == INFO ? &eGroupInfo::typeInfo
                                                : &eNaviMeshHelper::typeInfo;
            slots.push_back(script->declareGadget(script.get(), eString(type->name()), type));
        }
        auto* enemy = new EnemyActor;
        enemy->setName(eString(("enemy" + std::to_string(enemies.size())).c_str()));
        enemy->setScript(script.get());
        eGroupCtrl* ctrl = nullptr;
        for (std::size_t i = 0; i < order.size(); ++i) {
            Gadget* g = order[i] == CTRL   ? static_cast<Gadget*>(ctrl = new eGroupCtrl)
                        : order[i] == INFO ? static_cast<Gadget*>(new eGroupInfo)
                                           : static_cast<Gadget*>(new eNaviMeshHelper);
            enemy->setGadget(slots[i], g);
        }
        if (eGroupInfo* info = enemy->info()) {
            // Set before the gadgets begin, so they start with the test's range.
            info->attackRng = attackRng;
            info->maxToAttack = 10;
        }
        place(enemy, at);
        enemy->setEnabled(true);
        scene->attachChild(enemy, -1);
        // The counted reference keeps the enemy alive for the test even if it leaves the scene.
        enemies.emplace_back(enemy);
        // The controller begins first whatever the order says, so order decides only the slots and
        // the sequence of the other gadgets.
        if (ctrl)
            ctrl->begin(enemy, nullptr);
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] != CTRL)
                enemy->gadget(slots[i])->begin(enemy, nullptr);
        if (eNaviMeshHelper* helper = enemy->helper())
            helper->locator.mesh = navigation.a.get();
        return enemy;
    }
    // Time moves first, so both halves of the manager's frame see the new time.
    void step(float frames = 1.0f) {
        scene->time += frames;
        theGroupManager.prepareStep();
        theGroupManager.postUpdate();
    }
    // Lets a test count only the messages sent after this point.
    void clearHeard() {
        for (auto& e : enemies)
            e->heard.clear();
    }

    HeroLink link;
    PlayerServices services;
    SplitNavigation navigation;
    eRef<eScene> scene;
    eRef<Actor> hero;
    std::vector<eRef<EnemyActor>> enemies;
    // Set to false to make the chooser find no place.
    bool placeFound = true;
    std::vector<unsigned> chooserOptions;
};
