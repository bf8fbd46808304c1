/*
 * Ties the script runtime to the engine layers below it, which see plain nodes and ask about
 * actors through link objects. Each link here casts the node to Actor and answers from the actor
 * or its script. A constant table holds the runtime's class records. The bind path hands that
 * table over whole and also sets the zone link, while the register path walks it record by record.
 * Both go through linkRuntime, which sets the other two links and installs the interpreter.
 */
#include "script/runtime/interpreter/runtime_classes.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/npc_map.h"
#include "engine/scene/nodes/zone.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_time_ctrl.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/when.h"
#include "script/runtime/code/script_objects.h"
#include "script/runtime/gadgets/actor_thrower.h"
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/gadgets/collision_gadgets.h"
#include "script/runtime/gadgets/debug_gadgets.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/runtime/gadgets/instance_container.h"
#include "script/runtime/gadgets/math_helpers.h"
#include "script/runtime/gadgets/value_gadgets.h"
#include "script/runtime/interpreter/interpreter.h"
#include "script/vocabulary/vocabulary_classes.h"

namespace {

// The loop in registerScriptRuntimeClasses walks this table from the top, so the order here is the
// order in which it registers classes that have no id yet.
constexpr eClassRegistration RUNTIME_CLASSES[] = {
    eRegistrationOf<Gadget>(),
    eRegistrationOf<eMathHelpers>(),
    eRegistrationOf<State>(),
    eRegistrationOf<Property>(),
    eRegistrationOf<TObject>(),
    eRegistrationOf<When>(),
    eRegistrationOf<ePersistentFloatRef>(),
    eRegistrationOf<Actor>(),
    eRegistrationOf<NodeRefLinker>(),
    eRegistrationOf<SessionFloat>(),
    eRegistrationOf<CommitableFloat>(),
    eRegistrationOf<Script>(),
    eRegistrationOf<TArray>(),
    eRegistrationOf<TRefArray>(),
    eRegistrationOf<TStrArray>(),
    eRegistrationOf<WhenGadget>(),
    eRegistrationOf<WhenActorClass>(),
    eRegistrationOf<WhenMe>(),
    eRegistrationOf<WhenWorld>(),
    eRegistrationOf<NodeDesc>(),
    eRegistrationOf<Anim>(),
    eRegistrationOf<eBackSender>(),
    eRegistrationOf<Float>(),
    eRegistrationOf<Key>(),
    eRegistrationOf<Rnd>(),
    eRegistrationOf<Timer>(),
    eRegistrationOf<MsgDumper>(),
    eRegistrationOf<StateDumper>(),
    eRegistrationOf<AnimDumper>(),
    eRegistrationOf<PropDumper>(),
    eRegistrationOf<eIntArray>(),
    eRegistrationOf<ePropChangedMsg>(),
    eRegistrationOf<eCollision>(),
    eRegistrationOf<eCollisionPrimitive>(),
    eRegistrationOf<eCollisionSphere>(),
    eRegistrationOf<eCollisionCylinder>(),
    eRegistrationOf<eCollisionMesh>(),
    eRegistrationOf<eTurnCollisionOff>(),
    eRegistrationOf<eSetCollisionFlags>(),
    eRegistrationOf<eActorThrower>(),
    eRegistrationOf<eInstanceContainer>(),
    eRegistrationOf<eFloatCtrlActorTimeWrapper>(),
};

// The scene's searches by script ask the actor for the path it was made from.
class ActorScriptName final : public eActorScriptLink {
public:
    bool scriptName(eNode* node, eString& name) override {
        // The cast is unchecked, unlike the dynamic_cast in the links below, so node must really
        // be an Actor. The name is overwritten whatever it held.
        name = static_cast<Actor*>(node)->getDefName(true);
        return true;
    }
};

// linkRuntime passes on this object's address, so it has static storage and stays valid after that
// call returns.
ActorScriptName theActorScriptName;

// The NPC maps' actor queries: script kinds, state paths, the exclusion word and the hero.
class NPCMapActors final : public eNPCMapActorLink {
public:
    bool isScriptKindOf(const eNode* node, const eString& scriptName) override {
        // A null node or one that is no Actor gives a null pointer here, and the answer is then
        // false instead of an error.
        auto* actor = dynamic_cast<const Actor*>(node);
        return actor && actor->isScriptKindOf(scriptName.c_str());
    }
    bool isInState(const eNode* node, const eString& stateName) override {
        auto* actor = dynamic_cast<const Actor*>(node);
        return actor && actor->isInState(stateName.c_str());
    }
    std::uint32_t exclusionWord(const eNode* node) override {
        auto* actor = dynamic_cast<const Actor*>(node);
        // A node that is no actor gets 0, a word with no bits set.
        return actor ? actor->npcExclusionWord : 0;
    }
    eTransform* hero() override { return runtimeLink().currentHero(); }
};

NPCMapActors theNPCMapActors;

// What the runtime's lower layers reach through links: the scene's searches and the
// interpreter that runs compiled code.
void linkRuntime() {
    setActorScriptLink(&theActorScriptName);
    setNPCMapActorLink(&theNPCMapActors);
    installInterpreter();
}

// Zones record actors whose script is of their actor class or extends it.
class ActorsOfScriptClass final : public eZoneActorLink {
public:
    bool isActorOfClass(eNode* node, const eString& actorClass) override {
        auto* actor = dynamic_cast<Actor*>(node);
        // The tests run from left to right: a node that is no actor, or an actor without a script,
        // yields false before inheritsName is reached.
        return actor && actor->script() && actor->script()->inheritsName(actorClass.c_str());
    }
};

ActorsOfScriptClass theActorsOfScriptClass;

} // namespace

std::span<const eClassRegistration> scriptRuntimeClassRegistrations() {
    // The span points at the static table and copies nothing, so callers may keep it.
    return RUNTIME_CLASSES;
}

void bindScriptRuntimeClasses() {
    ClassTable::bind(scriptRuntimeClassRegistrations());
    linkRuntime();
    setZoneActorLink(&theActorsOfScriptClass);
}

void registerScriptRuntimeClasses() {
    registerScriptVocabularyClasses();
    linkRuntime();
    // An id word of 0 marks a class that is not registered yet. Classes that already have an id
    // are passed over, which is what allows repeated calls.
    for (const eClassRegistration& registration : RUNTIME_CLASSES)
        if (*registration.classId == 0)
            Object::registerClass(registration);
}
