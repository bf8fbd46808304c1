// Actor: a scene-graph pivot that runs a compiled Script. It owns everything that is per
// instance of a script class: the value stack and call frames of the interpreter, the
// active-state path of its state machine, its gadget instances, the listener table through
// which gadgets hear messages sent to it, its field values, its signal counters and links
// and its node references. Messages reach its script through Actor::meta (listeners, then
// the script's active states and their When clauses, then the actor's own messages, then
// the parent classes); its frame hook drives the state machine every frame. Life cycle:
// constructed -> registered (fields, editables, Script::beginActor) -> launched
// (Script::startActor) -> running, restarted any number of times -> unregistered ->
// destroyed. theActors lists the registered actors in order (not owning). Main thread only.
#pragma once

#include "engine/scene/core/pivot.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/vocabulary/enum_msg.h"

#include <cstdint>
#include <ostream>

class Fnct;
class eModelCache;
class Script;
class State;

// One call of the interpreter: the eight registers of a run, saved as a frame while the call
// waits for the one it made (or, after yield, for the next frame).
struct ExecFrame {
    Fnct* fnct;
    State* state;
    ScriptWord* frameBase;
    const std::uint8_t* ip;
    const std::uint8_t* codeEnd;
    Actor* actor;
    Script* script;
    ScriptWord* top;
    // The call has a receiver below its parameters (a called function, not the first call of
    // a run).
    bool called;

    // Gives up the call's words by their types: its locals from the frame base, its parameters
    // below them and, for a called function, its receiver below those.
    void release() const;
};

// What a collision gadget is to its owner: a shape that takes part in the owner's intersection
// queries. The collision gadgets join their owner at their begin.
class eCollisionShape {
public:
    // Hands the shape to the query's shape test; 1 or 2 ends the search.
    virtual int acceptIsect(eIsectAction& action) = 0;
    // Whether the shape answers the hero's queries (queries that include all gadgets ignore it).
    virtual bool respondsToHero() const = 0;

protected:
    ~eCollisionShape() = default;
};

struct ListenerEntry {
    // Null matches every message.
    const char* name;
    Gadget* gadget;
    ListenerHandler handler;
    const eTypeInfo* argumentClass;
};

struct SignalCounter {
    std::uint16_t received;
    std::uint16_t needed;
};

struct SignalLink {
    Actor* actor;
    std::int32_t index;
};

template <>
struct eRelocatable<eArray<SignalLink>> : std::true_type {};

class Actor : public ePivot {
    E_CLASS(Actor)

    static constexpr int VALUE_STACK_WORDS = 64;
    static constexpr int MAX_FRAMES = 32;
    static constexpr std::uint32_t FLAG_STATECODE = 0x1;
    static constexpr std::uint32_t FLAG_TRACE = 0x2;
    // The flag bits a clone copies and the constructor clears.
    static constexpr std::uint32_t COPIED_FLAGS = 0xFFFE;

    Actor();
    Actor(const Actor& source, eCloner& cloner);
    ~Actor() override;

    // Live actors: every constructor adds one, the destructor takes one away.
    static const std::int32_t& liveCount() noexcept;
    // The "-noxrefs" switch: actors built from a script load their mesh even when it asks for
    // an external reference.
    static bool noXrefs() noexcept;
    static void setNoXrefs(bool on) noexcept;

    eObject* clone(eCloner& cloner) override;
    bool isReplicated() const override;
    // The archive form (actor_archive.cpp). A script read from an archive carries no code, so
    // a read actor is left without one and registration binds the script its defName names.
    // A snapshot (state-only) archive holds only the local placement and defName.
    void serialize(Archive& archive) override;
    void dump(std::ostream& stream, int indent) override;

    // The class message handler: see the file comment.
    static int meta(eObject* object, eMsg* msg);

    // Binds the script: the gadget table and node table are emptied and sized to it, and the
    // script's gadgets created (null: the actor has no script).
    void setScript(Script* script);
    Script* script() const noexcept { return _script; }
    const eString& defName() const noexcept { return _defName; }
    void setDefName(const eString& name) { _defName = name; }
    // defName without an in-memory script's lines after the first; with stripEditables also
    // without the editable part.
    eString getDefName(bool stripEditables) const;

    // Scene passes.
    void registerObject() override;
    void unregisterObject() override;
    void restoreInitialState(eAnimate* animation) override;
    void launch() override;
    void frameHook(float step) override;
    // Freezes an actor whose script is not persistent and that has a terminal active state.
    void freezeIfStatic() override;

    // Loading steps that read the script's model keys (actor_loading.cpp). The shape keys give
    // the collision box, and a boxed actor's subtree loses its own boxes.
    void buildCollisionBox();
    // The fixed two-light rig in an environment child (reused when it is the only child).
    void applyLightRig();
    // The rig environment's first light takes the rig's ambient colour less the scene's.
    void adjustLightRigAmbient();

    // The interpreter's reset: every suspended call unwound (values released) when asked,
    // the active-state table cleared, statecode running set, the stack empty.
    void resetExecution(bool unwind);
    // Empties the execution area: every suspended call unwound, the stack top at its start. While
    // runs of the interpreter execute on the area (runDepth), the reset waits for the outermost
    // of them to end, so the waiting runs find their values intact and give them up when they
    // are abandoned.
    void resetArea();
    // Pops the frames down to count, giving up each call's words.
    void unwindFrames(int count);

    // The instance state of a shared model, when the actor is one (not counted: the actor's model
    // proxy holds it).
    void setModelCache(eModelCache* cache) noexcept { _modelCache = cache; }
    eModelCache* modelCache() const noexcept { return _modelCache; }

    // Gadgets.
    int gadgetCount() const noexcept { return _gadgets.count(); }
    Gadget* gadget(int index) const noexcept {
        return index >= 0 && index < _gadgets.count() ? _gadgets[index].get() : nullptr;
    }
    void setGadget(int index, Gadget* gadget) { _gadgets[index] = gadget; }
    // The gadget table in slot order.
    const eArray<eRef<Gadget>>& gadgets() const noexcept { return _gadgets; }
    Gadget* findGadget(const eTypeInfo* gadgetClass) const;
    static int findGadgetOfType(const Actor* actor, const eTypeInfo* gadgetClass);
    static int indexOfGadget(const Actor* actor, const Gadget* gadget);
    // The collision gadgets that joined at their begin; intersection queries reach them here.
    void addCollisionGadget(eCollisionShape* shape) { _collisionGadgets.push(shape); }
    int collisionGadgetCount() const noexcept { return _collisionGadgets.count(); }
    eCollisionShape* collisionGadget(int index) const noexcept { return _collisionGadgets[index]; }
    int accept(eIsectAction& visitor) override;
    // -1 for an actor without collision gadgets.
    int offerCollisionGadgets(eIsectAction& visitor) override;
    void addListener(Gadget* gadget, ListenerHandler handler, const char* messageName,
                     const eTypeInfo* argumentClass);
    int listenerCount() const noexcept { return _listeners.count(); }

    // The state machine's active path.
    int activeDepth() const noexcept { return _activeDepth; }
    void setActiveDepth(int depth) noexcept { _activeDepth = depth; }
    State* activeState(int level) const noexcept {
        return level >= 0 && level < MAX_LEVELS ? _activeStates[level] : nullptr;
    }
    void setActiveState(int level, State* state) noexcept { _activeStates[level] = state; }
    // The innermost active state, null when none is active.
    State* innermostState() const noexcept {
        return _activeDepth > 0 ? _activeStates[_activeDepth - 1] : nullptr;
    }
    bool isInState(const char* path) const;
    bool isScriptKindOf(const char* name) const;
    bool scriptDerivesFrom(const Script* script) const;
    std::uint32_t runFlags() const noexcept { return _flags; }
    void setRunFlags(std::uint32_t flags) noexcept { _flags = flags; }

    // Runs the script's function of that slot on the script (with one int argument).
    int callFunctionSlot(int slot);
    int callFunctionSlotInt(int slot, int value);

    // Signals.
    void handleSignal(int index);
    // Fires output signal `output` to every linked listener.
    void emitSignal(int output);
    int signalCount() const noexcept { return _signalCounters.count(); }
    const SignalCounter& signalCounter(int i) const noexcept { return _signalCounters[i]; }
    SignalCounter& signalCounter(int i) noexcept { return _signalCounters[i]; }
    void sizeSignals(int count);
    void freeSignals();
    // Appends a listener to output signal `output`, sizing the outgoing table first.
    void addSignalLink(int output, Actor* listener, int index);

    // Node references: one word per node slot of the script (a node, or a counted TRefArray).
    int nodeRefCount() const noexcept { return _nodeRefs.count(); }
    eRefCounter* nodeRef(int slot) const noexcept {
        return slot >= 0 && slot < _nodeRefs.count() ? _nodeRefs[slot] : nullptr;
    }
    void setNodeRef(int slot, eRefCounter* node) noexcept { _nodeRefs[slot] = node; }
    // Appends a node reference slot; for actors built without a script (the archive tools).
    // The actor holds node until a script is bound.
    void addArchivedNodeRef(eRefCounter* node);

    // Fields (actor_fields.cpp).
    void resetFields(bool first);
    void releaseFields();
    int copyFieldsToSaveGame(std::uint32_t* cells, int position, int capacity) const;
    int copySaveGameToFields(const std::uint32_t* cells, int position, int capacity);
    float getFloatField(const char* name, float fallback) const;
    bool getBoolField(const char* name, bool fallback) const;
    // The editable part of defName applied to the fields (actor_editables.cpp).
    void parseEditables(bool first);
    std::uint32_t addPersistentLayoutToCrc(std::uint32_t crc) const;
    int fieldWordCount() const noexcept { return _fields.count(); }
    ScriptWord* fieldWords() noexcept { return _fields.items(); }
    const ScriptWord* fieldWords() const noexcept { return _fields.items(); }
    const eArray<eString>& editableStrings() const noexcept { return _editableStrings; }

    bool hasUnsimulatedScript() const;
    // A path relative to the actor's script file (an in-memory script uses the nearest script
    // it extends that has a file).
    eString resolveScriptPath(const char* relative) const;

    // Script-visible state.
    bool isSelected() const noexcept { return _selected; }
    void setSelected(bool on) noexcept { _selected = on; }
    Actor* getOwner() const;
    eObject* owner() const noexcept { return _owner; }
    void setOwner(eObject* owner, std::int16_t itemSlot) noexcept {
        _owner = owner;
        _itemSlot = itemSlot;
    }
    std::int16_t itemSlot() const noexcept { return _itemSlot; }
    std::int16_t statSlot() const noexcept { return _statSlot; }
    void setStatSlot(std::int16_t slot) noexcept { _statSlot = slot; }
    float powerScale = 1.0f;
    float push[4] = {};
    // The per-frame velocity the movement gadgets keep on the actor (units per frame); the motion
    // history replicates it.
    ePoint3 motionVector{0.0f, 0.0f, 0.0f};
    // Not 0: the NPC maps leave the actor out of their separation. Nothing in the runtime sets it.
    std::uint32_t npcExclusionWord = 0;

    // Degradation: the distance beyond which the actor fades out (0 none, -1 two-sided alpha).
    void setDegradationDist(float distance);
    float getDegradationDist() const noexcept { return _degradation; }
    void setNoDegradation();
    void enableTwoSidedAlphaDrawing();
    // The children's passes, and passes 1 and 2 as well while a degradation distance is set.
    void updateDrawPassFlags() override;
    // The subtree, with the shader factory's selection switch on while a selected actor draws.
    void draw(eSceneDraw& context) override;
    // How the node draws at a distance from the camera in a pass that requires the given
    // pass flags (0x10000000 pass 1, 0x20000000 pass 2): whether, with which fade, and whether
    // the context's pass flags are swapped for the faded form.
    struct DrawDecision {
        bool draw;
        float fade;
        bool faded;
    };
    DrawDecision degradationDecision(float distance, std::uint32_t requiredPasses) const;

    // Models of the motion file and the script's model among them.
    eArray<eString>& modelNames() noexcept { return _modelNames; }
    int modelIndex() const noexcept { return _modelIndex; }

    // The debug dump: one line, then the subtree and the script as the dump switches say.
    void dumpActor(std::ostream& stream, int indent);

    // The interpreter's execution area (interpreter.cpp, state_machine.cpp).
    ScriptWord* stackStart() noexcept { return _valueStack; }
    ScriptWord* stackEnd() noexcept { return _valueStack + VALUE_STACK_WORDS; }
    ScriptWord* savedTop() const noexcept { return _savedTop; }
    void setSavedTop(ScriptWord* top) noexcept { _savedTop = top; }
    int frameCount() const noexcept { return _frameCount; }
    ExecFrame& frame(int i) noexcept { return _frames[i]; }
    void setFrameCount(int count) noexcept { _frameCount = count; }
    // Runs of the interpreter on this actor's execution area that have not ended.
    int runDepth() const noexcept { return _runDepth; }
    void setRunDepth(int depth) noexcept { _runDepth = depth; }
    // Counts State::shift calls, so a run waiting on a native call sees that one happened.
    std::uint32_t shiftEpoch() const noexcept { return _shiftEpoch; }
    void countShift() noexcept { ++_shiftEpoch; }
    bool hasPendingReset() const noexcept { return _pendingReset; }
    void setPendingReset(bool pending) noexcept { _pendingReset = pending; }

private:
    static constexpr int MAX_LEVELS = 12;

    void releaseNodeRefs();
    // Gives up whatever the text and object cells hold and empties the field storage.
    void dropFields();
    void checkModel();

    eRef<Script> _script;
    eString _defName;
    ScriptWord* _savedTop;
    ScriptWord _valueStack[VALUE_STACK_WORDS] = {};
    ExecFrame _frames[MAX_FRAMES] = {};
    std::int32_t _frameCount = 0;
    std::int32_t _activeDepth = 0;
    State* _activeStates[MAX_LEVELS] = {};
    std::uint32_t _flags = 0;
    bool _selected = false;
    std::int16_t _itemSlot = -1;
    std::int16_t _statSlot = -1;
    eArray<eRef<Gadget>> _gadgets;
    eModelCache* _modelCache = nullptr;
    eArray<ListenerEntry> _listeners;
    eArray<eRefCounter*> _nodeRefs;
    // What the node references read from an archive (or given by a tool) hold, kept alive
    // until a script is bound.
    eArray<eRef<eRefCounter>> _archivedRefs;
    // The script shell an archive held; other actors' back-references in the same archive
    // name it, so it lives as long as the read actor stays unbound.
    eRef<Script> _archivedScript;
    eArray<eCollisionShape*> _collisionGadgets;
    eObject* _owner = nullptr;
    eArray<SignalCounter> _signalCounters;
    eArray<eArray<SignalLink>> _signalLinks;
    eArray<ScriptWord> _fields;
    eArray<eString> _editableStrings;
    eArray<eString> _modelNames;
    std::int32_t _modelIndex = 0;
    float _degradation = 0.0f;
    std::int32_t _runDepth = 0;
    std::uint32_t _shiftEpoch = 0;
    bool _pendingReset = false;
};

// Registered actors in order; not owning.
extern eArray<Actor*> theActors;
