// eFlowingText: a ticker screen. Its text sits in "leftText" (or "rightText" when isLeft is false)
// and drifts by speed UI units per frame unit at height ySetting while it runs; start and stop play
// the asset's "show" forwards and backwards. Main thread only.
#pragma once

#include "lang/ref.h"
#include "ui/ui_root.h"

class eUITextArea;

class eFlowingText : public eUIRoot {
    E_CLASS(eFlowingText)

    eFlowingText();
    ~eFlowingText() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // One frame of dt frame units.
    void advance(float dt);

    void setText(const eWString& text);
    void start();
    void stop();
    bool isRunning() const noexcept { return _running; }

    static int meta(eObject* object, eMsg* msg);

    bool _isLeft = true;
    float _ySetting = 50.0f;
    float _speed = 0.5f;
    float _fontSize = 1.0f;

private:
    eUITextArea* bindTextArea(const char* name);
    void playShow(bool forward);

    eRef<eUITextArea> _leftText;
    eRef<eUITextArea> _rightText;
    bool _running = false;
    float _elapsed = 0.0f;
};
