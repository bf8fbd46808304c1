/*
 * Lets scripts throw through a group of throwers and hands present boxes to enemies of one egg
 * pool. begin finds the pool and the slot of the eggs' navigation helper, and the navigation
 * listener and the box logic work from what it found. Script messages enter through meta, which
 * calls the throw methods; these choose slots and end in throwAt. update turns frames into seconds
 * for advance, which waits out the pause, picks an enemy and then watches it. The holder's index
 * is shared by all choosers, while presentActive marks the chooser that set it.
 */
#include "gadgets/items/thrower_chooser.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/transform.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/node_container.h"
#include "gadgets/ai/script_cells.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/multi_target_thrower.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eThrowerChooser, Gadget, eCreate<eThrowerChooser>, eThrowerChooser::meta);

namespace {

// Special enemies whose factories always present in combo group 1.
constexpr const char* SINGLE_COMBO_KINDS[] = {"EnemyBoss", "EnemyGiant", "EnemyQueen", "EnemyGuardian"};

constexpr float FRAMES_PER_SECOND = 30.0f;

// The enemy script's property that says it may carry a present box.
constexpr int PRESENT_CELL = 3;

// Null until setLevelIndexSource is called; setupComboGroup then works with level -1, which falls
// in its low-level branch.
int (*theLevelIndexSource)() = nullptr;

int heardGotoNaviPts(eObject* gadget, eMsg* msg);

} // namespace

// The returned reference lets a chooser claim the box by writing a pool position here. The number
// alone does not tell whose pool it belongs to; presentActive in the chooser that wrote it does.
int& eThrowerChooser::presentIndex() {
    static int index = -1;
    return index;
}

void eThrowerChooser::setLevelIndexSource(int (*source)()) {
    theLevelIndexSource = source;
}

Actor* eThrowerChooser::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (numThrowers == 0)
        errorf("_numThrowers = 0");
    if (numThrowers > MAX_THROWERS || numThrowers < 0)
        errorf("Może być maksymalnie %i naviPoints w EnemyFactory.", MAX_THROWERS);
    // Slots past the count in use are marked: with numThrowers at 3, throwers[3] and throwers[4]
    // get livesInEgg.
    for (int i = numThrowers; i < MAX_THROWERS; ++i)
        if (throwers[i])
            throwers[i]->livesInEgg = true;

    // A factory found through the state wins; the owner's gadgets are searched when there is none.
    pool = static_cast<eEggsFactory*>(findGadget(state, &eEggsFactory::typeInfo));
    if (!pool && owner) {
        const int slot = Actor::findGadgetOfType(owner, &eEggsFactory::typeInfo);
        pool = slot >= 0 ? static_cast<eEggsFactory*>(owner->gadget(slot)) : nullptr;
    }
    if (!pool)
        errorf("need eEggsFactory.");
    theGroupManager.registerFactory(owner);

    // The slot is looked up once, on the first egg, and heardGotoNaviPts uses it for every egg, so
    // the pool's eggs need the same gadget order.
    Actor* first = pool->eggCount() > 0 ? pool->eggs[0].get() : nullptr;
    naviHelperIndex = first ? Actor::findGadgetOfType(first, &eNaviMeshHelper::typeInfo) : -1;
    if (naviHelperIndex < 0)
        errorf("need eNaviMeshHelper in egg.");
    if (comboGroup > MAX_COMBO_GROUP)
        errorf("comboGroup(%i) out of range. max %i.", comboGroup, MAX_COMBO_GROUP);
    return result;
}

void eThrowerChooser::end(Actor* owner, State* state) {
    // The index is shared, so it is cleared here just when this chooser set it; otherwise ending
    // one chooser would drop another's holder.
    if (presentActive)
        presentIndex() = -1;
    presentActive = false;
    pool = nullptr;
    Gadget::end(owner, state);
}

// Unlike end, this clears the shared index whoever holds the box, and the pause starts again from
// 0.
void eThrowerChooser::restart() {
    Gadget::restart();
    presentIndex() = -1;
    presentTimer = 0.0f;
    presentActive = false;
}

// Doubles as the range and null check, so a caller may use throwers[i] once this returns true.
bool eThrowerChooser::isFree(int i) const {
    return i >= 0 && i < MAX_THROWERS && throwers[i] && !throwers[i]->throwPending;
}

// Does not look at throwPending: throwFromAll reaches busy throwers too, while the farthest and
// random picks ask isFree first.
void eThrowerChooser::throwAt(int i) {
    if (i < 0 || i >= MAX_THROWERS || !throwers[i])
        return;
    sendMsg(throwers[i], "showAtBone");
    sendMsg(throwers[i], "throw");
}

void eThrowerChooser::throwFromAll() {
    for (int i = 0; i < numThrowers; ++i)
        throwAt(i);
}

void eThrowerChooser::throwFromFarthest() {
    Actor* heroes[2] = {};
    if (heroItemServices().playerHeroes(heroes, 2) < 2 || !heroes[0] || !heroes[1])
        return;
    const ePoint3 h0 = heroes[0]->getWorldSRP().position;
    const ePoint3 h1 = heroes[1]->getWorldSRP().position;
    int best = -1;
    float bestScore = 0.0f;
    for (int i = 0; i < numThrowers; ++i) {
        if (!isFree(i) || !throwers[i]->linkBone())
            continue;
        const ePoint3 at = throwers[i]->linkBone()->getWorldSRP().position;
        // The score is the sum of the squared distances to both heroes. Distances 3 and 4 score
        // 25, while 5 and 1 score 26 and win. On a tie the lower slot stays, because the
        // comparison is strict.
        const float score = (at - h0).dot(at - h0) + (at - h1).dot(at - h1);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (best >= 0)
        throwAt(best);
}

void eThrowerChooser::throwFromRandom() {
    const int n = numThrowers;
    if (n <= 0)
        return;
    // Probes from a random slot and wraps around, so a free thrower is found if there is one. With
    // n = 5 and r = 13 the order is 3, 4, 0, 1, 2.
    const int r = randomInt15();
    for (int i = 0; i < n; ++i) {
        const int at = (r % n + i) % n;
        if (isFree(at)) {
            throwAt(at);
            return;
        }
    }
}

// Zero or less switches the present boxes off. Otherwise n = 3 stays 3 up to level 2 and becomes 5
// on later levels, and a first egg of a special kind overrides both with 1. That last check needs
// the pool, so it is skipped before begin has run.
void eThrowerChooser::setupComboGroup(int n) {
    if (n <= 0) {
        comboGroup = 0;
        return;
    }
    const int level = theLevelIndexSource ? theLevelIndexSource() : -1;
    comboGroup = level <= 2 ? n : MAX_COMBO_GROUP;
    if (pool && pool->eggCount() > 0 && pool->eggs[0])
        for (const char* kind : SINGLE_COMBO_KINDS)
            if (pool->eggs[0]->isScriptKindOf(kind))
                comboGroup = 1;
}

void eThrowerChooser::update(eAnimate* animation) {
    advance((animation ? animation->frameStep() : 1.0f) / FRAMES_PER_SECOND);
}

void eThrowerChooser::advance(float dt) {
    if (!pool)
        return;
    int& index = presentIndex();
    // Taken before the release below, so the update that releases a box cannot also hand out the
    // next one, even with a presentPause of 0.
    const bool wasActive = presentActive;
    // The index is a position in the pool of the chooser that set it, so no other chooser may use
    // it to judge whether the holder is gone.
    if (index >= 0 && presentActive) {
        Actor* holder = index < pool->eggCount() ? pool->eggs[index].get() : nullptr;
        if (!holder || !holder->isVisible()) {
            index = -1;
            presentActive = false;
        }
    }
    // The cast drops the fraction: 0.9 counts as 0 and does not block.
    const int blocking = int(runtimeLink().getPersistentFloat(PRESENT_BLOCK_FLOAT));
    // While any chooser's box is out, the timer stands still here. It was set to 0 at the handout,
    // so the pause is counted from the moment the holder vanishes.
    if (index >= 0)
        return;
    if (comboGroup > 0 && blocking <= 0 && presentPause <= presentTimer) {
        if (wasActive)
            return;
        const int count = pool->eggCount();
        // At least half the pool, rounded up, must be free: 3 of 5 eggs. The timer keeps its value
        // on this return, so the test is repeated at the next update.
        if (pool->countFreeEggs() < (count + 1) / 2)
            return;
        for (int i = 0; i < count; ++i) {
            Actor* egg = pool->eggs[i].get();
            if (!egg || !egg->isVisible() ||
                !(scriptCellBool(egg, PRESENT_CELL) || scriptCellFloat(egg, PRESENT_CELL) != 0.0f))
                continue;
            // The index and the flag are set together and before the message goes out, so the box
            // is already claimed if handling the message leads back here.
            index = i;
            presentActive = true;
            presentTimer = 0.0f;
            eRef<eFloat> group(new eFloat(float(comboGroup)));
            sendMsg(egg, "activatePresentBox", group.get());
            return;
        }
        return;
    }
    // Also reached while the persistent float blocks or comboGroup is 0, so a pause that has run
    // out by then allows a handout as soon as the block lifts.
    presentTimer += dt;
}

bool eThrowerChooser::status(const eString& name, eObject* argument) {
    if (name == "isAnyThrowerAvailable") {
        for (int i = 0; i < numThrowers; ++i)
            if (isFree(i))
                return true;
        return false;
    }
    return Gadget::status(name, argument);
}

namespace {

// Pairs node i with egg i, which is why the container must be as long as the pool. An argument
// that is not a node container is dropped, yet the message still returns 1.
int heardGotoNaviPts(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowerChooser*>(gadget);
    eRefCounter* value = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (!value || !value->isKindOf(&eNodeContainer::typeInfo) || !self->pool)
        return 1;
    auto* container = static_cast<eNodeContainer*>(value);
    const int eggs = self->pool->eggCount();
    if (container->length() != eggs)
        self->errorf("nc->getCount(%i) != numEnemiesOnScene(%i)", container->length(), eggs);
    for (int i = 0; i < eggs; ++i) {
        eNode* node = container->at(i);
        if (!node || !node->isKindOf(&eTransform::typeInfo))
            self->errorf("naviPoint \"%s\"\n    in \"%s.%s[%i]\"\n    is not a eTransform (got %s).",
                         node ? node->getName().c_str() : "",
                         container->owner() ? container->owner()->getName().c_str() : "",
                         container->name().c_str(), i, node ? node->getTypeInfo()->name() : "null");
        Actor* egg = self->pool->eggs[i].get();
        auto* helper = egg ? static_cast<eNaviMeshHelper*>(egg->gadget(self->naviHelperIndex)) : nullptr;
        // The slot came from the first egg, so the type is checked again before the call; an empty
        // egg is passed over.
        if (helper && helper->isKindOf(&eNaviMeshHelper::typeInfo))
            helper->gotoNaviPoint(static_cast<eTransform*>(node));
    }
    return 1;
}

} // namespace

// Answers "enum" by declaring the class's script interface and otherwise dispatches messages. A
// new message needs both its declaration and a branch below. Names not matched here go on to
// Gadget.
int eThrowerChooser::meta(eObject* object, eMsg* msg) {
    using C = eThrowerChooser;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        static constexpr const char* THROWER_PROPERTIES[MAX_THROWERS] = {"thrower1", "thrower2", "thrower3",
                                                                         "thrower4", "thrower5"};
        // Script names count from 1 and the array from 0: thrower1 lies at the array's offset and
        // thrower3 two pointers further, at throwers[2].
        for (int i = 0; i < MAX_THROWERS; ++i)
            e->enumGadgetProp(THROWER_PROPERTIES[i],
                              propertyOffset(&C::throwers) + i * int(sizeof(eMultiTargetThrower*)),
                              &eMultiTargetThrower::typeInfo);
        e->enumIntProp("numThrowers", propertyOffset(&C::numThrowers), MAX_THROWERS);
        e->enumIntProp("comboGroup", propertyOffset(&C::comboGroup), 1);
        e->enumFloatProp("presentPause", propertyOffset(&C::presentPause), 60.0f);
        for (const char* m : {"throwFromAllChildren", "throwFromFarthestChild", "throwFromRandomChild"})
            e->enumMessage(m, nullptr);
        e->enumListener("gotoNaviPts", &heardGotoNaviPts, &eNodeContainer::typeInfo);
        e->enumStatus("isAnyThrowerAvailable", nullptr);
        e->enumEvent("comboDone", nullptr);
        enumNativeMethod<C>(e, "setupComboGroup", &C::setupComboGroup, ST_VOID, {ST_INT});
        return Gadget::typeInfo.handler()(object, msg);
    }
    auto* self = object && object->isKindOf(&C::typeInfo) ? static_cast<C*>(object) : nullptr;
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    if (name == "throwFromAllChildren")
        self->throwFromAll();
    else if (name == "throwFromFarthestChild")
        self->throwFromFarthest();
    else if (name == "throwFromRandomChild")
        self->throwFromRandom();
    else if (name == "gotoNaviPts")
        return heardGotoNaviPts(object, msg);
    else
        return Gadget::typeInfo.handler()(object, msg);
    return 1;
}
