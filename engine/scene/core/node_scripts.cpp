// The script interfaces of nodes, groups, transforms and pivots: what each class declares when asked
// for "enum", and the messages it answers. Each handler passes what it does not take to its parent
// class's.
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "lang/boxes.h"
#include "lang/math/print.h"
#include "platform/console_color.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <iostream>

namespace {

// Both tests matter. The handlers cast to eEnumMsg without a further check, so the name alone
// would not justify the cast; a message called "enum" of some other class is handled as an
// ordinary message.
bool isEnumRequest(eMsg* msg) {
    return msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo);
}

// The object a message carries, when it is of the class.
template <class T>
T* parameterOf(eMsg* msg) {
    // The class test has to come before the cast, since plain messages carry no object. The caller
    // gets the same null for a message without an object, an empty one and an object of another
    // class, so it cannot tell these cases apart.
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return nullptr;
    eRefCounter* object = static_cast<eRefMsg*>(msg)->object();
    return object && object->isKindOf(&T::typeInfo) ? static_cast<T*>(object) : nullptr;
}

ScriptTypeWord classWord(const eTypeInfo& type) {
    return scriptTypeWord(&type);
}

// Messages that a node passes to its parent when no class of its own has taken them; the
// comparison is exact, including case.
constexpr const char* FORWARDED_TO_PARENT[] = {"merek_stepped_onto", "merek_stepped_out", "destroy", "touch",
                                               "untouch"};

} // namespace

bool forwardsToParent(const eString& name) {
    for (const char* forwarded : FORWARDED_TO_PARENT)
        if (name == forwarded)
            return true;
    return false;
}

// ---- eNode

void eNode::reattach(int index) {
    // Moves the node among its siblings by taking it out and putting it back. The index is applied
    // after the removal, so it counts the siblings without this node. A node that has no parent is
    // left as it is.
    eGroup* parent = _parent;
    if (!parent)
        return;
    // The parent may hold the last reference to the node, so without this one the detach could
    // destroy it before it is attached again.
    eRef<eNode> keep(this);
    parent->detachChild(this);
    parent->attachChild(this, index);
}

int eNode::meta(eObject* object, eMsg* msg) {
    // An enum request needs no object and only collects declarations; any other message needs one.
    // Both ways end in the parent class's handler, so a request gathers the declarations of the
    // whole chain, the most derived class first.
    if (isEnumRequest(msg)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // A null type declares a message without a parameter. These names are matched by hand in
        // the branch below, so a name added here needs a case there too, while the methods given
        // to enumNativeMethod have no case in this handler.
        for (const char* name :
             {"show", "hide", "enable", "disable", "hierarchicalEnable", "hierarchicalDisable",
              "hierarchicalShow", "hierarchicalHide", "disableForever", "reattachAsLast", "reattachAsFirst"})
            e->enumMessage(name, nullptr);
        enumNativeMethod<eNode>(e, "isVisible", &eNode::scriptIsVisible, ST_BOOL, {});
        enumNativeMethod<eNode>(e, "isEnabled", &eNode::scriptIsEnabled, ST_BOOL, {});
        enumNativeMethod<eNode>(e, "setAlpha", &eNode::scriptSetAlpha, ST_VOID, {ST_FLOAT});
        enumNativeMethod<eNode>(e, "getAlpha", &eNode::scriptGetAlpha, ST_FLOAT, {});
        enumNativeMethod<eNode>(e, "getName", &eNode::scriptGetName, ST_STR, {});
        enumNativeMethod<eNode>(e, "setName", &eNode::scriptSetName, ST_VOID, {ST_STR});
        enumNativeMethod<eNode>(e, "detach", &eNode::scriptDetach, ST_VOID, {});
        enumNativeMethod<eNode>(e, "getParent", &eNode::scriptGetParent, classWord(eGroup::typeInfo), {});
        // The cells the node is drawn in, so that a script can report where a mover's parts went.
        enumNativeMethod<eNode>(e, "getLayerMask", &eNode::getLayerMask, ST_INT, {});
    } else if (object) {
        auto* node = static_cast<eNode*>(object);
        const eString& name = msg->name();
        if (name == "show" || name == "hide") {
            bool show = name == "show";
            if (!show && node->_name.iStartsWith("Point01"))
                std::cout << "X" << std::endl;
            node->setVisible(show);
            return 1;
        }
        if (name == "enable" || name == "disable") {
            node->setEnabled(name == "enable");
            return 1;
        }
        if (name == "hierarchicalEnable" || name == "hierarchicalDisable") {
            hierarchicalSetEnable(node, name == "hierarchicalEnable");
            return 1;
        }
        if (name == "hierarchicalShow" || name == "hierarchicalHide") {
            hierarchicalSetVisible(node, name == "hierarchicalShow");
            return 1;
        }
        if (name == "disableForever") {
            // Clears RESTART_ENABLED along with ENABLED, writing the flags directly where
            // "disable" goes through setEnabled.
            node->setFlags(ENABLED | RESTART_ENABLED, false);
            return 1;
        }
        if (name == "reattachAsLast" || name == "reattachAsFirst") {
            // An index of -1 asks for the last place and 0 for the first. The message counts as
            // answered even when the node has no parent and nothing moves.
            node->reattach(name == "reattachAsLast" ? -1 : 0);
            return 1;
        }
        // Reached only after the derived classes' handlers have let the message through. It goes
        // to the parent's handleMsg, so the parent can take it or pass it on to its own parent,
        // and its answer becomes this node's answer. At a node without a parent the message falls
        // through to the base handler.
        if (node->_parent && forwardsToParent(name))
            return node->_parent->handleMsg(msg);
    }
    return eRefCounter::typeInfo.handler()(object, msg);
}

// ---- eGroup

void eGroup::scriptAttachChild1(eNode* node) {
    // A script may pass a null node; it is ignored here so that attachChild is not called with it.
    if (node)
        attachChild(node, -1);
}

void eGroup::scriptAttachChild(eNode* node, int index) {
    if (node)
        attachChild(node, index);
}

eNode* eGroup::scriptGetIthChild(int i) {
    // With three children, 0 to 2 give a child, while -1 and 3 give null instead of reading
    // outside the array.
    return i >= 0 && i < _children.count() ? _children[i].get() : nullptr;
}

int eGroup::meta(eObject* object, eMsg* msg) {
    if (isEnumRequest(msg)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // Declared once for each parameter type it accepts; the handler below tells the two apart
        // by the class of the object carried.
        e->enumMessage("detachChild", &eString2::typeInfo);
        e->enumMessage("detachChild", &eNode::typeInfo);
        e->enumMessage("findAndDetachChild", &eString2::typeInfo);
        ScriptTypeWord node = classWord(eNode::typeInfo);
        enumNativeMethod<eGroup>(e, "attachChild1", &eGroup::scriptAttachChild1, ST_VOID, {node});
        enumNativeMethod<eGroup>(e, "attachChild", &eGroup::scriptAttachChild, ST_VOID, {node, ST_INT});
        enumNativeMethod<eGroup>(e, "numChildren", &eGroup::scriptNumChildren, ST_INT, {});
        enumNativeMethod<eGroup>(e, "getIthChild", &eGroup::scriptGetIthChild, node, {ST_INT});
    } else if (object) {
        auto* group = static_cast<eGroup*>(object);
        if (msg->name() == "findAndDetachChild") {
            // The search covers the subtree and starts at the group itself, so a group whose own
            // name matches is the one detached, from its own parent. A name that is not found
            // changes nothing, yet the message still counts as answered.
            if (eString2* text = parameterOf<eString2>(msg))
                if (eNode* found = group->findNode(text->getValue()))
                    found->detach();
            return 1;
        }
        if (msg->name() == "detachChild") {
            // A string is looked up among the children, while a node is handed to detachChild
            // directly. Any other parameter does nothing, and the message is still answered, so
            // the parent classes do not see it.
            if (eString2* text = parameterOf<eString2>(msg)) {
                if (eNode* found = group->findChild(text->getValue()))
                    found->detach();
            } else if (eNode* node = parameterOf<eNode>(msg)) {
                group->detachChild(node);
            }
            return 1;
        }
    }
    return eNode::meta(object, msg);
}

// ---- eTransform

int eTransform::meta(eObject* object, eMsg* msg) {
    // There is no object branch because this class only declares native methods; every other
    // message goes straight on to the group's handler.
    if (isEnumRequest(msg)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        using T = eTransform;
        enumNativeMethod<T>(e, "setPosP", &T::scriptSetPos, ST_VOID, {ST_PT3F});
        enumNativeMethod<T>(e, "setRotQ", &T::scriptSetRot, ST_VOID, {ST_QUATF});
        enumNativeMethod<T>(e, "setSclF", &T::scriptSetScl, ST_VOID, {ST_FLOAT});
        enumNativeMethod<T>(e, "getPos", &T::scriptGetPos, ST_PT3F, {});
        enumNativeMethod<T>(e, "getRot", &T::scriptGetRot, ST_QUATF, {});
        enumNativeMethod<T>(e, "getScl", &T::scriptGetScl, ST_FLOAT, {});
        enumNativeMethod<T>(e, "getWorldPos", &T::scriptGetWorldPos, ST_PT3F, {});
        enumNativeMethod<T>(e, "getWorldRot", &T::scriptGetWorldRot, ST_QUATF, {});
        enumNativeMethod<T>(e, "getWorldScl", &T::scriptGetWorldScl, ST_FLOAT, {});
        enumNativeMethod<T>(e, "setSRPCtrl", &T::scriptSetSRPCtrl, ST_VOID,
                            {classWord(eCtrl<eSRP>::typeInfo)});
    }
    return eGroup::meta(object, msg);
}

// ---- ePivot

namespace {

// One row ties a message name to a flag and the value it sets. The same table drives both the
// handling and the declaration, so a new row is answered and announced without further code.
struct FlagSwitch {
    const char* name;
    std::uint32_t flag;
    bool on;
};

// The switches, and whether they move the bound.
constexpr FlagSwitch PIVOT_SWITCHES[] = {
    {"setCtrlBlendEnabled", eNode::CTRL_BLEND, true},
    {"setCtrlBlendDisabled", eNode::CTRL_BLEND, false},
    {"disableRelativeCtrl", eNode::CTRL_RELATIVE, false},
    {"enableRelativeCtrl", eNode::CTRL_RELATIVE, true},
    {"enableSRPInheritance", eNode::INHERIT_SRP, true},
    {"disableSRPInheritance", eNode::INHERIT_SRP, false},
    {"enableAnimInheritance", eNode::INHERIT_ANIM, true},
    {"disableAnimInheritance", eNode::INHERIT_ANIM, false},
};

// Degrees to the 16-bit angle units of a turn of 65536, truncated.
constexpr float UNITS_PER_DEGREE = 182.04445f;

} // namespace

void ePivot::play(eMsg* msg) {
    // A frozen pivot ignores the request before its parameter is even looked at, though
    // handlePivotMsg still reports the message as answered.
    if (isFrozen())
        return;
    int track = 0;
    if (eFloat* number = parameterOf<eFloat>(msg)) {
        // The cast truncates towards zero before the range is checked: 2.7 selects track 2, and
        // -0.5 becomes track 0 and is accepted. With three tracks, 0 to 2 are valid and 3 is
        // reported and dropped.
        track = int(number->getValue());
        if (track < 0 || track >= _animate.trackCount()) {
            std::cout << colorRed << getFullName() << " trackID " << track << " out of range." << colorEndl;
            return;
        }
    } else if (eString2* name = parameterOf<eString2>(msg)) {
        track = _animate.findTrack(name->getValue());
        if (track < 0) {
            std::cout << colorRed
                      << eString::format("WARNING: ePivot::play(): Anim <%s> not found in actor '%s'.\n",
                                         name->getValue().c_str(), getName().c_str())
                      << colorDefault << std::flush;
            return;
        }
    } else if (msg->isKindOf(&eRefMsg::typeInfo) && static_cast<eRefMsg*>(msg)->object()) {
        // An object that is neither a number nor a string starts nothing. Only a message with no
        // object at all gets past this point with the default, track 0.
        return;
    }
    _animate.play(track, 0.0f, 0.0f, 0.0f);
}

// Returns 1 for a message that is finished here and -1 for one that meta must pass on to
// eTransform.
int ePivot::handlePivotMsg(eMsg* msg) {
    const eString& name = msg->name();
    for (const FlagSwitch& flagSwitch : PIVOT_SWITCHES)
        if (name == flagSwitch.name) {
            setFlags(flagSwitch.flag, flagSwitch.on);
            // Whether the pivot follows its parent decides where it stands, so this switch
            // invalidates the bound; the blend, relative and animation switches do not.
            if (flagSwitch.flag == INHERIT_SRP)
                markBoundDirty();
            return 1;
        }
    if (name == "restart") {
        // The initial state is put back first, so that the launch starts from it and not from
        // wherever the pivot had got to.
        restoreInitialState(&_animate);
        launchScene(this);
        return 1;
    }
    if (name == "play") {
        play(msg);
        return 1;
    }
    if (name == "pause" || name == "resume") {
        name == "pause" ? pauseAnim() : resumeAnim();
        return 1;
    }
    if (name == "setScl") {
        // A missing or wrong parameter leaves the scale alone, but the message is still consumed.
        // Each write to the local transform in this handler is followed by markBoundDirty, since
        // the old bound no longer fits.
        if (eFloat* scale = parameterOf<eFloat>(msg)) {
            _localSRP.scale = scale->getValue();
            markBoundDirty();
        }
        return 1;
    }
    if (name == "setRotZ") {
        if (eFloat* degrees = parameterOf<eFloat>(msg)) {
            // 90 degrees gives 16384 units, a quarter of 65536. The fraction is dropped towards
            // zero, so 1 degree gives 182 and -1 gives -182. Angles beyond a full turn are not
            // wrapped here: 720 degrees gives 131072.
            auto units = std::int32_t(degrees->getValue() * UNITS_PER_DEGREE);
            _localSRP.rotation = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), units);
            markBoundDirty();
        }
        return 1;
    }
    if (name == "setRate") {
        // A pair supplies both arguments of setRate; a single number supplies the first and leaves
        // the second at zero.
        if (eFloatPair* pair = parameterOf<eFloatPair>(msg))
            _animate.setRate(pair->first(), pair->second());
        else if (eFloat* rate = parameterOf<eFloat>(msg))
            _animate.setRate(rate->getValue(), 0.0f);
        return 1;
    }
    // These three leave the message open for other receivers.
    if (name == "setPos" || name == "setRot" || name == "setInitialPosRot") {
        eTransform* node = parameterOf<eTransform>(msg);
        if (!node)
            return -1;
        // World values are copied into the local or initial transform as they are, with no
        // conversion to the parent's space, so the pivot lands on the other node where no parent
        // transform is applied to it.
        const eSRP& world = node->getWorldSRP();
        if (name == "setPos") {
            _localSRP.position = world.position;
            markBoundDirty();
        } else if (name == "setRot") {
            _localSRP.rotation = world.rotation;
            markBoundDirty();
        } else {
            // The whole transform is overwritten next, so the initial scale is saved and put back:
            // an initial scale of 2 stays 2 even if the other node's world scale is 5. The local
            // transform is not touched, hence no markBoundDirty.
            float scale = _initialSRP.scale;
            _initialSRP = world;
            _initialSRP.scale = scale;
            std::cout << "setInitialSRP: ";
            printSRP(std::cout, _initialSRP) << std::endl;
        }
        return -1;
    }
    return -1;
}

int ePivot::meta(eObject* object, eMsg* msg) {
    if (isEnumRequest(msg)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        using P = ePivot;
        // Declared three times because play accepts no parameter, a track number or a track name.
        e->enumMessage("play", nullptr);
        e->enumMessage("play", &eFloat::typeInfo);
        e->enumMessage("play", &eString2::typeInfo);
        e->enumMessage("pause", nullptr);
        e->enumMessage("resume", nullptr);
        e->enumMessage("restart", nullptr);
        e->enumMessage("setPos", &eTransform::typeInfo);
        e->enumMessage("setRot", &eTransform::typeInfo);
        e->enumMessage("setScl", &eFloat::typeInfo);
        e->enumMessage("setRotZ", &eFloat::typeInfo);
        e->enumMessage("setInitialPosRot", &eTransform::typeInfo);
        enumNativeMethod<P>(e, "getTime", &P::scriptGetTime, ST_FLOAT, {});
        enumNativeMethod<P>(e, "getRotZ", &P::scriptGetRotZ, ST_FLOAT, {});
        enumNativeMethod<P>(e, "numTracks", &P::scriptNumTracks, ST_INT, {});
        enumNativeMethod<P>(e, "isAtEndOfTrack", &P::scriptIsAtEndOfTrack, ST_BOOL, {});
        enumNativeMethod<P>(e, "setOuterTime", &P::scriptSetOuterTime, ST_VOID, {ST_FLOAT});
        enumNativeMethod<P>(e, "restartOuterAnim", &P::scriptRestartOuterAnim, ST_VOID, {});
        enumNativeMethod<P>(e, "pauseOuterAnim", &P::scriptPauseOuterAnim, ST_VOID, {});
        enumNativeMethod<P>(e, "resumeOuterAnim", &P::scriptResumeOuterAnim, ST_VOID, {});
        enumNativeMethod<P>(e, "playFromFrame", &P::scriptPlayFromFrame, ST_VOID, {ST_FLOAT});
        for (const FlagSwitch& flagSwitch : PIVOT_SWITCHES)
            e->enumMessage(flagSwitch.name, nullptr);
        enumNativeMethod<P>(e, "setInitialPos", &P::scriptSetInitialPos, ST_VOID, {ST_PT3F});
        enumNativeMethod<P>(e, "setInitialRot", &P::scriptSetInitialRot, ST_VOID, {ST_QUATF});
        enumNativeMethod<P>(e, "setInitialScl", &P::scriptSetInitialScl, ST_VOID, {ST_FLOAT});
        enumNativeMethod<P>(e, "getInitialPos", &P::scriptGetInitialPos, ST_PT3F, {});
        enumNativeMethod<P>(e, "getInitialRot", &P::scriptGetInitialRot, ST_QUATF, {});
        enumNativeMethod<P>(e, "getInitialScl", &P::scriptGetInitialScl, ST_FLOAT, {});
        e->enumMessage("setRate", &eFloatPair::typeInfo);
        e->enumMessage("setRate", &eFloat::typeInfo);
    } else if (object) {
        // Only -1 lets the message continue to eTransform and the classes above it; any other
        // value ends the handling here.
        int answer = static_cast<ePivot*>(object)->handlePivotMsg(msg);
        if (answer != -1)
            return answer;
    }
    return eTransform::meta(object, msg);
}
