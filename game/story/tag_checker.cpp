#include "game/story/tag_checker.h"

#include "data/lang.h"

#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/opcodes.h"
#include "sound/sample_cache.h"

#include <cstring>

namespace {

// The code unit count that "voices_xx" takes at the front of a voice path.
constexpr int VOICE_PREFIX_LENGTH = 9;

} // namespace

void eTagCheckerInterface::checkTag(const eString& tag, const char* messageName, State* state) {
    if (theLang.hasTag(tag.c_str()))
        return;
    const Script* script = owner() ? owner()->script() : nullptr;
    errorf("%s/checkTag: Tag <%s> not found in state <%s>.", messageName, tag.c_str(),
           state ? state->getFullName(script).c_str() : "");
}

void eTagCheckerInterface::checkAnim(const eString&, int, State*) {}

void eTagCheckerInterface::uploadSpeech() {
    for (const eString& path : voicePaths) {
        if (int(path.length()) < VOICE_PREFIX_LENGTH)
            continue;
        eString voiced = eString("voices_") + theLang.voiceLangID + (path.c_str() + VOICE_PREFIX_LENGTH);
        loadSample(voiced.c_str(), true);
    }
}

void eTagCheckerInterface::runTagCheck(State* state) {
    if (!state || !owner())
        return;
    eTextWriterTagChecker checker(this, owner()->script());
    state->traverse(checker);
}

void eTextWriterTagChecker::visit(State* state) {
    _state = state;
    traverseState(state);
}

// Each block starts with nothing known: a constant pushed in one block does not reach another.
int eTextWriterTagChecker::traverseCode(const Fnct* fnct, const State* state) {
    _target = nullptr;
    _lastString = _lastNumber = _actorIndex = -1;
    return CodeAction2::traverseCode(fnct, state);
}

const char* eTextWriterTagChecker::poolText(int index) const {
    if (!_script || index < 0 || index >= _script->stringCount())
        return "";
    return _script->string(index).c_str();
}

int eTextWriterTagChecker::pushText(int poolIndex) {
    _lastString = poolIndex;
    return CONTINUE;
}

int eTextWriterTagChecker::pushInt(std::int32_t value) {
    _lastNumber = value;
    return CONTINUE;
}

int eTextWriterTagChecker::pushFloat(float value) {
    _lastNumber = int(value);
    return CONTINUE;
}

int eTextWriterTagChecker::getGadget(int index) {
    Actor* owner = _writer->owner();
    _target = owner && index >= 0 && index < owner->gadgets().count() ? owner->gadget(index) : nullptr;
    return CONTINUE;
}

int eTextWriterTagChecker::send(int nameIndex, int opcode) {
    if (_target == _writer) {
        const char* name = poolText(nameIndex);
        int kind = (opcode - OP_SEND) & 7;
        if ((!std::strcmp(name, "setText") || !std::strcmp(name, "setTag")) && kind == PARAM_TEXT &&
            _lastString >= 0 && *poolText(_lastString)) {
            _writer->checkTag(eString(poolText(_lastString)), name, _state);
        } else if (!std::strcmp(name, "setAnim") && kind == PARAM_TEXT && _lastString >= 0) {
            _writer->checkAnim(eString(poolText(_lastString)), _actorIndex, _state);
        } else if (!std::strcmp(name, "setActor") && kind == PARAM_FLOAT && _lastNumber >= 0) {
            _actorIndex = _lastNumber;
        }
    }
    _target = nullptr;
    return CONTINUE;
}
