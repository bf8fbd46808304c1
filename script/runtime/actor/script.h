// Script: the compiled class of an actor. It is its own outermost state and owns the table of
// all its states (itself first), the fields of its actors (layout and defaults), its
// functions and code blocks, its signals, its string and model-node tables, the paths of the
// nodes it refers to, its file path and the script it extends. A script that extends another
// starts as the cloner's copy of it: the copy's states override the base's (baseState), its
// tables are copied, its code shared. The actor hooks run the gadget notifications and the
// state machine's start. Main thread only.
#pragma once

#include "script/runtime/actor/script_config.h"
#include "script/runtime/actor/state.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

// An actor field: its name (pool index), word offset, modifiers, declaring state and type.
struct FieldRecord {
    std::uint16_t nameIndex = 0;
    std::uint16_t offset = 0;
    std::uint16_t modifiers = 0;
    std::uint16_t stateIndex = 0;
    const RuntimeType* type = nullptr;

    const char* name() const;
    int width() const noexcept;
};

// A script waits for a signal from every actor of its source mask (comma-separated paths),
// then runs the block of the state that owns the declaration.
struct SignalDecl {
    eString sourceMask;
    eString signalName;
    std::int32_t stateIndex = 0;
    eRef<Fnct> code;
};
template <>
struct eRelocatable<SignalDecl> : std::true_type {};

struct ModelNode {
    eString name;
    eString path;
};
template <>
struct eRelocatable<ModelNode> : std::true_type {};

class Script : public State {
    E_CLASS(Script)

    Script();
    explicit Script(const eString& name);
    // The cloner's copy: the first step of a script that extends the source.
    Script(const Script& source, eCloner& cloner);
    ~Script() override;

    eObject* clone(eCloner& cloner) override;
    using State::handleMsg;

    // The per-frame update of one actor: the full update when the actor may run its script in
    // full (see runtime_link.h), else only the gadgets of the script's own declarations that
    // ask for it.
    virtual void updateActor(Actor* actor);

    // States: addState gives the state its index in the table. The Script is entry 0.
    int addState(State* state);
    int stateCount() const noexcept { return _states.count(); }
    State* state(int index) const noexcept {
        return index >= 0 && index < _states.count() ? _states[index] : nullptr;
    }
    // The new state is a sub-state of `parent` (this script when null).
    State* addNewState(const eString& name, State* parent = nullptr, std::uint16_t flags = 0);

    int gadgetCount() const noexcept { return _gadgetCount; }
    // Declares a gadget in a state; its slot is the next of the gadget table.
    int declareGadget(State* state, const eString& name, const eTypeInfo* gadgetClass);

    // Fields: a new field starts at the current field words and takes its type's width (one
    // word at least). Returns the record index.
    int addField(const eString& name, const RuntimeType* type, std::uint16_t modifiers, int stateIndex = 0);
    // The first field of the script itself (declaring state 0) of that exact name, -1 when none.
    int findField(const char* text, int length) const;
    int findField(const char* text) const;
    int fieldCount() const noexcept { return _fields.count(); }
    const FieldRecord& field(int i) const noexcept { return _fields[i]; }
    int fieldWords() const noexcept { return _fieldWords; }
    std::uint32_t fieldDefault(int word) const noexcept { return _fieldDefaults[word]; }
    void setFieldDefault(int word, std::uint32_t value) noexcept { _fieldDefaults[word] = value; }
    bool hasPersistentFields() const;
    // Folds each persistent field's type code and name into the CRC; false when there is none.
    bool addPersistentLayoutCrc(std::uint32_t& crc) const;

    // Functions and code blocks. A function's slot entry is set in the state that implements it.
    int addFunction(Fnct* fnct);
    int functionCount() const noexcept { return _functions.count(); }
    Fnct* function(int i) const noexcept {
        // get(): a conditional with nullptr would copy the reference, counting it up and down.
        return i >= 0 && i < _functions.count() ? _functions[i].get() : nullptr;
    }
    // The Fnct the script's own slot map gives for a slot, null for none.
    Fnct* functionForSlot(int slot) const;

    // The string table: the output signals' names (the operand of signal) and other texts.
    int addString(const eString& text);
    int stringCount() const noexcept { return _strings.count(); }
    const eString& string(int i) const noexcept { return _strings[i]; }

    int addModelNode(const eString& name, const eString& path);
    int findModelNode(const eString& name) const;
    int modelNodeCount() const noexcept { return _modelNodes.count(); }
    const ModelNode& modelNode(int i) const noexcept { return _modelNodes[i]; }

    int addSignal(const eString& sourceMask, const eString& signalName, int stateIndex, Fnct* code);
    int signalCount() const noexcept { return _signals.count(); }
    const SignalDecl& signal(int i) const noexcept { return _signals[i]; }

    // Node paths, one per node slot of the actors.
    int addNodeName(const eString& path);
    int nodeNameCount() const noexcept { return _nodeNames.count(); }
    const eString& nodeName(int i) const noexcept { return _nodeNames[i]; }
    void setNodeName(int i, const eString& path) { _nodeNames[i] = path; }

    const eString& path() const noexcept { return _path; }
    void setPath(const eString& path) { _path = path; }
    Script* baseScript() const noexcept { return _baseScript; }
    void setBaseScript(Script* base) { _baseScript = base; }

    bool isSimulated() const noexcept { return (flags() & MOD_SIMULATED) != 0; }
    bool isPersistent() const noexcept { return (flags() & MOD_PERSISTENT) != 0; }
    // This script or one it extends has that name.
    bool inheritsName(const char* name) const;
    // script is this one or on its base chain.
    bool derivesFrom(const Script* script) const;
    // The chain's names joined by " extends "; "<none>" for a null script.
    static eString extendsText(const Script* script);
    // The first script of the chain whose "xml" property is set.
    Script* findXmlScript();
    // A new configuration of the root chain's gadgets, read from fileScript's ".xml" file,
    // replaces the script's; false when the file is missing.
    bool loadConfig(Script* fileScript);
    ScriptConfig* config() const noexcept { return _config; }
    void setConfig(ScriptConfig* config) { _config = config; }

    // Resource names read from the state-level properties.
    eString getMeshPath() const;
    eString getModelName() const;
    eString getMotionPath() const;

    // Actor hooks: gadget notifications and the state machine's start.
    void beginActor(Actor* actor);
    void endActor(Actor* actor);
    void restartActor(Actor* actor);
    void startActor(Actor* actor);

private:
    eArray<State*> _states;
    std::int32_t _gadgetCount = 0;
    eArray<FieldRecord> _fields;
    eArray<std::uint32_t> _fieldDefaults;
    std::int32_t _fieldWords = 0;
    eArray<ModelNode> _modelNodes;
    eArray<SignalDecl> _signals;
    eArray<eString> _strings;
    // Texts compared as eString compares them: the same length and the same characters up to
    // the first NUL. The views point into _strings' own text blocks, which never change.
    struct StringHash {
        std::size_t operator()(std::string_view text) const noexcept;
    };
    struct StringEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    // Past a few strings, addString looks texts up here; it indexes _strings[0, _stringsIndexed)
    // and catches up lazily, so a cloned script starts without one.
    std::unordered_map<std::string_view, int, StringHash, StringEqual> _stringIndex;
    int _stringsIndexed = 0;
    eString _path;
    eArray<eString> _nodeNames;
    eRef<Script> _baseScript;
    eArray<eRef<Fnct>> _functions;
    eRef<ScriptConfig> _config;
};

// The player model setting "$(PlayerModel)" reads (non-zero: "Girl", else "Boy"; 0 at start).
void setScriptPlayerModel(float model) noexcept;
