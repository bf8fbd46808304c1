// eUIHorseCatcher: the heads-up display of catching a horse. A pie gauge ("bar", its middle child
// filled clockwise by the progress 0..100) trails the pointer, a lasso marker sits at the pointer,
// an arrow marks the horse's world position and a button hint shows once the catch is complete.
// The script drives it; the screen keeps no state machine of its own. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

// The gauge's fill as triangle strips of four vertices (x, y), clockwise from the top centre of
// the rectangle around its centre, up to the point at the progress's angle on the circle of half
// the width; none for a progress above 100 or below 0.
struct eCatcherPieStrip {
    ePoint2 vertex[4];
};
eArray<eCatcherPieStrip> catcherPieStrips(const ePoint2& leftTop, const ePoint2& size, float progress);

class eUIHorseCatcher : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUIHorseCatcher)

    eUIHorseCatcher();
    ~eUIHorseCatcher() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    // The frame's work after the root's own update, with the pointer in fractions of the screen.
    void follow(const ePoint2& pointer);
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    void horseSelected(bool selected);
    void setProgress(float progress) { _progress = progress; }
    void setHorsePos(const ePoint3& position) { _horsePos = position; }
    void showArrow(bool show);
    void setCount(int count);
    void showCounter(bool show);

    float progress() const noexcept { return _progress; }
    eUIArrayArea* bar() const noexcept { return _bar.get(); }

    static int meta(eObject* object, eMsg* msg);

    bool _justBar = false;

private:
    void playAsset(const char* effect, bool forward);

    eRef<eUIArrayArea> _bar;
    eRef<eUINode> _arrow;
    eRef<eUINode> _lasso;
    bool _selected = false;
    float _progress = 0.0f;
    ePoint3 _horsePos{0.0f, 0.0f, 0.0f};
};
