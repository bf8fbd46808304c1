/*
 * Describes the button, map manager and gauge modifier classes to the class table. The records
 * give each class its base, its creator and its message handler; bindUIWidgetClasses then hands
 * the whole list of bindings over in one call. Only eUIButton brings a field list here.
 */
#include "lang/registration.h"
#include "ui/map_manager.h"
#include "ui/ui_button.h"
#include "ui/ui_classes.h"
#include "ui/ui_mesh_mod.h"

namespace {

// The manager answers nothing of its own; every request goes to the gadget.
int mapManagerMsgHandler(eObject* object, eMsg* msg) {
    // The handler is fetched from Gadget's type info at each call, so this class keeps no copy of
    // it.
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eUIButton, eUINode, eCreate<eUIButton>, noMsgHandler);
E_TABLE_CLASS_RECORD(eMapManager, Gadget, eCreate<eMapManager>, mapManagerMsgHandler);
// Without a creator the table cannot make an eUIModifierBase itself; it serves as the base of the
// modifiers below.
E_TABLE_CLASS_RECORD(eUIModifierBase, eModifier, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eBarMeshModyfier, eUIModifierBase, eCreate<eBarMeshModyfier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eVerticalBarModifier, eBarMeshModyfier, eCreate<eVerticalBarModifier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCircularMeshModifier, eBarMeshModyfier, eCreate<eCircularMeshModifier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eTrivialMeshModifier, eUIModifierBase, eCreate<eTrivialMeshModifier>, noMsgHandler);
E_TABLE_CLASS_RECORD(eTexturedBarModifier, eUIModifierBase, eCreate<eTexturedBarModifier>, noMsgHandler);
// Derives from eModifier directly, so unlike the other meshes it is no eUIModifierBase.
E_TABLE_CLASS_RECORD(eFanMeshModyfier, eModifier, eCreate<eFanMeshModyfier>, noMsgHandler);

namespace {

// The entries name eUIButton's members directly, so renaming or removing one there means changing
// its entry here.
const ePropertyPlacement BUTTON_FIELDS[] = {
    E_PLACE_FIELD(eUIButton, _resizeOnSelect),
    E_PLACE_FIELD(eUIButton, _resizeAmount),
    E_PLACE_FIELD(eUIButton, _resizeDuration),
    E_PLACE_FIELD(eUIButton, _textAlign),
    E_PLACE_FIELD(eUIButton, _tag),
    E_PLACE_FIELD(eUIButton, _textOffset),
    E_PLACE_FIELD(eUIButton, _fontSize),
    E_PLACE_FIELD(eUIButton, _fontColor),
    E_PLACE_FIELD(eUIButton, _size),
    E_PLACE_FIELD(eUIButton, _fitToMaxSpace),
    E_PLACE_FIELD(eUIButton, _textureCut),
    E_PLACE_FIELD(eUIButton, _normal),
    E_PLACE_FIELD(eUIButton, _pressed),
    E_PLACE_FIELD(eUIButton, _shadow),
    E_PLACE_FIELD(eUIButton, _shadowBlend),
    E_PLACE_FIELD(eUIButton, _shadowOffset),
};

// A class whose base is also in this list stands after that base; keep that order when adding one.
// The bases of eUIButton and eMapManager are not bound here.
const eClassBinding WIDGET_BINDINGS[] = {
    // The gauges' base, bound again so the widgets need not wait for the meshes' rows.
    {eRegistrationOf<eModifier>()},
    {eRegistrationOf<eUIButton>(), BUTTON_FIELDS},
    {eRegistrationOf<eMapManager>()},
    {eRegistrationOf<eUIModifierBase>()},
    {eRegistrationOf<eBarMeshModyfier>()},
    {eRegistrationOf<eVerticalBarModifier>()},
    {eRegistrationOf<eCircularMeshModifier>()},
    {eRegistrationOf<eTrivialMeshModifier>()},
    {eRegistrationOf<eTexturedBarModifier>()},
    {eRegistrationOf<eFanMeshModyfier>()},
};

} // namespace

void bindUIWidgetClasses() {
    // The arrays have static storage, so views of them remain valid after the call.
    ClassTable::bind(std::span<const eClassBinding>(WIDGET_BINDINGS));
}
