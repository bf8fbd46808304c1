/*
 * Holds one pointer to the installed device and routes callers through materialDevice(), which
 * falls back to a base-class object whose empty methods serve as the defaults.
 */
#include "engine/material/material_device.h"

namespace {

eMaterialDevice* installed = nullptr;

// Never destroyed: bitmaps that static objects hold are released after every destructor ran.
eMaterialDevice& nothing() {
    static eMaterialDevice* device = new eMaterialDevice;
    return *device;
}

} // namespace

eMaterialDevice::~eMaterialDevice() = default;

void eMaterialDevice::uploadBitmap(eBitmap&) {}

void eMaterialDevice::refreshBitmap(eBitmap&) {}

void eMaterialDevice::releaseBitmap(eBitmap&) {}

void eMaterialDevice::bindBitmap(eBitmap&, eDrawContext*, int) {}

void eMaterialDevice::applyTexture(eTexture&, eDrawContext*, int) {}

void eMaterialDevice::materialDestroyed(eMaterial&) {}

bool eMaterialDevice::hasDrawContext() const {
    return false;
}

float eMaterialDevice::drawClockTime(const eDrawContext*) const {
    return 0.0f;
}

bool eMaterialDevice::dumpsShowLayers() const {
    return false;
}

eMaterialDevice& materialDevice() {
    // Looked up anew on each call, so a reference kept across setMaterialDevice still means the
    // earlier device.
    return installed ? *installed : nothing();
}

// The replaced device is neither deleted nor notified; its owner must uninstall it here before
// destroying it.
void setMaterialDevice(eMaterialDevice* device) {
    installed = device;
}
