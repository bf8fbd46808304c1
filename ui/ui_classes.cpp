/*
 * Describes the interface classes to the class table. Static records tie a class to its base,
 * creator and message handler, UI_CLASSES lists the registrations that uiClassRegistrations hands
 * out, and UI_BINDINGS pairs registrations with tables of published fields for ClassTable::bind. A
 * new class with published fields therefore needs a record, a registration, a field table and a
 * binding. A field table holds what its own class adds; inherited fields stand in the table of the
 * base that owns them.
 */
#include "ui/ui_classes.h"

#include "lang/registration.h"
#include "ui/draw_proxy.h"
#include "ui/font.h"
#include "ui/fs_glow_fx.h"
#include "ui/fs_mesh_fx.h"
#include "ui/ortho_2d.h"
#include "ui/text_field.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_effect.h"
#include "ui/ui_effect_spell.h"
#include "ui/ui_manager.h"
#include "ui/ui_node.h"
#include "ui/ui_particles.h"
#include "ui/ui_scroll.h"
#include "ui/ui_text_area.h"

namespace {

// A font answers as the material it is.
int fontMsgHandler(eObject* object, eMsg* msg) {
    // eMaterial's handler is looked up when a message arrives, not while the static records are
    // being set up.
    return eMaterial::typeInfo.handler()(object, msg);
}

} // namespace

// The arguments are the class, its base, the creator and the message handler. This row names the
// forwarding function above, while eTextField, eDrawProxy and eOrtho2D name their base's meta
// directly.
E_TABLE_CLASS_RECORD(eFont, eMaterial, eCreate<eFont>, fontMsgHandler);
E_TABLE_CLASS_RECORD(eTextField, eGeometry, eCreate<eTextField>, eGeometry::meta);
// eTextureStorage, eUIDrawer and eUIManager sit under Gadget and bring a meta of their own; the
// drawer's is where scripts find its methods.
E_TABLE_CLASS_RECORD(eTextureStorage, Gadget, eCreate<eTextureStorage>, eTextureStorage::meta);
E_TABLE_CLASS_RECORD(eUIAsset, eRefCounter, eCreate<eUIAsset>, noMsgHandler);
// A null creator gives the table nothing to make a bare eUINode with. The row is still needed,
// because the node classes below name it as their base and it carries their common fields.
E_TABLE_CLASS_RECORD(eUINode, eRefCounter, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIArrayArea, eUINode, eCreate<eUIArrayArea>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIImage, eUINode, eCreate<eUIImage>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUITextArea, eUINode, eCreate<eUITextArea>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIScroll, eUINode, eCreate<eUIScroll>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIXrefNode, eUINode, eCreate<eUIXrefNode>, noMsgHandler);
// The effect bases build on each other: eUIEffect holds the name, eUIEffectWithDuration adds a
// duration, and eUISimpleEffect adds the node and the interpolation type. These three have no
// creator.
E_TABLE_CLASS_RECORD(eUIEffect, eRefCounter, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIEffectWithDuration, eUIEffect, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eUISimpleEffect, eUIEffectWithDuration, nullptr, noMsgHandler);
// Stands directly under eUIEffectWithDuration, so it publishes a duration but no node.
E_TABLE_CLASS_RECORD(eUIEmptyEffect, eUIEffectWithDuration, eCreate<eUIEmptyEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIBlendEffect, eUISimpleEffect, eCreate<eUIBlendEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIRotateEffect, eUISimpleEffect, eCreate<eUIRotateEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIMoveEffect, eUISimpleEffect, eCreate<eUIMoveEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIResizeEffect, eUISimpleEffect, eCreate<eUIResizeEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIFontSizeEffect, eUISimpleEffect, eCreate<eUIFontSizeEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUICropEffect, eUISimpleEffect, eCreate<eUICropEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIColorEffect, eUISimpleEffect, eCreate<eUIColorEffect>, noMsgHandler);
// Derives from eUIEffect itself, so it has no _duration or _interpolationType row and publishes
// its own _node beside _timePerLetter.
E_TABLE_CLASS_RECORD(eUISpellEffect, eUIEffect, eCreate<eUISpellEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIParticleEmiter, eUINode, eCreate<eUIParticleEmiter>, noMsgHandler);
// Common base of the start and finish actions, without a creator; both take their fields from it
// and bind none of their own.
E_TABLE_CLASS_RECORD(eUIParticleAction, eUIEffect, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIParticleStartAction, eUIParticleAction, eCreate<eUIParticleStartAction>,
                     noMsgHandler);
E_TABLE_CLASS_RECORD(eUIParticleFinishAction, eUIParticleAction, eCreate<eUIParticleFinishAction>,
                     noMsgHandler);
// Base of the effects that hold other effects: _effects is published here once for the serial,
// parallel and loop rows.
E_TABLE_CLASS_RECORD(eUIMultiEffect, eUIEffect, nullptr, noMsgHandler);
E_TABLE_CLASS_RECORD(eUISerialEffect, eUIMultiEffect, eCreate<eUISerialEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUIParallelEffect, eUIMultiEffect, eCreate<eUIParallelEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eUILoopEffect, eUIMultiEffect, eCreate<eUILoopEffect>, noMsgHandler);
E_TABLE_CLASS_RECORD(eDrawProxy, eNode, eCreate<eDrawProxy>, eNode::meta);
E_TABLE_CLASS_RECORD(eOrtho2D, eGroup, eCreate<eOrtho2D>, eGroup::meta);
// The drawer lives as the global object theUIDrawer, and its row gives the table no creator.
E_TABLE_CLASS_RECORD(eUIDrawer, Gadget, nullptr, eUIDrawer::meta);
E_TABLE_CLASS_RECORD(eUIManager, Gadget, eCreate<eUIManager>, eUIManager::meta);

namespace {

// Being constexpr, the list is complete before any constructor of a global object runs. Bases
// recorded above come ahead of the classes derived from them, as eUINode before eUIImage and
// eUIMultiEffect before eUILoopEffect; keep that when adding a row.
constexpr eClassRegistration UI_CLASSES[] = {
    eRegistrationOf<eFont>(),
    eRegistrationOf<eTextField>(),
    eRegistrationOf<eTextureStorage>(),
    eRegistrationOf<eUIAsset>(),
    eRegistrationOf<eUINode>(),
    eRegistrationOf<eUIArrayArea>(),
    eRegistrationOf<eUIImage>(),
    eRegistrationOf<eUITextArea>(),
    eRegistrationOf<eUIScroll>(),
    eRegistrationOf<eUIXrefNode>(),
    eRegistrationOf<eUIEffect>(),
    eRegistrationOf<eUIEffectWithDuration>(),
    eRegistrationOf<eUISimpleEffect>(),
    eRegistrationOf<eUIEmptyEffect>(),
    eRegistrationOf<eUIBlendEffect>(),
    eRegistrationOf<eUIMultiEffect>(),
    eRegistrationOf<eUISerialEffect>(),
    eRegistrationOf<eUIParallelEffect>(),
    eRegistrationOf<eUILoopEffect>(),
    eRegistrationOf<eDrawProxy>(),
    eRegistrationOf<eOrtho2D>(),
    eRegistrationOf<eUIDrawer>(),
    eRegistrationOf<eUIManager>(),
    eRegistrationOf<eUIManager>(),
    eRegistrationOf<eFSMeshFX>(),
    eRegistrationOf<eUIRoot>(),
    eRegistrationOf<eFSOp>(),
    eRegistrationOf<eFSGlowFX>(),
    eRegistrationOf<eUIRotateEffect>(),
    eRegistrationOf<eUIMoveEffect>(),
    eRegistrationOf<eUIResizeEffect>(),
    eRegistrationOf<eUIFontSizeEffect>(),
    eRegistrationOf<eUICropEffect>(),
    eRegistrationOf<eUIColorEffect>(),
    eRegistrationOf<eUISpellEffect>(),
    eRegistrationOf<eUIParticleEmiter>(),
    eRegistrationOf<eUIParticleAction>(),
    eRegistrationOf<eUIParticleStartAction>(),
    eRegistrationOf<eUIParticleFinishAction>(),
};

const ePropertyPlacement ASSET_FIELDS[] = {
    E_PLACE_FIELD(eUIAsset, _nodes),
    E_PLACE_FIELD(eUIAsset, _effects),
};

// Common to the node classes: an eUIImage has _leftTop and _alignment from here and just its own
// fields from IMAGE_FIELDS. A field added to eUINode needs a row here and none in the derived
// tables.
const ePropertyPlacement NODE_FIELDS[] = {
    E_PLACE_FIELD(eUINode, _name),
    E_PLACE_FIELD(eUINode, _leftTop),
    E_PLACE_FIELD(eUINode, _maxSpace),
    E_PLACE_FIELD(eUINode, _scale),
    E_PLACE_FIELD(eUINode, _rotationDegrees),
    E_PLACE_FIELD(eUINode, _alignment),
    E_PLACE_FIELD(eUINode, _pivot),
    E_PLACE_FIELD(eUINode, _startInvisible),
    E_PLACE_FIELD(eUINode, _blend),
    E_PLACE_FIELD(eUINode, _processingType),
    E_PLACE_FIELD(eUINode, _pressedAction),
    E_PLACE_FIELD(eUINode, _depressedAction),
    E_PLACE_FIELD(eUINode, _selectAction),
    E_PLACE_FIELD(eUINode, _deselectAction),
    E_PLACE_FIELD(eUINode, _onPressed),
    E_PLACE_FIELD(eUINode, _onSelect),
    E_PLACE_FIELD(eUINode, _selectArea),
    E_PLACE_FIELD(eUINode, _ignoreDrawingArea),
    E_PLACE_FIELD(eUINode, _tooltip),
};

const ePropertyPlacement ARRAY_AREA_FIELDS[] = {
    E_PLACE_FIELD(eUIArrayArea, _nodes),
};

const ePropertyPlacement TEXT_AREA_FIELDS[] = {
    E_PLACE_FIELD(eUITextArea, _tag),
    E_PLACE_FIELD(eUITextArea, _fontSize),
    E_PLACE_FIELD(eUITextArea, _fontColor),
    E_PLACE_FIELD(eUITextArea, _align),
};

// _size and _fitToMaxSpace are listed here and again for eUIImage, because eUINode does not
// publish them.
const ePropertyPlacement SCROLL_FIELDS[] = {
    E_PLACE_FIELD(eUIScroll, _scrollStep),    E_PLACE_FIELD(eUIScroll, _size),
    E_PLACE_FIELD(eUIScroll, _fitToMaxSpace), E_PLACE_FIELD(eUIScroll, _scrollType),
    E_PLACE_FIELD(eUIScroll, _arrowNormal),   E_PLACE_FIELD(eUIScroll, _arrowPressed),
    E_PLACE_FIELD(eUIScroll, _arrowSelected), E_PLACE_FIELD(eUIScroll, _arrowShadow),
    E_PLACE_FIELD(eUIScroll, _arrayArea),
};

const ePropertyPlacement XREF_NODE_FIELDS[] = {
    E_PLACE_FIELD(eUIXrefNode, _asset),
};

const ePropertyPlacement IMAGE_FIELDS[] = {
    E_PLACE_FIELD(eUIImage, _size),     E_PLACE_FIELD(eUIImage, _fitToMaxSpace),
    E_PLACE_FIELD(eUIImage, _color),    E_PLACE_FIELD(eUIImage, _bitmap),
    E_PLACE_FIELD(eUIImage, _iflSpeed), E_PLACE_FIELD(eUIImage, _iflStartFrame),
    E_PLACE_FIELD(eUIImage, _crop),     E_PLACE_FIELD(eUIImage, _uvCrop),
    E_PLACE_FIELD(eUIImage, _flip),
};

// An eUIBlendEffect draws on four tables: _name from this one, _duration from the next, _node and
// _interpolationType from SIMPLE_EFFECT_FIELDS, and _start and _end from its own.
const ePropertyPlacement EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIEffect, _name),
};
const ePropertyPlacement DURATION_FIELDS[] = {
    E_PLACE_FIELD(eUIEffectWithDuration, _duration),
};
const ePropertyPlacement SIMPLE_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUISimpleEffect, _node),
    E_PLACE_FIELD(eUISimpleEffect, _interpolationType),
};
// The blend, rotate, move, resize, font size, crop and colour effects share one shape, a start and
// an end, yet need separate tables, as the fields are members of separate classes.
const ePropertyPlacement BLEND_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIBlendEffect, _start),
    E_PLACE_FIELD(eUIBlendEffect, _end),
};
const ePropertyPlacement ROTATE_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIRotateEffect, _startDegrees),
    E_PLACE_FIELD(eUIRotateEffect, _endDegrees),
};
const ePropertyPlacement MOVE_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIMoveEffect, _start),
    E_PLACE_FIELD(eUIMoveEffect, _end),
};
const ePropertyPlacement RESIZE_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIResizeEffect, _start),
    E_PLACE_FIELD(eUIResizeEffect, _end),
};
const ePropertyPlacement FONT_SIZE_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIFontSizeEffect, _start),
    E_PLACE_FIELD(eUIFontSizeEffect, _end),
};
const ePropertyPlacement CROP_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUICropEffect, _start),
    E_PLACE_FIELD(eUICropEffect, _end),
};
const ePropertyPlacement COLOR_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIColorEffect, _start),
    E_PLACE_FIELD(eUIColorEffect, _end),
};
const ePropertyPlacement SPELL_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUISpellEffect, _node),
    E_PLACE_FIELD(eUISpellEffect, _timePerLetter),
    E_PLACE_FIELD(eUISpellEffect, _workOnTag),
};
const ePropertyPlacement PARTICLE_EMITER_FIELDS[] = {
    E_PLACE_FIELD(eUIParticleEmiter, _particleAsset),
};
const ePropertyPlacement PARTICLE_ACTION_FIELDS[] = {
    E_PLACE_FIELD(eUIParticleAction, _node),
    E_PLACE_FIELD(eUIParticleAction, _activationDirection),
};
const ePropertyPlacement MULTI_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUIMultiEffect, _effects),
};

const ePropertyPlacement LOOP_EFFECT_FIELDS[] = {
    E_PLACE_FIELD(eUILoopEffect, _pingPong),
};

// A row without a second part binds a class that publishes no fields of its own, such as
// eUISerialEffect, whose _effects comes with eUIMultiEffect. A field table not named here would
// never reach ClassTable::bind.
const eClassBinding UI_BINDINGS[] = {
    {eRegistrationOf<eFont>()},
    {eRegistrationOf<eTextField>()},
    {eRegistrationOf<eTextureStorage>()},
    {eRegistrationOf<eUIAsset>(), ASSET_FIELDS},
    {eRegistrationOf<eUINode>(), NODE_FIELDS},
    {eRegistrationOf<eUIArrayArea>(), ARRAY_AREA_FIELDS},
    {eRegistrationOf<eUIImage>(), IMAGE_FIELDS},
    {eRegistrationOf<eUITextArea>(), TEXT_AREA_FIELDS},
    {eRegistrationOf<eUIScroll>(), SCROLL_FIELDS},
    {eRegistrationOf<eUIXrefNode>(), XREF_NODE_FIELDS},
    {eRegistrationOf<eUIEffect>(), EFFECT_FIELDS},
    {eRegistrationOf<eUIEffectWithDuration>(), DURATION_FIELDS},
    {eRegistrationOf<eUISimpleEffect>(), SIMPLE_EFFECT_FIELDS},
    {eRegistrationOf<eUIEmptyEffect>()},
    {eRegistrationOf<eUIBlendEffect>(), BLEND_EFFECT_FIELDS},
    {eRegistrationOf<eUIMultiEffect>(), MULTI_EFFECT_FIELDS},
    {eRegistrationOf<eUISerialEffect>()},
    {eRegistrationOf<eUIParallelEffect>()},
    {eRegistrationOf<eUILoopEffect>(), LOOP_EFFECT_FIELDS},
    {eRegistrationOf<eDrawProxy>()},
    {eRegistrationOf<eOrtho2D>()},
    {eRegistrationOf<eFSMeshFX>()},
    {eRegistrationOf<eUIRoot>()},
    {eRegistrationOf<eFSOp>()},
    {eRegistrationOf<eFSGlowFX>()},
    {eRegistrationOf<eUIRotateEffect>(), ROTATE_EFFECT_FIELDS},
    {eRegistrationOf<eUIMoveEffect>(), MOVE_EFFECT_FIELDS},
    {eRegistrationOf<eUIResizeEffect>(), RESIZE_EFFECT_FIELDS},
    {eRegistrationOf<eUIFontSizeEffect>(), FONT_SIZE_EFFECT_FIELDS},
    {eRegistrationOf<eUICropEffect>(), CROP_EFFECT_FIELDS},
    {eRegistrationOf<eUIColorEffect>(), COLOR_EFFECT_FIELDS},
    {eRegistrationOf<eUISpellEffect>(), SPELL_EFFECT_FIELDS},
    {eRegistrationOf<eUIParticleEmiter>(), PARTICLE_EMITER_FIELDS},
    {eRegistrationOf<eUIParticleAction>(), PARTICLE_ACTION_FIELDS},
    {eRegistrationOf<eUIParticleStartAction>()},
    {eRegistrationOf<eUIParticleFinishAction>()},
};

} // namespace

// The span points into a static array, so the caller may keep it for the whole run.
std::span<const eClassRegistration> uiClassRegistrations() {
    return UI_CLASSES;
}

void bindUIClasses() {
    // These rows go first, so eUINode is bound by the time the widget rows, eUIButton's among
    // them, follow.
    ClassTable::bind(std::span<const eClassBinding>(UI_BINDINGS));
    bindUIWidgetClasses();
}
