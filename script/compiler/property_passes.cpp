/*
 * Works on the property lists of a script's states in steps that build on one another: defaults
 * have to be in place before linking can find them, and sharing follows the restore links that
 * linking sets. A property is matched by gadget index and name index together; sharing also
 * compares by position in the base state's list. The states are changed in place, by adding
 * properties, setting links or swapping in the base state's objects.
 */
#include "script/compiler/property_passes.h"

#include "script/compiler/feature_list.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"

namespace {

// Lets a feature's declared type be compared with the kind of a property; a type with no property
// form gives PK_NONE.
PropertyKind kindOf(ScriptTypeWord type) {
    switch (type) {
    case ST_BOOL:
        return PK_BOOL;
    case ST_FLOAT:
        return PK_FLOAT;
    case ST_INT:
        return PK_INT;
    case ST_STR:
        return PK_STRING;
    case ST_GADGET:
        return PK_GADGET;
    case ST_NODE:
        return PK_NODE;
    default:
        return PK_NONE;
    }
}

// Looks at the state's own list only and, unlike setBelow, ignores the kind.
bool hasProperty(const State* state, int gadget, int name) {
    for (int i = 0; i < state->propertyCount(); ++i)
        if (state->property(i)->gadgetIndex() == gadget && state->property(i)->nameIndex() == name)
            return true;
    return false;
}

// A property of that gadget, name and kind somewhere below state.
bool setBelow(const State* state, int gadget, int name, PropertyKind kind) {
    // Goes down through all levels, so a change two states below counts too.
    for (int s = 0; s < state->subStateCount(); ++s) {
        const State* sub = state->subState(s);
        for (int i = 0; i < sub->propertyCount(); ++i) {
            const Property* p = sub->property(i);
            if (p->gadgetIndex() == gadget && p->nameIndex() == name && p->kind() == kind)
                return true;
        }
        if (setBelow(sub, gadget, name, kind))
            return true;
    }
    return false;
}

eRef<Property> defaultProperty(const Feature& feature, int name, int gadget) {
    eRef<Property> property(new Property(name));
    switch (feature.type) {
    case ST_BOOL:
        property->setBool(feature.intValue != 0);
        break;
    case ST_FLOAT:
        property->setFloat(feature.floatValue);
        break;
    case ST_INT:
        property->setInt(feature.intValue);
        break;
    case ST_STR:
        property->setString(StringPool::add(eString(feature.text)));
        break;
    case ST_GADGET:
        property->setGadget(-1);
        break;
    case ST_NODE:
        property->setNode(-1);
        break;
    default:
        break;
    }
    property->setGadgetIndex(gadget);
    // Offsets 0 and 1 are not taken as a delivery value: offset 1 gives DELIVER_BY_MESSAGE, offset
    // 8 gives 8.
    property->setDelivery(feature.offset >= 2 ? feature.offset : Property::DELIVER_BY_MESSAGE);
    property->clearFlag();
    return property;
}

} // namespace

// A state gets an explicit default for every gadget property a state below it changes, so that
// leaving that state brings the default back.
void completeProperties(Script* script) {
    for (int i = 0; i < script->stateCount(); ++i) {
        State* state = script->state(i);
        // Gadgets declared in the base states count as well, but their defaults go into this
        // state's own list.
        for (const State* q = state; q; q = q->baseState())
            for (int g = 0; g < q->gadgetDeclCount(); ++g) {
                const GadgetDecl& decl = q->gadgetDecl(g);
                for (const Feature& feature : cachedClassFeatures(decl.gadgetClass).features()) {
                    if (feature.kind != FeatureKind::PROP)
                        continue;
                    int name = StringPool::find(eString(feature.name));
                    bool native = feature.offset != 0;
                    // Properties refer to names by pool index, so a native name missing from the
                    // pool cannot have been set in a state below.
                    if (native && name < 0)
                        continue;
                    if (name >= 0 && hasProperty(state, decl.slot, name))
                        continue;
                    // Only native features depend on a change further down; one with offset 0 gets
                    // its default in any case.
                    if (native && !setBelow(state, decl.slot, name, kindOf(feature.type)))
                        continue;
                    if (name < 0)
                        name = StringPool::add(eString(feature.name));
                    state->setProperty(defaultProperty(feature, name, decl.slot));
                }
            }
    }
}

// The search goes outward and stops at the nearest match: with A around B around C, all setting
// the same property, C links to B's and B to A's. Without a match restore becomes null, which
// marks the properties optimiseProperties starts from.
void linkProperties(Script* script) {
    for (int i = 0; i < script->stateCount(); ++i) {
        State* state = script->state(i);
        for (int p = 0; p < state->propertyCount(); ++p) {
            Property* property = state->property(p);
            Property* link = nullptr;
            for (State* outer = state->getEnclosingState(script); outer && !link;
                 outer = outer->getEnclosingState(script))
                for (int q = 0; q < outer->propertyCount() && !link; ++q) {
                    Property* candidate = outer->property(q);
                    if (candidate->gadgetIndex() == property->gadgetIndex() &&
                        candidate->nameIndex() == property->nameIndex())
                        link = candidate;
                }
            property->setRestore(link);
        }
    }
}

namespace {

void share(Property* property, Property* link, State* state, int position);

// The first property of state that shadowed `old` now shadows `now`, or is shared in turn;
// without one, the search goes on in the sub-states.
void relink(Property* now, Property* old, State* state) {
    for (int p = 0; p < state->propertyCount(); ++p) {
        Property* shadowing = state->property(p);
        if (shadowing->restore() != old)
            continue;
        // share() reads the base state's property at this position unchecked, so both the base
        // state and the position must exist before it is called.
        const State* super = state->baseState();
        if (super && super->propertyCount() > p)
            share(shadowing, now, state, p);
        else
            shadowing->setRestore(now);
        // Deeper states link to their nearest match, here the property just handled, and not to
        // `old`; if that one was shared, share() has already moved their links.
        return;
    }
    for (int i = 0; i < state->subStateCount(); ++i)
        relink(now, old, state->subState(i));
}

// A property equal to its super state's at the same position is replaced by that one object;
// otherwise it shadows `link`.
void share(Property* property, Property* link, State* state, int position) {
    Property* inherited = state->baseState()->property(position);
    if (!property->equals(*inherited)) {
        property->setRestore(link);
        return;
    }
    // Holds a reference until the function returns, as setProperty below may drop the state's own.
    eRef<Property> keep(property);
    // Links in the sub-states move to the inherited object before the state gives up this one.
    for (int i = 0; i < state->subStateCount(); ++i)
        relink(inherited, property, state->subState(i));
    state->setProperty(inherited);
}

} // namespace

void optimiseProperties(Script* script) {
    for (int s = 0; s < script->stateCount(); ++s) {
        State* state = script->state(s);
        const State* super = state->baseState();
        if (!super)
            continue;
        // Starts from unlinked properties and reaches the shadowing ones through relink. If Q
        // equals the base state's P at position 0, P takes Q's place, and a sub-state's R that
        // shadowed Q is then shared itself or linked to P.
        for (int i = 0; i < state->propertyCount() && i < super->propertyCount(); ++i)
            if (!state->property(i)->restore())
                share(state->property(i), nullptr, state, i);
    }
}
