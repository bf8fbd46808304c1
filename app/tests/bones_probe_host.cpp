// The program with a fixed clock around its own application, for the bones sample level: every
// frame steps 1/30 s whatever the clock says, so the heads, the eyes and the cart stand where they
// stood when the pictures were reviewed; at the end of the level's frames 60 (the head turned to the
// front post, the cup in the carrier's hand, the turret turned under its sight) and 240 (turned to
// the side post, the face's eyes shut, the rider on the cart, the cup put down) it asks
// for a screenshot, which the next frame draws. Until the last picture each frame takes 1/30 s of
// real time too, so the loading screen is gone.
#include "app/tests/probe_host.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"

#include <cmath>
#include <cstdio>

namespace {

class BonesProbe : public probe::ScreenshotsAtFrames {
public:
    explicit BonesProbe(eApplication* application)
        : ScreenshotsAtFrames(application, {60, 240}, true, true) {}

protected:
    // Every 30 frames: where the view stands and looks, the heading of each turned head's nose
    // (degrees from -y, towards +x), how far the face's lids stand above its eyes (18 open, 0 shut) and
    // how far the rider stands from the cart's seat and the copied ball from the swinging arm's tip,
    // the heading of the turret's gun, and how far the cup stands from the carrier's hand and feet.
    void onFrame(int frame) override {
        if (frame % 30 != 0 || !_application->scene)
            return;
        if (const eObserver* view = _application->observer.get())
            std::printf("view: frame %d eye (%.0f, %.0f, %.0f) forward (%.2f, %.2f, %.2f)\n", frame,
                        double(view->getPosition().x), double(view->getPosition().y),
                        double(view->getPosition().z), double(view->getForward().x),
                        double(view->getForward().y), double(view->getForward().z));
        for (const char* name : {"head", "tall_head"}) {
            eNode* node = findNode(_application->scene.get(), eString(name));
            if (!node || !node->isKindOf(&eTransform::typeInfo))
                continue;
            const eSRP& world = static_cast<eTransform*>(node)->getWorldSRP();
            // The heads rest turned half round about x: the nose points along their own +y.
            const ePoint3 nose = world.rotation.rotate(ePoint3(0, 1, 0));
            std::printf("%s: frame %d nose heading %.1f at (%.0f, %.0f)\n", name, frame,
                        double(std::atan2(nose.x, -nose.y) * 57.29578f), double(world.position.x),
                        double(world.position.y));
        }
        const eTransform* eyes = transformNamed("eyes");
        const eTransform* lids = transformNamed("lids");
        if (eyes && lids)
            std::printf("lids: frame %d above the eyes %.1f\n", frame,
                        double(lids->getWorldSRP().position.z - eyes->getWorldSRP().position.z));
        const eTransform* rider = transformNamed("rider01");
        const eTransform* seat = transformNamed("cart_seat");
        if (rider && seat)
            std::printf("passenger: frame %d from the seat %.1f\n", frame,
                        double((rider->getWorldSRP().position - seat->getWorldSRP().position).length()));
        // The gun's barrel points along its own -y.
        if (const eTransform* gun = transformNamed("turret_gun")) {
            const ePoint3 barrel = gun->getWorldSRP().rotation.rotate(ePoint3(0, -1, 0));
            std::printf("turret: frame %d gun heading %.1f\n", frame,
                        double(std::atan2(barrel.x, -barrel.y) * 57.29578f));
        }
        const eTransform* cup = transformNamed("cup");
        const eTransform* hand = transformNamed("carrier_hand");
        const eTransform* carrier = transformNamed("carrier01");
        if (cup && hand && carrier) {
            std::printf("cup: frame %d from the hand %.1f\n", frame,
                        double((cup->getWorldSRP().position - hand->getWorldSRP().position).length()));
            std::printf("cup: frame %d from the carrier's feet %.1f\n", frame,
                        double((cup->getWorldSRP().position - carrier->getWorldSRP().position).length()));
        }
        const eTransform* ball = transformNamed("copy_ball");
        const eTransform* tip = transformNamed("arm_tip");
        if (ball && tip)
            std::printf("copy: frame %d from the tip %.1f\n", frame,
                        double((ball->getWorldSRP().position - tip->getWorldSRP().position).length()));
    }

    const eTransform* transformNamed(const char* name) {
        eNode* node = findNode(_application->scene.get(), eString(name));
        return node && node->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(node) : nullptr;
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static BonesProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
