/*
 * Keeps the shared flock table in step with its gadgets. begin appends a record for the owner,
 * restart puts that record's moving state back to standing, and end takes it out again. Script
 * orders do not move anything: they find the owner's record through getBoid and write a command or
 * flag there for the flocking rules to read. An order therefore needs a begin before it, and
 * getBoid is fatal without one.
 */
#include "game/rules/boids_base.h"

#include "data/misc_ini.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eBoidsBase, Gadget, eCreate<eBoidsBase>, eBoidsBase::meta);

namespace {

using B = eBoidsBase;

constexpr eErrorSite GET_BOID_SITE{"BoidsBase", 151};

void declare(eEnumMsg* e) {
    // The defaults here repeat the member initialisers in the class; change both together, or a
    // gadget made in code differs from one made by script.
    e->enumBoolProp("predator", propertyOffset(&B::predator), false);
    e->enumFloatProp("minPredatorEscapeDistance", propertyOffset(&B::minPredatorEscapeDistance), 1000.0f);
    e->enumFloatProp("velocityRun", propertyOffset(&B::velocityRun), 20.0f);
    e->enumFloatProp("velocityWalk", propertyOffset(&B::velocityWalk), 5.0f);
    e->enumFloatProp("separation", propertyOffset(&B::separation), 350.0f);
    e->enumFloatProp("cohesion", propertyOffset(&B::cohesion), 0.9f);
    e->enumFloatProp("alignment", propertyOffset(&B::alignment), 0.3f);
    e->enumFloatProp("predatorFactor", propertyOffset(&B::predatorFactor), 0.5f);
    e->enumFloatProp("boundInfluence", propertyOffset(&B::boundInfluence), 1024.0f);
    e->enumFloatProp("dirInterpolationFactor", propertyOffset(&B::dirInterpolationFactor), 0.1f);
    e->enumFloatProp("rotationInterpolationFactor", propertyOffset(&B::rotationInterpolationFactor), 0.001f);
    e->enumFloatProp("velocityInterpolationFactorEasy", propertyOffset(&B::velocityInterpolationFactorEasy),
                     0.1f);
    e->enumFloatProp("velocityInterpolationFactorAfraid",
                     propertyOffset(&B::velocityInterpolationFactorAfraid), 0.1f);
    e->enumFloatProp("randomFactor", propertyOffset(&B::randomFactor), 0.1f);
    e->enumFloatProp("mateDistance", propertyOffset(&B::mateDistance), 400.0f);
    enumNativeMethod<B>(e, "run", &B::run, ST_VOID, {});
    enumNativeMethod<B>(e, "walk", &B::walk, ST_VOID, {});
    enumNativeMethod<B>(e, "standby", &B::standby, ST_VOID, {});
    enumNativeMethod<B>(e, "pause", &B::pause, ST_VOID, {});
    e->enumEvent("beginStand", nullptr);
    e->enumEvent("beginWalk", nullptr);
    e->enumEvent("beginRun", nullptr);
}

} // namespace

eBoidsBase::eBoidsBase() = default;

eBoidsBase::~eBoidsBase() = default;

eArray<eBoidRecord>& eBoidsBase::table() {
    // Created on the first call, so the table exists whichever gadget begins first.
    static eArray<eBoidRecord> boids;
    return boids;
}

eBoidsBase::Area& eBoidsBase::area() {
    static Area shared;
    return shared;
}

void eBoidsBase::readSettings() {
    // The text is the fallback when the setting is absent, and gives the same square as Area's own
    // initialisers.
    area().mapMin = theMiscINI.getPoint2("mapMin", "[-5000, -5000]");
    area().mapMax = theMiscINI.getPoint2("mapMax", "[ 5000,  5000]");
}

int eBoidsBase::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        // Read again each time the class is asked to declare itself, so the area follows the
        // settings in force at that moment.
        readSettings();
        declare(static_cast<eEnumMsg*>(msg));
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eBoidsBase::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eArray<eBoidRecord>& boids = table();
    eBoidRecord record;
    record.actor = owner;
    record.predator = predator;
    // The count before the push, so the first member gets 0. Later removals move records without
    // renumbering them; look a member up by its actor, not by this number.
    record.index = boids.count();
    // Taken from the object's own type, so a derived rule enters its own class id.
    record.classId = getTypeInfo()->classId();
    // The moving state starts as a restart leaves it, so that a rule that runs before the first
    // restart reads defined values.
    boids.push(record);
    _timeAccumulator = 0.0f;
    if (owner)
        _previousPosition = owner->getWorldSRP().position;
    return result;
}

void eBoidsBase::end(Actor* owner, State* state) {
    eArray<eBoidRecord>& boids = table();
    for (int i = 0; i < boids.count(); ++i) {
        // Matches by actor and stops at the first hit, so one end takes out one record. An owner
        // without a record changes nothing.
        if (boids[i].actor.get() != owner)
            continue;
        const int last = boids.count() - 1;
        // Fills the gap with the last record. With four records, removing number 1 moves number 3
        // into its place and leaves three; the table's order is not kept.
        if (i != last)
            boids[i] = boids[last];
        boids.removeAt(last);
        break;
    }
    if (boids.isEmpty())
        boids.clear();
    Gadget::end(owner, state);
}

void eBoidsBase::restart() {
    Gadget::restart();
    _timeAccumulator = 0.0f;
    // actor, predator, index and classId stay as begin set them; just the moving state is reset.
    eBoidRecord& record = getBoid();
    record.speed = 0.0f;
    record.animationState = STAND;
    record.direction = ePoint3(0.0f, 0.0f, 0.0f);
    record.completed = false;
    record.paused = false;
    record.command = NO_COMMAND;
    if (Actor* actor = owner())
        _previousPosition = actor->getWorldSRP().position;
}

// A linear search by owner. The reference points into the shared table, so do not keep it across a
// begin or end of another member, which can move records.
eBoidRecord& eBoidsBase::getBoid() {
    eArray<eBoidRecord>& boids = table();
    for (eBoidRecord& record : boids)
        if (record.actor.get() == owner())
            return record;
    // Fatal and does not return, so no value is needed after it.
    eErrorfAt(GET_BOID_SITE, "getBoid() error!");
}

void eBoidsBase::pause() {
    eBoidRecord& record = getBoid();
    // Also drops an order that was still waiting. run, walk and standby do not clear the paused
    // flag; restart does.
    record.command = NO_COMMAND;
    record.animationState = STAND;
    record.paused = true;
}
