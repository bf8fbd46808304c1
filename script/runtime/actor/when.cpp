/*
 * Implements the clauses that bind a message name and a source to a code block. A message is first
 * tested with matches, where the name is compared before any check of the sender, and run then
 * executes the block through State. Clones share the block and are marked as not declared here.
 * Comparison, cloning and the printed source text differ by kind through small overrides on top of
 * two shared templates.
 */
#include "script/runtime/actor/when.h"

#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/listing.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/code/string_pool.h"

#include <cstring>

// When is abstract, so its record has no creator; the four concrete kinds below do.
E_TABLE_CLASS_RECORD(When, eRefCounter, eCreateNothing, noMsgHandler);
E_TABLE_CLASS_RECORD(WhenMe, When, eCreate<WhenMe>, noMsgHandler);
E_TABLE_CLASS_RECORD(WhenWorld, When, eCreate<WhenWorld>, noMsgHandler);
E_TABLE_CLASS_RECORD(WhenActorClass, When, eCreate<WhenActorClass>, noMsgHandler);
E_TABLE_CLASS_RECORD(WhenGadget, When, eCreate<WhenGadget>, noMsgHandler);

// Both indices are narrowed to 16 bits, so they must fit in that range. A clause built here counts
// as declared here, while the default constructor leaves the flag at 0.
When::When(Fnct* code, int nameIndex, int sourceIndex)
    : _code(code), _nameIndex(std::int16_t(nameIndex)), _sourceIndex(std::int16_t(sourceIndex)),
      _declaredHere(1) {}

When::~When() = default;

// Lengths are compared first, so memcmp stays inside both strings and a mere prefix does not
// match.
bool When::nameMatches(const eMsg* msg) const {
    const eString& pooled = StringPool::at(_nameIndex);
    const eString& name = msg->name();
    return name.length() == pooled.length() &&
           std::memcmp(name.c_str(), pooled.c_str(), std::size_t(name.length())) == 0;
}

// A clause without code still returns 1: an empty block handles the message and does nothing.
int When::run(eMsg*, State* state, Actor* actor) {
    if (_code)
        State::runCode(state, _code, actor, false);
    return 1;
}

void When::dump(const Actor* actor, const Script* context, std::ostream& stream, int indent) {
    stream << eString(' ', indent) << "when " << sourceText(actor) << "." << StringPool::at(_nameIndex)
           << "()" << std::endl;
    // The block is indented four columns deeper than its "when" line.
    if (_code)
        dumpFnctCode(_code, context, nullptr, stream, indent + 4);
}

namespace {

// Needs a Kind whose constructor takes a source index. WhenMe and WhenWorld have none, as they fix
// it at -1, so they build their copies themselves.
template <class Kind>
When* cloneOf(const When* when) {
    return new Kind(when->code(), when->nameIndex(), when->sourceIndex());
}

// The code is not compared: two clauses of one kind with the same name and source are equal even
// if their blocks differ. A null other is unequal.
template <class Kind>
bool sameClause(const When* self, const When* other) {
    return other && other->isKindOf(&Kind::typeInfo) && other->nameIndex() == self->nameIndex() &&
           other->sourceIndex() == self->sourceIndex();
}

} // namespace

eObject* WhenMe::clone(eCloner&) {
    When* copy = new WhenMe(code(), nameIndex());
    // The constructor has just set the flag, so a clone has to clear it.
    copy->setDeclaredHere(false);
    return copy;
}

bool WhenMe::equals(const When* other) const {
    return sameClause<WhenMe>(this, other);
}

// The sender is not looked at, so a message without one matches as well.
bool WhenMe::matches(eMsg* msg, Actor*) const {
    return nameMatches(msg);
}

eString WhenMe::sourceText(const Actor*) const {
    return eString("me");
}

eObject* WhenWorld::clone(eCloner&) {
    When* copy = new WhenWorld(code(), nameIndex());
    copy->setDeclaredHere(false);
    return copy;
}

bool WhenWorld::equals(const When* other) const {
    return sameClause<WhenWorld>(this, other);
}

bool WhenWorld::matches(eMsg* msg, Actor*) const {
    return nameMatches(msg);
}

eString WhenWorld::sourceText(const Actor*) const {
    return eString("world");
}

eObject* WhenActorClass::clone(eCloner&) {
    When* copy = cloneOf<WhenActorClass>(this);
    copy->setDeclaredHere(false);
    return copy;
}

bool WhenActorClass::equals(const When* other) const {
    return sameClause<WhenActorClass>(this, other);
}

bool WhenActorClass::matches(eMsg* msg, Actor*) const {
    if (!nameMatches(msg))
        return false;
    eObject* sender = msg->sender();
    // The kind check must come before the cast below; a sender that is no Actor is turned away
    // here.
    if (!sender || !sender->isKindOf(&Actor::typeInfo))
        return false;
    return static_cast<Actor*>(sender)->isScriptKindOf(StringPool::at(_sourceIndex).c_str());
}

eString WhenActorClass::sourceText(const Actor*) const {
    // A pooled script name of Horse gives "<actor Horse>".
    return "<actor " + StringPool::at(_sourceIndex) + ">";
}

eObject* WhenGadget::clone(eCloner&) {
    When* copy = cloneOf<WhenGadget>(this);
    copy->setDeclaredHere(false);
    return copy;
}

bool WhenGadget::equals(const When* other) const {
    return sameClause<WhenGadget>(this, other);
}

bool WhenGadget::matches(eMsg* msg, Actor* actor) const {
    if (!nameMatches(msg) || !actor)
        return false;
    // The index is looked up in the receiving actor at every message, so a clause shared by or
    // cloned for another actor means that actor's own gadget.
    Gadget* source = actor->gadget(_sourceIndex);
    // Without the null check, an empty gadget entry would match a message that has no sender.
    return source && msg->sender() == source;
}

eString WhenGadget::sourceText(const Actor* actor) const {
    Gadget* source = actor ? actor->gadget(_sourceIndex) : nullptr;
    // With no actor or no gadget at the index the number stands in, such as "<gadget 3>".
    return source ? source->name() : eString::format("<gadget %i>", int(_sourceIndex));
}
