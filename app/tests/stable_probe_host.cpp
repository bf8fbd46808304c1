// The program with a fixed clock around its own application, for the stable test level: every frame
// steps 1/30 s whatever the clock says, so the herd stands where it stood when the pictures were
// reviewed; at the end of the level's frames 100 (the foals on their way to the gate) and 600 (the
// herd behind it) it asks for a screenshot, which the next frame draws. Every frame it prints where
// each foal and each butterfly stands:
//   foal: frame 12 foal03 (200.0, 4700.0, 0.0)
//   butterfly: frame 12 7 (-512.3, 4390.1, 161.0)
// Until the last picture each frame takes 1/30 s of real time too, so the loading screen is gone.
#include "app/tests/probe_host.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"

#include <cstdio>
#include <string>

namespace {

class StableProbe : public probe::ScreenshotsAtFrames {
public:
    explicit StableProbe(eApplication* application)
        : ScreenshotsAtFrames(application, {100, 600}, true, true) {}

protected:
    void onFrame(int frame) override {
        eScene* scene = _application->scene.get();
        if (!scene)
            return;
        for (int i = 1; i <= 6; ++i) {
            const std::string name = "foal0" + std::to_string(i);
            if (auto* foal = static_cast<eTransform*>(
                    findNodeByNameAndType(scene, eString(name.c_str()), &eTransform::typeInfo)))
                print("foal", frame, name.c_str(), foal->getWorldSRP().position);
        }
        auto* swarm =
            static_cast<eGroup*>(findNodeByNameAndType(scene, eString("butterflies"), &eTransform::typeInfo));
        if (!swarm)
            return;
        for (int i = 0; i < swarm->childCount(); ++i)
            if (swarm->child(i)->isKindOf(&eTransform::typeInfo))
                print("butterfly", frame, std::to_string(i).c_str(),
                      static_cast<eTransform*>(swarm->child(i))->getWorldSRP().position);
    }

    static void print(const char* kind, int frame, const char* name, const ePoint3& p) {
        std::printf("%s: frame %d %s (%.1f, %.1f, %.1f)\n", kind, frame, name, double(p.x), double(p.y),
                    double(p.z));
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static StableProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
