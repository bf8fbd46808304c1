/*
 * Answers questions about save slots through file names and the image held in theSaveGame, while
 * the questions about space, swapped cards and pausing get fixed answers. Constructing the object
 * also installs the size test for save images. loadSlotFile fills theSaveGame's buffer; the
 * thumbnail methods work on theSaveGame and not on a slot's file.
 */
#include "game/framework/memory_card.h"

#include "engine/material/bitmap.h"
#include "io/save_game.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <cstring>

namespace {

int memoryCardHandler(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

// The save image's size test, through the card while there is one.
bool askTheCard(int fileSize, unsigned usedSize) {
    // The test stays installed even while theMC is empty, so it must not rely on a card.
    return theMC ? theMC->isValidImageSize(fileSize, usedSize) : isStandardSaveSize(fileSize, usedSize);
}

bool isThumbnail(int index) {
    return index >= 0 && index < eSaveGame::THUMBNAIL_COUNT;
}

} // namespace

E_TABLE_CLASS_RECORD(eMemoryCard, Gadget, eCreateNothing, memoryCardHandler);

eRef<eMemoryCard> theMC;

eMemoryCard::eMemoryCard() {
    setName("theMC");
    setSaveSizeTest(askTheCard);
}

eMemoryCard::~eMemoryCard() = default;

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
    // One element longer than a name and zeroed, so the text stays terminated and a slot that
    // yields nothing reads as an empty name.
    char16_t wide[PROFILE_NAME_LENGTH + 1] = {};
    copySlotProfileName(slot, wide);
    char narrow[PROFILE_NAME_LENGTH + 1];
    narrowCopy(narrow, wide);
    return eString(narrow);
}

bool eMemoryCard::loadSlotFile(int slot) {
    char name[FILE_NAME_SIZE];
    getSlotFileName(slot, name);
    // The file is read straight into theSaveGame, so the save held there is lost.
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

eWString eMemoryCard::getSlotProfileNameW(int slot) {
    char16_t name[PROFILE_NAME_LENGTH + 1] = {};
    copySlotProfileName(slot, name);
    return eWString(name);
}

float eMemoryCard::getSlotProgressField(int slot, int field) {
    float progress[PROGRESS_SIZE / sizeof(float)] = {};
    // The field counts floats, not bytes. One outside the block gives 0 before the slot is asked.
    if (field < 0 || field >= int(PROGRESS_SIZE / sizeof(float)))
        return 0.0f;
    getSlotProgress(progress, slot);
    return progress[field];
}

bool eMemoryCard::slotExists(int slot) {
    char name[FILE_NAME_SIZE];
    getSlotFileName(slot, name);
    // An empty file still counts as a slot; a negative size means there is none.
    return getFileSize(name) >= 0;
}

bool eMemoryCard::hasSlotThumbnail(int index) {
    return isThumbnail(index) && theSaveGame.hasThumbnail(index);
}

void eMemoryCard::setSlotThumbnail(int index, const eBitmap* bitmap) {
    if (!isThumbnail(index))
        eErrorf("setSlotThumbnail: there is no thumbnail %i (0-%i).", index, eSaveGame::THUMBNAIL_COUNT - 1);
    // setThumbnail gets a bare pointer with no size, so format and dimensions must be proven here.
    if (!bitmap || bitmap->getFormat() != eBitmap::DXT1 || bitmap->getWidth() != eSaveGame::THUMBNAIL_WIDTH ||
        bitmap->getHeight() != eSaveGame::THUMBNAIL_HEIGHT || !bitmap->getPixels())
        eErrorf("setSlotThumbnail: a thumbnail is a %ix%i DXT1 bitmap.", eSaveGame::THUMBNAIL_WIDTH,
                eSaveGame::THUMBNAIL_HEIGHT);
    theSaveGame.setThumbnail(index, bitmap->getPixels());
}

eRef<eBitmap> eMemoryCard::getSlotThumbnail(int index) {
    if (!isThumbnail(index))
        return nullptr;
    eRef<eBitmap> bitmap =
        new eBitmap(eSaveGame::THUMBNAIL_WIDTH, eSaveGame::THUMBNAIL_HEIGHT, eBitmap::DXT1);
    // The caller gets its own copy, which later changes to theSaveGame do not touch. Whether a
    // picture was ever stored is hasSlotThumbnail's question.
    std::memcpy(bitmap->getPixels(), theSaveGame.thumbnail(index), eSaveGame::THUMBNAIL_SIZE);
    return bitmap;
}
