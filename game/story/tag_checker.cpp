#include "game/story/tag_checker.h"

#include "data/lang.h"

#include "gadgets/actor/speaking.h"
#include "io/file_not_found_exception.h"
#include "lang/text_utils.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/opcodes.h"
#include "script/runtime/code/string_pool.h"
#include "sound/sample_cache.h"
#include "sound/sound_device.h"

#include <cstdio>
#include <cstring>

namespace {

// The code unit count that "voices_xx" takes at the front of a voice path.
constexpr int VOICE_PREFIX_LENGTH = 9;

} // namespace

void eTagCheckerInterface::checkTag(const eString& tag, const char* messageName, State* state) {
    if (!theLang.hasTag(tag.c_str())) {
        const Script* script = owner() ? owner()->script() : nullptr;
        errorf("%s/checkTag: Tag <%s> not found in state <%s>.", messageName, tag.c_str(),
               state ? state->getFullName(script).c_str() : "");
        return;
    }
    if (speaksWith(messageName))
        preloadVoice(tag);
}

bool eTagCheckerInterface::speaksWith(const char*) const {
    return false;
}

void eTagCheckerInterface::preloadVoice(const eString& tag) {
    // Samples load only while a level loads: a voice first asked for when the line is spoken
    // would be fatal, so the constant voiced tags found here are loaded now.
    if (!isSoundLoadingPhase())
        return;
    bool voiced = false;
    for (const TagEntry& entry : theLang.tags())
        if (strEqualNoCase(entry.tag.c_str(), tag.c_str())) {
            voiced = entry.audioFlag != 0;
            break;
        }
    if (!voiced)
        return;
    eString path = voiceSamplePath(tag, theLang.voiceLangID);
    bool known = false;
    for (const eString& p : voicePaths)
        known = known || p == path;
    if (!known)
        voicePaths.push(path);
    // A missing file is reported as a tag without a sample when the line is spoken.
    try {
        loadSample(path.c_str(), true);
    } catch (const eFileNotFoundException&) {
    }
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
    eTextWriterTagChecker checker(this);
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

// Message names and string constants are indices into the program-wide pool, not the script's.
const char* eTextWriterTagChecker::poolText(int index) const {
    return StringPool::at(index).c_str();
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
