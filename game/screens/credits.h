// eCredits: the game's credits. The lines come from the language table ("num_credits" lines under
// "credits_001" on), scroll upwards over a faded-in panel, and when the scroll has run through the
// screen fades out and tells its owner "finished". A line starting with '1' or '2' is a heading
// (the marker is not shown); the second line always loses its first character. The screen builds
// everything in code and, while active, also draws the lines itself with the text font. Main
// thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

#include <functional>

class eUIArrayArea;

class eCredits : public eUIRoot {
    E_CLASS(eCredits)

    // Where "activate" and restart put the first line of the immediate drawing.
    static constexpr float START_OFFSET = 460.0f;
    // UI units the drawing scrolls per UI frame step.
    static constexpr float SCROLL_SPEED = 1.5f;
    // Effect lengths in seconds of UI time (30 UI frame steps each).
    static constexpr float SHOW_TIME = 0.3f;
    static constexpr float MOVE_TIME = 110.0f;

    // One piece of a line as the immediate drawing puts it.
    using PieceSink = std::function<void(const eWString& piece, float y, float scale)>;

    eCredits();
    ~eCredits() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void draw(eDrawContext* context) override;
    void processAction(const eString& action) override;

    void activate(bool on);
    // The update by dt UI frame steps.
    void advance(float dt);
    // One frame of the immediate drawing without a font: the pieces go to the sink. Sends
    // "finished" to the owner when nothing was left to draw. Measures with the text font.
    void drawLines(const PieceSink& sink);

    // The value of "num_credits" (0 when missing or not a number).
    static int creditCount();

    const eArray<eWString>& lines() const noexcept { return _lines; }
    eUIArrayArea* listNode() const noexcept { return _listNode.get(); }
    float scrollOffset() const noexcept { return _scrollOffset; }
    int firstLine() const noexcept { return _firstLine; }
    bool isActive() const noexcept { return _active; }

    static int meta(eObject* object, eMsg* msg);

private:
    void buildLines();

    float _scrollStart = 0.0f;
    int _firstLine = 0;
    eArray<eWString> _lines;
    float _scrollOffset = START_OFFSET;
    bool _active = false;
    eRef<eUIArrayArea> _listNode;
};
