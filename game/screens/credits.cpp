/*
 * Loads the credit lines from the language table and presents them twice over: as text nodes moved
 * by effects, and as text drawn directly in draw. Control runs through actions: activate plays
 * "show", its end ("shown") starts the movement, the movement's end ("finished") plays "show"
 * back, and "closed" tells the owner and stops the direct drawing. The direct drawing has its own
 * scroll position, which advance lowers and drawLines moves on to the first line still visible.
 */
#include "game/screens/credits.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/render/draw_context.h"
#include "engine/scene/nodes/modifier.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/ui_effect.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eCredits, eUIRoot, eCreate<eCredits>, eCredits::meta);

namespace {

// The screen is 448 units high; the blinking button sits 64 above its bottom.
constexpr float BUTTON_Y = 448.0f - 64.0f;
// Drawing stops for the frame below this line and draws nothing above -64.
constexpr float BOTTOM_Y = 700.0f;
constexpr float TOP_Y = -64.0f;

// The length test comes first because a line may be empty and then has no first character to read.
bool isHeading(const eWString& line, char16_t level) {
    return line.length() > 0 && line[0] == level;
}

eWString withoutFirst(const eWString& line) {
    return line.mid(1, line.length() - 1);
}

} // namespace

eCredits::eCredits() = default;
eCredits::~eCredits() = default;

// Reads a leading decimal number, so "12 lines" gives 12. A negative count is returned as it is
// and makes begin load nothing.
int eCredits::creditCount() {
    if (!theLang.hasTag("num_credits"))
        return 0;
    const eString text = theLang.convert("num_credits").toNarrow();
    int n = 0;
    if (std::sscanf(text.c_str(), "%d", &n) != 1)
        return 0;
    return n;
}

Actor* eCredits::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _lines.clear();
    const int n = creditCount();
    // Keys count from 1 with at least three digits, while _lines counts from 0: "credits_007"
    // becomes _lines[6].
    for (int i = 1; i <= n; ++i)
        _lines.push(theLang.convert(eString::format("credits_%.3d", i).c_str()));
    buildLines();
    return result;
}

void eCredits::buildLines() {
    const int n = _lines.count();
    eRef<eUIArrayArea> root(new eUIArrayArea);
    addNode(root.get(), ePoint2(0.0f, 0.0f), ePoint2(-1.0f, -1.0f));
    _listNode = new eUIArrayArea;
    root->addChildAt(_listNode.get(), ePoint2(0.175f, 0.37f), ePoint2(0.5f, 0.5f));

    // Restart hides the panel at once and, through the zero-length moves added below, puts each
    // line back at its starting offset.
    eUIParallelEffect* onRestart = restartEffect();
    new eUIBlendEffect(onRestart, _listNode.get(), 0.0f, 0.0f, 0.0f);
    eRef<eUIBlendEffect> show(new eUIBlendEffect(nullptr, _listNode.get(), SHOW_TIME, 0.0f, 1.0f));
    addEffect(eString("show"), show.get(), eString("shown"), eString("closed"), true);
    eRef<eUIParallelEffect> moving(new eUIParallelEffect);
    // The run keeps its length even without lines to move.
    new eUIEmptyEffect(moving.get(), MOVE_TIME);
    addEffect(eString("startMoving"), moving.get(), eString("finished"), eString(), false);

    const ePoint2 space = _listNode->getMaxSpace();
    const float step = 0.12f * space.y;
    // The first line starts at the panel's full height, just past its lower edge, so the text
    // enters from below. With a height of 100 the step is 12 and the lines start at 100, 112, 124
    // and so on.
    float y = space.y;
    for (int i = 0; i < n; ++i) {
        eWString line = _lines[i];
        float indent = 20.0f;
        float extra = 0.0f;
        // Headings are set in capitals without the indent. The line at index 1 is kept out of this
        // branch because it loses its first character separately below; stripping it here too
        // would remove two.
        if ((isHeading(line, u'1') || isHeading(line, u'2')) && i != 1) {
            line = withoutFirst(line);
            line.toUpper();
            indent = 0.0f;
        } else if (i + 1 < n && isHeading(_lines[i + 1], u'2')) {
            // An ordinary line followed by a '2' heading leaves one empty step before that
            // heading.
            extra = step;
        }
        if (i == 1)
            line = withoutFirst(line);
        eRef<eUITextArea> text(new eUITextArea);
        _listNode->addChildAt(text.get(), ePoint2(indent - 0.05f * space.x, y), ePoint2(space.x, step));
        text->setFontSize(0.38f);
        text->setAlign(eUITextArea::LEFT);
        text->setText(line);
        text->setIgnoreDrawingArea(false);
        // Every line travels the same distance in the same time, which keeps the spacing fixed.
        // The distance grows with the count: 20 lines move 20 * 100 + 448 = 2448 units up.
        new eUIMoveEffect(moving.get(), text.get(), MOVE_TIME, ePoint2(0.0f, 0.0f),
                          ePoint2(0.0f, -(float(n) * 100.0f + 448.0f)));
        new eUIMoveEffect(onRestart, text.get(), 0.0f, ePoint2(0.0f, 0.0f), ePoint2(0.0f, 0.0f));
        y += step + extra;
    }
}

void eCredits::activate(bool on) {
    // Both the offset and _firstLine must go back together, since drawLines treats the offset as
    // the position of _firstLine.
    _scrollStart = _scrollOffset = START_OFFSET;
    _active = on;
    _firstLine = 0;
    playEffect(eString("show"), 0, true);
}

void eCredits::processAction(const eString& action) {
    if (action == "shown")
        playEffect(eString("startMoving"), 0, true);
    if (action == "finished")
        playEffect(eString("show"), 1, false);
    if (action == "closed") {
        if (owner())
            sendMsg(owner(), "finished");
        _active = false;
    }
    if (action == "cancel" || action == "accept")
        playEffect(eString("show"), 1, false);
    eUIRoot::processAction(action);
}

void eCredits::update(eAnimate* animation) {
    // Converts the animation step to UI frame steps of 1/30 second; without an animation the call
    // counts as one step.
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eCredits::advance(float dt) {
    updateFrames(dt);
    // At 30 steps a second this scrolls 1.5 * 30 = 45 units a second.
    if (_active)
        _scrollOffset -= SCROLL_SPEED * dt;
}

void eCredits::restart() {
    eUIRoot::restart();
    _scrollOffset = START_OFFSET;
    _active = false;
}

// Lays out the lines from _firstLine down and, at the first visible piece, stores that line and
// its start as the new origin, so lines already gone are not wrapped again. For example, a plain
// one-piece line at -64 is skipped and advances y by 0.5 * 75 = 37.5; the next line then becomes
// _firstLine with the offset -26.5. An empty line gives no piece and takes up no height.
void eCredits::drawLines(const PieceSink& sink) {
    float y = _scrollOffset;
    bool drawn = false;
    for (int i = _firstLine; i < _lines.count(); ++i) {
        // Where the line starts, before a heading's space: the next frame adds that space again.
        const float lineStart = y;
        eWString rest = _lines[i];
        float scale = 0.5f;
        if (isHeading(rest, u'1')) {
            rest = withoutFirst(rest);
            scale = 0.8f;
            y += 64.0f;
        } else if (isHeading(rest, u'2')) {
            rest = withoutFirst(rest);
            scale = 0.6f;
            y += 32.0f;
        }
        const float lineHeight = scale * 75.0f;
        while (rest.length() > 0) {
            // wrapText must take the returned piece off rest, as the loop ends only when rest is
            // empty. Without a font the whole line is one piece and rest is cleared by hand.
            eWString piece =
                uiTextFont ? uiTextFont->wrapText(rest, 10.0f, 1.0f, scale, false, nullptr) : rest;
            if (!uiTextFont)
                rest = eWString();
            if (y > TOP_Y) {
                if (!drawn) {
                    _firstLine = i;
                    _scrollOffset = lineStart;
                    drawn = true;
                }
                sink(piece, y, scale);
            }
            // Pieces above the top edge advance y too, otherwise the visible ones would jump as
            // earlier ones scroll out.
            y += lineHeight;
        }
        if (y > BOTTOM_Y)
            break;
    }
    // Nothing was visible: either all the lines have left at the top or there were none.
    if (!drawn && owner())
        sendMsg(owner(), "finished");
}

void eCredits::draw(eDrawContext* context) {
    eUIRoot::draw(context);
    if (!_active || !uiTextFont)
        return;
    // The direct drawing bypasses the nodes, so the panel's fade has to be multiplied in here for
    // both to fade together.
    const float alpha = (_listNode ? _listNode->getGlobalBlend() : 1.0f) * getBlend();
    if (context)
        context->setMaterial(uiTextFont.get(), 0);
    // The button text shows for frames 0 to 39 of every 60 and is hidden for the other 20.
    if (theGlobalSettings.isPCOrSim() && modifierDrawFrame() % 60 < 40)
        uiTextFont->drawText(u"#ACTION_BUTTON#", 50.0f, BUTTON_Y, 0.45f, true, 1.0f, 1.0f, 1.0f, 0.0f, alpha,
                             false, false, false, 0.0f);
    drawLines([&](const eWString& piece, float y, float scale) {
        uiTextFont->drawText(piece.c_str(), 0.0f, y, scale, false, 1.0f, 1.0f, 1.0f, 0.0f, alpha, false,
                             false, false, 0.0f);
    });
}

int eCredits::meta(eObject* object, eMsg* msg) {
    // The kind is checked along with the name because the cast below relies on it.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eCredits;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "activate", &C::activate, ST_VOID, {ST_BOOL});
        v->enumEvent("finished", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
