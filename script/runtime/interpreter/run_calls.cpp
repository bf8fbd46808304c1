/*
 * Carries out the instructions that call other code or create objects: blocks reached by owner and
 * super, shifts, delayed bodies, built-in and native functions, status and send, new objects and
 * arrays, and signals. Calls to script blocks push a frame and point r at the new code, so the
 * same loop goes on inside the callee. Calls into native code stand between beforeNative and
 * afterNative; the latter may unwind r to another frame, so results are pushed before it and
 * nothing touches the stack after it. Object and text words taken off the stack carry a reference,
 * which is released once the call is done with it.
 */
#include "engine/scene/core/scene.h"
#include "engine/world/event_sys.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/builtins.h"
#include "script/runtime/code/bytecode.h"
#include "script/runtime/code/native_methods.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/script_objects.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/builtin_calls.h"
#include "script/runtime/interpreter/dump_mgr.h"
#include "script/runtime/interpreter/internal/run.h"
#include "script/vocabulary/boxes.h"

#include <cstdio>

namespace Interpreter {

namespace {

// The code a state has for a kind: its block, or the function its slot map gives (a derived
// script's function table begins with its base's, so every state of the chain indexes the
// running script's table).
Fnct* codeFor(const State* state, int kind, const Script* script) {
    if (kind < BLOCK_KIND_COUNT)
        return state->codeBlock(kind);
    // Kinds from FIRST_SLOT_KIND up to KIND_OTHER stand for function slots, so FIRST_SLOT_KIND + 2
    // asks for slot 2. KIND_OTHER and above have no counterpart in another state.
    if (kind >= Fnct::KIND_OTHER || !script)
        return nullptr;
    int index = state->functionSlot(kind - Fnct::FIRST_SLOT_KIND);
    return index == State::NO_FUNCTION ? nullptr : script->function(index);
}

// The script whose state table holds the state (the running script or one it extends).
const Script* scriptOwning(const State* state, const Script* script) {
    // The comparison is by identity: a derived script may have a different state at the same
    // index, and then the search goes on in its base.
    for (; script; script = script->baseScript())
        if (script->state(state->stateIndex()) == state)
            return script;
    return nullptr;
}

} // namespace

void Run::skipCall(ScriptWord* receiver, int slot, int words, int resultCode, const Fnct* known) {
    // Clears a call that is not made and leaves a default result in its place. The receiver lies
    // below its arguments: with the receiver at word 10, three argument words and a result one
    // word wide, the top goes from 14 to 11.
    ScriptWord* args = receiver + 1;
    // The known function's types are used only if its argument words match those on the stack;
    // otherwise the kinds noted for the slot tell which words hold references.
    if (known && known->paramWords() == words) {
        releaseByTypes(args, known->params);
    } else if (const eArray<std::uint8_t>* kinds = functionSlotParamKinds(slot, words)) {
        for (int i = 0; i < words; ++i)
            releaseWord(WordKind((*kinds)[i]), args[i]);
    }
    // The result is written over the receiver's word, so the receiver must be released before
    // that.
    scriptRelease(wordObject(*receiver));
    int width = writeDefault(receiver, basicRuntimeType(resultCode));
    r.top = receiver + width;
}

void Run::wrongArgumentWords(const Fnct* fnct, int words) {
    eErrorf("fn_invoke: %s takes %i argument words, %i given.", fnct->displayName().c_str(),
            fnct->paramWords(), words);
}

void Run::traceCall(const Actor* callee, const Fnct* fnct) {
    if (!dumpMgr().passesTraceFilter(fnct->displayName().c_str()))
        return;
    if (callee == r.actor)
        std::printf("calling fn \"%s\".%s(...) (from .%s(...)\n", callee->getName().c_str(),
                    fnct->displayName().c_str(), r.fnct->displayName().c_str());
    else
        std::printf("calling fn \"%s\".%s(...) (from \"%s\".%s(...)\n", callee->getName().c_str(),
                    fnct->displayName().c_str(), r.actor->getName().c_str(), r.fnct->displayName().c_str());
}

// owner and super: the running actor as receiver, a frame, and the block as a call.
void Run::callBlock(Fnct* fnct, State* state) {
    need(1);
    // The word on the stack owns a reference of its own, separate from the one the running frame
    // relies on.
    scriptAddRef(r.actor);
    *r.top++ = objectWord(r.actor);
    // The frame must be pushed while r still describes the caller. Once the fields below are set,
    // the place to return to would be lost.
    pushFrame();
    r.fnct = fnct;
    r.state = state;
    r.ip = fnct->runCode();
    r.codeEnd = r.ip + fnct->codeLength();
    r.frameBase = r.top;
    r.called = true;
    pushLocals();
}

void Run::owner() {
    // Goes outwards and takes the nearest enclosing state that has an update block; the block then
    // runs with that state as its own. If there is none, nothing is pushed and the instruction has
    // no effect.
    for (State* state = r.state ? r.state->getEnclosingState(r.script) : nullptr; state;
         state = state->getEnclosingState(r.script))
        if (Fnct* block = state->codeBlock(BLOCK_UPDATE)) {
            callBlock(block, state);
            return;
        }
}

void Run::super() {
    if (!r.state)
        return;
    int kind = r.fnct->kind;
    State* s = r.state;
    // The loop has no early exit, so s ends as the furthest base state that still yields the
    // running function. If C extends B, B extends A and the function comes from B, then C and B
    // both match, s is B and the search starts at A.
    for (State* state = r.state; state; state = state->baseState())
        if (codeFor(state, kind, r.script) == r.fnct)
            s = state;
    Fnct* found = nullptr;
    // Enter and leave blocks are looked for along the base states only. Other kinds go on to the
    // enclosing states, each with its own base chain.
    if (kind == BLOCK_ENTER || kind == BLOCK_LEAVE) {
        for (State* base = s->baseState(); base && !found; base = base->baseState())
            found = base->codeBlock(kind);
    } else {
        for (const State* outer = s->baseState(); outer && !found;) {
            for (const State* base = outer; base && !found; base = base->baseState()) {
                Fnct* code = codeFor(base, kind, r.script);
                // Another state on the way may map to the running function itself; taking it would
                // make super call itself without end.
                if (code != r.fnct)
                    found = code;
            }
            // A base state may belong to a base script, and its enclosing state has to be looked
            // up in the script that holds it. If no script of the chain does, the search ends.
            const Script* owner = scriptOwning(outer, r.script);
            outer = owner ? outer->getEnclosingState(owner) : nullptr;
        }
    }
    if (!found)
        return;
    // The inherited version takes the running call's arguments again.
    int words = r.fnct->paramWords();
    if (found->paramWords() != words)
        eErrorf("super: %s takes %i argument words, %s has %i.", found->displayName().c_str(),
                found->paramWords(), r.fnct->displayName().c_str(), words);
    // The arguments end where the frame begins: with frameBase at word 20 and 3 argument words,
    // they are words 17 to 19.
    ScriptWord* params = r.frameBase - words;
    need(1 + words);
    scriptAddRef(r.actor);
    *r.top++ = objectWord(r.actor);
    int offset = 0;
    for (const RuntimeType* type : r.fnct->params) {
        int width = typeWidth(type);
        WordKind wordKind = wordKindOf(type);
        for (int i = 0; i < width; ++i) {
            ScriptWord word = params[offset + i];
            // The copies are arguments in their own right, so an object or text gets one more
            // reference. Only the first word of a parameter can hold one.
            if (i == 0 && wordKind == WordKind::OBJECT)
                scriptAddRef(wordObject(word));
            else if (i == 0 && wordKind == WordKind::TEXT)
                textAddRef(word);
            *r.top++ = word;
        }
        offset += width;
    }
    pushFrame();
    // Unlike callBlock, this leaves r.state as it is. A super inside the found code therefore
    // starts from the same state again, and the search for s above moves it past the versions
    // already run.
    r.fnct = found;
    r.ip = found->runCode();
    r.codeEnd = r.ip + found->codeLength();
    r.frameBase = r.top;
    r.called = true;
    pushLocals();
}

int Run::doShift(int opcode) {
    const std::uint8_t*& ip = r.ip;
    int index = Bytecode::readIndex(ip);
    ShiftRecord record;
    // The four shift opcodes are consecutive and their operands follow in a fixed order. OP_SHIFT2
    // gives a count of 2 and reads the target index, the number and one byte, leaving param3
    // untouched. Since ip refers to r.ip, each read advances the run itself.
    record.paramCount = std::uint8_t(opcode - OP_SHIFT0);
    if (opcode >= OP_SHIFT1)
        record.param = Bytecode::readShiftNumber(ip);
    if (opcode >= OP_SHIFT2)
        record.param2 = std::uint8_t(Bytecode::readByte(ip));
    if (opcode >= OP_SHIFT3)
        record.param3 = std::uint8_t(Bytecode::readByte(ip));
    // The function's defining state.
    State* defining = r.state;
    // A nested state that did not replace the function has the same entry in its slot as the state
    // around it. The walk goes outwards while the entry stays equal, and the last such state is
    // taken as the defining one.
    if (r.fnct->isFunction() && r.state) {
        int slot = r.fnct->slot();
        int entry = r.state->functionSlot(slot);
        for (State* state = r.state->getEnclosingState(r.script); state && state->functionSlot(slot) == entry;
             state = state->getEnclosingState(r.script))
            defining = state;
    }
    // A state's table starts with what its inherited code indexes (copied, or renumbered for a
    // state extending another of its script); a state built without them falls back to the table
    // of the state that compiled the code.
    const State* targets = defining;
    if (targets && index >= targets->shiftTargetCount())
        for (const State* chain = defining; chain; chain = chain->baseState())
            if (codeFor(chain, r.fnct->kind, r.script) == r.fnct)
                targets = chain;
    if (!targets || index >= targets->shiftTargetCount())
        eErrorf("shift: no target %i in state %s.", index,
                defining ? defining->getFullName(r.script).c_str() : "<none>");
    record.target = targets->shiftTarget(index).target;
    record.upTo = targets->shiftTarget(index).upTo;
    // Stored in the run before unwinding, because exec copies it from there to its caller.
    shift = record;
    Actor* shifting = r.actor;
    r.release();
    while (_area->frameCount() > _base) {
        ExecFrame callee = r;
        r = _area->frame(_area->frameCount() - 1);
        if (r.actor != shifting) {
            // A function of the shifting actor, called from another actor's code: the caller
            // gets the default result and goes on; the shift applies now.
            r = callee;
            returnDefault(callee);
            _area->setSavedTop(r.top);
            // The frames released above may have held the last references to the actor, which must
            // outlive its own shift.
            eRef<Actor> keep(shifting);
            State::shift(defining, record, shifting);
            // A plain shift without parameters also returns 0; this flag tells the two apart.
            _shiftedAnother = true;
            return 0;
        }
        popFrame();
        r.release();
    }
    // Here the run's frames all belonged to the shifting actor. The stack falls back to the base
    // of the outermost one, and the parameter count becomes the result.
    _area->setSavedTop(r.frameBase);
    return record.paramCount;
}

void Run::after(int length) {
    float delay = wordFloat(*--r.top);
    // At this point r.ip is at the first byte of the delayed body, so the offset tells runAfter
    // where to start.
    int offset = int(r.ip - r.fnct->runCode());
    int key = (r.state ? r.state->stateIndex() : 0) | (offset << 12);
    // The running code jumps over the body. The length is compared with the bytes left, so one
    // that is too long stops at codeEnd.
    r.ip = length < r.codeEnd - r.ip ? r.ip + length : r.codeEnd;
    // Holds references to the function and the actor, so both last until the delay is over. The
    // state is kept only as an index in the key.
    struct AfterCall : eRefCounter, eExecable {
        eRef<Fnct> fnct;
        eRef<Actor> actor;
        int key = 0;
        int execute(eObject*, eObject*) override { return fnct->runAfter(actor, key); }
    };
    eRef<AfterCall> call(new AfterCall);
    call->fnct = r.fnct;
    call->actor = r.actor;
    call->key = key;
    beforeNative();
    // Without a current scene there is no queue to post to, and the body runs at once, whatever
    // the delay.
    if (eScene* scene = eScene::current())
        scene->eventSys().post(call.get(), r.actor, r.actor, delay, call.get());
    else
        call->execute(r.actor, r.actor);
    afterNative();
}

void Run::invoke(int index) {
    if (index < 0 || index >= BUILTIN_COUNT)
        eErrorf("invoke: no built-in function %i.", index);
    const BuiltinFunction& builtin = theBuiltinFunctions[index];
    // A list argument counts as no words here, so nothing is popped for it and the built-in gets
    // 0.
    int argumentWords = builtin.argumentCode == ST_LIST ? 0 : codeWidth(builtin.argumentCode);
    ScriptWord argument = argumentWords ? r.top[-1] : 0;
    r.top -= argumentWords;
    ScriptWord result = 0;
    beforeNative();
    callBuiltin(index, argument, &result);
    WordKind kind = wordKindOf(builtin.argumentCode);
    // The argument is already off the stack but still owned here; it is released only after the
    // built-in has used it.
    if (argumentWords && kind != WordKind::PLAIN)
        releaseWord(kind, argument);
    int resultWidth = codeWidth(builtin.resultCode);
    if (resultWidth) {
        need(1);
        *r.top++ = result;
    }
    afterNative();
}

void Run::invokeMember(int index) {
    const eArray<NativeMethodRecord>& methods = nativeMethods();
    if (index < 0 || index >= methods.count())
        eErrorf("invoke_stack_member: no native method %i.", index);
    const NativeMethodRecord& method = methods[index];
    // The object is on top of its arguments, the reverse of skipCall's layout.
    eRefCounter* object = wordObject(*--r.top);
    int argumentWords = 0;
    for (int i = 0; i < method.argumentCount; ++i)
        argumentWords += typeWordWidth(method.argumentTypes[i]);
    ScriptWord* first = r.top - argumentWords;
    const RuntimeType* resultType = isClassTypeWord(method.resultType)
                                        ? basicRuntimeType(ST_REF)
                                        : basicRuntimeType(int(method.resultType));
    int resultWidth = typeWidth(resultType);
    // The result is written from the first argument's word upwards and may be wider than what was
    // popped. With no arguments and a result of three words, two more words than the object's own
    // are needed.
    if (first + resultWidth > _area->stackEnd())
        overflow("stack");
    // A call on a null object is skipped: its arguments are released by their types and the
    // default result takes their place.
    if (!object) {
        ScriptWord* word = first;
        for (int i = 0; i < method.argumentCount; ++i) {
            ScriptTypeWord type = method.argumentTypes[i];
            releaseWord(isClassTypeWord(type) ? WordKind::OBJECT : wordKindOf(int(type)), *word);
            word += typeWordWidth(type);
        }
        r.top = first + writeDefault(first, resultType);
        return;
    }
    beforeNative();
    // The adapter takes the arguments from below the top it is given and returns the new top. The
    // object is released after it, so it stays alive during the call.
    r.top = method.adapter(object, method.method, r.top);
    scriptRelease(object);
    afterNative();
}

void Run::statusOrSend(int opcode, int nameIndex) {
    // The low three bits of the opcode give the kind of parameter, which lies above the receiver
    // and is popped first.
    int kind = opcode & 7;
    eRef<eRefCounter> box;
    eRefCounter* objectParameter = nullptr;
    bool voidParameter = false;
    switch (kind) {
    case PARAM_NONE:
        break;
    case PARAM_OBJECT:
        objectParameter = wordObject(*--r.top);
        // A null object parameter suppresses the call: a send delivers nothing and a status
        // answers 0.
        voidParameter = !objectParameter;
        // The box takes its own reference; the one that came with the stack word is released at
        // the end.
        box = objectParameter;
        break;
    case PARAM_TEXT: {
        ScriptWord text = *--r.top;
        box = new eString2(eString::shareBlock(wordText(text)));
        textRelease(text);
        break;
    }
    case PARAM_FLOAT:
        box = new eFloat(wordFloat(*--r.top));
        break;
    case PARAM_FLOAT2:
        r.top -= 2;
        box = new eFloatPair(wordFloat(r.top[0]), wordFloat(r.top[1]));
        break;
    case PARAM_FLOAT3:
        r.top -= 3;
        box = new eFloatTriple(ePoint3(wordFloat(r.top[0]), wordFloat(r.top[1]), wordFloat(r.top[2])));
        break;
    default:
        eErrorfAt(UNKNOWN_PARAM_KIND, "Unknown param type (%i).", kind);
    }
    eRefCounter* receiver = wordObject(*--r.top);
    const eString& name = StringPool::at(nameIndex);
    beforeNative();
    // Opcodes below OP_SEND ask for a status. They push one answer word, 0 for a receiver that is
    // null or no Gadget, and it fits where the receiver was.
    if (opcode < OP_SEND) {
        bool answer = false;
        if (receiver && !voidParameter && receiver->isKindOf(&Gadget::typeInfo))
            answer = static_cast<Gadget*>(receiver)->status(name, box.get());
        *r.top++ = answer ? 1 : 0;
    } else if (receiver && !voidParameter) {
        // Keeps the sender alive through the send, since its script is still needed for the
        // recording below.
        eRef<Actor> sender(r.actor);
        if (box) {
            eRefMsg msg(name, box);
            // The message lives on the C++ stack. The extra reference keeps a receiver's own
            // addRef and release from bringing the count to zero.
            msg.addRef();
            sender->send(receiver, &msg);
        } else {
            eMsg msg(name);
            msg.addRef();
            sender->send(receiver, &msg);
        }
        Script* script = sender->script();
        if (replicator().isRecording() && script && !script->isSimulated() && receiver->isReplicated() &&
            !(receiver->isKindOf(&eNode::typeInfo) && nameIndex < 3))
            replicator().recordSend(sender, receiver, nameIndex, box.get(), false);
    }
    box = nullptr;
    scriptRelease(objectParameter);
    scriptRelease(receiver);
    afterNative();
}

void Run::newObject(int typeIndex) {
    const RuntimeType* type = typeAt(typeIndex);
    need(1);
    eObject* made = type->typeInfo ? type->typeInfo->create() : nullptr;
    // Script values are reference-counted, so an object of another class is deleted again;
    // deleting null does nothing.
    if (!made || !made->isKindOf(&eRefCounter::typeInfo)) {
        delete made;
        eErrorf("new: %s cannot be instantiated.", type->description.c_str());
    }
    auto* object = static_cast<eRefCounter*>(made);
    object->setScriptOwned();
    object->addRef();
    *r.top++ = objectWord(object);
    // The object is already on the stack here, so the top that beforeNative saves lies above it
    // and code started by the launch cannot overwrite it.
    if (type->script && object->isKindOf(&Actor::typeInfo)) {
        auto* actor = static_cast<Actor*>(object);
        beforeNative();
        actor->setDefName(type->script->path());
        actor->setScript(type->script);
        actor->registerObject();
        actor->restoreInitialState(actor->animation());
        actor->launch();
        afterNative();
    }
}

void Run::newArray(int typeIndex) {
    const RuntimeType* element = typeAt(typeIndex);
    int count = wordInt(r.top[-1]);
    TArray* array;
    // The element type picks the storage: counted references, strings or plain words of the
    // element's width. The array replaces the count in its stack word, so the top does not move
    // and no room is tested.
    if (element->code == ST_REF || element->code == ST_ARRAY || wordKindOf(element) == WordKind::OBJECT)
        array = new TRefArray(count);
    else if (element->code == ST_STR || element->code == ST_WSTR)
        array = new TStrArray(count, element->code == ST_WSTR);
    else
        array = new TArray(count, typeWidth(element));
    array->setType(element->arrayType);
    array->setScriptOwned();
    array->addRef();
    r.top[-1] = objectWord(array);
}

void Run::signal(int output) {
    // Whatever reacts to the signal may drop other references to the actor, so one is held until
    // the run has been checked.
    eRef<Actor> actor(r.actor);
    beforeNative();
    actor->emitSignal(output);
    afterNative();
}

} // namespace Interpreter
