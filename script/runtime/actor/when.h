// When clauses: a message name and an event source bound to a code block of a state. A message
// that reaches an actor's script is offered to the When clauses of its active states,
// innermost state first, each state's list in order; the first clause that matches runs its
// block and the message counts as handled. The source decides which senders are accepted:
// WhenMe and WhenWorld any sender, WhenActorClass an actor whose script is or extends a named
// script, WhenGadget one particular gadget of the receiving actor. Clauses exist only in
// memory: the compiler builds them; a clone shares the code block. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <ostream>

class Actor;
class Fnct;
class State;
class Script;
class eMsg;

class When : public eRefCounter {
    E_CLASS(When)

    When() = default;
    When(Fnct* code, int nameIndex, int sourceIndex);
    ~When() override;

    virtual void dump(const Actor* actor, const Script* context, std::ostream& stream, int indent);
    virtual bool equals(const When* other) const = 0;
    virtual bool matches(eMsg* msg, Actor* actor) const = 0;
    virtual eString sourceText(const Actor* actor) const = 0;

    // Runs the code block for the actor on behalf of the state; always 1 (handled).
    int run(eMsg* msg, State* state, Actor* actor);

    Fnct* code() const noexcept { return _code; }
    int nameIndex() const noexcept { return _nameIndex; }
    int sourceIndex() const noexcept { return _sourceIndex; }
    bool isDeclaredHere() const noexcept { return _declaredHere != 0; }
    void setDeclaredHere(bool here) noexcept { _declaredHere = here ? 1 : 0; }

protected:
    // The message name equals the pooled name, byte for byte.
    bool nameMatches(const eMsg* msg) const;

    eRef<Fnct> _code;
    std::int16_t _nameIndex = 0;
    std::int16_t _sourceIndex = 0;
    std::uint8_t _declaredHere = 0;
};

class WhenMe : public When {
    E_CLASS(WhenMe)

    WhenMe() = default;
    WhenMe(Fnct* code, int nameIndex) : When(code, nameIndex, -1) {}
    eObject* clone(eCloner& cloner) override;
    bool equals(const When* other) const override;
    bool matches(eMsg* msg, Actor* actor) const override;
    eString sourceText(const Actor* actor) const override;
};

class WhenWorld : public When {
    E_CLASS(WhenWorld)

    WhenWorld() = default;
    WhenWorld(Fnct* code, int nameIndex) : When(code, nameIndex, -1) {}
    eObject* clone(eCloner& cloner) override;
    bool equals(const When* other) const override;
    bool matches(eMsg* msg, Actor* actor) const override;
    eString sourceText(const Actor* actor) const override;
};

// sourceIndex: the pool index of the script name.
class WhenActorClass : public When {
    E_CLASS(WhenActorClass)

    WhenActorClass() = default;
    WhenActorClass(Fnct* code, int nameIndex, int scriptNameIndex) : When(code, nameIndex, scriptNameIndex) {}
    eObject* clone(eCloner& cloner) override;
    bool equals(const When* other) const override;
    bool matches(eMsg* msg, Actor* actor) const override;
    eString sourceText(const Actor* actor) const override;
};

// sourceIndex: the gadget's index in the receiving actor's gadget table.
class WhenGadget : public When {
    E_CLASS(WhenGadget)

    WhenGadget() = default;
    WhenGadget(Fnct* code, int nameIndex, int gadgetIndex) : When(code, nameIndex, gadgetIndex) {}
    eObject* clone(eCloner& cloner) override;
    bool equals(const When* other) const override;
    bool matches(eMsg* msg, Actor* actor) const override;
    eString sourceText(const Actor* actor) const override;
};
