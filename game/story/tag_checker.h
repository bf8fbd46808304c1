// The check that the text gadgets run at begin: every constant tag a script state sends them with
// setText or setTag must be known to theLang, and every constant animation sent with setAnim must
// exist. Only a constant pushed directly before a send to the gadget fetched by its index in the
// owner is checked; computed arguments pass. A rejected tag or animation is fatal, naming the
// state. eTagCheckerInterface is the base of such gadgets; eTextWriterTagChecker walks the state
// tree's bytecode. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "script/compiler/bytecode_walker.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/state.h"

class Script;

// Reloads the voice samples an object holds for the current voice language.
class eSpeechUploader {
public:
    virtual void uploadSpeech() = 0;

protected:
    ~eSpeechUploader() = default;
};

class eTagCheckerInterface : public Gadget, public eSpeechUploader {
public:
    // Fatal unless theLang knows the tag (or tolerates missing tags). A voiced tag sent with a
    // message that speaks it has its voice sample loaded, and its path kept in voicePaths.
    virtual void checkTag(const eString& tag, const char* messageName, State* state);
    // Whether the message plays the voice of its tag (none here).
    virtual bool speaksWith(const char* messageName) const;
    virtual void checkAnim(const eString& anim, int actorIndex, State* state);
    void uploadSpeech() override;
    // Walks state and its sub-states; the gadget must have begun (its owner is read).
    void runTagCheck(State* state);
    void preloadVoice(const eString& tag);

    eArray<eString> voicePaths;
};

class eTextWriterTagChecker : public StateAction, public CodeAction2 {
public:
    explicit eTextWriterTagChecker(eTagCheckerInterface* writer) : _writer(writer) {}

    void visit(State* state) override;
    int traverseCode(const Fnct* fnct, const State* state) override;

    int send(int nameIndex, int opcode) override;
    int pushText(int poolIndex) override;
    int pushInt(std::int32_t value) override;
    int pushFloat(float value) override;
    int getGadget(int index) override;
    int getField(int) override { return forget(); }
    int getGlobalGadget(int) override { return forget(); }
    int getNode(int) override { return forget(); }
    int getGlobalNode(int) override { return forget(); }

private:
    int forget() {
        _target = nullptr;
        return CONTINUE;
    }
    const char* poolText(int index) const;

    eTagCheckerInterface* _writer;
    State* _state = nullptr;
    const Gadget* _target = nullptr;
    int _lastString = -1;
    int _lastNumber = -1;
    int _actorIndex = -1;
};
