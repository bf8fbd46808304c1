#include "game/screens/start_menu.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/material/material.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/font.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eUIStartMenu, eUIRoot, eCreate<eUIStartMenu>, eUIStartMenu::meta);

namespace {

constexpr int BLEND_MODE = 1;
constexpr float ENTRY_FONT = 0.5f;

eRef<eUIImage> picture(const char* file, const ePoint2& size) {
    eRef<eMaterial> material = loadClampedMaterial(file, BLEND_MODE, false);
    eRef<eUIImage> image(new eUIImage(material.get()));
    image->setSize(size, true);
    return image;
}

// A blend of the node from start to end, a child of parent.
void blend(eUIMultiEffect* parent, eUINode* node, float duration, float start, float end) {
    new eUIBlendEffect(parent, node, duration, start, end);
}

float textWidth(const eWString& text) {
    return uiTextFont ? uiTextFont->getTextWidth(text.c_str(), ENTRY_FONT) : 0.0f;
}

} // namespace

eUIStartMenu::eUIStartMenu() = default;
eUIStartMenu::~eUIStartMenu() = default;

int eUIStartMenu::shownEntryCount() {
    const bool console = theGlobalSettings.wii || theGlobalSettings.ps2 || theGlobalSettings.xbox;
    return console ? ENTRY_COUNT - 1 : ENTRY_COUNT;
}

float eUIStartMenu::rowStep() {
    return shownEntryCount() == ENTRY_COUNT ? 0.13f : 0.155f;
}

Actor* eUIStartMenu::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // Each begin builds into an asset of its own: building into the previous run's would stack a
    // second column, and building into a loaded asset would change the copy other screens share.
    setRootAsset(nullptr);
    _highlights.clear();
    const float H = uiScreenHeight();
    const float W = uiScreenWidth();
    eUIMultiEffect* hide = restartEffect();

    eRef<eUIArrayArea> root(new eUIArrayArea);
    addNode(root.get(), ePoint2(0.0f, 0.0f), ePoint2(W, H));

    // Every text is measured, the exit entry's too, so the frame keeps its width on a console.
    float widest = 0.0f;
    for (const Entry& entry : ENTRIES) {
        const float width = textWidth(theLang.convert(entry.tag));
        if (width > widest)
            widest = width;
    }
    // Without a font (a test without media) the column still has a width of its own.
    widest = std::max(widest, 37.0f);
    const bool wide = W > 600.0f;
    // The infobox's glow is read now so that the first infobox opens without a load.
    eRef<eMaterial> preload = loadClampedMaterial("ui//infobox//enlightenment.tga", BLEND_MODE, false);

    eRef<eUIImage> background = picture("ui/startmenu/tlo_menu.tga", ePoint2(0.515f * H, H));
    root->addChildAt(background.get(), ePoint2(0.0f, 0.0f), ePoint2(0.5f, 1.0f));
    blend(hide, background.get(), 0.0f, 0.0f, 0.0f);

    eRef<eUIArrayArea> menu(new eUIArrayArea);
    root->addChildAt(menu.get(), ePoint2(0.06f, 0.17f), ePoint2((widest - 3.0f) / W, 0.7f));
    blend(hide, menu.get(), 0.0f, 0.0f, 0.0f);
    // The frame is (widest - 37) x 237 units around corners of 16; texts narrower than its corners
    // leave it no middle rather than a negative one.
    const float middleWidth = std::max(widest - 37.0f - 32.0f, 0.0f);
    eRef<eUIFactory::eFrame> frame(new eUIFactory::eFrame(menu.get(), eString("ui\\frame\\"),
                                                          ePoint2(0.0f, 0.0f), ePoint2(16.0f, 16.0f),
                                                          ePoint2(middleWidth, 237.0f - 32.0f), false));

    eRef<eUIImage> logo = picture("ui/startmenu/quv_logo.tga", ePoint2(144.0f, 72.0f));
    root->addChildAt(logo.get(), ePoint2(wide ? 0.043f : 0.06f, 0.025f), ePoint2(0.3f, 0.175f));
    blend(hide, logo.get(), 0.0f, 0.0f, 0.0f);
    eRef<eUIImage> logo2 = picture("ui/startmenu/sel_vrin_logo.tga", ePoint2(128.0f, 64.0f));
    root->addChildAt(logo2.get(), ePoint2(wide ? 0.072f : 0.096f, 0.679f), ePoint2(0.365f, 0.36f));
    blend(hide, logo2.get(), 0.0f, 0.0f, 0.0f);

    eRef<eUISerialEffect> show(new eUISerialEffect);
    auto* opening = new eUIParallelEffect(show.get());
    auto* grow = new eUISerialEffect(opening);
    new eUIResizeEffect(grow, menu.get(), 0.35f, ePoint2(1.0f, 0.0f), ePoint2(1.0f, 1.1f));
    new eUIResizeEffect(grow, menu.get(), 0.1f, ePoint2(1.0f, 1.1f), ePoint2(1.0f, 1.0f));
    blend(opening, menu.get(), 0.4f, 0.0f, 1.0f);
    blend(opening, background.get(), 0.6f, 0.0f, 1.0f);
    blend(opening, logo.get(), 1.0f, 0.0f, 1.0f);
    blend(opening, logo2.get(), 1.0f, 0.0f, 1.0f);
    auto* entriesIn = new eUIParallelEffect(show.get());

    const int count = shownEntryCount();
    const float step = rowStep();
    for (int i = 0; i < count; ++i) {
        const Entry& entry = ENTRIES[i];
        const bool enabled = !(entry.demoDisabled && theGlobalSettings.demo);
        // Each entry sits in a row of its own: the highlight hangs under the text's parent, and
        // a parent holds one highlight only, so a shared parent would drop the others' while
        // their effects still point at them.
        eRef<eUIArrayArea> row(new eUIArrayArea);
        menu->addChildAt(row.get(), ePoint2(0.03f, step * float(i) + 0.04f), ePoint2(0.94f, step));
        eRef<eUITextArea> text(new eUITextArea);
        row->addChildAt(text.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
        text->setFontSize(ENTRY_FONT);
        text->setText(eWString(u"  ") + theLang.convert(entry.tag));
        blend(hide, text.get(), 0.0f, 0.0f, 0.0f);
        eRef<eUIParallelEffect> highlight =
            eUIFactory::createHighlightEffect(text.get(), hide, eString("ui\\menu\\selection.tga"));
        addObservedAction(eString(entry.action), text.get(), highlight.get(), enabled, false, eString(),
                          eString());
        setObservedActive(eString(entry.action), enabled);
        // The registration above is inert: the entry presses its action itself, and a disabled
        // entry gets none.
        if (enabled) {
            text->_pressedAction = eString(entry.action);
            text->_onSelect = highlight.get();
            _highlights.push(eRef<eUIEffect>(highlight.get()));
        }
        text->setBlend(enabled ? 1.0f : 0.5f);
        text->setIgnoreDrawingArea(true);
        blend(entriesIn, text.get(), 0.3f, 0.0f, 1.0f);
    }
    addEffect(eString("show"), show.get(), eString(), eString(), true);
    collectNodes();
    _optionSelected = eString();
    return result;
}

void eUIStartMenu::restart() {
    eUIRoot::restart();
    _optionSelected = eString();
}

void eUIStartMenu::processAction(const eString& action) {
    if (action == "accept" || action == "cancel")
        return;
    playEffect(eString("show"), 1, false);
    _optionSelected = action;
}

int eUIStartMenu::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using R = eUIStartMenu;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<R>(v, "getOptionSelected", &R::getOptionSelected, ST_STR, {});
    }
    return eUIRoot::meta(object, msg);
}
