/*
 * Gives the instances of a freshly loaded level their cell masks and then reports problems stored
 * with the scene. A traversal first gathers the instances into a list that holds references; each
 * one's bounding sphere is then tested against the scene's cells and the resulting bits are added
 * to its layer bits. The warnings come last and depend only on the scene, not on whether an
 * instance was found.
 */
#include "engine/build/instance_vis_masks.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/proxy.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"

#include <chrono>
#include <cstdio>
#include <iostream>

namespace {

class CollectProxiesFromGroups : public eTraverseAction {
public:
    explicit CollectProxiesFromGroups(eArray<eRef<eTransform>>& list) : _list(list) {}

    int visit(eNode* node) override {
        bool actor = node->isKindOf(&Actor::typeInfo);
        bool proxy = node->isKindOf(&eProxy::typeInfo);
        if (actor || proxy) {
            eTransform* instance = static_cast<eTransform*>(node);
            if (!instance->getSRPCtrl()) {
                if (instance->getName() != eString("$hero"))
                    _list.pushRef(instance);
                // "$hero" ends here too: it is not listed, and its subtree is still not entered.
                return TRAVERSE_SKIP_CHILDREN;
            }
        }
        // The scene is a transform too: without "global_env" nothing is collected.
        return node->isKindOf(&eTransform::typeInfo) ? TRAVERSE_SKIP_CHILDREN : TRAVERSE_CONTINUE;
    }

private:
    eArray<eRef<eTransform>>& _list;
};

// Polish texts for level authors. Both say that visibility will not work properly and that the
// level must not be submitted to version control; the first concerns non-convex cells, shown in
// pink, the second faulty source portals, outlined in orange.
const char NON_CONVEX_WARNING[] =
    "Wczytany level zawiera celkę/celki, która/które nie są wypukłe.\nSystem widoczności nie będzie działał "
    "poprawnie.\nBędziesz jednak mógł zobaczyć gdzie są te celki.\nZaznaczono jest kolorem RÓŻOWYM "
    "kolorem.\n\nNIE WOLNO Ci oddać tego levelu w tym stanie do Systemu Kontroli Wersji.\n";
const char BAD_PORTALS_WARNING[] =
    "Wczytany level zawiera nieprzekonwerotwane portale, które zawierały błędy.\nSystem widoczności nie "
    "będzie działał poprawnie.\nBędziesz jednak mógł zobaczyć gdzie są te źródłoweportale.\nZaznaczone je "
    "POMARAŃCZOWYM obwolutą.\n\nNIE WOLNO Ci oddać tego levelu w tym stanie do Systemu Kontroli Wersji.\n";

void printRed(const char* text) {
    std::cout << colorRed << text << colorDefault;
    std::cout.flush();
}

} // namespace

void collectProxiesFromGroups(eArray<eRef<eTransform>>& list, eNode* root) {
    if (!root)
        return;
    CollectProxiesFromGroups collect(list);
    root->traverse(collect);
}

void buildVis3_computeVisMasksForInstances() {
    eScene* scene = eScene::current();
    // Leaving here also skips the timing line and both warnings.
    if (!scene || scene->visCells.isEmpty() || scene->hasFlags(NO_INSTANCE_VIS_MASKS))
        return;
    auto start = std::chrono::steady_clock::now();
    eNode* root = scene->findChild(eString("global_env"));
    if (!root)
        root = scene;
    eArray<eRef<eTransform>> list;
    collectProxiesFromGroups(list, root);
    for (int i = 0; i < list.count(); ++i) {
        eTransform* node = list[i];
        const eSphere& bound = node->getBound();
        // A negative radius marks an empty bound, which can touch no cell.
        if (bound.radius < 0.0f)
            continue;
        std::uint32_t mask = cellMaskOfSphere(scene->visCells, bound.centre, bound.radius);
        // An instance outside the cells keeps the layer bits it had.
        if (mask == 0)
            continue;
        if (node->isKindOf(&Actor::typeInfo)) {
            eGroup* actor = static_cast<eGroup*>(node);
            // An actor's bits go to its direct children, not to the actor node itself.
            for (int c = 0; c < actor->childCount(); ++c)
                actor->child(c)->addLayerBits(std::int32_t(mask));
        } else {
            node->addLayerBits(std::int32_t(mask));
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[80];
    std::snprintf(line, sizeof line, "buildVis3_computeVisMasksForInstances: %.1fs\n", seconds);
    std::cout << colorGreen << line << colorDefault;
    std::cout.flush();
    // A radius of zero or more means a non-convex cell was recorded.
    if (scene->nonConvexSphere.radius >= 0.0f)
        printRed(NON_CONVEX_WARNING);
    if (!scene->badPortalOutlines.isEmpty())
        printRed(BAD_PORTALS_WARNING);
}
