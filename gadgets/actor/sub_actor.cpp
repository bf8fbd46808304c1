/*
 * Setup splices a pivot node into the scene between the named children and their parent, and
 * update then runs a cycle held in active and blendingOut. While idle, the pivot inherits the
 * body's animation until nextTime passes and activatePivot starts the track. Near the track's end
 * blendOut plays the body's newest record over it, and once the track has left the pivot's play
 * records deactivate returns to idle and draws the next time. The messages activatePivot and
 * blendOut enter the same cycle from outside.
 */
#include "gadgets/actor/sub_actor.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cctype>
#include <iostream>

E_TABLE_CLASS_RECORD(eSubActor, Gadget, eCreate<eSubActor>, eSubActor::meta);

namespace {

float sceneTime() {
    eScene* scene = eScene::current();
    // Without a scene the clock stands at 0, so a positive nextTime is not passed.
    return scene ? scene->time : 0.0f;
}

// "loop " in any letter case, then the track name after any blanks.
bool stripLoop(const eString& text, eString& track) {
    const char* s = text.c_str();
    const char* prefix = "loop ";
    int i = 0;
    for (; prefix[i]; ++i)
        if (!s[i] || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            break;
    // The scan stopped before the prefix ended, so the whole text is the track name. "loop"
    // without a blank lands here too, while "Loop  blink" gives "blink".
    if (prefix[i]) {
        track = text;
        return false;
    }
    const char* rest = s + i;
    while (*rest == ' ')
        ++rest;
    track = eString(rest);
    return true;
}

} // namespace

Actor* eSubActor::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    eString trackName;
    looping = stripLoop(animName, trackName);
    eAnimate& body = *owner->animation();
    trackIndex = body.findTrack(trackName);
    // An unknown name is reported along with the tracks there are, and index 0 is used instead.
    if (trackIndex < 0) {
        body.dumpTracks(std::cout);
        eContinuableErrorf("Anim '%s' not found.", animName.c_str());
        trackIndex = 0;
    }
    pivot = new ePivot(eString("#subActor"));
    eAnimate& own = *pivot->animation();
    own.clearTracks();
    // The order of the body's tracks is kept, so an index means the same track in both animations;
    // the play records copied later rely on this. A looping track gets its own eTrack, which
    // leaves the body's object unchanged.
    for (int i = 0; i < body.trackCount(); ++i) {
        eTrack* track = body.track(i);
        if (looping && i == trackIndex && track)
            own.addTrack(new eTrack(track->name(), track->rangeStart(), track->rangeEnd(), 1));
        else
            own.addTrack(track);
    }
    eTrack* played = trackIndex < own.trackCount() ? own.track(trackIndex) : nullptr;
    animLength = played ? played->rangeEnd() - played->rangeStart() : 0.0f;

    eNode* children[4] = {};
    const eString* names[4] = {&childName, &child2Name, &child3Name, &child4Name};
    for (int i = 0; i < 4; ++i) {
        // The first child is required; the other three are optional and an empty name skips them.
        if (i > 0 && names[i]->isEmpty())
            continue;
        children[i] = findNode(owner, *names[i]);
        if (!children[i])
            errorf("Node '%s' not found.", names[i]->c_str());
        if (i > 0 && children[i]->getParent() != children[0]->getParent())
            errorf("Nodes '%s' and '%s' should have same parent.\n", childName.c_str(), names[i]->c_str());
    }
    // Read before the children move, because afterwards their parent is the pivot.
    eGroup* parent = children[0]->getParent();
    if (parent)
        parent->attachChild(pivot, parent->indexOfChild(children[0]) + 1);
    for (eNode* child : children)
        if (child)
            pivot->attachChild(child);
    pivot->setFlags(eNode::INHERIT_ANIM, true);
    active = false;
    blendingOut = false;
    return result;
}

void eSubActor::activatePivot() {
    Actor* actor = owner();
    if (!pivot || !actor)
        return;
    if (active && canShowWarnings)
        std::cout << "WARNING: " << name().c_str()
                  << ".activatePivot() called while old animation still playing (script="
                  << actor->defName().c_str() << ").\n";
    pivot->setFlags(eNode::INHERIT_ANIM, false);
    const eAnimate& body = *actor->animation();
    eAnimate& own = *pivot->animation();
    // The body's records go in before the new track is played, so it has the body's current pose
    // to blend in from.
    for (int i = 0; i < body.activeCount(); ++i) {
        ePlayRecord& copy = own.pushPlayRecord(i == 0);
        copy = body.active(i);
        // Must follow the assignment, which would overwrite it.
        if (i == 0)
            copy.blendTime = 0.0f;
    }
    own.play(trackIndex, blendInTime, 0.0f, 0.0f);
    active = true;
    blendingOut = false;
}

void eSubActor::blendOut() {
    Actor* actor = owner();
    if (!pivot || !actor)
        return;
    const ePlayRecord& newest = actor->animation()->head();
    // The body's newest record is played with its own elapsed time, range and loop mode, so the
    // pivot falls in step with the body. An ease of 25 becomes 25 * 0.02 = 0.5.
    pivot->animation()->playRange(newest.trackIndex, blendOutTime, newest.elapsed, 0.0f, newest.rangeStart,
                                  newest.rangeEnd, blendOutEaseFrom * 0.02f, blendOutEaseTo * 0.02f,
                                  newest.loopMode);
    blendingOut = true;
}

bool eSubActor::isBlending() const {
    return pivot && pivot->animation()->activeCount() > 1;
}

// Ends the play at once, without a blend. With limits of 150 and 210 at scene time 1000, the next
// start falls between 1150 and 1210.
void eSubActor::deactivate() {
    active = false;
    if (pivot)
        pivot->setFlags(eNode::INHERIT_ANIM, true);
    nextTime = sceneTime() + randomRange(minRandomTime, maxRandomTime);
}

void eSubActor::update(eAnimate*) {
    if (!pivot)
        return;
    eAnimate& own = *pivot->animation();
    if (active && !blendingOut) {
        const ePlayRecord& newest = own.head();
        // With a track of 40 and a blendOutTime of 10, the blend starts once more than 30 has been
        // played. Without canAutoBlendOut the track stays until blendOut is called.
        if (canAutoBlendOut && newest.prevFrame - newest.rangeStart > animLength - blendOutTime)
            blendOut();
        return;
    }
    if (active) {
        // While a record of the track remains, the blend is still running and handing over to the
        // body would cut it short.
        for (int i = 0; i < own.activeCount(); ++i)
            if (own.active(i).trackIndex == trackIndex)
                return;
        deactivate();
        return;
    }
    // A limit of 0 turns the random starts off and leaves only the message.
    if (minRandomTime > 0.0f && maxRandomTime > 0.0f && nextTime < sceneTime())
        activatePivot();
}

void eSubActor::restart() {
    Gadget::restart();
    deactivate();
}

// Every child goes back, not only the first, so none leaves the scene with the pivot.
void eSubActor::end(Actor* owner, State* state) {
    if (pivot) {
        eGroup* parent = pivot->getParent();
        while (pivot->childCount() > 0) {
            // The reference keeps the child alive while it changes parents.
            eRef<eNode> child = pivot->child(0);
            if (parent)
                parent->attachChild(child);
            else
                pivot->detachChild(child);
        }
        pivot->detach();
        pivot = nullptr;
    }
    active = false;
    Gadget::end(owner, state);
}

// The enum branch falls through to the base handler, as does any message not handled here. The
// defaults listed repeat the member initialisers in the header, so change both together.
int eSubActor::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* sub = object && object->isKindOf(&typeInfo) ? static_cast<eSubActor*>(object) : nullptr;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("childName", propertyOffset(&eSubActor::childName), "P_ramie");
        v->enumStringProp("child2Name", propertyOffset(&eSubActor::child2Name), "");
        v->enumStringProp("child3Name", propertyOffset(&eSubActor::child3Name), "");
        v->enumStringProp("child4Name", propertyOffset(&eSubActor::child4Name), "");
        v->enumStringProp("animName", propertyOffset(&eSubActor::animName), "eyes/close_eyes");
        v->enumFloatProp("minRandomTime", propertyOffset(&eSubActor::minRandomTime), 150.0f);
        v->enumFloatProp("maxRandomTime", propertyOffset(&eSubActor::maxRandomTime), 210.0f);
        v->enumBoolProp("canAutoBlendOut", propertyOffset(&eSubActor::canAutoBlendOut), true);
        v->enumBoolProp("canShowWarnings", propertyOffset(&eSubActor::canShowWarnings), false);
        v->enumFloatProp("blendInTime", propertyOffset(&eSubActor::blendInTime), 10.0f);
        v->enumFloatProp("blendOutTime", propertyOffset(&eSubActor::blendOutTime), 10.0f);
        v->enumFloatProp("blendInEaseFrom", propertyOffset(&eSubActor::blendInEaseFrom), 25.0f);
        v->enumFloatProp("blendInEaseTo", propertyOffset(&eSubActor::blendInEaseTo), 25.0f);
        v->enumFloatProp("blendOutEaseFrom", propertyOffset(&eSubActor::blendOutEaseFrom), 25.0f);
        v->enumFloatProp("blendOutEaseTo", propertyOffset(&eSubActor::blendOutEaseTo), 25.0f);
        v->enumMessage("activatePivot", nullptr);
        v->enumMessage("blendOut", nullptr);
    } else if (sub && name == "activatePivot") {
        sub->activatePivot();
        return 1;
    } else if (sub && name == "blendOut") {
        sub->blendOut();
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
