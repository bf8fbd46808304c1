/*
 * Lets an enemy's script take part in group combat by passing its requests on to theGroupManager.
 * eGroupCtrl registers on begin and is forgotten on end, and in between its group number selects
 * the attack limits and semaphores that its calls act on. That number comes from updateMembership
 * and is -1 while the enemy has no group. Scripts come in through status for queries and coin
 * actions, and through meta for semaphore messages and native methods. Losing the right to attack
 * goes the other way, as a setAttackSemaphoreF message to the owner. eGroupInfo only holds tuning
 * values, which meta exposes as properties.
 */
#include "gadgets/ai/group_ctrl.h"

#include "gadgets/ai/group_manager.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eGroupCtrl, Gadget, eCreate<eGroupCtrl>, eGroupCtrl::meta);
E_TABLE_CLASS_RECORD(eGroupInfo, Gadget, eCreate<eGroupInfo>, eGroupInfo::meta);

namespace {

// A null argument or one of another type gives a default string, so status can compare names
// without checking the type first.
eString textArgument(eObject* argument) {
    if (argument && argument->isKindOf(&eString2::typeInfo))
        return static_cast<eString2*>(argument)->getValue();
    return eString();
}

} // namespace

// Covers a gadget destroyed without end. After end the flag is already false, so the manager is
// not asked to forget it twice.
eGroupCtrl::~eGroupCtrl() {
    if (_registered)
        theGroupManager.forgetEnemy(this);
}

Actor* eGroupCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Without an owner there is no enemy to register, and the flag stays false so that end and the
    // destructor leave the manager alone.
    if (owner) {
        _registered = true;
        theGroupManager.registerEnemy(this);
    }
    return result;
}

// An enemy whose control ends leaves the manager at once, so that no list keeps a member that may
// be freed; a new begin registers it again.
void eGroupCtrl::end(Actor* owner, State* state) {
    if (_registered)
        theGroupManager.forgetEnemy(this);
    _registered = false;
    group = -1;
    Gadget::end(owner, state);
}

// Resets only this gadget's own state. The registration stays, and the manager is not told that
// the group was dropped, unlike in die.
void eGroupCtrl::restart() {
    group = -1;
    dead = false;
    isAttacking = false;
}

// Keeps the current group while three things hold: the group is still on this mesh, it has a hero,
// and that hero is inside the enemy's owner box. If one fails, the manager picks a group again. A
// dead enemy gets -1 and does not join.
int eGroupCtrl::updateMembership(eNaviMesh* mesh) {
    if (dead)
        return -1;
    Actor* enemy = owner();
    if (group >= 0 && group < eGroupManager::MAX_GROUPS) {
        Actor* hero = theGroupManager.playerHero(group);
        if (theGroupManager.groupMeshIs(group, mesh) && hero &&
            theGroupManager.isInsideOwnerBox(enemy, hero->getWorldSRP().position, 0.0f))
            return group;
    }
    // Leaving a group ends the enemy's turn to attack. The message goes out before group is
    // overwritten, and only if there was a group to leave.
    if (group >= 0 && enemy)
        sendMsg(enemy, "setAttackSemaphoreF");
    group = theGroupManager.joinGroup(mesh, this);
    return group;
}

// The limit belongs to the group, so one enemy's call changes it for the other members too.
// Outside the zone it becomes 10; inside, the manager's own value returns. The refresh must come
// second, so that the semaphore is worked out from the new limit.
void eGroupCtrl::setInZone(bool inZone) {
    if (inZone)
        theGroupManager.restoreMaxAttackers(group);
    else
        theGroupManager.setMaxAttackers(group, 10);
    theGroupManager.refreshAttackSemaphore(group);
}

// Only takes the right to attack away: an enemy within the rank gets no message here.
void eGroupCtrl::checkAttackRank() {
    if (!theGroupManager.isWithinAttackRank(this, group) && owner())
        sendMsg(owner(), "setAttackSemaphoreF");
}

int eGroupCtrl::sideBalance() {
    return theGroupManager.sideBalance(this);
}

// The manager needs the old number, so it is told before group is cleared. The dead flag then
// keeps updateMembership from joining again until reborn or restart clears it. The enemy stays
// registered, as only end and the destructor undo that.
void eGroupCtrl::die() {
    theGroupManager.leaveGroup(group, this);
    group = -1;
    dead = true;
}

// Sets the limit to 2 whatever it was, so repeated calls do not add up.
// restoreDefaultAttackersAmount undoes it. Without a group both do nothing.
void eGroupCtrl::incAttackersAmount() {
    if (group < 0)
        return;
    theGroupManager.setMaxAttackers(group, 2);
    theGroupManager.refreshAttackSemaphore(group);
}

void eGroupCtrl::restoreDefaultAttackersAmount() {
    if (group < 0)
        return;
    theGroupManager.restoreMaxAttackers(group);
    theGroupManager.refreshAttackSemaphore(group);
}

int eGroupCtrl::timeToRotate() {
    return theGroupManager.timeToRotate(owner());
}

// Answers the script by name. Queries return the manager's or the owner's answer, while pure
// actions such as the coin calls return true whatever came of them. Names not matched here go to
// Gadget. A name added here also belongs in the enum branch of meta, which declares it with its
// argument type.
bool eGroupCtrl::status(const eString& name, eObject* argument) {
    eGroupManager& m = theGroupManager;
    Actor* me = owner();
    if (name == "meGet")
        return me && me->isInState(textArgument(argument).c_str());
    if (name == "anyGet")
        return m.anyInState(textArgument(argument).c_str());
    if (name == "checkSemaphore")
        return m.getSemaphore(textArgument(argument), group);
    if (name == "getMyName")
        return me && me->getName() == textArgument(argument);
    if (name == "notifyDanger") {
        m.notifyDanger(me);
        return true;
    }
    if (name == "overtakeCoin") {
        m.overtakeCoin(me);
        return true;
    }
    if (name == "relieveCoin") {
        m.relieveCoin(me);
        return true;
    }
    if (name == "overtakeAttack") {
        m.overtakeAttack(me);
        return true;
    }
    // One branch serves both names; the second comparison turns the name into the flag.
    if (name == "disableCanAttack" || name == "enableCanAttack") {
        m.setCanAttack(me, name == "enableCanAttack");
        return true;
    }
    float x = 0.0f;
    if (name == "canAttackBeOvertaken") {
        numberArgument(argument, x);
        return m.canAttackBeOvertaken(me, x);
    }
    if (name == "isHeroAttackedByOther")
        return m.isHeroAttackedByOther(me);
    // The three variants share one manager call, which is handed the name itself to tell them
    // apart.
    if (name == "requestNewPos" || name == "requestNewPos4Predator" || name == "requestNewPosSkipHero")
        return m.requestNewPos(me, name.c_str());
    if (name == "nowAttackingGT") {
        numberArgument(argument, x);
        // Strictly greater: an argument of 2 is true with three attackers and false with two.
        return x < float(m.nowAttackingCount());
    }
    if (name == "sendToNmPt")
        return m.sendToNaviPoint(me);
    if (name == "setLAT")
        return m.setLastAttackTime();
    if (name == "canAnt") {
        numberArgument(argument, x);
        return m.canAnt(x);
    }
    return Gadget::status(name, argument);
}

// Has two jobs: on enum it declares what scripts may use, and otherwise it handles the three
// semaphore messages. Everything else goes to Gadget's handler, and so does enum once the entries
// here are added, so that the base class can add its own.
int eGroupCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        for (const char* text : {"meGet", "anyGet", "checkSemaphore", "getMyName"})
            e->enumStatus(text, &eString2::typeInfo);
        for (const char* plain : {"notifyDanger", "overtakeCoin", "relieveCoin", "overtakeAttack",
                                  "disableCanAttack", "enableCanAttack"})
            e->enumStatus(plain, nullptr);
        e->enumStatus("canAttackBeOvertaken", &eFloat::typeInfo);
        for (const char* plain :
             {"isHeroAttackedByOther", "requestNewPos", "requestNewPos4Predator", "requestNewPosSkipHero"})
            e->enumStatus(plain, nullptr);
        e->enumStatus("nowAttackingGT", &eFloat::typeInfo);
        e->enumStatus("sendToNmPt", nullptr);
        e->enumStatus("setLAT", nullptr);
        e->enumStatus("canAnt", &eFloat::typeInfo);
        for (const char* message : {"setSemaphoreT", "setSemaphoreF", "defineSemaphore"})
            e->enumMessage(message, &eString2::typeInfo);
        e->enumEvent("setAttackSemaphoreF", nullptr);
        e->enumBoolProp("useGlobalGM", 0, false);
        enumNativeMethod<eGroupCtrl>(e, "setIsAttacking", &eGroupCtrl::setIsAttacking, ST_VOID, {ST_BOOL});
        enumNativeMethod<eGroupCtrl>(e, "die", &eGroupCtrl::die, ST_VOID, {});
        enumNativeMethod<eGroupCtrl>(e, "reborn", &eGroupCtrl::reborn, ST_VOID, {});
        enumNativeMethod<eGroupCtrl>(e, "incAttackersAmount", &eGroupCtrl::incAttackersAmount, ST_VOID, {});
        enumNativeMethod<eGroupCtrl>(e, "restoreDefaultAttackersAmount",
                                     &eGroupCtrl::restoreDefaultAttackersAmount, ST_VOID, {});
        enumNativeMethod<eGroupCtrl>(e, "timeToRotate", &eGroupCtrl::timeToRotate, ST_INT, {});
        enumNativeMethod<eGroupCtrl>(e, "calcFuzzyDelay", &eGroupCtrl::calcFuzzyDelay, ST_INT, {});
        return Gadget::typeInfo.handler()(object, msg);
    }
    // The type is checked before the casts below, since object arrives as a plain eObject.
    if (object && object->isKindOf(&eGroupCtrl::typeInfo) &&
        (name == "setSemaphoreT" || name == "setSemaphoreF" || name == "defineSemaphore")) {
        eRefCounter* payload = messageObject(msg);
        // A semaphore is named by a string payload; without one the message is refused with -1 and
        // nothing changes.
        if (!payload || !payload->isKindOf(&eString2::typeInfo))
            return -1;
        auto* self = static_cast<eGroupCtrl*>(object);
        eString semaphore = static_cast<eString2*>(payload)->getValue();
        // Defining always uses group 0 and the value false, whatever group the sender is in.
        // Setting uses the sender's own group at that moment, so the same name can hold a
        // different value in each group.
        if (name == "defineSemaphore")
            theGroupManager.setSemaphore(semaphore, 0, false);
        else
            theGroupManager.setSemaphore(semaphore, self->group, name == "setSemaphoreT");
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

bool eGroupInfo::status(const eString& name, eObject* argument) {
    return Gadget::status(name, argument);
}

// These values repeat the member initialisers in the class and the defaults declared in meta.
// Change all three together, or a restarted enemy will differ from a new one.
void eGroupInfo::restart() {
    canAttack = true;
    canGoto = true;
    attackRng = 0.0f;
    maxToAttack = 1;
    maxToGoto = 10;
    findGoodShotPos = false;
    surroundZone = 500.0f;
    closeZone = 250.0f;
    minDistToNextPos = 320.0f;
    maxDistToNextPos = 620.0f;
}

// Each property is bound to its field by offset, so a value set through it reaches the field
// without passing a setter, and no range is checked here. enum then continues to Gadget's handler
// like other messages.
int eGroupInfo::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("canAttack", propertyOffset(&eGroupInfo::canAttack), true);
        e->enumBoolProp("canGoto", propertyOffset(&eGroupInfo::canGoto), true);
        e->enumFloatProp("attackRng", propertyOffset(&eGroupInfo::attackRng), 0.0f);
        e->enumIntProp("maxToAttack", propertyOffset(&eGroupInfo::maxToAttack), 1);
        e->enumIntProp("maxToGoto", propertyOffset(&eGroupInfo::maxToGoto), 10);
        e->enumBoolProp("findGoodShotPos", propertyOffset(&eGroupInfo::findGoodShotPos), false);
        e->enumFloatProp("surroundZone", propertyOffset(&eGroupInfo::surroundZone), 500.0f);
        e->enumFloatProp("closeZone", propertyOffset(&eGroupInfo::closeZone), 250.0f);
        e->enumFloatProp("minDistToNextPos", propertyOffset(&eGroupInfo::minDistToNextPos), 320.0f);
        e->enumFloatProp("maxDistToNextPos", propertyOffset(&eGroupInfo::maxDistToNextPos), 620.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
