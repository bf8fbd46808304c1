/*
 * Stands in for level content, draws it faded by distance and passes it the messages the transform
 * leaves unanswered. The fade distance comes from a process-wide list: addDegradationLine fills
 * it, setupDegradation looks a proxy's target up in it and stores the result through
 * setDegradeDistance, which also refreshes the pass flags. A distance of 0 means no fading and
 * sends drawing and pass flags down the base class path. The list must be filled before
 * setupDegradation runs, since later lines do not reach proxies already set up.
 */
#include "engine/scene/nodes/proxy.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/debug_keys.h"
#include "platform/memory_tracker.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

E_TABLE_CLASS_RECORD(eProxy, eTransform, eCreate<eProxy>, eProxy::meta);

namespace {

// The degradation list and its report switch.
std::vector<eDegradationEntry> entries;
// Switched on by a "-verbose" line or set directly; clearing the list leaves it as it is.
bool reported = false;

// Indexed by the eCategory value, so the order here must follow that enumeration.
constexpr const char* CATEGORY_LABELS[] = {" (particle)", " (hero)",     " (unknown)", " (enemy)",
                                           " (fluff)",    " (geoproxy)", " (object)"};
// The category the proxy pass uses for the scripts of actors.
constexpr std::int32_t SCRIPT_CATEGORY = 11;
constexpr int LABEL_SIZE = 1024;

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a signed char gives for bytes above 127.
eString lowerCase(const eString& text) {
    std::string lower(text.c_str());
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return eString(lower.c_str());
}

// The actor label names the class after " extends " when there is one, up to the first '?', line
// feed or blank.
std::string actorLabel(std::int32_t category, const char* name) {
    // With category 11, "Door extends Mover?x" gives "proxies.scripts|Mover". Without " extends "
    // the label starts at the beginning of the name.
    const char* text = name;
    if (const char* extends = std::strstr(name, " extends "))
        text = extends + std::strlen(" extends ");
    std::size_t length = std::strcspn(text, "?\n ");
    return std::string(category == SCRIPT_CATEGORY ? "proxies.scripts|" : "proxies.actors|") +
           std::string(text, length);
}

} // namespace

const char* proxyCategoryLabel(std::int32_t category) {
    if (category < 0 || category >= std::int32_t(std::size(CATEGORY_LABELS)))
        return " (unknown)";
    return CATEGORY_LABELS[category];
}

eProxy::eProxy(const eProxy& source, eCloner& cloner)
    : eTransform(source, cloner), _degradeDistance(source._degradeDistance), _target(source._target),
      _category(source._category) {}

void eProxy::serialize(Archive& archive) {
    // The order of these three steps is the stored form, so changing it would make existing
    // archives unreadable.
    eTransform::serialize(archive);
    archive.serializeString(_target);
    archive.serialize(_category);
}

void eProxy::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "& eProxy: " << getName() << ", "
       << "target file: " << _target << " " << proxyCategoryLabel(_category) << "\n";
    eTransform::dump(os, indent);
}

void eProxy::draw(eSceneDraw& context) {
    constexpr std::uint32_t PASSES = DRAW_PASS_1 | DRAW_PASS_2;
    // Outside the two passes a fading proxy draws its back faces first.
    if (_degradeDistance != 0.0f && !(std::uint32_t(context.drawPassMask) & PASSES)) {
        context.setInvertCulling(true);
        eGroup::draw(context);
        context.setInvertCulling(false);
    }
    eGroup::draw(context);
}

void eProxy::drawNode(eSceneDraw& context) {
    if (!(drawSwitches() & DRAW_SWITCH_PROXIES))
        return;
    if (_degradeDistance == 0.0f) {
        eTransform::drawNode(context);
        return;
    }
    // While the debug key is toggled, fading is off and content shows in full at any distance.
    if (isDebugKeyToggled('c')) {
        setAlpha(1.0f);
        eTransform::drawNode(context);
        return;
    }
    // Without an observer the distance counts as 0, which draws the content in full unless the
    // degradation distance is negative.
    float d = context.observer ? (context.observer->getPosition() - _worldSRP.position).length() : 0.0f;
    if (d <= _degradeDistance) {
        setAlpha(1.0f);
        eTransform::drawNode(context);
        return;
    }
    std::int32_t required = context.drawPassMask;
    // Inside the fade range content is drawn only in the second pass; from the far end of the
    // range on, nothing is drawn.
    if (!(std::uint32_t(required) & DRAW_PASS_2) || d >= _degradeDistance + FADE_RANGE)
        return;
    // With a degradation distance of 1000 and d at 1256 the alpha is (1512 - 1256) / 512 = 0.5. It
    // nears 1 at 1000 and 0 at 1512.
    setAlpha((_degradeDistance + FADE_RANGE - d) / FADE_RANGE);
    // Content made for the opaque pass draws, faded, in the blended one.
    context.drawPassMask =
        std::int32_t((std::uint32_t(required) & ~(DRAW_PASS_1 | DRAW_PASS_2)) | DRAW_PASS_ANY);
    eTransform::drawNode(context);
    // The context is shared with the nodes drawn afterwards, so the caller's mask has to come
    // back.
    context.drawPassMask = required;
}

void eProxy::updateDrawPassFlags() {
    if (_degradeDistance == 0.0f) {
        eGroup::updateDrawPassFlags();
        return;
    }
    // Both passes are needed because the fade moves content into the second one as the observer
    // leaves; the children's own pass bits are added.
    std::uint32_t passes = DRAW_PASS_1 | DRAW_PASS_2;
    for (int i = 0; i < childCount(); ++i)
        passes |= child(i)->getFlags() & DRAW_PASSES;
    setDrawPassFlags(passes);
}

void eProxy::setDegradeDistance(float distance) {
    _degradeDistance = distance;
    // The flags depend on whether the distance is 0, so they are worked out again with each
    // change.
    updateDrawPassFlags();
}

int eProxy::meta(eObject* object, eMsg* msg) {
    if (forwardsToParent(msg->name()))
        return eTransform::meta(object, msg);
    // An answer of -1 means not handled. The transform is asked first, then the children in order
    // until one gives another answer; messages that forwardsToParent accepts never reach the
    // children.
    int answer = eTransform::meta(object, msg);
    if (answer != -1 || !object)
        return answer;
    auto* proxy = static_cast<eProxy*>(object);
    for (int i = 0; i < proxy->childCount() && answer == -1; ++i)
        answer = proxy->child(i)->handleMsg(msg);
    return answer;
}

bool addDegradationLine(const char* line) {
    if (strEqualNoCase(line, "-verbose")) {
        reported = true;
        return true;
    }
    float distance = 0.0f;
    char pattern[1024];
    // A distance that is no number would fade the proxy by nothing (nan) or never.
    if (std::sscanf(line, "%f %1023s", &distance, pattern) < 2 || !std::isfinite(distance))
        return false;
    // Patterns are stored in lower case because setupDegradation lowers the target before
    // matching: "1500 Rock*" is kept as "rock*" with 1500.
    entries.push_back(eDegradationEntry{lowerCase(eString(pattern)), distance});
    return true;
}

const std::vector<eDegradationEntry>& geoproxyDegradationList() noexcept {
    return entries;
}

bool degradationVerbose() noexcept {
    return reported;
}

void setDegradationVerbose(bool on) noexcept {
    reported = on;
}

void clearGeoproxyDegradationList() {
    entries.clear();
    entries.shrink_to_fit();
}

void setupDegradation(eProxy* proxy) {
    eString name = lowerCase(proxy->getTarget());
    float distance = 0.0f;
    // The search stops at the first match, so a narrow pattern has to stand before a wider one
    // that also covers it.
    for (const eDegradationEntry& entry : entries)
        if (matchWildcard(name.c_str(), entry.pattern.c_str())) {
            distance = entry.distance;
            break;
        }
    // Also called without a match, so a distance from an earlier setup is reset to 0.
    proxy->setDegradeDistance(distance);
    if (reported) {
        setConsoleColorWhite();
        std::printf("setupDegradation: %7.f / radius=%7.f - '%s'\n", distance, proxy->getBound().radius,
                    proxy->getTarget().c_str());
        setConsoleColorDefault();
    }
}

void pushProxyMemoryLabel(std::int32_t category, const char* name) {
    if (!eMemoryTracker::isEnabled())
        return;
    std::string label;
    // Particles and geoproxies keep the whole target in their label; other categories are cut down
    // by actorLabel.
    if (category == eProxy::PARTICLE)
        label = std::string("proxies.particles|") + name;
    else if (category == eProxy::GEOPROXY)
        label = std::string("proxies.geoproxies|") + name;
    else
        label = actorLabel(category, name);
    // Labels are kept to the tracker's buffer size.
    if (label.size() >= LABEL_SIZE)
        label.resize(LABEL_SIZE - 1);
    MemoryTrackerTag* tag = nullptr;
    // The scope is still open on return, so closing it is up to the caller.
    eMemoryTracker::push(label.c_str(), &tag);
}
