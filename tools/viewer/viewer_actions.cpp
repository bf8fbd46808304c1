/*
 * Turns an action's text into a call on the scene and prints the answer on stdout. The option
 * parser asks isViewerAction first, and the application later passes the accepted text to
 * runViewerAction, which matches it again. Both go through ACTIONS and isDump, so one new table
 * row makes a name both accepted and runnable.
 */
#include "tools/viewer/viewer_actions.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/combine_actions.h"
#include "engine/scene/nodes/geometry_statistics.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <iostream>

namespace {

constexpr const char* DUMP_ACTION = "dumpContentToLog=";

struct Action {
    const char* name;
    int (*run)(eScene* scene);
};

const Action ACTIONS[] = {
    {"computeNumTrisInSubScene", [](eScene* scene) { return computeNumTrisInSubScene(scene); }},
    {"computeGeometrySize", [](eScene* scene) { return computeGeometrySize(scene, true); }},
    {"totalTexturesSize", [](eScene* scene) { return totalTexturesSize(scene, true); }},
    {"totalTexturesInfo", [](eScene* scene) { return totalTexturesInfo(scene, true); }},
    {"countMaterialsWithTexTransform",
     [](eScene* scene) {
         // The table needs an int, so the printed answer is 0 whatever this call finds.
         countMaterialsWithTexTransform(scene);
         return 0;
     }},
    {"runImageCombiner", [](eScene* scene) { return runImageCombiner(scene, true); }},
    {"runTextureCombiner", [](eScene* scene) { return runTextureCombiner(scene, true); }},
    {"runMaterialStateCombiner", [](eScene* scene) { return runMaterialStateCombiner(scene, true); }},
    {"runMaterialCombiner", [](eScene* scene) { return runMaterialCombiner(scene, true); }},
};

bool isDump(const std::string& action) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The size test then refuses a bare "dumpContentToLog=".
    return action.rfind(DUMP_ACTION, 0) == 0 && action.size() > std::string(DUMP_ACTION).size();
}

} // namespace

bool isViewerAction(const std::string& action) {
    for (const Action& known : ACTIONS)
        if (action == known.name)
            return true;
    return isDump(action);
}

// Without a scene nothing is run or printed, and a text that matches no action also ends silently.
void runViewerAction(const std::string& action, eScene* scene, const char* level) {
    if (!scene)
        return;
    if (isDump(action)) {
        const std::string name = action.substr(std::string(DUMP_ACTION).size());
        eNode* found = findNodeByNameAndType(scene, eString(name.c_str()), &eTriMesh::typeInfo);
        // The cast below depends on the search being limited to eTriMesh and on eErrorf not
        // returning when nothing was found.
        if (!found)
            eErrorf("%s: no mesh named '%s'.", level, name.c_str());
        static_cast<eTriMesh*>(found)->dumpContentToLog();
        std::clog << std::flush;
        std::printf("viewer: dumpContentToLog: '%s' dumped to the log\n", name.c_str());
        std::fflush(stdout);
        return;
    }
    for (const Action& known : ACTIONS) {
        if (action != known.name)
            continue;
        const int answer = known.run(scene);
        // std::clog is buffered, so it is flushed before the answer is printed to keep the report
        // ahead of it when both streams share a destination.
        std::clog << std::flush;
        std::printf("viewer: %s: %i\n", known.name, answer);
        std::fflush(stdout);
        return;
    }
}
