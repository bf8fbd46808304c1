/*
 * Shows the album's photos as textured nodes and moves one at a time between the grid and a centre
 * area. start reads the used slots from theMC, pads each picture for upload and gives its panel a
 * numbered action; processAction turns that number back into a slot. When browsing, the slot goes
 * to centre, and backUpCentered begins the way back, which update completes once the effect has
 * stopped. When choosing, the slot is just recorded for getChosenSlot to report. _centred serves
 * both modes, as the enlarged photo or as the chosen slot.
 */
#include "game/screens/photo_viewer.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "game/framework/save/memory_card.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_manager.h"
#include "ui/ui_node.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

E_TABLE_CLASS_RECORD(eUIPhotoViewer, eUIRoot, eCreate<eUIPhotoViewer>, eUIPhotoViewer::meta);

namespace {

constexpr int PHOTO_WIDTH = 512;
constexpr int PHOTO_HEIGHT = 336;

// The first integer in the name, 0 when it has none.
int firstInt(const eString& name) {
    // The cast keeps isdigit defined for bytes above 127, which may be negative as plain char.
    // "depressed7" gives 7.
    const char* s = name.c_str();
    while (*s && !std::isdigit(static_cast<unsigned char>(*s)))
        ++s;
    return std::atoi(s);
}

eString centreEffect(int slot) {
    return eString::format("center%d", slot);
}

// Searches depth first, so a move nested inside several multi effects is still found; the first
// one met wins. Null input gives null, which lets callers pass a failed lookup straight in.
eUIMoveEffect* findMove(eUIEffect* effect) {
    if (!effect)
        return nullptr;
    if (effect->isKindOf(&eUIMoveEffect::typeInfo))
        return static_cast<eUIMoveEffect*>(effect);
    if (effect->isKindOf(&eUIMultiEffect::typeInfo)) {
        auto* multi = static_cast<eUIMultiEffect*>(effect);
        for (int i = 0; i < multi->effectCount(); ++i)
            if (eUIMoveEffect* move = findMove(multi->effect(i)))
                return move;
    }
    return nullptr;
}

// Smallest power of two not below n: 336 gives 512, while 512 stays 512.
int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

eUIPhotoViewer::eUIPhotoViewer() = default;
eUIPhotoViewer::~eUIPhotoViewer() = default;

Actor* eUIPhotoViewer::begin(Actor* owner, State* state) {
    _centred = -1;
    _backingUp = false;
    return eUIRoot::begin(owner, state);
}

void eUIPhotoViewer::restart() {
    eUIRoot::restart();
    _choiceMade = false;
}

// The flag is tested first because _centred is -1 both before a choice and after a cancel. A press
// on slot 4 yields 4, a cancel yields -2, and no answer yet yields -1.
int eUIPhotoViewer::getChosenSlot() const {
    if (!_choiceMade)
        return NO_CHOICE;
    return _centred < 0 ? CANCELLED : _centred;
}

// start must come first, since it writes the press actions that collectNodes then picks up.
void eUIPhotoViewer::openForChoice() {
    start();
    // The photos got their press actions just now; collected again, a press on one reaches the
    // choice (otherwise a full album could never be chosen from).
    collectNodes();
    _choosing = true;
    _choiceMade = false;
    playViewerEffect("show_all", true);
    playViewerEffect("show_bg", true);
    scaleImages(0.65f);
    playViewerEffect("prep_cam", true);
}

// Clearing the flag makes getChosenSlot return NO_CHOICE again, so the caller has to read the
// choice before closing.
void eUIPhotoViewer::closeAfterChoice() {
    _choiceMade = false;
    playViewerEffect("show_all", false);
    playViewerEffect("show_bg", false);
    playViewerEffect("prep_cam", false);
}

// Compares distances to the three ratios; a tie keeps the earlier entry. An aspect of 1.5 is about
// 0.17 from 4/3, 0.1 from 1.6 and 0.28 from 16/9, so the step is 210. Wider displays than 16/9
// also get 230.
float eUIPhotoViewer::columnStep(float aspect) {
    const float ratios[] = {4.0f / 3.0f, 1.6f, 16.0f / 9.0f};
    const float steps[] = {170.0f, 210.0f, 230.0f};
    int nearest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(aspect - ratios[i]) < std::fabs(aspect - ratios[nearest]))
            nearest = i;
    return steps[nearest];
}

eRef<eBitmap> eUIPhotoViewer::padToPowerOfTwo(eBitmap* photo) {
    // The conversion happens in the caller's bitmap, and the four bytes per pixel used below
    // depend on it.
    photo->convertTo(eBitmap::RGBA8);
    const int w = photo->getWidth();
    const int h = photo->getHeight();
    eRef<eBitmap> padded(new eBitmap(nextPowerOfTwo(w), nextPowerOfTwo(h), eBitmap::RGBA8));
    const std::size_t row = std::size_t(w) * 4;
    const std::size_t stride = std::size_t(padded->getWidth()) * 4;
    // Copied row by row because the two strides can differ: a photo 500 wide has rows of 2000
    // bytes, its padded form rows of 2048.
    for (int y = 0; y < h; ++y)
        std::memcpy(padded->getPixels() + std::size_t(y) * stride, photo->getPixels() + std::size_t(y) * row,
                    row);
    return padded;
}

eUINode* eUIPhotoViewer::layoutRoot() const {
    eUIAsset* asset = rootAsset();
    return asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
}

eUINode* eUIPhotoViewer::grid() const {
    eUINode* root = layoutRoot();
    return root && root->childCount() > 1 ? root->child(1) : nullptr;
}

eUIArrayArea* eUIPhotoViewer::centreArea() const {
    eUINode* root = layoutRoot();
    eUINode* area = root && root->childCount() > 2 ? root->child(2) : nullptr;
    return area && area->isKindOf(&eUIArrayArea::typeInfo) ? static_cast<eUIArrayArea*>(area) : nullptr;
}

// Looks the slot up by its index in the grid, so the order of the grid's children is the slot
// numbering. Just the upper bound is checked; callers must pass a slot of 0 or more. A child of
// another type counts as missing.
eUIXrefNode* eUIPhotoViewer::photoNode(int slot) const {
    eUINode* q = grid();
    eUINode* node = q && slot < q->childCount() ? q->child(slot) : nullptr;
    return node && node->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(node) : nullptr;
}

// The panel is the first root of the asset the node refers to, not a child of the node itself.
// Accepts null, so a photoNode result can be passed on untested.
eUINode* eUIPhotoViewer::photoPanel(eUIXrefNode* node) {
    eUIAsset* asset = node ? node->asset() : nullptr;
    return asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
}

void eUIPhotoViewer::start() {
    std::printf("eUIPhotoViewer::start(): loading photos...\n");
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (!theMC->isPhotoSlotUsed(slot))
            continue;
        std::printf("\t\tloading photo #'%d'...\n", slot);
        eRef<eBitmap> photo = theMC->getPhoto(slot);
        if (!photo)
            continue;
        eRef<eBitmap> padded = padToPowerOfTwo(photo.get());
        // Stored before the layout is checked, so photo(slot) returns the padded bitmap even if
        // its node is missing.
        _photos[slot] = padded;
        eUIXrefNode* node = photoNode(slot);
        eUINode* panel = photoPanel(node);
        if (!node || !panel) {
            warningf("photo node %d is missing from the album's layout", slot);
            continue;
        }
        eUINode* picture = panel->childCount() > 1 ? panel->child(1) : nullptr;
        if (picture && picture->isKindOf(&eUIImage::typeInfo)) {
            auto* image = static_cast<eUIImage*>(picture);
            eRef<eMaterial> material = createMaterialFromBitmap(padded.get(), 0, false, false);
            image->setMaterial(material.get());
            // Crops away the padding as fractions of the padded size. A 512 x 336 photo sits in a
            // 512 x 512 bitmap, so the crop is 0 across and 1 - 336/512 = 0.34375 down.
            image->_crop = ePoint4(0.0f, 1.0f - float(PHOTO_WIDTH) / float(padded->getWidth()), 0.0f,
                                   1.0f - float(PHOTO_HEIGHT) / float(padded->getHeight()));
            image->setSize(ePoint2(PHOTO_WIDTH / 4.0f, PHOTO_HEIGHT / 4.0f), false);
            image->_uvCrop = true;
        }
        if (eUIAsset* asset = node->asset()) {
            eUIEffect* effect = asset->findEffectByType(&eUIRotateEffect::typeInfo);
            if (effect) {
                auto* rotate = static_cast<eUIRotateEffect*>(effect);
                // Turns against the node's own tilt: a positive tilt gets a negative end angle,
                // zero or a negative tilt a positive one. Taking the absolute value first keeps
                // repeated calls from flipping the sign back and forth.
                const float turn = std::fabs(rotate->_endDegrees);
                rotate->_endDegrees = node->_rotationDegrees > 0.0f ? -turn : turn;
            }
        }
        // The slot number in the name is what processAction later extracts with firstInt.
        panel->_pressedAction = eString::format("pressed%d", slot);
        panel->_depressedAction = eString::format("depressed%d", slot);
    }
}

void eUIPhotoViewer::releasePhotos() {
    for (eRef<eBitmap>& photo : _photos)
        photo = nullptr;
}

// Hands the node to the centre area and straightens it, saving its tilt and select area for
// backUpCentered. There is one set of saved values, so a second photo must not be centred before
// the first is back; processAction ensures this by testing _centred. Both parts of the layout are
// checked before any state changes.
void eUIPhotoViewer::centre(int slot) {
    eUIXrefNode* node = photoNode(slot);
    eUIArrayArea* area = centreArea();
    if (!node || !area) {
        warningf("photo %d cannot be centred: the album's layout lacks it", slot);
        return;
    }
    _centred = slot;
    playViewerEffect("show_photos", false);
    area->_nodes.push(eRef<eRefCounter>(node));
    node->setParent(area);
    _savedRotation = node->_rotationDegrees;
    node->_rotationDegrees = 0.0f;
    if (eUINode* panel = photoPanel(node)) {
        _savedSelectArea = panel->_selectArea;
        panel->_selectArea = ePoint2(0.0f, 0.0f);
    }
    playViewerEffect(centreEffect(slot).c_str(), true);
    playViewerEffect("show_ok", true);
}

// Undoes centre, but leaves _centred set and raises _backingUp while the effect plays backwards.
// Until update clears _centred, presses on other photos are ignored. Does nothing when no photo is
// centred.
void eUIPhotoViewer::backUpCentered() {
    if (_centred < 0)
        return;
    eUIXrefNode* node = photoNode(_centred);
    playViewerEffect("show_photos", true);
    if (node) {
        if (eUINode* panel = photoPanel(node))
            panel->_selectArea = _savedSelectArea;
        node->_rotationDegrees = _savedRotation;
        node->setParent(grid());
        // The centre area would otherwise hold the node twice after the next centring.
        if (eUIArrayArea* area = centreArea())
            for (int i = area->_nodes.count() - 1; i >= 0; --i)
                if (area->_nodes[i].get() == node)
                    area->_nodes.removeAt(i);
    }
    playViewerEffect(centreEffect(_centred).c_str(), false);
    playViewerEffect("show_ok", false);
    _backingUp = true;
}

void eUIPhotoViewer::processAction(const eString& action) {
    if (action.startsWith("depressed")) {
        const int slot = firstInt(action);
        // A press in choice mode records the slot and leaves the layout alone; centre is not
        // called.
        if (_choosing) {
            _choiceMade = true;
            _centred = slot;
        } else if (_centred < 0 && slot >= 0 && slot < SLOTS) {
            centre(slot);
        }
        return;
    }
    if (action == "okPressed") {
        backUpCentered();
        return;
    }
    // Unlike the two actions above, a cancel also goes on to eUIRoot.
    if (action == "cancel" && _choosing) {
        _choiceMade = true;
        _centred = -1;
    }
    eUIRoot::processAction(action);
}

// Places the slots around the middle one and points each centring move at the opposite offset, so
// the two cancel out. With a step of 210, slot 5 has column 5 % 3 - 1 = 1 and row 5 / 3 - 1 = 0:
// it sits at (210, 0) and its move ends at (-210, 0). Missing nodes or effects are skipped.
void eUIPhotoViewer::layOutGrid() {
    const float step = columnStep(displayAspect());
    for (int k = 0; k < SLOTS; ++k) {
        const float column = float(k % 3 - 1);
        const float row = float(k / 3 - 1);
        if (eUIXrefNode* node = photoNode(k))
            node->setLeftTop(ePoint2(column * step, row * ROW_STEP));
        if (eUIAsset* asset = rootAsset())
            if (eUIMoveEffect* move = findMove(asset->findEffectByName(centreEffect(k))))
                move->_end = ePoint2(-column * step, -row * ROW_STEP);
    }
}

void eUIPhotoViewer::update(eAnimate* animation) {
    eUINode* root = layoutRoot();
    setCursorWanted(root && root->getGlobalBlend() != 0.0f);
    if (root && root->getBlend() > 0.0f) {
        // Finishes a back-up once the centring effect no longer plays. The effect's name is built
        // from _centred, so _centred is reset last. This waits while the root's blend is 0.
        if (_backingUp && _centred >= 0 && !isViewerEffectPlaying(centreEffect(_centred))) {
            if (eUIXrefNode* node = photoNode(_centred))
                node->setParent(grid());
            _backingUp = false;
            _centred = -1;
        }
        if (scaleForAspectRatio)
            layOutGrid();
    }
    eUIRoot::update(animation);
}

void eUIPhotoViewer::playViewerEffect(const char* name, bool forward) {
    playAssetEffect(eString("root"), eString(name), forward, false);
}

bool eUIPhotoViewer::isViewerEffectPlaying(const eString& name) {
    return isAssetPlayingEffect(eString("root"), name);
}

void eUIPhotoViewer::scaleImages(float scale) {
    getNode(eString("images"))->setScale(ePoint2(scale, scale));
}

float eUIPhotoViewer::displayAspect() const {
    return theUIManager.getAspect();
}

// Offers two methods and one property to scripts, then passes the message on so that eUIRoot can
// add its own.
int eUIPhotoViewer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIPhotoViewer;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "start", &C::start, ST_VOID, {});
        enumNativeMethod<C>(v, "backUpCentered", &C::backUpCentered, ST_VOID, {});
        v->enumBoolProp("scaleForAspectRatio", propertyOffset(&C::scaleForAspectRatio), true);
    }
    return eUIRoot::meta(object, msg);
}
