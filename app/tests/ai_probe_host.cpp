// The program around its own application for the AI sample level's property run: at the end of every
// frame it checks that no group's attack count is below 0, that every member of the fish swarm is
// inside the swarm's box, and that every enemy stands on the navigation mesh it stood on when it was
// first seen. It prints each breach as it is found,
//   ai: frame 120 enemy03 left its mesh at (1210.0, -300.0, 0.0)
// and every 100 frames what it has checked so far:
//   ai: 800 frames, 6 enemies, 20 boids checked
#include "app/tests/probe_host.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "gadgets/ai/boids.h"
#include "gadgets/ai/group_manager.h"
#include "script/runtime/actor/actor.h"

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
        if (frame % 100 == 0)
            std::printf("ai: %d frames, %d enemies, %d boids checked\n", frame, int(_meshes.size()), _boids);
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
        }
    }

    std::map<Actor*, eNaviMesh*> _meshes;
    int _boids = 0;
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
