// eUIFullscreenImage: a black background over the whole screen with an optional picture of twice
// its height in width, centred; "show" fades it in and, played backwards, out (ending in
// "closed"). Built in code; every action is dropped. Main thread only.
//
// eUIInfo: one text in one of three places: two upper ones that cross-fade ("shift") and a lower
// one; "fade" fades the whole panel. Built in code; every action is dropped. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUIImage;
class eUITextArea;

class eUIFullscreenImage : public eUIRoot {
    E_CLASS(eUIFullscreenImage)

    eUIFullscreenImage();
    ~eUIFullscreenImage() override;

    Actor* begin(Actor* owner, State* state) override;
    void processAction(const eString&) override {}

    eUIArrayArea* area() const noexcept { return _area.get(); }
    eUIImage* background() const noexcept { return _background.get(); }
    eUIImage* picture() const noexcept { return _picture.get(); }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString imageName;
    float blackBackgroundAlpha = 1.0f;
    float alpha = 1.0f;
    float showTime = 0.3f;

private:
    eRef<eUIArrayArea> _area;
    eRef<eUIImage> _background;
    eRef<eUIImage> _picture;
};

class eUIInfo : public eUIRoot {
    E_CLASS(eUIInfo)

    eUIInfo();
    ~eUIInfo() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void processAction(const eString&) override {}

    void setInfo(const eWString& text);
    void setOnLeft(bool left);
    void setOnBottom(bool bottom);

    eUITextArea* firstText() const noexcept { return _first.get(); }
    eUITextArea* secondText() const noexcept { return _second.get(); }
    eUITextArea* lowerText() const noexcept { return _lower.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eUITextArea> _first;
    eRef<eUITextArea> _second;
    eRef<eUITextArea> _lower;
};
