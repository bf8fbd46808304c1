/*
 * Holds the one installed device link and the do-nothing base that answers while none is
 * installed. deviceLink chooses between them on each call, so a reference kept from before
 * setDeviceLink still names the old device.
 */
#include "engine/window/device_link.h"

namespace {

eDeviceLink theNullDevice;
eDeviceLink* theInstalledDevice = nullptr;

} // namespace

eDeviceLink::~eDeviceLink() = default;

std::uint32_t eDeviceLink::windowFlags() const {
    return 0;
}

void eDeviceLink::init() {}
void eDeviceLink::fillPresentParameters() {}
void eDeviceLink::createDevice(SDL_Window*) {}
void eDeviceLink::shutdown() {}

eDeviceState eDeviceLink::testCooperativeLevel() {
    return eDeviceState::USABLE;
}

void eDeviceLink::onLostDevice() {}

std::int32_t eDeviceLink::reset() {
    return 0;
}

void eDeviceLink::onResetDevice() {}
void eDeviceLink::afterReset() {}
void eDeviceLink::presentFrame(bool) {}

eDeviceLink& deviceLink() {
    return theInstalledDevice ? *theInstalledDevice : theNullDevice;
}

void setDeviceLink(eDeviceLink* link) {
    theInstalledDevice = link;
}
