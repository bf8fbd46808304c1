/*
 * Keeps the current customisation link behind a pointer that starts null, so customisationLink has
 * an object to return even before one is installed: the default, which refuses callbacks.
 */
#include "game/rules/pre_upload_callback.h"

namespace {

eCustomisationLink noControllers;
eCustomisationLink* installed = nullptr;

} // namespace

eCustomisationLink::~eCustomisationLink() = default;

bool eCustomisationLink::addPreUploadCallback(Actor*, IPreUploadTexturesCallback*) {
    return false;
}

void eCustomisationLink::removePreUploadCallback(Actor*, IPreUploadTexturesCallback*) {}

eCustomisationLink& customisationLink() {
    return installed ? *installed : noControllers;
}

void setCustomisationLink(eCustomisationLink* link) {
    installed = link;
}
