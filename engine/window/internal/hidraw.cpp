/*
 * Finds the raw HID devices through sysfs and opens them as file descriptors. listDevices reads
 * names and ids below the root folder; Device::open takes one of those entries, connects to the
 * node or opens it, and reads its report lengths from sysfs. From then on write and read move
 * whole reports through the descriptor, which the Device closes when it is destroyed.
 */
#include "engine/window/internal/hidraw.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hidraw {

namespace {

std::string theRoot;
// Kept apart from theRoot so that null in setHidRoot can bring the environment variable back.
bool theRootSet = false;

std::string root() {
    if (theRootSet)
        return theRoot;
    const char* variable = std::getenv("QUILL_HID_ROOT");
    return variable ? std::string(variable) : std::string();
}

std::string classFolder() {
    return root() + "/sys/class/hidraw";
}

// "hidraw12" -> 12; -1 for any other name.
long numberOf(const char* name) {
    if (std::strncmp(name, "hidraw", 6) != 0 || name[6] == '\0')
        return -1;
    char* end = nullptr;
    long number = std::strtol(name + 6, &end, 10);
    // The whole rest of the name must be a number, so "hidraw3x" gives -1.
    return *end == '\0' && number >= 0 ? number : -1;
}

// The ids from the line "HID_ID=<bus>:<vendor>:<product>" of the device's uevent file.
bool readIds(const std::string& name, DeviceEntry& entry) {
    std::ifstream file(classFolder() + "/" + name + "/device/uevent");
    std::string line;
    while (std::getline(file, line)) {
        unsigned bus = 0;
        unsigned vendor = 0;
        unsigned product = 0;
        if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
            entry.vendor = std::uint16_t(vendor);
            entry.product = std::uint16_t(product);
            // An id wider than 16 bits was cut above, so the device is turned down.
            return vendor <= 0xFFFF && product <= 0xFFFF;
        }
    }
    return false;
}

// A descriptor file that cannot be read leaves no bytes, which the parser turns into lengths of 0.
HidReportLengths readLengths(const std::string& name) {
    std::ifstream file(classFolder() + "/" + name + "/device/report_descriptor", std::ios::binary);
    // A HID report descriptor is at most 4096 bytes.
    std::vector<std::uint8_t> bytes;
    char c;
    while (bytes.size() < 4096 && file.get(c))
        bytes.push_back(std::uint8_t(c));
    return parseHidReportLengths(bytes.data(), bytes.size());
}

int connectSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit in sun_path.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void setHidRoot(const char* folder) {
    theRootSet = folder != nullptr;
    theRoot = folder ? folder : "";
}

std::vector<DeviceEntry> listDevices() {
    std::vector<std::pair<long, DeviceEntry>> found;
    DIR* folder = opendir(classFolder().c_str());
    if (!folder)
        return {};
    while (dirent* item = readdir(folder)) {
        long number = numberOf(item->d_name);
        if (number < 0)
            continue;
        DeviceEntry entry{item->d_name, 0, 0};
        if (readIds(entry.name, entry))
            found.emplace_back(number, entry);
    }
    closedir(folder);
    // By number, not by name: hidraw2 comes before hidraw10.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DeviceEntry> devices;
    for (auto& [number, entry] : found)
        devices.push_back(std::move(entry));
    return devices;
}

std::unique_ptr<Device> Device::open(const DeviceEntry& entry) {
    std::string path = root() + "/dev/" + entry.name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return nullptr;
    // The node's type picks the call: a socket has to be connected and cannot be opened with open.
    bool socket = S_ISSOCK(status.st_mode);
    int fd = socket ? connectSocket(path) : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<Device>(new Device(fd, socket, path, readLengths(entry.name)));
}

Device::Device(int fd, bool socket, std::string path, HidReportLengths lengths)
    : _fd(fd), _socket(socket), _path(std::move(path)), _lengths(lengths) {}

Device::~Device() {
    close(_fd);
}

bool Device::write(const std::uint8_t* bytes, std::size_t size) {
    // A socket whose peer has gone must not raise SIGPIPE.
    ssize_t written = _socket ? send(_fd, bytes, size, MSG_NOSIGNAL) : ::write(_fd, bytes, size);
    // A report that went out in part counts as a failure.
    return written >= 0 && std::size_t(written) == size;
}

int Device::read(std::uint8_t* buffer, std::size_t size, int timeoutMs, int* error) {
    *error = 0;
    pollfd waiting{_fd, POLLIN, 0};
    int ready = poll(&waiting, 1, timeoutMs);
    // A signal that cuts the wait short counts as no report yet, not as a failure.
    if (ready < 0)
        return errno == EINTR ? 0 : (*error = errno, -1);
    if (ready == 0)
        return 0;
    // A hang-up or an error without input: the device is gone, and *error stays 0.
    if (!(waiting.revents & POLLIN))
        return -1;
    ssize_t count = ::read(_fd, buffer, size);
    if (count > 0)
        return int(count);
    // An empty read with a hang-up is the end of the connection; without one it counts as no
    // report.
    if (count == 0)
        return (waiting.revents & POLLHUP) ? -1 : 0;
    if (errno == EINTR || errno == EAGAIN)
        return 0;
    *error = errno;
    return -1;
}

} // namespace hidraw
