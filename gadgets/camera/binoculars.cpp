/*
 * Puts a binocular picture on the 2-D layer and plays one animation in both directions to open and
 * close it. The begin method loads the overlay and hangs it under a switch node shared through its
 * name; opening and closing then only set the sign of the playing rate, and update pauses the
 * animation at whichever end it runs towards. The overlay pointer is the shared state: it is null
 * before begin and after end, and the methods that play, pause or reset it return early then.
 * Hiding the owner goes through a per-view switch when begin made one, else through the owner
 * itself.
 */
#include "gadgets/camera/binoculars.h"

#include "engine/anim/track.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/camera/invisibility_switch.h"
#include "gadgets/hero/pad_gadget_link.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eBinoculars, Gadget, eCreate<eBinoculars>, eBinoculars::meta);

namespace {

// The 2-D layer lives in the user interface above this library: it is known by its class id only.
constexpr std::uint32_t ORTHO_2D_CLASS_ID = 0xAACC;
constexpr const char* SWITCH_NAME = "binoculars - switch";

// Looks at direct children only and returns the first match, so a node of that name deeper in the
// tree is not found.
eNode* childNamed(eGroup* group, const char* name) {
    for (int i = 0; i < group->childCount(); ++i)
        if (group->child(i)->getName() == name)
            return group->child(i);
    return nullptr;
}

} // namespace

eGroup* findOrtho2D(eNode* root) {
    if (!root)
        return nullptr;
    return static_cast<eGroup*>(findNode(root, TypeInfo::getTypeInfo(ORTHO_2D_CLASS_ID)));
}

// A node without the pass 1 flag is left as it is, but its children are still visited, since each
// node carries its own flags.
void passToPass2(eNode* root) {
    if (!root)
        return;
    if (root->hasFlags(eNode::DRAW_PASS_1)) {
        root->setFlags(eNode::DRAW_PASS_1, false);
        root->setFlags(eNode::DRAW_PASS_2, true);
    }
    if (root->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(root);
        for (int i = 0; i < group->childCount(); ++i)
            passToPass2(group->child(i));
    }
}

eBinoculars::eBinoculars() : archiveName("binoculars") {}

eBinoculars::~eBinoculars() = default;

eRef<ePivot> eBinoculars::loadOverlay() {
    if (archiveName.isEmpty()) {
        eRef<ePivot> empty(new ePivot);
        // The track lets an empty overlay pass the track check in begin and gives update a track 0
        // to read.
        empty->animation()->addTrack(new eTrack(eString("default"), 0.0f, 0.0f, LOOP_QUARTZ));
        return empty;
    }
    const eString file = archiveName + ".ar";
    eRef<eRefCounter> loaded = theFactory.getUnique(file.c_str(), loadObjectProxy);
    if (!loaded)
        errorf("no target.");
    // The type is checked before the cast below, which checks nothing itself.
    if (!loaded->isKindOf(&ePivot::typeInfo))
        errorf("%s is not an ePivot.", file.c_str());
    eRef<ePivot> pivot(static_cast<ePivot*>(loaded.get()));
    loadProxyObjects(pivot.get(), 0xFFFFFFFFu, 0);
    turnCollisionOff(pivot.get(), false, false);
    return pivot;
}

Actor* eBinoculars::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _overlay = loadOverlay();
    eGroup* ortho = findOrtho2D(eScene::current());
    if (!ortho)
        errorf("eOrtho2D required.");
    if (_overlay->animation()->trackCount() == 0)
        errorf("One anim track required.");
    // The name alone is not enough: a node so named that is no group is passed over, and a new
    // switch is added beside it.
    eNode* found = childNamed(ortho, SWITCH_NAME);
    eGroup* views = found && found->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(found) : nullptr;
    if (!views) {
        views = new eStaticSwitch;
        views->setName(eString(SWITCH_NAME));
        ortho->attachChild(views);
    }
    views->attachChild(_overlay.get());
    _overlay->setName(name());
    makeMaterialsTwoSided(_overlay.get());
    if (!owner || mpGame().observerCount() <= 1)
        return result;
    // The rider's model moves under a switch so that it can be hidden in its own view only.
    _ownerSwitch = new eInvisibilitySwitch;
    _ownerSwitch->setName(eString("#isw"));
    // A negative slot becomes view 0; without the clamp, -1 would wrap to 255 in the byte.
    _ownerSwitch->viewIndex = std::uint8_t(std::max(0, padPlayerLink().playerSlot(owner)));
    // Taking child 0 until none is left relies on attachChild removing the node from its old
    // parent, and the reference keeps the node alive during the move. The switch joins the owner
    // only afterwards, or the loop would meet the switch itself.
    while (owner->childCount() > 0) {
        eRef<eNode> child(owner->child(0));
        _ownerSwitch->attachChild(child.get());
    }
    owner->attachChild(_ownerSwitch.get());
    return result;
}

void eBinoculars::end(Actor* owner, State* state) {
    if (_overlay) {
        _overlay->detach();
        _overlay = nullptr;
    }
    Gadget::end(owner, state);
}

void eBinoculars::update(eAnimate*) {
    if (!_overlay)
        return;
    eAnimate* animation = _overlay->animation();
    if (animation->trackCount() == 0)
        return;
    const eTrack* track = animation->track(0);
    const float length = track->rangeEnd() - track->rangeStart();
    const float at = animation->head().elapsed;
    // Only the end the animation runs towards stops it: a closing overlay still stands at its
    // length when the backward run begins, and must not be stopped there.
    const bool forwards = animation->getRate() >= 0.0f;
    if ((forwards && at >= length) || (!forwards && at < 0.0f))
        _overlay->pauseAnim();
}

void eBinoculars::restart() {
    if (_ownerSwitch)
        _ownerSwitch->visible = true;
    resetOverlay();
}

void eBinoculars::openOverlay() {
    if (!_overlay)
        return;
    // Only a disabled overlay, as a reset leaves it, starts from time 0. One caught while closing
    // keeps its head: at 0.4 seconds it turns round and runs forwards from 0.4. The test must
    // therefore come before setEnabled below.
    if (!_overlay->isEnabled())
        _overlay->animation()->play(0, 0.0f, 0.0f, 0.0f);
    // A reset overlay may still be paused from its last close.
    _overlay->resumeAnim();
    _overlay->setEnabled(true);
    _overlay->setFlags(eNode::UPDATE, true);
    _overlay->setVisible(true);
    _overlay->animation()->setRate(1.0f, 0.0f);
}

// Reverses from wherever the head stands, and resumes because update has paused a fully opened
// overlay. The overlay stays enabled and visible; only resetOverlay hides it.
void eBinoculars::closeOverlay() {
    if (!_overlay)
        return;
    _overlay->animation()->setRate(-1.0f, 0.0f);
    _overlay->resumeAnim();
}

void eBinoculars::resetOverlay() {
    if (!_overlay)
        return;
    _overlay->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    _overlay->setVisible(false);
    _overlay->setFlags(eNode::UPDATE, false);
}

void eBinoculars::setOwnerShown(bool shown) {
    if (_ownerSwitch)
        _ownerSwitch->visible = shown;
    else if (owner())
        owner()->setVisible(shown);
}

int eBinoculars::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumStringProp("name", propertyOffset(&eBinoculars::archiveName),
                                                    "binoculars");
    return Gadget::typeInfo.handler()(object, msg);
}
