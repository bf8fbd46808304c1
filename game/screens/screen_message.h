// eScreenMessage: one line of text in the middle of the screen that grows from half to one and a
// half times its size and fades in over a fifth of a second, then out over its last two thirds; on
// the Wii also an animated image list in the lower left corner that fades in and out on request.
// A plain gadget drawing through a draw proxy in the owner's UI group. Times are frame units
// (1/30 s). Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

class eIfl;

class eScreenMessage : public Gadget, public eDrawProxyTarget {
    E_CLASS(eScreenMessage)

    eScreenMessage();
    ~eScreenMessage() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void draw(eSceneDraw& context) override;

    // dt: the gadget's frame step; sceneStep: the scene's, which drives the image list.
    void advance(float dt, float sceneStep);

    void showText(const eWString& text);
    bool isAnyMessageDipslayed() const noexcept { return _timeLeft > 0.0f; }
    void showIFL();
    void hideIFL() noexcept { _imageAlphaSpeed = -0.2f; }

    // What draw uses while the text is shown.
    float textAlpha() const noexcept;
    float textScale() const noexcept;
    const eWString& text() const noexcept { return _text; }
    float imageAlpha() const noexcept { return _imageAlpha; }
    bool isImageShown() const noexcept { return _imageShown; }
    eIfl* imageList() const noexcept { return _imageList.get(); }

    static int meta(eObject* object, eMsg* msg);

    eString _iflName{"undefined IFL"};
    bool _iflEnable = false;
    float _timeScale = 1.0f;
    float _timeOnScreen = 50.0f;

private:
    void detachProxy();

    eRef<eIfl> _imageList;
    bool _imageShown = false;
    float _imageAlpha = 0.0f;
    float _imageAlphaSpeed = 0.0f;
    float _timeLeft = 0.0f;
    float _imageTime = 0.0f;
    eWString _text;
    eRef<eDrawProxy> _proxy;
};
