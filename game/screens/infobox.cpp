/*
 * Collects content elements in a queue and, once the box is closed and the queue is not empty,
 * turns them into a laid-out box and opens it. The add methods push elements; update or advance
 * notices them, measure finds the heights and the box size, and build places nodes from those
 * numbers and empties the queue. One "show" effect serves both opening and closing, and its ends
 * come back through processAction as "open" and "closed", which move _state on. The choice stays
 * in _optionSelected after closing until the next layout, so the owner can still read it when the
 * messages arrive.
 */
#include "game/screens/infobox.h"

#include "data/lang.h"

#include "engine/material/material.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/text_field.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cstdlib>

// Ties the class to its base, to the function that creates it and to meta, which describes it to
// scripts.
E_TABLE_CLASS_RECORD(eUIInfobox, eUIRoot, eCreate<eUIInfobox>, eUIInfobox::meta);

namespace {

constexpr int BLEND_MODE = 1;
// Values for a node's _alignment: the frame and the images take TOP, the text areas LEFT.
constexpr int TOP = 1;
constexpr int LEFT = 3;
// Options are drawn larger than texts: a font factor and a text scale, the scale folded into the
// font size so that the highlight's font-size effect starts from the drawn size.
constexpr float OPTION_FONT = 1.15f;
// With the default font size 0.4 an option is measured and drawn at 0.4 * 1.15 * 1.14 = 0.5244.
constexpr float OPTION_SCALE = 1.14f;
// The gap above and below the options.
constexpr float OPTION_GAP = 8.0f;

const char* const LINE_BITMAP = "ui\\loadgame\\white_line_v.tga";
const char* const HIGHLIGHT_BITMAP = "ui\\infobox\\enlightenment.tga";

// Loaded once at begin so that they are cached when a box opens.
const char* const WARM_BITMAPS[] = {
    "ui\\menu\\option_dol.tga",
    "ui\\menu\\option.tga",
    "ui\\menu\\option_gora.tga",
    "ui\\menu\\option_kwadrat.tga",
    "ui\\menu\\option_selected_dol.tga",
    "ui\\menu\\option_selected.tga",
    "ui\\menu\\option_selected_gora.tga",
    "ui\\menu\\option_dol.tga",
    "ui\\menu\\selection.tga",
    "ui\\menu\\shadow_option_selected_dol.tga",
    "ui\\menu\\shadow_option_selected.tga",
    "ui\\menu\\shadow_option_selected_gora.tga",
    HIGHLIGHT_BITMAP,
};

} // namespace

// Defined here and not in the header, which only forward-declares several of the types that the
// eRef members must be able to release.
eUIInfobox::eUIInfobox() = default;
eUIInfobox::~eUIInfobox() = default;

// The screen area, frame and accept hint made here serve a box without content; build replaces all
// three at each layout.
Actor* eUIInfobox::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    setRootAsset(new eUIAsset);
    makeScreenArea();
    eRef<eUIFactory::eUIBigFrame> first(new eUIFactory::eUIBigFrame(
        nullptr, _screenArea.get(), false, ePoint2(0.0f, 0.0f), ePoint2(uiScreenWidth(), uiScreenHeight())));
    _frame = first.get();
    // A closed box shows nothing until its first layout.
    _frame->setCurrentBlend(0.0f);
    // Kept in a member because each layout needs it again for its separator lines.
    _lineBitmap = loadClampedMaterial(LINE_BITMAP, BLEND_MODE, false);
    eRef<eUIArrayArea> hintArea(new eUIArrayArea);
    eUIFactory::addToScreen(this, hintArea.get());
    makeAcceptHint(hintArea.get());
    _acceptHint->setBlend(0.0f);
    for (const char* name : WARM_BITMAPS)
        loadClampedMaterial(name, BLEND_MODE, false);
    _state = CLOSED;
    _optionSelected = -1;
    return result;
}

void eUIInfobox::end(Actor* owner, State* state) {
    eUIRoot::end(owner, state);
    // The effect table is gone: a later close must not play "show".
    _state = CLOSED;
    // With a count of 0 no option number passes the range check in processAction.
    _optionCount = 0;
    _optionEffects.clear();
}

// Both callers set a new root asset first, so the area goes into that one and not into the asset
// being replaced.
void eUIInfobox::makeScreenArea() {
    _screenArea = new eUIArrayArea;
    _screenArea->_name = "_screen";
    addNode(_screenArea.get(), ePoint2(0.0f, 0.0f), ePoint2(uiScreenWidth(), uiScreenHeight()));
}

void eUIInfobox::makeAcceptHint(eUIArrayArea* parent) {
    _acceptHint =
        eUIFactory::createLabel(parent, nullptr, theLang.convert("a_accept"), 0, ePoint2(0.0f, 0.0f), false);
}

// The state leaves CLOSED before the layout, so later updates do not open the box again. Content
// added in any other state waits until "closed" sets CLOSED; the next update then picks it up.
void eUIInfobox::openIfFilled() {
    if (_state != CLOSED || _elements.count() == 0)
        return;
    _state = OPENING;
    layout();
    playEffect(eString("show"), 0, true);
}

void eUIInfobox::update(eAnimate* animation) {
    // Opening comes before the base update, so the new nodes and their effect take part in the
    // same frame.
    openIfFilled();
    eUIRoot::update(animation);
}

void eUIInfobox::advance(float dt) {
    openIfFilled();
    updateFrames(dt);
}

// Goes straight to CLOSED and drops waiting content; no closing effect is played here.
void eUIInfobox::restart() {
    eUIRoot::restart();
    _state = CLOSED;
    _elements.clear();
    // The check lets this run before begin has made the hint.
    if (_acceptHint)
        _acceptHint->setBlend(0.0f);
    setRootAsset(new eUIAsset);
}

void eUIInfobox::push(Element element) {
    _elements.push(std::move(element));
}

void eUIInfobox::addText(const eWString& text) {
    Element e;
    e.kind = TEXT;
    e.text = text;
    push(std::move(e));
}

// build numbers the options from 0 at each layout, while this count starts again only with a
// non-empty showText. Starting a box that way keeps the returned number equal to what
// getOptionSelected later gives.
int eUIInfobox::addOption(const eWString& text, bool enabled) {
    Element e;
    e.kind = OPTION;
    e.text = text;
    e.enabled = enabled;
    push(std::move(e));
    return _optionsAdded++;
}

void eUIInfobox::addLine() {
    Element e;
    e.kind = LINE;
    push(std::move(e));
}

void eUIInfobox::addImage(eTextureStorage* texture, float width, float height) {
    addStoredPicture(IMAGE, texture, width, height);
}

void eUIInfobox::addIcon(eTextureStorage* texture, float width, float height) {
    addStoredPicture(ICON, texture, width, height);
}

void eUIInfobox::addStoredPicture(std::int32_t kind, eTextureStorage* texture, float width, float height) {
    Element e;
    e.kind = kind;
    e.storage = texture;
    e.width = width;
    e.height = height;
    push(std::move(e));
}

// A kind other than ICON becomes IMAGE, so a caller cannot create a text or a line without its
// data through this method.
void eUIInfobox::addPicture(std::int32_t kind, eMaterial* material, float width, float height) {
    Element e;
    e.kind = kind == ICON ? ICON : IMAGE;
    e.material = material;
    e.width = width;
    e.height = height;
    push(std::move(e));
}

void eUIInfobox::addTooltip(const eWString& text) {
    Element e;
    e.kind = TOOLTIP;
    e.text = text;
    push(std::move(e));
}

// Extends the last element's text: addText("Gold: ") followed by pasteNumber(25) shows "Gold: 25".
// Without elements it does nothing, and once the box is laid out the queue is empty, so the call
// must come before the next update.
void eUIInfobox::pasteNumber(int number) {
    if (_elements.count() == 0)
        return;
    _elements[_elements.count() - 1].text += eWString::format("%i", number);
}

// Also drops content that waits for the next opening. A box that is already CLOSED plays nothing,
// so no "closed" message follows for it.
void eUIInfobox::close() {
    if (_state != CLOSED) {
        playEffect(eString("show"), 1, false);
        _state = CLOSING;
        setCursorWanted(false);
    }
    _elements.clear();
}

// An open box is not changed in place: it closes first, and the new text is shown by the first
// update after "closed". An empty text only closes, and leaves the option count as it is.
void eUIInfobox::showText(const eWString& text) {
    close();
    if (text.isEmpty())
        return;
    _elements.clear();
    _optionsAdded = 0;
    addText(text);
}

// Takes corners as fractions of the screen: (0.25, 0.5, 0.75, 1) puts the area at a quarter of the
// width and half the height, half a screen wide and half a screen high.
void eUIInfobox::setOnScreenPosition(float x1, float y1, float x2, float y2) {
    if (!_screenArea)
        return;
    const float W = uiScreenWidth(), H = uiScreenHeight();
    _screenArea->setLeftTop(ePoint2(x1 * W, y1 * H));
    _screenArea->setMaxSpaceDeep(ePoint2((x2 - x1) * W, (y2 - y1) * H));
}

// A storage wins over a material. It is asked for its material while the box is being built, not
// when the element was added.
eMaterial* eUIInfobox::pictureOf(const Element& element) const {
    if (element.storage)
        return element.storage->material();
    return element.material.get();
}

// Walks the elements the same way as build does. The two must agree on fonts, gaps and heights, or
// the rows will not fit the frame.
eUIInfobox::Measure eUIInfobox::measure() const {
    Measure m;
    const float P = MARGIN;
    // The measuring pass always works on a whole-screen area.
    const float areaWidth = uiScreenWidth(), areaHeight = uiScreenHeight();
    // The widest frame allowed. On a screen 1000 units wide with the default side offset it is
    // 1000 - 120 - 24 = 856, which leaves texts 832 units before the icon indent.
    const float FW = areaWidth - 2.0f * _sideOffset - P;
    // Icons are looked up first because they narrow the space in which each text wraps, even a
    // text added before the icon. With several icons the last one sets the indent.
    for (const Element& e : _elements)
        if (e.kind == ICON) {
            m.iconIndent = e.width;
            m.iconHeight = e.height;
        }
    const float A = m.iconIndent;
    float y = 0.0f, widest = 0.0f, tallestTooltip = 0.0f;
    int lines = 0;
    eRef<eUITextArea> text(new eUITextArea);
    // The lower limit of 1 keeps the wrapping width positive when the offsets or the icon use up
    // the screen.
    text->setMaxSpaceDeep(ePoint2(std::max(FW - P - A, 1.0f), areaHeight));
    for (const Element& e : _elements) {
        float h = 0.0f;
        switch (e.kind) {
        case OPTION:
        case TEXT:
        case TOOLTIP: {
            if (e.kind == OPTION) {
                // One gap goes above the first option and one is added after the loop; there is
                // none between options.
                if (m.options == 0)
                    y += OPTION_GAP;
                ++m.options;
            }
            text->setFontSize(e.kind == OPTION ? _fontSize * OPTION_FONT * OPTION_SCALE : _fontSize);
            text->setText(e.text);
            const ePoint2 size = text->getContentSize();
            widest = std::max(widest, size.x + A);
            h = size.y;
            // Stretches the row, not the letters: a text 20 units high gets a row of 26 at the
            // default 1.3.
            if (e.kind == OPTION)
                h *= _optionExtension;
            // Tooltips share one strip at the foot, so the tallest one counts and not their sum.
            if (e.kind == TOOLTIP)
                tallestTooltip = std::max(tallestTooltip, h);
            else
                y += h;
            break;
        }
        case LINE:
            ++lines;
            h = _lineSpace;
            y += h;
            break;
        case IMAGE:
            h = e.height + _imageMinSpace;
            y += h;
            break;
        default:
            break;
        }
        // Pushed for each kind, with 0 for an icon, because build reads the heights by element
        // index.
        m.heights.push(h);
    }
    if (m.options > 0)
        y += OPTION_GAP;
    // The icon stands beside the rows, so the taller of the two decides the height.
    if (m.iconHeight > y)
        y = m.iconHeight;
    y += tallestTooltip;
    m.width = widest + P + 1.0f;
    // A box with exactly one line is slightly lower. With the defaults and y = 100 it is 15 - 14.5
    // + 24 + 100 - 3 = 121.5, against 124 otherwise.
    m.height = lines == 1 ? _lineSpace - (_lineHeight + P / 2.0f) + P + y - 3.0f : P + y;
    // Anchored at its bottom edge, the box grows upwards: on a screen 600 high a box of 124 starts
    // at 600 - 50 - 124 = 426, or at 238 when centred.
    m.top = _verticallyCentered ? (areaHeight - m.height) / 2.0f : areaHeight - _bottomOffset - m.height;
    return m;
}

// The base restart is called by name, since this class's own restart would empty _elements before
// measure reads them.
void eUIInfobox::layout() {
    // The measuring pass works on a whole-screen area and the building pass makes a new one, which
    // is what drops an earlier "setOnScreenPosition".
    eUIRoot::restart();
    build(measure());
}

// Old effects and navigation go first, then the asset with its nodes. The restart effect must
// exist before placeText, which hands it to each highlight.
void eUIInfobox::build(const Measure& m) {
    const float P = MARGIN;
    clearEffects();
    clearNavigation();
    _restartEffect = new eUIParallelEffect;
    addEffect(eString("restart"), _restartEffect.get(), eString(), eString(), true);
    setRootAsset(new eUIAsset);
    makeScreenArea();
    _optionEffects.clear();
    _tooltips.clear();

    const float FW = m.width + 20.0f;
    eRef<eUIFactory::eUIBigFrame> frame(new eUIFactory::eUIBigFrame(
        nullptr, _screenArea.get(), false, ePoint2(0.0f, m.top), ePoint2(FW, m.height)));
    frame->_name = "Frame";
    frame->_alignment = TOP;
    _frame = frame.get();
    makeAcceptHint(_frame.get());

    const float A = m.iconIndent;
    // Half the margin lies above the rows; the other half is left below them by the height that
    // measure computed.
    float y = P / 2.0f;
    // Counts options alone, so texts and lines between them do not shift the option numbers.
    int k = 0;
    bool optionSeen = false;
    for (int i = 0; i < _elements.count(); ++i) {
        const Element& e = _elements[i];
        const float h = m.heights[i];
        switch (e.kind) {
        case OPTION:
            if (!optionSeen)
                y += OPTION_GAP;
            optionSeen = true;
            placeText(e, y, h, A, k);
            ++k;
            y += h;
            break;
        case TEXT:
            placeText(e, y, h, A, -1);
            y += h;
            break;
        case LINE: {
            eRef<eUIImage> line(new eUIImage(_lineBitmap.get()));
            _frame->addChildAt(line.get(), ePoint2(P / 8.0f, y + 8.0f), ePoint2(FW - P / 4.0f, _lineSpace));
            line->setSize(ePoint2(FW - P / 4.0f, _lineHeight), false);
            y += _lineSpace;
            break;
        }
        case IMAGE: {
            eRef<eUIImage> image(new eUIImage(pictureOf(e)));
            image->_alignment = TOP;
            _frame->addChildAt(image.get(), ePoint2(0.0f, y), ePoint2(FW - P, h));
            image->setSize(ePoint2(e.width, e.height), false);
            y += h;
            break;
        }
        case ICON: {
            eRef<eUIImage> icon(new eUIImage(pictureOf(e)));
            icon->_name = "IB Icon";
            // Centred over the whole frame height and without moving y, as the rows stand to its
            // right.
            _frame->addChildAt(icon.get(), ePoint2(0.0f, (m.height - m.iconHeight) / 2.0f),
                               ePoint2(e.width, e.height));
            icon->setSize(ePoint2(e.width, e.height), false);
            break;
        }
        case TOOLTIP:
            _tooltips.push(e.text);
            break;
        default:
            break;
        }
    }
    _optionCount = m.options;

    eRef<eUIParallelEffect> show(new eUIParallelEffect);
    // The opening time is taken in seconds: a blend shorter than a frame would end within the
    // update that starts it, and the box would never be seen opening.
    new eUIBlendEffect(show.get(), _frame.get(), _openingTime, 0.0f, 1.0f);
    // One effect with two ends: finishing the opening raises "open", finishing the closing raises
    // "closed".
    addEffect(eString("show"), show.get(), eString("open"), eString("closed"), true);

    setCursorWanted(m.options > 0);
    // The previous choice is forgotten here, when the new box is built, and not when the old one
    // closes.
    _optionSelected = -1;
    _elements.clear();
    // The base restart already ran in layout, before this effect existed, so it is applied by
    // hand.
    _restartEffect->advance(0.0f);
    _acceptHint->setBlend(m.options > 0 ? 1.0f : 0.0f);
    collectNodes();
}

// Puts a text area into a container of its own. For an enabled option the container carries the
// actions and the highlight; index is -1 for plain texts and is not used for them.
void eUIInfobox::placeText(const Element& e, float y, float h, float A, int index) {
    const float P = MARGIN;
    const float FW = _frame->getMaxSpace().x;
    const bool option = e.kind == OPTION;
    eRef<eUIArrayArea> container(new eUIArrayArea);
    container->_name = option ? "container for option" : "container for text";
    // With a margin of 24 and no icon the container runs from 4 to FW - 4, and the text starts 8
    // units further in and ends at the container's right edge.
    _frame->addChildAt(container.get(), ePoint2(P / 6.0f + A, y), ePoint2(FW - 2.0f * P / 6.0f - A, h));
    eRef<eUITextArea> text(new eUITextArea);
    text->_name = "textArea";
    text->_alignment = LEFT;
    text->setAlign(eUITextArea::CENTER);
    text->setFontSize(option ? _fontSize * OPTION_FONT * OPTION_SCALE : _fontSize);
    container->addChildAt(text.get(), ePoint2(2.0f * P / 6.0f, 0.0f), ePoint2(FW - 4.0f * P / 6.0f, h));
    text->setText(e.text);
    if (!option)
        return;
    if (!e.enabled) {
        // Still takes its place and index, but cannot be chosen.
        text->setBlend(0.5f);
        return;
    }
    eRef<eUIParallelEffect> highlight(new eUIParallelEffect);
    eRef<eUIParallelEffect> inner =
        eUIFactory::createHighlightEffect(text.get(), _restartEffect.get(), eString(HIGHLIGHT_BITMAP));
    highlight->addEffect(inner.get());
    _optionEffects.push(eRef<eUIEffect>(highlight.get()));
    // The entry's actions go on before the nodes are collected again.
    container->_pressedAction = eString::format("option%d", index);
    container->_onSelect = highlight.get();
    container->_selectAction = eString::format("selectionMovedTo%d", index);
}

// Takes both the presses of the option containers and the ends of the "show" effect.
void eUIInfobox::processAction(const eString& action) {
    if (action.startsWith("option")) {
        char* end = nullptr;
        const char* digits = action.c_str() + 6;
        // Skips to the first digit, so "option2" and "option_2" both give 2. Without a digit
        // strtol consumes nothing, end equals digits and the action is refused.
        while (*digits && (*digits < '0' || *digits > '9'))
            ++digits;
        const long number = std::strtol(digits, &end, 10);
        // The name may come from a script's own asset: only the laid-out box's options count.
        if (end == digits || number < 0 || number >= _optionCount || _state == CLOSED) {
            warningf("eUIInfobox: action '%s' names no option of the box; ignored", action.c_str());
            return;
        }
        // Only remembered for now; the owner is told when the closing effect has ended.
        _optionSelected = int(number);
        playEffect(eString("show"), 1, false);
        _state = CLOSING;
        setCursorWanted(false);
        return;
    }
    if (action == "open") {
        _state = OPEN;
    } else if (action == "closed") {
        // Set before the messages, so an owner that asks for the state while handling them already
        // sees a closed box.
        _state = CLOSED;
        if (_optionSelected != -1 && owner())
            sendMsg(owner(), "optionSelected");
        if (owner())
            sendMsg(owner(), "closed");
    } else if (action == "accept") {
        // With a single option accepting means choosing it, and the owner hears that at once. The
        // box is not closed here.
        if (_optionCount == 1) {
            _optionSelected = 0;
            if (owner())
                sendMsg(owner(), "optionSelected");
        }
        // Passed on only when fully open, not during the opening or closing effect.
        if (_state == OPEN && owner())
            sendMsg(owner(), "accept");
    }
}

// Answers the "enum" message with the properties, methods and events scripts may use; each message
// then goes on to the base class.
int eUIInfobox::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using I = eUIInfobox;
        auto* v = static_cast<eEnumMsg*>(msg);
        // The defaults repeat the field initialisers in the header, so a change must be made in
        // both places.
        v->enumFloatProp("topOffset", propertyOffset(&I::_topOffset), 50.0f);
        v->enumFloatProp("bottomOffset", propertyOffset(&I::_bottomOffset), 50.0f);
        v->enumFloatProp("sideOffset", propertyOffset(&I::_sideOffset), 60.0f);
        v->enumFloatProp("fontSize", propertyOffset(&I::_fontSize), 0.4f);
        v->enumFloatProp("openingTime", propertyOffset(&I::_openingTime), 0.56666666f);
        v->enumFloatProp("imageMinSpace", propertyOffset(&I::_imageMinSpace), 10.0f);
        v->enumBoolProp("verticallyCentered", propertyOffset(&I::_verticallyCentered), false);
        v->enumFloatProp("optionExtension", propertyOffset(&I::_optionExtension), 1.3f);
        v->enumFloatProp("lineSpace", propertyOffset(&I::_lineSpace), 15.0f);
        v->enumFloatProp("lineHeight", propertyOffset(&I::_lineHeight), 2.5f);
        const ScriptTypeWord texture = scriptTypeWord(&eTextureStorage::typeInfo);
        enumNativeMethod<I>(v, "addText", &I::addText, ST_VOID, {ST_WSTR});
        enumNativeMethod<I>(v, "addOption", &I::addOption, ST_INT, {ST_WSTR, ST_BOOL});
        enumNativeMethod<I>(v, "addLine", &I::addLine, ST_VOID, {});
        enumNativeMethod<I>(v, "addImage", &I::addImage, ST_VOID, {texture, ST_FLOAT, ST_FLOAT});
        enumNativeMethod<I>(v, "addIcon", &I::addIcon, ST_VOID, {texture, ST_FLOAT, ST_FLOAT});
        enumNativeMethod<I>(v, "addTooltip", &I::addTooltip, ST_VOID, {ST_WSTR});
        enumNativeMethod<I>(v, "pasteNumber", &I::pasteNumber, ST_VOID, {ST_INT});
        // Scripts know showText as "setText". The method is virtual, so the pointer reaches a
        // subclass's own version.
        enumNativeMethod<I>(v, "setText", &I::showText, ST_VOID, {ST_WSTR});
        enumNativeMethod<I>(v, "close", &I::close, ST_VOID, {});
        enumNativeMethod<I>(v, "setOnScreenPosition", &I::setOnScreenPosition, ST_VOID,
                            {ST_FLOAT, ST_FLOAT, ST_FLOAT, ST_FLOAT});
        enumNativeMethod<I>(v, "getState", &I::getState, ST_INT, {});
        enumNativeMethod<I>(v, "getOptionSelected", &I::getOptionSelected, ST_INT, {});
        v->enumEvent("optionSelected", nullptr);
        v->enumEvent("accept", nullptr);
        v->enumEvent("closed", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
