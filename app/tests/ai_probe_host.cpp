// The program around its own application for the AI sample levels' property runs: at the end of
// every frame it checks that no group's attack count is below 0, that every member of the fish swarm
// is inside the swarm's box, that every enemy stands on the navigation mesh it stood on when it was
// first seen and inside its owner's box, and that every follower on the meshes keeps within its
// pursuit distance of its leader unless it is detouring (steering round an obstacle, on a way with a
// link, even one it may not take yet, going to a point, attacking or swimming), its leader stands
// off the meshes, where no follower can keep up, or it is closing in (nearer than a frame before, as
// after it crossed a link behind its leader). It prints each breach as it is found,
//   ai: frame 120 enemy03 left its mesh at (1210.0, -300.0, 0.0)
// and every 100 frames what it has checked so far:
//   ai: 800 frames, 6 enemies, 20 boids checked
//   ai: 800 frames, followers checked: 1 (only where there are followers)
#include "app/tests/probe_host.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "gadgets/ai/boids.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/script_cells.h"
#include "script/runtime/actor/actor.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

class AIProbe : public probe::ScreenshotsAtFrames {
public:
    explicit AIProbe(eApplication* application) : ScreenshotsAtFrames(application, {}, true) {}

protected:
    void onFrame(int frame) override {
        eGroupManager& manager = theGroupManager;
        for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g)
            if (manager.attackCount(g) < 0)
                std::printf("ai: frame %d group %d attack count %d\n", frame, g, manager.attackCount(g));
        checkBoids(frame);
        checkEnemies(frame);
        checkFollowers(frame);
        if (frame % 100 == 0) {
            std::printf("ai: %d frames, %d enemies, %d boids checked\n", frame, int(_meshes.size()), _boids);
            if (_followers > 0)
                std::printf("ai: %d frames, followers checked: %d\n", frame, _followers);
        }
    }

private:
    void checkBoids(int frame) {
        eScene* scene = _application->scene.get();
        auto* owner =
            scene ? static_cast<Actor*>(findNodeByNameAndType(scene, eString("fish01"), &Actor::typeInfo))
                  : nullptr;
        auto* swarm = owner ? static_cast<eBoids*>(owner->findGadget(&eBoids::typeInfo)) : nullptr;
        if (!swarm)
            return;
        _boids = int(swarm->members.size());
        for (std::size_t i = 0; i < swarm->members.size(); ++i) {
            const eBoids::Member& m = swarm->members[i];
            if (!m.node)
                continue;
            const ePoint3 p = m.node->getLocalSRP().position;
            const ePoint3& lo = swarm->boxMin;
            const ePoint3& hi = swarm->boxMax;
            if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z)
                std::printf("ai: frame %d boid %d outside its box at (%.1f, %.1f, %.1f)\n", frame, int(i),
                            double(p.x), double(p.y), double(p.z));
        }
    }

    void checkEnemies(int frame) {
        eGroupManager& manager = theGroupManager;
        eGroupNavigation navigation;
        for (int i = 0; i < manager.recordCount(); ++i) {
            Actor* enemy = manager.recordAt(i).actor;
            if (!enemy)
                continue;
            const ePoint3 p = enemy->getWorldSRP().position;
            eNaviMesh* mesh = navigation.locate(p).mesh;
            auto [at, first] = _meshes.emplace(enemy, mesh);
            if (first && !mesh)
                std::printf("ai: frame %d %s starts off the meshes\n", frame, enemy->getName().c_str());
            else if (!first && mesh != at->second)
                std::printf("ai: frame %d %s left its mesh at (%.1f, %.1f, %.1f)\n", frame,
                            enemy->getName().c_str(), double(p.x), double(p.y), double(p.z));
            if (!insideOwnerBox(enemy))
                std::printf("ai: frame %d %s left its owner's box at (%.1f, %.1f, %.1f)\n", frame,
                            enemy->getName().c_str(), double(p.x), double(p.y), double(p.z));
        }
    }

    // The box of the owner's fields 7-9 (full extents in the owner's frame); no box holds anything.
    static bool insideOwnerBox(Actor* actor) {
        Actor* boxOwner = actor->getOwner();
        if (!boxOwner)
            return true;
        const float ex = scriptCellFloat(boxOwner, CELL_BOX_X), ey = scriptCellFloat(boxOwner, CELL_BOX_Y);
        const float ez = scriptCellFloat(boxOwner, CELL_BOX_Z);
        if (ex <= 0.0f || ey <= 0.0f)
            return true;
        const eSRP& srp = boxOwner->getLocalSRP();
        const ePoint3 local = srp.rotation.inverse().rotate(actor->getLocalSRP().position - srp.position);
        // The walk clamps x and y only; a little slack for the step that brings it back.
        const float slack = 1.0f;
        return std::fabs(local.x) <= ex * 0.5f + slack && std::fabs(local.y) <= ey * 0.5f + slack &&
               (ez <= 0.0f || std::fabs(local.z) <= ez * 0.5f + slack);
    }

    void checkFollowers(int frame) {
        _followers = 0;
        for (eFollowLeader* follower : eFollowLeader::all()) {
            Actor* me = follower->owner();
            Actor* leader = follower->leader();
            if (!me || !leader || leader == me || follower->moveUsingTrace)
                continue;
            ++_followers;
            const bool detouring = follower->avoiding || follower->wayLink || follower->way.linkKind != 0 ||
                                   follower->linkWait || follower->gotoFlag || follower->attacking ||
                                   follower->swimming || follower->circling;
            bool leaderOnMesh = false;
            theNaviWorld.isOnNaviMesh(leaderOnMesh, leader->getWorldSRP().position, false);
            const ePoint3 d = me->getWorldSRP().position - leader->getWorldSRP().position;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y);
            auto [before, first] = _distances.emplace(follower, distance);
            const bool closingIn = !first && distance < before->second;
            before->second = distance;
            if (!detouring && leaderOnMesh && !closingIn && distance > follower->pursuitDist)
                std::printf("ai: frame %d %s is %.1f from its leader (pursuit %.1f)\n", frame,
                            me->getName().c_str(), double(distance), double(follower->pursuitDist));
        }
    }

    std::map<Actor*, eNaviMesh*> _meshes;
    std::map<eFollowLeader*, float> _distances;
    int _boids = 0;
    int _followers = 0;
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static AIProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
