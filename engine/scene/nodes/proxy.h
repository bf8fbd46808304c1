// eProxy: a placeholder transform of a level that names a content file and a category. The
// proxy pass (scene_passes.h) fills it: transform content takes its place in the tree, other
// content (and all geoproxy content) becomes its child. A geoproxy fades out between its
// degradation distance and 512 units beyond, drawn faded in the blended pass. Messages the
// transform does not take go to its children in order, so scripts reach the content. The
// degradation list (patterns and distances, first match wins) is process-wide. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/string.h"

#include <vector>

class eProxy : public eTransform {
    E_CLASS(eProxy)

    // On a proxy, node flag 0x10000: its content has been loaded.
    static constexpr std::uint32_t PROXY_LOADED = 0x10000;
    enum eCategory { PARTICLE = 0, HERO = 1, UNKNOWN = 2, ENEMY = 3, FLUFF = 4, GEOPROXY = 5, OBJECT = 6 };
    // Beyond the degradation distance a geoproxy fades over this many units.
    static constexpr float FADE_RANGE = 512.0f;

    eProxy() = default;
    eProxy(const eProxy& source, eCloner& cloner);

    // The transform's form, the target and the category; the distance is not stored.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eProxy(*this, cloner); }
    // "& eProxy: <name>, target file: <target> (<category>)", then the transform's dump.
    void dump(std::ostream& os, int indent) override;
    void draw(eSceneDraw& context) override;
    // Fades a geoproxy by its distance from the observer of the view.
    void drawNode(eSceneDraw& context) override;
    // A fading proxy takes part in both passes.
    void updateDrawPassFlags() override;

    void setTarget(eString target) { _target = target; }
    const eString& getTarget() const noexcept { return _target; }
    void setCategory(std::int32_t category) noexcept { _category = category; }
    std::int32_t getCategory() const noexcept { return _category; }
    float getDegradeDistance() const noexcept { return _degradeDistance; }
    void setDegradeDistance(float distance);

    static int meta(eObject* object, eMsg* msg);

private:
    float _degradeDistance = 0.0f;
    eString _target;
    std::int32_t _category = 0;
};

// The dump label of a category: " (geoproxy)" and so on; " (unknown)" for codes outside the table.
const char* proxyCategoryLabel(std::int32_t category);

struct eDegradationEntry {
    eString pattern;
    float distance;
};
// The degradation list, in file order; patterns are lower case.
const std::vector<eDegradationEntry>& geoproxyDegradationList() noexcept;
// Whether the list and each geoproxy's distance are reported ("-verbose").
bool degradationVerbose() noexcept;
void setDegradationVerbose(bool on) noexcept;
// A degradation line "<distance> <pattern>" (or "-verbose"); false when it lacks the two fields.
bool addDegradationLine(const char* line);
void clearGeoproxyDegradationList();
// The first pattern matching the lower-cased target gives the fade distance (0 without a match).
void setupDegradation(eProxy* proxy);
// Opens the memory-tracking scope of a proxy's category and target (nothing while tracking is off).
void pushProxyMemoryLabel(std::int32_t category, const char* name);
