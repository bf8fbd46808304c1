/*
 * Redraws run inside the file layer's callbacks: a callback reaches redraw, which hands the screen
 * to the installed presenter; drawFrame then walks the orthographic group, whose draw proxy leads
 * back to draw. The asset's effects advance in draw, apart from one jump in beginLoading, so a
 * fade needs frames to move. Three members tie the calls together: _stopwatch times the steps,
 * _hidePending lets draw finish what hide began, and _loading marks the span in which a file
 * callback may point here.
 */
#include "game/framework/gamelet/loading_screen.h"

#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/anim/animate.h"
#include "engine/app/pad_frame.h"
#include "engine/material/bitmap.h"
#include "engine/material/reachable_bitmaps.h"
#include "engine/render/draw_context.h"
#include "engine/scene/core/observer.h"
#include "engine/window/pads.h"
#include "engine/window/timer.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "ui/ortho_2d.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <string_view>

namespace {

eLoadingScreenPresenter theNoPresenter;
eLoadingScreenPresenter* thePresenter = nullptr;

// The loading screen declares no script interface.
int loadingScreenMsgHandler(eObject*, eMsg*) {
    return -1;
}

eObject* createLoadingScreenObject() {
    return new eLoadingScreen;
}

// A null asset, a missing root or child and a child of another type all end in null, which
// showBitmap accepts, so an asset with a different layout loses a picture instead of being cast
// wrongly. The index must not be negative: only its upper end is tested.
eUIImage* imageChild(eUIAsset* asset, int index) {
    eUINode* root = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
    eUINode* node = root && index < root->childCount() ? root->child(index) : nullptr;
    return node && node->isKindOf(&eUIImage::typeInfo) ? static_cast<eUIImage*>(node) : nullptr;
}

void showBitmap(eUIImage* node, eBitmap* bitmap) {
    if (!node)
        return;
    node->setBitmap(bitmap);
    node->postEdit();
}

struct LanguagePicture {
    const char* folder;
    // Starts with the separator, because the path is built by plain joining: "fr" and
    // "\\logo.tga".
    const char* file;
    // The language ids it serves, space-separated.
    const char* languages;
    // True fills _logoBitmap, false _textBitmap.
    bool logo;
};

// French and Spanish have their own logos, English, German and Italian share the English one;
// each language has its own caption. Pictures that do not apply are only declared.
constexpr LanguagePicture LANGUAGE_PICTURES[] = {
    {"fr", "\\logo.tga", "fr", true},          {"fr", "\\loading_text.tga", "fr", false},
    {"es", "\\logo.tga", "es", true},          {"es", "\\loading_text.tga", "es", false},
    {"en", "\\logo.tga", "en de it", true},    {"en", "\\loading_text.tga", "en", false},
    {"de", "\\loading_text.tga", "de", false}, {"it", "\\loading_text.tga", "it", false},
};

// Compares whole ids: for "de" in "en de it" the first round reads "en" and drops 3 characters,
// the second reads "de" from "de it" and matches.
bool servesLanguage(std::string_view languages, const eString& language) {
    std::string_view id(language.c_str());
    while (!languages.empty()) {
        std::size_t end = std::min(languages.find(' '), languages.size());
        if (languages.substr(0, end) == id)
            return true;
        // The last id has no space after it: for "it" end is 2 and end + 1 would be 3, more than
        // remove_prefix may take, hence the clamp.
        languages.remove_prefix(std::min(end + 1, languages.size()));
    }
    return false;
}

} // namespace

E_TABLE_CLASS_RECORD(eLoadingScreen, eRefCounter, createLoadingScreenObject, loadingScreenMsgHandler);

eLoadingScreenPresenter::~eLoadingScreenPresenter() = default;
void eLoadingScreenPresenter::present(eLoadingScreen&) {}

eLoadingScreenPresenter& loadingScreenPresenter() {
    return thePresenter ? *thePresenter : theNoPresenter;
}

void setLoadingScreenPresenter(eLoadingScreenPresenter* presenter) {
    thePresenter = presenter;
}

eLoadingScreen::eLoadingScreen() {
    _mainAsset = loadUIAsset(ASSET_PATH);
    _levelImageNode = imageChild(_mainAsset.get(), 1);
    _logoNode = imageChild(_mainAsset.get(), 2);
    _textNode = imageChild(_mainAsset.get(), 3);
    // Has to run before the two showBitmap calls, which read the bitmaps it loads.
    chooseLanguageBitmaps();
    showBitmap(_textNode, _textBitmap.get());
    showBitmap(_logoNode, _logoBitmap.get());
    _drawProxy = new eDrawProxy(this, false, false);
    _drawProxy->setName("loadingScreen._drawProxy");
    _orthoNode = new eOrtho2D;
    _orthoNode->setName("loadingScreen._orthoNode");
    _orthoNode->attachChild(_drawProxy.get());
    _observer = new eObserver(eString("observer"));
    _hideEffectName = "hide";
    theUIDrawer.setLoadingScreen(this);
}

// Leaving itself registered would leave the drawer a dangling pointer for the next level.
eLoadingScreen::~eLoadingScreen() {
    // Takes the screen off the file layer, which would otherwise call into a destroyed object.
    if (_loading)
        endLoading();
    // The proxy is counted and can outlive the screen, so its plain pointer back is cleared.
    _drawProxy->setTarget(nullptr);
    if (theUIDrawer.getLoadingScreen() == this)
        theUIDrawer.setLoadingScreen(nullptr);
}

void eLoadingScreen::chooseLanguageBitmaps() {
    // For "de" this loads en\\logo.tga and de\\loading_text.tga and declares the other six; an id
    // found in no row leaves both bitmaps null.
    eString language = theGlobalSettings.getLangID();
    for (const LanguagePicture& picture : LANGUAGE_PICTURES) {
        eString path = eString("ui\\loading\\loc\\") + picture.folder + picture.file;
        if (!servesLanguage(picture.languages, language)) {
            eFS::declareFileUse(path.c_str(), 1);
            continue;
        }
        (picture.logo ? _logoBitmap : _textBitmap) = eBitmap::load(path.c_str());
    }
}

float eLoadingScreen::readStopwatch() {
    if (_stopwatch == 0)
        return 1.0f;
    return getSecondsSince(_stopwatch) * eAnimate::FRAMES_PER_SECOND;
}

void eLoadingScreen::beginLoading(const eString& levelPath) {
    _loading = true;
    resetPadPointerRequests();
    // Makes the next draw step by 1 frame; otherwise the whole time since the last draw of an
    // earlier load would go into the effects at once.
    _stopwatch = 0;
    _hidePending = false;
    eString picture = "\\ui\\loading\\loadingLevel.bmp";
    // For a path outside "levels" the picture node and _levelBitmap stay as they are.
    if (strStartsWithNoCase(levelPath.c_str(), "levels")) {
        MiscINI misc;
        misc.load(levelPath.c_str());
        eString name = misc.getString("loadingScreen", picture.c_str());
        _levelBitmap = eBitmap::load(name.c_str());
        showBitmap(_levelImageNode, _levelBitmap.get());
    }
    if (_mainAsset) {
        if (!_mainAsset->isPlayingEffect("loadingEffect"))
            _mainAsset->playEffect("loadingEffect", true, false);
        _mainAsset->playEffect("show_bg", true, false);
        _mainAsset->playEffect("show_logo", true, false);
        // The 100 is in frames, as in draw. It carries the three effects started above forward
        // before "show" and "show_anim" begin, so those two still play from their start. The flag
        // holds until the first hide.
        if (_firstShow)
            _mainAsset->update(100.0f);
        _mainAsset->playEffect("show", true, false);
        // This test minds letter case, unlike the one for "levels" above.
        bool bootup = std::string_view(levelPath.c_str()).ends_with("bootup");
        _mainAsset->playEffect("show_anim", !bootup, false);
    }
    _openCount = 0;
    // One callback serves the whole load, picked by the stream's state at this moment; endLoading
    // therefore has to look at both.
    if (eFS::isStreamOpen() || eFS::isStreaming())
        eFS::setStreamProgressCallback(this);
    else
        eFS::setFileOpenCallback(this);
}

void eLoadingScreen::endLoading() {
    _stopwatch = 0;
    // Compared first, so that a callback someone else has installed since stays in place.
    if (eFS::getFileOpenCallback() == this)
        eFS::setFileOpenCallback(nullptr);
    if (eFS::getStreamProgressCallback() == this)
        eFS::setStreamProgressCallback(nullptr);
    _loading = false;
}

float eLoadingScreen::show() {
    float duration = 0.0f;
    if (_mainAsset) {
        _mainAsset->playEffect("show", true, false);
        _mainAsset->playEffect("show_bg", true, false);
        eUIEffect* effect = _mainAsset->getEffect("show", true);
        eUIEffect* blend = effect ? effect->findByType(&eUIBlendEffect::typeInfo) : nullptr;
        if (!blend)
            eErrorf("UIEffect show of %s has no blend effect.", ASSET_PATH);
        duration = static_cast<eUIBlendEffect*>(blend)->_duration;
    }
    // Cancels a hide still under way; draw would otherwise drop the level picture and restart the
    // asset during the new show.
    _hidePending = false;
    if (_mainAsset && !_mainAsset->isPlayingEffect("loadingEffect"))
        _mainAsset->playEffect("loadingEffect", true, false);
    // Without an asset only the margin of 2 is left.
    return duration + 2.0f;
}

// Only starts the fade out; the level picture stays loaded until draw sees the effect end.
void eLoadingScreen::hide() {
    if (_mainAsset)
        _mainAsset->playEffect("hide", true, false);
    _hidePending = true;
    _firstShow = false;
}

void eLoadingScreen::fileOpened() {
    ++_openCount;
    if (_openCount % FILES_PER_REDRAW == 1)
        redraw();
}

void eLoadingScreen::streamProgress(int, int) {
    redraw();
}

void eLoadingScreen::redraw() {
    ++_redraws;
    loadingScreenPresenter().present(*this);
}

void eLoadingScreen::drawFrame(eDrawContext* context) {
    if (!context)
        return;
    context->begin(_observer.get());
    // The context belongs to the caller, so its mask is put back after the group is drawn.
    std::int32_t mask = context->drawPassMask;
    context->drawPassMask = std::int32_t(eNode::DRAW_PASS_2);
    _orthoNode->drawNode(*context);
    context->drawPassMask = mask;
    context->end();
}

void eLoadingScreen::draw(eSceneDraw& context) {
    float dt = readStopwatch();
    // Restarted before the asset test and the drawing, so the time this draw takes counts towards
    // the next step.
    _stopwatch = getTimeStamp();
    if (!_mainAsset)
        return;
    eUINode* root = _mainAsset->rootCount() > 0 ? _mainAsset->root(0) : nullptr;
    // A blend of 0 skips the drawing but not the update below, without which a fade in from 0
    // could never begin.
    if (root && root->getBlend() != 0.0f) {
        uploadReachableBitmaps(_mainAsset.get());
        _mainAsset->draw(dynamic_cast<eDrawContext*>(&context), 0.0f, 0.0f, uiScreenWidth(), uiScreenHeight(),
                         1.0f);
    }
    _mainAsset->update(dt);
    // Tested after the update, so a hide that ends in this step is completed in the same frame.
    // The flag is needed because the effect is also not playing when no hide was asked for.
    if (_hidePending && !_mainAsset->isPlayingEffect(_hideEffectName)) {
        _hidePending = false;
        _levelBitmap = nullptr;
        _mainAsset->restart();
    }
    // The main loop stands still during a load, so the pads are updated from here.
    if (_loading)
        updatePads();
}
