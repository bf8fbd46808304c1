/*
 * Loads the degradation list from its text file, optionally printing it, and supplies the proxy
 * pass with an adapter for output names and actors. The two halves are independent: installing the
 * hooks loads no list.
 */
#include "data/geoproxy_degradation.h"

#include "data/global_settings.h"
#include "data/text_file_reader.h"

#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/proxy.h"
#include "script/runtime/actor/actor_loading.h"

#include <cstdio>

namespace {

constexpr const char* DEGRADATION_FILE = "objects/geoproxy_degradation.TXT";
constexpr const char* DASH_LINE =
    "// ----------------------------------------------------------------------------\n";

} // namespace

void loadGeoproxyDegradationList() {
    // Cleared before reading, so that the report below depends on the lines of this load and not
    // on an earlier one.
    setDegradationVerbose(false);
    TextFileReader reader(DEGRADATION_FILE, false);
    char line[1024];
    while (reader.readLine(line, sizeof line))
        if (!addDegradationLine(line))
            reader.error("parse error. 'dist target_name_wildcard' expected.");
    if (!degradationVerbose())
        return;
    std::printf("%s// degradatioon list:\n", DASH_LINE);
    for (const eDegradationEntry& entry : geoproxyDegradationList())
        std::printf("%6.0f - '%s'\n", entry.distance, entry.pattern.c_str());
    std::printf("%s", DASH_LINE);
}

namespace {

// What the proxy pass takes from this layer.
class DataProxyLoadLink final : public eProxyLoadLink {
public:
    eString buildOutputName(const eString& folder) override {
        return theGlobalSettings.getBuildOutputName(folder);
    }
    eRef<eRefCounter> createActor(const char* target) override {
        // The global createActor fills this reference. Its call needs the leading :: because the
        // member of the same name would hide it.
        eRef<eNode> actor;
        ::createActor(actor, target);
        // The returned reference is built before the local one is released, so the actor stays
        // held throughout.
        return eRef<eRefCounter>(actor.get());
    }
};

DataProxyLoadLink theDataProxyLoadLink;

} // namespace

void installProxyLoadHooks() {
    setProxyLoadLink(&theDataProxyLoadLink);
}
