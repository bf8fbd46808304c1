// eAskCallbackHandler: answers the memory card's questions with an infobox. While its state is
// active it is the autosaver's ask callback, which the memory card falls back to when its caller
// passes none. A question fills the infobox with the question and three options; the answer is
// the chosen option's 1-based number once the box has opened and closed again. Without an infobox
// it warns once and never answers. Main thread only.
#pragma once

#include "game/framework/save/ask_callback.h"
#include "script/runtime/actor/gadget.h"

class eUIInfobox;

class eAskCallbackHandler : public Gadget, public eAskCallback {
    E_CLASS(eAskCallbackHandler)

    eAskCallbackHandler();
    ~eAskCallbackHandler() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }

    void ask(const eString& question, const eString& answer1, const eString& answer2,
             const eString& answer3) override;
    int getAnswer() override;

    // The update without a scene.
    void poll();
    bool asked() const noexcept { return _asked; }
    bool opened() const noexcept { return _opened; }

    static int meta(eObject* object, eMsg* msg);

    // The script property "infobox"; not owned.
    eUIInfobox* infobox = nullptr;

private:
    bool _asked = false;
    bool _opened = false;
    bool _warned = false;
    eString _name;
};
