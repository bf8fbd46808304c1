// eReadySteadyGo: the start countdown of a race or contest. "start" shows the localised words of
// its three tags one after the other in the middle of the screen, each growing and fading out,
// and sends its owner "go" once the third has begun to fade (61 frames after start at one frame a
// step). The words hang first under the scene's eOrtho2D, looked for at begin and, while not
// found, at each start (the game's UI root joins the scene after the level's actors begin);
// without one nothing is drawn (one warning, at the first start) and "go" still comes. In a network game only
// the countdown of this machine's hero draws. The three samples "_sound//rsg//ready.wav" etc. are loaded at
// begin and kept. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eOrtho2D;
class eSample;
class eTextField;

class eReadySteadyGo : public Gadget {
    E_CLASS(eReadySteadyGo)

    static constexpr int WORDS = 3;
    static constexpr int WORD_CAPACITY = 20;
    // Frames between the starts of two words, and the fade of one.
    static constexpr float PHASE_FRAMES = 25.0f;

    eReadySteadyGo();
    ~eReadySteadyGo() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }

    // The script message "start": the sequence from its beginning, also while one runs.
    void start();
    // The countdown advanced by a frame step (update passes the current scene's).
    void advance(float frames);
    // This machine shows the words of this countdown.
    bool isVisible() const;

    bool isRunning() const noexcept { return _running; }
    bool goSent() const noexcept { return _goSent; }
    float timer() const noexcept { return _timer; }
    eTextField* word(int index) const noexcept { return _words[index].get(); }
    const eWString& text(int index) const noexcept { return _texts[index]; }

    static int meta(eObject* object, eMsg* msg);

    eString readyTag = "misc_ready";
    eString steadyTag = "misc_steady";
    eString goTag = "misc_go";

private:
    // The three words under the scene's UI root, made once one is found; false without one.
    bool attachWords();
    void runPhase(int index, float t, bool visible);
    void disableWords();

    eRef<eTextField> _words[WORDS];
    bool _running = false;
    bool _goSent = false;
    bool _warned = false;
    float _timer = 0.0f;
    eWString _texts[WORDS];
    eRef<eSample> _samples[WORDS];
};
