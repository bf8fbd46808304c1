// eCustomizator: the script gadget that dresses its owner actor from one customisation bank. It
// keeps the selection (a predef id per part), keeps parts whose names share the text before their
// first '.' on choices of the same group, stores the selection as an 80-byte named save block and
// bakes the look through its own controller. eMultiCustomizator dresses the several characters of
// one model from their actor presets ("My_" ones from the save). Main thread only.
#pragma once

#include "customisation/customisation_controller.h"
#include "customisation/customization_items.h"
#include "lang/dynamic_type_info.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "lang/type_property.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eNode;

// The whole selection; values are the save block (20 little-endian int32, -1 for none).
struct CustomizatorSelection {
    static constexpr int PARTS = CustomizationActor::MAX_VALUES;
    static constexpr int SAVE_BLOCK_SIZE = PARTS * 4;
    struct Link {
        // The choice group the linked parts were last put on.
        eString groupName;
        bool resolved = false;
    };
    struct Entry {
        int link = -1;
        eCustomizationPart* part = nullptr;
    };

    std::int32_t linkCount = 0;
    Link links[PARTS];
    Entry entries[PARTS];
    std::int32_t values[PARTS];

    CustomizatorSelection() {
        for (std::int32_t& value : values)
            value = -1;
    }
};

class eCustomizator : public Gadget, public eINgEnumDesc {
public:
    // The class's own record and id word, as E_CLASS gives them; getTypeInfo answers the
    // instance's record, which adds one enumeration property per part of the bound bank.
    static eTypeInfo typeInfo;
    [[maybe_unused]] static std::uint32_t classId;
    const eTypeInfo* getTypeInfo() const override { return &typeRecord; }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }

    eCustomizator();
    ~eCustomizator() override;

    bool postEdit() override;
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    // Once the actor and its level have loaded: the first look, unless something baked already.
    void restartSession() override;
    bool queryFalse() override { return usesSaveBlock(); }

    // Its parts as an enumeration.
    eString getName() const override;
    std::int32_t getCount() const override;
    eString getItemName(std::int32_t index) const override;
    std::int32_t getItemValue(std::int32_t index) const override;

    bool performCustomization(bool fast, bool final);
    // With a record, its values and scales; without, the part table, the default choices and the
    // part cameras.
    void setBank(eCustomizationBank* newBank, CustomizationActor* record);
    void getSelection(CustomizatorSelection& out) const { out = selection; }
    void setSelection(const CustomizatorSelection& in) { selection = in; }
    eINgEnumDesc* getPartEnum(int k) const;
    eString getPartName(int k) const;
    eNode* getPartCamera(int k) const;
    void choosePartValues(bool random);
    void applyActorRecord(const CustomizationActor& record);
    eBitmap* getMeshTexture(const eString& name) const;
    // Around the screens' preview renders: the selection and the look of every customisable mesh
    // saved, then put back (meshes matched by position).
    void beginPreview();
    void endPreview();
    eString getSaveBlockName() const;
    bool usesSaveBlock() const;
    // The parts a selection binds (at most 20).
    int partCount() const { return _partCount; }

    // Script interface.
    void hidePartByName(const eString& name);
    void showPartByName(const eString& name);
    void setDefaultValue();
    void customizeFromOther(eCustomizator* other);
    void uncustomizeFromOther();
    void customizeByActorName(const eString& name);

    static int meta(eObject* object, eMsg* msg);

    eDynamicTypeInfo typeRecord;
    bool performed = false;
    bool isRandom = false;
    eString actorName;
    CustomizatorSelection selection;
    eNode* cameras[CustomizatorSelection::PARTS] = {};
    eString savegameId;
    eString bankName;
    bool canRegister = true;
    eCustomizationBank* bank = nullptr;
    eRef<eCustomisationController> controller;
    bool forceFast = false;
    bool customizedFromOther = false;
    struct PreviewImage {
        eRef<eBitmap> bitmap;
        bool enabled = false;
    };
    std::vector<PreviewImage> previewImages;
    CustomizatorSelection savedSelection;
    bool previewActive = false;
    eArray<eRef<eNode>> savedEnabledMeshes;

private:
    void buildPartTable();
    void findCameras();
    void storeSelection();
    void loadSelection();

    int _partCount = 0;
    // Without a save block, the own selection while another's is borrowed.
    CustomizatorSelection _ownSelection;
};

class eMultiCustomizator : public Gadget {
    E_CLASS(eMultiCustomizator)

    eMultiCustomizator();
    ~eMultiCustomizator() override;

    // Once: every "@name" piece of the owner's mesh setting dressed as that preset.
    void restartSession() override;
    // Each "@name" piece of a comma-separated mesh setting dressed as that preset; other pieces
    // are skipped.
    void dressCharacters(const eString& meshSetting);

    static int meta(eObject* object, eMsg* msg);

    eRef<eCustomisationController> controller;
    bool done = false;
    bool forceFast = false;
};

// The customizator serving the actor, or null.
eCustomizator* findCustomizatorOf(Actor* actor);
// Lets gadgets that paint on an actor's baked textures reach its customizator's controller.
void installCustomizatorLink();
