/*
 * Turns the grass placeholders of a level into scattered plants during the build. The placeholders
 * are first gathered into a list, then handled one by one: the properties are read from the
 * script, a scatter object does all its work inside begin, and the placeholder is detached or
 * neutralised. Gathering comes first because detaching nodes during the walk would shift the child
 * indices it runs on.
 */
#include "particle/grass_generation.h"

#include "engine/build/level_build.h"
#include "engine/scene/core/group.h"
#include "io/resource_cache.h"
#include "lang/ref.h"
#include "particle/grass_scatter.h"
#include "platform/console_color.h"
#include "script/runtime/actor/actor.h"

#include <chrono>
#include <cstdio>
#include <strings.h>

namespace {

bool isPlaceholder(const Actor* actor) {
    return strcasecmp(actor->getDefName(true).c_str(), "scripts\\GrassScatter") == 0;
}

// The placeholder's script text on a temporary actor gives its properties.
void readPlaceholder(Actor* placeholder, eGrassScatter& scatter) {
    // The reader shares only the placeholder's script name, so registering it leaves the
    // placeholder itself untouched. It has to be registered before the fields are read and
    // unregistered before it is dropped.
    eRef<Actor> reader(new Actor());
    reader->setDefName(placeholder->defName());
    reader->registerObject();
    scatter.width = reader->getFloatField("_gizmoWidth", 100.0f);
    scatter.length = reader->getFloatField("_gizmoLength", 100.0f);
    scatter.height = reader->getFloatField("_gizmoHeight", 100.0f);
    // Script numbers arrive as floats and are cut, not rounded: 5.9 gives 5 grasses.
    scatter.numGrasses = int(reader->getFloatField("_numGrasses", 5.0f));
    scatter.numFlowers = int(reader->getFloatField("_numFlowers", 5.0f));
    scatter.grassChoice = int(reader->getFloatField("_grassIndex", 1.0f));
    scatter.useHeight = reader->getBoolField("_useZ", false) ? 1.0f : 0.0f;
    scatter.randomColorVariation = reader->getBoolField("_mixRandomizedColorVariation", false);
    scatter.useOnlyScatter = false;
    reader->unregisterObject();
}

} // namespace

void collectGrassPlaceholders(eNode* root, std::vector<Actor*>& found) {
    if (!root)
        return;
    // A match does not end the descent: placeholders nested below another one are found too, after
    // their parent.
    if (root->isKindOf(&Actor::typeInfo) && isPlaceholder(static_cast<Actor*>(root)))
        found.push_back(static_cast<Actor*>(root));
    if (root->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(root);
        for (int i = 0; i < group->childCount(); ++i)
            collectGrassPlaceholders(group->child(i), found);
    }
}

void generateGrass(eNode* root, eCompileCallback* callback, int offset, int scale) {
    setConsoleColorRed();
    std::printf("....................generateGrass....................\n");
    setConsoleColorDefault();
    const auto started = std::chrono::steady_clock::now();
    // The scatter models are loaded afresh.
    theFactory.clear();

    std::vector<Actor*> placeholders;
    collectGrassPlaceholders(root, placeholders);
    const int n = int(placeholders.size());
    for (int i = 0; i < n; ++i) {
        Actor* placeholder = placeholders[std::size_t(i)];
        // The placeholder may leave its parent below; it is held until its scatter is done.
        eRef<Actor> held(placeholder);
        if (callback) {
            char text[512];
            std::snprintf(text, sizeof text, "grass: %i/%i (%s)", i + 1, n, placeholder->getName().c_str());
            // With offset 1, scale 2 and 10 placeholders, the fourth one (i = 3) reports 13 of 20,
            // the second half of the whole range.
            callback->progress(i + offset * n, scale * n, text);
        }
        eRef<eGrassScatter> scatter(new eGrassScatter());
        readPlaceholder(placeholder, *scatter);
        scatter->begin(placeholder, nullptr);
        // Each scatter reloads the instance table for itself, so this prints the table of the last
        // placeholder alone.
        if (i == n - 1)
            scatter->dumpScatterInstances();
        auto* group = static_cast<eGroup*>(placeholder);
        if (group->childCount() == 0) {
            if (eGroup* parent = placeholder->getParent())
                parent->detachChild(placeholder);
        } else {
            scatter->warningf("GrassScatter '%s' nie może mieć podłączonych dzieci.",
                              placeholder->getName().c_str());
            // With the script name cleared, isPlaceholder no longer matches this actor, while its
            // children stay in the scene.
            placeholder->setDefName(eString());
        }
        scatter->end(placeholder, nullptr);
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\n");
    std::printf("    - generation took %.1f seconds.\n", seconds);
    setConsoleColorRed();
    std::printf("......................................................\n");
    setConsoleColorDefault();
    std::fflush(stdout);
}

void installGrassGeneration() {
    setGenerateGrassHook(generateGrass);
}
