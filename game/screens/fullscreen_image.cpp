/*
 * Builds a full-screen picture screen in code when it begins: one area spanning the screen holds a
 * black image and, if a name is set, a picture above it. The "show" effect fades the area, so both
 * layers appear together while keeping their own alphas. The script properties are read in begin,
 * so changing them later has no effect until the next begin.
 */
#include "game/screens/fullscreen_image.h"

#include "engine/material/material.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

E_TABLE_CLASS_RECORD(eUIFullscreenImage, eUIRoot, eCreate<eUIFullscreenImage>, eUIFullscreenImage::meta);

namespace {

eRef<eUIImage> pictureOf(const char* file, float blend) {
    eRef<eMaterial> material = loadClampedMaterial(file, 1, false);
    eRef<eUIImage> image(new eUIImage(material.get()));
    image->setFitToMaxSpace(true);
    image->setBlend(blend);
    return image;
}

} // namespace

eUIFullscreenImage::eUIFullscreenImage() = default;
eUIFullscreenImage::~eUIFullscreenImage() = default;

Actor* eUIFullscreenImage::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    const float w = uiScreenWidth();
    const float h = uiScreenHeight();
    _area = new eUIArrayArea;
    addNode(_area.get(), ePoint2(0.0f, 0.0f), ePoint2(w, h));
    // Added to the restart effect with no duration and both ends at 0, this makes the area
    // invisible until "show" plays.
    new eUIBlendEffect(restartEffect(), _area.get(), 0.0f, 0.0f, 0.0f);
    _background = pictureOf("ui\\hub\\maps\\black_background.tga", blackBackgroundAlpha);
    _area->addChildAt(_background.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
    // Drops the picture of an earlier begin, so an empty name really leaves only the background.
    _picture = nullptr;
    if (!imageName.isEmpty()) {
        _picture = pictureOf(imageName.c_str(), alpha);
        // Positions are fractions of the area. For 1280 x 720 the picture starts at -0.0625 and is
        // 1.125 wide, so it overhangs both sides equally.
        _area->addChildAt(_picture.get(), ePoint2((w / 2.0f - h) / w, 0.0f), ePoint2(2.0f * h / w, 1.0f));
    }
    eRef<eUIBlendEffect> show(new eUIBlendEffect(nullptr, _area.get(), showTime, 0.0f, 1.0f));
    addEffect(eString("show"), show.get(), eString(), eString("closed"), true);
    return result;
}

int eUIFullscreenImage::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIFullscreenImage;
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("imageName", propertyOffset(&C::imageName), "");
        v->enumFloatProp("blackBackgroundAlpha", propertyOffset(&C::blackBackgroundAlpha), 1.0f);
        v->enumFloatProp("alpha", propertyOffset(&C::alpha), 1.0f);
        v->enumFloatProp("showTime", propertyOffset(&C::showTime), 0.3f);
    }
    return eUIRoot::meta(object, msg);
}
