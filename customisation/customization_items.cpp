/*
 * Reads, writes and queries the tree of customisation items. Each serialize first handles its
 * base's fields, then its own, and a bank recurses through parts and groups down to predefs, so
 * one call on the bank covers the tree. Version tests decide which fields an archive holds, and
 * older ones get defaults on reading. The part queries treat the predefs of all groups as one flat
 * list, walked in group order, while the bank queries search by exact name.
 */
#include "customisation/customization_items.h"

#include "customisation/customization_bitmap.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eCustomizationItem, eRefCounter, eCreate<eCustomizationItem>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationHLS, eCustomizationItem, eCreate<eCustomizationHLS>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationMesh, eCustomizationItem, eCreate<eCustomizationMesh>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationPredef, eCustomizationItem, eCreate<eCustomizationPredef>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationGroup, eCustomizationItem, eCreate<eCustomizationGroup>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationPart, eCustomizationItem, eCreate<eCustomizationPart>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCustomizationBank, eCustomizationItem, eCreate<eCustomizationBank>, noMsgHandler);

namespace {

// Versions from which fields are stored.
constexpr int PART_CAMERA_VERSION = 172;
constexpr int PREDEF_PRIVATE_VERSION = 168;
constexpr int BANK_ACTORS_VERSION = 175;
// Later than BANK_ACTORS_VERSION, so a version 175 archive holds actor records without scales. The
// test therefore sits inside each record and not around the array.
constexpr int BANK_SCALES_VERSION = 176;

// name and prefix references, the values and nothing else.
constexpr int ACTOR_RECORD_MIN_SIZE = 2 * 4 + CustomizationActor::MAX_VALUES * 4;

// The live actor pointer is left out because it has meaning at run time only. Field order is the
// stored format: a new field needs its own version test, or older archives would be read out of
// step.
void serializeActor(Archive& archive, CustomizationActor& actor) {
    eString::serialize(archive, actor.name);
    eString::serialize(archive, actor.prefix);
    for (std::int32_t& value : actor.values)
        archive.serialize(value);
    if (archive.version() >= BANK_SCALES_VERSION) {
        archive.serialize(actor.bodyScale);
        archive.serialize(actor.headScale);
    } else if (archive.isReading()) {
        // Set outright, since the record being read into may already hold other scales.
        actor.bodyScale = 100;
        actor.headScale = 100;
    }
}

} // namespace

eCustomizationItem::eCustomizationItem() : _name("undefined") {}

// Name and id come first in every derived item's record, because each derived serialize calls this
// one before touching its own fields.
void eCustomizationItem::serialize(Archive& archive) {
    eString::serialize(archive, _name);
    archive.serialize(_id);
}

void eCustomizationHLS::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    archive.serialize(_hue);
    archive.serialize(_lightness);
    archive.serialize(_saturation);
}

eCustomizationPredef::eCustomizationPredef() = default;
eCustomizationPredef::~eCustomizationPredef() = default;

void eCustomizationPredef::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    archive.serializeRef(_bitmap);
    archive.serializeRef(_hls);
    // The flag is reset only on reading; writing to an older version leaves the live item
    // unchanged.
    if (archive.version() >= PREDEF_PRIVATE_VERSION)
        archive.serialize(_private);
    else if (archive.isReading())
        _private = false;
}

void eCustomizationGroup::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    archive.serialize(_layerOrder);
    archive.serializeArray(_meshes);
    archive.serializeArray(_predefs);
}

void eCustomizationPart::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    archive.serialize(_showMeshes);
    archive.serializeArray(_groups);
    if (archive.version() >= PART_CAMERA_VERSION)
        archive.serialize(_requireCamera);
    else if (archive.isReading())
        _requireCamera = true;
}

eString eCustomizationPart::getName() const {
    return _name;
}

// Valid flat indexes run from 0 to this count minus 1. Groups are dereferenced unchecked, so
// _groups must hold no null reference.
std::int32_t eCustomizationPart::getCount() const {
    std::int32_t count = 0;
    for (const eRef<eCustomizationGroup>& group : _groups)
        count += group->_predefs.count();
    return count;
}

// Walks the groups with first as the flat index of the current group's first predef. With groups
// of 3 and 2 predefs, index 4 fails 4 < 3, first becomes 3, then 4 < 5 picks predef 4 - 3 = 1 of
// the second group.
eCustomizationPart::Choice eCustomizationPart::getPredefByIdx(int index) const {
    int first = 0;
    if (index >= 0)
        for (const eRef<eCustomizationGroup>& group : _groups) {
            int count = group->_predefs.count();
            if (index < first + count)
                return {group.get(), group->_predefs[index - first].get()};
            first += count;
        }
    // Reached by negative and too large indexes alike. getItemName and getItemValue dereference
    // the result unchecked, so they depend on this error not returning.
    eErrorf("%s: getPredefByIdx(): FAILED for ith=%i", _name.c_str(), index);
    return {nullptr, nullptr};
}

eString eCustomizationPart::getItemName(std::int32_t index) const {
    Choice choice = getPredefByIdx(index);
    eString text = choice.group->_name + " / " + choice.predef->_name;
    if (choice.predef->_private)
        text += " (private)";
    return text;
}

std::int32_t eCustomizationPart::getItemValue(std::int32_t index) const {
    return getPredefByIdx(index).predef->_id;
}

// Takes a stored id, not a flat index; selections hold ids so that they don't depend on the order
// of the groups.
eCustomizationPredef* eCustomizationPart::findPredef(std::int32_t id) const {
    for (const eRef<eCustomizationGroup>& group : _groups)
        for (const eRef<eCustomizationPredef>& predef : group->_predefs)
            if (predef->_id == id)
                return predef.get();
    return nullptr;
}

// Gives the name rather than the group because linked parts own separate groups, which can be
// matched by name only.
eString eCustomizationPart::findGroupNameOf(std::int32_t id) const {
    for (const eRef<eCustomizationGroup>& group : _groups)
        for (const eRef<eCustomizationPredef>& predef : group->_predefs)
            if (predef->_id == id)
                return group->_name;
    return eString();
}

std::int32_t eCustomizationPart::firstPredefOfGroup(const eString& groupName) const {
    // The first group of that name decides: when it is empty the result is -1, even if a later
    // group of the same name has predefs.
    for (const eRef<eCustomizationGroup>& group : _groups)
        if (group->_name == groupName)
            return group->_predefs.isEmpty() ? -1 : group->_predefs[0]->_id;
    return -1;
}

eCustomizationBank::eCustomizationBank() {
    // Sets a new bank apart from the -1 of other new items; reading an archive replaces it.
    _id = -2;
}

void eCustomizationBank::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    if (archive.version() >= BANK_ACTORS_VERSION) {
        eString::serialize(archive, _modelFolder);
        // The minimum record size is 2 * 4 + 20 * 4 = 88 bytes. The two scales are not counted, as
        // version 175 records lack them.
        archive.serializeArray(_actors, ACTOR_RECORD_MIN_SIZE,
                               [&archive](CustomizationActor& actor) { serializeActor(archive, actor); });
    } else if (archive.isReading()) {
        // Clears what an earlier read may have left, so a reloaded bank keeps no stale presets.
        _modelFolder = eString();
        _actors = eArray<CustomizationActor>();
    }
    archive.serializeArray(_parts);
}

// The pointer leads into the bank's own array and holds only until _actors is resized or replaced.
CustomizationActor* eCustomizationBank::findActorRecord(const eString& name) {
    for (CustomizationActor& actor : _actors)
        if (actor.name == name)
            return &actor;
    return nullptr;
}

int eCustomizationBank::findPartIndex(const eString& name) const {
    for (int i = 0; i < _parts.count(); ++i)
        if (_parts[i]->_name == name)
            return i;
    return -1;
}

int eCustomizationBank::boundPartCount() const {
    if (_parts.count() <= MAX_PARTS)
        return _parts.count();
    // Reported on each call, not once per bank: with 23 parts every call logs the error and
    // returns 20.
    eContinuableErrorf("Customization bank '%s' has %i parts; only the first %i are used.", _name.c_str(),
                       _parts.count(), MAX_PARTS);
    return MAX_PARTS;
}
