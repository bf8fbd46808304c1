/*
 * Holds the part of the memory card that does not depend on how slots are stored: the script
 * interface, default answers, slot loading and the photo album. File access goes through virtual
 * functions that a derived card supplies. Loading runs from the slot's file into the shared
 * theSaveGame, from there into theGame, and last into the user settings. Photos are copied to and
 * from that same image, so they belong to whichever game it currently holds.
 */
#include "game/framework/save/memory_card.h"

#include "engine/material/bitmap.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "io/save_game.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Many of these are virtual, and a call through a member pointer still picks the override, so
// scripts reach the derived card's version.
void declareInterface(eEnumMsg* msg) {
    using M = eMemoryCard;
    enumNativeMethod<M>(msg, "getSlotProfileNameW", &M::getSlotProfileNameW, ST_WSTR, {ST_INT});
    enumNativeMethod<M>(msg, "getSlotProfileNameA", &M::getSlotProfileNameA, ST_STR, {ST_INT});
    enumNativeMethod<M>(msg, "getSlotLength", &M::getSlotLength, ST_INT, {ST_INT});
    enumNativeMethod<M>(msg, "getNumSlots", &M::getNumSlots, ST_INT, {});
    enumNativeMethod<M>(msg, "setActiveProfile", &M::setActiveProfile, ST_VOID, {ST_INT});
    enumNativeMethod<M>(msg, "getActiveProfile", &M::getActiveProfile, ST_INT, {});
    enumNativeMethod<M>(msg, "beginSearch", &M::beginSearch, ST_VOID, {});
    enumNativeMethod<M>(msg, "isProcessingBeginSearch", &M::isProcessingBeginSearch, ST_BOOL, {});
    enumNativeMethod<M>(msg, "loadSlotAndDeserialize", &M::loadSlotAndDeserialize, ST_BOOL, {ST_INT});
    enumNativeMethod<M>(msg, "testDeviceStatus", &M::testDeviceStatus, ST_INT, {ST_BOOL});
    enumNativeMethod<M>(msg, "getFreeSpace", &M::getFreeSpace, ST_INT, {});
    enumNativeMethod<M>(msg, "init", &M::init, ST_VOID, {});
    enumNativeMethod<M>(msg, "getSlotProgressField", &M::getSlotProgressField, ST_FLOAT, {ST_INT, ST_INT});
    enumNativeMethod<M>(msg, "dumpDirContents", &M::dumpDirContents, ST_VOID, {});
    enumNativeMethod<M>(msg, "checkForSpace", &M::checkForSpace, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isFormated", &M::isFormated, ST_BOOL, {});
    enumNativeMethod<M>(msg, "format", &M::format, ST_BOOL, {});
    enumNativeMethod<M>(msg, "setCardID", &M::setCardID, ST_VOID, {});
    enumNativeMethod<M>(msg, "cardHasChanged", &M::cardHasChanged, ST_BOOL, {});
    enumNativeMethod<M>(msg, "enableAutosave", &M::enableAutosave, ST_VOID, {});
    enumNativeMethod<M>(msg, "disableAutosave", &M::disableAutosave, ST_VOID, {});
    enumNativeMethod<M>(msg, "isAutosaveEnabled", &M::isAutosaveEnabled, ST_BOOL, {});
    enumNativeMethod<M>(msg, "isCardSwaped", &M::isCardSwaped, ST_BOOL, {});
    enumNativeMethod<M>(msg, "setNewCard", &M::setNewCard, ST_VOID, {});
    enumNativeMethod<M>(msg, "getNoSpaceReason", &M::getNoSpaceReason, ST_INT, {});
    enumNativeMethod<M>(msg, "spawnBrowser", &M::spawnBrowser, ST_VOID, {});
    enumNativeMethod<M>(msg, "setIsSlotSet", &M::setIsSlotSet, ST_VOID, {ST_BOOL});
    enumNativeMethod<M>(msg, "getIsSlotSet", &M::getIsSlotSet, ST_BOOL, {});
}

int memoryCardHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareInterface(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

// The save image's size test, through the card while there is one.
// Save images are checked by the card of the run.
class CardSizeTest : public eSaveSizeLink {
public:
    bool acceptsSize(int fileSize, unsigned usedSize) override {
        // Asking theMC lets a derived card apply its own rule. The standard test covers the time
        // when theMC is empty.
        return theMC ? theMC->isValidImageSize(fileSize, usedSize) : isStandardSaveSize(fileSize, usedSize);
    }
};
// Has static lifetime because the save image is given its address. The card's destructor does not
// take the link back, which is why acceptsSize has to cope with an empty theMC.
CardSizeTest theCardSizeTest;

// Valid indices start at 0, so with nine pictures the last one is 8.
bool isThumbnail(int index) {
    return index >= 0 && index < eSaveGame::THUMBNAIL_COUNT;
}

} // namespace

E_TABLE_CLASS_RECORD(eMemoryCard, Gadget, eCreateNothing, memoryCardHandler);

eRef<eMemoryCard> theMC;

eMemoryCard::eMemoryCard() {
    setName("theMC");
    setSaveSizeLink(&theCardSizeTest);
}

eMemoryCard::~eMemoryCard() = default;

// These defaults describe a card that has room and has not been changed or swapped. A derived card
// overrides what differs.
void eMemoryCard::setNewCard() {}
void eMemoryCard::dumpDirContents() {}
bool eMemoryCard::checkForSpace() {
    return true;
}
void eMemoryCard::setCardID() {}
bool eMemoryCard::cardHasChanged() {
    return false;
}
void eMemoryCard::enableAutosave() {
    _autosaveEnabled = 1;
}
void eMemoryCard::disableAutosave() {
    _autosaveEnabled = 0;
}
bool eMemoryCard::isAutosaveEnabled() {
    return _autosaveEnabled != 0;
}
bool eMemoryCard::isCardSwaped() {
    return false;
}

eString eMemoryCard::getSlotProfileNameA(int slot) {
    // One unit longer than a name and filled with zeros, so a name that uses all 20 characters is
    // still terminated.
    char16_t wide[PROFILE_NAME_LENGTH + 1] = {};
    copySlotProfileName(slot, wide);
    char narrow[PROFILE_NAME_LENGTH + 1];
    narrowCopy(narrow, wide);
    return eString(narrow);
}

bool eMemoryCard::loadSlotFile(int slot) {
    char name[FILE_NAME_SIZE];
    getSlotFileName(slot, name);
    // Capacity and size are the same constant, so a whole image is requested and it just fits the
    // buffer.
    return readFile(name, theSaveGame.data(), eSaveGame::TOTAL_SAVE_SIZE, eSaveGame::TOTAL_SAVE_SIZE);
}

bool eMemoryCard::isValidImageSize(int fileSize, unsigned usedSize) {
    return isStandardSaveSize(fileSize, usedSize);
}

bool eMemoryCard::isProcessingBeginSearch() {
    return false;
}

int eMemoryCard::getNumSlots() {
    return NUM_SLOTS;
}

bool eMemoryCard::requestsPause() {
    return false;
}

bool eMemoryCard::loadSlotAndDeserialize(int slot) {
    std::cout << colorGreen;
    std::printf("eMemoryCard::loadSlotAndDeserialize(%i)\n", slot);
    // The text has to leave stdout while green is still in force, before the next line resets the
    // colour.
    std::fflush(stdout);
    std::cout << colorDefault;
    // From here on autosaves go to this slot, since beginAutosave asks for the active profile.
    setActiveProfile(slot);
    if (!loadSlotFile(slot))
        return false;
    // A failure up to this point leaves theGame untouched, because its section has not been read
    // yet.
    if (!theSaveGame.beginLoad(getSlotLength(slot)))
        return false;
    // The same serialize call is used for saving; beginLoad has prepared the image for reading.
    bool loaded = theGame.serialize(theSaveGame);
    // Called even when serialize failed, so that a load once begun is always ended.
    if (!theSaveGame.endLoad()) {
        // Data the section did not account for: the slot is not what this game wrote.
        if (loaded)
            theGame.clearAfterFailedLoad();
        return false;
    }
    if (!loaded)
        return false;
    // Must follow a successful load, because the settings are taken from the persistent floats
    // that the load has just filled.
    theAutosaver.restoreSettings();
    return true;
}

eWString eMemoryCard::getSlotProfileNameW(int slot) {
    char16_t name[PROFILE_NAME_LENGTH + 1] = {};
    copySlotProfileName(slot, name);
    return eWString(name);
}

float eMemoryCard::getSlotProgressField(int slot, int field) {
    float progress[PROGRESS_SIZE / sizeof(float)] = {};
    // A 64-byte record holds 16 floats of 4 bytes, so field 15 is the last and 16 gives 0. The
    // check comes before the array is indexed.
    if (field < 0 || field >= int(PROGRESS_SIZE / sizeof(float)))
        return 0.0f;
    getSlotProgress(progress, slot);
    return progress[field];
}

bool eMemoryCard::slotExists(int slot) {
    char name[FILE_NAME_SIZE];
    getSlotFileName(slot, name);
    // Missing files give -1, so an empty file still counts as existing.
    return getFileSize(name) >= 0;
}

bool eMemoryCard::isPhotoSlotUsed(int index) {
    return isThumbnail(index) && theSaveGame.hasThumbnail(index);
}

// Relies on eErrorf not returning: nothing after a failed check stops the copy, which would then
// use a bad index or a null bitmap.
void eMemoryCard::setPhoto(int index, const eBitmap* bitmap) {
    if (!isThumbnail(index))
        eErrorf("setPhoto: there is no photo slot %i (0-%i).", index, eSaveGame::THUMBNAIL_COUNT - 1);
    // The null test comes first, because the others call the bitmap. Size and format must match
    // exactly, as the pixels are copied without conversion.
    if (!bitmap || bitmap->getFormat() != eBitmap::DXT1 || bitmap->getWidth() != eSaveGame::THUMBNAIL_WIDTH ||
        bitmap->getHeight() != eSaveGame::THUMBNAIL_HEIGHT || !bitmap->getPixels())
        eErrorf("setPhoto: a photo is a %ix%i DXT1 bitmap.", eSaveGame::THUMBNAIL_WIDTH,
                eSaveGame::THUMBNAIL_HEIGHT);
    theSaveGame.setThumbnail(index, bitmap->getPixels());
}

// An index out of range gives null here, where setPhoto raises an error. An unused slot still
// gives a bitmap, with all bytes zero; isPhotoSlotUsed tells the two apart.
eRef<eBitmap> eMemoryCard::getPhoto(int index) {
    if (!isThumbnail(index))
        return nullptr;
    // DXT1 packs each 4 x 4 block into 8 bytes, so 512 x 336 makes 128 x 84 blocks, or 86,016
    // bytes.
    eRef<eBitmap> bitmap =
        new eBitmap(eSaveGame::THUMBNAIL_WIDTH, eSaveGame::THUMBNAIL_HEIGHT, eBitmap::DXT1);
    // The caller gets its own copy, so later changes to theSaveGame do not alter it.
    std::memcpy(bitmap->getPixels(), theSaveGame.thumbnail(index), eSaveGame::THUMBNAIL_SIZE);
    return bitmap;
}
