/*
 * Sizes the background of a tutorial page and asks for the cursor while the page is visible.
 * Scripts call setBackgroundSize with a page name; backgroundSizesFor picks one of two fixed sets
 * of sizes from the name's ending, and the set is written to the asset's editable points. The
 * cursor is decided anew in each update and needs no call.
 */
#include "game/screens/tutorial.h"

#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

#include <string_view>

E_TABLE_CLASS_RECORD(eUITutorial, eUIRoot, eCreate<eUITutorial>, eUITutorial::meta);

namespace {

// The page names begin with a fixed eight-character prefix; only what follows counts.
constexpr int PREFIX_LENGTH = 8;

bool endsWith(std::string_view text, std::string_view suffix) {
    // The length is compared first, because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

eUITutorial::eUITutorial() = default;
eUITutorial::~eUITutorial() = default;

void eUITutorial::update(eAnimate* animation) {
    eUIRoot::update(animation);
    eUIAsset* asset = rootAsset();
    // Without an asset or a root node the pointer stays null, and the cursor is not wanted.
    eUINode* first = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
    setCursorWanted(first && first->getGlobalBlend() != 0.0f);
}

eUITutorial::BackgroundSizes eUITutorial::backgroundSizesFor(const eString& name) {
    const std::string_view whole(name.c_str(), std::size_t(name.length()));
    // A name of eight characters or fewer has no rest to compare.
    const std::string_view rest =
        whole.size() > std::size_t(PREFIX_LENGTH) ? whole.substr(PREFIX_LENGTH) : std::string_view();
    // "12345678MapTab" leaves "MapTab" and gets the small sizes; "12345Tab" has just eight
    // characters, leaves nothing and gets the large ones.
    if (endsWith(rest, "Tab") || endsWith(rest, "Icon"))
        return {ePoint2(500.0f, 250.0f), ePoint2(16.0f, 218.0f), ePoint2(468.0f, 250.0f)};
    return {ePoint2(500.0f, 350.0f), ePoint2(16.0f, 318.0f), ePoint2(468.0f, 350.0f)};
}

void eUITutorial::setBackgroundSize(const eString& name) {
    const BackgroundSizes sizes = backgroundSizesFor(name);
    setRootEditablePoint2(eString("maxSpaceBg"), sizes.background);
    setRootEditablePoint2(eString("maxSpaceSideFrames"), sizes.sideFrames);
    setRootEditablePoint2(eString("maxSpaceCenterBg"), sizes.centerBackground);
}

int eUITutorial::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using R = eUITutorial;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<R>(v, "setBackgroundSize", &R::setBackgroundSize, ST_VOID, {ST_STR});
    }
    return eUIRoot::meta(object, msg);
}
