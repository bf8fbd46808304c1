// Linux's raw HID devices as the Wii Remote module uses them: the present devices with the
// vendor and product ids their sysfs entries give, and a device opened for whole reports (one
// report per read and per write, the report id in the first byte). The folders are the
// system's, or a test seam's: setHidRoot, else the environment variable QUILL_HID_ROOT, names a
// folder laid out like the system's (sys/class/hidraw/<name>/device/{uevent,report_descriptor}
// and dev/<name>); a node there that is a socket is connected as SOCK_SEQPACKET, which keeps
// one report per packet as hidraw does. Reads may run on one thread while others write.
#pragma once

#include "engine/window/hid_report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hidraw {

// Null goes back to the environment variable, then to the system's folders.
void setHidRoot(const char* folder);

struct DeviceEntry {
    // "hidraw3"
    std::string name;
    std::uint16_t vendor;
    std::uint16_t product;
};

// The devices whose sysfs entries name their ids, in the order of their numbers.
std::vector<DeviceEntry> listDevices();

class Device {
public:
    // Null when the node cannot be opened for reading and writing.
    static std::unique_ptr<Device> open(const DeviceEntry& entry);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& path() const noexcept { return _path; }
    // From the device's report descriptor; 0 for a length it does not give.
    const HidReportLengths& lengths() const noexcept { return _lengths; }

    // Writes one report whole; false when it could not.
    bool write(const std::uint8_t* bytes, std::size_t size);
    // One report into buffer: its length; 0 when none came within timeoutMs; -1 when the
    // device is gone or failed, with errno's value in *error (0 for an orderly end).
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs, int* error);

private:
    Device(int fd, bool socket, std::string path, HidReportLengths lengths);

    int _fd;
    bool _socket;
    std::string _path;
    HidReportLengths _lengths;
};

} // namespace hidraw
