// The customisation item tree: one bank per character asset, holding its choosable parts, their
// choice groups and predefined choices, the layers and colour changes a choice applies, the mesh
// nodes a group shows and the named actor presets. Items are reference counted; a container holds
// one reference per element, a predef shares its bitmap and colour items with others. The whole
// tree is read from and written to one object archive (versions 139 to 177); fields that an older
// archive lacks take their defaults. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/relocatable.h"
#include "lang/string.h"
#include "lang/type_property.h"

#include <cstdint>

class Actor;
class Archive;
class eCustomizationBitmap;

class eCustomizationItem : public eRefCounter {
    E_CLASS(eCustomizationItem)

    eCustomizationItem();
    void serialize(Archive& archive) override;

    eString name() const { return _name; }
    void setName(const eString& name) { _name = name; }

    eString _name;
    std::int32_t _id = -1;
};

class eCustomizationHLS : public eCustomizationItem {
    E_CLASS(eCustomizationHLS)

    void serialize(Archive& archive) override;

    // Degrees; percent, 100 leaves the layer as it is.
    float _hue = 0.0f;
    float _lightness = 100.0f;
    float _saturation = 100.0f;
};

// Its name is the name of a mesh node of the character.
class eCustomizationMesh : public eCustomizationItem {
    E_CLASS(eCustomizationMesh)
};

class eCustomizationPredef : public eCustomizationItem {
    E_CLASS(eCustomizationPredef)

    eCustomizationPredef();
    ~eCustomizationPredef() override;
    void serialize(Archive& archive) override;

    eRef<eCustomizationBitmap> _bitmap;
    eRef<eCustomizationHLS> _hls;
    // Never taken by a random choice.
    bool _private = false;
};

class eCustomizationGroup : public eCustomizationItem {
    E_CLASS(eCustomizationGroup)

    void serialize(Archive& archive) override;

    std::int32_t _layerOrder = 0;
    eArray<eRef<eCustomizationMesh>> _meshes;
    eArray<eRef<eCustomizationPredef>> _predefs;
};

// A part is also an enumeration of its choices: the predefs of its groups, group by group.
class eCustomizationPart : public eCustomizationItem, public eINgEnumDesc {
    E_CLASS(eCustomizationPart)

    void serialize(Archive& archive) override;

    eString getName() const override;
    std::int32_t getCount() const override;
    // "<group> / <predef>", with " (private)" for a private predef.
    eString getItemName(std::int32_t index) const override;
    std::int32_t getItemValue(std::int32_t index) const override;

    struct Choice {
        eCustomizationGroup* group;
        eCustomizationPredef* predef;
    };
    // The choice at a flattened index; an index outside the enumeration is fatal.
    Choice getPredefByIdx(int index) const;
    // The first predef with that id, null when none.
    eCustomizationPredef* findPredef(std::int32_t id) const;
    // The name of the first group holding a predef with that id; empty when none.
    eString findGroupNameOf(std::int32_t id) const;
    // The id of the first predef of the first group named exactly so; -1 when none.
    std::int32_t firstPredefOfGroup(const eString& groupName) const;

    bool _requireCamera = true;
    bool _showMeshes = true;
    eArray<eRef<eCustomizationGroup>> _groups;
};

// A named preset selection, held by value in its bank.
struct CustomizationActor {
    static constexpr int MAX_VALUES = 20;

    // Predef id per part in bank order, -1 for none.
    std::int32_t values[MAX_VALUES];
    // Percent.
    std::int32_t bodyScale = 100;
    std::int32_t headScale = 100;
    eString name;
    // The prefix of this character's nodes in cutscenes and in actors that carry several.
    eString prefix;
    // The live actor playing it; run time only, not counted.
    Actor* actor = nullptr;

    CustomizationActor() {
        for (std::int32_t& value : values)
            value = -1;
    }
};

template <>
struct eRelocatable<CustomizationActor> : std::true_type {};

class eCustomizationBank : public eCustomizationItem {
    E_CLASS(eCustomizationBank)

    // The part values a selection holds.
    static constexpr int MAX_PARTS = CustomizationActor::MAX_VALUES;

    eCustomizationBank();
    void serialize(Archive& archive) override;

    // The first record with exactly that name, null when none.
    CustomizationActor* findActorRecord(const eString& name);
    // The index of the first part with exactly that name, -1 when none.
    int findPartIndex(const eString& name) const;
    // The parts a selection can bind: all of them, or the first MAX_PARTS after a continuable
    // error naming the bank and its part count.
    int boundPartCount() const;

    eString _modelFolder;
    eArray<CustomizationActor> _actors;
    eArray<eRef<eCustomizationPart>> _parts;
};

// Bank archives: the oldest version read and the one written.
constexpr int BANK_OLDEST_VERSION = 139;
constexpr int BANK_CURRENT_VERSION = 177;
