// eUIPosition: the in-race place of the player, its number with the ordinal ending of the game's
// language, green for the lead through to red.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUITextArea;

// The place's number and the language text of "place1", "place2", "place3" or "placen".
eWString formatPlace(int place);

class eUIPosition : public eUIRoot {
    E_CLASS(eUIPosition)

    eUIPosition();
    ~eUIPosition() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;

    // The count of contestants is not shown.
    void setPosition(int place, int count);
    int getPosition() const noexcept { return _place; }

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eUITextArea> _text;
    int _place = 0;
    float _elapsed = 0.0f;
};
