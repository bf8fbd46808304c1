// Actor, Script and State in the least form the data readers use until the script runtime
// is complete: an actor has a name, its script chain (its own script, then the scripts that
// one extends) and its gadgets in order; a script has its file path, the script it extends
// and the texts of its state-level properties. theActors lists every actor of the world in
// order; whoever creates an actor adds it and removes it again. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/gadget.h"

class Script;

// One state-level property of a script: its name and its text.
struct StatePropertyText {
    eString name;
    eString text;
};
template <>
struct eRelocatable<StatePropertyText> : std::true_type {};

class State : public eRefCounter {
public:
    // The text of a state-level (not gadget-bound) property of script, by exact name, or
    // fallback when the script declares none of that name.
    static const char* getPropertyText(const Script* script, const char* name, const char* fallback);

    // Declares (or replaces) a state-level property text.
    void setPropertyText(const eString& name, const eString& text);

private:
    eArray<StatePropertyText> _propertyTexts;
};

class Script : public State {
public:
    // A path that begins with '?' belongs to a script without a file of its own.
    const eString& path() const noexcept { return _path; }
    void setPath(const eString& path) { _path = path; }
    // The next script of the chain; null at its end.
    Script* extends() const noexcept { return _extends.get(); }
    void setExtends(Script* base) { _extends = base; }

private:
    eString _path;
    eRef<Script> _extends;
};

class Actor : public eRefCounter {
public:
    const eString& name() const noexcept { return _name; }
    void setName(const eString& name) { _name = name; }
    // The first script of the actor's chain.
    Script* script() const noexcept { return _script.get(); }
    void setScript(Script* script) { _script = script; }
    const eArray<eRef<Gadget>>& gadgets() const noexcept { return _gadgets; }
    void addGadget(Gadget* gadget) { _gadgets.push(eRef<Gadget>(gadget)); }

private:
    eString _name;
    eRef<Script> _script;
    eArray<eRef<Gadget>> _gadgets;
};

// Every actor of the world, in order; not owning.
extern eArray<Actor*> theActors;
