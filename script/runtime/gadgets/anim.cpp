/*
 * Maps script states to animation tracks and follows their playback. At begin each state gets its
 * track index and loop flag stored in it, so entering a state needs no name lookup: onStateEnter
 * picks the blend and ease values and hands them to play. From then on update compares the newest
 * play record with the track length and derives finished, loopCount and latency. The latency left
 * by the last update shifts the start of the next blended track. Shift parameters must arrive
 * before the entry that uses them, and the option switches and random generator are shared by all
 * instances.
 */
#include "script/runtime/gadgets/anim.h"

#include "engine/anim/animate.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/xyz_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_model_link.h"
#include "script/runtime/actor/script.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

E_TABLE_CLASS_RECORD(Anim, Gadget, eCreate<Anim>, Anim::meta);

namespace {

bool lenientSwitch = false;
bool listSwitch = false;
// One generator for every Anim's random start frames.
std::uint32_t randomFrameState = 0;
// Names "-lac" already warned about; released at exit with the program.
std::vector<eString> warnedAnimations;

constexpr const char* RULE_LINE =
    "// ----------------------------------------------------------------------------";

float randomFraction() {
    // The multiplication wraps modulo 2^32, which is part of the generator. From state 0 the next
    // state is 2531011, giving about 0.0006.
    randomFrameState = randomFrameState * 214013u + 2531011u;
    return float(double(randomFrameState) / 4294967296.0);
}

float easeWeight(float value) {
    // Script ease values run from 0 to 50: 25 becomes 0.5, and 80 is held at 1.
    return std::clamp(value * 0.02f, 0.0f, 1.0f);
}

template <class Visit>
class EachState final : public StateAction {
public:
    explicit EachState(Visit visit) : _visit(visit) {}
    void visit(State* state) override { _visit(state); }

private:
    Visit _visit;
};

template <class Visit>
void forEachState(Script* script, Visit visit) {
    if (!script)
        return;
    // The wrapper lets a lambda serve as the StateAction that traverse expects; it lives on the
    // stack, so it is valid only during this call.
    EachState<Visit> action(visit);
    script->traverse(action);
}

void visitMeshes(eNode* node, const std::function<void(eNode*)>& visit) {
    // The node itself is tested before its children, so the starting node can be visited as well.
    if (node->isKindOf(&eTriMesh::typeInfo))
        visit(node);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        visitMeshes(group->child(i), visit);
}

// The position part of track index's SRP controller, when it is keyed: its out-of-range modes
// make a repeating track walk on instead of jumping back.
void setPositionOutOfRange(Actor* actor, int index, std::int32_t mode) {
    eCtrl<eSRP>* slot = actor->getSRPCtrl();
    if (!slot || !slot->isKindOf(&eSRPMultiCtrl::typeInfo))
        return;
    auto* multi = static_cast<eSRPMultiCtrl*>(slot);
    // The index must be the track actually played, after any shift to a model's alternate, because
    // controller children are addressed by the same number.
    if (index < 0 || index >= multi->childCount())
        return;
    eCtrl<eSRP>* child = multi->child(index);
    if (!child || !child->isKindOf(&eSRPCombineCtrl::typeInfo))
        return;
    eCtrl<ePoint3>* position = static_cast<eSRPCombineCtrl*>(child)->position();
    if (!position)
        return;
    if (position->isKindOf(&eXYZPoint3Ctrl::typeInfo)) {
        auto* xyz = static_cast<eXYZPoint3Ctrl*>(position);
        // Each axis has its own controller here, so the mode is set three times; a missing axis or
        // one of another controller type is passed over.
        for (eCtrl<float>* axis : {xyz->x(), xyz->y(), xyz->z()})
            if (axis && axis->isKindOf(&eFloatLeafCtrl::typeInfo))
                static_cast<eFloatLeafCtrl*>(axis)->setOutOfRange(mode, mode);
    } else if (position->isKindOf(&ePoint3LeafCtrl::typeInfo)) {
        static_cast<ePoint3LeafCtrl*>(position)->setOutOfRange(mode, mode);
    }
}

} // namespace

bool Anim::lenientAnimCheck() noexcept {
    return lenientSwitch;
}

bool Anim::listUsedAnims() noexcept {
    return listSwitch;
}

void Anim::seedRandomFrames(std::uint32_t seed) noexcept {
    randomFrameState = seed;
}

Anim::Anim() : finishedMsg(new eFloatMsg(eString("finished"), 0.0f)) {
    setName(eString("anim"));
}

eStateAnimation Anim::resolveStateAnimation(State* state, Actor* actor, bool report) {
    eStateAnimation result;
    Script* script = actor ? actor->script() : nullptr;
    State* named = state;
    // A state without its own animation inherits the name from the nearest enclosing state that
    // has one. When none has, the result keeps index -1 and entering the state starts nothing.
    while (named && named->animName().isEmpty())
        named = named->getEnclosingState(script);
    if (!named)
        return result;
    eString name = named->animName();
    if (name.iStartsWith("loop ")) {
        result.loop = 1;
        // Counting starts after the five characters of "loop ", and further blanks are dropped, so
        // "loop   walk" gives loop 1 and the name "walk".
        int at = 5;
        while (at < name.length() && (name[at] == ' ' || name[at] == '\t'))
            ++at;
        name = name.mid(at, name.length() - at);
    }
    result.name = name;
    if (name.isEmpty() || !actor)
        return result;
    eAnimate* animation = actor->animation();
    eString display;
    if (!prefix.isEmpty()) {
        // With prefix "a_" and name "walk", "a_walk" is tried first and "com_walk" second. Without
        // a prefix the name is looked up as it stands and "com_" is not tried.
        result.index = animation->findTrack(prefix + name);
        if (result.index < 0)
            result.index = animation->findTrack("com_" + name);
        display = "\"" + prefix + name + "\" / \"com_" + name + "\"";
    } else {
        result.index = animation->findTrack(name);
        display = "\"" + name + "\"";
    }
    if (result.index >= 0 && report) {
        // The track was found, but single models of the actor may still lack it. Each of those is
        // reported by itself, and the index stays valid for the others.
        for (const eString& model : actorModelLink().modelsWithoutTrack(actor, result.index, name)) {
            if (lenientSwitch)
                std::printf("Model '%s': Animation: '%s' not present at position %i.\n", model.c_str(),
                            name.c_str(), result.index);
            else
                continuableErrorf("Model '%s': Animation: '%s' not present at position %i.", model.c_str(),
                                  name.c_str(), result.index);
        }
    }
    if (result.index >= 0 || !report)
        return result;
    // The message names the state that was asked for, even when the animation name came from an
    // enclosing one.
    eString stateName = state->getFullName(script);
    if (lenientSwitch) {
        bool warned = false;
        // The text compared includes both names tried, so the same animation missed under another
        // prefix is warned about again.
        for (const eString& each : warnedAnimations)
            warned = warned || each == display;
        if (!warned) {
            warnedAnimations.push_back(display);
            warningf("Animation %s not found.\n\nstate: \"%s\".", display.c_str(), stateName.c_str());
        }
        // Track 0 stands in, so entering the state still has something to play. The quiet path
        // above returned earlier and keeps -1.
        result.index = 0;
        return result;
    }
    std::ostringstream tracks;
    animation->dumpTracks(tracks);
    // The list of existing tracks goes out, flushed, ahead of the error so that the wrong name can
    // be compared with it.
    std::printf("%s\n%s%s\n", RULE_LINE, tracks.str().c_str(), RULE_LINE);
    std::fflush(stdout);
    continuableErrorf("Animation %s not found.\n\nstate: \"%s\".", display.c_str(), stateName.c_str());
    return result;
}

bool Anim::showsNode(eNode* node) const {
    const eString& name = node->getName();
    // The gadget's own prefix counts only when it is set, whereas "com_" meshes belong to every
    // variant.
    if (!prefix.isEmpty() && name.startsWith(prefix))
        return true;
    if (name.startsWith("com_"))
        return true;
    return name.startsWith(altGeoPrefix);
}

Actor* Anim::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    Script* script = owner ? owner->script() : nullptr;
    // Resolving all states here brings missing animations to light at begin rather than at the
    // first entry. The index is narrowed to 16 bits, so track numbers must fit in them.
    forEachState(script, [&](State* each) {
        eStateAnimation found = resolveStateAnimation(each, owner, true);
        each->animIndex = std::int16_t(found.index);
        each->animLoop = found.loop;
    });
    // Without either prefix no mesh is touched. A mesh of another variant loses its visibility and
    // both enable flags, while a matching one is only made visible.
    if (owner && (!prefix.isEmpty() || !altGeoPrefix.isEmpty())) {
        visitMeshes(owner, [this](eNode* mesh) {
            if (showsNode(mesh)) {
                mesh->setVisible(true);
                return;
            }
            mesh->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
            mesh->setVisible(false);
        });
    }
    if (listSwitch && owner) {
        // One mark per track makes the sum count distinct tracks, however many states share them.
        // Names are resolved quietly this time, which avoids repeated reports and keeps missing
        // names from counting as track 0.
        std::vector<std::uint8_t> used(std::size_t(owner->animation()->trackCount()), 0);
        forEachState(script, [&](State* each) {
            int index = resolveStateAnimation(each, owner, false).index;
            if (index >= 0 && index < int(used.size()))
                used[std::size_t(index)] = 1;
        });
        int marked = 0;
        for (std::uint8_t mark : used)
            marked += mark;
        std::printf("%s\nMarkRequiredTracks: %i of %i\nscript: %s\n", RULE_LINE, marked, int(used.size()),
                    script ? script->name().c_str() : "");
        // The "models" property wins; "mesh" is read only when "models" is absent.
        const char* models = Script::getPropertyText(script, "models", nullptr);
        const char* mesh = models ? models : Script::getPropertyText(script, "mesh", nullptr);
        if (mesh)
            std::printf("models/mesh = '%s'.\n", mesh);
        std::printf("%s\n", RULE_LINE);
        std::fflush(stdout);
    }
    return result;
}

bool Anim::status(const eString& name, eObject* argument) {
    if (name == "isFinished")
        return finished;
    if (name == "isFinishedN") {
        if (argument && argument->isKindOf(&eFloat::typeInfo))
            return loopCount > static_cast<eFloat*>(argument)->getValue();
        return false;
    }
    if (name == "isBlending")
        return owner() && owner()->animation()->activeCount() > 1;
    return Gadget::status(name, argument);
}

void Anim::onStateEnter(State* entered) {
    if (!entered || entered->animIndex < 0)
        return;
    // After construction or restart there is no earlier track to blend from, so the first one
    // starts with zero blend, ease and latency.
    if (currentTrack == -1) {
        play(entered->animLoop, entered->animIndex, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Moving between states that share a track lets it run on undisturbed, unless "dirty" asked
    // for a fresh start.
    if (entered->animIndex == currentTrack && !dirty)
        return;
    float blend = blendTime;
    float easeFrom = blendEaseFrom;
    float easeTo = blendEaseTo;
    // The count tells how many values the shift supplied: with 1 only the blend time is replaced,
    // and both ease values still come from the gadget's properties.
    if (shiftParamCount >= 1)
        blend = shiftBlendTime;
    if (shiftParamCount >= 2)
        easeFrom = shiftEaseFrom;
    if (shiftParamCount >= 3)
        easeTo = shiftEaseTo;
    // Ease values become weights here; play expects them already between 0 and 1.
    play(entered->animLoop, entered->animIndex, blend, latency, easeWeight(easeFrom), easeWeight(easeTo));
    // The shift's values hold for one started track; the next entry falls back to the properties.
    shiftParamCount = 0;
}

// Only stores the values; the next onStateEnter that blends into a track uses them up.
void Anim::setShiftParams(State*, const ShiftRecord& shift) {
    shiftBlendTime = shift.param;
    shiftEaseFrom = shift.param2;
    shiftEaseTo = shift.param3;
    shiftParamCount = shift.paramCount;
}

void Anim::play(std::uint8_t loop, int trackIndex, float blend, float latencyFrames, float easeFrom,
                float easeTo) {
    if (trackIndex == currentTrack && !dirty)
        return;
    Actor* actor = owner();
    if (!actor)
        return;
    eAnimate* animation = actor->animation();
    lastBlendTime = blend;
    // These resets come before the range check, so an index outside the track list also clears
    // them, although no track starts and currentTrack stays as it was.
    dirty = false;
    finished = false;
    loopCount = 1.0f;
    int index = trackIndex;
    if (index < 0 || index >= animation->trackCount())
        return;
    // Alternate tracks lie one after another, one per model: track 10 with model index 2 plays 12.
    // If that would pass the last track, the base track is used.
    if (animation->track(index)->alternate() != 0 && index + actor->modelIndex() < animation->trackCount())
        index += actor->modelIndex();
    const eTrack* track = animation->track(index);
    float rangeStart = track->rangeStart();
    float rangeEnd = track->rangeEnd();
    // endFrame counts from the start of the range: a start of 100 and an endFrame of 30 end at
    // 130. A negative value keeps the track's own end.
    if (endFrame >= 0.0f)
        rangeEnd = rangeStart + endFrame;
    // The later choice wins: the track's own mode, then the state's "loop " word, then loopType. A
    // loopType of 0 therefore plays a "loop " state once.
    std::int32_t loopMode = track->loopMode();
    if (loop == 1)
        loopMode = LOOP_REPEAT;
    if (loopType >= 0)
        loopMode = loopType;
    float offset;
    if (blend < 0.0f) {
        // A phase-locked start: the new track begins where the old one stands in its cycle.
        const ePlayRecord& newest = animation->head();
        const float oldLength = newest.rangeEnd - newest.rangeStart;
        const float newLength = rangeEnd - rangeStart;
        // An old track of length 40 at elapsed 50 stands at phase 10; a new one of length 20 then
        // starts at 5. The zero tests keep an empty old range from causing a division by zero.
        const float phase = oldLength != 0.0f ? std::fmod(newest.elapsed, oldLength) : 0.0f;
        offset = oldLength != 0.0f ? phase * (newLength / oldLength) : 0.0f;
        // The negative blend also carries the real blend time, moved by one: -1 means no blend and
        // -6 means 5.
        blend = std::max(0.0f, -blend - 1.0f);
    } else if (useRandomFrame) {
        offset = (rangeEnd - rangeStart) * randomFraction();
    } else {
        offset = startFrame;
    }
    // Remembers the index asked for, not the alternate, because states carry the base index and
    // onStateEnter compares against it.
    currentTrack = trackIndex;
    animation->playRange(index, blend, offset + latencyFrames, offset, rangeStart, rangeEnd, easeFrom, easeTo,
                         loopMode);
    // Set at every start, since the same track may have been played with another loop mode before.
    setPositionOutOfRange(actor, index,
                          loopMode == LOOP_REPEAT ? OUT_OF_RANGE_RELATIVE_REPEAT : OUT_OF_RANGE_LINEAR);
    lastEaseFrom = easeFrom;
    lastEaseTo = easeTo;
}

void Anim::update(eAnimate* animation) {
    if (!animation || animation->trackCount() == 0)
        return;
    const ePlayRecord& record = animation->head();
    const float rate = animation->getRate();
    const float length = record.rangeEnd - record.rangeStart;
    // Playing backwards ends when elapsed drops below 0. Loops are not counted in this direction,
    // and the message goes out only on the change to finished.
    if (rate < 0.0f) {
        latency = 0.0f;
        const bool was = finished;
        finished = record.elapsed < 0.0f;
        if (finished && !was)
            sendFinished();
        return;
    }
    if (record.loopMode == LOOP_REPEAT) {
        // loopCount times the length is the next loop end. With length 30, elapsed 31 sets
        // finished, latency 1 and loopCount 2; at the next update 32 is below 60 and finished
        // drops again, so it marks single updates. At most one loop is counted per update.
        if (record.elapsed < length * loopCount) {
            latency = 0.0f;
            finished = false;
            return;
        }
        finished = true;
        latency = record.elapsed - length * loopCount;
        loopCount += 1.0f;
        // Sending comes before the latency is cleared, so the message carries the overshoot even
        // when tracking is off for repeating tracks.
        if (sendFinishedInLooping)
            sendFinished();
        if (!allowLatencyTrackingRepeat)
            latency = 0.0f;
        return;
    }
    const float overshoot = record.elapsed - length;
    const bool was = finished;
    finished = overshoot >= 0.0f;
    // Here the latency is settled before sending, so without tracking the message carries 0.
    // Finished stays true while elapsed is past the end, and only the first such update sends.
    latency = allowLatencyTrackingSingle && overshoot >= 0.0f ? overshoot : 0.0f;
    if (finished && !was)
        sendFinished();
}

void Anim::sendFinished() {
    if (!owner())
        return;
    // One message object serves every send and its value is overwritten each time, so a receiver
    // must read it at once.
    finishedMsg->setValue(latency);
    send(owner(), finishedMsg);
}

void Anim::restart() {
    latency = 0.0f;
    loopCount = 1.0f;
    // With -1 the next state entry starts its track anew and unblended, even if it is the one that
    // was playing. Properties set by the script are kept.
    currentTrack = -1;
    finished = false;
    dirty = false;
    shiftParamCount = 0;
    lastBlendTime = lastEaseFrom = lastEaseTo = 0.0f;
}

float Anim::getFrame() {
    // Elapsed time is not wrapped at loop ends, so for a repeating track this can exceed getRange.
    return owner() ? owner()->animation()->head().elapsed : 0.0f;
}

float Anim::getRange() {
    if (!owner())
        return 0.0f;
    const ePlayRecord& record = owner()->animation()->head();
    return record.rangeEnd - record.rangeStart;
}

int Anim::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "parseOption") {
        eString option;
        if (!optionText(msg, option))
            return -1;
        struct Switches {};
        static constexpr eSwitch<Switches, int> SWITCHES[] = {
            {"-lac", eSwitchMatch::EQUALS,
             [](Switches&, const char*, const char*) {
                 lenientSwitch = true;
                 return 1;
             }},
            {"-lua", eSwitchMatch::EQUALS,
             [](Switches&, const char*, const char*) {
                 listSwitch = true;
                 return 1;
             }},
        };
        // Only an exact match sets a switch and answers 1; other options give -1, the answer for
        // something not handled.
        Switches switches;
        return dispatchSwitch(SWITCHES, switches, option.c_str(), eSwitchCase::EXACT, -1);
    }
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        // The defaults repeat the member initialisers of the class, so a change to one belongs in
        // the other as well.
        visitor->enumBoolProp("sendFinishedInLooping", propertyOffset(&Anim::sendFinishedInLooping), false);
        visitor->enumBoolProp("useRandomFrame", propertyOffset(&Anim::useRandomFrame), false);
        visitor->enumFloatProp("startFrame", propertyOffset(&Anim::startFrame), 0.0f);
        visitor->enumFloatProp("endFrame", propertyOffset(&Anim::endFrame), -1.0f);
        visitor->enumFloatProp("blendTime", propertyOffset(&Anim::blendTime), 0.0f);
        visitor->enumFloatProp("blendEaseTo", propertyOffset(&Anim::blendEaseTo), 0.0f);
        visitor->enumFloatProp("blendEaseFrom", propertyOffset(&Anim::blendEaseFrom), 0.0f);
        visitor->enumBoolProp("allowLatencyTrackingSingle", propertyOffset(&Anim::allowLatencyTrackingSingle),
                              false);
        visitor->enumBoolProp("allowLatencyTrackingRepeat", propertyOffset(&Anim::allowLatencyTrackingRepeat),
                              false);
        // These are the values for loopType; DEFAULT is negative, so play leaves the choice to the
        // state and the track.
        visitor->enumIntConst("DEFAULT", -1);
        visitor->enumIntConst("SINGLE", 0);
        visitor->enumIntConst("REPEAT", 1);
        visitor->enumIntConst("QUARTZ", 2);
        visitor->enumIntProp("loopType", propertyOffset(&Anim::loopType), -1);
        visitor->enumStringProp("prefix", propertyOffset(&Anim::prefix), nullptr);
        visitor->enumStringProp("altGeoPrefix", propertyOffset(&Anim::altGeoPrefix), nullptr);
        visitor->enumMessage("dirty", nullptr);
        visitor->enumMessage("pause", nullptr);
        visitor->enumMessage("resume", nullptr);
        visitor->enumMessage("setRate", &eFloatPair::typeInfo);
        visitor->enumMessage("setRate", &eFloat::typeInfo);
        visitor->enumEvent("finished", &eFloat::typeInfo);
        visitor->enumStatus("isFinished", nullptr);
        visitor->enumStatus("isFinishedN", &eFloat::typeInfo);
        visitor->enumStatus("isBlending", nullptr);
        visitor->enumFunction("getFrame", nativeMethod(&Anim::getFrame), &Anim::typeInfo,
                              nativeAdapter<decltype(&Anim::getFrame)>, ST_FLOAT, {});
        visitor->enumFunction("getRange", nativeMethod(&Anim::getRange), &Anim::typeInfo,
                              nativeAdapter<decltype(&Anim::getRange)>, ST_FLOAT, {});
        return -1;
    }
    if (!object || !object->isKindOf(&Anim::typeInfo))
        return -1;
    auto* anim = static_cast<Anim*>(object);
    if (name == "dirty") {
        // Only sets the flag: the running track goes on until the next state entry or play call,
        // which then restarts even the same track.
        anim->dirty = true;
        return 1;
    }
    if (name == "pause" || name == "resume") {
        if (Actor* actor = anim->owner())
            name == "pause" ? actor->pauseAnim() : actor->resumeAnim();
        return 1;
    }
    if (name == "setRate") {
        // The payload decides the form: a pair sets both rate values, a single float sets the
        // first and passes 0 for the second. A message without a payload ends in the error below.
        // With no owner the message counts as handled but changes nothing.
        eRefCounter* carried =
            msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
        Actor* actor = anim->owner();
        if (carried && carried->isKindOf(&eFloatPair::typeInfo)) {
            if (actor)
                actor->animation()->setRate(static_cast<eFloatPair*>(carried)->first(),
                                            static_cast<eFloatPair*>(carried)->second());
        } else if (carried && carried->isKindOf(&eFloat::typeInfo)) {
            if (actor)
                actor->animation()->setRate(static_cast<eFloat*>(carried)->getValue(), 0.0f);
        } else {
            eErrorf("Anim::setRate(): unknown msg type %s.",
                    carried ? carried->getTypeInfo()->name() : "<none>");
        }
        return 1;
    }
    return -1;
}
