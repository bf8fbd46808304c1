// What the customisation tests share: the class registry they run with and a small bank whose
// every field differs from its default, so a field read or written wrongly shows.
#pragma once

#include "customisation/customisation_classes.h"
#include "customisation/customization_bitmap.h"
#include "customisation/customization_items.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

// The class table serves the whole process while the fixtures call this before each test, so calls
// after the first return at once. The bind calls have to come before registerAll, which registers
// what has been bound.
inline void registerCustomisationTestClasses() {
    if (ClassTable::isRegistered())
        return;
    bindScriptVocabularyClasses();
    bindScriptRuntimeClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindCustomisationClasses();
    ClassTable::registerAll();
}

// Sets the two fields that the customisation items have in common. Groups, meshes and parts below
// get fixed ids, so only predefs carry ids that a values array can tell apart.
template <class Item>
eRef<Item> item(const char* name, std::int32_t id) {
    eRef<Item> made(new Item);
    made->setName(eString(name));
    made->_id = id;
    return made;
}

inline eRef<eCustomizationPredef> predef(const char* name, std::int32_t id,
                                         eCustomizationBitmap* bitmap = nullptr,
                                         eCustomizationHLS* hls = nullptr, bool isPrivate = false) {
    eRef<eCustomizationPredef> made = item<eCustomizationPredef>(name, id);
    // Null means no layer or no colour change. Callers pass raw pointers and may drop their own
    // references while the bank lives on, as sampleBank does, so the predef has to keep both
    // objects alive.
    made->_bitmap = bitmap;
    made->_hls = hls;
    made->_private = isPrivate;
    return made;
}

inline eRef<eCustomizationGroup> group(const char* name,
                                       std::initializer_list<eRef<eCustomizationPredef>> predefs,
                                       std::initializer_list<const char*> meshes = {}, int layerOrder = 0) {
    eRef<eCustomizationGroup> made = item<eCustomizationGroup>(name, 500);
    made->_layerOrder = layerOrder;
    for (const eRef<eCustomizationPredef>& p : predefs)
        made->_predefs.push(p);
    for (const char* mesh : meshes)
        made->_meshes.push(item<eCustomizationMesh>(mesh, 600));
    return made;
}

inline eRef<eCustomizationPart> part(const char* name,
                                     std::initializer_list<eRef<eCustomizationGroup>> groups) {
    eRef<eCustomizationPart> made = item<eCustomizationPart>(name, 700);
    for (const eRef<eCustomizationGroup>& g : groups)
        made->_groups.push(g);
    return made;
}

inline CustomizationActor actorRecord(const char* name, const char* prefix, std::int32_t firstValue = 11,
                                      int bodyScale = 120, int headScale = 90) {
    CustomizationActor record;
    record.name = name;
    record.prefix = prefix;
    // Slots 0 and 19 get different values, so a list that is cut short or read one place off shows
    // up. The default of 11 is the id of "Brown" in sampleBank.
    record.values[0] = firstValue;
    record.values[19] = 42;
    record.bodyScale = bodyScale;
    record.headScale = headScale;
    return record;
}

// One part "Saddle" (no camera, meshes not shown) with groups "Leather" (two predefs sharing one
// layer and one colour change, the second private), "Empty" (no predefs) and "Western"; one actor
// record.
inline eRef<eCustomizationBank> sampleBank() {
    eRef<eCustomizationBitmap> layer = item<eCustomizationBitmap>("saddle.tga", 300);
    layer->_blendMode = 2;
    layer->_hasSecondary = true;
    layer->_x = 4;
    layer->_y = 8;
    layer->_width = 64;
    layer->_height = 32;
    // The image is smaller than the 64 x 32 layer, as it can be after cropping, so mixing up the
    // two sizes would show.
    layer->_image = new eBitmap(4, 4, eBitmap::RGBA8);
    // Four different bytes, red 0x10, green 0x20, blue 0x40 and alpha 0x80, so swapped channels
    // cannot go unnoticed.
    layer->_image->setPixel(1, 2, 0x80402010u);
    layer->_secondaryImage = new eBitmap(4, 4, eBitmap::RGBA8);
    eRef<eCustomizationHLS> colour = item<eCustomizationHLS>("tan", 400);
    colour->_hue = 30.0f;
    colour->_lightness = 120.0f;
    colour->_saturation = 80.0f;

    // The groups differ in what they lack: "Empty" has neither predefs nor meshes, and "Western"
    // has a predef without layer or colour change. Empty lists and null references are thus
    // covered beside the full group.
    eRef<eCustomizationPart> saddle =
        part("Saddle", {group("Leather",
                              {predef("Brown", 11, layer.get(), colour.get()),
                               predef("Black", 12, layer.get(), colour.get(), true)},
                              {"saddle_a", "saddle_b"}, 3),
                        group("Empty", {}), group("Western", {predef("Plain", 13)})});
    saddle->_requireCamera = false;
    saddle->_showMeshes = false;

    eRef<eCustomizationBank> bank = item<eCustomizationBank>("stored name", -2);
    bank->_modelFolder = "characters\\Girl_model";
    bank->_actors.push(actorRecord("My_Avatar", "G_"));
    bank->_parts.push(saddle);
    return bank;
}
