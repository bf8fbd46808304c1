// The program with a fixed clock around its own application, for the weather test level: every
// frame steps 1/30 s whatever the clock says, and at the end of each frame listed in
// QUILL_PROBE_FRAMES (separated by commas; 30 and 90 by default) it asks for a screenshot, which
// the next frame draws. At the first frame it prints what the level's effects loaded, one line each,
// in the scene's order:
//   effects: set puffs max 60 rate 2.00
//   effects: flakes eSnow 500
//   effects: rain pools 61 11
// and at frames 30, 60 and 90 how many of the rain's splashes are alive and its strength:
//   rain: frame 60 drops 14 splashes 11 alpha 1.00
// and how many effect copies made by a pool (the transient emitters) hang in the scene and how many
// of them play (running, with live particles):
//   pool: frame 60 copies 3 playing 3
#include "app/tests/probe_host.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "particle/particle_emiter.h"
#include "particle/particle_set.h"
#include "particle/rain.h"
#include "particle/snow.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<int> probedFrames() {
    const char* listed = std::getenv("QUILL_PROBE_FRAMES");
    if (!listed || !*listed)
        return {30, 90};
    std::vector<int> frames;
    std::istringstream in(listed);
    for (std::string frame; std::getline(in, frame, ',');)
        frames.push_back(std::atoi(frame.c_str()));
    return frames;
}

template <typename Visit>
void visitNodes(eNode* node, const Visit& visit) {
    visit(node);
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            visitNodes(group->child(i), visit);
    }
}

class WeatherProbe : public probe::ScreenshotsAtFrames {
public:
    explicit WeatherProbe(eApplication* application)
        : ScreenshotsAtFrames(application, probedFrames(), true, true) {}

protected:
    void onFrame(int frame) override {
        eScene* scene = _application->scene.get();
        if (!scene)
            return;
        if (frame == 1)
            visitNodes(scene, [](eNode* node) { printLoaded(node); });
        if (frame % 30 == 0 && frame <= 90)
            printPools(frame, scene);
        if (frame % 30 == 0 && frame <= 90)
            visitNodes(scene, [frame](eNode* node) {
                if (node->isKindOf(&eRain::typeInfo)) {
                    auto* rain = static_cast<eRain*>(node);
                    std::printf("rain: frame %d drops %d splashes %d alpha %.2f\n", frame,
                                rain->activeDrops.count(), rain->activeParticleSplashes.count(),
                                double(rain->alpha));
                }
            });
    }

    static void printPools(int frame, eScene* scene) {
        int copies = 0;
        int playing = 0;
        visitNodes(scene, [&](eNode* node) {
            if (!node->isKindOf(&eParticleEmiter::typeInfo) || !node->hasFlags(eNode::TRANSIENT))
                return;
            ++copies;
            int live = 0;
            visitNodes(node, [&live](eNode* part) {
                if (part->isKindOf(&eParticleSet::typeInfo))
                    live += static_cast<eParticleSet*>(part)->getParticleCount();
            });
            if (node->isEnabled() && !static_cast<eParticleEmiter*>(node)->isStopped() && live > 0)
                ++playing;
        });
        std::printf("pool: frame %d copies %d playing %d\n", frame, copies, playing);
    }

    static void printLoaded(eNode* node) {
        if (node->isKindOf(&eParticleSet::typeInfo)) {
            auto* set = static_cast<eParticleSet*>(node);
            std::printf("effects: set %s max %d rate %.2f\n", set->getName().c_str(), int(set->maxParticles),
                        double(set->rate));
        } else if (node->isKindOf(&eRain::typeInfo)) {
            auto* rain = static_cast<eRain*>(node);
            std::printf("effects: flakes %s %d\n", rain->getTypeInfo()->name(), rain->numFlakes);
            std::printf("effects: rain pools %d %d\n", rain->dropSplashes.count(),
                        rain->particleSplashes.count());
        } else if (node->isKindOf(&eSnow::typeInfo)) {
            auto* flakes = static_cast<eSnow*>(node);
            std::printf("effects: flakes %s %d\n", flakes->getTypeInfo()->name(), flakes->numFlakes);
        }
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static WeatherProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
