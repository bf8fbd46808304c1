// eUIFullscreenImage: a black background over the whole screen with an optional picture of twice
// its height in width, centred; "show" fades it in and, played backwards, out (ending in
// "closed"). Built in code; every action is dropped. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUIImage;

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
