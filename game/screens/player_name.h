// eUIPlayerName: the player's name in one text line near the top left of the screen, which "show"
// fades in (and, played backwards, out). The script sets the text; every action is dropped. Main
// thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIArrayArea;
class eUITextArea;

class eUIPlayerName : public eUIRoot {
    E_CLASS(eUIPlayerName)

    eUIPlayerName();
    ~eUIPlayerName() override;

    Actor* begin(Actor* owner, State* state) override;
    void processAction(const eString&) override {}

    // Before begin there is no line to write to: the text is dropped after a warning.
    void setPlayerName(const eWString& name);

    eUIArrayArea* area() const noexcept { return _area.get(); }
    eUITextArea* text() const noexcept { return _text.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eUIArrayArea> _area;
    eRef<eUITextArea> _text;
};
