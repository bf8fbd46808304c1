// A Wii Remote played by a test, for the window layer's tests and the program's end-to-end
// tests: a scratch folder laid out like the system's HID folders names the device with its
// vendor and product ids and its report descriptor, and a listening SOCK_SEQPACKET socket
// stands for its node, so the program's own enumeration connects to it. After accept, the
// test reads the output reports the program writes and sends input reports, one per packet.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace scripted_wiimote {

using Report = std::vector<std::uint8_t>;

// A report descriptor with the remote's report ids and lengths: vendor-defined fields of bytes.
inline Report wiimoteDescriptor() {
    struct Declared {
        std::uint8_t id;
        std::uint8_t bytes;
        bool output;
    };
    static constexpr Declared REPORTS[] = {
        {0x10, 1, true},   {0x11, 1, true},   {0x12, 2, true},   {0x13, 1, true},   {0x14, 1, true},
        {0x15, 1, true},   {0x16, 21, true},  {0x17, 6, true},   {0x18, 21, true},  {0x19, 1, true},
        {0x1A, 1, true},   {0x20, 6, false},  {0x21, 21, false}, {0x22, 4, false},  {0x30, 2, false},
        {0x31, 5, false},  {0x32, 10, false}, {0x33, 17, false}, {0x34, 21, false}, {0x35, 21, false},
        {0x36, 21, false}, {0x37, 21, false}, {0x3D, 21, false}, {0x3E, 21, false}, {0x3F, 21, false},
    };
    // Usage page generic desktop, usage game pad, application collection.
    Report descriptor = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01};
    for (const Declared& report : REPORTS) {
        // Report id, vendor usage page, usage 1, 8-bit fields, count, logical 0..255, then an
        // input or output of data, variable, absolute.
        Report item = {0x85,
                       report.id,
                       0x06,
                       0x00,
                       0xFF,
                       0x09,
                       0x01,
                       0x75,
                       0x08,
                       0x95,
                       report.bytes,
                       0x15,
                       0x00,
                       0x26,
                       0xFF,
                       0x00,
                       std::uint8_t(report.output ? 0x91 : 0x81),
                       0x02};
        descriptor.insert(descriptor.end(), item.begin(), item.end());
    }
    descriptor.push_back(0xC0);
    return descriptor;
}

class ScriptedRemote {
public:
    ScriptedRemote(const std::filesystem::path& root, const std::string& name, std::uint16_t vendor = 0x057E,
                   std::uint16_t product = 0x0306) {
        std::filesystem::path device = root / "sys/class/hidraw" / name / "device";
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(root / "dev");
        char line[64];
        std::snprintf(line, sizeof line, "HID_ID=0005:%08X:%08X\n", vendor, product);
        std::ofstream(device / "uevent") << "DRIVER=hid-generic\n" << line << "HID_NAME=Scripted\n";
        Report descriptor = wiimoteDescriptor();
        std::ofstream(device / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), std::streamsize(descriptor.size()));
        _listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string node = (root / "dev" / name).string();
        std::strncpy(address.sun_path, node.c_str(), sizeof address.sun_path - 1);
        if (bind(_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(_listener, 4) != 0)
            std::perror("scripted remote");
    }
    ~ScriptedRemote() {
        unplug();
        close(_listener);
    }
    ScriptedRemote(const ScriptedRemote&) = delete;
    ScriptedRemote& operator=(const ScriptedRemote&) = delete;

    // Takes the program's connection; false when none came in time.
    bool accept(int timeoutMs = 5000) {
        pollfd waiting{_listener, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1)
            return false;
        _peer = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return _peer >= 0;
    }
    bool isConnected() const { return _peer >= 0; }

    void send(const Report& report) {
        if (::send(_peer, report.data(), report.size(), MSG_NOSIGNAL) != ssize_t(report.size()))
            std::perror("scripted remote send");
    }

    // The next output report the program wrote; empty when none came in time.
    Report next(int timeoutMs = 5000) {
        pollfd waiting{_peer, POLLIN, 0};
        if (_peer < 0 || poll(&waiting, 1, timeoutMs) != 1)
            return {};
        Report report(64);
        ssize_t count = recv(_peer, report.data(), report.size(), 0);
        report.resize(count > 0 ? std::size_t(count) : 0);
        return report;
    }

    // Every output report that arrives until none has come for quietMs.
    std::vector<Report> drain(int quietMs = 100) {
        std::vector<Report> reports;
        for (Report report = next(quietMs); !report.empty(); report = next(quietMs))
            reports.push_back(report);
        return reports;
    }

    // The device goes away: the program's end of the connection reads its end.
    void unplug() {
        if (_peer >= 0)
            close(_peer);
        _peer = -1;
    }

private:
    int _listener = -1;
    int _peer = -1;
};

// Output report `prefix` zero-filled to the remote's output report length.
inline Report padded(Report prefix, std::size_t length = 22) {
    prefix.resize(length, 0);
    return prefix;
}

// Report bytes 1 and 2 of a set of buttons (byte 1: Left 0x01, Right 0x02, Down 0x04, Up 0x08,
// Plus 0x10; byte 2: Two 0x01, One 0x02, B 0x04, A 0x08, Minus 0x10, Home 0x80).
inline Report buttonsReport(std::uint8_t byte1, std::uint8_t byte2) {
    return {0x30, byte1, byte2};
}

} // namespace scripted_wiimote
