// eDisplayNickname: a player's nickname written on the UI above its actor. The label follows the
// actor's head through the camera's view and shrinks with the observer's distance: full size up to
// 3000 units, half at 6000, gone beyond 15000. An actor behind the camera is placed at the bottom
// edge. The label hangs under the UI's orthographic group and belongs to the gadget. Main thread
// only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eTextField;
class eTransform;

class eDisplayNickname : public Gadget {
    E_CLASS(eDisplayNickname)

    static constexpr int CAPACITY = 20;

    // Where the label goes on a W x H screen and how large it is, from the head's clip
    // coordinates and the observer's distance d.
    struct Placement {
        ePoint3 position;
        float scale = 0.0f;
        // The distance's size factor.
        float factor = 0.0f;
    };

    eDisplayNickname();
    ~eDisplayNickname() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    // Shows the label.
    void restart() override;

    void showNickName(bool visible);
    void setNickName(eString nickname);

    // 1 up to 3000 units, falling with 1 / d beyond, 0 once below 0.2.
    static float sizeFactor(float d);
    // (sx, sy) in -1..1; clip w at or below 1 (behind or at the camera) takes the near-camera rule.
    static ePoint2 screenPoint(const ePoint4& clip);
    Placement place(const ePoint4& clip, float d, float width, float height) const;

    eTransform* anchor() const noexcept { return _anchor.get(); }
    eTextField* textField() const noexcept { return _textField.get(); }
    const eString& nickname() const noexcept { return _nickname; }
    float textWidth() const noexcept { return _textWidth; }
    bool isVisible() const noexcept { return _visible; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float height = 120.0f;
    float scale = 0.4f;

private:
    // The nickname's width at a text scale, with the scene copy of the text font.
    float widthAt(float textScale) const;

    eString _nickname;
    eRef<eTextField> _textField;
    eRef<eTransform> _anchor;
    bool _visible = false;
    float _textWidth = 0.0f;
};
