// eUICounter: a heads-up number beside an icon, optionally out of a maximum ("7/20"), that may
// follow a persistent float of the game by itself; it plays the asset's "plus" or "minus" when
// the number it shows goes up or down, and an expert mode shows the "expert" node and paints the
// number yellow.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIImage;
class eUINode;
class eUITextArea;

class eUICounter : public eUIRoot {
    E_CLASS(eUICounter)

    eUICounter();
    ~eUICounter() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // The frame's work after the root's own.
    void refresh();

    void show(bool visible);
    void setValue(int value) { _value = value; }
    void setMaxValue(int maxValue) { _maxValue = maxValue; }
    void setExpertMode(bool expert) { _expert = expert; }
    int shownValue() const noexcept { return _shownValue; }

    static int meta(eObject* object, eMsg* msg);

    eString _icoPath;
    int _pf = 0;
    int _maxValue = 0;

private:
    int persistentValue() const;

    eRef<eUITextArea> _text;
    eRef<eUINode> _expertNode;
    eRef<eUIImage> _ico;
    bool _visible = false;
    int _shownValue = 0;
    bool _followsPersistent = false;
    int _value = 0;
    bool _expert = false;
};
