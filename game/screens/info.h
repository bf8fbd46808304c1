// eUIInfo: one text in one of three places: two upper ones that cross-fade ("shift") and a lower
// one; "fade" fades the whole panel. Built in code; every action is dropped. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUITextArea;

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
